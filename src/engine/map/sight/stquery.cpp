#include "base/os/exe/errdump/ederror.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/services/mschunk.h"

#include <cstring>

namespace {

constexpr float ST_EPSILON = 1e-8f;

struct StQuery {
    CSight *sight;
    const StData *data;
    MathVec3 from, to;
    uint32_t mask;
    float radius;
    float margin;  // world distance from a split within which both sides may hold a hit
    float *fraction;
};

float s_Axis(const MathVec3 &p, uint32_t axis) {
    return axis ? p.y : p.x;
}

MathVec3 s_Lerp(const MathVec3 &a, const MathVec3 &b, float f) {
    return MathVec3{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

void s_TestPlacements(StQuery *q, const uint8_t *node) {
    const StData *data = q->data;
    const uint32_t count = MsLoad<uint32_t>(node + 12);
    const uint8_t *models = data->models.Ptr();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t k = MsLoad<uint32_t>(node + 16 + 4 * i);
        if (q->sight->stamps[k] == q->sight->queryCounter)
            continue;
        q->sight->stamps[k] = q->sight->queryCounter;
        const StPlacement &placement = data->placements[k];
        // Every fraction is one of the whole segment, whatever piece the walk carries.
        float p0[3], p1[3];
        StTransform(placement.matrix, q->from, p0);
        StTransform(placement.matrix, q->to, p1);
        ASSERTMSG(placement.model < data->models.Count(), "placement->model < data->models.Count()");
        const uint8_t *model = models + placement.model;
        const uint32_t solids = MsLoad<uint32_t>(model);
        const uint32_t state = q->sight->states[k];
        for (uint32_t s = 0; s < solids; ++s) {
            const uint32_t offset = MsLoad<uint32_t>(model + 4 + 4 * s);
            ASSERTMSG(offset < data->models.Count(), "model->solids[s] < data->models.Count()");
            const uint8_t *solid = models + offset;
            const uint32_t flags = MsLoad<uint32_t>(solid);
            if (!(flags & q->mask & ST_SOLID_CLASSES) || ((flags & ST_SOLID_STATE1) && state != 1) ||
                ((flags & ST_SOLID_STATE2) && state != 2))
                continue;
            const float t = StSolidTest(solid, p0, p1, q->radius);
            if (t >= 0 && t < *q->fraction)
                *q->fraction = t;
        }
    }
}

void s_WalkThin(StQuery *q, uint32_t offset, MathVec3 a, MathVec3 b, uint32_t axis) {
    for (;;) {
        const uint8_t *node = q->data->nodes.Ptr() + offset;
        s_TestPlacements(q, node);
        const float split = MsLoad<float>(node + 8);
        const float ta = s_Axis(a, axis) - split, tb = s_Axis(b, axis) - split;
        const uint32_t child0 = MsLoad<uint32_t>(node), child1 = MsLoad<uint32_t>(node + 4);
        axis ^= 1;
        if (ta > 0 && tb > 0) {
            offset = child1;
        } else if (ta <= 0 && tb <= 0) {
            offset = child0;
        } else {
            const MathVec3 m = s_Lerp(a, b, ta / (ta - tb));
            const bool rising = ta < tb;
            if (child0)
                s_WalkThin(q, child0, rising ? a : m, rising ? m : b, axis);
            if (child1)
                s_WalkThin(q, child1, rising ? m : a, rising ? b : m, axis);
            return;
        }
        if (!offset)
            return;
    }
}

// The part of a->b whose coordinate on the axis lies on the kept side of
// the limit (below it when `below`); false when none does.
bool s_Clip(MathVec3 *a, MathVec3 *b, uint32_t axis, float limit, bool below) {
    const float ta = s_Axis(*a, axis) - limit, tb = s_Axis(*b, axis) - limit;
    const bool aIn = below ? ta <= 0 : ta >= 0, bIn = below ? tb <= 0 : tb >= 0;
    if (aIn && bIn)
        return true;
    if (!aIn && !bIn)
        return false;
    const MathVec3 m = s_Lerp(*a, *b, ta / (ta - tb));
    (aIn ? *b : *a) = m;
    return true;
}

// The solids grown by the radius reach past the bounds the tree sorted
// them by, so a segment near a split walks both sides, each with the part
// of it that can still reach that side, and stays thick all the way down.
void s_WalkThick(StQuery *q, uint32_t offset, MathVec3 a, MathVec3 b, uint32_t axis) {
    for (;;) {
        const uint8_t *node = q->data->nodes.Ptr() + offset;
        s_TestPlacements(q, node);
        const float split = MsLoad<float>(node + 8);
        const float ta = s_Axis(a, axis) - split, tb = s_Axis(b, axis) - split;
        const uint32_t child0 = MsLoad<uint32_t>(node), child1 = MsLoad<uint32_t>(node + 4);
        const float r = q->margin;
        if (ta > r && tb > r) {
            offset = child1;
        } else if (ta <= -r && tb <= -r) {
            offset = child0;
        } else {
            MathVec3 a0 = a, b0 = b, a1 = a, b1 = b;
            if (child0 && s_Clip(&a0, &b0, axis, split + r, true))
                s_WalkThick(q, child0, a0, b0, axis ^ 1);
            if (child1 && s_Clip(&a1, &b1, axis, split - r, false))
                s_WalkThick(q, child1, a1, b1, axis ^ 1);
            return;
        }
        axis ^= 1;
        if (!offset)
            return;
    }
}

}  // namespace

void StTransform(const float m[12], const MathVec3 &p, float out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = m[4 * r] * p.x + m[4 * r + 1] * p.y + m[4 * r + 2] * p.z + m[4 * r + 3];
}

// A thick test clips the segment against the solid grown by the radius
// like the thin one, planes it leaves through included: skipping those
// would count a segment passing beside the solid at any distance as a hit
// whenever no single plane has both ends outside.
float StSolidTest(const uint8_t *solid, const float p0[3], const float p1[3], float radius) {
    const uint32_t planes = MsLoad<uint32_t>(solid + 4);
    const bool thick = radius > 0;
    float enter = -1, exit = 1;
    bool startOutside = false, endOutside = false;
    for (uint32_t i = 0; i < planes; ++i) {
        float n[4];
        std::memcpy(n, solid + 8 + 16 * i, 16);
        const float d = thick ? n[3] - radius : n[3];
        const float s0 = n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2] + d;
        const float s1 = n[0] * p1[0] + n[1] * p1[1] + n[2] * p1[2] + d;
        if (s0 > 0 && s1 > 0)
            return -1;
        if (s0 > 0)
            startOutside = true;
        if (s1 > 0)
            endOutside = true;
        if (s0 < 0 && s1 < 0)
            continue;
        if (s0 > s1) {
            const float t = (s0 - ST_EPSILON) / (s0 - s1);
            if (t > enter)
                enter = t;
        } else {
            const float t = (s0 + ST_EPSILON) / (s0 - s1);
            if (t < exit)
                exit = t;
        }
    }
    if (!startOutside)
        return thick ? 0.0f : -1.0f;  // a thin segment passes out of a solid it starts in
    if ((enter < exit || !endOutside) && enter > -1)
        return enter < 0 ? 0.0f : enter;
    return -1;
}

bool StQueryLine(CSight *sight, const MathVec3 &from, const MathVec3 &to, uint32_t mask, float *fraction,
                 float radius) {
    ASSERTMSG(sight, "sight");
    if (!sight)
        return false;
    ASSERT(fraction);
    const StData *data = sight->data;
    if (!data->nodes.Count())
        return false;
    if (!mask)
        mask = ST_SOLID_CLASS_DEFAULT;
    *fraction = 1.0f;
    ++sight->queryCounter;
    StQuery q{sight, data, from, to, mask, radius, radius * data->reach, fraction};
    if (radius > 0)
        s_WalkThick(&q, 0, from, to, 0);
    else
        s_WalkThin(&q, 0, from, to, 0);
    return *fraction < 1.0f;
}
