#include "composite/write/cpsworldwrite.h"

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "composite/write/cpsdatawrite.h"
#include "const/tool/constcomposite.h"
#include "engine/gr/grimage.h"
#include "engine/model/mdlfile.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/write/mdlcompwrite.h"
#include "engine/model/write/mdlwrite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Texture file ids: base + part x 0x40 + sex x 0x10 + texture slot x 2, plus
// 1 for the half-resolution file. Geometry files count from their own base.
constexpr uint32_t TEXTURE_BASE = 0x71000;
constexpr uint32_t TEXTURE_PART_STRIDE = 0x40;
constexpr uint32_t GEOMETRY_BASE = 0x7A000;
constexpr uint32_t ACTION_POINTS[4] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};
constexpr uint32_t ACTION_POINT_HEAD = 0x00009A20;
constexpr uint32_t ACTION_POINT_PORTRAIT = 0x00008EBF;
// Sequence event codes of the left and the right foot's step.
constexpr uint8_t EVENT_FOOT_0 = 2;
constexpr uint8_t EVENT_FOOT_1 = 6;
// The sense of the figure's turns as the posing's rotation rows take them:
// a positive turn about x swings a hanging limb forward (+y).
constexpr float FIGURE_TURN_SIGN = 1.0f;

uint32_t Expand5(uint32_t v) {
    return v << 3 | v >> 2;
}

uint32_t Expand6(uint32_t v) {
    return v << 2 | v >> 4;
}

std::u16string ArchivePath(uint32_t id) {
    char16_t path[3];
    BuildArchiveFilePath(id, path);
    return std::u16string(path, 2);
}

uint32_t Mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352D;
    v ^= v >> 15;
    v *= 0x846CA68B;
    v ^= v >> 16;
    return v;
}

MdlExpSkeleton PlainSkeleton() {
    MdlCompBones b;
    b.bones = 2;
    b.moving = 2;  // none moves
    return MdlCompSkeleton(b, false);
}

// ---- The figure's skeleton: bones with absolute pivots, parents first.
struct FigureBoneDef {
    int32_t parent;
    float pivot[3];
};
constexpr float SHOULDER_X = 11.2f, HIP_X = 4.2f;
constexpr FigureBoneDef FIGURE_BONES[CPS_WORLD_BONES] = {
    {-1, {0, 0, 0}},                                   // root
    {CPS_WORLD_BONE_ROOT, {0, 0, -36}},                // pelvis
    {CPS_WORLD_BONE_PELVIS, {0, 0, -40}},              // spine
    {CPS_WORLD_BONE_SPINE, {0, 0, -54}},               // head, at the neck
    {CPS_WORLD_BONE_SPINE, {SHOULDER_X, 0, -53}},      // left shoulder
    {CPS_WORLD_BONE_UPPER_ARM_L, {SHOULDER_X, 0, -41}},  // elbow
    {CPS_WORLD_BONE_LOWER_ARM_L, {SHOULDER_X, 0, -31}},  // wrist
    {CPS_WORLD_BONE_SPINE, {-SHOULDER_X, 0, -53}},
    {CPS_WORLD_BONE_UPPER_ARM_R, {-SHOULDER_X, 0, -41}},
    {CPS_WORLD_BONE_LOWER_ARM_R, {-SHOULDER_X, 0, -31}},
    {CPS_WORLD_BONE_PELVIS, {HIP_X, 0, -36}},          // left hip
    {CPS_WORLD_BONE_UPPER_LEG_L, {HIP_X, 0, -20}},     // knee
    {CPS_WORLD_BONE_LOWER_LEG_L, {HIP_X, 0, -5}},      // ankle
    {CPS_WORLD_BONE_PELVIS, {-HIP_X, 0, -36}},
    {CPS_WORLD_BONE_UPPER_LEG_R, {-HIP_X, 0, -20}},
    {CPS_WORLD_BONE_LOWER_LEG_R, {-HIP_X, 0, -5}},
};
// Where a held item's grip sits: in the palm, below the wrist.
constexpr float GRIP[3] = {0, 0, 3};

// The figure's first `count` bones: a composited skeleton names each bone's
// parent (1-based) for the merge to turn into pops; the plain one, for parts
// drawn alone, pops itself (with the final pop count in the bone word).
MdlExpSkeleton BonesOf(const FigureBoneDef *defs, uint32_t count, bool composited) {
    MdlExpSkeleton s;
    s.bones.assign(count, MdlExpBone{});
    std::vector<uint32_t> stack;  // 1-based bone numbers
    for (uint32_t i = 0; i < count; ++i) {
        const FigureBoneDef &d = defs[i];
        MdlExpBone &b = s.bones[i];
        std::copy(d.pivot, d.pivot + 3, b.pivot);
        const uint32_t parent = d.parent < 0 ? 0 : uint32_t(d.parent) + 1;
        size_t keep = 0;
        if (parent)
            keep = size_t(std::find(stack.begin(), stack.end(), parent) - stack.begin()) + 1;
        b.flags = composited ? parent : uint32_t(stack.size() - keep);
        stack.resize(keep);
        stack.push_back(i + 1);
    }
    s.boneWord = int32_t(stack.size());
    if (composited)
        s.flags |= 0x1;
    return s;
}

MdlExpSkeleton FigureBones(bool composited, uint32_t count = CPS_WORLD_BONES) {
    return BonesOf(FIGURE_BONES, count, composited);
}

// A pose of the figure: turns in degrees about x (positive swings a
// hanging limb forward, to +y), y and z per bone, and how far the pelvis
// sinks.
struct FigurePose {
    float turn[CPS_WORLD_BONES][3] = {};
    float sink = 0;
};

constexpr float TAU = 6.2831853f;

// A value keyed at four phases, straight between them.
struct Keyed {
    Keyed(float p, std::array<float, 4> at) {
        while (k < 2 && p > at[k + 1])
            ++k;
        u = std::clamp((p - at[k]) / (at[k + 1] - at[k]), 0.0f, 1.0f);
    }
    float operator()(std::array<float, 4> v) const { return v[k] + u * (v[k + 1] - v[k]); }
    uint32_t k = 0;
    float u = 0;
};

// The pose of sequence `id` at phase p (0-1 over the sequence).
FigurePose FigurePoseAt(uint32_t id, float p) {
    FigurePose f;
    auto &t = f.turn;
    const auto wave = [p](float at) { return std::cos(TAU * (p - at)); };
    switch (id) {
    case CPS_WORLD_SEQ_IDLE: {
        // Breathing: the chest rises and settles, the arms and head follow.
        const float b = std::sin(TAU * p);
        t[CPS_WORLD_BONE_SPINE][0] = -1.5f * b;
        t[CPS_WORLD_BONE_SPINE][1] = 1.5f * std::sin(TAU * p + 1.0f);
        t[CPS_WORLD_BONE_HEAD][0] = 2.0f * b;
        t[CPS_WORLD_BONE_HEAD][2] = 4.0f * std::sin(TAU * p + 2.0f);
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t arm = side ? CPS_WORLD_BONE_UPPER_ARM_R : CPS_WORLD_BONE_UPPER_ARM_L;
            t[arm][0] = 4.0f * b;
            t[arm + 1][0] = 10.0f + 4.0f * b;
        }
        f.sink = 0.4f * (1 - b);
        break;
    }
    case CPS_WORLD_SEQ_WALK:
    case CPS_WORLD_SEQ_RUN: {
        // The left foot lands at 0.2, the right at 0.7 (the step marks):
        // each leg is furthest forward as its foot lands, its knee bends as
        // it swings through, and each arm swings with the other leg.
        const bool run = id == CPS_WORLD_SEQ_RUN;
        const float hip = run ? 40.0f : 25.0f, knee = run ? 85.0f : 45.0f, arm = run ? 35.0f : 22.0f;
        const float elbow = run ? 75.0f : 15.0f;
        for (uint32_t side = 0; side < 2; ++side) {
            const float land = side ? 0.7f : 0.2f, other = side ? 0.2f : 0.7f;
            const uint32_t leg = side ? CPS_WORLD_BONE_UPPER_LEG_R : CPS_WORLD_BONE_UPPER_LEG_L;
            const uint32_t armBone = side ? CPS_WORLD_BONE_UPPER_ARM_R : CPS_WORLD_BONE_UPPER_ARM_L;
            const float swing = std::max(0.0f, -std::sin(TAU * (p - land)));  // the leg moving forward
            t[leg][0] = hip * wave(land);
            t[leg + 1][0] = -knee * swing - 5.0f;
            t[leg + 2][0] = -0.6f * (t[leg][0] + t[leg + 1][0]);
            t[armBone][0] = arm * wave(other);
            t[armBone + 1][0] = elbow + 0.4f * elbow * std::max(0.0f, wave(other));
            t[armBone + 2][0] = 8.0f * wave(other);
        }
        t[CPS_WORLD_BONE_SPINE][0] = run ? -10.0f : -2.0f;
        t[CPS_WORLD_BONE_SPINE][2] = (run ? 8.0f : 5.0f) * wave(0.2f);
        t[CPS_WORLD_BONE_PELVIS][2] = -(run ? 6.0f : 4.0f) * wave(0.2f);
        f.sink = (run ? 2.0f : 1.0f) * (1 + std::cos(2 * TAU * (p - 0.2f))) / 2;
        break;
    }
    case CPS_WORLD_SEQ_ATTACK: {
        // The right arm rises over the head and strikes down in front.
        const Keyed k(p, {0, 0.35f, 0.55f, 1.0f});
        t[CPS_WORLD_BONE_UPPER_ARM_R][0] = k({0, 150, 35, 0});
        t[CPS_WORLD_BONE_LOWER_ARM_R][0] = 20.0f;
        t[CPS_WORLD_BONE_SPINE][0] = k({0, 6, -12, 0});
        t[CPS_WORLD_BONE_UPPER_LEG_L][0] = k({0, -10, 20, 0});
        t[CPS_WORLD_BONE_FOOT_L][0] = -k({0, -10, 20, 0});
        t[CPS_WORLD_BONE_UPPER_ARM_L][0] = 15.0f;
        t[CPS_WORLD_BONE_LOWER_ARM_L][0] = 30.0f;
        break;
    }
    case CPS_WORLD_SEQ_CAST: {
        // Both arms reach forward and up, hold, and come down.
        const Keyed k(p, {0, 0.4f, 0.7f, 1.0f});
        for (uint32_t arm : {CPS_WORLD_BONE_UPPER_ARM_L, CPS_WORLD_BONE_UPPER_ARM_R}) {
            t[arm][0] = k({0, 110, 110, 0});
            t[arm + 1][0] = k({10, 25, 25, 10});
            t[arm + 2][0] = k({0, -30, -30, 0});
        }
        t[CPS_WORLD_BONE_SPINE][0] = k({0, 6, 6, 0});
        t[CPS_WORLD_BONE_HEAD][0] = k({0, 8, 8, 0});
        break;
    }
    case CPS_WORLD_SEQ_HIT: {
        // A flinch: the chest and head snap back, the arms come up.
        const Keyed k(p, {0, 0.15f, 0.6f, 1.0f});
        t[CPS_WORLD_BONE_SPINE][0] = k({0, 14, 3, 0});
        t[CPS_WORLD_BONE_HEAD][0] = k({0, 12, 2, 0});
        for (uint32_t arm : {CPS_WORLD_BONE_UPPER_ARM_L, CPS_WORLD_BONE_UPPER_ARM_R}) {
            t[arm][0] = k({0, 30, 8, 0});
            t[arm + 1][0] = k({10, 60, 20, 10});
        }
        f.sink = k({0, 1.5f, 0.5f, 0});
        break;
    }
    case CPS_WORLD_SEQ_DEATH: {
        // The knees give and the figure falls forward onto its face, then
        // lies still.
        const Keyed k(p, {0, 0.25f, 0.6f, 1.0f});
        t[CPS_WORLD_BONE_PELVIS][0] = k({0, -10, -85, -85});
        f.sink = k({0, 6, 31, 31});
        t[CPS_WORLD_BONE_UPPER_LEG_L][0] = k({0, 30, 5, 5});
        t[CPS_WORLD_BONE_UPPER_LEG_R][0] = k({0, 30, 5, 5});
        t[CPS_WORLD_BONE_LOWER_LEG_L][0] = k({0, -50, -10, -10});
        t[CPS_WORLD_BONE_LOWER_LEG_R][0] = k({0, -50, -10, -10});
        for (uint32_t arm : {CPS_WORLD_BONE_UPPER_ARM_L, CPS_WORLD_BONE_UPPER_ARM_R}) {
            t[arm][0] = k({0, 40, 160, 160});
            t[arm + 1][0] = k({10, 30, 10, 10});
        }
        t[CPS_WORLD_BONE_HEAD][0] = k({0, 5, 20, 20});
        break;
    }
    case CPS_WORLD_SEQ_RISE:
        // Dying played back: from the face on the ground up to standing.
        return FigurePoseAt(CPS_WORLD_SEQ_DEATH, 0.6f * (1 - p));
    case CPS_WORLD_SEQ_TURN_LEFT:
    case CPS_WORLD_SEQ_TURN_RIGHT: {
        // Two short steps on the spot, the hips leading the way round.
        const float way = id == CPS_WORLD_SEQ_TURN_LEFT ? 1.0f : -1.0f;
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t leg = side ? CPS_WORLD_BONE_UPPER_LEG_R : CPS_WORLD_BONE_UPPER_LEG_L;
            const float lift = std::max(0.0f, std::sin(TAU * (p - 0.5f * float(side))));
            t[leg][0] = 20.0f * lift;
            t[leg + 1][0] = -40.0f * lift;
            t[leg + 2][0] = 10.0f * lift;
        }
        t[CPS_WORLD_BONE_PELVIS][2] = way * 12.0f * std::sin(TAU * p);
        t[CPS_WORLD_BONE_SPINE][2] = way * 6.0f * std::sin(TAU * p);
        t[CPS_WORLD_BONE_HEAD][2] = way * 10.0f * std::sin(TAU * p);
        break;
    }
    case CPS_WORLD_SEQ_COMBAT_IDLE: {
        // The ready stance: knees bent, arms up before the chest, breathing.
        const float b = std::sin(TAU * p);
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t leg = side ? CPS_WORLD_BONE_UPPER_LEG_R : CPS_WORLD_BONE_UPPER_LEG_L;
            const uint32_t arm = side ? CPS_WORLD_BONE_UPPER_ARM_R : CPS_WORLD_BONE_UPPER_ARM_L;
            t[leg][0] = side ? -8.0f : 18.0f;
            t[leg + 1][0] = -30.0f;
            t[leg + 2][0] = side ? 20.0f : 12.0f;
            t[arm][0] = 35.0f + 3.0f * b;
            t[arm + 1][0] = 70.0f + 3.0f * b;
        }
        t[CPS_WORLD_BONE_SPINE][0] = 8.0f - 1.5f * b;
        t[CPS_WORLD_BONE_HEAD][0] = -4.0f;
        f.sink = 2.5f + 0.3f * (1 - b);
        break;
    }
    case CPS_WORLD_SEQ_FIDGET: {
        // A look round: the head turns one way, then the other, the chest a
        // little with it, and a hand comes up to the hip.
        const Keyed k(p, {0, 0.3f, 0.7f, 1.0f});
        t[CPS_WORLD_BONE_HEAD][2] = k({0, 35, -35, 0});
        t[CPS_WORLD_BONE_SPINE][2] = k({0, 10, -10, 0});
        t[CPS_WORLD_BONE_UPPER_ARM_L][1] = k({0, -25, -25, 0});
        t[CPS_WORLD_BONE_LOWER_ARM_L][0] = k({10, 80, 80, 10});
        break;
    }
    case CPS_WORLD_SEQ_ATTACK_SWORD: {
        // A slash across: the sword arm comes up and out to the side, the
        // chest winds round and swings through the other way.
        const Keyed k(p, {0, 0.3f, 0.55f, 1.0f});
        t[CPS_WORLD_BONE_UPPER_ARM_R][0] = k({0, 90, 80, 0});
        t[CPS_WORLD_BONE_UPPER_ARM_R][1] = k({0, 50, -20, 0});
        t[CPS_WORLD_BONE_LOWER_ARM_R][0] = k({20, 50, 5, 20});
        t[CPS_WORLD_BONE_SPINE][2] = k({0, -35, 40, 0});
        t[CPS_WORLD_BONE_UPPER_LEG_L][0] = k({0, 15, 25, 0});
        t[CPS_WORLD_BONE_FOOT_L][0] = -k({0, 15, 25, 0});
        t[CPS_WORLD_BONE_UPPER_ARM_L][0] = 20.0f;
        t[CPS_WORLD_BONE_LOWER_ARM_L][0] = 40.0f;
        break;
    }
    case CPS_WORLD_SEQ_ATTACK_BOW: {
        // Draw and loose: the bow arm points ahead, the other hand draws the
        // string back to the chin, holds, and lets go.
        const Keyed k(p, {0, 0.35f, 0.6f, 1.0f});
        t[CPS_WORLD_BONE_UPPER_ARM_L][0] = k({0, 90, 90, 0});
        t[CPS_WORLD_BONE_LOWER_ARM_L][0] = k({10, 0, 0, 10});
        t[CPS_WORLD_BONE_UPPER_ARM_R][0] = k({0, 85, 80, 0});
        t[CPS_WORLD_BONE_UPPER_ARM_R][2] = k({0, 25, 10, 0});
        t[CPS_WORLD_BONE_LOWER_ARM_R][0] = k({10, 140, 60, 10});
        t[CPS_WORLD_BONE_SPINE][2] = k({0, 20, 20, 0});
        t[CPS_WORLD_BONE_HEAD][2] = k({0, -20, -20, 0});
        break;
    }
    case CPS_WORLD_SEQ_ATTACK_STAFF: {
        // Both hands on the staff: raised over the head, brought down ahead.
        const Keyed k(p, {0, 0.4f, 0.6f, 1.0f});
        for (uint32_t arm : {CPS_WORLD_BONE_UPPER_ARM_L, CPS_WORLD_BONE_UPPER_ARM_R}) {
            t[arm][0] = k({0, 160, 60, 0});
            t[arm + 1][0] = k({10, 30, 5, 10});
        }
        t[CPS_WORLD_BONE_SPINE][0] = k({0, -8, 14, 0});
        t[CPS_WORLD_BONE_UPPER_LEG_R][0] = k({0, 15, 25, 0});
        t[CPS_WORLD_BONE_FOOT_R][0] = -k({0, 15, 25, 0});
        f.sink = k({0, 0, 1.5f, 0});
        break;
    }
    default:
        break;
    }
    return f;
}

void QuatMul(const float a[4], const float b[4], float out[4]) {
    out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    out[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    out[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}

// The rotation of turns about x, then y, then z (degrees).
void QuatOfTurns(const float turn[3], float q[4]) {
    float r[4] = {0, 0, 0, 1};
    for (int axis = 0; axis < 3; ++axis) {
        const float half = turn[axis] * TAU / 720.0f;
        float a[4] = {0, 0, 0, std::cos(half)};
        a[axis] = FIGURE_TURN_SIGN * std::sin(half);
        float next[4];
        QuatMul(a, r, next);
        std::copy(next, next + 4, r);
    }
    std::copy(r, r + 4, q);
}

// Keys per sequence of the figure's bones: the pose sampled evenly, the
// last key a tick before the sequence's end so that the next sequence's
// first key follows it; a key the straight blend of its neighbours makes
// within a small turn (or distance) is left out, so a bone that keeps still
// through a sequence needs no keys inside it.
constexpr uint32_t FIGURE_KEYS = 6;
constexpr float KEY_TOLERANCE_COS = 0.99991f;  // quaternions 1.5 degrees apart
constexpr float KEY_TOLERANCE_UNITS = 0.05f;

// The posing's blend: normalised linear, the shorter way round.
void QuatBlend(const float *a, const float *b, float f, float out[4]) {
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const float s = dot < 0 ? -f : f;
    float n = 0;
    for (int i = 0; i < 4; ++i) {
        out[i] = (1 - f) * a[i] + s * b[i];
        n += out[i] * out[i];
    }
    for (int i = 0; i < 4; ++i)
        out[i] /= std::sqrt(n);
}

// The samples to keep of `times` (with `width` values each): the first, the
// last and those the straight blend of the kept ones around them misses.
std::vector<uint32_t> KeptKeys(const std::vector<int32_t> &times, const std::vector<float> &values, uint32_t width) {
    const auto n = uint32_t(times.size());
    const auto fits = [&](uint32_t a, uint32_t b) {
        for (uint32_t m = a + 1; m < b; ++m) {
            const float f = float(times[m] - times[a]) / float(times[b] - times[a]);
            const float *va = &values[size_t(a) * width], *vb = &values[size_t(b) * width],
                        *vm = &values[size_t(m) * width];
            if (width == 4) {
                float q[4];
                QuatBlend(va, vb, f, q);
                if (std::fabs(q[0] * vm[0] + q[1] * vm[1] + q[2] * vm[2] + q[3] * vm[3]) < KEY_TOLERANCE_COS)
                    return false;
            } else {
                for (uint32_t i = 0; i < width; ++i)
                    if (std::fabs(va[i] + f * (vb[i] - va[i]) - vm[i]) > KEY_TOLERANCE_UNITS)
                        return false;
            }
        }
        return true;
    };
    std::vector<uint32_t> kept = {0};
    for (uint32_t b = 2; b < n; ++b)
        if (!fits(kept.back(), b))
            kept.push_back(b - 1);
    kept.push_back(n - 1);
    return kept;
}

void AppendKept(std::vector<int32_t> *times, std::vector<float> *values, const std::vector<int32_t> &sampleTimes,
                const std::vector<float> &samples, uint32_t width) {
    for (uint32_t k : KeptKeys(sampleTimes, samples, width)) {
        times->push_back(sampleTimes[k]);
        values->insert(values->end(), samples.begin() + std::ptrdiff_t(k * width),
                       samples.begin() + std::ptrdiff_t((k + 1) * width));
    }
}

// The sampled poses of every sequence on the skeleton's clock, in time order.
struct FigureSamples {
    std::vector<int32_t> times;
    std::vector<float> turns[CPS_WORLD_BONES], sink;

    void Add(uint32_t id, uint32_t start, uint32_t end) {
        for (uint32_t k = 0; k <= FIGURE_KEYS; ++k) {
            const float p = float(k) / float(FIGURE_KEYS);
            times.push_back(k < FIGURE_KEYS ? int32_t(start + (end - start) * k / FIGURE_KEYS) : int32_t(end - 1));
            const FigurePose pose = FigurePoseAt(id, p);
            for (uint32_t b = CPS_WORLD_BONE_PELVIS; b < CPS_WORLD_BONES; ++b) {
                float q[4];
                QuatOfTurns(pose.turn[b], q);
                turns[b].insert(turns[b].end(), q, q + 4);
            }
            sink.insert(sink.end(), {0, 0, pose.sink});
        }
    }
    // The kept keys over the whole clock: a bone still across the end of one
    // sequence and the start of the next needs no keys there.
    void Put(MdlExpSkeleton *s) const {
        for (uint32_t b = CPS_WORLD_BONE_PELVIS; b < CPS_WORLD_BONES; ++b)
            AppendKept(&s->bones[b].rotTimes, &s->bones[b].rotations, times, turns[b], 4);
        MdlExpBone &pelvis = s->bones[CPS_WORLD_BONE_PELVIS];
        AppendKept(&pelvis.posTimes, &pelvis.positions, times, sink, 3);
    }
};

// The composite's own skeleton: the link points' action points, a bounding
// cylinder of height 72 (linked items keep scale 1) and a second-long
// sequence for each of the idle, walk, run and attack animations. On a
// figure the head's point sits in its top band, the portrait's at the chin,
// link points 0 and 1 in the palms and the others at its middle, so that
// views framed on them see the figure; its bones move in every sequence.
MdlExpSkeleton CompositeSkeleton(const CpsWorldOptions &options) {
    const bool figure = options.figure;
    MdlCompBones b;
    b.bones = 2;
    b.moving = 2;
    MdlExpSkeleton s = MdlCompSkeleton(b, true);
    const MdlExpSequence plain = s.sequences.empty() ? MdlExpSequence{} : s.sequences[0];
    if (figure) {
        const MdlExpSkeleton bones = FigureBones(true);
        s.bones = bones.bones;
        s.boneWord = bones.boneWord;
    }
    s.sequences.clear();
    s.timeTicks.clear();
    s.timeCodes.clear();
    // Each second-long on the skeleton's clock in the order listed (idle
    // from 0); the records searched by id, so sorted by it, the rest pose's
    // low id putting it first, where an instance starts.
    std::vector<uint32_t> ids(std::begin(CPS_WORLD_SEQUENCES), std::end(CPS_WORLD_SEQUENCES));
    if (figure)
        ids.insert(ids.end(), std::begin(CPS_WORLD_FIGURE_SEQUENCES), std::end(CPS_WORLD_FIGURE_SEQUENCES));
    std::vector<MdlExpSequence> timeline;
    FigureSamples samples;
    uint32_t start = 0;
    for (uint32_t id : ids) {
        MdlExpSequence q = plain;
        q.id = id;
        q.start = start;
        q.end = start + 100000;  // ticks of 10 microseconds
        start = q.end;
        if (figure)
            samples.Add(id, q.start, q.end);
        timeline.push_back(q);
    }
    if (figure)
        samples.Put(&s);
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const MdlExpSequence &x, const MdlExpSequence &y) { return x.id < y.id; });
    for (MdlExpSequence q : timeline) {
        q.first = q.after = uint8_t(s.timeTicks.size());
        // A step of each foot in every stride, as the agent view times
        // footsteps; a figure's feet land there.
        if (!options.sounds.empty() && (q.id == CPS_WORLD_SEQ_WALK || q.id == CPS_WORLD_SEQ_RUN)) {
            s.timeTicks.insert(s.timeTicks.end(), {20000, 70000});
            s.timeCodes.insert(s.timeCodes.end(), {EVENT_FOOT_0, EVENT_FOOT_1});
            q.after = uint8_t(s.timeTicks.size());
        }
        s.sequences.push_back(q);
    }
    // The list is searched by key: sorted, each record naming its own file.
    std::vector<std::pair<uint32_t, std::u16string>> sounds = options.sounds;
    std::stable_sort(sounds.begin(), sounds.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (uint32_t i = 0; i < sounds.size(); ++i)
        s.soundFiles.push_back(MdlExpSkeleton::SoundFile{i, 0, sounds[i].first});
    for (uint32_t i = 0; i < 4; ++i) {
        MdlExpSkeleton::ActionPoint ap;
        ap.key = ACTION_POINTS[i];
        ap.position[0] = float(i) * 4.0f;
        ap.position[2] = 40.0f;
        if (figure && i < 2) {
            // In the palm, relative to the wrist's pivot.
            ap.bone = i == 0 ? CPS_WORLD_BONE_HAND_L : CPS_WORLD_BONE_HAND_R;
            std::copy(GRIP, GRIP + 3, ap.position);
        } else if (figure) {
            ap.position[0] = float(i) * 4.0f - 6.0f;
            ap.position[2] = ACTION_POINTS[i] == ACTION_POINT_HEAD ? -66.0f : -36.0f;
        }
        s.actionPoints.push_back(ap);
    }
    // The portrait point at the figure's chin: the doll's portrait views and
    // the creation screen's previews frame the head on it.
    if (figure) {
        MdlExpSkeleton::ActionPoint ap;
        ap.key = ACTION_POINT_PORTRAIT;
        ap.position[2] = -56.0f;
        s.actionPoints.push_back(ap);
    }
    s.cylinders.push_back(MdlExpSkeleton::Cylinder{0, 10.0f, 72.0f, 0.0f});
    return s;
}

// A plain model's sounds, searched by key: sorted, each skeleton record
// naming its own file. Gives the name list's chunk, which follows the
// file's others, when there are any.
std::vector<std::pair<uint32_t, MdlBytes>> PutSounds(MdlExpSkeleton *skeleton,
                                                     std::vector<std::pair<uint32_t, std::u16string>> sounds) {
    std::stable_sort(sounds.begin(), sounds.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < sounds.size(); ++i) {
        skeleton->soundFiles.push_back(MdlExpSkeleton::SoundFile{i, 0, sounds[i].first});
        names.push_back(sounds[i].second);
    }
    if (names.empty())
        return {};
    return {{MDL_CHUNK_SOUND_NAMES, MdlWriteNameList(names)}};
}

// The skeleton's file, with the names of its sounds in key order.
std::vector<uint8_t> SkeletonFile(const CpsWorldOptions &options) {
    const MdlExpSkeleton s = CompositeSkeleton(options);
    if (options.sounds.empty())
        return MdlCompSkeletonFile(s);
    std::vector<std::pair<uint32_t, std::u16string>> sounds = options.sounds;
    std::stable_sort(sounds.begin(), sounds.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    std::vector<std::u16string> names;
    for (const auto &[key, name] : sounds)
        names.push_back(name);
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                               {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList(names)}});
}


// ---- The figure: each part a few lathed tubes of a small humanoid 72 units
// tall (heights grow towards negative z, the front is +y, as the agent
// views place models, the sides +-x),
// drawing its own texture rather than a blit slot, so that every part shows
// where it belongs on the body whatever the layout of the composite blits.

enum FigureLook : uint32_t { LOOK_NONE, LOOK_HEAD, LOOK_HAIR, LOOK_TORSO, LOOK_ARMS, LOOK_LEGS, LOOK_FEET, LOOK_EMBLEM,
                             LOOK_HAT };

// One ring of a tube: height above the feet and the radii across (x) and
// from front to back (y).
struct Ring {
    float h, rx, ry;
};

// A tube's rings run from its foot up.
struct Tube {
    float cx, cy;
    std::vector<Ring> rings;
};

// The tubes of a look; a woman's figure is a little narrower.
std::vector<Tube> FigureTubes(uint32_t look, uint32_t sex) {
    const float w = sex ? 0.88f : 1.0f;
    const auto limbs = [&](float cx, std::vector<Ring> rings, float forward = 0) {
        for (Ring &r : rings) {
            r.rx *= w;
            r.ry *= w;
        }
        return std::vector<Tube>{{-cx * w, forward, rings}, {cx * w, forward, rings}};
    };
    switch (look) {
    case LOOK_HEAD:
        return {{0, 0, {{54, 0.1f, 0.1f}, {54.5f, 2.4f, 2.4f}, {57.5f, 2.6f, 2.6f}, {58.5f, 4.6f, 4.2f},
                        {61, 5.8f, 5.2f}, {64, 5.9f, 5.3f}, {67, 4.8f, 4.4f}, {69, 2.6f, 2.4f}, {69.8f, 0.1f, 0.1f}}}};
    case LOOK_HAIR:
        return {{0, -0.6f, {{58, 5.0f, 4.4f}, {61, 6.2f, 5.8f}, {64.5f, 6.4f, 5.9f}, {67.5f, 5.3f, 4.9f},
                            {70, 2.9f, 2.7f}, {70.8f, 0.1f, 0.1f}}}};
    case LOOK_HAT:
        return {{0, 0, {{66, 9, 9}, {67, 9, 9}, {67.2f, 5.4f, 5.4f}, {73, 4.6f, 4.6f}, {74, 0.1f, 0.1f}}}};
    case LOOK_TORSO: {
        std::vector<Ring> r = {{33, 8.2f, 4.6f}, {38, 7.8f, 4.4f}, {44, 8.4f, 4.8f}, {50, 9.6f, 5.4f},
                               {53.5f, 9.8f, 4.8f}, {55, 5.2f, 3.2f}, {55.8f, 0.1f, 0.1f}};
        for (Ring &x : r)
            x.rx *= w;
        return {{0, 0, r}};
    }
    case LOOK_ARMS:
        return limbs(11.2f, {{27.5f, 0.1f, 0.1f}, {28.5f, 2.0f, 1.6f}, {31, 2.4f, 2.1f}, {36, 2.0f, 2.0f},
                             {44, 2.4f, 2.4f}, {53.8f, 2.8f, 2.8f}, {54.5f, 0.1f, 0.1f}});
    case LOOK_LEGS:
        return limbs(4.2f, {{5.5f, 0.1f, 0.1f}, {6, 2.6f, 2.4f}, {12, 3.0f, 2.8f}, {19, 3.2f, 3.0f},
                            {28, 4.0f, 3.8f}, {36.5f, 4.8f, 4.6f}, {37, 0.1f, 0.1f}});
    case LOOK_FEET:
        return limbs(4.2f, {{-0.2f, 0.1f, 0.1f}, {0, 3.0f, 4.2f}, {3, 2.9f, 3.6f}, {6.5f, 2.7f, 2.9f},
                            {7, 0.1f, 0.1f}}, 1.2f);
    case LOOK_EMBLEM:
        return {{0, 4.2f, {{44, 0.1f, 0.1f}, {44.5f, 2.6f, 1.4f}, {49.5f, 2.6f, 1.4f}, {50, 0.1f, 0.1f}}}};
    default:
        return {};
    }
}

constexpr uint32_t FIGURE_SEGMENTS = 8;

// The bone a ring of a look's tube moves with: limbs split at their joints
// (the band across a joint stretches as it bends), the right side at
// negative x.
uint32_t FigureBoneOf(uint32_t look, float cx, float h) {
    const bool right = cx < 0;
    switch (look) {
    case LOOK_HEAD:
    case LOOK_HAIR:
    case LOOK_HAT:
        return CPS_WORLD_BONE_HEAD;
    case LOOK_TORSO:
        return h > 40.5f ? CPS_WORLD_BONE_SPINE : CPS_WORLD_BONE_PELVIS;
    case LOOK_EMBLEM:
        return CPS_WORLD_BONE_SPINE;
    case LOOK_ARMS:
        if (h > 41.5f)
            return right ? CPS_WORLD_BONE_UPPER_ARM_R : CPS_WORLD_BONE_UPPER_ARM_L;
        if (h > 31.5f)
            return right ? CPS_WORLD_BONE_LOWER_ARM_R : CPS_WORLD_BONE_LOWER_ARM_L;
        return right ? CPS_WORLD_BONE_HAND_R : CPS_WORLD_BONE_HAND_L;
    case LOOK_LEGS:
        if (h > 20.5f)
            return right ? CPS_WORLD_BONE_UPPER_LEG_R : CPS_WORLD_BONE_UPPER_LEG_L;
        return right ? CPS_WORLD_BONE_LOWER_LEG_R : CPS_WORLD_BONE_LOWER_LEG_L;
    case LOOK_FEET:
        return right ? CPS_WORLD_BONE_FOOT_R : CPS_WORLD_BONE_FOOT_L;
    default:
        return CPS_WORLD_BONE_ROOT;
    }
}

// Vertices of a skinned geoset, each on one bone, stored group after group
// (one group per bone, in bone order) as the graphics core wants them.
struct SkinnedVertex {
    float pos[3], normal[3], uv[2];
    uint32_t bone;
};

void PutSkinned(MdlExpGeoset *s, const std::vector<SkinnedVertex> &vertices, const std::vector<uint16_t> &indexes) {
    const uint32_t gr = MdlFvfToGrFvf(s->mdlFvf), stride = GrFvfGetVertexSize(gr);
    const uint32_t normalAt = GrFvfGetVertexSize(gr & (GR_FVF_POSITION | GR_FVF_GROUP));
    const uint32_t uvAt = GrFvfGetTexCoordOffset(gr, 0);
    const auto n = uint32_t(vertices.size());
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return vertices[a].bone < vertices[b].bone; });
    std::vector<uint16_t> at(n);
    s->groups.clear();
    s->boneRefs.clear();
    s->vertices.assign(size_t(stride) * n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const SkinnedVertex &v = vertices[order[i]];
        at[order[i]] = uint16_t(i);
        if (s->boneRefs.empty() || s->boneRefs.back() != v.bone) {
            s->boneRefs.push_back(v.bone);
            s->groups.push_back(1);
        }
        const auto group = uint32_t(s->groups.size() - 1);
        uint8_t *out = s->vertices.data() + size_t(i) * stride;
        std::memcpy(out, v.pos, 12);
        std::memcpy(out + 12, &group, 4);
        std::memcpy(out + normalAt, v.normal, 12);
        std::memcpy(out + uvAt, v.uv, 8);
    }
    s->indexes[0].clear();
    for (uint16_t i : indexes)
        s->indexes[0].push_back(at[i]);
    s->vertexCount = n;
}

// The part's geometry: the tubes of its look with the part file's layer
// word on its own texture, both windings drawn, each ring skinned to the
// bone of its body part.
MdlExpGeometry FigureGeometry(uint32_t look, uint32_t sex) {
    MdlCompPart part;
    part.twoSided = true;
    // The texture as painted (its shading drawn in): the parts' default
    // word would dim it by the model's colour.
    part.layerFlags = 0;
    MdlExpGeometry g = MdlCompPartGeometry(part);
    std::vector<SkinnedVertex> vertices;
    std::vector<uint16_t> indexes;
    for (const Tube &t : FigureTubes(look, sex)) {
        const auto first = uint32_t(vertices.size());
        const uint32_t around = FIGURE_SEGMENTS + 1, rings = uint32_t(t.rings.size());
        for (uint32_t r = 0; r < rings; ++r) {
            const Ring &ring = t.rings[r];
            for (uint32_t k = 0; k < around; ++k) {
                const float a = 6.2831853f * float(k) / float(FIGURE_SEGMENTS);
                const float c = std::cos(a), si = std::sin(a);
                vertices.push_back({{t.cx + ring.rx * c, t.cy + ring.ry * si, -ring.h},
                                    {c, si, 0},
                                    {float(k) / float(FIGURE_SEGMENTS), 1.0f - float(r) / float(std::max(rings - 1, 1u))},
                                    FigureBoneOf(look, t.cx, ring.h)});
            }
        }
        for (uint32_t r = 0; r + 1 < rings; ++r)
            for (uint32_t k = 0; k < FIGURE_SEGMENTS; ++k) {
                const auto a = uint16_t(first + r * around + k), b = uint16_t(a + 1), d = uint16_t(a + around),
                           e = uint16_t(d + 1);
                indexes.insert(indexes.end(), {a, e, b, a, d, e});
            }
    }
    PutSkinned(&g.geosets[0], vertices, indexes);
    return g;
}

uint32_t Shade(uint32_t argb, float f) {
    uint32_t out = argb & 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::min(255.0f, float((argb >> shift) & 0xFF) * f)) << shift;
    return out;
}

// The texel of a figure part's own texture at (u, v) in 0-1 (v 0 at the
// top): skin with eyes and a mouth at the front, hair, a tunic with a belt,
// sleeves and hands, trousers, boots. `tint` varies the choices.
uint32_t FigureTexel(uint32_t look, uint32_t tint, float u, float v) {
    static constexpr uint32_t HAIR[4] = {0xFF3A2414, 0xFF15120F, 0xFFB08A48, 0xFF7A3018};
    static constexpr uint32_t SKIN[2] = {0xFFE0B090, 0xFFB07C58};
    static constexpr uint32_t CLOTH[4] = {0xFF2E5A8C, 0xFF7A2C2C, 0xFF3C6A36, 0xFF6A5A8A};
    const uint32_t skin = SKIN[tint % 2];
    // Light from the front and above: the back of a tube a little darker.
    const float front = 0.8f + 0.2f * std::sin(6.2831853f * u);
    switch (look) {
    case LOOK_HEAD: {
        // The front is u = 0.25 (+y); the face's rows from the top.
        const float du = std::fabs(u - 0.25f);
        if (v > 0.85f)
            return Shade(skin, 0.85f);  // the neck
        if (v > 0.40f && v < 0.50f && du > 0.05f && du < 0.12f)
            return 0xFF1A1420;  // eyes
        if (v > 0.58f && v < 0.63f && du < 0.06f)
            return 0xFF8A3A30;  // mouth
        return Shade(skin, front);
    }
    case LOOK_HAIR:
    case LOOK_HAT:
        return Shade(HAIR[tint % 4], front * (0.9f + 0.1f * std::sin(40.0f * u)));
    case LOOK_TORSO:
        if (v > 0.72f && v < 0.80f)
            return 0xFF3A2A1A;  // belt
        return Shade(CLOTH[tint % 4], front * (v < 0.15f ? 0.8f : 1.0f));
    case LOOK_ARMS:
        return v > 0.72f ? Shade(skin, front) : Shade(CLOTH[tint % 4], front * 0.9f);
    case LOOK_LEGS:
        return Shade(0xFF4A3C2C, front);
    case LOOK_FEET:
        return Shade(0xFF2A1C12, front);
    case LOOK_EMBLEM:
        return 0xFFD8B060;
    default:
        return 0xFF808080;
    }
}

// ---- Held items: plain models of boxes in the hand's frame (the grip at
// the origin, forward +y, up -z), painted from four cells of the texture
// they share. Model k is file HELD_BASE + 2k.
constexpr uint32_t HELD_BASE = GEOMETRY_BASE + 0x810;
constexpr uint32_t HELD_TEXTURE = HELD_BASE + 1;
enum HeldPaint : uint32_t { PAINT_BLADE, PAINT_GOLD, PAINT_GRIP, PAINT_WOOD };
constexpr uint32_t HELD_PAINTS[4] = {CPS_WORLD_BLADE_COLOUR, 0xFFC8A040, 0xFF4A2C18, 0xFF8A5A2C};
constexpr uint32_t HELD_TEXTURE_SIDE = 8;
// Item types (links at the right hand for the sword and the staff, the left
// for the bow) and the profession each starts with.
constexpr uint8_t HELD_TYPES[CPS_WORLD_HELD_ITEMS] = {2, 5, 36};
constexpr uint32_t HELD_PROFESSIONS[CPS_WORLD_HELD_ITEMS] = {CPS_WORLD_PROFESSION, CPS_WORLD_OTHER_PROFESSION, 3};

struct Box {
    float lo[3], hi[3];
    uint32_t paint;
};

std::vector<Box> HeldBoxes(uint32_t kind) {
    switch (kind) {
    case CPS_WORLD_HELD_SWORD:
        return {{{-0.9f, -2.6f, -0.9f}, {0.9f, -1.5f, 0.9f}, PAINT_GOLD},   // pommel
                {{-0.7f, -1.5f, -0.7f}, {0.7f, 2.5f, 0.7f}, PAINT_GRIP},    // grip, through the fist
                {{-1.0f, 2.5f, -3.4f}, {1.0f, 3.5f, 3.4f}, PAINT_GOLD},     // guard
                {{-0.3f, 3.5f, -1.4f}, {0.3f, 28.0f, 1.4f}, PAINT_BLADE}};  // blade
    case CPS_WORLD_HELD_BOW: {
        // A stave bent forward through the fist, its string behind.
        std::vector<Box> boxes;
        constexpr int SEGMENTS = 4;
        constexpr float HALF = 16, DEPTH = 4;
        for (int k = 0; k < SEGMENTS; ++k) {
            const float z0 = -HALF + 2 * HALF * float(k) / SEGMENTS, z1 = z0 + 2 * HALF / SEGMENTS;
            const float zm = (z0 + z1) / 2, y = DEPTH * (1 - (zm / HALF) * (zm / HALF)) - DEPTH;
            boxes.push_back({{-0.6f, y - 0.6f, z0}, {0.6f, y + 0.6f, z1}, PAINT_WOOD});
        }
        boxes.push_back({{-0.8f, -0.9f, -2.0f}, {0.8f, 0.9f, 2.0f}, PAINT_GRIP});
        boxes.push_back({{-0.1f, -DEPTH - 0.1f, -HALF}, {0.1f, -DEPTH + 0.1f, HALF}, PAINT_BLADE});
        return boxes;
    }
    case CPS_WORLD_HELD_STAFF:
        return {{{-0.7f, -0.7f, -44.0f}, {0.7f, 0.7f, 24.0f}, PAINT_WOOD},
                {{-1.6f, -1.6f, -48.0f}, {1.6f, 1.6f, -44.0f}, PAINT_GOLD}};
    default:
        return {};
    }
}

std::vector<uint8_t> HeldItemFile(uint32_t kind, uint32_t textureFile,
                                  const std::vector<std::pair<uint32_t, std::u16string>> &heldSounds) {
    MdlCompPart part;
    part.layerFlags = 0;  // painted: not dimmed by the model's colour
    MdlExpGeometry g = MdlCompPartGeometry(part);
    std::vector<SkinnedVertex> vertices;
    std::vector<uint16_t> indexes;
    // Eight corners a box (corner c at hi along axis i when bit i is set),
    // each face two triangles drawn both ways round, so that it shows
    // whichever way the device culls.
    static constexpr uint8_t FACES[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                            {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const Box &b : HeldBoxes(kind)) {
        const float uv[2] = {(float(b.paint % 2) + 0.5f) / 2, (float(b.paint / 2) + 0.5f) / 2};
        const auto first = uint16_t(vertices.size());
        for (uint32_t c = 0; c < 8; ++c) {
            SkinnedVertex x = {};
            for (uint32_t i = 0; i < 3; ++i) {
                x.pos[i] = (c >> i & 1) ? b.hi[i] : b.lo[i];
                x.normal[i] = (c >> i & 1) ? 0.57735f : -0.57735f;
            }
            x.uv[0] = uv[0];
            x.uv[1] = uv[1];
            vertices.push_back(x);
        }
        for (const auto &f : FACES) {
            const uint16_t q[4] = {uint16_t(first + f[0]), uint16_t(first + f[1]), uint16_t(first + f[2]),
                                   uint16_t(first + f[3])};
            indexes.insert(indexes.end(), {q[0], q[1], q[2], q[0], q[2], q[3], q[0], q[2], q[1], q[0], q[3], q[2]});
        }
    }
    PutSkinned(&g.geosets[0], vertices, indexes);
    MdlExpSkeleton skeleton = PlainSkeleton();
    const std::vector<std::pair<uint32_t, MdlBytes>> soundNames = PutSounds(&skeleton, heldSounds);
    std::vector<std::pair<uint32_t, MdlBytes>> chunks = {
        {MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
        {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(skeleton)},
        {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({ArchivePath(textureFile)})}};
    chunks.insert(chunks.end(), soundNames.begin(), soundNames.end());
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL, chunks);
}

// ---- Creatures: plain models, each with a skeleton of its own bones (the
// plain form: pop counts, and the action points a bone holds counted in its
// flags), a body of tubes along paths skinned one bone a ring, and one
// texture of four painted cells (2 x 2) the tubes draw from.
constexpr uint32_t CREATURE_BASE = GEOMETRY_BASE + 0x820;  // model k at + 2k, its texture + 1
constexpr uint32_t CREATURE_TEXTURE_SIDE = 32;
constexpr uint32_t CREATURE_SEGMENTS = 8;
constexpr uint32_t CREATURE_KEYS = 8;
constexpr uint32_t BONE_POINTS_SHIFT = 8;
// The body's point, which effects aimed at the creature's middle use.
constexpr uint32_t ACTION_POINT_BODY = 0x002AE38F;

// Wolf bones, in walking order (each parent before its children, a
// subtree whole): the left side at +x, the front +y.
enum : uint32_t {
    WOLF_ROOT, WOLF_HIPS, WOLF_CHEST, WOLF_HEAD, WOLF_FORE_L, WOLF_FORE_SHIN_L, WOLF_FORE_R, WOLF_FORE_SHIN_R,
    WOLF_TAIL, WOLF_HIND_L, WOLF_HIND_SHIN_L, WOLF_HIND_R, WOLF_HIND_SHIN_R, WOLF_BONES
};
constexpr FigureBoneDef WOLF_SKELETON[WOLF_BONES] = {
    {-1, {0, 0, 0}},
    {WOLF_ROOT, {0, -12, -28}},          // hips: the body turns about them
    {WOLF_HIPS, {0, 10, -29}},           // chest
    {WOLF_CHEST, {0, 19, -32}},          // head, at the neck
    {WOLF_CHEST, {5, 12, -25}},          // left foreleg, at the shoulder
    {WOLF_FORE_L, {5, 12, -13}},         // its elbow
    {WOLF_CHEST, {-5, 12, -25}},
    {WOLF_FORE_R, {-5, 12, -13}},
    {WOLF_HIPS, {0, -21, -29}},          // tail
    {WOLF_HIPS, {5, -14, -25}},          // left hind leg, at the hip
    {WOLF_HIND_L, {5, -16, -12}},        // its hock
    {WOLF_HIPS, {-5, -14, -25}},
    {WOLF_HIND_R, {-5, -16, -12}},
};

// Spider bones: body, abdomen, then eight legs front to back, the left
// four first, each an upper bone at the hip and a lower at the knee.
constexpr uint32_t SPIDER_BODY = 1, SPIDER_ABDOMEN = 2, SPIDER_LEGS = 8, SPIDER_BONES = 3 + 2 * SPIDER_LEGS;
constexpr uint32_t SpiderUpper(uint32_t leg) { return 3 + 2 * leg; }
float SpiderSide(uint32_t leg) { return leg < 4 ? 1.0f : -1.0f; }
// Hip, knee and foot of a leg.
void SpiderJoints(uint32_t leg, float hip[3], float knee[3], float foot[3]) {
    const float side = SpiderSide(leg), j = float(leg % 4), y = 5.0f - 2.4f * j, fan = 1.5f - j;
    const float h[3] = {side * 3.2f, y, -8.5f}, k[3] = {side * 10.0f, y + fan * 3.5f, -14.0f},
                f[3] = {side * 16.5f, y + fan * 7.5f, 0.0f};
    std::copy(h, h + 3, hip);
    std::copy(k, k + 3, knee);
    std::copy(f, f + 3, foot);
}
std::vector<FigureBoneDef> SpiderSkeleton() {
    std::vector<FigureBoneDef> bones = {{-1, {0, 0, 0}}, {0, {0, 2, -8}}, {1, {0, -3, -9.5f}}};
    for (uint32_t leg = 0; leg < SPIDER_LEGS; ++leg) {
        float hip[3], knee[3], foot[3];
        SpiderJoints(leg, hip, knee, foot);
        bones.push_back({int32_t(SPIDER_BODY), {hip[0], hip[1], hip[2]}});
        bones.push_back({int32_t(SpiderUpper(leg)), {knee[0], knee[1], knee[2]}});
    }
    return bones;
}

// A pose of a creature: turns in degrees about x, y and z per bone (as the
// figure's: a positive turn about x swings a hanging limb forward and lifts
// one pointing forward, about y lowers a limb reaching out to +x, about z
// swings one reaching out to +x backwards) and the body bone's offset.
struct CreaturePose {
    std::vector<std::array<float, 3>> turn;
    float offset[3] = {};
};

// Turns that lift a spider's leg and swing it forward, whichever side.
void SpiderLeg(CreaturePose *f, uint32_t bone, float side, float lift, float forward) {
    f->turn[bone][1] += -side * lift;
    f->turn[bone][2] += -side * forward;
}

CreaturePose WolfPoseAt(uint32_t id, float p) {
    CreaturePose f;
    f.turn.assign(WOLF_BONES, {0, 0, 0});
    auto &t = f.turn;
    const auto wave = [p](float at) { return std::cos(TAU * (p - at)); };
    const auto forward = [p](float at) { return std::max(0.0f, -std::sin(TAU * (p - at))); };
    struct Leg {
        uint32_t bone;
        float phase;
    };
    switch (id) {
    case CPS_WORLD_SEQ_IDLE: {
        // Breathing, looking about, a slow wag.
        const float b = std::sin(TAU * p);
        t[WOLF_CHEST][0] = -1.5f * b;
        t[WOLF_HEAD][0] = 4.0f * std::sin(TAU * p + 1.0f);
        t[WOLF_HEAD][2] = 14.0f * std::sin(TAU * p);
        t[WOLF_TAIL][2] = 12.0f * std::sin(2 * TAU * p);
        f.offset[2] = 0.3f * (1 - b);
        break;
    }
    case CPS_WORLD_SEQ_WALK:
    case CPS_WORLD_SEQ_RUN: {
        // A walk moves the legs in diagonal pairs; a run bounds, the
        // forelegs together and then the hind legs, the back flexing.
        const bool run = id == CPS_WORLD_SEQ_RUN;
        const float swing = run ? 38.0f : 22.0f, knee = run ? 70.0f : 40.0f;
        const Leg legs[4] = {{WOLF_FORE_L, 0.0f},
                             {WOLF_FORE_R, run ? 0.1f : 0.5f},
                             {WOLF_HIND_L, 0.5f},
                             {WOLF_HIND_R, run ? 0.6f : 0.0f}};
        for (const Leg &l : legs) {
            t[l.bone][0] = swing * wave(l.phase);
            t[l.bone + 1][0] = -knee * forward(l.phase) - 4.0f;
        }
        t[WOLF_HEAD][0] = (run ? -10.0f : 0.0f) + 3.0f * std::cos(2 * TAU * p);
        t[WOLF_TAIL][2] = (run ? 4.0f : 9.0f) * std::sin(TAU * p);
        t[WOLF_TAIL][0] = run ? -15.0f : 0.0f;
        if (run) {
            t[WOLF_HIPS][0] = 6.0f * std::sin(TAU * p);
            t[WOLF_CHEST][0] = -8.0f * std::sin(TAU * p);
            f.offset[2] = -2.5f * std::sin(TAU * p) * std::sin(TAU * p);
        } else {
            f.offset[2] = 0.8f * (1 + std::cos(2 * TAU * p)) / 2;
        }
        break;
    }
    case CPS_WORLD_SEQ_ATTACK: {
        // Crouch, lunge with the jaws high, and bite down.
        const Keyed k(p, {0, 0.3f, 0.5f, 1.0f});
        f.offset[1] = k({0, -3, 8, 0});
        f.offset[2] = k({0, 2, -1.5f, 0});
        t[WOLF_CHEST][0] = k({0, 5, -6, 0});
        t[WOLF_HEAD][0] = k({0, 18, -24, 0});
        for (uint32_t leg : {WOLF_FORE_L, WOLF_FORE_R}) {
            t[leg][0] = k({0, -10, 35, 0});
            t[leg + 1][0] = k({0, -20, -10, 0});
        }
        for (uint32_t leg : {WOLF_HIND_L, WOLF_HIND_R})
            t[leg][0] = k({0, 15, -25, 0});
        t[WOLF_TAIL][0] = k({0, -20, -30, 0});
        break;
    }
    case CPS_WORLD_SEQ_HIT: {
        // A flinch: the head jerks up, the body shies back.
        const Keyed k(p, {0, 0.15f, 0.6f, 1.0f});
        f.offset[1] = k({0, -3, -1, 0});
        f.offset[2] = k({0, 1.5f, 0.5f, 0});
        t[WOLF_HEAD][0] = k({0, 22, 6, 0});
        t[WOLF_CHEST][0] = k({0, 6, 2, 0});
        t[WOLF_TAIL][0] = k({0, 25, 8, 0});
        break;
    }
    case CPS_WORLD_SEQ_DEATH: {
        // The legs give, the body rolls onto its side and lies still.
        const Keyed k(p, {0, 0.3f, 0.65f, 1.0f});
        t[WOLF_HIPS][1] = k({0, 15, 85, 85});
        f.offset[2] = k({0, 5, 20, 20});
        t[WOLF_HEAD][0] = k({0, -10, -25, -25});
        for (uint32_t leg : {WOLF_FORE_L, WOLF_FORE_R, WOLF_HIND_L, WOLF_HIND_R}) {
            t[leg][0] = k({0, 20, 10, 10});
            t[leg + 1][0] = k({0, -30, -10, -10});
        }
        t[WOLF_TAIL][0] = k({0, 10, 25, 25});
        break;
    }
    default:
        break;
    }
    return f;
}

CreaturePose SpiderPoseAt(uint32_t id, float p) {
    CreaturePose f;
    f.turn.assign(SPIDER_BONES, {0, 0, 0});
    auto &t = f.turn;
    switch (id) {
    case CPS_WORLD_SEQ_IDLE: {
        // The abdomen pulses, the forelegs feel the air in turn.
        t[SPIDER_ABDOMEN][0] = 3.0f * std::sin(TAU * p);
        f.offset[2] = 0.3f * std::sin(2 * TAU * p);
        SpiderLeg(&f, SpiderUpper(0), 1, 12.0f * std::max(0.0f, std::sin(TAU * p)), 4.0f);
        SpiderLeg(&f, SpiderUpper(4), -1, 12.0f * std::max(0.0f, -std::sin(TAU * p)), 4.0f);
        break;
    }
    case CPS_WORLD_SEQ_WALK:
    case CPS_WORLD_SEQ_RUN: {
        // Alternating fours: the left first and third with the right second
        // and fourth; a leg lifts as it swings forward.
        const bool run = id == CPS_WORLD_SEQ_RUN;
        const float swing = run ? 20.0f : 14.0f, lift = run ? 26.0f : 18.0f;
        for (uint32_t leg = 0; leg < SPIDER_LEGS; ++leg) {
            const float phase = (leg % 4 + leg / 4) % 2 ? 0.5f : 0.0f;
            const float at = TAU * (p - phase);
            SpiderLeg(&f, SpiderUpper(leg), SpiderSide(leg), lift * std::max(0.0f, -std::sin(at)),
                      swing * std::cos(at));
            SpiderLeg(&f, SpiderUpper(leg) + 1, SpiderSide(leg), -0.5f * lift * std::max(0.0f, -std::sin(at)), 0);
        }
        t[SPIDER_ABDOMEN][2] = 4.0f * std::sin(TAU * p);
        f.offset[2] = 0.4f * (1 + std::cos(2 * TAU * p)) / 2;
        break;
    }
    case CPS_WORLD_SEQ_ATTACK: {
        // Rear up with the forelegs raised, then strike down.
        const Keyed k(p, {0, 0.35f, 0.55f, 1.0f});
        t[SPIDER_BODY][0] = k({0, 32, -8, 0});
        t[SPIDER_ABDOMEN][0] = k({0, -26, 6, 0});
        f.offset[1] = k({0, -2, 4, 0});
        for (uint32_t leg : {0u, 4u, 1u, 5u}) {
            const float share = leg % 4 ? 0.5f : 1.0f;
            SpiderLeg(&f, SpiderUpper(leg), SpiderSide(leg), share * k({0, 45, -5, 0}), share * k({0, 10, 25, 0}));
        }
        break;
    }
    case CPS_WORLD_SEQ_HIT: {
        // A flinch: it crouches and draws its legs in.
        const Keyed k(p, {0, 0.15f, 0.6f, 1.0f});
        f.offset[2] = k({0, 1.5f, 0.5f, 0});
        t[SPIDER_ABDOMEN][0] = k({0, -8, -2, 0});
        for (uint32_t leg = 0; leg < SPIDER_LEGS; ++leg)
            SpiderLeg(&f, SpiderUpper(leg) + 1, SpiderSide(leg), k({0, 15, 4, 0}), 0);
        break;
    }
    case CPS_WORLD_SEQ_DEATH: {
        // It flips onto its back and its legs curl in.
        const Keyed k(p, {0, 0.3f, 0.6f, 1.0f});
        t[SPIDER_BODY][1] = k({0, 60, 180, 180});
        f.offset[2] = k({0, -4, -1, -1});
        for (uint32_t leg = 0; leg < SPIDER_LEGS; ++leg) {
            SpiderLeg(&f, SpiderUpper(leg), SpiderSide(leg), k({0, 10, -25, -25}), 0);
            SpiderLeg(&f, SpiderUpper(leg) + 1, SpiderSide(leg), k({0, -20, -60, -60}), 0);
        }
        break;
    }
    default:
        break;
    }
    return f;
}

// One ring of a creature's tube: its centre, its radii across and up (or
// front to back on an upright tube) and the bone it moves with.
struct CreatureRing {
    float c[3];
    float ra, rb;
    uint32_t bone;
};
// A tube: rings along a path, painted from one cell of the texture.
struct CreatureTube {
    std::vector<CreatureRing> rings;
    uint32_t paint;
};

void Normalize(float v[3]) {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] = n > 0 ? v[i] / n : 0;
}

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// A ring around a leg from a to b (radii ra and rb) on a bone.
CreatureRing RingAt(const float a[3], const float b[3], float f, float r, uint32_t bone) {
    return {{a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])}, r, r, bone};
}

std::vector<CreatureTube> WolfTubes() {
    enum { FUR, DARK, MUZZLE, EYE };
    std::vector<CreatureTube> tubes;
    // The body along y, the hips' half and the chest's.
    tubes.push_back({{{{0, -23, -28}, 0.1f, 0.1f, WOLF_HIPS},
                      {{0, -21.5f, -28}, 4.5f, 5.0f, WOLF_HIPS},
                      {{0, -16, -28.5f}, 6.0f, 6.5f, WOLF_HIPS},
                      {{0, -6, -28.5f}, 6.0f, 6.2f, WOLF_HIPS},
                      {{0, 3, -29}, 6.8f, 7.2f, WOLF_CHEST},
                      {{0, 11, -29}, 7.6f, 8.4f, WOLF_CHEST},
                      {{0, 17, -30}, 6.4f, 7.0f, WOLF_CHEST},
                      {{0, 20, -31}, 0.1f, 0.1f, WOLF_CHEST}},
                     FUR});
    // The neck and head, up and forward, and the muzzle.
    tubes.push_back({{{{0, 15, -29}, 4.5f, 5.0f, WOLF_CHEST},
                      {{0, 20, -33}, 4.6f, 5.0f, WOLF_HEAD},
                      {{0, 23, -35.5f}, 4.8f, 4.6f, WOLF_HEAD},
                      {{0, 26.5f, -36}, 4.4f, 4.0f, WOLF_HEAD},
                      {{0, 28, -36}, 0.1f, 0.1f, WOLF_HEAD}},
                     FUR});
    tubes.push_back({{{{0, 26, -35.2f}, 2.8f, 2.6f, WOLF_HEAD},
                      {{0, 30, -34.6f}, 2.2f, 2.0f, WOLF_HEAD},
                      {{0, 33.5f, -34.2f}, 1.5f, 1.4f, WOLF_HEAD},
                      {{0, 34.5f, -34.2f}, 0.1f, 0.1f, WOLF_HEAD}},
                     MUZZLE});
    // Ears and eyes.
    for (const float side : {1.0f, -1.0f}) {
        tubes.push_back({{{{side * 2.6f, 22.5f, -39.5f}, 1.8f, 1.0f, WOLF_HEAD},
                          {{side * 2.8f, 22.0f, -42.5f}, 1.1f, 0.6f, WOLF_HEAD},
                          {{side * 3.0f, 21.5f, -45.0f}, 0.1f, 0.1f, WOLF_HEAD}},
                         DARK});
        tubes.push_back({{{{side * 2.6f, 26.0f, -37.4f}, 0.1f, 0.1f, WOLF_HEAD},
                          {{side * 2.8f, 26.5f, -37.4f}, 0.8f, 0.7f, WOLF_HEAD},
                          {{side * 3.0f, 27.0f, -37.4f}, 0.1f, 0.1f, WOLF_HEAD}},
                         EYE});
    }
    // The tail, sloping down behind.
    tubes.push_back({{{{0, -20, -29}, 2.4f, 2.4f, WOLF_TAIL},
                      {{0, -26, -27}, 2.8f, 2.8f, WOLF_TAIL},
                      {{0, -32, -23}, 2.2f, 2.2f, WOLF_TAIL},
                      {{0, -35, -19}, 0.1f, 0.1f, WOLF_TAIL}},
                     DARK});
    // The legs: thigh or shoulder down to the joint, the shin to the paw.
    for (const uint32_t leg : {WOLF_FORE_L, WOLF_FORE_R, WOLF_HIND_L, WOLF_HIND_R}) {
        const FigureBoneDef &top = WOLF_SKELETON[leg], &joint = WOLF_SKELETON[leg + 1];
        const float x = top.pivot[0], y0 = top.pivot[1], y1 = joint.pivot[1];
        const bool hind = leg >= WOLF_HIND_L;
        tubes.push_back({{{{x, y0, -28}, 3.6f, hind ? 5.0f : 3.8f, leg},
                          {{x, y0 + (hind ? -0.5f : 0.5f), -20}, 2.8f, hind ? 3.6f : 2.8f, leg},
                          {{x, y1, joint.pivot[2]}, 1.9f, 2.0f, leg + 1},
                          {{x, y1 + (hind ? 0.5f : 0), -4}, 1.5f, 1.5f, leg + 1},
                          {{x, y1 + 1.0f, -2}, 2.0f, 2.4f, leg + 1},
                          {{x, y1 + 1.2f, 0}, 0.1f, 0.1f, leg + 1}},
                         FUR});
        // The paw a darker cap over the last rings.
        tubes.push_back({{{{x, y1 + 1.0f, -2.6f}, 2.1f, 2.5f, leg + 1},
                          {{x, y1 + 1.3f, -0.2f}, 2.2f, 2.6f, leg + 1},
                          {{x, y1 + 1.4f, 0.0f}, 0.1f, 0.1f, leg + 1}},
                         DARK});
    }
    return tubes;
}

std::vector<CreatureTube> SpiderTubes() {
    enum { BODY, ABDOMEN, LEGS, EYES };
    std::vector<CreatureTube> tubes;
    tubes.push_back({{{{0, -1, -8.5f}, 0.1f, 0.1f, SPIDER_BODY},
                      {{0, 0, -8.6f}, 2.8f, 2.2f, SPIDER_BODY},
                      {{0, 3, -9}, 4.2f, 3.0f, SPIDER_BODY},
                      {{0, 6, -9.2f}, 3.6f, 2.6f, SPIDER_BODY},
                      {{0, 8, -9.2f}, 2.0f, 1.6f, SPIDER_BODY},
                      {{0, 8.6f, -9.2f}, 0.1f, 0.1f, SPIDER_BODY}},
                     BODY});
    tubes.push_back({{{{0, -1.5f, -9.5f}, 0.1f, 0.1f, SPIDER_ABDOMEN},
                      {{0, -2.5f, -9.8f}, 3.5f, 3.2f, SPIDER_ABDOMEN},
                      {{0, -6, -10.5f}, 7.0f, 6.0f, SPIDER_ABDOMEN},
                      {{0, -11, -11}, 7.5f, 6.5f, SPIDER_ABDOMEN},
                      {{0, -15, -10.5f}, 5.0f, 4.5f, SPIDER_ABDOMEN},
                      {{0, -17.5f, -10}, 2.0f, 2.0f, SPIDER_ABDOMEN},
                      {{0, -18.2f, -10}, 0.1f, 0.1f, SPIDER_ABDOMEN}},
                     ABDOMEN});
    for (const float side : {1.0f, -1.0f}) {
        // Eyes high at the front, fangs below them.
        tubes.push_back({{{{side * 1.4f, 7.0f, -11.2f}, 0.1f, 0.1f, SPIDER_BODY},
                          {{side * 1.4f, 7.5f, -11.2f}, 0.9f, 0.9f, SPIDER_BODY},
                          {{side * 1.4f, 8.0f, -11.2f}, 0.1f, 0.1f, SPIDER_BODY}},
                         EYES});
        tubes.push_back({{{{side * 1.0f, 8.2f, -8.0f}, 0.9f, 0.9f, SPIDER_BODY},
                          {{side * 1.0f, 9.2f, -6.0f}, 0.6f, 0.6f, SPIDER_BODY},
                          {{side * 0.8f, 9.6f, -4.8f}, 0.1f, 0.1f, SPIDER_BODY}},
                         EYES});
    }
    for (uint32_t leg = 0; leg < SPIDER_LEGS; ++leg) {
        float hip[3], knee[3], foot[3];
        SpiderJoints(leg, hip, knee, foot);
        const uint32_t upper = SpiderUpper(leg);
        tubes.push_back({{RingAt(hip, knee, 0, 1.1f, upper), RingAt(hip, knee, 0.5f, 1.0f, upper),
                          RingAt(hip, knee, 1, 0.9f, upper + 1), RingAt(knee, foot, 0.5f, 0.7f, upper + 1),
                          RingAt(knee, foot, 0.95f, 0.35f, upper + 1), RingAt(knee, foot, 1, 0.1f, upper + 1)},
                         LEGS});
    }
    return tubes;
}

// The texel of a creature's texture at (x, y): cell (x / 16, y / 16) holds
// a paint, u across it the way round a tube (0.25 at the top of a lying
// tube, the front of an upright one), v along it.
uint32_t CreatureTexel(uint32_t kind, uint32_t x, uint32_t y) {
    const uint32_t half = CREATURE_TEXTURE_SIDE / 2, cell = x / half + 2 * (y / half);
    const float u = (float(x % half) + 0.5f) / float(half), v = (float(y % half) + 0.5f) / float(half);
    const float top = std::sin(TAU * u);
    // Fur and chitin: a fine grain of lighter and darker texels.
    const float grain = 0.9f + 0.2f * float(Mix(kind * 0x9E3779B1u ^ (x | y << 8)) & 0xFF) / 255.0f;
    const auto blend = [](uint32_t a, uint32_t b, float f) {
        uint32_t out = 0xFF000000;
        for (int shift : {0, 8, 16}) {
            const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
            out |= uint32_t(std::clamp(ca + f * (cb - ca), 0.0f, 255.0f)) << shift;
        }
        return out;
    };
    if (kind == CPS_WORLD_CREATURE_WOLF) {
        switch (cell) {
        case 0:  // grey fur, darker along the back, pale beneath
            return Shade(top > 0 ? blend(0xFF5E5850, 0xFF2E2A26, top) : blend(0xFF5E5850, 0xFFA89E8C, -top), grain);
        case 1:  // the dark of ears, tail and paws
            return Shade(0xFF34302C, grain);
        case 2:  // the muzzle, its nose black at the tip
            return v > 0.8f ? 0xFF141210 : Shade(blend(0xFF9A9288, 0xFF5A544E, std::max(0.0f, top)), grain);
        default:  // amber eyes, a dark pupil
            return std::fabs(u - 0.25f) < 0.12f && std::fabs(v - 0.5f) < 0.2f ? 0xFF0C0804 : 0xFFE0A028;
        }
    }
    switch (cell) {
    case 0:  // the body: dark brown, a sheen on top
        return Shade(blend(0xFF3A2A1C, 0xFF6A5238, std::max(0.0f, top) * 0.5f), grain);
    case 1:  // the abdomen: tan chevrons on its back, a red mark beneath
        if (top > 0.5f && uint32_t(v * 7) % 2 == 1 && std::fabs(u - 0.25f) < 0.1f + 0.08f * v)
            return Shade(0xFF9A6A34, grain);
        if (top < -0.6f && v > 0.35f && v < 0.6f)
            return 0xFFB01C14;
        return Shade(0xFF241A12, grain);
    case 2:  // banded legs
        return Shade(uint32_t(v * 6) % 2 ? 0xFF2A1E14 : 0xFF6A4A2A, grain);
    default:  // glossy black eyes and fangs, a glint
        return std::fabs(u - 0.2f) < 0.06f && std::fabs(v - 0.45f) < 0.08f ? 0xFFE8E0D8 : 0xFF140C0C;
    }
}

// A creature's geometry: each tube's rings around its path (a ring's plane
// across the path, its first radius across the path and the up, its second
// along the up or, on a path that runs up or down, along y), both windings
// drawn, one bone a ring.
MdlExpGeometry CreatureGeometry(const std::vector<CreatureTube> &tubes) {
    MdlCompPart part;
    part.twoSided = true;
    part.layerFlags = 0;  // painted: not dimmed by the model's colour
    MdlExpGeometry g = MdlCompPartGeometry(part);
    std::vector<SkinnedVertex> vertices;
    std::vector<uint16_t> indexes;
    const uint32_t around = CREATURE_SEGMENTS + 1;
    for (const CreatureTube &t : tubes) {
        const auto first = uint32_t(vertices.size()), rings = uint32_t(t.rings.size());
        const float cellU = float(t.paint % 2) / 2, cellV = float(t.paint / 2) / 2;
        for (uint32_t r = 0; r < rings; ++r) {
            const CreatureRing &ring = t.rings[r];
            const CreatureRing &prev = t.rings[r ? r - 1 : 0], &next = t.rings[std::min(r + 1, rings - 1)];
            float d[3] = {next.c[0] - prev.c[0], next.c[1] - prev.c[1], next.c[2] - prev.c[2]}, a[3], b[3];
            Normalize(d);
            const float up[3] = {0, 0, -1}, ahead[3] = {0, 1, 0};
            Cross(d, std::fabs(d[2]) < 0.9f ? up : ahead, a);
            Normalize(a);
            Cross(a, d, b);
            for (uint32_t k = 0; k < around; ++k) {
                const float angle = TAU * float(k) / float(CREATURE_SEGMENTS);
                const float c = std::cos(angle), si = std::sin(angle);
                SkinnedVertex x = {};
                for (int i = 0; i < 3; ++i) {
                    x.pos[i] = ring.c[i] + ring.ra * c * a[i] + ring.rb * si * b[i];
                    x.normal[i] = c * a[i] + si * b[i];
                }
                // Inside the cell by a texel's margin, so that no blend
                // reaches the next paint.
                x.uv[0] = cellU + (0.03f + 0.94f * float(k) / float(CREATURE_SEGMENTS)) / 2;
                x.uv[1] = cellV + (0.03f + 0.94f * float(r) / float(std::max(rings - 1, 1u))) / 2;
                x.bone = ring.bone;
                vertices.push_back(x);
            }
        }
        for (uint32_t r = 0; r + 1 < rings; ++r)
            for (uint32_t k = 0; k < CREATURE_SEGMENTS; ++k) {
                const auto p = uint16_t(first + r * around + k), q = uint16_t(p + 1), s = uint16_t(p + around),
                           e = uint16_t(s + 1);
                indexes.insert(indexes.end(), {p, e, q, p, s, e});
            }
    }
    PutSkinned(&g.geosets[0], vertices, indexes);
    return g;
}

struct CreatureDef {
    std::vector<FigureBoneDef> bones;
    CreaturePose (*pose)(uint32_t id, float p);
    std::vector<CreatureTube> (*tubes)();
    uint32_t head, body;  // the bones holding the head's and the body's points
    float headPoint[3];   // relative to the head bone's pivot
    float radius, height;
};

CreatureDef CreatureDefOf(uint32_t kind) {
    if (kind == CPS_WORLD_CREATURE_WOLF)
        return {std::vector<FigureBoneDef>(std::begin(WOLF_SKELETON), std::end(WOLF_SKELETON)),
                WolfPoseAt, WolfTubes, WOLF_HEAD, WOLF_HIPS, {0, 6, -3}, 16.0f, 48.0f};
    return {SpiderSkeleton(), SpiderPoseAt, SpiderTubes, SPIDER_BODY, SPIDER_BODY, {0, 5.5f, -3}, 16.0f, 20.0f};
}

// The creature's skeleton: its bones popping themselves, the head's and
// the body's points, each sequence a second on the clock (idle from 0, as
// the figure's), keyed from its poses, and the bounding cylinder.
MdlExpSkeleton CreatureSkeleton(const CreatureDef &def) {
    MdlExpSkeleton s = BonesOf(def.bones.data(), uint32_t(def.bones.size()), false);
    const auto bones = uint32_t(def.bones.size());
    std::vector<uint32_t> ids = {CPS_WORLD_SEQ_IDLE,   CPS_WORLD_SEQ_WALK, CPS_WORLD_SEQ_RUN, CPS_WORLD_SEQ_ATTACK,
                                 CPS_WORLD_SEQ_HIT,    CPS_WORLD_SEQ_DEATH, CPS_WORLD_SEQ_REST};
    std::vector<int32_t> times;
    std::vector<std::vector<float>> turns(bones);
    std::vector<float> offsets;
    s.sequences.clear();
    uint32_t start = 0;
    for (uint32_t id : ids) {
        MdlExpSequence q;
        q.id = id;
        q.start = start;
        q.end = start + 100000;
        start = q.end;
        for (uint32_t k = 0; k <= CREATURE_KEYS; ++k) {
            times.push_back(k < CREATURE_KEYS ? int32_t(q.start + (q.end - q.start) * k / CREATURE_KEYS)
                                              : int32_t(q.end - 1));
            const CreaturePose pose = def.pose(id, float(k) / float(CREATURE_KEYS));
            for (uint32_t b = 1; b < bones; ++b) {
                float quat[4];
                QuatOfTurns(pose.turn[b].data(), quat);
                turns[b].insert(turns[b].end(), quat, quat + 4);
            }
            offsets.insert(offsets.end(), pose.offset, pose.offset + 3);
        }
        s.sequences.push_back(q);
    }
    for (uint32_t b = 1; b < bones; ++b)
        AppendKept(&s.bones[b].rotTimes, &s.bones[b].rotations, times, turns[b], 4);
    AppendKept(&s.bones[1].posTimes, &s.bones[1].positions, times, offsets, 3);
    std::stable_sort(s.sequences.begin(), s.sequences.end(),
                     [](const MdlExpSequence &x, const MdlExpSequence &y) { return x.id < y.id; });
    // The points in bone order, each bone counting those it holds.
    struct Point {
        uint32_t bone, key;
        float at[3];
    };
    std::vector<Point> points = {{def.body, ACTION_POINT_BODY, {0, 0, 0}},
                                 {def.head, ACTION_POINT_HEAD, {def.headPoint[0], def.headPoint[1], def.headPoint[2]}}};
    std::stable_sort(points.begin(), points.end(), [](const Point &x, const Point &y) { return x.bone < y.bone; });
    for (const Point &p : points) {
        MdlExpSkeleton::ActionPoint ap;
        ap.key = p.key;
        ap.bone = p.bone;
        std::copy(p.at, p.at + 3, ap.position);
        s.actionPoints.push_back(ap);
        s.bones[p.bone].flags += 1u << BONE_POINTS_SHIFT;
    }
    s.cylinders.push_back(MdlExpSkeleton::Cylinder{0, def.radius, def.height, 0.0f});
    return s;
}

std::vector<uint8_t> CreatureFile(uint32_t kind,
                                  const std::vector<std::pair<uint32_t, std::u16string>> &creatureSounds) {
    const CreatureDef def = CreatureDefOf(kind);
    const CpsWorldCreature c = CpsWorldCreatureOf(kind);
    MdlExpSkeleton skeleton = CreatureSkeleton(def);
    const std::vector<std::pair<uint32_t, MdlBytes>> soundNames = PutSounds(&skeleton, creatureSounds);
    std::vector<std::pair<uint32_t, MdlBytes>> chunks = {
        {MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(CreatureGeometry(def.tubes()))},
        {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(skeleton)},
        {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({ArchivePath(c.textureFile)})}};
    chunks.insert(chunks.end(), soundNames.begin(), soundNames.end());
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL, chunks);
}

class CWorldWriter {
public:
    CWorldWriter(const CpsWorldOptions &options, std::vector<CpsWorldFile> *files)
        : m_options(options), m_data(CPS_WORLD_ROWS), m_files(files) {}

    // A figure's part looks like the body part its type dresses.
    static uint32_t LookOf(uint32_t type) {
        switch (type) {
        case COMPOSITE_TYPE_FACE_SEX0:
        case COMPOSITE_TYPE_FACE_SEX1:
            return LOOK_HEAD;
        case COMPOSITE_TYPE_HAIR_SEX0:
        case COMPOSITE_TYPE_HAIR_SEX1:
            return LOOK_HAIR;
        case COMPOSITE_TYPE_EMBLEM:
            return LOOK_EMBLEM;
        default:
            break;
        }
        // Body types and item classes by the component they fill.
        switch (ConstCompositeGetComponentSlot(type)) {
        case 2:
            return LOOK_HAT;
        case 3:
            return LOOK_TORSO;
        case 4:
            return LOOK_ARMS;
        case 5:
            return LOOK_LEGS;
        case 6:
            return LOOK_FEET;
        default:
            return LOOK_NONE;
        }
    }
    // A part: its entry, geometry files per sex (unless noGeometry) and the
    // texture slots in textureMask (bit t) per sex; `tint` varies a figure
    // part's painted texture among the choices of its type.
    CpsWorldPart Part(uint32_t type, uint32_t profession, uint32_t wordFlags, bool geometry, uint32_t textureMask,
                      int32_t blitSlot, uint32_t itemModel = 0, uint32_t tint = 0) {
        const uint32_t look = LookOf(type);
        CpsWorldPart p;
        p.type = type;
        const uint32_t index = m_parts++;
        std::vector<CpsDataFile> files;
        for (uint32_t sex = 0; sex < 2; ++sex) {
            const uint32_t slotBase = sex ? COMPOSITE_SLOT_GEOMETRY_SEX1 : COMPOSITE_SLOT_GEOMETRY_SEX0;
            if (geometry) {
                p.geometry[sex] = GEOMETRY_BASE + 2 * index + sex;
                if (m_options.figure && look != LOOK_NONE)
                    PutFigure(p.geometry[sex], index, sex, look);
                else
                    PutGeometry(p.geometry[sex], index, sex, blitSlot);
                files.push_back({slotBase, p.geometry[sex]});
            }
            for (uint32_t t = 0; t < 4; ++t) {
                if (!(textureMask & (1u << t)))
                    continue;
                p.texture[sex][t] = TEXTURE_BASE + index * TEXTURE_PART_STRIDE + sex * 0x10 + t * 2;
                files.push_back({slotBase + 1 + t, p.texture[sex][t]});
            }
            CpsWorldPartTextures(p, sex, m_options.fullTextures, m_options.lowTextures, m_files,
                                 m_options.textureFormat);
            if (m_options.figure && geometry && look != LOOK_NONE)
                PutFigureTexture(index, sex, look, tint);
        }
        if (itemModel)
            files.push_back({COMPOSITE_SLOT_ITEM_MODEL, itemModel});
        const uint32_t word = wordFlags | type << COMPOSITE_WORD_CLASS_SHIFT | profession << COMPOSITE_WORD_PROFESSION_SHIFT;
        p.id = AddEntry(word, files);
        return p;
    }

    uint32_t AddEntry(uint32_t word, const std::vector<CpsDataFile> &files) {
        uint32_t ids[COMPOSITE_FILE_SLOTS] = {};
        for (const CpsDataFile &f : files) {
            word |= 1u << f.slot;
            ids[f.slot] = f.fileId;
        }
        std::vector<uint32_t> present;
        for (uint32_t slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
            if (word & (1u << slot))
                present.push_back(ids[slot]);
        return m_data.AddRawEntry(word, present);
    }

    void PutGeometry(uint32_t fileId, uint32_t index, uint32_t sex, int32_t blitSlot) {
        MdlCompPart part;
        if (m_options.figure) {
            // Six bands of 12 from the feet up, a part's by its index; a
            // woman's figure a little narrower.
            const float width = sex ? 16.0f : 20.0f;
            part.upright = true;
            part.x0 = part.y0 = -width / 2 * 0.70710678f;
            part.z = -12.0f * float(index % 6);
            part.width = width;
            part.height = 12;
        } else {
            part.x0 = float(index) * 3.0f - 30.0f;
            part.y0 = float(sex) * 5.0f;
            part.z = 0;
            part.width = 2;
            part.height = 4;
        }
        part.blitSlot = blitSlot;
        part.twoSided = true;
        part.texture = ArchivePath(TEXTURE_BASE + index * TEXTURE_PART_STRIDE + sex * 0x10);
        PutModel(fileId, MdlCompPartFile(part, m_plain));
    }

    // A part's own skeleton: the figure's bones up to the last its rings use.
    static MdlExpSkeleton FigurePartBones(uint32_t look) {
        uint32_t last = 0;
        for (const Tube &t : FigureTubes(look, 0))
            for (const Ring &r : t.rings)
                last = std::max(last, FigureBoneOf(look, t.cx, r.h));
        return FigureBones(false, last + 1);
    }

    void PutFigure(uint32_t fileId, uint32_t index, uint32_t sex, uint32_t look) {
        PutModel(fileId, MdlwChunkFile(MDL_FILE_TYPE_MODEL,
                                       {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(FigureGeometry(look, sex))},
                                        {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(FigurePartBones(look))},
                                        {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({ArchivePath(FigureTextureFile(index, sex))})}}));
    }

    // The figure part's own texture: past the part's blit textures (slots
    // 0-3 at two resolutions fill 0x0-0x7 of the sex's 0x10).
    static uint32_t FigureTextureFile(uint32_t index, uint32_t sex) {
        return TEXTURE_BASE + index * TEXTURE_PART_STRIDE + sex * 0x10 + 0x8;
    }

    void PutFigureTexture(uint32_t index, uint32_t sex, uint32_t look, uint32_t tint) {
        constexpr uint32_t SIDE = 16;
        m_files->push_back({FigureTextureFile(index, sex), 0,
                            CpsWorldImageFile(SIDE, SIDE, [&](uint32_t x, uint32_t y) {
                                return FigureTexel(look, tint + sex, (float(x) + 0.5f) / SIDE, (float(y) + 0.5f) / SIDE);
                            })});
    }

    void PutModel(uint32_t fileId, std::vector<uint8_t> bytes) {
        m_files->push_back({fileId, MDL_STREAM_EXPANDED, std::move(bytes)});
    }

    void SetLists(uint32_t type, std::vector<uint16_t> ids) {
        for (uint32_t row = 0; row < CPS_WORLD_ROWS; ++row)
            for (uint32_t p = 0; p < COMPOSITE_PROFESSIONS; ++p)
                m_data.SetList(row, p, type, ids);
    }

    CpsWorldOptions m_options;
    CCpsDataWriter m_data;
    MdlExpSkeleton m_plain = PlainSkeleton();
    uint32_t m_parts = 0;
    std::vector<CpsWorldFile> *m_files;
};

}  // namespace

std::vector<const CpsWorldPart *> CpsWorld::Parts() const {
    std::vector<const CpsWorldPart *> out = {&skeleton, &skeletonAlt};
    for (const auto &sex : face)
        for (uint32_t c = 0; c < choices; ++c)
            out.push_back(&sex[c]);
    for (const auto &sex : hair)
        for (uint32_t c = 0; c < choices; ++c)
            out.push_back(&sex[c]);
    for (const CpsWorldPart &p : body)
        out.push_back(&p);
    for (const CpsWorldPart *p : {&emblem, &itemDyed, &itemOverlay, &itemNoGeometry, &itemDev, &itemOtherProfession,
                                 &itemModel, &itemNoFirstTexture})
        out.push_back(p);
    for (const auto &profession : starting)
        for (const CpsWorldPart &p : profession)
            if (p.id)
                out.push_back(&p);
    return out;
}

CpsWorldHeldItem CpsWorldHeldItemOf(uint32_t k) {
    CpsWorldHeldItem held;
    held.fileId = HELD_BASE + 2 * k;
    held.itemType = HELD_TYPES[k];
    held.profession = HELD_PROFESSIONS[k];
    return held;
}

CpsWorldCreature CpsWorldCreatureOf(uint32_t k) {
    CpsWorldCreature c;
    c.fileId = CREATURE_BASE + 2 * k;
    c.textureFile = c.fileId + 1;
    const CreatureDef def = CreatureDefOf(k);
    c.bones = uint32_t(def.bones.size());
    c.height = def.height;
    return c;
}

const CpsWorldHeldItem *CpsWorldStartingWeapon(const CpsWorld &world, uint32_t profession) {
    for (const CpsWorldHeldItem &held : world.held)
        if (held.fileId && held.profession == profession)
            return &held;
    return nullptr;
}

uint32_t CpsWorldTexel(uint32_t fileId, uint32_t x, uint32_t y) {
    const uint32_t h = Mix(fileId * 0x9E3779B1u ^ Mix((x / 4) | (y / 4) << 12));
    const uint32_t r = Expand5(h & 31), g = Expand6((h >> 5) & 63), b = Expand5((h >> 11) & 31);
    uint32_t a = 0xFF;
    if (CpsWorldIsMaskFile(fileId)) {
        static constexpr uint32_t ALPHAS[3] = {0x00, 0x80, 0xFF};
        a = ALPHAS[(h >> 16) % 3];
    }
    return a << 24 | r << 16 | g << 8 | b;
}

bool CpsWorldIsMaskFile(uint32_t fileId) {
    if (fileId < TEXTURE_BASE || fileId >= GEOMETRY_BASE)
        return false;
    const uint32_t slot = ((fileId - TEXTURE_BASE) >> 1) & 7;
    return slot == 1 || slot == 3;
}

std::vector<uint8_t> CpsWorldImageFile(uint32_t width, uint32_t height,
                                       const std::function<uint32_t(uint32_t x, uint32_t y)> &texel,
                                       GrFormat format) {
    const Coord2u dims{width, height};
    const uint32_t levels = GrImageCalcLevelCount(dims);
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
        auto *p = static_cast<uint32_t *>(bits[l]);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                p[y * w + x] = texel(x << l, y << l);
    }
    if (format != GR_FORMAT_ARGB8888) {
        ImgBits coded = GrImageAlloc(format, dims, levels, nullptr);
        GrImageBlt(coded, nullptr, format, bits, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
        GrImageFree(bits);
        bits = coded;
    }
    TArray<uint8_t> out;
    std::vector<uint8_t> bytes;
    if (GrImageWrite(&out, u"part.dds", bits, nullptr, format, dims, levels))
        bytes.assign(out.Ptr(), out.Ptr() + out.Count());
    GrImageFree(bits);
    out.Free();
    return bytes;
}

void CpsWorldTextureDims(uint32_t t, uint32_t resolution, uint32_t dims[2]) {
    const uint32_t *full = t < 2 ? CPS_WORLD_ARMOR_DIMS : CPS_WORLD_SKIN_DIMS;
    dims[0] = full[0] >> (resolution ? 1 : 0);
    dims[1] = full[1] >> (resolution ? 1 : 0);
}

void CpsWorldPartTextures(const CpsWorldPart &part, uint32_t sex, bool full, bool low,
                          std::vector<CpsWorldFile> *files, GrFormat format) {
    for (uint32_t t = 0; t < 4; ++t) {
        const uint32_t f = part.texture[sex][t];
        if (!f)
            continue;
        for (uint32_t resolution = 0; resolution < 2; ++resolution) {
            if (!(resolution ? low : full))
                continue;
            uint32_t dims[2];
            CpsWorldTextureDims(t, resolution, dims);
            const uint32_t id = f + resolution;
            files->push_back({id, 0, CpsWorldImageFile(dims[0], dims[1], [id](uint32_t x, uint32_t y) {
                                  return CpsWorldTexel(id, x, y);
                              }, format)});
        }
    }
}

CpsWorld CpsWorldWrite(const CpsWorldOptions &options, std::vector<CpsWorldFile> *files) {
    CpsWorld w;
    CWorldWriter out(options, files);
    w.dataFileId = options.dataFileId;

    w.skeletonFile = GEOMETRY_BASE - 2;
    out.PutModel(w.skeletonFile, SkeletonFile(options));
    w.skeletonAltFile = w.skeletonFile;
    if (!options.sharedSkeleton) {
        w.skeletonAltFile = GEOMETRY_BASE - 1;
        out.PutModel(w.skeletonAltFile, SkeletonFile(options));
    }
    const auto skeletonPart = [&](uint32_t type, uint32_t file) {
        CpsWorldPart p;
        p.type = type;
        p.geometry[0] = p.geometry[1] = file;
        p.id = out.AddEntry(type << COMPOSITE_WORD_CLASS_SHIFT,
                            {{COMPOSITE_SLOT_GEOMETRY_SEX0, file}, {COMPOSITE_SLOT_GEOMETRY_SEX1, file}});
        return p;
    };
    w.skeleton = skeletonPart(COMPOSITE_TYPE_SKELETON, w.skeletonFile);
    w.skeletonAlt = skeletonPart(COMPOSITE_TYPE_SKELETON_ALT, w.skeletonAltFile);

    constexpr uint32_t T0 = 1, T1 = 2, T2 = 4, T3 = 8;
    w.choices = std::clamp(options.choices, 1u, CPS_WORLD_MAX_CHOICES);
    for (uint32_t sex = 0; sex < 2; ++sex)
        for (uint32_t c = 0; c < w.choices; ++c) {
            w.face[sex][c] = out.Part(sex ? COMPOSITE_TYPE_FACE_SEX1 : COMPOSITE_TYPE_FACE_SEX0, 0, 0, true,
                                      T0 | T2, 0, 0, c);
            w.hair[sex][c] = out.Part(sex ? COMPOSITE_TYPE_HAIR_SEX1 : COMPOSITE_TYPE_HAIR_SEX0, 0, 0, true,
                                      T0 | T1, 1, 0, c);
        }
    for (uint32_t i = 0; i < 4; ++i)
        w.body[i] = out.Part(3 + i, 0, 0, true, T0 | T2 | T3, 1);
    w.emblem = out.Part(COMPOSITE_TYPE_EMBLEM, 0, 0, true, T0, 2);

    const uint32_t P = CPS_WORLD_PROFESSION;
    w.itemDyed = out.Part(15, P, 0, true, T0 | T1 | T2 | T3, 1);
    w.itemOverlay = out.Part(16, P, COMPOSITE_WORD_OVERLAY, true, T0, 1);
    w.itemNoGeometry = out.Part(14, P, 0, false, T0, 1);
    w.itemDev = out.Part(18, P, COMPOSITE_WORD_DEV, true, T0, 1);
    w.itemOtherProfession = out.Part(15, CPS_WORLD_OTHER_PROFESSION, 0, true, T0, 1);
    w.itemNoFirstTexture = out.Part(18, P, 0, true, T0 | T3, 1);

    // The item with a prebuilt model: geometry and texture like the others,
    // and a plain model file in slot 10.
    w.itemModelFile = GEOMETRY_BASE + 0x800;
    {
        MdlCompPart part;
        part.width = 4;
        part.height = 4;
        part.twoSided = true;
        out.PutModel(w.itemModelFile, MdlCompPartFile(part, PlainSkeleton()));
    }
    w.itemModel = out.Part(17, P, 0, true, T0, 1, w.itemModelFile);

    if (options.figure)
        for (uint32_t k = 0; k < CPS_WORLD_HELD_ITEMS; ++k) {
            CpsWorldHeldItem &held = w.held[k];
            held = CpsWorldHeldItemOf(k);
            out.PutModel(held.fileId, HeldItemFile(k, HELD_TEXTURE, options.heldSounds));
        }
    if (options.figure)
        files->push_back({HELD_TEXTURE, 0, CpsWorldImageFile(HELD_TEXTURE_SIDE, HELD_TEXTURE_SIDE, [](uint32_t x, uint32_t y) {
                              return HELD_PAINTS[(x * 2 / HELD_TEXTURE_SIDE) + 2 * (y * 2 / HELD_TEXTURE_SIDE)];
                          })});

    if (options.figure)
        for (uint32_t k = 0; k < CPS_WORLD_CREATURES; ++k) {
            w.creatures[k] = CpsWorldCreatureOf(k);
            out.PutModel(w.creatures[k].fileId, CreatureFile(k, options.creatureSounds));
            files->push_back({w.creatures[k].textureFile, 0,
                              CpsWorldImageFile(CREATURE_TEXTURE_SIDE, CREATURE_TEXTURE_SIDE,
                                                [k](uint32_t x, uint32_t y) { return CreatureTexel(k, x, y); })});
        }

    out.SetLists(COMPOSITE_TYPE_SKELETON, {uint16_t(w.skeleton.id)});
    out.SetLists(COMPOSITE_TYPE_SKELETON_ALT, {uint16_t(w.skeletonAlt.id)});
    // The starting armour: one class per piece, the profession's own.
    static constexpr uint32_t STARTING_CLASSES[CPS_WORLD_STARTING_PIECES] = {15, 16, 14, 18, 15};
    if (options.startingItems)
        for (uint32_t profession = 1; profession < CPS_WORLD_PROFESSIONS; ++profession)
            for (uint32_t piece = 0; piece < CPS_WORLD_STARTING_PIECES; ++piece)
                w.starting[profession][piece] = out.Part(STARTING_CLASSES[piece], profession, 0, true, T0, 1);

    const auto ids = [&w](const CpsWorldPart(&parts)[CPS_WORLD_MAX_CHOICES]) {
        std::vector<uint16_t> list;
        for (uint32_t c = 0; c < w.choices; ++c)
            list.push_back(uint16_t(parts[c].id));
        return list;
    };
    out.SetLists(COMPOSITE_TYPE_FACE_SEX0, ids(w.face[0]));
    out.SetLists(COMPOSITE_TYPE_FACE_SEX1, ids(w.face[1]));
    out.SetLists(COMPOSITE_TYPE_HAIR_SEX0, ids(w.hair[0]));
    out.SetLists(COMPOSITE_TYPE_HAIR_SEX1, ids(w.hair[1]));
    for (uint32_t i = 0; i < 4; ++i)
        out.SetLists(3 + i, {uint16_t(w.body[i].id)});
    out.SetLists(COMPOSITE_TYPE_EMBLEM, {uint16_t(w.emblem.id)});

    files->push_back({w.dataFileId, 0, out.m_data.Bytes()});
    return w;
}

