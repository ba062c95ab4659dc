// The lighting stage of generated vertex shaders: oD0 and oD1 from the
// ambient colour, directional and point lights.
#include "engine/gr/dx9/dx9shadergenint.h"

#include "engine/gr/dx9/dx9api.h"

namespace {

// Writes the shader instructions that fill the colour outputs in one of three ways: copy the
// vertex colour, write a constant 1, or sum the lights. VsEmitLighting chooses the way, seeds the
// accumulators, and passes them to the light loops and then to the output step. An accumulator is
// a temporary register of the generated shader, and VS_UNSET means the key did not ask for it. The
// loops add to what is already there, so the seeds must be emitted first. The eye factor reaches
// the loops through gen->m_temp and has to be computed before them.
struct Accum {
    uint32_t single = VS_UNSET;  // lightAccum
    // When set, it takes the ambient colour, the point lights and every directional light after
    // the first.
    uint32_t dual = VS_UNSET;    // lightAccumDual
};

void DirectionalLights(ShaderGen *gen, const Accum &acc, uint32_t count) {
    const uint32_t key = gen->key;
    const uint32_t normal = VsNormalWorld(gen);
    const uint32_t t = VsTempAlloc(gen);
    const uint32_t zero = VsLiteral(gen, 0.0f);
    const uint32_t x = VsRep(0);
    // Light 0 goes to acc.single, which exists only with VS_KEY_DIFFUSE, so without that bit the
    // loop starts at 1.
    for (uint32_t i = (key & VS_KEY_DIFFUSE) ? 0 : 1; i < count; ++i) {
        const uint32_t dir = VsConstAlloc(gen, VS_CONST_LIGHT_DIR_DIR0 + i, 1);
        const uint32_t colour = VsConstAlloc(gen, VS_CONST_LIGHT_DIR_DIFFUSE0 + i, 1);
        // The constant is negated, so it holds the direction the light travels and the product is
        // positive on surfaces facing the light.
        VsEmit(gen, VS_OP_DP3, t, VS_X, VsS(normal), VsNeg(dir));
        const bool halfLambert = key & VS_KEY_HALF_LAMBERT;
        if (halfLambert) {
            const uint32_t half = VsLiteral(gen, 0.5f);
            // This is (0.5 d + 0.5) squared: an N.L of -0.5 gives 0.25, then 0.0625, so a surface
            // turned away still gets some light and the value cannot be negative.
            VsEmit(gen, VS_OP_MAD, t, VS_X, VsS(t, x), VsS(half), VsS(half));
            VsEmit(gen, VS_OP_MUL, t, VS_X, VsS(t, x), VsS(t, x));
        }
        // The eye factor replaces the clamp: a plain N.L below 0 is multiplied instead of cut off,
        // so a light can subtract from the sum. DualOutput allows for this.
        if (gen->m_temp.eyeDotNormal != VS_UNSET)
            VsEmit(gen, VS_OP_MUL, t, VS_X, VsS(t, x), VsS(gen->m_temp.eyeDotNormal, x));
        else
            VsEmit(gen, VS_OP_MAX, t, VS_X, VsS(t, x), VsS(zero));
        const uint32_t r = (acc.dual != VS_UNSET && i > 0) ? acc.dual : acc.single;
        VsEmit(gen, VS_OP_MAD, r, VS_XYZW, VsS(t, x), VsS(colour), VsS(r));
    }
    VsTempFree(gen, t);
}

// Clamped N.L times 1/distance times the intensity factor, cut to 0 at and
// beyond the range, times the colour.
void PointLights(ShaderGen *gen, const Accum &acc, uint32_t count) {
    const uint32_t pos = VsPosWorld(gen);
    const uint32_t normal = VsNormalWorld(gen);
    const uint32_t s = VsTempAlloc(gen), e = VsTempAlloc(gen), g = VsTempAlloc(gen);
    const uint32_t zero = VsLiteral(gen, 0.0f);
    const uint32_t r = acc.dual != VS_UNSET ? acc.dual : acc.single;
    const uint32_t x = VsRep(0), w = VsRep(3);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t p = VsConstAlloc(gen, VS_CONST_LIGHT_PT_POS0 + i, 1);
        const uint32_t c = VsConstAlloc(gen, VS_CONST_LIGHT_PT_DIFFUSE0 + i, 1);
        VsEmit(gen, VS_OP_ADD, g, VS_XYZW, VsS(p), VsNeg(pos));
        // g.w holds the squared distance, then 1 / distance, and after the RCP below the distance
        // itself: 16, 0.25 and 4 for a light 4 units away.
        VsEmit(gen, VS_OP_DP3, g, VS_W, VsS(g), VsS(g));
        VsEmit(gen, VS_OP_RSQ, g, VS_W, VsS(g, w));
        VsEmit(gen, VS_OP_MUL, g, VS_XYZ, VsS(g), VsS(g, w));
        VsEmit(gen, VS_OP_DP3, e, VS_XYZW, VsS(normal), VsS(g));
        if (gen->m_temp.eyeDotNormal != VS_UNSET)
            VsEmit(gen, VS_OP_MUL, e, VS_XYZW, VsS(e), VsS(gen->m_temp.eyeDotNormal, x));
        else
            VsEmit(gen, VS_OP_MAX, e, VS_XYZW, VsS(e), VsS(zero));
        // Has to run before the RCP, while g.w is still 1 / distance. With N.L 0.8, distance 4 and
        // p.w 2, e ends up as 0.8 * 0.25 * 2 = 0.4.
        VsEmit(gen, VS_OP_MUL, e, VS_XYZW, VsS(e), VsS(g, w));
        VsEmit(gen, VS_OP_RCP, g, VS_W, VsS(g, w));
        VsEmit(gen, VS_OP_MUL, e, VS_XYZW, VsS(e), VsS(p, w));
        // SLT gives 1 for distance < c.w, else 0. At distance 4 a c.w of 10 keeps the light whole
        // and a c.w of 4 already removes it.
        VsEmit(gen, VS_OP_SLT, s, VS_X, VsS(g, w), VsS(c, w));
        VsEmit(gen, VS_OP_MUL, e, VS_XYZW, VsS(e), VsS(s, x));
        // c.w is the range, yet it is added into the sum's w, which therefore is no alpha.
        // SingleOutput and the oD1 write take w from the literal 1 instead.
        VsEmit(gen, VS_OP_MAD, r, VS_XYZW, VsS(e), VsS(c), VsS(r));
    }
    VsTempFree(gen, s);
    VsTempFree(gen, e);
    VsTempFree(gen, g);
}

void SingleOutput(ShaderGen *gen, const Accum &acc) {
    const uint32_t one = VsLiteral(gen, 1.0f);
    const uint32_t od0 = VS_REG_OD | 0;
    if (gen->key & VS_KEY_HALF_COLOR)
        VsEmit(gen, VS_OP_MUL, od0, VS_XYZ, VsS(acc.single), VsS(VsLiteral(gen, 0.5f)));
    else
        VsEmit(gen, VS_OP_MOV, od0, VS_XYZ, VsS(acc.single));
    VsEmit(gen, VS_OP_MOV, od0, VS_W, VsS(one));
}

// oD0 carries the first directional light (plus what is negative in the
// rest), oD1 the ambient colour and every other light.
void DualOutput(ShaderGen *gen, const Accum &acc, uint32_t total) {
    const bool halfColor = gen->key & VS_KEY_HALF_COLOR;
    uint32_t halfLit = 0;
    if (halfColor)
        halfLit = VsLiteral(gen, 0.5f);
    const uint32_t od0 = VS_REG_OD | 0, od1 = VS_REG_OD | 1;
    if (gen->key & VS_KEY_DIFFUSE) {
        // A lone light sends acc.single out as it is. Any other total, 0 included, also folds in
        // the negative part of acc.dual.
        if (total == 1) {
            if (halfColor)
                VsEmit(gen, VS_OP_MUL, od0, VS_XYZW, VsS(acc.single), VsS(halfLit));
            else
                VsEmit(gen, VS_OP_MOV, od0, VS_XYZW, VsS(acc.single));
        } else {
            const uint32_t u = VsTempAlloc(gen);
            // Colour outputs are clamped to 0..1, so a negative sum would be lost in oD1. With
            // single 0.7, a dual of -0.2 gives oD0 0.5, and a dual of 0.3 leaves it at 0.7.
            VsEmit(gen, VS_OP_MIN, u, VS_XYZW, VsS(acc.dual), VsS(VsLiteral(gen, 0.0f)));
            if (halfColor) {
                VsEmit(gen, VS_OP_ADD, u, VS_XYZW, VsS(acc.single), VsS(u));
                VsEmit(gen, VS_OP_MUL, od0, VS_XYZW, VsS(u), VsS(halfLit));
            } else {
                VsEmit(gen, VS_OP_ADD, od0, VS_XYZW, VsS(acc.single), VsS(u));
            }
            VsTempFree(gen, u);
        }
    }
    if (halfColor)
        VsEmit(gen, VS_OP_MUL, od1, VS_XYZ, VsS(acc.dual), VsS(halfLit));
    else
        VsEmit(gen, VS_OP_MOV, od1, VS_XYZ, VsS(acc.dual));
    VsEmit(gen, VS_OP_MOV, od1, VS_W, VsS(VsLiteral(gen, 1.0f)));
}

}  // namespace

void VsEmitLighting(ShaderGen *gen) {
    const uint32_t key = gen->key;
    const bool diffuse = key & VS_KEY_DIFFUSE, dualLighting = key & VS_KEY_DUAL_LIGHTING;
    const bool eyeFactor = key & VS_KEY_EYE_FACTOR;
    if (!diffuse && !dualLighting)
        return;
    if (eyeFactor)
        VsEyeDotNormal(gen);
    // A vertex colour wins over normals: no ambient, light or half-colour scaling is emitted in
    // that case.
    if (gen->fvf & D3DFVF_DIFFUSE) {
        if (diffuse)
            VsEmit(gen, VS_OP_MOV, VS_REG_OD | 0, VS_XYZW, VsS(VS_REG_INPUT | 5));
        if (dualLighting)
            VsEmit(gen, VS_OP_MOV, VS_REG_OD | 1, VS_XYZW, VsS(VS_REG_INPUT | 5));
        return;
    }
    if (!(gen->fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT_FRAME))) {
        if (diffuse)
            VsEmit(gen, VS_OP_MOV, VS_REG_OD | 0, VS_XYZW, VsS(VsLiteral(gen, 1.0f)));
        if (dualLighting)
            VsEmit(gen, VS_OP_MOV, VS_REG_OD | 1, VS_XYZW, VsS(VsLiteral(gen, 1.0f)));
        return;
    }
    const uint32_t ambient = VsConstAlloc(gen, VS_CONST_LIGHT_AMBIENT, 1);
    const uint32_t zero = VsLiteral(gen, 0.0f);
    Accum acc;
    if (diffuse)
        acc.single = VsTempAlloc(gen);
    if (dualLighting) {
        acc.dual = VsTempAlloc(gen);
        // Ambient goes to acc.dual alone, so acc.single needs its own start value: the MAD in the
        // light loop reads it before writing it.
        if (diffuse)
            VsEmit(gen, VS_OP_MOV, acc.single, VS_XYZW, VsS(zero));
    }
    VsEmit(gen, VS_OP_MOV, dualLighting ? acc.dual : acc.single, VS_XYZW, VsS(ambient));
    const uint32_t dirLightCount = VsKeyDirLightCount(key);
    const uint32_t pointLightCount = VsKeyPointLightCount(key);
    if (dirLightCount)
        DirectionalLights(gen, acc, dirLightCount);
    if (pointLightCount)
        PointLights(gen, acc, pointLightCount);
    if (dualLighting)
        DualOutput(gen, acc, dirLightCount + pointLightCount);
    else
        SingleOutput(gen, acc);
    if (acc.single != VS_UNSET)
        VsTempFree(gen, acc.single);
    if (acc.dual != VS_UNSET)
        VsTempFree(gen, acc.dual);
}
