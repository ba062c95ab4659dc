// The generator's skeleton: declarations, skinning, position, fog and
// haze, the shared intermediates, and literal placement at the end.
#include "engine/gr/dx9/dx9shadergenint.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9api.h"

#include <cstring>

namespace {

constexpr uint32_t VS_VERSION_1_1 = 0xFFFE0101;
constexpr uint32_t VS_END = 0x0000FFFF;
// Bit 31 marks an operand token as opposed to an opcode; PlaceLiterals relies on it to find the
// operands again.
constexpr uint32_t VS_PARAM = 0x80000000;

void Append(ShaderGen *gen, uint32_t token) {
    gen->tokens->push_back(token);
}

// A constant number from CONST_FLOAT_OFFSET up is not a register but an index into the literal
// pool. Any swizzle or negation given with it is dropped here, so a negative literal has to be
// pooled as its own value, as VsGenerate does with -1.
uint32_t SrcToken(const VsSrc &s) {
    // Literals are read replicated from .x until placement picks their
    // component, and never carry a modifier.
    if ((s.reg & 0x70000000) == VS_REG_CONST && (s.reg & 0x7FF) >= CONST_FLOAT_OFFSET)
        return VS_PARAM | s.reg;
    return VS_PARAM | s.reg | s.swizzle << 16 | (s.negate ? 0x01000000u : 0u);
}

// Writes the opcode, the usage with its index from bit 16, and the input register with a full
// write mask. Texture set 2 carries the index bits 0x20000 and goes to v9.
void Declare(ShaderGen *gen, uint32_t usage, uint32_t index, uint32_t reg) {
    Append(gen, VS_OP_DCL);
    Append(gen, VS_PARAM | usage | index << 16);
    Append(gen, VS_PARAM | VS_REG_INPUT | reg | VS_XYZW << 16);
}

// mul d, a.x, c[W]; mad d, a.y, c[W]+1, d; mad d, a.z, c[W]+2, d
void RotateToObject(ShaderGen *gen, uint32_t a, bool negate, uint32_t d) {
    // Weighting the matrix rows by the components of a multiplies by the transpose, which for a
    // pure rotation is the inverse, so a world direction comes back to object space. The first
    // instruction writes d while the next two still read a, so d and a must be different
    // registers. Column four of the rows ends up in d.w.
    const uint32_t w = VsWorld(gen);
    VsEmit(gen, VS_OP_MUL, d, VS_XYZW, VsSrc{a, VsRep(0), negate}, VsS(w));
    VsEmit(gen, VS_OP_MAD, d, VS_XYZW, VsSrc{a, VsRep(1), negate}, VsS(w + 1), VsS(d));
    VsEmit(gen, VS_OP_MAD, d, VS_XYZW, VsSrc{a, VsRep(2), negate}, VsS(w + 2), VsS(d));
}

// dp3 d.x, tangent, a; dp3 d.y, bitangent, a; dp3 d.z, normal, a
void RotateToTangent(ShaderGen *gen, uint32_t a, bool negate, uint32_t d) {
    // The basis comes from m_temp, so it must be final before the first call. As above, d must not
    // be the register of a, since d.x is written before a is read again.
    const VsTemps &t = gen->m_temp;
    const VsSrc src = negate ? VsNeg(a) : VsS(a);
    VsEmit(gen, VS_OP_DP3, d, VS_X, VsS(t.tangent), src);
    VsEmit(gen, VS_OP_DP3, d, VS_Y, VsS(t.bitangent), src);
    VsEmit(gen, VS_OP_DP3, d, VS_Z, VsS(t.normal), src);
}

// The view depth in .z: posView when there is one, else a scratch temp
// (freed by the caller unless it is posView).
uint32_t ViewDepth(ShaderGen *gen) {
    if (gen->m_temp.posView != VS_UNSET)
        return gen->m_temp.posView;
    // Only the third matrix row is needed, but all three registers are requested: the first
    // request for a constant fixes its size, and a later user may need the whole matrix. A skinned
    // shader has its world position by now and takes the first branch.
    const uint32_t d = VsTempAlloc(gen);
    if (gen->m_temp.posWorld != VS_UNSET)
        VsEmit(gen, VS_OP_DP4, d, VS_Z, VsS(gen->m_temp.posWorld), VsS(VsConstAlloc(gen, VS_CONST_VIEW, 3) + 2));
    else
        VsEmit(gen, VS_OP_DP4, d, VS_Z, VsS(VS_REG_INPUT | 0),
               VsS(VsConstAlloc(gen, VS_CONST_WORLD_VIEW, 3) + 2));
    return d;
}

// Modes other than fog and haze emit nothing and leave the fog output unwritten.
void EmitFog(ShaderGen *gen, uint32_t hazeMode) {
    const uint32_t z = VsRep(2), w = VsRep(3);
    if (hazeMode == VS_HAZE_FOG) {
        const uint32_t params = VsConstAlloc(gen, VS_CONST_HAZE_PARAMS, 1);
        const uint32_t viewDepth = ViewDepth(gen);
        // The result is params.w - depth * params.z: a depth of 50 with 0.01 in z and 1 in w gives
        // 0.5.
        VsEmit(gen, VS_OP_MAD, VS_REG_OFOG, VS_XYZW, VsNeg(viewDepth, z), VsS(params, z), VsS(params, w));
        if (viewDepth != gen->m_temp.posView)
            VsTempFree(gen, viewDepth);
    } else if (hazeMode == VS_HAZE_HAZE) {
        // Asked for before ViewDepth, so that without a view position the depth comes from the
        // world position and the view matrix, with no need for the world-view constant.
        const uint32_t posWorld = VsPosWorld(gen);
        const uint32_t h = VsTempAlloc(gen);
        const uint32_t params = VsConstAlloc(gen, VS_CONST_HAZE_PARAMS, 1);
        const uint32_t d = ViewDepth(gen);
        const uint32_t height = VsConstAlloc(gen, VS_CONST_HAZE_HEIGHT, 1);
        VsEmit(gen, VS_OP_MAD, h, VS_X, VsNeg(d, z), VsS(params, z), VsS(params, w));
        VsEmit(gen, VS_OP_MAD, h, VS_Y, VsNeg(posWorld, z), VsS(height, z), VsS(height, w));
        // A vs_1_1 instruction can read just one constant register, and the next mad already reads
        // height, so the 1 goes through h.w.
        VsEmit(gen, VS_OP_MOV, h, VS_W, VsS(VsLiteral(gen, 1.0f)));
        VsEmit(gen, VS_OP_MAD, h, VS_Z, VsNeg(d, z), VsS(height, VsRep(1)), VsS(h, w));
        // h.x falls with depth, h.y with world height, and h.z is a lower bound that falls with
        // depth at its own rate. The output is max(min(x, y), z): 0.2, 0.6 and 0.5 give 0.5.
        VsEmit(gen, VS_OP_MIN, h, VS_X, VsS(h, VsRep(0)), VsS(h, VsRep(1)));
        VsEmit(gen, VS_OP_MAX, VS_REG_OFOG, VS_XYZW, VsS(h, VsRep(0)), VsS(h, z));
        VsTempFree(gen, h);
        if (d != gen->m_temp.posView)
            VsTempFree(gen, d);
    }
}

// Literals go into registers after the named constants (after the bone
// palette when they would reach it), defined right after the version.
void PlaceLiterals(ShaderGen *gen) {
    // Must run after all other code is emitted, since the pool and the number of named constants
    // are final only then. The pool is padded with zeros to whole registers: five literals become
    // eight and take two.
    std::vector<float> &pool = gen->literals;
    while (pool.size() % 4)
        pool.push_back(0.0f);
    const uint32_t n = uint32_t(pool.size() / 4);
    uint32_t base = gen->m_constRegIndex;
    if (gen->skinned && n && base + n > VS_CONST_BONES)
        base = VS_CONST_BONES + 3 * gen->paletteSize;
    // From this number up a constant operand means a pool entry, so real registers must stay below
    // it. The tokens are left unpatched, and VsGenerate answers false.
    if (base + n > CONST_FLOAT_OFFSET) {
        gen->refused = true;
        return;
    }
    if (base == gen->m_constRegIndex)
        gen->m_constRegIndex += n;
    // The definitions are inserted after this scan because their raw float bits can also have bit
    // 31 set and might be mistaken for operands.
    for (uint32_t &t : *gen->tokens) {
        if ((t & VS_PARAM) && (t & 0x70000000) == VS_REG_CONST && (t & 0x7FF) >= CONST_FLOAT_OFFSET) {
            // Four literals share a register: pool index 6 with base 20 becomes c21, read as
            // .zzzz.
            const uint32_t k = (t & 0x7FF) - CONST_FLOAT_OFFSET;
            t = 0xA0000000u | (base + k / 4) | VsRep(k % 4) << 16;
        }
    }
    std::vector<uint32_t> defs;
    // A definition is six tokens: the opcode, the destination with a full mask, and the bits of
    // four floats.
    defs.reserve(size_t(n) * 6);
    for (uint32_t j = 0; j < n; ++j) {
        defs.push_back(VS_OP_DEF);
        defs.push_back(0xA00F0000u | (base + j));
        for (uint32_t c = 0; c < 4; ++c) {
            uint32_t bits;
            std::memcpy(&bits, &pool[size_t(j) * 4 + c], 4);
            defs.push_back(bits);
        }
    }
    gen->tokens->insert(gen->tokens->begin() + 1, defs.begin(), defs.end());
}

// Words the generator cannot serve: unknown sources, and a depth source
// with extra bits when no word asked for the position to be kept.
bool TexGenUsable(uint32_t count, const uint32_t *words, bool keepsPosition) {
    // Runs before the first token is emitted, so an unusable word costs no generation. Words equal
    // to TEXGEN_NONE pass unchecked.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t w = words[i];
        if (w == TEXGEN_NONE)
            continue;
        const uint32_t source = w & TEXGEN_COORD_MASK;
        const uint32_t space = (w & TEXGEN_SPACE) >> TEXGEN_SPACE_SHIFT;
        if (source >= 14) {
            LogMsgA(2, "No valid case for switch variable 'coordIndex' (texture word 0x%x).", w);
            return false;
        }
        if (source == TEXGEN_SOURCE_DEPTH && !keepsPosition) {
            LogMsgA(2, "Texture word 0x%x needs the position no word keeps.", w);
            return false;
        }
        if ((w & TEXGEN_REFLECT) && space > 3) {
            LogMsgA(2, "Texture word 0x%x reflects in an unknown space.", w);
            return false;
        }
    }
    return true;
}

}  // namespace

// Gives a named constant its registers on first use and returns the same operand afterwards,
// ignoring the later count, so all callers must ask for the same size. The list gets the pair of
// id and register word, in order of first use; four registers from 0 make 0x40000. The returned
// value carries the constant register type, the word in the list does not.
uint32_t VsConstAlloc(ShaderGen *gen, uint32_t id, uint32_t count) {
    if (gen->constMap[id] != VS_UNSET)
        return gen->constMap[id];
    // The bone palette has a fixed start and does not advance the running index; the other
    // constants are handed out one after the other.
    uint32_t reg = VS_CONST_BONES;
    if (id != VS_CONST_BONES) {
        reg = gen->m_constRegIndex;
        if (reg + count > SHADER_MAX_VS_CONST) {
            // Beyond what vs_1_1 keeps below the palette: the key is refused.
            gen->refused = true;
            return VS_REG_CONST;
        }
        gen->m_constRegIndex += count;
    }
    gen->constants->push_back(id);
    gen->constants->push_back(reg | count << 16);
    gen->constMap[id] = reg | VS_REG_CONST;
    return gen->constMap[id];
}

uint32_t VsLiteral(ShaderGen *gen, float value) {
    uint32_t index = 0;
    for (; index < gen->literals.size(); ++index)
        if (gen->literals[index] == value)
            break;
    if (index == gen->literals.size())
        gen->literals.push_back(value);
    return VS_REG_CONST | (CONST_FLOAT_OFFSET + index);
}

// A set bit is a register in use, and the lowest clear one is taken: with 0, 1 and 3 in use the
// answer is 2. The full mask is caught first because counting the trailing zeros of 0 is
// undefined. The bare number works as an operand because the temp register type is 0.
uint32_t VsTempAlloc(ShaderGen *gen) {
    if (gen->m_tempRegisters == 0xFFFFFFFFu) {
        gen->refused = true;
        return 0;
    }
    const uint32_t n = uint32_t(__builtin_ctz(~gen->m_tempRegisters));
    gen->m_tempRegisters |= 1u << n;
    return n;
}

// For scratch registers only: one recorded in m_temp must stay allocated, or later code would read
// a value that has been overwritten.
void VsTempFree(ShaderGen *gen, uint32_t reg) {
    gen->m_tempRegisters &= ~(1u << (reg & 31));
}

// Appends the opcode, the destination with its write mask from bit 16, then the source; the longer
// overloads add their further sources behind it. Arguments are evaluated before the call, so a
// helper used as an argument has emitted its own instructions by then.
void VsEmit(ShaderGen *gen, uint32_t op, uint32_t dst, uint32_t mask, const VsSrc &a) {
    Append(gen, op);
    Append(gen, VS_PARAM | dst | mask << 16);
    Append(gen, SrcToken(a));
}

void VsEmit(ShaderGen *gen, uint32_t op, uint32_t dst, uint32_t mask, const VsSrc &a, const VsSrc &b) {
    VsEmit(gen, op, dst, mask, a);
    Append(gen, SrcToken(b));
}

void VsEmit(ShaderGen *gen, uint32_t op, uint32_t dst, uint32_t mask, const VsSrc &a, const VsSrc &b,
            const VsSrc &c) {
    VsEmit(gen, op, dst, mask, a, b);
    Append(gen, SrcToken(c));
}

// Works in place with x.w as scratch, so the old w is lost. For (3, 0, 4) w becomes 25, then 0.2,
// and the vector (0.6, 0, 0.8).
void VsNormalize(ShaderGen *gen, uint32_t x) {
    VsEmit(gen, VS_OP_DP3, x, VS_W, VsS(x), VsS(x));
    VsEmit(gen, VS_OP_RSQ, x, VS_W, VsS(x, VsRep(3)));
    VsEmit(gen, VS_OP_MUL, x, VS_XYZ, VsS(x), VsS(x, VsRep(3)));
}

// For a skinned mesh the operand is relative to the address register, which VsGenerate loads
// before anything else. Callers may add 1 or 2 to the result to reach the next rows.
uint32_t VsWorld(ShaderGen *gen) {
    if (gen->skinned)
        return VsConstAlloc(gen, VS_CONST_BONES, 3 * gen->paletteSize) | VS_REG_RELATIVE;
    return VsConstAlloc(gen, VS_CONST_WORLD, 3);
}

// Emits the transform on first use and keeps the register for later callers. The m4x3 writes only
// xyz; w is set to 1 so that the result can go through m4x4 and dp4.
uint32_t VsPosWorld(ShaderGen *gen) {
    uint32_t &p = gen->m_temp.posWorld;
    if (p == VS_UNSET) {
        p = VsTempAlloc(gen);
        VsEmit(gen, VS_OP_M4X3, p, VS_XYZ, VsS(VS_REG_INPUT | 0), VsS(VsWorld(gen)));
        VsEmit(gen, VS_OP_MOV, p, VS_W, VsS(VsLiteral(gen, 1.0f)));
    }
    return p;
}

// A skinned vertex has to pass through world space, because its world matrix differs per bone and
// no combined constant covers it. Otherwise one world-view matrix does it in a single step.
uint32_t VsPosView(ShaderGen *gen) {
    if (gen->m_temp.posView == VS_UNSET) {
        if (gen->skinned) {
            const uint32_t world = VsPosWorld(gen);
            const uint32_t p = gen->m_temp.posView = VsTempAlloc(gen);
            VsEmit(gen, VS_OP_M4X3, p, VS_XYZ, VsS(world), VsS(VsConstAlloc(gen, VS_CONST_VIEW, 3)));
        } else {
            const uint32_t p = gen->m_temp.posView = VsTempAlloc(gen);
            VsEmit(gen, VS_OP_M4X3, p, VS_XYZ, VsS(VS_REG_INPUT | 0), VsS(VsConstAlloc(gen, VS_CONST_WORLD_VIEW, 3)));
        }
        VsEmit(gen, VS_OP_MOV, gen->m_temp.posView, VS_W, VsS(VsLiteral(gen, 1.0f)));
    }
    return gen->m_temp.posView;
}

// Reads m_temp.normal, which VsGenerate replaces when the format has a packed tangent frame, so
// that must have happened first. The result is normalised again in case the matrix scales.
uint32_t VsNormalWorld(ShaderGen *gen) {
    uint32_t &n = gen->m_temp.normalWorld;
    if (n == VS_UNSET) {
        n = VsTempAlloc(gen);
        VsEmit(gen, VS_OP_M3X3, n, VS_XYZ, VsS(gen->m_temp.normal), VsS(VsWorld(gen)));
        VsNormalize(gen, n);
    }
    return n;
}

// Takes the same two routes as VsPosView: through the world normal when skinned, else straight
// through world-view.
uint32_t VsNormalView(ShaderGen *gen) {
    if (gen->m_temp.normalView == VS_UNSET) {
        if (gen->skinned) {
            const uint32_t world = VsNormalWorld(gen);
            const uint32_t n = gen->m_temp.normalView = VsTempAlloc(gen);
            VsEmit(gen, VS_OP_M3X3, n, VS_XYZ, VsS(world), VsS(VsConstAlloc(gen, VS_CONST_VIEW, 3)));
        } else {
            const uint32_t n = gen->m_temp.normalView = VsTempAlloc(gen);
            VsEmit(gen, VS_OP_M3X3, n, VS_XYZ, VsS(gen->m_temp.normal),
                   VsS(VsConstAlloc(gen, VS_CONST_WORLD_VIEW, 3)));
        }
        VsNormalize(gen, gen->m_temp.normalView);
    }
    return gen->m_temp.normalView;
}

// In its own tangent space the normal is the z axis, so no input is read: the register becomes (0,
// 0, 1, 1). A literal operand is replicated over the components, hence one mov per value.
uint32_t VsNormalTangent(ShaderGen *gen) {
    uint32_t &n = gen->m_temp.normalTangent;
    if (n == VS_UNSET) {
        n = VsTempAlloc(gen);
        VsEmit(gen, VS_OP_MOV, n, VS_XY, VsS(VsLiteral(gen, 0.0f)));
        VsEmit(gen, VS_OP_MOV, n, VS_ZW, VsS(VsLiteral(gen, 1.0f)));
    }
    return n;
}

// Points from the vertex to the camera and has unit length.
uint32_t VsEyeDirWorld(ShaderGen *gen) {
    if (gen->m_temp.eyeDirWorld == VS_UNSET) {
        const uint32_t pos = VsPosWorld(gen);
        const uint32_t e = gen->m_temp.eyeDirWorld = VsTempAlloc(gen);
        VsEmit(gen, VS_OP_ADD, e, VS_XYZ, VsS(VsConstAlloc(gen, VS_CONST_CAMERA_POSITION, 1)), VsNeg(pos));
        VsNormalize(gen, e);
    }
    return gen->m_temp.eyeDirWorld;
}

// The camera is the origin of view space, so the direction is the negated position. The position
// register is shared and must keep its value, so the length is worked out in e.w, and the last mul
// negates and scales at once.
uint32_t VsEyeDirView(ShaderGen *gen) {
    if (gen->m_temp.eyeDirView == VS_UNSET) {
        const uint32_t pos = VsPosView(gen);
        const uint32_t e = gen->m_temp.eyeDirView = VsTempAlloc(gen);
        VsEmit(gen, VS_OP_DP3, e, VS_W, VsS(pos), VsS(pos));
        VsEmit(gen, VS_OP_RSQ, e, VS_W, VsS(e, VsRep(3)));
        VsEmit(gen, VS_OP_MUL, e, VS_XYZ, VsNeg(pos), VsS(e, VsRep(3)));
    }
    return gen->m_temp.eyeDirView;
}

// Goes from world to object to tangent space. The scratch register holds the object-space step,
// since neither rotation can write over its own source.
uint32_t VsEyeDirTangent(ShaderGen *gen) {
    if (gen->m_temp.eyeDirTangent == VS_UNSET) {
        const uint32_t world = VsEyeDirWorld(gen);
        const uint32_t e = gen->m_temp.eyeDirTangent = VsTempAlloc(gen);
        const uint32_t s = VsTempAlloc(gen);
        RotateToObject(gen, world, false, s);
        RotateToTangent(gen, s, true, e);
        VsTempFree(gen, s);
        VsNormalize(gen, e);
    }
    return gen->m_temp.eyeDirTangent;
}

// The light constant is subtracted, which adds the direction towards the light to the one towards
// the eye; the sum is then normalised.
uint32_t VsHalfAngleWorld(ShaderGen *gen) {
    if (gen->m_temp.halfAngleWorld == VS_UNSET) {
        const uint32_t eye = VsEyeDirWorld(gen);
        const uint32_t h = gen->m_temp.halfAngleWorld = VsTempAlloc(gen);
        VsEmit(gen, VS_OP_ADD, h, VS_XYZ, VsS(eye), VsNeg(VsConstAlloc(gen, VS_CONST_LIGHT_DIR_DIR0, 1)));
        VsNormalize(gen, h);
    }
    return gen->m_temp.halfAngleWorld;
}

// Nothing is normalised after the rotation, so the result has unit length only while the view
// matrix does not scale.
uint32_t VsHalfAngleView(ShaderGen *gen) {
    if (gen->m_temp.halfAngleView == VS_UNSET) {
        const uint32_t world = VsHalfAngleWorld(gen);
        const uint32_t h = gen->m_temp.halfAngleView = VsTempAlloc(gen);
        const uint32_t v = VsConstAlloc(gen, VS_CONST_VIEW, 3);
        VsEmit(gen, VS_OP_DP3, h, VS_X, VsS(world), VsS(v));
        VsEmit(gen, VS_OP_DP3, h, VS_Y, VsS(world), VsS(v + 1));
        VsEmit(gen, VS_OP_DP3, h, VS_Z, VsS(world), VsS(v + 2));
    }
    return gen->m_temp.halfAngleView;
}

uint32_t VsHalfAngleTangent(ShaderGen *gen) {
    if (gen->m_temp.halfAngleTangent == VS_UNSET) {
        const uint32_t world = VsHalfAngleWorld(gen);
        const uint32_t h = gen->m_temp.halfAngleTangent = VsTempAlloc(gen);
        const uint32_t s = VsTempAlloc(gen);
        RotateToObject(gen, world, false, s);
        RotateToTangent(gen, s, false, h);
        VsTempFree(gen, s);
        VsNormalize(gen, h);
    }
    return gen->m_temp.halfAngleTangent;
}

// The light constant is first copied to a temp because the rotation also reads matrix registers,
// and a vs_1_1 instruction cannot read two different constants. The result is turned towards the
// light but not normalised; VsLightDirTangent does that for its own copy.
uint32_t VsLightDirObject(ShaderGen *gen) {
    if (gen->m_temp.lightDirObject == VS_UNSET) {
        const uint32_t s = VsTempAlloc(gen);
        VsEmit(gen, VS_OP_MOV, s, VS_XYZW, VsS(VsConstAlloc(gen, VS_CONST_LIGHT_DIR_DIR0, 1)));
        const uint32_t l = gen->m_temp.lightDirObject = VsTempAlloc(gen);
        RotateToObject(gen, s, true, l);
        VsTempFree(gen, s);
    }
    return gen->m_temp.lightDirObject;
}

uint32_t VsLightDirTangent(ShaderGen *gen) {
    if (gen->m_temp.lightDirTangent == VS_UNSET) {
        const uint32_t object = VsLightDirObject(gen);
        const uint32_t l = gen->m_temp.lightDirTangent = VsTempAlloc(gen);
        RotateToTangent(gen, object, false, l);
        VsNormalize(gen, l);
    }
    return gen->m_temp.lightDirTangent;
}

uint32_t VsLightDirWorld(ShaderGen *gen) {
    if (gen->m_temp.lightDirWorld == VS_UNSET) {
        const uint32_t l = gen->m_temp.lightDirWorld = VsTempAlloc(gen);
        VsEmit(gen, VS_OP_MOV, l, VS_XYZW, VsS(VsConstAlloc(gen, VS_CONST_LIGHT_DIR_DIR0, 1)));
        VsEmit(gen, VS_OP_MOV, l, VS_XYZW, VsNeg(l));
    }
    return gen->m_temp.lightDirWorld;
}

// Only .x is written, so readers must replicate that component.
uint32_t VsEyeDotNormal(ShaderGen *gen) {
    if (gen->m_temp.eyeDotNormal == VS_UNSET) {
        const uint32_t normal = VsNormalWorld(gen);
        const uint32_t eye = VsEyeDirWorld(gen);
        const uint32_t x = gen->m_temp.eyeDotNormal = VsTempAlloc(gen);
        VsEmit(gen, VS_OP_DP3, x, VS_X, VsS(eye), VsS(normal));
    }
    return gen->m_temp.eyeDotNormal;
}

// Writes a complete vs_1_1 program to tokens and its constant pairs to constants, replacing what
// they held. On false their contents must not be used: they are empty after a bad haze mode or
// texture word, but partly filled when registers ran out.
bool VsGenerate(std::vector<uint32_t> *tokens, std::vector<uint32_t> *constants, uint32_t key, uint32_t fvf,
                uint32_t texGenCount, const uint32_t *texGen, uint32_t paletteSize) {
    tokens->clear();
    constants->clear();
    ShaderGen gen;
    gen.tokens = tokens;
    gen.constants = constants;
    std::fill(std::begin(gen.constMap), std::end(gen.constMap), VS_UNSET);
    gen.key = key;
    gen.fvf = fvf;
    gen.paletteSize = paletteSize;
    gen.skinned = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1;

    const uint32_t hazeMode = (key & VS_KEY_HAZE_MASK) >> VS_KEY_HAZE_SHIFT;
    if (hazeMode == 3) {
        LogMsgA(2, "No valid case for switch variable 'hazeMode' (key 0x%x).", key);
        return false;
    }
    bool keepPosition = false;
    for (uint32_t i = 0; i < texGenCount; ++i)
        keepPosition |= texGen[i] == TEXGEN_SOURCE_DEPTH;
    if (texGenCount > VS_TEXGEN_MAX || !TexGenUsable(texGenCount, texGen, keepPosition))
        return false;

    tokens->reserve(tokens->size() + 512);
    Append(&gen, VS_VERSION_1_1);
    // The input numbers are fixed, and the code below reads them directly: v0 position, v1 bone
    // index, v2 to v4 normal, tangent and bitangent, v5 colour, texture sets from v7. Changing one
    // here means changing its readers.
    Declare(&gen, D3DDECLUSAGE_POSITION, 0, 0);
    if (gen.skinned)
        Declare(&gen, D3DDECLUSAGE_BLENDINDICES, 0, 1);
    if (fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT_FRAME))
        Declare(&gen, D3DDECLUSAGE_NORMAL, 0, 2);
    if (fvf & (D3DFVF_TANGENT | D3DFVF_TANGENT_FRAME))
        Declare(&gen, D3DDECLUSAGE_TANGENT, 0, 3);
    if (fvf & (D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME))
        Declare(&gen, D3DDECLUSAGE_BINORMAL, 0, 4);
    if (fvf & D3DFVF_DIFFUSE)
        Declare(&gen, D3DDECLUSAGE_COLOR, 0, 5);
    const uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < sets; ++i)
        Declare(&gen, D3DDECLUSAGE_TEXCOORD, i, 7 + i);

    if (gen.skinned) {
        // The bone index arrives as a colour component in 0..1: 256 bones
        // of three rows each.
        const uint32_t t = VsTempAlloc(&gen);
        // Bone 5 arriving as 5/255 gives 15.06, and the move to the address register rounds down
        // to 15, the first of that bone's three rows. The surplus stays below one up to bone 84.
        VsEmit(&gen, VS_OP_MUL, t, VS_X, VsS(VS_REG_INPUT | 1, VsRep(2)), VsS(VsLiteral(&gen, 768.0f)));
        VsEmit(&gen, VS_OP_MOV, VS_REG_ADDR, VS_X, VsS(t, VsRep(0)));
        VsTempFree(&gen, t);
    }
    // The packed vectors hold 0..1 and are spread to -1..1, so 0.5 becomes 0. The new registers
    // replace the entries in m_temp before any helper reads them.
    if (fvf & D3DFVF_TANGENT_FRAME) {
        VsTemps &t = gen.m_temp;
        t.tangent = VsTempAlloc(&gen);
        t.bitangent = VsTempAlloc(&gen);
        t.normal = VsTempAlloc(&gen);
        // These two must share a constant register, because each mad below reads both. They do, as
        // at most the bone factor is in the pool before them and four literals fit in one
        // register.
        const uint32_t two = VsLiteral(&gen, 2.0f), minusOne = VsLiteral(&gen, -1.0f);
        VsEmit(&gen, VS_OP_MAD, t.tangent, VS_XYZ, VsS(VS_REG_INPUT | 3), VsS(two), VsS(minusOne));
        VsEmit(&gen, VS_OP_MAD, t.bitangent, VS_XYZ, VsS(VS_REG_INPUT | 4), VsS(two), VsS(minusOne));
        VsEmit(&gen, VS_OP_MAD, t.normal, VS_XYZ, VsS(VS_REG_INPUT | 2), VsS(two), VsS(minusOne));
    }

    // The position output cannot be read back, so when a texture word needs the position it is
    // built in a temp and copied out.
    uint32_t position = VS_REG_OPOS;
    if (keepPosition)
        position = gen.m_temp.oPos = VsTempAlloc(&gen);
    if (gen.skinned) {
        const uint32_t world = VsPosWorld(&gen);
        VsEmit(&gen, VS_OP_M4X4, position, VS_XYZW, VsS(world), VsS(VsConstAlloc(&gen, VS_CONST_VIEW_PROJ, 4)));
    } else {
        VsEmit(&gen, VS_OP_M4X4, position, VS_XYZW, VsS(VS_REG_INPUT | 0),
               VsS(VsConstAlloc(&gen, VS_CONST_WORLD_VIEW_PROJ, 4)));
    }
    if (keepPosition)
        VsEmit(&gen, VS_OP_MOV, VS_REG_OPOS, VS_XYZW, VsS(position));

    // The code has no branches, so an intermediate made for lighting stays valid for the texture
    // coordinates and fog that follow, and is not computed twice.
    VsEmitLighting(&gen);
    if (texGenCount)
        VsEmitTexCoords(&gen, texGenCount, texGen);
    EmitFog(&gen, hazeMode);
    Append(&gen, VS_END);
    PlaceLiterals(&gen);
    // Running out of registers does not stop the generation; the flag stays set and is checked
    // once here, after literal placement, which can also set it.
    if (gen.refused)
        LogMsgA(2, "Vertex shader key 0x%x, format 0x%x needs more registers than vs_1_1 has.", key, fvf);
    return !gen.refused;
}
