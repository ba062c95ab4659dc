// The texture-coordinate stage of generated vertex shaders: one output per
// texGen word, taken from a vertex texture set or a generated vector, then
// reflected, scale-biased and transformed as the word asks.
#include "engine/gr/dx9/dx9shadergenint.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9api.h"

namespace {

// Turns each texGen word into instructions that end in one write to an oT or oD register.
// VsEmitTexCoords picks a source operand, then runs the optional steps in a fixed order: reflect,
// scale and bias, matrix, output. Each step reads the operand a and replaces it with its own
// result, so changing the order changes the value. The flag three goes along with it and helps
// choose the final write mask. Temporaries made by a step are freed here, while vectors from the
// shared helpers are left allocated so that later words can reuse them.
struct Vector {
    uint32_t reg;
    bool threeComponents;
    bool handled;
};

// Finds the register of a generated vector, letting the shared helper emit its computation on
// first use. Spaces are 0 object, 1 tangent, 2 view and 3 world. When handled is false, reg must
// not be read, since 0 would name temporary 0.
Vector Source(ShaderGen *gen, uint32_t source, uint32_t space) {
    const bool s0 = space == 0, s1 = space == 1, s2 = space == 2, s3 = space == 3;
    switch (source) {
    case TEXGEN_SOURCE_EYE:
        if (s1)
            return {VsEyeDirTangent(gen), true, true};
        if (s2)
            return {VsEyeDirView(gen), false, true};
        if (s3)
            return {VsEyeDirWorld(gen), false, true};
        return {0, false, false};
    case TEXGEN_SOURCE_HALF_ANGLE:
        if (s1)
            return {VsHalfAngleTangent(gen), true, true};
        if (s2)
            return {VsHalfAngleView(gen), true, true};
        if (s3)
            return {VsHalfAngleWorld(gen), true, true};
        return {0, true, false};
    case TEXGEN_SOURCE_LIGHT:
        if (s0)
            return {VsLightDirObject(gen), true, true};
        if (s1)
            return {VsLightDirTangent(gen), true, true};
        if (s3)
            return {VsLightDirWorld(gen), true, true};
        return {0, true, false};
    case TEXGEN_SOURCE_NORMAL:
        if (s0)
            return {gen->m_temp.normal, false, true};
        if (s1)
            return {VsNormalTangent(gen), false, true};
        if (s2)
            return {VsNormalView(gen), false, true};
        if (s3)
            return {VsNormalWorld(gen), false, true};
        return {0, false, false};
    // Any source value without a case of its own lands here. Object and tangent space both read v0
    // untransformed.
    default:  // position
        if (s0 || s1)
            return {VS_REG_INPUT | 0, false, true};
        if (s2)
            return {VsPosView(gen), false, true};
        if (s3)
            return {VsPosWorld(gen), false, true};
        return {0, false, false};
    }
}

// The normal a reflection turns about, in the word's space. In object space
// that is the vertex normal (v0 holds the position).
uint32_t ReflectNormal(ShaderGen *gen, uint32_t space) {
    switch (space) {
    case 0:
        return gen->m_temp.normal;
    case 1:
        return VsNormalTangent(gen);
    case 2:
        return VsNormalView(gen);
    // Also taken for a space above 3, which the caller does not pass to Source.
    default:
        return VsNormalWorld(gen);
    }
}

}  // namespace

void VsEmitTexCoords(ShaderGen *gen, uint32_t count, const uint32_t *words) {
    // k numbers the oT registers and m the oD registers, apart from each other and from i. The
    // words none, to-colour, set 0 write oT0, oD0 and oT1. A word without a usable source still
    // writes its output, or the later ones would move down.
    uint32_t k = 0, m = 0;
    const uint32_t sets = (gen->fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = words[i];
        if (word == TEXGEN_NONE) {
            VsEmit(gen, VS_OP_MOV, VS_REG_OT | k++, VS_XY, VsS(VsLiteral(gen, 0.0f)));
            continue;
        }
        const uint32_t source = word & TEXGEN_COORD_MASK;
        const uint32_t space = (word & TEXGEN_SPACE) >> TEXGEN_SPACE_SHIFT;
        const bool toColor = word & TEXGEN_TO_COLOR;
        VsSrc a;
        bool three = word & TEXGEN_OUT_XYZ;
        uint32_t scratch = VS_UNSET;  // the scratch temp a lives in
        if (source < 8) {
            if (source >= sets) {
                if (toColor)
                    VsEmit(gen, VS_OP_MOV, VS_REG_OD | m++, VS_XYZW, VsS(VsLiteral(gen, 0.0f)));
                else
                    VsEmit(gen, VS_OP_MOV, VS_REG_OT | k++, VS_XY, VsS(VsLiteral(gen, 0.0f)));
                continue;
            }
            // Texture sets start at v7, so source 2 reads v9.
            a = VsS(VS_REG_INPUT | (7 + source));
        } else if (source == TEXGEN_SOURCE_DEPTH) {
            // (z / w, 1 / w) of the kept position.
            const uint32_t t = scratch = VsTempAlloc(gen);
            const uint32_t pos = gen->m_temp.oPos;
            // t.y must be ready first because t.x is z times it: z 6 and w 8 give y 0.125 and x
            // 0.75. m_temp.oPos must already name the temporary that keeps the position.
            VsEmit(gen, VS_OP_RCP, t, VS_Y, VsS(pos, VsRep(3)));
            VsEmit(gen, VS_OP_MUL, t, VS_X, VsS(pos, VsRep(2)), VsS(t, VsRep(1)));
            a = VsS(t);
        } else {
            // Source knows only spaces 0 to 3, so a larger one is marked unhandled here. Such a
            // word reads zeros and still goes through the later steps.
            Vector v = space > 3 ? Vector{0, source == 9 || source == 10, false} : Source(gen, source, space);
            three |= v.threeComponents;
            if (v.handled) {
                a = VsS(v.reg);
            } else {
                LogMsgA(2, "Unhandled vector / space combination %u, %u.", source, space);
                a = VsS(VsLiteral(gen, 0.0f));
            }
        }
        if (word & TEXGEN_REFLECT) {
            // t = 2(N.a)N - a
            const uint32_t n = ReflectNormal(gen, space);
            const uint32_t t = VsTempAlloc(gen);
            // a is negated in both places, so t becomes -2(N.a) and the MAD gives 2(N.a)N - a. For
            // N (0, 0, 1) and a (0.6, 0, 0.8), t is -0.8, then -1.6, and the result is (-0.6, 0,
            // 0.8).
            VsEmit(gen, VS_OP_DP3, t, VS_XYZW, VsSrc{a.reg, a.swizzle, true}, VsS(n));
            VsEmit(gen, VS_OP_ADD, t, VS_XYZW, VsS(t), VsS(t));
            VsEmit(gen, VS_OP_MAD, t, VS_XYZ, VsNeg(t), VsS(n), VsSrc{a.reg, a.swizzle, true});
            // The old temporary may be freed only after the last instruction that reads it. Freed
            // before the allocation above, its register could be handed out again as t while a
            // still lives there.
            if (scratch != VS_UNSET)
                VsTempFree(gen, scratch);
            scratch = t;
            a = VsS(t);
        }
        if (word & TEXGEN_SCALE_BIAS) {
            const uint32_t t = VsTempAlloc(gen);
            const uint32_t half = VsLiteral(gen, 0.5f);
            // Maps -1..1 to 0..1 with y flipped: (-1, 1) becomes (0, 0) and (1, -1) becomes (1,
            // 1). Only x and y are written, which is why three is cleared.
            VsEmit(gen, VS_OP_MAD, t, VS_X, VsSrc{a.reg, VsRep(0), false}, VsS(half), VsS(half));
            VsEmit(gen, VS_OP_MAD, t, VS_Y, VsSrc{a.reg, VsRep(1), true}, VsS(half), VsS(half));
            if (scratch != VS_UNSET)
                VsTempFree(gen, scratch);
            scratch = t;
            a = VsS(t);
            three = false;
        }
        if (word & (TEXGEN_MATRIX_2D | TEXGEN_MATRIX_3D)) {
            const bool twoD = word & TEXGEN_MATRIX_2D;
            // The matrix follows the word index i, not the output number, so words sent to a
            // colour register count as well.
            const uint32_t matrix = VsConstAlloc(gen, VS_CONST_TEX_TRANS0 + i, 3);
            const uint32_t one = VsLiteral(gen, 1.0f);
            const uint32_t u = VsTempAlloc(gen), r = VsTempAlloc(gen);
            // The 2D input is (x, y, 1, 1), so the last two elements of a row both act as offsets:
            // (0.5, 0) with row (2, 0, 0.25, 0) gives 1.25. If both matrix bits are set, 2D wins.
            if (twoD) {
                VsEmit(gen, VS_OP_MOV, u, VS_XY, a);
                VsEmit(gen, VS_OP_MOV, u, VS_ZW, VsS(one));
            } else {
                VsEmit(gen, VS_OP_MOV, u, VS_XYZ, a);
                VsEmit(gen, VS_OP_MOV, u, VS_W, VsS(one));
            }
            VsEmit(gen, VS_OP_DP4, r, VS_X, VsS(u), VsS(matrix));
            VsEmit(gen, VS_OP_DP4, r, VS_Y, VsS(u), VsS(matrix + 1));
            // The third row goes to z and w alike, so both hold the same value.
            if ((word & TEXGEN_OUT_XYZW) || (!twoD && three))
                VsEmit(gen, VS_OP_DP4, r, VS_ZW, VsS(u), VsS(matrix + 2));
            if (twoD)
                three = false;
            VsTempFree(gen, u);
            if (scratch != VS_UNSET)
                VsTempFree(gen, scratch);
            scratch = r;
            a = VsS(r);
        }
        if (toColor) {
            const uint32_t half = VsLiteral(gen, 0.5f);
            VsSrc packed = a;
            // This order swaps x with w and leaves y and z in place.
            if (word & TEXGEN_COLOR_SWIZZLE)
                packed.swizzle = VS_SWZ_WYZX;
            // A colour register holds 0..1, so -1..1 is packed into it: -0.4 becomes 0.3.
            VsEmit(gen, VS_OP_MAD, VS_REG_OD | m++, VS_XYZW, packed, VsS(half), VsS(half));
        } else {
            const uint32_t mask = (word & TEXGEN_OUT_XYZW) ? VS_XYZW : three ? VS_XYZ : VS_XY;
            VsEmit(gen, VS_OP_MOV, VS_REG_OT | k++, mask, a);
        }
        if (scratch != VS_UNSET)
            VsTempFree(gen, scratch);
    }
}
