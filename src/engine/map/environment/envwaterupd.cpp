// The water's frame: four summed waves move the surface, the textures scroll
// with the wind, the shader constants follow the colours and the sun, the
// noise layers cycle, and the reflection pass draws into the water's target.
#include "engine/map/environment/envwater.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envwaterint.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// Radians per second, slowest last.
const float WaterWaveSpeeds[4] = {4.586267f, 2.327106f, 0.933609f, 0.286120f};

// Shared by every water object and kept across maps: one water updates at a time.
float s_wavePhase[4];
// Both scroll offsets are running sums, not products of total time, so a change of wind or speed
// alters the direction from here on without making the texture jump.
float s_patternScroll[2];
float s_detailScroll[2];
// Kept in [0, 32) by the fmod in WaterUpdateFrame; its whole part selects the noise layer.
float s_noisePhase;
uint32_t s_currentNoiseLayer;

enum : uint32_t { CONST_ABSORPTION, CONST_FRESNEL, CONST_PATTERN, CONST_SPECULAR };

// Packs bytes stored blue first into one word with alpha on top: {0x10, 0x20, 0x30, 0x80} gives
// 0x80302010.
uint32_t ArgbOf(const uint8_t bgra[4]) {
    return uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[3]) << 24;
}

void Scale(uint32_t stack, float k) {
    const float s[3] = {k, k, k};
    GrTransformScale(stack, s);
}

// A world-space mapping moved by scroll (none: unmoved) and scaled, carried
// to view space as the model's texture transform in slot.
void WorldMapping(HGrModel model, uint32_t slot, const float *scroll, float scale) {
    // This overwrites the top of the texture stack, so the caller must have pushed it. The inverse
    // view comes in because texture coordinates start from view-space positions: it takes them
    // back to world space, which keeps the texture fixed to the world while the camera moves.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    if (scroll) {
        const float by[3] = {scroll[0], scroll[1], 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, by);
    }
    Scale(GR_TRANSFORM_TEXTURE, scale);
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(model, slot);
}

// Maps the view's extent onto the unit square (projectively), with an offset
// and scale for the sun highlight.
void RectMapping(const float offset[2], const float scale[2]) {
    // The window runs from minus to plus the view slopes on both axes, so the mapping follows the
    // current field of view. Offset {0, 0} and scale {1, 1} leave the plain screen mapping.
    float extent[2];
    GrTransformGetViewSlopes(extent);
    const float from[4] = {-extent[0], -extent[1], extent[0], extent[1]}, to[4] = {0, 0, 1, 1};
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformRemapWindow(GR_TRANSFORM_TEXTURE, from, to, offset, scale, true);
}

void SetConstant(CMapWater *w, uint32_t which, float x, float y, float z, float a) {
    const float value[4] = {x, y, z, a};
    GrDeviceSetShaderConstant(nullptr, WaterConstantRegister(w, which), value);
}

// Needs water->height and m_technique already set for this frame. Texture slot 0 takes the
// pattern, 1 the reflection, 2 the detail and 3 the sun highlight, the last three depending on the
// technique. Scrolls and noise stand still while the water is hidden, since the early returns come
// before them.
void WaterUpdateFrame(CMapWater *w, float seconds, const MathVec3 &focusPoint, const MathVec3 &sunDirection,
                 const uint8_t lightColor[3], const WaterParams &params) {
    w->visible = params.waterColor0[3] != 0 || params.waterColor1[3] != 0;
    if (!w->m_model)
        return;  // the disc could not be made
    const uint32_t colour1 = ArgbOf(params.waterColor1);
    GrModelSetSubmodelColor(w->m_model, 0, &colour1);
    if (!w->visible)
        return;
    const float *s = params.s;
    const uint32_t technique = w->m_technique;
    HGrModel model = w->m_model;

    // The world stack is borrowed only to hand the model its lift; the pop gives the caller's
    // transform back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float lift[3] = {0, 0, w->height};
    GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    // Everything up to the matching pops overwrites the top of these two stacks, so no return may
    // be added in between.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformPush(GR_TRANSFORM_STAGE);

    // The pattern scrolls with the wind (every technique).
    const float kp = s[5] * seconds * 0.01f;
    s_patternScroll[0] += kp * params.windX;
    s_patternScroll[1] += kp * params.windY;
    WorldMapping(model, 0, s_patternScroll, s[4] * 0.00025f);

    if (technique >= 1 && technique <= 4) {
        const float none[2] = {0, 0}, unit[2] = {1, 1};
        RectMapping(none, unit);
        GrModelSetTextureTransform(model, 1);
    }

    if (technique == 4) {
        // A point farDistance from the focus, against sunDirection, stands for the sun.
        float p[4] = {focusPoint.x - w->farDistance * sunDirection.x, focusPoint.y - w->farDistance * sunDirection.y,
                      focusPoint.z - w->farDistance * sunDirection.z, 1};
        // Reflection about the plane z = height: with height -50, a point at z 30 goes to -130.
        p[2] = 2 * w->height - p[2];  // mirrored in the water plane
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, reinterpret_cast<float(*)[3]>(p));
        // The view transform handles three floats per point, while the projection takes four and
        // needs w = 1 going in.
        p[3] = 1;
        GrTransformProjectToClip(1, reinterpret_cast<float(*)[4]>(p));
        const float x = p[0] / p[3], y = p[1] / p[3];
        // s[8] must not be zero. With s[8] = 1, f is 0.5, and a sun at x = 0.4 after the divide
        // gives an x offset of -0.1.
        const float f = 1.0f / (2.0f * s[8]);
        const float offset[2] = {f * (-0.5f * x), f * (-0.5f * y)}, scale[2] = {f, f};
        RectMapping(offset, scale);
        GrModelSetTextureTransform(model, 3);
    }

    if (technique >= 2 && technique <= 4) {
        const float kd = s[3] * seconds * 0.02f;
        s_detailScroll[0] -= kd * params.windX;
        s_detailScroll[1] -= kd * params.windY;
        WorldMapping(model, 2, s_detailScroll, s[1] * 0.0005f);
        GrTransformSetIdentity(GR_TRANSFORM_STAGE);
        Scale(GR_TRANSFORM_STAGE, s[2] * 0.04f);
        if (technique == 2) {
            GrModelSetStageTransform(model, 2);
        } else {
            GrModelSetStageTransform(model, 1);
            GrModelSetStageTransform(model, 0);
            if (technique == 4)
                GrModelSetStageTransform(model, 3);
        }
    } else if (technique == 1) {
        WorldMapping(model, 2, nullptr, s[1] * 0.001f);
    }
    GrTransformPop(GR_TRANSFORM_STAGE, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

    // Colour 0's alpha stays strictly between 0 and 255.
    uint8_t colour0[4];
    // Works on a copy because params is const and WaterUpdate still tests the unclamped alpha. The
    // comparison with lastColor below spares a texture refresh while the colour stays the same.
    std::memcpy(colour0, params.waterColor0, 4);
    colour0[3] = colour0[3] == 0 ? 1 : colour0[3] == 255 ? 254 : colour0[3];
    if ((technique == 1 || technique == 2) && std::memcmp(colour0, w->lastColor, 4) != 0) {
        std::memcpy(w->lastColor, colour0, 4);
        WaterUpdateColorTexture(w);
    }

    if (technique == 3 || technique == 4) {
        const float k = 1.0f / 255.0f;
        // Colours are stored blue first, so index 2 goes into x to give the shader red, green,
        // blue, scaled from 0..255 to 0..1.
        SetConstant(w, CONST_ABSORPTION, colour0[2] * k, colour0[1] * k, colour0[0] * k, colour0[3] * k);
        const uint8_t *c1 = params.waterColor1;
        SetConstant(w, CONST_PATTERN, c1[2] * k, c1[1] * k, c1[0] * k, c1[3] * k);
        SetConstant(w, CONST_FRESNEL, s[6], s[6], s[6], s[6]);
        if (technique == 4)
            SetConstant(w, CONST_SPECULAR, s[7] * lightColor[2] * k, s[7] * lightColor[1] * k,
                        s[7] * lightColor[0] * k, 1);
    }

    if (technique == 1 && s[1] != 0) {
        // Advances 32 steps in three seconds. From 31.5, a 0.1 s frame reaches about 32.57, which
        // wraps to 0.57 and so to layer 0.
        s_noisePhase = std::fmod(s_noisePhase + seconds * 32.0f / 3.0f, 32.0f);
        const uint32_t layer = uint32_t(std::floor(s_noisePhase)) % WATER_NOISE_LAYERS;
        // The material is switched only when the whole step changes, not on each frame.
        if (layer != s_currentNoiseLayer) {
            s_currentNoiseLayer = layer;
            ASSERTMSG(w->m_material[layer], "m_material[layer]");
            GrModelSetSubmodelMaterial(model, 0, w->m_material[layer]);
        }
    }
}

}  // namespace

// Advances the shared waves, then applies the parameters and updates the model. The caller learns
// through reflectsOut whether a reflection pass is wanted.
void WaterUpdate(CMapWater *water, float seconds, const MathVec3 &focusPoint, const MathVec3 &sunDirection,
                 const uint8_t lightColor[3], const WaterParams &params, uint32_t *reflectsOut) {
    float sum = 0;
    for (int k = 3; k >= 0; --k) {
        s_wavePhase[k] += seconds * WaterWaveSpeeds[k];
        // One subtraction is enough while a step stays below a full turn, about 1.37 s for the
        // fastest wave.
        if (s_wavePhase[k] >= TWO_PI)
            s_wavePhase[k] -= TWO_PI;
        // Weights are 0, 0.25, 0.5 and 0.75, so the slowest wave counts most and wave 0 adds
        // nothing. The sum stays within 1.5 either way, which moves the surface by at most 3 x
        // s[0].
        sum += std::sin(s_wavePhase[k]) * float(k) * 0.25f;
    }
    // World z grows downwards here, hence the minus: a waterLevel of 50 rests at z = -50.
    water->height = 2 * sum * params.s[0] - params.waterLevel;
    if (!GrDeviceExists()) {
        *reflectsOut = 0;  // headless: nothing to build or draw with
        return;
    }
    // Comes before the frame update, which reads the technique and model from the water object.
    WaterSetParams(water, params);
    WaterUpdateFrame(water, seconds, focusPoint, sunDirection, lightColor, params);
    const uint32_t t = water->m_technique;
    *reflectsOut = t >= 1 && t <= 4 && params.waterColor0[3] != 0 && params.waterColor1[3] != 255;
}

void WaterRenderReflection(CMapWater *water, const HGrModel *models, uint32_t count) {
    GrDeviceSetRenderTarget(nullptr, water->reflectionTarget, true);
    // The plane evaluates to height + 1 - z, which is not negative for z up to one unit beyond the
    // surface. That margin keeps geometry right at the waterline in the reflection.
    const float planes[1][4] = {{0, 0, -1, water->height + 1}};
    GrDeviceSetClipPlanes(nullptr, 1, planes);
    const uint32_t black = 0;
    GrDeviceClear(nullptr, 2, &black);
    GrDeviceRenderModels(nullptr, count, models, 0);
    // Target and clip plane are device state, so both are put back or the main view would be drawn
    // clipped into the reflection texture.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}

// Clears state shared by all water objects. A water's height keeps its old value until its next
// WaterUpdate.
void WaterResetClocks() {
    std::memset(s_wavePhase, 0, sizeof(s_wavePhase));
    std::memset(s_patternScroll, 0, sizeof(s_patternScroll));
    std::memset(s_detailScroll, 0, sizeof(s_detailScroll));
    s_noisePhase = 0;
    s_currentNoiseLayer = 0;
}
