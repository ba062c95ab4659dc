/*
 * Keeps the smoothed values of the screen effects (bloom, saturation, tint, distortion) and draws
 * a frame through the passes they call for. The setters only store bases and targets in one shared
 * state; the update steps them, mixes them with the bases by the fade weight and derives the pass
 * mask. The frame call then puts the scene in target 3, makes a blurred quarter-size glow in
 * targets 1 and 2, composes the back buffer and draws the overlay models last. Initialisation must
 * come first, since until then the enabled mask is 0. Without passes, a blended quad stands in for
 * the bloom.
 */
#include "engine/services/postproc/postproc.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/postprocshader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Just under half a step of an 8-bit channel (1/255). It also decides when a fade counts as
// finished.
constexpr float EPSILON = 1.0f / 512;
constexpr float DEFAULT_SMOOTH_TIME = 0.25f;
constexpr uint32_t CAPS_MASK = 0x84200;
// Together with the mask: bits 0x80000 and 0x4000 must be set and bit 0x200 must be clear.
constexpr uint32_t CAPS_WANTED = 0x84000;
// Compared with a strict greater-than, so 0x2000000 is the smallest amount that passes.
constexpr uint32_t VIDEO_MEMORY_MIN = 0x1FFFFFF;
// Bit n asks for target slot n: slots 1, 2 and 3 here. Slot 4 would need 0x10.
constexpr uint32_t TARGET_FLAGS_INIT = 0x2 | 0x4 | 0x8;
constexpr GrFormat TARGET_FORMAT = 1;  // XRGB8888
constexpr uint32_t GROUP_BLOOM = 0x1;
constexpr uint32_t GROUP_BLOOM_PARAMS = 0x2;
constexpr uint32_t GROUP_SATURATION = 0x4;
constexpr uint32_t GROUP_TINT = 0x8;
constexpr uint32_t NO_TARGET = 0xFFFFFFFF;

using Smooth = SmoothDamp;
// The effect groups keep this smoothing time, as their setters change only target, current and
// velocity. Only the fade gets its time from the caller.
constexpr Smooth SMOOTH_DEFAULT = {DEFAULT_SMOOTH_TIME, 0, 0, 0};

// A smoothing time of 0 (a fade of 0 seconds) jumps to the target.
void Step(Smooth *s, float seconds) {
    if (s->smoothTime <= 0) {
        s->current = s->target;
        s->velocity = 0;
        return;
    }
    MathSmoothDamp(s, seconds);
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Each effect has up to three layers: a base (used when its group is idle or faded out), a
// smoothed value running to a target, and the effective value that rendering reads. The default
// values are the neutral state, which shutdown restores by assigning a fresh object.
struct State {
    bool initialised = false;
    bool supported = false;
    bool turnedOff = false;
    uint32_t enabledMask = 0;

    // The weight of the group values against the bases: 0 shows the bases, 1 the groups.
    Smooth fade{0, 0, 0, 0};
    float bloomBase = 0;
    bool bloomAddSmooth = false;
    Smooth bloom = SMOOTH_DEFAULT;
    Smooth bloomParams[3] = {SMOOTH_DEFAULT, SMOOTH_DEFAULT, SMOOTH_DEFAULT};
    // The distortion rate summed over time, so a change of rate bends the motion without making it
    // jump.
    float phase = 0;
    Smooth saturation[2] = {SMOOTH_DEFAULT, SMOOTH_DEFAULT};
    Smooth tint[2] = {SMOOTH_DEFAULT, SMOOTH_DEFAULT};
    Smooth tintColor[3] = {SMOOTH_DEFAULT, SMOOTH_DEFAULT, SMOOTH_DEFAULT};
    // Amount, then contrast. The pair 0 and 1 is neutral, as it is for the tint's amount and
    // factor below.
    float saturationBase[2] = {0, 1};
    float tintBase[2] = {0, 1};
    float tintColorBase[3] = {1, 1, 1};
    // GROUP_ bits of the effects that have a running target. A clear bit also tells the next
    // setter call to start its values afresh rather than glide from old ones.
    uint32_t groups = 0;

    // Effective values of the frame.
    float bloomValue = 0;
    float bloomParamValue[3] = {0, 0, 0};
    float saturationValue[2] = {0, 1};
    float tintValue[2] = {0, 1};
    float tintColorValue[3] = {1, 1, 1};
    uint32_t passMask = 0;

    // Slot 0 stands for the back buffer and stays null. Slots 1 and 2 are quarter size, 3 and 4
    // full size.
    HGrTexture targets[POSTPROC_TARGETS] = {};
    uint32_t width = 0, height = 0;
    // The device's reset count when the targets were last checked, not a count of frames drawn.
    uint32_t frameCount = 0;
    bool targetsReady = false;
    // The slot last selected on the device, so that SelectTarget can skip a repeat. Code that sets
    // a render target directly must update it too.
    uint32_t lastTarget = NO_TARGET;

    HGrGeoset quad = nullptr;
    HGrGeoset passQuads[2] = {};
    // Cached by program and source slot. The destination needs no index, because a given program
    // draws into targets of one size only.
    HGrMaterial passMaterials[POSTPROC_PROGRAMS][POSTPROC_TARGETS] = {};
    HGrModel passModels[POSTPROC_PROGRAMS][POSTPROC_TARGETS] = {};
    uint32_t constantIndex[POSTPROC_CONSTANTS] = {};

    HGrModel overlayModel = nullptr;
    HGrMaterial overlayMaterial = nullptr;
    HGrTexture overlayTexture = nullptr;
    uint32_t overlayColor = 0;
};
State s_pp;

void ComputePassMask() {
    // Thresholds are strict, so a value of exactly 1/512 leaves its pass off. The tint pass also
    // runs with no amount when its factor darkens the picture: 0.9 turns it on, 1 does not.
    uint32_t mask = 0;
    if (s_pp.bloomValue > EPSILON)
        mask |= POSTPROC_PASS_BLOOM;
    if (s_pp.saturationValue[0] > EPSILON)
        mask |= POSTPROC_PASS_SATURATION;
    if (s_pp.tintValue[0] > EPSILON || s_pp.tintValue[1] < 0.98f)
        mask |= POSTPROC_PASS_TINT;
    s_pp.passMask = mask;
}

void UseBaseValues() {
    // The distortion values and the phase are left alone: rendering reads them only while their
    // group bit is set.
    s_pp.bloomValue = s_pp.bloomBase;
    std::copy_n(s_pp.saturationBase, 2, s_pp.saturationValue);
    std::copy_n(s_pp.tintBase, 2, s_pp.tintValue);
    std::copy_n(s_pp.tintColorBase, 3, s_pp.tintColorValue);
}

// ---- full-screen quads

void Flush() {
    GrDeviceFlush(nullptr);
}

// A quad over [0, 1] x [0, 1]; v runs down the screen as texture rows do.
// With `bothWindings` no culling mode hides it; the passes' materials draw
// without culling, so theirs has one winding, else every pixel would be
// shaded twice. The device puts pixel centres on whole coordinates, so a
// pass's coordinates move by half a texel of its destination (texel size
// `du` x `dv`) to read each source at the pixel's centre: otherwise every
// pass would shift its image by half a texel and the glow would drift down
// and to the right.
HGrGeoset MakeQuad(float du, float dv, bool bothWindings) {
    // For a quarter-size target of a 640-pixel-wide screen, du is 4 / 640 = 0.00625 and the shift
    // is 0.003125.
    const float u = du / 2, v = dv / 2;
    const float vertices[4][5] = {
        {0, 0, 0, u, 1 + v}, {1, 0, 0, 1 + u, 1 + v}, {1, 1, 0, 1 + u, v}, {0, 1, 0, u, v}};
    // The last six indices are the same two triangles turned round, so passing a count of 6 or 12
    // picks one winding or both.
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, bothWindings ? 12 : 6, indices, 0);
}

// Made on first use and independent of the screen size, so it outlives target changes and is
// closed only at shutdown.
HGrGeoset Quad() {
    if (!s_pp.quad)
        s_pp.quad = MakeQuad(0, 0, true);
    return s_pp.quad;
}

// The quad of the passes into a full-size (0) or quarter-size (1) target.
HGrGeoset PassQuad(uint32_t size) {
    if (!s_pp.passQuads[size]) {
        // A quarter-size texel is four times as wide as a full-size one. The quad is tied to the
        // current size, so it must be freed whenever width or height changes.
        const float div = size ? 4.0f : 1.0f;
        s_pp.passQuads[size] =
            MakeQuad(div / float(std::max(1u, s_pp.width)), div / float(std::max(1u, s_pp.height)), false);
    }
    return s_pp.passQuads[size];
}

// The model's frustum: an orthographic view of the unit square.
HGrModel MakeQuadModel(HGrMaterial material, HGrGeoset quad) {
    HandleRec *geometry = HandleToRec(quad);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // Leaves before the pushes below, so the transform stacks stay balanced on failure.
    if (!model)
        return nullptr;
    const float rect[4] = {0, 0, 1, 1};
    // The three transforms are saved, replaced while the model takes its transform and frustum,
    // and restored in reverse order, so the caller's view is unchanged.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetFrustum(model);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    return model;
}

// Must run before the targets are resized or closed: the materials were made with the target
// textures and the quads hold offsets for the old size. Models go before the materials and quads
// they use, and the nulls make PassModel and PassQuad build anew.
void FreePassModels() {
    for (uint32_t p = 0; p < POSTPROC_PROGRAMS; ++p) {
        for (uint32_t t = 0; t < POSTPROC_TARGETS; ++t) {
            if (s_pp.passModels[p][t])
                HandleClose(HandleToRec(s_pp.passModels[p][t]));
            if (s_pp.passMaterials[p][t])
                GrMaterialClose(s_pp.passMaterials[p][t]);
            s_pp.passModels[p][t] = nullptr;
            s_pp.passMaterials[p][t] = nullptr;
        }
    }
    for (HGrGeoset &quad : s_pp.passQuads) {
        if (quad)
            HandleClose(HandleToRec(quad));
        quad = nullptr;
    }
}

// The pass's quad reading the source target (and target 1, the glow, for
// the composites with one).
HGrModel PassModel(uint32_t program, uint32_t source) {
    // A reference into the cache, so the assignment further down stores the new model as well as
    // returning it.
    HGrModel &model = s_pp.passModels[program][source];
    if (model)
        return model;
    const std::vector<uint8_t> image = PostProcMaterialImage(program);
    // Both textures are always offered; the program's texture count says how many the material
    // takes.
    HGrTexture textures[2] = {s_pp.targets[source], s_pp.targets[1]};
    HGrMaterial material = GrMaterialCreateFromData(uint32_t(image.size()), image.data(),
                                                    PostProcProgramTextureCount(program), textures, 0, nullptr, 0);
    if (!material)
        return nullptr;
    s_pp.passMaterials[program][source] = material;
    // These four programs draw into targets 1 and 2. A new program with a quarter-size destination
    // must be added here, or its half-texel shift will be that of a full-size one.
    const bool quarter = program == POSTPROC_PROGRAM_DOWNSAMPLE || program == POSTPROC_PROGRAM_DOWNSAMPLE_SATURATION ||
                         program == POSTPROC_PROGRAM_BLUR_H || program == POSTPROC_PROGRAM_BLUR_V;
    model = MakeQuadModel(material, PassQuad(quarter ? 1 : 0));
    return model;
}

void SetConstant(uint32_t constant, float x, float y, float z, float w) {
    // The index comes from the table PostProcInit fills, so constants cannot be set meaningfully
    // before it has run.
    const float value[4] = {x, y, z, w};
    GrDeviceSetShaderConstant(nullptr, s_pp.constantIndex[constant], value);
}

// Passes draw without depth; the back buffer and the scene keep theirs.
void SelectTarget(uint32_t dest, bool depth = false) {
    // Only the slot is compared: asking for the current slot again with another depth setting
    // changes nothing.
    if (dest == s_pp.lastTarget)
        return;
    Flush();
    // A null texture selects the back buffer, which gets depth whatever the caller passed.
    GrDeviceSetRenderTarget(nullptr, dest ? s_pp.targets[dest] : nullptr, depth || dest == 0);
    s_pp.lastTarget = dest;
}

void Pass(uint32_t program, uint32_t source, uint32_t dest) {
    HGrModel model = PassModel(program, source);
    // A pass without a model is skipped before the target is switched, so the destination keeps
    // what it held.
    if (!model)
        return;
    SelectTarget(dest);
    GrDeviceRenderModels(nullptr, 1, &model, 0);
    // Flushed at once, because the next pass may read this destination and changes shader
    // constants.
    Flush();
}

// 1 / size of a target; quarter size for targets 1 and 2.
void TexelSize(uint32_t target, float *x, float *y) {
    // On a 640-pixel-wide screen x is 1 / 640 for target 3 and 4 / 640 = 1 / 160 for target 1. The
    // lower bound of 1 avoids a division by zero before a size is known.
    const float div = target == 1 || target == 2 ? 4.0f : 1.0f;
    *x = div / float(std::max(1u, s_pp.width));
    *y = div / float(std::max(1u, s_pp.height));
}

void CopyPass(uint32_t program, uint32_t source, uint32_t dest) {
    float x, y;
    // The size is the source's, not the destination's: the downsample from target 3 to 1 gets
    // full-size texels.
    TexelSize(source, &x, &y);
    SetConstant(POSTPROC_CONST_SCREEN_DIMS_INV, x, y, 0, 0);
    Pass(program, source, dest);
}

void BlurPass(uint32_t program, uint32_t source, uint32_t dest, float strength) {
    float x, y;
    TexelSize(source, &x, &y);
    SetConstant(POSTPROC_CONST_BLUR_PARAMS, x, y, 0, strength);
    Pass(program, source, dest);
}

void SaturationConstant() {
    // With s = 0.5 and c = 1.5 the first constant is (0.25, 0.5, 0, 0.5) and the scales are 0.75
    // and 0.75. The scales add up to c whatever s is; the neutral s = 0, c = 1 gives (0, 1, 0, 0)
    // and scales 1 and 0.
    const float s = s_pp.saturationValue[0], c = s_pp.saturationValue[1];
    SetConstant(POSTPROC_CONST_SATURATION, (c - 1) / 2, 2 - c, 0, s);
    SetConstant(POSTPROC_CONST_SATURATION_SCALE, (1 - s) * c, s * c, 0, 0);
}

void TintConstants() {
    // Each channel scaled towards the tint colour by the amount, then by the factor.
    const float amount = s_pp.tintValue[0], factor = s_pp.tintValue[1];
    // A channel of 0.5 with amount 0.5 and factor 0.8 gives (1 - 0.25) * 0.8 = 0.6.
    float m[3];
    for (int i = 0; i < 3; ++i)
        m[i] = Lerp(1, s_pp.tintColorValue[i], amount) * factor;
    SetConstant(POSTPROC_CONST_TINT_COLOR, m[0], m[1], m[2], 1);
    SetConstant(POSTPROC_CONST_TINT_COLOR_COMP, 0, 0, 0, 0);
    // The plain bloom value; a frame with bloom but neither tint nor distortion overwrites it
    // afterwards.
    const float b = s_pp.bloomValue;
    SetConstant(POSTPROC_CONST_BLOOM_AMOUNT, b, b, b, b);
}

// ---- targets

bool TryTargets() {
    // Tries each existing target by selecting it between two flushes and taking a failed flush as
    // a failed target. Empty slots are skipped.
    bool ok = true;
    for (uint32_t slot : {3u, 4u, 1u, 2u}) {
        if (!s_pp.targets[slot])
            continue;
        if (!GrDeviceFlush(nullptr)) {
            ok = false;
            break;
        }
        GrDeviceSetRenderTarget(nullptr, s_pp.targets[slot], false);
        if (!GrDeviceFlush(nullptr)) {
            ok = false;
            break;
        }
    }
    // Done on success and failure alike, so the back buffer is selected again and the recorded
    // slot agrees with the device.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    s_pp.lastTarget = 0;
    return ok;
}

void FreeTargets() {
    // First, as the pass materials were created with the textures closed below.
    FreePassModels();
    for (HGrTexture &t : s_pp.targets) {
        if (t)
            GrTextureClose(t);
        t = nullptr;
    }
    s_pp.targetsReady = false;
}

void MakeTarget(uint32_t slot, Coord2u dims) {
    // Resizing leaves the slot's handle as it is; only an empty slot gets a new one.
    if (s_pp.targets[slot])
        GrTextureResizeRenderTarget(s_pp.targets[slot], dims, TARGET_FORMAT);
    else
        s_pp.targets[slot] = GrTextureCreateRenderTargetEx(dims, TARGET_FORMAT, true);
}

bool PostProcCreateTargets(uint32_t flags) {
    // Once the targets have failed, they are not tried again until PostProcInit or a shutdown
    // clears the flag.
    if (s_pp.turnedOff)
        return false;
    const uint32_t count = GrDeviceGetResetCount(nullptr);
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    if (width == s_pp.width && height == s_pp.height && s_pp.targetsReady) {
        // Same size and no device reset: nothing to do, and the flags are not looked at. After a
        // reset the old targets are tried first, and rebuilt below only if that fails.
        if (count == s_pp.frameCount)
            return true;
        if (TryTargets()) {
            s_pp.frameCount = count;
            return true;
        }
    }
    s_pp.width = width;
    s_pp.height = height;
    s_pp.frameCount = count;
    s_pp.targetsReady = false;
    // A zero size is not counted as a failure: the feature stays on, and a later call with a real
    // size builds the targets.
    if (!width || !height)
        return false;
    FreePassModels();
    // Rounded down, but at least 1: a width of 1366 gives 341, and a width of 3 gives 1 instead of
    // 0.
    const Coord2u full{width, height}, quarter{std::max(1u, width / 4), std::max(1u, height / 4)};
    if (flags & 0x8)
        MakeTarget(3, full);
    if (flags & 0x10)
        MakeTarget(4, full);
    if (flags & 0x2)
        MakeTarget(1, quarter);
    if (flags & 0x4)
        MakeTarget(2, quarter);
    if (TryTargets()) {
        s_pp.targetsReady = true;
        return true;
    }
    s_pp.turnedOff = true;
    FreeTargets();
    return false;
}

// ---- the brightening quad

HGrModel OverlayModel() {
    const float k = s_pp.bloomAddSmooth ? 0.125f : 0.25f;
    // A bloom of 1 gives floor(0.25 * 255 + 128) = 191, or 159 with the smooth add. The cap keeps
    // the value in a byte, since it is shifted into all four channels.
    const uint32_t c = uint32_t(std::min(255.0f, std::floor(s_pp.bloomValue * k * 255 + 128)));
    const uint32_t argb = c << 24 | c << 16 | c << 8 | c;
    // Compared after rounding to a byte, so a bloom that moves too little to change the colour
    // rebuilds nothing.
    if (s_pp.overlayModel && argb == s_pp.overlayColor)
        return s_pp.overlayModel;
    if (s_pp.overlayModel)
        HandleClose(HandleToRec(s_pp.overlayModel));
    if (s_pp.overlayMaterial)
        GrMaterialClose(s_pp.overlayMaterial);
    if (s_pp.overlayTexture)
        GrTextureClose(s_pp.overlayTexture);
    s_pp.overlayTexture = GrTextureCreateSolid(&argb);
    const uint32_t op = 14;  // frame blend: destination colour x source colour
    s_pp.overlayMaterial = GrMaterialCreate(1, &s_pp.overlayTexture, &op, nullptr, nullptr, nullptr, 0, 15);
    // Without a material the model is null, so the caller leaves the quad out and the next call
    // tries again.
    s_pp.overlayModel = s_pp.overlayMaterial ? MakeQuadModel(s_pp.overlayMaterial, Quad()) : nullptr;
    s_pp.overlayColor = argb;
    return s_pp.overlayModel;
}

void CloseOverlay() {
    if (s_pp.overlayModel)
        HandleClose(HandleToRec(s_pp.overlayModel));
    if (s_pp.overlayMaterial)
        GrMaterialClose(s_pp.overlayMaterial);
    if (s_pp.overlayTexture)
        GrTextureClose(s_pp.overlayTexture);
    // The stored colour can stay, because OverlayModel checks for a model before comparing
    // colours.
    s_pp.overlayModel = nullptr;
    s_pp.overlayMaterial = nullptr;
    s_pp.overlayTexture = nullptr;
}

}  // namespace

void PostProcInit() {
    s_pp.supported = PostProcIsSupported();
    // On an unsupported device the zero mask strips each pass in PostProcRenderFrame, leaving the
    // plain path.
    s_pp.enabledMask = s_pp.supported ? 0xFFFFFFFF : 0;
    // Cleared before the targets are made, or PostProcCreateTargets would refuse at once.
    s_pp.turnedOff = false;
    for (uint32_t i = 0; i < POSTPROC_CONSTANTS; ++i)
        s_pp.constantIndex[i] = GrMatConstRegister(g_postProcConstantNames[i]);
    // The result is not needed here: PostProcRenderFrame asks again whenever it has passes to
    // draw.
    if (s_pp.supported)
        PostProcCreateTargets(TARGET_FLAGS_INIT);
    s_pp.initialised = true;
}

void PostProcShutdown() {
    // Handles are closed before the state is replaced, which would otherwise lose them. This call
    // also closes the pass models, materials and quads.
    FreeTargets();
    CloseOverlay();
    if (s_pp.quad)
        HandleClose(HandleToRec(s_pp.quad));
    s_pp = State{};
}

bool PostProcIsSupported() {
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const uint32_t memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
    return (caps & CAPS_MASK) == CAPS_WANTED && memory > VIDEO_MEMORY_MIN;
}

bool PostProcIsInitialised() {
    return s_pp.initialised;
}

void PostProcUpdate(float seconds) {
    Step(&s_pp.fade, seconds);
    const float fade = s_pp.fade.current;
    // True once a fade-out has run down, or when none was started. A fade-in that is still near 0
    // does not match, as its target is 1.
    if (!(fade > EPSILON) && !(s_pp.fade.target > 0)) {
        UseBaseValues();
        // Dropping the groups here means targets set while the fade rests at 0 are lost unless
        // PostProcFadeIn is called before this update.
        s_pp.groups = 0;
        ComputePassMask();
        return;
    }
    if (s_pp.groups & GROUP_BLOOM_PARAMS) {
        for (int i = 0; i < 3; ++i) {
            Step(&s_pp.bloomParams[i], seconds);
            // Taken as they are, not weighted by the fade; only the bloom amount fades with it.
            s_pp.bloomParamValue[i] = s_pp.bloomParams[i].current;
        }
        s_pp.phase += seconds * s_pp.bloomParamValue[2];
    }
    if (s_pp.groups & GROUP_BLOOM) {
        Step(&s_pp.bloom, seconds);
        // Base 0.2, smoothed value 1 and fade 0.5 give 0.2 + 0.8 * 0.5 = 0.6.
        s_pp.bloomValue = s_pp.bloomBase + (s_pp.bloom.current - s_pp.bloomBase) * fade;
    } else {
        s_pp.bloomValue = s_pp.bloomBase;
    }
    if (s_pp.groups & GROUP_SATURATION) {
        for (int i = 0; i < 2; ++i) {
            Step(&s_pp.saturation[i], seconds);
            s_pp.saturationValue[i] = Lerp(s_pp.saturationBase[i], s_pp.saturation[i].current, fade);
        }
    } else {
        std::copy_n(s_pp.saturationBase, 2, s_pp.saturationValue);
    }
    if (s_pp.groups & GROUP_TINT) {
        for (int i = 0; i < 2; ++i) {
            Step(&s_pp.tint[i], seconds);
            s_pp.tintValue[i] = Lerp(s_pp.tintBase[i], s_pp.tint[i].current, fade);
        }
        for (int i = 0; i < 3; ++i) {
            Step(&s_pp.tintColor[i], seconds);
            s_pp.tintColorValue[i] = Lerp(s_pp.tintColorBase[i], s_pp.tintColor[i].current, fade);
        }
    } else {
        std::copy_n(s_pp.tintBase, 2, s_pp.tintValue);
        std::copy_n(s_pp.tintColorBase, 3, s_pp.tintColorValue);
    }
    ComputePassMask();
}

void PostProcFadeIn(float seconds) {
    // Only the goal and the time are set; the weight itself moves in the next update, in one jump
    // if seconds is 0.
    s_pp.fade.target = 1;
    s_pp.fade.smoothTime = seconds;
}

void PostProcFadeOut(float seconds) {
    s_pp.fade.target = 0;
    s_pp.fade.smoothTime = seconds;
    // The weight drops now, but the effective values and the pass mask stay until the next update
    // returns them to the bases.
    if (seconds == 0) {
        s_pp.fade.current = 0;
        s_pp.fade.velocity = 0;
    }
}

void PostProcSetBloom(float amount, bool addSmooth) {
    s_pp.bloomBase = amount;
    s_pp.bloomAddSmooth = addSmooth;
}

void PostProcSetBloomTarget(float amount) {
    s_pp.bloom.target = amount;
    // The first call starts from the base so the bloom does not jump; later calls keep the current
    // value and velocity and bend towards the new target.
    if (!(s_pp.groups & GROUP_BLOOM)) {
        s_pp.bloom.current = s_pp.bloomBase;
        s_pp.bloom.velocity = 0;
        s_pp.groups |= GROUP_BLOOM;
    }
}

void PostProcSetBloomParams(float a, float b, float rate) {
    const float target[3] = {a, b, rate};
    for (int i = 0; i < 3; ++i)
        s_pp.bloomParams[i].target = target[i];
    if (!(s_pp.groups & GROUP_BLOOM_PARAMS)) {
        // The first parameter grows from 0, while the second and the rate start at their targets,
        // so the distortion swells in already moving at full rate.
        const float current[3] = {0, b, rate};
        for (int i = 0; i < 3; ++i) {
            s_pp.bloomParams[i].current = current[i];
            s_pp.bloomParams[i].velocity = 0;
        }
        s_pp.phase = 0;
        s_pp.groups |= GROUP_BLOOM_PARAMS;
    }
}

void PostProcSetSaturation(float saturation, float contrast) {
    const float target[2] = {saturation, contrast};
    for (int i = 0; i < 2; ++i) {
        s_pp.saturation[i].target = target[i];
        // A first call starts at the target, so only the fade brings it in; later calls glide from
        // the current value.
        if (!(s_pp.groups & GROUP_SATURATION)) {
            s_pp.saturation[i].current = target[i];
            s_pp.saturation[i].velocity = 0;
        }
    }
    // Set after the loop, which tests the bit for both values; set inside, the second would miss
    // its start value.
    s_pp.groups |= GROUP_SATURATION;
}

void PostProcSetTint(float amount, const uint8_t rgb[3], float factor) {
    const float target[2] = {amount, factor};
    // Read once up front, so that the amount, the factor and the three colour channels are all
    // started or all left gliding.
    const bool running = (s_pp.groups & GROUP_TINT) != 0;
    for (int i = 0; i < 2; ++i) {
        s_pp.tint[i].target = target[i];
        if (!running) {
            s_pp.tint[i].current = target[i];
            s_pp.tint[i].velocity = 0;
        }
    }
    for (int i = 0; i < 3; ++i) {
        s_pp.tintColor[i].target = float(rgb[i]) / 255;
        if (!running) {
            s_pp.tintColor[i].current = s_pp.tintColor[i].target;
            s_pp.tintColor[i].velocity = 0;
        }
    }
    s_pp.groups |= GROUP_TINT;
}

void PostProcSetTintBase(float amount, const uint8_t rgb[3], float factor) {
    // Only the base changes; the effective tint follows at the next update.
    s_pp.tintBase[0] = amount;
    s_pp.tintBase[1] = factor;
    for (int i = 0; i < 3; ++i)
        s_pp.tintColorBase[i] = float(rgb[i]) / 255;
}

void PostProcSetTintNow(float amount, const uint8_t bgr[3], float factor) {
    // The caller's bytes run blue, green, red, so the outer two are swapped.
    const uint8_t rgb[3] = {bgr[2], bgr[1], bgr[0]};
    PostProcSetTintBase(amount, rgb, factor);
    // With the group idle the base is the effective value, so it is copied without waiting for an
    // update. A running group keeps its mix, which takes in the new base at the next update.
    if (!(s_pp.groups & GROUP_TINT)) {
        std::copy_n(s_pp.tintBase, 2, s_pp.tintValue);
        std::copy_n(s_pp.tintColorBase, 3, s_pp.tintColorValue);
        ComputePassMask();
    }
}

void PostProcReset() {
    s_pp.fade.current = 0;
    s_pp.fade.target = 0;
    s_pp.fade.velocity = 0;
    s_pp.bloomBase = 0;
    s_pp.bloomAddSmooth = false;
    // With the bits clear, the old smoothed values need no reset: the next setter call restarts
    // them. The effective values are refreshed below, so the change shows without an update.
    s_pp.groups = 0;
    s_pp.saturationBase[0] = 0;
    s_pp.saturationBase[1] = 1;
    s_pp.tintBase[0] = 0;
    s_pp.tintBase[1] = 1;
    std::fill_n(s_pp.tintColorBase, 3, 1.0f);
    UseBaseValues();
    ComputePassMask();
}

void PostProcRenderFrame(uint32_t modelCount, const HGrModel *models, uint32_t overlayCount,
                         const HGrModel *overlayModels, bool clearTarget, uint32_t clearColor) {
    // Overlay models count as a pass of their own, so they send even an effect-free frame through
    // the targets.
    uint32_t passes = (s_pp.passMask | (overlayCount ? POSTPROC_PASS_OVERLAY : 0)) & s_pp.enabledMask;
    const uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
    // Debug modes other than 0 and 1, a shader level of 0 or failed targets all fall back to the
    // plain path. Targets are asked for only when some pass is wanted.
    if ((debugMode != 0 && debugMode != 1) || GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL) == 0)
        passes = 0;
    else if (passes && !PostProcCreateTargets(TARGET_FLAGS_INIT))
        passes = 0;
    const uint32_t clearFlags = DDI_CLEAR_DEPTH | (clearTarget ? DDI_CLEAR_COLOR : 0);

    if (!passes) {
        // Copied so that the brightening quad can be added after the scene's models; it blends
        // with what they drew.
        std::vector<HGrModel> list(models, models + modelCount);
        if (s_pp.bloomValue > 0 && debugMode == 0) {
            if (HGrModel overlay = OverlayModel())
                list.push_back(overlay);
        }
        GrDeviceClear(nullptr, clearFlags, &clearColor);
        if (!list.empty())
            GrDeviceRenderModels(nullptr, uint32_t(list.size()), list.data(), 0);
        Flush();
        return;
    }

    // Takes the back buffer to be selected on entry, as the end of this function leaves it.
    s_pp.lastTarget = 0;
    const bool saturation = (passes & POSTPROC_PASS_SATURATION) != 0;
    const bool glowing = (passes & (POSTPROC_PASS_BLOOM | POSTPROC_PASS_TINT)) != 0;
    // Overlay models may read target 3 (reflections): with saturation it
    // holds the saturated scene, made by a pass of its own. Otherwise the
    // scene stays in target 3 as drawn and the saturation is merged into the
    // pass that composes the back buffer.
    const bool presaturate = saturation && overlayCount;
    // Saturation with overlay models gets its own pass; without them it is merged into the
    // composing pass. Never both in one frame.
    const bool merged = saturation && !presaturate;
    bool backBufferDone = false;
    // The scene goes straight into target 3 only without antialiasing; otherwise it is drawn in
    // the back buffer and copied over.
    if (GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS) == 0 && !presaturate) {
        SelectTarget(3, true);
        GrDeviceClear(nullptr, clearFlags, &clearColor);
        if (modelCount)
            GrDeviceRenderModels(nullptr, modelCount, models, 0);
        Flush();
    } else {
        SelectTarget(0);
        GrDeviceClear(nullptr, clearFlags, &clearColor);
        if (modelCount)
            GrDeviceRenderModels(nullptr, modelCount, models, 0);
        Flush();
        if (presaturate) {
            // The pass reads this frame's scene, not the last one left in target 3.
            GrDeviceCopyTarget(nullptr, s_pp.targets[3]);
            SaturationConstant();
            Pass(POSTPROC_PROGRAM_SATURATION, 3, 0);
        }
        // After a saturation pass this second copy replaces the raw scene in target 3 with the
        // saturated one.
        GrDeviceCopyTarget(nullptr, s_pp.targets[3]);
        // The back buffer already shows the scene, so the plain copy at the end can be left out.
        backBufferDone = true;
    }

    if (glowing) {
        uint32_t program;
        const bool distort = (s_pp.groups & GROUP_BLOOM_PARAMS) != 0;
        // Distortion takes precedence over tint, and tint over bloom alone; the tint constants are
        // set in all three cases.
        if (distort) {
            program = merged ? POSTPROC_PROGRAM_DISTORT_SATURATION : POSTPROC_PROGRAM_DISTORT;
        } else if (passes & POSTPROC_PASS_TINT) {
            ASSERTMSG(!s_pp.bloomAddSmooth, "!s_bloomAddSmooth");
            if (merged)
                program = POSTPROC_PROGRAM_TINT_SATURATION_TWICE;
            else
                program = s_pp.saturationValue[0] > 0 ? POSTPROC_PROGRAM_TINT_SATURATION : POSTPROC_PROGRAM_TINT;
        } else if (s_pp.bloomAddSmooth) {
            program = merged ? POSTPROC_PROGRAM_BLOOM_ADD_SATURATION : POSTPROC_PROGRAM_BLOOM_ADD;
        } else {
            program = merged ? POSTPROC_PROGRAM_BLOOM_SATURATION : POSTPROC_PROGRAM_BLOOM;
        }
        // A tint's glow too faint to move a pixel is not made.
        const bool glow = distort || !(passes & POSTPROC_PASS_TINT) || std::fabs(s_pp.bloomValue) > EPSILON;
        if (!glow) {
            // Only the tint branch can get here without a glow, so the program is one of its
            // three.
            program = program == POSTPROC_PROGRAM_TINT                 ? POSTPROC_PROGRAM_TINT_NO_GLOW
                      : program == POSTPROC_PROGRAM_TINT_SATURATION ? POSTPROC_PROGRAM_TINT_SATURATION_NO_GLOW
                                                                     : POSTPROC_PROGRAM_TINT_SATURATION_TWICE_NO_GLOW;
        } else {
            // The glow is the (saturated) scene at quarter size, blurred
            // horizontally then vertically, both rounds at once.
            if (merged)
                SaturationConstant();
            // The path is 3 to 1, 1 to 2, 2 to 1: no pass reads the target it writes, and the
            // result ends in target 1, where PassModel binds the glow.
            CopyPass(merged ? POSTPROC_PROGRAM_DOWNSAMPLE_SATURATION : POSTPROC_PROGRAM_DOWNSAMPLE, 3, 1);
            BlurPass(POSTPROC_PROGRAM_BLUR_H, 1, 2, 1.0f);
            BlurPass(POSTPROC_PROGRAM_BLUR_V, 2, 1, 1.0f);
        }
        TintConstants();
        if (distort) {
            SetConstant(POSTPROC_CONST_DISTORT_AFT, s_pp.bloomParamValue[0], s_pp.bloomParamValue[1], s_pp.phase,
                        0);
        } else if (!(passes & POSTPROC_PASS_TINT)) {
            // A bloom of 0.5 becomes 0.498. This has to follow TintConstants, which writes the
            // plain value to the same constant.
            const float b = s_pp.bloomValue * 0.98f + 0.008f;
            SetConstant(POSTPROC_CONST_BLOOM_AMOUNT, b, b, b, b);
        }
        if (merged || program == POSTPROC_PROGRAM_TINT_SATURATION ||
            program == POSTPROC_PROGRAM_TINT_SATURATION_NO_GLOW)
            SaturationConstant();
        Pass(program, 3, 0);
    } else if (merged) {
        SaturationConstant();
        Pass(POSTPROC_PROGRAM_SATURATION, 3, 0);
    } else if (!backBufferDone) {
        // Reached when overlay models are the only reason for the passes: the scene still has to
        // get from target 3 to the back buffer.
        CopyPass(POSTPROC_PROGRAM_COPY, 3, 0);
    }

    // Needed even after a composing pass: one skipped for lack of a model would leave a glow
    // target selected.
    SelectTarget(0);
    if (overlayCount)
        GrDeviceRenderModels(nullptr, overlayCount, overlayModels, 0);
    Flush();
}

HGrTexture PostProcGetTarget(uint32_t index) {
    // Index 0 is the back buffer and has no texture. The handle still belongs to this module,
    // which closes it with its targets, and is null for a slot that was not made.
    return index && index < POSTPROC_TARGETS ? s_pp.targets[index] : nullptr;
}

void PostProcGetValues(PostProcValues *out) {
    out->fade = s_pp.fade.current;
    out->bloom = s_pp.bloomValue;
    // These and the phase keep their last values after the distortion group ends, so read them
    // together with the groups.
    std::copy_n(s_pp.bloomParamValue, 3, out->bloomParams);
    out->phase = s_pp.phase;
    std::copy_n(s_pp.saturationValue, 2, out->saturation);
    std::copy_n(s_pp.tintValue, 2, out->tint);
    std::copy_n(s_pp.tintColorValue, 3, out->tintColor);
    out->groups = s_pp.groups;
    out->passMask = s_pp.passMask;
    out->supported = s_pp.supported;
}
