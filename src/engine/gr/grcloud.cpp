/*
 * Simulates clouds of short-lived particles and writes them out as sprites. GrCloudUpdate steps
 * the living particles, then lets enabled emitters add new ones, which are at once stepped for the
 * time they have already lived, and finally sets the bounds from the box grown on the way.
 * OutputVertices turns the same array into triangles or quads and looks up colour and size by age
 * in tables baked by the ramp setters. The two tables share one rate, so each setter has to
 * respect the other's table. Removal and sorting reorder the array, so an index does not stay with
 * its particle.
 */
#include "engine/gr/grcloud.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Rand() divided by this is used as a fraction from 0 to 1.
constexpr float RAND_TOP = 32767.0f;
constexpr float PI_F = 3.14159265358979f;
// If the box reaches this far from the origin on some axis, GrCloudUpdate drops the bounds instead
// of setting them.
constexpr float BOX_LIMIT = 1e6f;
constexpr uint32_t TABLE_MAX = 256;
// Table entries per second of life, until TABLE_MAX caps the count. The cap is reached at a
// longest life of 255 / 60 = 4.25 seconds.
constexpr float TABLE_PER_SECOND = 60;
constexpr uint32_t RESERVE_PER_EMITTER = 128;

struct Box {
    float min[3];
    float max[3];
};

// The inverted box takes on the first point grown into it. If none comes, its infinities fail the
// BOX_LIMIT test.
void BoxEmpty(Box *b) {
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        b->min[k] = inf;
        b->max[k] = -inf;
    }
}

void BoxPoint(Box *b, const float p[3]) {
    for (int k = 0; k < 3; ++k)
        b->min[k] = b->max[k] = p[k];
}

void BoxGrow(Box *b, const float p[3]) {
    for (int k = 0; k < 3; ++k) {
        b->min[k] = std::min(b->min[k], p[k]);
        b->max[k] = std::max(b->max[k], p[k]);
    }
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float UnitDraw() {
    return float(Rand()) / RAND_TOP;
}

CIGrCloud *Cloud(HGrCloud cloud) {
    return IGrCloudFromHandle(cloud);
}

// Gives up the reference taken in GrCloudSetEmitterModel. Clearing the pointer and the list makes
// a repeated call harmless.
void ReleaseEmitterModel(GrCloudEmitter *e) {
    if (e->model)
        GrIdObjectRelease(e->model);
    e->model = nullptr;
    e->submodels.clear();
}

// The longest life that can be drawn, since a stored range keeps its minimum and its spread
// instead of its maximum.
float MaxLife(const CIGrCloud *c) {
    return c->lifetime.min + c->lifetime.spread;
}

// Entries of a baked table for the cloud's longest life.
uint32_t TableCount(float maxLife) {
    // A life of 2 seconds gives 120 + 1 = 121 entries, the extra one being for age 0. The
    // comparison is made in float, so a huge life is capped before the cast could overflow.
    float n = std::floor(maxLife * TABLE_PER_SECOND);
    return n >= float(TABLE_MAX - 1) ? TABLE_MAX : uint32_t(n) + 1;
}

enum class Fate { KEEP, REMOVE };

// Fills the gap with the last particle, which is cheap but changes the order. A loop that removes
// while walking must go from the end down, so that the particle moved in has already been handled.
void RemoveParticle(CIGrCloud *c, uint32_t i) {
    TArray<GrCloudParticle> &a = c->m_particleArray;
    a[i] = a[a.Count() - 1];
    a.Reduce(a.Count() - 1);
}

// Tests the step from oldPos to the new position against the planes in list order. A later plane
// sees the position and velocity left by an earlier one, and that is why oldVel is corrected along
// with the particle's velocity. The reflection and projection formulas need unit normals.
Fate Collide(CIGrCloud *c, GrCloudParticle *p, float dt, const float oldPos[3], float oldVel[3]) {
    for (uint32_t o = 0; o < c->obstacles.Count(); ++o) {
        const GrCloudObstacle *obstacle = &c->obstacles[o];
        const float *n = obstacle->normal;
        float dNew = Dot(n, p->position) + obstacle->d;
        if (dNew > 0)
            continue;
        float dOld = Dot(n, oldPos) + obstacle->d;
        // Only a crossing from the positive side counts. A particle that began the step on or
        // behind the plane passes freely.
        if (!(dOld > 0))
            continue;
        if (obstacle->type == GR_CLOUD_OBSTACLE_KILL)
            return Fate::REMOVE;
        // The fraction of the step at which the plane was met. With dOld = 1 and dNew = -3 it is
        // 0.25, and position and velocity are taken back to that moment. The divisor is above zero
        // because dOld > 0 and dNew <= 0.
        float t = dOld / (dOld - dNew);
        for (int k = 0; k < 3; ++k) {
            p->position[k] = oldPos[k] * (1 - t) + p->position[k] * t;
            p->velocity[k] = oldVel[k] * (1 - t) + p->velocity[k] * t;
        }
        const float ahead[3] = {p->position[0] + p->velocity[0], p->position[1] + p->velocity[1],
                                p->position[2] + p->velocity[2]};
        // The position now lies on the plane, so the sign of this sum is in effect the sign of the
        // velocity's normal part.
        if (Dot(n, ahead) + obstacle->d > 0) {
            // Leaving the plane already: keep only the tangential motion.
            float vn = Dot(p->velocity, n), on = Dot(oldVel, n), an = Dot(p->acceleration, n);
            for (int k = 0; k < 3; ++k) {
                p->velocity[k] -= vn * n[k];
                oldVel[k] -= on * n[k];
                p->acceleration[k] -= an * n[k];
            }
        }
        switch (obstacle->type) {
        case GR_CLOUD_OBSTACLE_BOUNCE: {
            // Taking away twice the normal part mirrors the velocity: with n = (0, 0, 1), a z
            // speed of -3 becomes 3.
            float vn = Dot(p->velocity, n), on = Dot(oldVel, n);
            for (int k = 0; k < 3; ++k) {
                p->velocity[k] -= 2 * vn * n[k];
                oldVel[k] -= 2 * on * n[k];
            }
            break;
        }
        // Keeps the direction, so a particle still heading into the plane goes on through it,
        // merely slowed below.
        case GR_CLOUD_OBSTACLE_DAMP:
            break;
        case GR_CLOUD_OBSTACLE_STOP:
            for (int k = 0; k < 3; ++k)
                p->velocity[k] = p->acceleration[k] = oldVel[k] = 0;
            // Leaves the particle at the point of contact: there is no damping and no remaining
            // time to travel, and with acceleration also zero it rests there in later steps.
            continue;
        default:
            ASSERTMSG(false, "No valid case for switch variable 'obstacle->type'");
            return Fate::REMOVE;
        }
        // The part of dt after the contact, travelled with the new velocity: for dt = 0.1 and t =
        // 0.25 it is 0.075.
        float rest = dt * (1 - t);
        for (int k = 0; k < 3; ++k) {
            // The parameter is the share of speed lost in all directions, so 0.25 leaves three
            // quarters and 1 stops the particle.
            p->velocity[k] -= p->velocity[k] * obstacle->parameter;
            oldVel[k] -= oldVel[k] * obstacle->parameter;
            p->position[k] += p->velocity[k] * rest;
        }
    }
    return Fate::KEEP;
}

// Steps particles start .. last (from the last down) by dt.
void StepParticles(CIGrCloud *c, uint32_t start, float dt, Box *box) {
    TArray<GrCloudParticle> &a = c->m_particleArray;
    // Starting at index 0 means that no older particle is alive outside this call, so the box
    // restarts from a real point. Emit gets here too when it adds to an empty array, which
    // discards what particles now dead had left in the box.
    if (start == 0 && a.Count())
        BoxPoint(box, a[0].position);
    // Walking down keeps RemoveParticle correct: the particle moved into slot i comes from a
    // higher index and has already been stepped.
    for (uint32_t i = a.Count(); i-- > start;) {
        GrCloudParticle *p = &a[i];
        p->age += dt;
        // A particle whose age exactly equals its lifetime still lives.
        if (p->lifetime < p->age) {
            RemoveParticle(c, i);
            continue;
        }
        float oldPos[3], oldVel[3];
        for (int k = 0; k < 3; ++k) {
            // The state at the start of the step is kept because Collide interpolates between it
            // and the new one.
            oldPos[k] = p->position[k];
            oldVel[k] = p->velocity[k];
            // Moves by the average of the old and the new speed. From rest with acceleration 10
            // and dt 0.1, dv is 1 and the position moves 0.05, the same as half a t squared.
            float dv = (p->acceleration[k] - c->drag * p->velocity[k]) * dt;
            p->position[k] += (p->velocity[k] + 0.5f * dv) * dt;
            p->velocity[k] += dv;
        }
        if (c->obstacles.Count() && Collide(c, p, dt, oldPos, oldVel) == Fate::REMOVE) {
            RemoveParticle(c, i);
            continue;
        }
        BoxGrow(box, p->position);
    }
}

struct Hermite {
    float c[4][3];  // c0 .. c3 per axis
};

// Builds the cubic that leaves p0 with slope t0 at s = 0 and reaches p1 with slope t1 at s = 1.
// The slopes are per unit of s, so a caller with velocities must multiply them by the duration
// first.
void GrCloudHermite(Hermite *h, const float p0[3], const float p1[3], const float t0[3], const float t1[3]) {
    for (int k = 0; k < 3; ++k) {
        h->c[3][k] = 2 * p0[k] - 2 * p1[k] + t0[k] + t1[k];
        h->c[2][k] = 3 * p1[k] - 3 * p0[k] - 2 * t0[k] - t1[k];
        h->c[1][k] = t0[k];
        h->c[0][k] = p0[k];
    }
}

void HermiteAt(const Hermite &h, float s, float out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = ((h.c[3][k] * s + h.c[2][k]) * s + h.c[1][k]) * s + h.c[0][k];
}

// The derivative by s, not by time; divide by the duration to get a velocity.
void HermiteSlope(const Hermite &h, float s, float out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = (3 * h.c[3][k] * s + 2 * h.c[2][k]) * s + h.c[1][k];
}

// The layout must stay six packed floats in this order, because DdiFvfConvert writes position and
// normal straight into an array of these.
struct Candidate {
    float position[3];
    float normal[3];
};

// Vertices of a random listed submodel of the emitter's model, placed by
// the submodel's transforms when the geoset carries transform groups.
void ModelCandidates(const GrCloudEmitter &e, std::vector<Candidate> *out) {
    // Emptied before the early returns, so a missing model, an empty list, a part that is not a
    // geoset or one without vertices yields no candidates. Emit then places particles on the
    // emitter's path.
    out->clear();
    if (!e.model || e.submodels.empty())
        return;
    uint32_t sub = e.submodels[uint32_t(Rand()) % e.submodels.size()];
    uint32_t transformCount = 0;
    const GrMatrix *transforms = nullptr;
    IGrModelGetSubmodelTransforms(e.model, sub, &transformCount, &transforms);
    GrIdObject *part = IGrModelGetSubmodelGeometry(e.model, sub);
    if (!part || part->m_type != DDI_ID_GEOSET)
        return;
    uint32_t count = 0, fvf = 0;
    const void *vertices = nullptr;
    GrGeosetGetVertexData(part->m_id, &count, &vertices, &fvf);
    if (!count)
        return;
    out->resize(count);
    DdiFvfConvert(out->data(), GR_FVF_POSITION | GR_FVF_NORMAL, vertices, fvf, count, transforms);
}

// Draws the starting offset from the emitter's position for the shapes that are not models. Emit
// skips the call when the shape range is zero.
void Offset(const GrCloudEmitter &e, float out[3]) {
    const float u[3] = {e.transform.m[0][0], e.transform.m[0][1], e.transform.m[0][2]};
    const float v[3] = {e.transform.m[1][0], e.transform.m[1][1], e.transform.m[1][2]};
    switch (e.shape) {
    case GR_CLOUD_SHAPE_RING: {
        float r = GrRangeDraw(e.shapeRange);
        float a = 2.0f * PI_F * float(Rand()) / RAND_TOP;
        float rc = float(r * std::cos(double(a))), rs = float(r * std::sin(double(a)));
        for (int k = 0; k < 3; ++k)
            out[k] = rc * u[k] + rs * v[k];
        break;
    }
    case GR_CLOUD_SHAPE_LINE: {
        // The line runs from the range's minimum to its maximum along u, so with positive limits
        // it lies on one side of the emitter.
        float r = GrRangeDraw(e.shapeRange);
        for (int k = 0; k < 3; ++k)
            out[k] = r * u[k];
        break;
    }
    case GR_CLOUD_SHAPE_RECTANGLE: {
        float a = 2 * (UnitDraw() - 0.5f);
        float b = 2 * (UnitDraw() - 0.5f);
        // The two limits serve as half sides here: a range of 1 to 3 gives a rectangle reaching 3
        // either way along u and 1 either way along v.
        float along = (e.shapeRange.min + e.shapeRange.spread) * a, across = e.shapeRange.min * b;
        for (int k = 0; k < 3; ++k)
            out[k] = along * u[k] + across * v[k];
        break;
    }
    case GR_CLOUD_SHAPE_SPHERE:
        GrRangeRandomVector(out, e.shapeRange);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'emitter->shape'");
    }
}

// Makes the particles that fall due within this update, spread over the emitter's path during dt
// instead of bunched at its present place. dt must not be zero, since it is a divisor here;
// GrCloudUpdate returns before that.
void Emit(CIGrCloud *c, GrCloudEmitter *e, float dt, Box *box, std::vector<Candidate> *candidates) {
    float acc = e->accumulator + dt;
    if (e->period > acc) {
        e->accumulator = acc;
        return;
    }
    const float cur[3] = {e->transform.m[0][3], e->transform.m[1][3], e->transform.m[2][3]};
    float curVel[3];
    for (int k = 0; k < 3; ++k)
        curVel[k] = (cur[k] - e->lastPosition[k]) / dt;
    candidates->clear();
    if (e->shape == GR_CLOUD_SHAPE_MODEL)
        ModelCandidates(*e, candidates);
    Hermite path;
    float t0[3], t1[3];
    for (int k = 0; k < 3; ++k) {
        // The path's parameter runs from 0 to 1 over the whole update, so velocities are turned
        // into distance per update.
        t0[k] = e->lastVelocity[k] * dt;
        t1[k] = curVel[k] * dt;
    }
    GrCloudHermite(&path, e->lastPosition, cur, t0, t1);

    e->accumulator = acc;
    float maxLife = MaxLife(c);
    if (acc > maxLife) {
        // Particles that would already be dead are never made.
        acc -= e->period * float(GrFxRoundUnsigned((acc - maxLife) / e->period));
        e->accumulator = acc;
    }
    // One particle per whole period; what is left in acc is the time since that particle's birth.
    // The loop ends because GrCloudAddEmitter insists on a positive period.
    while (acc >= e->period) {
        acc -= e->period;
        e->accumulator = acc;
        // With a quarter of dt left since birth, s is 0.75, three quarters along the path.
        float s = (dt - acc) / dt;
        GrCloudParticle p{};
        float offset[3] = {0, 0, 0};
        if (e->shape == GR_CLOUD_SHAPE_MODEL) {
            if (!candidates->empty()) {
                // A random vertex is picked anew for each particle, while the submodel was picked
                // once for the whole update.
                const Candidate &cand = (*candidates)[uint32_t(Rand()) % candidates->size()];
                std::memcpy(p.position, cand.position, sizeof(p.position));
                // The offset is kept on the normal's side of the vertex, so particles do not start
                // inside the surface.
                if (!GrRangeIsZero(e->shapeRange))
                    GrRangeRandomHemisphere(offset, e->shapeRange, cand.normal);
            } else {
                HermiteAt(path, s, p.position);
            }
        } else {
            ASSERTMSG(e->shape <= GR_CLOUD_SHAPE_SPHERE, "No valid case for switch variable 'emitter->shape'");
            HermiteAt(path, s, p.position);
            if (!GrRangeIsZero(e->shapeRange))
                Offset(*e, offset);
        }
        for (int k = 0; k < 3; ++k) {
            p.position[k] += offset[k];
            p.velocity[k] = e->velocity[k];
        }
        // Adds a share of the emitter's own speed at the moment of birth. Dividing the slope by dt
        // turns it back into units per second.
        if (!GrRangeIsZero(e->inheritRange)) {
            float factor = GrRangeDraw(e->inheritRange);
            float slope[3];
            HermiteSlope(path, s, slope);
            for (int k = 0; k < 3; ++k)
                p.velocity[k] += slope[k] / dt * factor;
        }
        // Speed proportional to the offset drives particles away from the centre: an offset of 2
        // with a factor of 3 adds 6 units per second.
        if (!GrRangeIsZero(e->offsetSpeedRange)) {
            float factor = GrRangeDraw(e->offsetSpeedRange);
            for (int k = 0; k < 3; ++k)
                p.velocity[k] += offset[k] * factor;
        }
        if (!GrRangeIsZero(e->randomSpeedRange)) {
            float r[3];
            GrRangeRandomVector(r, e->randomSpeedRange);
            for (int k = 0; k < 3; ++k)
                p.velocity[k] += r[k];
        }
        float mass = GrRangeDraw(e->massRange);
        // The mass cannot be zero, because GrCloudAddEmitter asserts a minimum above it.
        p.inverseMass = 1 / mass;
        p.age = 0;
        p.lifetime = GrRangeDraw(c->lifetime);
        // Fixed at birth: a force of 6 on a mass of 2 with an acceleration of 1 gives 4, and
        // particles already flying keep theirs.
        for (int k = 0; k < 3; ++k)
            p.acceleration[k] = c->force[k] * p.inverseMass + c->acceleration[k];
        // One of 16 values, used as the starting turn of a planar rotated quad.
        p.variant = uint32_t(Rand()) & 15;
        uint32_t index = c->m_particleArray.Add(p);
        // Born acc seconds before the end of this update.
        StepParticles(c, index, acc, box);
    }
    // Start point and start slope of the next path. Handing the velocity on makes consecutive
    // curves join without a kink.
    std::memcpy(e->lastPosition, cur, sizeof(cur));
    std::memcpy(e->lastVelocity, curVel, sizeof(curVel));
}

// About maxLife / period particles of an emitter are alive at once: a life of 2 seconds and a
// period of 0.1 reserve 21. Very dense emitters are capped at 128, and the array then has to grow
// as particles are added.
void ReserveParticles(CIGrCloud *c) {
    float maxLife = MaxLife(c);
    uint32_t total = 0;
    for (const GrCloudEmitter &e : c->emitters) {
        float q = maxLife / e.period;
        total += q >= float(RESERVE_PER_EMITTER - 1) ? RESERVE_PER_EMITTER : uint32_t(q) + 1;
    }
    c->m_particleArray.Reserve(c->m_particleArray.Count() + total);
}

// Sample ages of the baked tables and the key walk, shared by both ramps.
template <class Blend>
void SampleRamp(uint32_t count, float rate, uint32_t keyCount, const float *keyTime, Blend blend) {
    // Sample ages only increase, so the walk over the keys moves forward once through the list;
    // the key times must be in ascending order.
    uint32_t next = 0;
    // Before the first key, prev and next are the same key, so its value is held whatever the
    // fraction is.
    float prevTime = 0, nextTime = keyTime[0];
    uint32_t prevKey = 0;
    float t = 0;
    // A rate of zero leaves t at 0, so that each entry samples the start of the ramp.
    float stepAge = rate > 0 ? 1 / rate : 0;
    for (uint32_t j = 0; j < count; ++j) {
        while (t > nextTime && next + 1 < keyCount) {
            prevTime = nextTime;
            prevKey = next;
            nextTime = keyTime[++next];
        }
        // Keys at 0 and 2 seconds give f = 0.25 at t = 0.5. Past the last key t is cut off, so f
        // stays 1 and the last value is held. Equal times give 0, which avoids dividing by zero.
        float f = prevTime >= nextTime ? 0 : (std::min(t, nextTime) - prevTime) / (nextTime - prevTime);
        blend(j, prevKey, next, f);
        t += stepAge;
    }
}

}  // namespace

// Rounds to an unsigned integer with defined results at the edges: negative values and NaN give 0,
// and values too large for 32 bits give the highest one. Anything above 4194303 is rounded in
// double instead of by MathRoundUnsigned.
uint32_t GrFxRoundUnsigned(float value) {
    if (!(value >= 0))
        return 0;
    if (value <= float(0x3FFFFF))
        return MathRoundUnsigned(value);
    double r = std::nearbyint(double(value));
    return r >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(r);
}

// Keeps the spread instead of the maximum, so that a draw needs one multiplication and one
// addition. Because of the assertion the spread is not negative.
GrRangeStored GrRangeStore(const GrRange &range) {
    ASSERTMSG(range.min <= range.max, "range.min <= range.max");
    return {range.min, range.max - range.min};
}

float GrRangeDraw(const GrRangeStored &range) {
    // A fixed value uses up no random number, so giving a range some spread also shifts the draws
    // that follow it.
    if (range.spread == 0)
        return range.min;
    // For a range of 2 to 5, a draw of 0 gives 2 and a draw of 32767 gives 5, with both ends
    // included.
    return float(double(Rand()) * double(range.spread) / 32767.0 + double(range.min));
}

// Returns a vector in a random direction whose length lies in the range. A minimum of zero fills
// the whole ball evenly by volume; otherwise direction and length are drawn apart, so lengths are
// spread evenly instead.
void GrRangeRandomVector(float out[3], const GrRangeStored &range) {
    float x, y, z;
    if (range.min == 0) {
        if (range.spread == 0) {
            out[0] = out[1] = out[2] = 0;
            return;
        }
        float scale = 2 * range.spread / RAND_TOP;
        float limit = range.spread * range.spread;
        // Points are drawn in a cube of half side spread and redrawn until one falls inside the
        // ball, which keeps the corners from being favoured.
        do {
            x = float(double(Rand()) * double(scale) - double(range.spread));
            y = float(double(Rand()) * double(scale) - double(range.spread));
            z = float(double(Rand()) * double(scale) - double(range.spread));
        } while (x * x + y * y + z * z > limit);
    } else {
        float sum;
        do {
            x = float(double(Rand()) * (2.0 / 32767.0) - 1);
            y = float(double(Rand()) * (2.0 / 32767.0) - 1);
            z = float(double(Rand()) * (2.0 / 32767.0) - 1);
            // The centre is refused as well as the outside, because the vector is divided by its
            // length below.
            sum = x * x + y * y + z * z;
        } while (!(sum > 0 && sum <= 1));
        float len = sum;
        MathSqrt(&len);
        float radius = GrRangeDraw(range);
        x = x / len * radius;
        y = y / len * radius;
        z = z / len * radius;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Mirrors a vector that points against the normal, so the length keeps the distribution that
// GrRangeRandomVector gave it.
void GrRangeRandomHemisphere(float out[3], const GrRangeStored &range, const float normal[3]) {
    GrRangeRandomVector(out, range);
    if (Dot(out, normal) < 0)
        for (int k = 0; k < 3; ++k)
            out[k] = -out[k];
}

// Blends the four bytes of a colour separately, whatever channel they stand for. The result is
// cut, not rounded: halfway between 0 and 255 is 127.
void GrFxBakeColorRamp(TArray<uint32_t> *table, uint32_t count, float rate, uint32_t keyCount, const float *keyTime,
                       const uint32_t *keyColor) {
    table->SetCountExact(count);
    SampleRamp(count, rate, keyCount, keyTime, [&](uint32_t j, uint32_t prev, uint32_t next, float f) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            double a = double((keyColor[prev] >> shift) & 0xFF), b = double((keyColor[next] >> shift) & 0xFF);
            out |= uint32_t(double(f) * b + (1 - double(f)) * a) << shift;
        }
        (*table)[j] = out;
    });
}

// The colour table must not be empty, because OutputVertices takes its count minus one as the last
// index. One entry serves until a ramp is set.
CIGrCloud::CIGrCloud(uint32_t matrixIndex) : CIGrDynaset(matrixIndex) {
    colorTable.Add(0xFFFFFFFF);
}

// Gives back the references held on emitter models and on the rebirth cloud; the flipbook is owned
// outright.
CIGrCloud::~CIGrCloud() {
    for (GrCloudEmitter &e : emitters)
        ReleaseEmitterModel(&e);
    emitters.clear();
    if (rebirthCloud)
        GrIdObjectRelease(rebirthCloud);
    delete flipbook;
}

// Quads use 16-bit indices with four vertices per particle, so 16384 quads would fill the index
// range. Triangles are written without indices and are not capped.
uint32_t CIGrCloud::DrawnCount() const {
    uint32_t n = m_particleArray.Count();
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? std::min(n, GR_CLOUD_MAX_DRAWN_QUADS) : n;
}

uint32_t CIGrCloud::GetIndexCount() const {
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * DrawnCount() : 0;
}

uint32_t CIGrCloud::GetVertexCount() const {
    return ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3) * DrawnCount();
}

// The buffers must have exactly the sizes that GetVertexCount and GetIndexCount report, so the
// particle count must not change between those calls and this one.
void CIGrCloud::OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                               uint16_t *indices, const GrMatrix *transforms, const GrFrustum *frustum,
                               uint32_t *transformed, uint32_t pass) {
    const bool quads = (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0;
    const uint32_t drawn = DrawnCount();
    ASSERTMSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == CloudVertex::Fvf");
    ASSERTMSG(vertexCount == (quads ? 4 * drawn : 3 * drawn),
              "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * "
              "m_particleArray.Count())");
    ASSERTMSG(indexCount == (quads ? 6 * drawn : 0),
              "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0)");
    *transformed = 1;
    const GrMatrix &M = transforms[0];
    const GrMatrix *W = GrFrustumGetView(frustum);
    uint32_t count = m_particleArray.Count();

    // Sorts by depth, largest first. The view's depth axis is carried into the cloud's own space
    // once, which saves transforming particles just to compare them. The translation is left out
    // because it adds the same amount to each. The particle array itself is reordered.
    if ((pass & GR_FX_PASS_SORT) && count >= 2) {
        const float f[3] = {W->m[2][0], W->m[2][1], W->m[2][2]};
        float q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = M.m[0][k] * f[0] + M.m[1][k] * f[1] + M.m[2][k] * f[2];
        GrCloudParticle *p = m_particleArray.Ptr();
        std::sort(p, p + count, [&q](const GrCloudParticle &a, const GrCloudParticle &b) {
            return Dot(q, a.position) > Dot(q, b.position);
        });
    }

    // The length of the matrix's first row stands for the whole scale, which assumes that the
    // scale is uniform.
    float s = M.m[0][0] * M.m[0][0] + M.m[0][1] * M.m[0][1] + M.m[0][2] * M.m[0][2];
    MathSqrt(&s);
    const uint32_t colorLast = colorTable.Count() - 1;
    const bool scaled = scaleTable.Count() != 0;
    auto *out = static_cast<CloudVertex *>(vertices);

    float corner[4][3];
    static const GrCloudUv s_quadUv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const GrCloudUv s_triUv[3] = {{0.5f, -1}, {1.5f, 1}, {-0.5f, 1}};
    if (quads && !(m_flags & GR_CLOUD_PLANAR_ROTATED)) {
        // Corners of a unit square, scaled and turned by the inverse of the view's rotation, so
        // that the sprite faces the camera. They are the same for the whole cloud and are computed
        // once.
        float h = 0.5f * s;
        const float v[4][3] = {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
        for (int k = 0; k < 4; ++k)
            GrMatrixInverseRotate(corner[k], W, v[k]);
    } else if (!quads) {
        // This triangle just encloses the square from -e/2 to e/2: at height e/2 it is still e
        // wide, and there the texture coordinates run from 0 to 1. The size is left out when a
        // scale table exists, since the table's values already contain it.
        float e = scaled ? s : s * size;
        const float v[3][3] = {{0, 1.5f * e, 0}, {e, -0.5f * e, 0}, {-e, -0.5f * e, 0}};
        for (int k = 0; k < 3; ++k)
            GrMatrixInverseRotate(corner[k], W, v[k]);
    }
    // Planar rotation: 16 turns of a square of half-diagonal 0.5.
    float turn[16][2];
    if (quads && (m_flags & GR_CLOUD_PLANAR_ROTATED)) {
        for (int i = 0; i < 16; ++i) {
            turn[i][0] = float(0.5 * std::cos(i * (3.14159265358979 / 8)));
            turn[i][1] = float(-0.5 * std::sin(i * (3.14159265358979 / 8)));
        }
    }
    const bool frames = quads && flipbook && flipbook->frameCount && flipbook->coords.Count();

    // When the quad cap applies, the last particles are drawn. After a depth sort these are the
    // ones with the least depth.
    for (uint32_t i = count - drawn; i < count; ++i) {
        const GrCloudParticle &p = m_particleArray[i];
        // The age picks the nearest entry, and ages past the end use the last. With a rate of zero
        // this is entry 0 at any age.
        uint32_t x = std::min(colorLast, GrFxRoundUnsigned(p.age * tableRate));
        float placed[3];
        for (int r = 0; r < 3; ++r)
            placed[r] = M.m[r][0] * p.position[0] + M.m[r][1] * p.position[1] + M.m[r][2] * p.position[2] + M.m[r][3];
        uint32_t color = colorTable[x];
        // Halves the four bytes in one go. The mask clears the bit that each byte receives from
        // its neighbour, so 0xFF becomes 0x7F.
        if (pass & GR_FX_PASS_HALF_COLOR)
            color = (color >> 1) & 0x7F7F7F7F;
        // Triangles without a table use 1 because the size is already in their corners; quads have
        // it applied here.
        float scale = scaled ? scaleTable[std::min(x, scaleTable.Count() - 1)] : (quads ? size : 1.0f);
        if (quads) {
            if (m_flags & GR_CLOUD_PLANAR_ROTATED) {
                for (uint32_t k = 0; k < 4; ++k) {
                    // Corners lie 4 of the 16 turns apart, a right angle. Variant 3 uses turns 3,
                    // 7, 11 and 15, and the mask wraps higher sums.
                    const float *t = turn[(p.variant + 4 * k) & 15];
                    corner[k][0] = s * t[0];
                    corner[k][1] = s * t[1];
                    corner[k][2] = 0;
                }
            }
            const GrCloudUv *uv = s_quadUv;
            if (frames) {
                uint32_t frame = (GrFxRoundUnsigned(flipbook->fps * p.age) + flipbook->firstCell) % flipbook->frameCount;
                uv = &flipbook->coords[frame * 4];
            }
            for (int k = 0; k < 4; ++k, ++out)
                *out = {placed[0] + scale * corner[k][0], placed[1] + scale * corner[k][1],
                        placed[2] + scale * corner[k][2], color, uv[k].u, uv[k].v};
        } else {
            for (int k = 0; k < 3; ++k, ++out)
                *out = {placed[0] + scale * corner[k][0], placed[1] + scale * corner[k][1],
                        placed[2] + scale * corner[k][2], color, s_triUv[k].u, s_triUv[k].v};
        }
    }
    if (quads) {
        for (uint32_t i = 0; i < drawn; ++i) {
            // Two triangles share the diagonal between corners 1 and 3: 0, 1, 3 and 3, 1, 2. The
            // second particle starts at vertex 4.
            uint16_t b = uint16_t(4 * i);
            const uint16_t six[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 3), uint16_t(b + 1),
                                     uint16_t(b + 2)};
            std::memcpy(indices + 6 * i, six, sizeof(six));
        }
    }
}

HGrCloud GrCloudCreate(uint32_t matrixIndex, float size, const float force[3], const float acceleration[3],
                       float drag, const GrRange &particleLifetime, float rebirthProbability, HGrCloud rebirthCloud,
                       uint32_t flags) {
    CIGrCloud *rebirthCloudPtr = rebirthCloud ? IGrCloudFromHandle(rebirthCloud) : nullptr;
    // A chance of rebirth needs a cloud to be reborn into; a cloud with a chance of zero is
    // accepted.
    ASSERTMSG(rebirthCloudPtr || !rebirthProbability, "rebirthCloudPtr || !rebirthProbability");
    // The longest life is a divisor when the ramp tables are set up, so it has to be above zero.
    ASSERTMSG(particleLifetime.min > 0, "particleLifetime.min > 0");
    auto *c = new CIGrCloud(matrixIndex);
    c->size = size;
    std::memcpy(c->force, force, sizeof(c->force));
    std::memcpy(c->acceleration, acceleration, sizeof(c->acceleration));
    c->drag = drag;
    c->lifetime = GrRangeStore(particleLifetime);
    if (rebirthCloudPtr) {
        // Stored on the scale of Rand(), so 1 becomes 32767.
        c->rebirthProbability = MathRoundUnsigned(rebirthProbability * RAND_TOP);
        c->rebirthCloud = rebirthCloudPtr;
        // Keeps the other cloud alive for as long as this one; the destructor gives the reference
        // back.
        GrIdObjectAddRef(rebirthCloudPtr);
    }
    // Only quads can be turned in the plane, so that flag brings the quad flag with it.
    c->m_flags = (flags & GR_CLOUD_PLANAR_ROTATED) ? flags | GR_CLOUD_QUAD_GEOMETRY : flags;
    ASSERT(PropIsInteractive());
    return HandleFromRec<HGrCloud>(HandleCreate(c, "HGrCloud", HANDLE_KEY_GRGEOMETRY, nullptr, nullptr));
}

CIGrCloud *IGrCloudFromHandle(HGrCloud cloud) {
    // Every dynamic set has id type 2: only the class tells a cloud apart.
    auto *c = dynamic_cast<CIGrCloud *>(GrIdObjectFromHandle(HandleToRec(cloud), HANDLE_KEY_GRGEOMETRY, DDI_ID_DYNASET));
    ASSERTMSG(c, "dynamic_cast<CIGrCloud *>(ptr)");
    return c;
}

// Returns the index that the other emitter calls expect. GrCloudStopEmitters empties the list, so
// indices handed out before it no longer hold and counting starts again at 0.
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const GrRange &shapeRange,
                           const float velocity[3], const GrRange &inheritRange, const GrRange &offsetSpeedRange,
                           const GrRange &randomSpeedRange, const GrRange &particleMass) {
    CIGrCloud *c = Cloud(cloud);
    ASSERTMSG(period > 0, "period > 0");
    ASSERTMSG(particleMass.min > 0, "particleMass.min > 0");
    GrCloudEmitter e{};
    e.shape = shape;
    // Starts with a full period, so the first update with time in it already has a particle due.
    e.accumulator = period;
    e.period = period;
    e.shapeRange = GrRangeStore(shapeRange);
    std::memcpy(e.velocity, velocity, sizeof(e.velocity));
    e.inheritRange = GrRangeStore(inheritRange);
    e.offsetSpeedRange = GrRangeStore(offsetSpeedRange);
    e.randomSpeedRange = GrRangeStore(randomSpeedRange);
    e.massRange = GrRangeStore(particleMass);
    GrMatrixIdentity(&e.transform);
    c->emitters.push_back(std::move(e));
    ReserveParticles(c);
    return uint32_t(c->emitters.size() - 1);
}

// Returns 1 while particles are alive, else 0. Old particles are stepped before new ones are
// added, since Emit steps its own; the other way round, new ones would be moved twice.
uint32_t GrCloudUpdate(HGrCloud cloud, float dt, const void *, uint32_t enabledCount, const uint32_t *enabled) {
    CIGrCloud *c = Cloud(cloud);
    c->updated = 1;
    GrPerfAdd(GR_COUNTER_EFFECT_ELEMENTS, c->m_particleArray.Count());
    // No time means no movement, and Emit could not divide by it. The bounds stay as they were.
    if (dt == 0)
        return c->m_particleArray.Count() != 0;
    Box box;
    BoxEmpty(&box);
    StepParticles(c, 0, dt, &box);
    std::vector<Candidate> candidates;
    // Emitters beyond the length of the enabled list do not emit, and entries beyond the number of
    // emitters are ignored.
    for (uint32_t i = std::min<uint32_t>(enabledCount, uint32_t(c->emitters.size())); i-- > 0;)
        if (enabled[i])
            Emit(c, &c->emitters[i], dt, &box, &candidates);
    bool inside = c->m_particleArray.Count() != 0;
    for (int k = 0; k < 3 && inside; ++k)
        inside = std::fabs(box.min[k]) < BOX_LIMIT && std::fabs(box.max[k]) < BOX_LIMIT;
    if (inside) {
        // The box holds centres only. A triangle's top corner lies 1.5 sizes from its centre, the
        // farthest that a sprite reaches, so the box is widened by that much.
        float margin = c->size * 1.5f;
        const float lo[3] = {box.min[0] - margin, box.min[1] - margin, box.min[2] - margin};
        const float hi[3] = {box.max[0] + margin, box.max[1] + margin, box.max[2] + margin};
        GrDynasetSetBounds(c, lo, hi);
    } else {
        GrDynasetClearBounds(c);
    }
    return c->m_particleArray.Count() != 0;
}

// Returns the time until the last living particle dies, or 0 for an empty cloud.
float GrCloudGetParticleLifetime(HGrCloud cloud) {
    CIGrCloud *c = Cloud(cloud);
    float longest = 0;
    for (uint32_t i = 0; i < c->m_particleArray.Count(); ++i)
        longest = std::max(longest, c->m_particleArray[i].lifetime - c->m_particleArray[i].age);
    return longest;
}

// Living particles fly on without emitters. The result tells the caller how long the cloud must
// still be updated before it is empty.
float GrCloudStopEmitters(HGrCloud cloud) {
    CIGrCloud *c = Cloud(cloud);
    const float longest = GrCloudGetParticleLifetime(cloud);
    for (GrCloudEmitter &e : c->emitters)
        ReleaseEmitterModel(&e);
    c->emitters.clear();
    return longest;
}

void GrCloudSetColorRamp(HGrCloud cloud, uint32_t rampKeyCount, const float *rampTime, const uint32_t *rampColor) {
    CIGrCloud *c = Cloud(cloud);
    ASSERTMSG(rampKeyCount, "rampKeyCount");
    ASSERTMSG(rampTime, "rampTime");
    ASSERTMSG(rampColor, "rampColor");
    // One constant colour needs one entry and no rate. With a scale table present the full table
    // is baked instead, because a rate of zero would freeze the sizes too.
    if (rampKeyCount == 1 && !c->scaleTable.Count()) {
        c->colorTable.SetCountExact(1);
        c->colorTable[0] = rampColor[0];
        c->tableRate = 0;
        return;
    }
    float maxLife = MaxLife(c);
    uint32_t n = TableCount(maxLife);
    // Spreads the entries so that the last one falls on the longest life: 120 / 2 = 60 per second
    // for 2 seconds, but 255 / 10 = 25.5 for 10 seconds.
    c->tableRate = float(n - 1) / maxLife;
    GrFxBakeColorRamp(&c->colorTable, n, c->tableRate, rampKeyCount, rampTime, rampColor);
}

void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t rampKeyCount, const float *rampTime, const float *rampScale) {
    CIGrCloud *c = Cloud(cloud);
    ASSERTMSG(rampKeyCount, "rampKeyCount");
    ASSERTMSG(rampTime, "rampTime");
    ASSERTMSG(rampScale, "rampScale");
    // A single key is a constant size, so the table goes and OutputVertices falls back to the size
    // field.
    if (rampKeyCount == 1) {
        c->scaleTable.Free();
        c->size = rampScale[0];
        return;
    }
    float maxLife = MaxLife(c);
    uint32_t n = TableCount(maxLife);
    c->tableRate = float(n - 1) / maxLife;
    c->scaleTable.SetCountExact(n);
    SampleRamp(n, c->tableRate, rampKeyCount, rampTime, [&](uint32_t j, uint32_t prev, uint32_t next, float f) {
        c->scaleTable[j] = (1 - f) * rampScale[prev] + f * rampScale[next];
    });
    // The new rate also applies to colours. A table of another length, such as the single starting
    // entry, is refilled with its first colour; one of the same length was baked for the same rate
    // and is kept.
    if (c->colorTable.Count() != n) {
        uint32_t first = c->colorTable[0];
        c->colorTable.SetCountExact(n);
        for (uint32_t j = 0; j < n; ++j)
            c->colorTable[j] = first;
    }
    float largest = 0;
    for (uint32_t k = 0; k < rampKeyCount; ++k)
        largest = std::max(largest, rampScale[k]);
    // The bounds are widened by this field, so it has to hold the largest scale a particle can
    // reach.
    c->size = largest;
}

void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                            const uint32_t *submodel) {
    CIGrCloud *c = Cloud(cloud);
    CIGrModel *modelPtr = model ? static_cast<CIGrModel *>(GrIdObjectFromHandle(HandleToRec(model), HANDLE_KEY_GRMODEL,
                                                                                 DDI_ID_MODEL))
                                : nullptr;
    ASSERTMSG(!model || modelPtr, "!model || modelPtr");
    ASSERTMSG(emitter != (unsigned)-1, "emitter != (unsigned)-1");
    // The submodel list is required even when the model is null and the call merely removes the
    // old one.
    ASSERTMSG(submodelCount && submodel, "submodelCount && submodel");
    // An index that is out of range is ignored without a message, for instance after the emitters
    // were stopped.
    if (emitter >= c->emitters.size())
        return;
    GrCloudEmitter &e = c->emitters[emitter];
    ReleaseEmitterModel(&e);
    e.model = modelPtr;
    if (modelPtr)
        GrIdObjectAddRef(modelPtr);
    e.submodels.assign(submodel, submodel + submodelCount);
}

// Takes a copy of the world transform current at the time of the call, so it must be called again
// whenever the emitter moves.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter) {
    CIGrCloud *c = Cloud(cloud);
    if (emitter >= c->emitters.size())
        return;
    GrCloudEmitter &e = c->emitters[emitter];
    e.transform = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    // Later on lastPosition is left alone, because its distance from the new place is what gives
    // the emitter its path and speed.
    if (!c->updated) {
        // The first update must not see a jump from the origin.
        for (int k = 0; k < 3; ++k)
            e.lastPosition[k] = e.transform.m[k][3];
    }
}

void GrCloudSetFlipbook(HGrCloud cloud, uint32_t across, uint32_t down, uint32_t firstCell, uint32_t frameCount,
                        float fps) {
    CIGrCloud *c = Cloud(cloud);
    if (!c->flipbook)
        c->flipbook = new GrCloudFlipbook{};
    GrCloudFlipbook *f = c->flipbook;
    f->across = across;
    f->down = down;
    f->firstCell = firstCell;
    f->frameCount = frameCount;
    f->fps = fps;
    // Frame coordinates are used for quads alone, so setting a flipbook switches the cloud to
    // them.
    c->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    if (!across || !down) {
        // No grid to cut: the particles keep the whole texture.
        LogMsgA(2, "GrCloud: flipbook of %u x %u cells ignored.\n", across, down);
        f->frameCount = 0;
    }
    // Four corners per frame. With a count of zero the loop below does not run, so the quotients
    // of a missing grid are not used, and OutputVertices falls back to the whole texture.
    f->coords.SetCountExact(4 * f->frameCount);
    float du = 1.0f / float(across), dv = 1.0f / float(down);
    for (uint32_t i = 0; i < f->frameCount; ++i) {
        // Cells are numbered row by row: in a grid 4 across, cell 6 lies in column 2 of row 1, so
        // its left edge is at 0.5.
        uint32_t k = firstCell + i;
        float left = du * float(k % across), top = dv * float(k / across);
        GrCloudUv *uv = &f->coords[4 * i];
        uv[0] = {left, top};
        uv[1] = {left + du, top};
        uv[2] = {left + du, top + dv};
        uv[3] = {left, top + dv};
    }
}

// Replaces the whole list, so a count of 0 removes the obstacles. A plane is given as normal and
// d, and particles are stopped when they come from the side where n . p + d is positive.
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float (*planes)[4], const uint32_t *types,
                         const float *parameters) {
    CIGrCloud *c = Cloud(cloud);
    c->obstacles.SetCountExact(count);
    for (uint32_t i = 0; i < count; ++i) {
        GrCloudObstacle &o = c->obstacles[i];
        std::memcpy(o.normal, planes[i], sizeof(o.normal));
        o.d = planes[i][3];
        o.type = types[i];
        o.parameter = parameters[i];
    }
}
