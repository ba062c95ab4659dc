// Posing: the bones' key tracks read at the play times, blended between two
// poses or with deformers, composed down the bone list into one matrix per
// bone for the skinned geosets; and what hangs on bones: lights, action
// points with their linked models, particle emitters and streak ends.
//
// The walk composes on a stack of its own rather than on the graphics
// core's world stack: file data decides its depth, and the core's stack is
// bounded. The world stack is only loaded for the calls that read it.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grmatrix.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A bone's flags hold its action point count in bits 8 to 12, so one bone carries at most 31.
// Flags of 0x300 mean three.
constexpr uint32_t BONE_AP_SHIFT = 8;
constexpr uint32_t BONE_AP_MASK = 0x1F;
constexpr uint32_t BONE_LIGHT = 0x4000000;
// Such a bone still moves its children, lights and action points but takes no transform slot, so
// slot numbers can fall behind bone numbers.
constexpr uint32_t BONE_NO_SLOT = 0x10000000;
constexpr uint32_t BONE_BILLBOARD = 0x40000000;
constexpr uint32_t BONE_BILLBOARD_UPRIGHT = 0x80000000;

// Byte offset of a light record's three floats, read as a direction or a position depending on the
// record's first byte.
constexpr uint32_t LIGHT_VECTOR_OFFSET = 16;

// One key block of a track: count times, then count values.
struct Keys {
    // A count of zero marks an empty block, and callers test it before searching. The pointers
    // look into the bone's track and own nothing.
    uint32_t count = 0;
    const uint8_t *times = nullptr;
    const uint8_t *values = nullptr;
};

// Reads i32 times that may sit unaligned in the record's copy.
struct ByteTimes {
    const uint8_t *p;
    int32_t operator[](uint32_t i) const { return MdlReadI32(p + 4 * size_t(i)); }
};
struct WordTimes {
    const int32_t *p;
    int32_t operator[](uint32_t i) const { return p[i]; }
};

// Needs at least two increasing times. The index is at most count - 2, so callers can read the
// value at index + 1 unchecked. With times 0, 100, 200, a t of 150 gives index 1 and fraction 0.5,
// and a t of 250 gives index 1 and fraction 1.
template <class Times>
void KeySearch(Times times, uint32_t count, int32_t t, uint32_t *index, float *fraction) {
    if (t <= times[0]) {
        *index = 0;
        *fraction = 0;
        return;
    }
    // Past the end the last pair is returned with fraction 1, not the last key with fraction 0,
    // which would send the caller's second read beyond the values.
    if (t >= times[count - 1]) {
        *index = count - 2;
        *fraction = 1;
        return;
    }
    uint32_t lo = 0, hi = count - 1;  // times[lo] <= t < times[hi]
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (times[mid] <= t)
            lo = mid;
        else
            hi = mid;
    }
    // Equal times would divide by zero below. The differences are taken in 64 bits because two
    // int32 times can lie further apart than an int32 holds.
    ASSERTMSG(times[lo + 1] > times[lo], "keyTimes[lo+1]>keyTimes[lo]");
    *index = lo;
    *fraction = float(int64_t(t) - times[lo]) / float(int64_t(times[lo + 1]) - times[lo]);
}

// Play time moves forward a frame at a time, so the key pair found last
// time, or the next one, nearly always holds t. Keys strictly increase, so
// the pair holding t is unique and the result is the binary search's.
template <class Times>
void KeySearchFrom(Times times, uint32_t count, int32_t t, uint32_t *hint, uint32_t *index, float *fraction) {
    // The hint may come from another sequence's track, so it is checked against this count before
    // use. A stale one costs a full search, not a wrong result.
    uint32_t lo = *hint;
    if (lo < count - 1) {
        int32_t a = times[lo], b = times[lo + 1];
        // Looks one pair ahead; lo < count - 2 keeps lo + 1 inside the track. With times 0, 100,
        // 200, 300 and a hint of 0, a t of 150 moves to the pair 100, 200 and gives fraction 0.5.
        if (t >= b && lo < count - 2) {
            ++lo;
            a = b;
            b = times[lo + 1];
        }
        // A t before the first key or at or past the last one fails this test, and KeySearch does
        // the clamping.
        if (a <= t && t < b) {
            *index = lo;
            *fraction = float(int64_t(t) - a) / float(int64_t(b) - a);
            return;
        }
    }
    KeySearch(times, count, t, index, fraction);
    *hint = *index;
}

// The loader lets only empty tracks and tracks of two or more increasing
// keys through, so the search never sees one key. hint may be null.
void Search(const Keys &k, int32_t t, uint32_t *hint, uint32_t *i, float *f) {
    ASSERTMSG(k.count >= 2, "keyCount >= 2");
    if (hint)
        KeySearchFrom(ByteTimes{k.times}, k.count, t, hint, i, f);
    else
        KeySearch(ByteTimes{k.times}, k.count, t, i, f);
}

// Runs for every rotation key pair and pose blend: kept inline.
[[gnu::always_inline]] inline void QuatBlend(const float q0[4], const float q1[4], float f, float out[4]) {
    const float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    // q and -q are the same rotation, so a negative dot product flips the second one and the blend
    // takes the shorter way round.
    const float s = d < 0 ? -1.0f : 1.0f;
    // Built in a local, so out may be one of the inputs.
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = (1 - f) * q0[c] + (f * s) * q1[c];
    // A linear mix of unit quaternions is shorter than unit length and must be rescaled, or
    // ModelQuatMatrix would yield a skewed matrix. For unit inputs and f from 0 to 1, n does not
    // drop below 0.5, apart from rounding.
    const float n = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
    float k;
    if (n >= 0.9f && n <= 1.1f) {
        const float a = 3 - n;
        // The two steps multiplied out, with 0.0625 as the 1/16 they leave. For n = 0.9, a is 2.1
        // and k comes to 1.05407, against an exact 1.05409.
        k = a * (12 - n * a * a) * 0.0625f;  // two Newton steps of 1/sqrt(n) from 1
    } else {
        k = 1 / std::sqrt(n);
    }
    for (int c = 0; c < 4; ++c)
        out[c] = k * r[c];
}

// Linear interpolation between 12-byte keys, used for translation and scale. The track must not be
// empty.
void Vec3Value(const Keys &k, int32_t t, uint32_t *hint, float out[3]) {
    uint32_t i;
    float f;
    Search(k, t, hint, &i, &f);
    const uint8_t *a = k.values + 12 * size_t(i);
    for (int c = 0; c < 3; ++c) {
        const float v0 = MdlReadF32(a + 4 * c), v1 = MdlReadF32(a + 12 + 4 * c);
        out[c] = v0 + f * (v1 - v0);
    }
}

// Keys are 16 bytes in x, y, z, w order, the order ModelQuatMatrix takes.
void QuatValue(const Keys &k, int32_t t, uint32_t *hint, float out[4]) {
    uint32_t i;
    float f;
    Search(k, t, hint, &i, &f);
    const uint8_t *a = k.values + 16 * size_t(i);
    float q0[4], q1[4];
    for (int c = 0; c < 4; ++c) {
        q0[c] = MdlReadF32(a + 4 * c);
        q1[c] = MdlReadF32(a + 16 + 4 * c);
    }
    QuatBlend(q0, q1, f, out);
}

// A bone's three blocks: translation, rotation, scale.
struct BoneKeys {
    Keys k[3];
};

// The track starts with three 16-bit counts, then each block's times and values follow without
// gaps. For counts 2, 0, 3 the translation times start at byte 6 and its values at 14; the empty
// rotation block takes no room, so the scale times start at 38 and its values at 50.
BoneKeys ReadBoneKeys(const MdlBone &b) {
    static constexpr uint32_t s_valueBytes[3] = {12, 16, 12};
    BoneKeys out;
    const uint8_t *at = b.track + 6;
    for (int i = 0; i < 3; ++i) {
        Keys &k = out.k[i];
        k.count = MdlRead16(b.track + 2 * i);
        k.times = at;
        k.values = at + 4 * size_t(k.count);
        at = k.values + s_valueBytes[i] * size_t(k.count);
    }
    return out;
}

// Both run for every bone of every posed model each frame: in place, with
// the graphics core's arithmetic (GrMatrixTranslateBefore and
// GrMatrixMultiplyRowsRight) but without its copies of the whole matrix.
void TranslateBy(GrMatrix *m, const float v[3]) {
    for (int i = 0; i < 3; ++i)
        m->m[i][3] = m->m[i][0] * v[0] + m->m[i][1] * v[1] + m->m[i][2] * v[2] + m->m[i][3];
}

// Scales the columns, so points are scaled before the rest of the matrix acts on them and the
// bone's position stays put.
void ScaleBy(GrMatrix *m, const float s[3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m->m[r][c] *= s[c];
    // Comparing neighbouring axes is enough, as s[0] and s[2] can only differ if one of these
    // does. A scale of 1, 1, 1.02 gives 0.0004 and counts as non-uniform. The flag is added and
    // not cleared here, so children composed on this matrix inherit it.
    const float a = s[0] - s[1], b = s[1] - s[2];
    m->flags |= GR_MATRIX_SCALE | (a * a + b * b >= 0.0001f ? GR_MATRIX_NON_UNIFORM_SCALE : 0);
}

// Multiplies by rotation and translation in one go. The translation acts in the axes from before
// the rotation, which is why p can hold the pivot.
void RotateBy(GrMatrix *m, const float q[4], const float p[3]) {
    float rows[3][4];
    ModelQuatMatrix(q, p, rows);
    for (int i = 0; i < 3; ++i) {
        // The whole row is read first because the products are written back over it.
        const float a0 = m->m[i][0], a1 = m->m[i][1], a2 = m->m[i][2], a3 = m->m[i][3];
        for (int j = 0; j < 3; ++j)
            m->m[i][j] = a0 * rows[0][j] + a1 * rows[1][j] + a2 * rows[2][j];
        m->m[i][3] = a0 * rows[0][3] + a1 * rows[1][3] + a2 * rows[2][3] + a3;
    }
    m->flags |= GR_MATRIX_ROTATION;
}

// The rotation stripped, per-axis scale and translation kept, then the
// view's billboard rotation.
void Billboard(GrMatrix *m, uint32_t flags) {
    // With a uniform scale of 2 each row has length 2 whatever the rotation, so the diagonal keeps
    // the size and loses the turn. The fourth column is left alone.
    for (int r = 0; r < 3; ++r) {
        const float len = std::sqrt(m->m[r][0] * m->m[r][0] + m->m[r][1] * m->m[r][1] + m->m[r][2] * m->m[r][2]);
        for (int c = 0; c < 3; ++c)
            m->m[r][c] = r == c ? len : 0.0f;
    }
    m->flags &= ~(GR_MATRIX_ROTATION | GR_MATRIX_SHEAR);
    float rows[3][4];
    ModelGetBillboardRotation((flags & BONE_BILLBOARD_UPRIGHT) != 0, rows);
    GrMatrixMultiplyRowsRight(m, m, rows[0], rows[1], rows[2], GR_MATRIX_ROTATION);
}

// h: the bone's three hints for this pose, or null.
uint32_t *HintOf(uint32_t *h, int block) {
    // Keeps a null a null, so that Search falls back to the plain search instead of following an
    // offset from it.
    return h ? h + block : nullptr;
}

// Composes pivot plus translation, rotation, billboard, then scale. ModelPose later moves back by
// the pivot, so rotation and scale act about it, and a bone with no keys and no billboard bits
// leaves its parent's matrix as it was, rounding aside.
void BoneOnePose(GrMatrix *m, const MdlBone &b, int32_t t, uint32_t *h) {
    const BoneKeys k = ReadBoneKeys(b);
    float p[3] = {b.pivot[0], b.pivot[1], b.pivot[2]};
    if (k.k[0].count) {
        float v[3];
        Vec3Value(k.k[0], t, HintOf(h, 0), v);
        for (int c = 0; c < 3; ++c)
            p[c] += v[c];
    }
    if (k.k[1].count) {
        float q[4];
        QuatValue(k.k[1], t, HintOf(h, 1), q);
        RotateBy(m, q, p);
    } else {
        TranslateBy(m, p);
    }
    // Comes after the keyed rotation, which it discards, and before the keyed scale, which then
    // acts along the billboard's axes.
    if (b.flags & (BONE_BILLBOARD | BONE_BILLBOARD_UPRIGHT))
        Billboard(m, b.flags);
    if (k.k[2].count) {
        float s[3];
        Vec3Value(k.k[2], t, HintOf(h, 2), s);
        ScaleBy(m, s);
    }
}

// b2 null: a bone the other skeleton lacks, which adds no keys.
void BoneTwoPoses(GrMatrix *m, const MdlBone &b1, int32_t t1, const MdlBone *b2, int32_t t2, float r, uint32_t *h1,
                  uint32_t *h2) {
    // r is the weight of the second pose. Pivot and flags come from b1 alone; with b2 null, k2
    // keeps its zero counts and the second pose counts as the rest pose.
    const BoneKeys k1 = ReadBoneKeys(b1);
    BoneKeys k2;
    if (b2)
        k2 = ReadBoneKeys(*b2);
    float p[3] = {b1.pivot[0], b1.pivot[1], b1.pivot[2]};
    float v[3];
    // A missing translation counts as zero. If only the first pose moves the bone by 4 and r is
    // 0.25, the bone moves by 3.
    if (k1.k[0].count) {
        Vec3Value(k1.k[0], t1, HintOf(h1, 0), v);
        for (int c = 0; c < 3; ++c)
            p[c] += (1 - r) * v[c];
    }
    if (k2.k[0].count) {
        Vec3Value(k2.k[0], t2, HintOf(h2, 0), v);
        for (int c = 0; c < 3; ++c)
            p[c] += r * v[c];
    }
    if (k1.k[1].count || k2.k[1].count) {
        // Starting from the identity lets a pose without rotation keys pull the other one back
        // towards no rotation.
        float q1[4] = {0, 0, 0, 1}, q2[4] = {0, 0, 0, 1}, q[4];
        if (k1.k[1].count)
            QuatValue(k1.k[1], t1, HintOf(h1, 1), q1);
        if (k2.k[1].count)
            QuatValue(k2.k[1], t2, HintOf(h2, 1), q2);
        QuatBlend(q1, q2, r, q);
        RotateBy(m, q, p);
    } else {
        TranslateBy(m, p);
    }
    if (b1.flags & (BONE_BILLBOARD | BONE_BILLBOARD_UPRIGHT))
        Billboard(m, b1.flags);
    if (k1.k[2].count || k2.k[2].count) {
        // A missing scale counts as 1, not 0, or the bone would shrink during the blend. Scales of
        // 2 and none at r = 0.5 give 1.5.
        float s1[3] = {1, 1, 1}, s2[3] = {1, 1, 1}, s[3];
        if (k1.k[2].count)
            Vec3Value(k1.k[2], t1, HintOf(h1, 2), s1);
        if (k2.k[2].count)
            Vec3Value(k2.k[2], t2, HintOf(h2, 2), s2);
        for (int c = 0; c < 3; ++c)
            s[c] = (1 - r) * s1[c] + r * s2[c];
        ScaleBy(m, s);
    }
}

const MdlBone *BoneOf(const CModelSkeleton *s, uint32_t b) {
    return s && b < s->m_bones.size() ? &s->m_bones[b] : nullptr;
}

void Direction(float out[3], const GrMatrix &m, float x, float y, float z) {
    const float v[3] = {x, y, z};
    GrMatrixRotateVector(out, &m, v);
}

void LoadWorld(const GrMatrix &m) {
    GrTransformLoad(GR_TRANSFORM_WORLD, &m);
}

// The number of transform slots the graphics model has; callers check it before they touch a slot.
uint32_t TransformCount(HGrModel model) {
    return uint32_t(IGrModelFromHandle(model)->m_combiner.m_worldToCombined.size());
}

uint32_t StreakAp(const CModelGeometry *g, uint32_t i) {
    return MdlRead32(g->m_streaks + size_t(MDL_STREAK_BYTES) * i + MDL_STREAK_AP_A_OFFSET);
}

uint32_t EmitterAp(const CModelGeometry *g, uint32_t i) {
    return MdlRead32(g->m_emitters.data() + size_t(MDL_EMITTER_BYTES) * i + MDL_EMITTER_AP_OFFSET);
}

// The cursors of one pass over the bones. They only move forward, so lights must be stored in bone
// order, emitters and streak ends in action point order, and deformers sorted by bone.
struct Walk {
    CModel *m;
    const CModelGeometry *g;
    uint32_t slot = 0, light = 0, ap = 0, emitter = 0, streak = 0, deformer = 0;
    uint32_t slotLimit = 0, effectSlotLimit = 0;

    void PlaceActionPoints(const GrMatrix &M, uint32_t count);
    void PlaceEmitters(const GrMatrix &M, uint32_t apIndex, const float position[3]);
    void PlaceStreaks(const GrMatrix &M, uint32_t apIndex);
};

// M is the bone's matrix before the pivot is taken off, so the stored positions are relative to
// the pivot. The cursor carries on from bone to bone: after a bone with two points, the next
// bone's first is number 2.
void Walk::PlaceActionPoints(const GrMatrix &M, uint32_t count) {
    const CModelSkeleton *s = m->m_skel;
    for (uint32_t n = 0; n < count && ap < m->m_actionPoints.size() && ap < s->m_actionPointCount; ++n, ++ap) {
        const uint8_t *def = s->m_actionPoints + size_t(MDL_ACTION_POINT_BYTES) * ap;
        float pos[3];
        for (int c = 0; c < 3; ++c)
            pos[c] = MdlReadF32(def + 4 + 4 * c);
        GrMatrix at = M;
        TranslateBy(&at, pos);
        ModelActionPoint &rec = m->m_actionPoints[ap];
        if (rec.links) {
            for (CModel *linked : *rec.links) {
                // A linked model with this flag gets its position and axes in M's target space.
                // Any other gets the full matrix in its slot 0, and its position field holds the
                // offset from the bone's pivot.
                if (linked->m_flags & MODEL_FLAG_LINK_PLACED) {
                    GrMatrixTransformPoint(linked->m_position, &M, pos);
                    Direction(linked->m_forward, M, 0, 1, 0);
                    Direction(linked->m_up, M, 0, 0, -1);
                    linked->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
                    if (linked->m_impostor)
                        ImpostorSetPlacement(linked->m_impostor, linked->m_position, linked->m_forward,
                                             linked->m_up);
                } else {
                    if (linked->m_grModel && TransformCount(linked->m_grModel)) {
                        // GrModelSetTransform takes its matrix from the top of the world stack, so
                        // the load has to come first.
                        LoadWorld(at);
                        GrModelSetTransform(linked->m_grModel, 0);
                    }
                    std::memcpy(linked->m_position, pos, sizeof(pos));
                }
            }
        }
        GrMatrixTransformPoint(rec.position, &M, pos);
        Direction(rec.direction, M, 0, 1, 0);
        rec.key = MdlRead32(def);
        PlaceEmitters(M, ap, pos);
        PlaceStreaks(M, ap);
    }
}

// Takes the run of emitters that name this action point and stops at the first that doesn't.
// Skipped entries still move the cursor, or one bad cloud index would block the emitters after it.
void Walk::PlaceEmitters(const GrMatrix &M, uint32_t apIndex, const float position[3]) {
    for (; emitter < g->m_emitterCount && EmitterAp(g, emitter) == apIndex; ++emitter) {
        const uint32_t cloud = g->m_emitterCloud[emitter];
        if (cloud >= m->m_clouds.size())
            continue;
        const int32_t bone = MdlReadI32(g->m_sClouds + size_t(MDL_CLOUD_BYTES) * cloud + 4);
        // Slot m_neededTransforms is the one ModelPose leaves out of the walk when the geometry
        // has a root bone; the other clouds are tied to slot 0.
        const uint32_t relativeTo = bone == -1 ? g->m_neededTransforms : 0;
        if (relativeTo >= TransformCount(m->m_grModel))
            continue;
        GrMatrix at = M;
        TranslateBy(&at, position);
        LoadWorld(at);
        // The push keeps the emitter's matrix underneath while the slot's transform is loaded, and
        // the inverse pop balances it before the cloud call.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelLoadTransform(m->m_grModel, relativeTo);
        GrTransformPopInverse(GR_TRANSFORM_WORLD);
        GrCloudSetEmitterTransform(m->m_clouds[cloud].cloud, g->m_emitterRank[emitter]);
    }
}

void Walk::PlaceStreaks(const GrMatrix &M, uint32_t apIndex) {
    for (; streak < g->m_streakCount && StreakAp(g, streak) == apIndex; ++streak) {
        // Skips a streak end whose state block isn't fully allocated, since the copy below would
        // write outside the vector.
        if (m->m_streakEmitterStates.size() < size_t(MDL_STREAK_STATE_WORDS) * (streak + 1))
            continue;
        const uint8_t *def = g->m_streaks + size_t(MDL_STREAK_BYTES) * streak;
        float v[2][3], turned[2][3];
        for (int c = 0; c < 3; ++c) {
            v[0][c] = MdlReadF32(def + MDL_STREAK_OFFSET_OFFSET + 4 * c);
            v[1][c] = MdlReadF32(def + MDL_STREAK_DIRECTION_OFFSET + 4 * c);
        }
        // Both vectors are only rotated, so the offset stays relative to the action point. They
        // fill words 1 to 6 of the state block, and word 0 is left as it is.
        GrMatrixRotateVector(turned[0], &M, v[0]);
        GrMatrixRotateVector(turned[1], &M, v[1]);
        std::memcpy(&m->m_streakEmitterStates[size_t(MDL_STREAK_STATE_WORDS) * streak + 1], turned, sizeof(turned));
    }
}

// Kept between calls so its memory is reused. As all models share it, ModelPose must not be
// entered again while a walk is running.
std::vector<GrMatrix> s_stack;

}  // namespace

void ModelKeySearch(const int32_t *times, uint32_t count, int32_t t, uint32_t *index, float *fraction) {
    ASSERTMSG(count >= 2, "keyCount >= 2");
    KeySearch(WordTimes{times}, count, t, index, fraction);
}

void ModelKeySearchBytes(const uint8_t *times, uint32_t count, int32_t t, uint32_t *index, float *fraction) {
    ASSERTMSG(count >= 2, "keyCount >= 2");
    KeySearch(ByteTimes{times}, count, t, index, fraction);
}

void ModelQuatBlend(const float q0[4], const float q1[4], float f, float out[4]) {
    QuatBlend(q0, q1, f, out);
}

// Needs a unit quaternion. The signs are those of the transpose of the usual column-vector matrix:
// with z = w = 0.7071, rows[0][1] is 1 and rows[1][0] is -1, so a column vector along y turns to
// x.
void ModelQuatMatrix(const float q[4], const float translation[3], float rows[3][4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    rows[0][0] = 1 - 2 * (y * y + z * z);
    rows[0][1] = 2 * (x * y + w * z);
    rows[0][2] = 2 * (x * z - w * y);
    rows[0][3] = translation[0];
    rows[1][0] = 2 * (x * y - w * z);
    rows[1][1] = 1 - 2 * (x * x + z * z);
    rows[1][2] = 2 * (y * z + w * x);
    rows[1][3] = translation[1];
    rows[2][0] = 2 * (x * z + w * y);
    rows[2][1] = 2 * (y * z - w * x);
    rows[2][2] = 1 - 2 * (x * x + y * y);
    rows[2][3] = translation[2];
}

// ratio is the weight of the previous sequence's pose: 0 shows only the playing one.
void ModelPose(CModel *m, float ratio) {
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !m->m_grModel || !m->m_play.sequence)
        return;
    const CModelSkeleton *s1 = ModelSequenceSkeleton(m, m->m_play.sequence);
    const CModelSkeleton *s2 = s1;
    if (ratio != 0 && m->m_prevPlay.sequence)
        s2 = ModelSequenceSkeleton(m, m->m_prevPlay.sequence);
    if (!s1 || !s2) {
        // Checked at build for the lineage the file names; a member that
        // failed to load leaves the model in its last pose.
        return;
    }
    // With no previous sequence there is nothing to blend out, so the cheaper single pose path is
    // taken.
    if (s2 == s1 && !m->m_prevPlay.sequence)
        ratio = 0;
    const int32_t t1 = int32_t(m->m_play.time), t2 = int32_t(m->m_prevPlay.time);

    Walk w{m, m->m_geom};
    w.slotLimit = TransformCount(m->m_grModel);
    // The root slot stays the identity the build stored.
    if ((w.g->m_geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_BONE) && w.g->m_neededTransforms < w.slotLimit)
        w.slotLimit = w.g->m_neededTransforms;
    // The second graphics model gets the same matrices under the same slot numbers, but has a
    // limit of its own.
    const bool overlay = (m->m_flags & MODEL_FLAG_OVERLAY_SLOTS) && m->m_grEffectModel;
    if (overlay)
        w.effectSlotLimit = TransformCount(m->m_grEffectModel);

    // LoadWorld overwrites the top entry throughout the walk; the push and the pop at the end give
    // the caller its matrix back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrMatrix cur = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    s_stack.clear();
    const std::vector<ModelBoneOverride> &deformers = m->m_boneOverrides;
    const uint32_t boneCount = m->m_skel->m_geoAnimCount;
    // Six hints a bone: three blocks of the playing pose, three of the one
    // blended out.
    if (m->m_keyHints.size() < size_t(boneCount) * 6)
        m->m_keyHints.resize(size_t(boneCount) * 6, 0);
    for (uint32_t b = 0; b < boneCount; ++b) {
        const MdlBone *B1 = BoneOf(s1, b);
        if (!B1)
            break;
        uint32_t pops = B1->flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        // Keeps the index below inside the stack if a bone asks for more pops than there are
        // entries.
        if (pops > s_stack.size())
            pops = uint32_t(s_stack.size());
        if (pops) {
            cur = s_stack[s_stack.size() - pops];
            s_stack.resize(s_stack.size() - pops);
        }
        // Each bone saves the matrix it started from, so popping returns to an ancestor. With pops
        // 0, 0, 1, 2, bone 1 is a child of bone 0, bone 2 starts from bone 0's matrix again as a
        // sibling of bone 1, and bone 3 starts from the model's own.
        s_stack.push_back(cur);

        while (w.deformer < deformers.size() && deformers[w.deformer].bone < b)
            ++w.deformer;
        // A bone with a deformer blends with the deformer's sequence in place of the previous one,
        // so ratio has no effect on it. The deformer's keys get no hints, as the six stored belong
        // to the two play states.
        if (w.deformer < deformers.size() && deformers[w.deformer].bone == b) {
            for (; w.deformer < deformers.size() && deformers[w.deformer].bone == b; ++w.deformer) {
                const ModelBoneOverride &d = deformers[w.deformer];
                const CModelSkeleton *ds = d.state.sequence ? ModelSequenceSkeleton(m, d.state.sequence) : nullptr;
                BoneTwoPoses(&cur, *B1, t1, BoneOf(ds, b), int32_t(d.state.time), d.weight, &m->m_keyHints[6 * b],
                             nullptr);
            }
        } else if (ratio != 0) {
            BoneTwoPoses(&cur, *B1, t1, BoneOf(s2, b), t2, ratio, &m->m_keyHints[6 * b], &m->m_keyHints[6 * b + 3]);
        } else {
            BoneOnePose(&cur, *B1, t1, &m->m_keyHints[6 * b]);
        }

        // Done before the pivot is taken off, so the light's vector is relative to the pivot. The
        // cursor advances even when the model has no light object for the record, which keeps
        // later bones on their own records.
        if ((B1->flags & BONE_LIGHT) && w.light < w.g->m_lightCount) {
            const uint8_t *rec = w.g->m_lights + size_t(MDL_LIGHT_BYTES) * w.light;
            if (w.light < m->m_lights.size()) {
                float v[3];
                for (int c = 0; c < 3; ++c)
                    v[c] = MdlReadF32(rec + LIGHT_VECTOR_OFFSET + 4 * c);
                LoadWorld(cur);
                if (rec[0] != 0)
                    GrLightSetDirection(m->m_lights[w.light], v, true);
                else
                    GrLightSetPosition(m->m_lights[w.light], v, true);
            }
            ++w.light;
        }
        if (const uint32_t n = (B1->flags >> BONE_AP_SHIFT) & BONE_AP_MASK)
            w.PlaceActionPoints(cur, n);
        // Vertices and child pivots are in model space, so the pivot added by the pose functions
        // is taken off again. Children inherit the matrix in this form.
        const float back[3] = {-B1->pivot[0], -B1->pivot[1], -B1->pivot[2]};
        TranslateBy(&cur, back);
        if (!(B1->flags & BONE_NO_SLOT)) {
            LoadWorld(cur);
            if (w.slot < w.slotLimit)
                GrModelSetTransform(m->m_grModel, w.slot);
            if (overlay && w.slot < w.effectSlotLimit)
                GrModelSetTransform(m->m_grEffectModel, w.slot);
            // Counts on past the limits, so that the number depends on the bone list alone.
            ++w.slot;
        }
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Runs ModelPose's walk on the counters alone, for each skeleton whose bones may drive this
// geometry. True means that pops, action points, emitters, streak ends and lights all fit.
bool ModelCheckSkeletonMatch(const CModelGeometry *g, const CModelSkeleton *skel) {
    std::vector<const CModelSkeleton *> skeletons = {skel};
    for (const MdlSequence &q : skel->m_sequences)
        if (q.lineage && q.lineage <= skel->m_lineage.size() && skel->m_lineage[q.lineage - 1])
            skeletons.push_back(skel->m_lineage[q.lineage - 1]);
    for (const CModelSkeleton *s : skeletons) {
        if (s->m_bones.size() < skel->m_geoAnimCount)
            return false;
        uint32_t depth = 0, ap = 0, emitter = 0, streak = 0, lights = 0;
        for (uint32_t b = 0; b < skel->m_geoAnimCount; ++b) {
            const uint32_t flags = s->m_bones[b].flags;
            const uint32_t pops = flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
            if (pops > depth)
                return false;
            // Mirrors the push each bone makes after its pops: pops of 0, 0, 1, 2 give depths 1,
            // 2, 2, 1.
            depth = depth - pops + 1;
            if (flags & BONE_LIGHT)
                ++lights;
            for (uint32_t n = (flags >> BONE_AP_SHIFT) & BONE_AP_MASK; n; --n, ++ap) {
                // The flags come from the skeleton being checked but the limit from skel, because
                // the walk reads action point definitions from the model's own skeleton.
                if (ap >= skel->m_actionPointCount)
                    return false;
                while (emitter < g->m_emitterCount && EmitterAp(g, emitter) == ap)
                    ++emitter;
                while (streak < g->m_streakCount && StreakAp(g, streak) == ap)
                    ++streak;
            }
        }
        // A leftover entry names an action point that no bone reaches or is out of order. Emitters
        // on points 0, 2, 1 leave the last one unplaced and fail. Spare light records are allowed,
        // missing ones are not.
        if (emitter != g->m_emitterCount || streak != g->m_streakCount || lights > g->m_lightCount)
            return false;
    }
    return true;
}
