/*
 * Flies model projectiles from a pool of records. ProjectileCreate takes a record, fits its arc
 * against the terrain once and links it as active. ProjectileUpdateAll then only evaluates that
 * arc at the elapsed time and turns the model along it, until the flight time is over and the
 * record is recycled. A returned pointer is therefore good only until its projectile lands, since
 * the next shot may reuse the record.
 */
#include "agentview/avproj.h"

#include <algorithm>
#include <cmath>

#include "agentview/avsound.h"
#include "agentview/avstreak.h"
#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndmain.h"

namespace {

TList<AvProjectile> s_active(LIST_LINK_OFFSET(AvProjectile, link));
TList<AvProjectile> s_free(LIST_LINK_OFFSET(AvProjectile, link));
uint32_t s_count = 0;
// Working buffer of s_ComputeArc, refilled for each shot and freed in ProjectileShutdown.
TArray<MathVec3> s_profile;

const float FALLBACK_FORWARD[3] = {0.57735f, 0.57735f, 0.57735f};

// Hands out a record that is on neither list. A recycled one still carries its last flight, hence
// the reset; the caller must link it to s_active or back to s_free.
AvProjectile *s_Take() {
    AvProjectile *p = s_free.Head();
    if (p)
        s_free.UnlinkNode(p);
    else
        p = new AvProjectile();
    p->model = nullptr;
    p->seconds = p->vz = p->gravity = p->elapsed = 0;
    p->flags = p->streakClass = 0;
    for (int i = 0; i < 3; ++i)
        p->start[i] = p->end[i] = p->position[i] = p->forward[i] = p->up[i] = 0;
    p->velocity[0] = p->velocity[1] = 0;
    return p;
}

// Only for records in s_active, because it also lowers s_count. A shot that fails in
// ProjectileCreate was never counted and has no model, so it goes straight to s_free.
void s_Release(AvProjectile *p) {
    s_active.UnlinkNode(p);
    --s_count;
    HandleCloseSafe(HandleToRec(p->model));
    p->model = nullptr;
    s_free.LinkTail(p);
}

// Fits the arc through the end point that passes on the open side of every
// terrain point between the ends.
bool s_ComputeArc(AvProjectile *p) {
    ASSERTMSG(p->end[0] != p->start[0] || p->end[1] != p->start[1] || p->end[2] != p->start[2],
              "proj->end != proj->start");
    s_profile.Clear();
    const MathVec3 from{p->start[0], p->start[1], p->start[2]};
    const MathVec3 to{p->end[0], p->end[1], p->end[2]};
    if (!MapIsLoaded() || !MapGetTerrainLine(from, to, &s_profile) || !s_profile.Count())
        return false;
    const uint32_t n = s_profile.Count();
    // (horizontal distance from the start, height above the start)
    for (uint32_t i = 0; i < n; ++i) {
        MathVec3 &q = s_profile[i];
        const float d = std::hypot(q.x - p->start[0], q.y - p->start[1]);
        // From here on x holds the distance and y the height, which reduces the fit to two
        // dimensions.
        q = MathVec3{d, q.z - p->start[2], 0};
    }
    const float T = p->seconds;
    const float dz = p->end[2] - p->start[2];
    s_profile[n - 1].y = std::min(s_profile[n - 1].y, dz);
    const float v = s_profile[n - 1].x / T;
    if (!(v != 0))
        return false;
    float g = PROJECTILE_GRAVITY;
    // Solves T * (g * T + vz) = dz, so the arc ends at the end point whatever g is. With T = 2, dz
    // = 26 and g = 720, vz is 13 - 1440 = -1427.
    float vz = dz / T - T * g;
    if (T > PROJECTILE_ARC_SECONDS_MIN) {
        for (uint32_t i = 1; i + 1 < n; ++i) {
            const float d = s_profile[i].x, h = s_profile[i].y;
            const float t = d / v;
            // Heights grow downwards, so a larger value means that the arc runs below the terrain
            // point.
            if (!(t * (g * t + vz) > h))
                continue;
            const float denom = (d - v * T) * d * T;
            // Zero at the distance of either end, where gravity cannot change the arc's height.
            if (denom == 0)
                continue;
            // The gravity whose arc meets both this point and the end. With T = 1, v = 1000, dz =
            // 0 and a point at d = 500, h = -500, the plain arc reaches only -180; this gives g =
            // 2000 and vz = -2000, which reaches -500. A larger g lifts the whole arc between its
            // ends, so points cleared earlier stay cleared.
            g = std::min(v * (T * v * h - d * dz) / denom, PROJECTILE_GRAVITY_MAX);
            vz = dz / T - T * g;
        }
    }
    const float a = std::atan2(p->end[1] - p->start[1], p->end[0] - p->start[0]);
    p->velocity[0] = std::cos(a) * v;
    p->velocity[1] = std::sin(a) * v;
    p->gravity = g;
    p->vz = vz;
    // The vz limit also bounds the flight time: a level shot of 7 seconds needs 7 * 720 = 5040 and
    // is refused.
    return (p->velocity[0] != 0 || p->velocity[1] != 0) && std::fabs(g) <= PROJECTILE_GRAVITY_MAX &&
           std::fabs(vz) <= PROJECTILE_VZ_MAX;
}

void s_Normalise(float v[3]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= len;
}

void s_Place(AvProjectile *p) {
    const float t = p->elapsed;
    ProjectileGetPosition(p, t, p->position);
    float *f = p->forward;
    f[0] = p->velocity[0];
    f[1] = p->velocity[1];
    // The derivative of t * (g * t + vz), so gravity here is half the acceleration.
    f[2] = p->vz + 2 * p->gravity * t;
    s_Normalise(f);
    if (p->flags & PROJECTILE_FLAG_BACKWARDS)
        for (int i = 0; i < 3; ++i)
            f[i] = -f[i];
    // NaN fails these comparisons just as infinity does.
    ASSERTMSG(std::fabs(f[0]) < HUGE_VALF, "(float)fabs(forward.x) < (float)HUGE_VAL");
    ASSERTMSG(std::fabs(f[1]) < HUGE_VALF, "(float)fabs(forward.y) < (float)HUGE_VAL");
    ASSERTMSG(std::fabs(f[2]) < HUGE_VALF, "(float)fabs(forward.z) < (float)HUGE_VAL");
    if (f[0] == 0 && f[1] == 0 && f[2] == 0) {
        AvLogf(2, u"Projectile forward: (%g,%g,%g)", double(f[0]), double(f[1]), double(f[2]));
        std::copy(FALLBACK_FORWARD, FALLBACK_FORWARD + 3, f);
    }
    // The world's up (-z) made perpendicular to forward.
    float *u = p->up;
    // Subtracts from (0, 0, -1) its part along forward. For forward (0.6, 0, 0.8) this gives
    // (0.48, 0, -0.36), normalised to (0.8, 0, -0.6). A vertical forward would leave nothing,
    // which is one reason why s_ComputeArc insists on horizontal velocity.
    u[0] = -f[2] * -f[0];
    u[1] = -f[2] * -f[1];
    u[2] = -1.0f - f[2] * -f[2];
    s_Normalise(u);
    float side[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
    s_Normalise(side);
    ASSERTMSG(std::fabs(side[1]) < HUGE_VALF, "(float)fabs(norm.y) < (float)HUGE_VAL");
    ASSERTMSG(std::fabs(side[2]) < HUGE_VALF, "(float)fabs(norm.z) < (float)HUGE_VAL");
    ASSERTMSG(std::fabs(u[1]) < HUGE_VALF, "(float)fabs(up.y) < (float)HUGE_VAL");
    ASSERTMSG(std::fabs(u[2]) < HUGE_VALF, "(float)fabs(up.z) < (float)HUGE_VAL");
    ModelSetPositionEx(p->model, p->position, f, u);
}

}  // namespace

AvProjectile *ProjectileCreate(const char16_t *path, const float start[3], const float end[3], float seconds,
                               uint32_t flags) {
    if (!(seconds > 0) || !path || !ModelPreload(path))
        return nullptr;
    if (std::isinf(start[0]) || std::isinf(end[0]))
        return nullptr;
    float to[3] = {end[0], end[1], end[2]};
    if (to[0] == start[0] && to[1] == start[1])
        for (int i = 0; i < 3; ++i)
            to[i] = start[i] + 1.0f;
    const float dx = to[0] - start[0], dy = to[1] - start[1];
    // Height does not count towards the range. Squares are compared: 10 units apart gives 100,
    // below 144, and is refused.
    const float squared = dx * dx + dy * dy;
    // Also refuses coordinates that are not numbers.
    if (!(squared >= PROJECTILE_DISTANCE_MIN * PROJECTILE_DISTANCE_MIN &&
          squared <= PROJECTILE_DISTANCE_MAX * PROJECTILE_DISTANCE_MAX))
        return nullptr;

    AvProjectile *p = s_Take();
    std::copy(start, start + 3, p->start);
    std::copy(to, to + 3, p->end);
    p->seconds = seconds;
    p->flags = flags;
    // The arc is fitted before the model is created, so a failure here has no handle to close.
    if (!s_ComputeArc(p)) {
        s_free.LinkTail(p);
        return nullptr;
    }
    p->model = ModelCreateEx(path, start, PROJECTILE_MODEL_FLAGS, nullptr);
    if (!p->model) {
        s_free.LinkTail(p);
        return nullptr;
    }
    ModelSetSequence(p->model, PROJECTILE_SEQUENCE, PROJECTILE_SEQUENCE_FLAGS);
    s_active.LinkTail(p);
    ++s_count;
    return p;
}

// Only stores the class. ProjectileUpdateAll reads it in an update that begins with elapsed at 0,
// so setting it later in the flight starts no streak.
void ProjectileSetStreak(AvProjectile *projectile, uint32_t streakClass) {
    // Gadget data picks the class: an unknown one is logged, not fatal.
    if (streakClass >= STREAK_CLASSES) {
        AvLogf(2, u"projectile streak class %u is not known", streakClass);
        return;
    }
    if (!projectile)
        return;
    projectile->streakClass = streakClass;
}

void ProjectileUpdateAll(float seconds, TArray<HGrModel> *models) {
    for (AvProjectile *p = s_active.Head(); p;) {
        // Taken first, because s_Release moves the record to s_free through the same link.
        AvProjectile *next = s_active.Next(p);
        const bool first = p->elapsed == 0;
        p->elapsed += seconds;
        if (p->elapsed > p->seconds) {
            // A flight of 0.5 seconds updated by 0.1 and then 1.39 is 0.99 late and heard; with
            // 1.41 it is 1.01 late and silent.
            if (p->elapsed - p->seconds < PROJECTILE_LATE_SECONDS) {
                float at[3];
                // Uses the flight time, not elapsed, so the sound comes from the end point and not
                // from beyond it. It must play before s_Release closes the model.
                ProjectileGetPosition(p, p->seconds, at);
                if (HSound sound = AvPlayModelSound(p->model, PROJECTILE_IMPACT_SOUND, at, false))
                    SndClose(sound);
            }
            s_Release(p);
        } else {
            s_Place(p);
            ModelUpdate(p->model, seconds, models, 0);
            // Runs after s_Place, so the model already stands on the arc. A flight of 2 seconds
            // whose first step is 0.5 gets a streak for 1.5.
            if (first && p->streakClass)
                StreakCreate(p->streakClass, p->model, std::max(p->seconds - p->elapsed, 0.0f),
                             STREAK_FLAG_NO_HANDLE);
        }
        p = next;
    }
}

// Releasing the active records moves them to s_free, so the second loop deletes those too.
void ProjectileShutdown() {
    while (AvProjectile *p = s_active.Head())
        s_Release(p);
    while (AvProjectile *p = s_free.Head()) {
        s_free.UnlinkNode(p);
        delete p;
    }
    s_profile.Free();
}

// Does not clamp t: 0 gives the start, the flight time gives the end, and later times run on past
// it.
void ProjectileGetPosition(const AvProjectile *p, float t, float out[3]) {
    out[0] = p->start[0] + p->velocity[0] * t;
    out[1] = p->start[1] + p->velocity[1] * t;
    out[2] = p->start[2] + t * (p->gravity * t + p->vz);
}

uint32_t ProjectileGetCount() { return s_count; }
AvProjectile *ProjectileGetFirst() { return s_active.Head(); }
AvProjectile *ProjectileGetNext(const AvProjectile *projectile) { return s_active.Next(projectile); }
