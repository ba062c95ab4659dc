/*
 * Turns a focus point and a set of yaw, pitch, distance and height targets into a smoothed camera
 * position. Callers change the targets through the RigAdd, RigSet and RigFace functions, and
 * RigUpdate eases the current values after them, shapes the line over the terrain, resolves
 * collisions and feeds the position, far and focus trackers, which smooth once more. z grows
 * downwards throughout, so a smaller z is higher and a positive pitch puts the camera above its
 * focus. GMCAM_UNSET is infinite and marks values never set; RigUpdate fills unset yaws before
 * using them. Code that writes yawTarget must call RigUnwrap afterwards unless it snaps.
 */
#include "ui/game/camera/gmcamrig.h"

#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "ui/game/view/gmworld.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
constexpr float THREE_PI = 9.424778f;
constexpr float PITCH_LIMIT = 0.9424779f;  // 54 degrees either way
constexpr float TRACKER_RATE = 10.0f;
constexpr float FOV_RATE = 10.0f;
constexpr float FACE_TENSION = 3.0f;
// Below the focus the camera stays at most this far under it.
constexpr float UNDER_FOCUS = 60.0f;
constexpr float TERRAIN_CLEARANCE = 100.0f;
constexpr float COLLIDE_MIN_DISTANCE = 55.0f;
constexpr uint32_t SEGMENT_FLAGS = 4;
// Terrain closer than this to the focus does not lift the camera line.
constexpr float LIFT_MIN_REACH = 25.0f;
// The camera line keeps this much clearance at the camera's distance.
constexpr float LIFT_CLEARANCE = 40.0f;
constexpr float SWEEP_LENGTH = 10000.0f;

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Takes off at most one turn, so the input must lie within three pi of zero; Reduce handles larger
// angles.
float Wrap(float a) {
    if (a > PI)
        return a - TWO_PI;
    if (a < -PI)
        return a + TWO_PI;
    return a;
}

// Angles beyond three pi go through fmod first: 10 becomes 3.72, which Wrap turns into -2.57.
float Reduce(float a) {
    if (a > THREE_PI || a < -THREE_PI)
        a = std::fmod(a, TWO_PI);
    return Wrap(a);
}

bool Remembering(const GmCamRig *rig) {
    return (rig->flags & GMCAM_FLAG_REMEMBER) != 0;
}

float DistSq(const MathVec3 &a, const MathVec3 &b) {
    const MathVec3 d = MathSub3(a, b);
    return MathDot3(d, d);
}

MathVec3 ClosestOnSegment(const MathVec3 &p, const MathVec3 &a, const MathVec3 &b) {
    MathVec3 out;
    MathClosestPointOnSegment3(&out, p, a, b);
    return out;
}

// Whether p (in the triangle's plane) lies inside the triangle.
bool InsideTriangle(const MathVec3 &p, const MathVec3 &a, const MathVec3 &b, const MathVec3 &c) {
    // Solves for p as a + u * (c - a) + v * (b - a). Points on an edge count as inside, and a
    // triangle without area has denom 0 and contains nothing.
    const MathVec3 v0 = MathSub3(c, a), v1 = MathSub3(b, a), v2 = MathSub3(p, a);
    const float d00 = MathDot3(v0, v0), d01 = MathDot3(v0, v1), d02 = MathDot3(v0, v2);
    const float d11 = MathDot3(v1, v1), d12 = MathDot3(v1, v2);
    const float denom = d00 * d11 - d01 * d01;
    if (denom == 0)
        return false;
    const float u = (d11 * d02 - d01 * d12) / denom, v = (d00 * d12 - d01 * d02) / denom;
    return u >= 0 && v >= 0 && u + v <= 1;
}

// Where a sphere of radius r moving from s along dir (unit) first touches
// the triangle (k, l, m), within maxLength.
bool SweepTriangle(const MathVec3 &s, const MathVec3 &dir, float r, float maxLength, const MathVec3 &k,
                   const MathVec3 &l, const MathVec3 &m, float *t) {
    // The order of k, l and m decides which way the normal points, and only a sphere starting on
    // that side can hit. A triangle without area has no normal and is skipped.
    MathVec3 n = MathCross3(MathSub3(m, l), MathSub3(k, l));
    if (MathDot3(n, n) == 0)
        return false;
    MathNormalize3InPlace(&n);
    const float distance = MathDot3(n, s) - MathDot3(n, k);
    // A sphere that already touches the plane, or starts behind it, reports no hit.
    if (distance < r)
        return false;
    const float toward = -MathDot3(n, dir);
    const float gap = distance - r;
    // One test rejects both a sphere moving away, whose toward is negative, and a plane out of
    // reach: a gap of 50 within a length of 100 needs toward to be at least 0.5.
    if (gap / maxLength > toward)
        return false;
    float contact = gap / toward;
    // The point of the sphere that meets the plane first: its centre at contact, less one radius
    // along the normal.
    const MathVec3 touch = MathSub3(MathAdd3(s, MathScale3(dir, contact)), MathScale3(n, r));
    // The plane was met outside the triangle, so the sphere is tested against the boundary point
    // nearest to the touch. This solves |se + t * dir| = r for the smaller t: starting outside and
    // moving away, or a negative root, means it passes by.
    if (!InsideTriangle(touch, k, l, m)) {
        MathVec3 edge = ClosestOnSegment(touch, k, l);
        for (const MathVec3 &e : {ClosestOnSegment(touch, l, m), ClosestOnSegment(touch, m, k)})
            if (DistSq(e, touch) < DistSq(edge, touch))
                edge = e;
        const MathVec3 se = MathSub3(s, edge);
        const float b = MathDot3(se, dir), c = MathDot3(se, se) - r * r;
        if ((c > 0 && b > 0) || b * b - c < 0)
            return false;
        contact = -b - std::sqrt(b * b - c);
    }
    if (!(contact < maxLength))
        return false;
    *t = contact;
    return true;
}

}  // namespace

float GmCamSmoothLinear(float current, float target, float rate, float dt) {
    // The clamp prevents overshoot: with rate 10 a dt of 0.05 covers half the way, and 0.1 or more
    // lands on the target.
    return current + Clamp01(rate * dt) * (target - current);
}

// Eases along the shorter arc by shifting one of the angles a full turn. From 3 to -3 the target
// becomes 3.28. The result may therefore lie beyond pi, which the next call reduces again.
float GmCamSmoothAngle(float current, float target, float rate, float dt) {
    current = Reduce(current);
    target = Reduce(target);
    if (target - current > PI)
        current += TWO_PI;
    else if (current - target > PI)
        target += TWO_PI;
    return current + Clamp01(rate * dt) * (target - current);
}

void GmCamTrackerMove(GmCamTracker *tracker, float dt, float maxSpeed, float rate, const MathVec3 &goal,
                      bool snapFar) {
    // An unset goal is infinitely far: the first goal is always taken.
    const float far = GMCAM_SNAP_DISTANCE * GMCAM_SNAP_DISTANCE;
    // Compares the new goal with the previous one, not with the current point, so a sudden jump
    // snaps but a long lag does not. The negated test also snaps when the distance is not a
    // number, as between two unset points.
    if (snapFar && !(DistSq(goal, tracker->goal) < far)) {
        tracker->current = tracker->goal = goal;
        return;
    }
    tracker->goal = goal;
    const MathVec3 step = MathScale3(MathSub3(goal, tracker->current), Clamp01(dt * rate));
    // Caps the step's length: at 300 a second and dt 0.05 a step of 40 is cut to 15. An unset
    // maxSpeed is infinite and never cuts.
    const float limit = dt * maxSpeed;
    if (MathDot3(step, step) > limit * limit) {
        MathVec3 along;
        MathNormalize3(&along, step);
        tracker->current = MathAdd3(tracker->current, MathScale3(along, limit));
    } else {
        tracker->current = MathAdd3(tracker->current, step);
    }
}

// Eases radius, yaw and elevation around centre instead of the point itself. Between two opposite
// points at radius 100 a straight path would pass through the centre; this one stays 100 away.
void GmCamTrackerOrbit(GmCamTracker *tracker, float dt, const MathVec3 &point, const MathVec3 &centre) {
    const float far = GMCAM_SNAP_DISTANCE * GMCAM_SNAP_DISTANCE;
    if (!(DistSq(point, tracker->goal) < far)) {
        tracker->current = tracker->goal = point;
        return;
    }
    tracker->goal = point;
    struct Polar {
        float radius, yaw, elevation;
    };
    auto polar = [&](const MathVec3 &p) {
        const MathVec3 d = MathSub3(p, centre);
        const float radius = std::sqrt(MathDot3(d, d));
        return Polar{radius, std::atan2(d.y, d.x), radius > 0 ? std::asin(std::clamp(d.z / radius, -1.0f, 1.0f)) : 0};
    };
    // Both points are measured from the centre of this update, so a moving centre takes part in
    // the easing.
    const Polar from = polar(tracker->current);
    Polar to = polar(point);
    // Shifts the target yaw by a full turn where needed, so the camera takes the shorter way
    // round.
    if (to.yaw - from.yaw > PI)
        to.yaw -= TWO_PI;
    else if (from.yaw - to.yaw > PI)
        to.yaw += TWO_PI;
    const float f = Clamp01(dt * 10);
    const Polar now{from.radius + f * (to.radius - from.radius), from.yaw + f * (to.yaw - from.yaw),
                    from.elevation + f * (to.elevation - from.elevation)};
    tracker->current = MathAdd3(centre, MathVec3{now.radius * std::cos(now.yaw) * std::cos(now.elevation),
                                                 now.radius * std::sin(now.yaw) * std::cos(now.elevation),
                                                 now.radius * std::sin(now.elevation)});
}

void RigInit(GmCamRig *rig, float fov) {
    *rig = GmCamRig{};
    rig->fov = rig->fovTarget = fov;
}

// Forgets the view but, unlike RigInit, keeps the distances, limits, pitch and the flags other
// than free look.
void RigReset(GmCamRig *rig, float fov) {
    rig->flags &= ~GMCAM_FLAG_FREE_LOOK;
    // With all three unset, the next RigUpdate takes the yaw from the direction it is given and
    // starts there without easing.
    rig->yaw = rig->yawTarget = rig->m_persistentAngle = GMCAM_UNSET;
    rig->rate = GMCAM_STANDARD_RATE;
    rig->resetTimer = 0;
    rig->heightTarget = 0;
    rig->fov = rig->fovTarget = fov;
    rig->positionTracker = rig->farTracker = rig->focusTracker = GmCamTracker{};
}

// Moves yaw by a full turn to within half a turn of yawTarget, which leaves the view unchanged.
// Yaw 3.1 with target -3.1 becomes -3.18. An unset yaw stays unset for RigUpdate to fill.
void RigUnwrap(GmCamRig *rig) {
    if (rig->yaw == GMCAM_UNSET)
        return;
    if (rig->yaw - rig->yawTarget > PI)
        rig->yaw -= TWO_PI;
    else if (rig->yawTarget - rig->yaw > PI)
        rig->yaw += TWO_PI;
}

void RigAddYaw(GmCamRig *rig, float delta, bool snap) {
    rig->yawTarget = Wrap(rig->yawTarget + delta);
    // Only while the remember flag is set does a turn change the stored angle, so cameras that
    // clear it leave the remembered view alone.
    if (Remembering(rig))
        rig->m_persistentAngle = rig->yawTarget;
    if (snap)
        rig->yaw = rig->yawTarget;
    else
        RigUnwrap(rig);
}

void RigAddPitch(GmCamRig *rig, float delta, bool snap) {
    // Ends the automatic pitch: from here on RigUpdate no longer takes pitchTarget from the
    // distance curve.
    rig->pitchMode = 1;
    rig->pitchTarget = std::clamp(rig->pitchTarget + delta, -PITCH_LIMIT, PITCH_LIMIT);
    if (snap)
        rig->pitch = rig->pitchTarget;
}

void RigAddDistance(GmCamRig *rig, float delta, bool snap) {
    rig->distanceTarget += delta;
    if (rig->distanceTarget > rig->maxDistance)
        rig->distanceTarget = rig->maxDistance;
    else if (rig->distanceTarget < rig->minDistance)
        rig->distanceTarget = rig->minDistance;
    // Stored after clamping, so the remembered distance fits the limits in force now.
    if (Remembering(rig))
        rig->rememberedDistance = rig->distanceTarget;
    if (snap)
        rig->distance = rig->distanceTarget;
}

void RigSetYawFromDirection(GmCamRig *rig, const MathVec2 &direction) {
    rig->yawTarget = std::atan2(direction.y, direction.x);
    if (Remembering(rig))
        rig->m_persistentAngle = rig->yawTarget;
    RigUnwrap(rig);
}

// Aims the yaw target from agent to other and reports a tension for the turn. When it returns
// false, neither the rig nor tension has been written.
bool RigFaceAgent(GmCamRig *rig, uint32_t agent, uint32_t other, float *tension) {
    ASSERTMSG(tension, "tension != NULL");
    if (!agent || !other)
        return false;
    // Either may have left the world by the time the controller asks.
    if (!AvAgentExists(agent) || !AvAgentExists(other))
        return false;
    float from[3], to[3];
    AvGetPosition(from, agent);
    AvGetPosition(to, other);
    rig->yawTarget = std::atan2(to[1] - from[1], to[0] - from[0]);
    if (Remembering(rig))
        rig->m_persistentAngle = rig->yawTarget;
    RigUnwrap(rig);
    *tension = FACE_TENSION;
    return true;
}

// Pitch rises with distance, quickly at first and then flatter. For distances 150 to 700 and pitch
// 15 to 45 degrees, 425 gives (7.15 - 1) / (9.11 - 1), about 0.76, so 38 degrees. Outside the
// range it holds the end values.
float RigPitchCurve(const GmCamRig *rig, float distance) {
    // The added 1 makes b exactly 1 at the minimum distance, and max keeps a negative base away
    // from pow, which would give no number.
    const float b = std::pow(std::max(distance + 1 - rig->curveMinDistance, 0.0f), 0.35f);
    const float e = std::pow(rig->curveMaxDistance + 1 - rig->curveMinDistance, 0.35f);
    float t;
    if (distance <= rig->curveMinDistance || b <= 1)
        t = 0;
    else if (b >= e)
        t = 1;
    else
        t = (b - 1) / (e - 1);
    return rig->pitchMin + (rig->pitchMax - rig->pitchMin) * t;
}

float GmCamSlopeLift(const GmCamRig *rig, TArray<MathVec3> *lineList, float dx, float dy, float pitch,
                     float distance, const MathVec3 &focus) {
    // Distance 0 must leave here, as GmCamLiftOverProfile divides by it.
    if ((dx == 0 && dy == 0) || (rig->flags & GMCAM_FLAG_NO_TERRAIN) || distance == 0)
        return pitch;
    lineList->Clear();
    // The profile runs from the focus towards the camera over the whole distance, the farthest the
    // camera could reach at pitch 0. The list is the caller's scratch space, refilled on each
    // call.
    GmWorldGetTerrainLine(MathVec2{focus.x, focus.y}, MathVec2{focus.x - distance * dx, focus.y - distance * dy},
                          lineList);
    return GmCamLiftOverProfile(*lineList, pitch, distance, focus);
}

float GmCamLiftOverProfile(const TArray<MathVec3> &line, float pitch, float distance, const MathVec3 &focus) {
    // The profile comes from the map's files: one too short to follow keeps
    // the pitch.
    if (line.Count() < 2) {
        LogMsgA(2, "Camera: a terrain profile of %u points", line.Count());
        return pitch;
    }
    // Works with slopes instead of angles: z change per horizontal unit, so a smaller s is a
    // steeper line upwards. Pitch 45 degrees is -1.
    const float s0 = -std::tan(pitch);
    // Each point as (h, z'): its horizontal distance from the focus, and the
    // terrain relative to the focus, raised by a clearance that grows to
    // LIFT_CLEARANCE at the camera's distance.
    auto toLine = [&](const MathVec3 &p) {
        const float h = std::sqrt((p.x - focus.x) * (p.x - focus.x) + (p.y - focus.y) * (p.y - focus.y));
        // At distance 400 a point 200 away is treated as 20 higher than it is.
        return MathVec2{h, p.z - h * LIFT_CLEARANCE / distance - focus.z};
    };
    const float d2 = distance * distance;
    float s = s0;
    const uint32_t count = line.Count();
    uint32_t i = 1;
    for (; i < count; ++i) {
        const MathVec2 p = toLine(line[i]);
        // The higher of camera line and terrain at this point. Once it lies at or beyond the
        // camera's distance, the point is past the camera and the loop ends.
        const float o = std::min(s * p.x, p.y);
        if (!(p.x * p.x + o * o < d2))
            break;
        // Raises the line just enough to clear this point: one at (100, -50) takes s from -0.2 to
        // -0.5, a pitch of about 27 degrees.
        if (p.x >= LIFT_MIN_REACH)
            s = std::min(s, p.y / p.x);
    }
    // The profile reached past the camera, so the camera may sit above or below the stretch
    // leading to that point, which the loop has not checked.
    if (i < count) {
        const MathVec2 prev = toLine(line[i - 1]);
        uint32_t j = i;
        MathVec2 q{};
        // Skips points straight above or below the previous one; the slope c would divide by zero
        // on them.
        for (; j < count; ++j) {
            q = toLine(line[j]);
            if (q.x != prev.x)
                break;
        }
        if (j < count && q.x < prev.x) {
            LogMsgA(2, "Camera: a terrain profile turns back at point %u", j);
            return pitch;
        }
        // Only when the terrain at q rises above the camera line. The stretch is written as z = c
        // * h + b, and hx is where the line meets it.
        if (j < count && !(s * q.x <= q.y)) {
            const float c = (q.y - prev.y) / (q.x - prev.x);
            const float b = q.y - q.x * c;
            const float hx = s == c ? q.x : b / (s - c);
            // The meeting point is nearer than the camera, so the ground would hide it. The camera
            // moves to where the stretch cuts the circle of radius distance, the larger root h.
            // Level ground at b = -60 with distance 100 gives h = 80, s = -0.75 and a pitch of
            // about 37 degrees.
            if (d2 > (s * hx) * (s * hx) + hx * hx) {
                const float a = 1 + c * c;
                const float root = (2 * b * c) * (2 * b * c) - 4 * a * (b * b - d2);
                const float h = (-2 * b * c + std::sqrt(std::max(root, 0.0f))) / (2 * a);
                if (h != 0)
                    s = (c * h + b) / h;
            }
        }
    }
    // An unchanged slope returns the pitch as given, free of rounding through tan and atan.
    return s != s0 ? -std::atan(s) : pitch;
}

// Drops a sphere from far above p onto the terrain cells around it and moves p up to where the
// sphere comes to rest. If it reaches p's height without contact, p stays, so this never lowers
// the camera. Points outside the world rectangle are left alone.
void GmCamPushOut(MathVec3 *p, float radius) {
    float rect[4];
    GmWorldGetRect(rect);
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    if (!(p->x > x0 && p->x < x1 && p->y > y0 && p->y < y1))
        return;
    uint32_t columns = 0, rows = 0;
    GmWorldGridGetSize(&columns, &rows);
    // Clamps while still a float, since converting a negative value to an unsigned integer is
    // undefined.
    auto bound = [](float v, uint32_t limit) {
        return uint32_t(std::min(std::max(v, 0.0f), float(limit)));
    };
    const uint32_t c0 = bound(std::floor((p->x - x0 - radius) / GMCAM_CELL), columns);
    const uint32_t c1 = bound(std::ceil((p->x - x0 + radius) / GMCAM_CELL), columns);
    // Rows count from the y1 edge downwards, so the y offset is taken from there, matching corner.
    const uint32_t r0 = bound(std::floor((y1 - p->y - radius) / GMCAM_CELL), rows);
    const uint32_t r1 = bound(std::ceil((y1 - p->y + radius) / GMCAM_CELL), rows);
    const MathVec3 start{p->x, p->y, p->z - SWEEP_LENGTH};
    const MathVec3 down{0, 0, 1};
    auto corner = [&](uint32_t c, uint32_t r) {
        return MathVec3{x0 + float(c) * GMCAM_CELL, y1 - float(r) * GMCAM_CELL, GmWorldGridGetHeight(c, r)};
    };
    float best = GMCAM_UNSET;
    for (uint32_t r = r0; r < r1; ++r) {
        for (uint32_t c = c0; c < c1; ++c) {
            // The cell is split along the diagonal from b to cc. Both triangles list their corners
            // so that the normal points up, as SweepTriangle ignores a sphere coming from behind.
            const MathVec3 a = corner(c, r), b = corner(c + 1, r), cc = corner(c, r + 1), d = corner(c + 1, r + 1);
            float t;
            if (SweepTriangle(start, down, radius, SWEEP_LENGTH, a, b, cc, &t))
                best = std::min(best, t);
            if (SweepTriangle(start, down, radius, SWEEP_LENGTH, cc, b, d, &t))
                best = std::min(best, t);
        }
    }
    if (best != GMCAM_UNSET)
        p->z = start.z + best;
}

// The order matters: fill unset yaws, ease the values, place the focus, bend the line over the
// terrain, apply the height limits, collide, and only then move the trackers.
void RigUpdate(GmCamRig *rig, TArray<MathVec3> *lineList, float dt, float rate, const MathVec3 &focus,
               const MathVec2 &direction, float fov) {
    if (rig->yawTarget == GMCAM_UNSET)
        rig->yawTarget = std::atan2(direction.y, direction.x);
    if (rig->yaw == GMCAM_UNSET)
        rig->yaw = rig->yawTarget;
    if (rig->m_persistentAngle == GMCAM_UNSET)
        rig->m_persistentAngle = rig->yawTarget;
    ASSERTMSG(rig->m_persistentAngle != GMCAM_UNSET, "m_persistentAngle != (float)HUGE_VAL");

    // The standard rate is eased back to from a slower or faster one.
    if (rate == GMCAM_STANDARD_RATE)
        rate = rig->rate + std::clamp(dt, 0.0f, 1.0f) * (GMCAM_STANDARD_RATE - rig->rate);
    // Kept for the next update: from a special rate the standard one is approached by a fraction
    // dt each time, so control does not stiffen suddenly.
    rig->rate = rate;

    // Repeated here because controllers write distanceTarget directly and the limits can change
    // between updates.
    rig->distanceTarget = std::min(std::max(rig->distanceTarget, rig->minDistance), rig->maxDistance);
    if (rig->pitchMode == 0)
        rig->pitchTarget = RigPitchCurve(rig, rig->distanceTarget);
    rig->yaw = GmCamSmoothAngle(rig->yaw, rig->yawTarget, rate, dt);
    rig->pitch = GmCamSmoothAngle(rig->pitch, rig->pitchTarget, rate, dt);
    rig->distance = GmCamSmoothLinear(rig->distance, rig->distanceTarget, rate, dt);
    rig->height = GmCamSmoothLinear(rig->height, rig->heightTarget, rate, dt);
    if (rig->pitchMode == 1 && rig->pitch < 0) {
        // cos(pitch + PI / 2) equals -sin(pitch), so the distance is cut to where the camera is 60
        // below the focus: 120 at -30 degrees. Only distance is cut, not its target, so the camera
        // eases out again when the pitch recovers. The minimum distance still wins.
        const float under = UNDER_FOCUS / std::max(std::cos(rig->pitch + PI / 2), 0.001f);
        rig->distance = std::max(std::min(rig->distance, under), rig->minDistance);
    }

    MathVec3 f{focus.x, focus.y, focus.z + rig->height};
    // Keeps the focus from sinking below the limiting plane, as larger z is lower.
    if (f.z > GMCAM_PLANE_Z)
        f.z = GMCAM_PLANE_Z;

    const float cy = std::cos(rig->yaw), sy = std::sin(rig->yaw);
    float p1 = rig->pitch, p2 = rig->pitch;
    // Bends the camera side and the mirrored far side separately, each over its own ground. Rigs
    // that clamp to the terrain skip this and have only their heights corrected below.
    if (!(rig->flags & (GMCAM_FLAG_CLAMP_TERRAIN | GMCAM_FLAG_NO_TERRAIN))) {
        p1 = GmCamSlopeLift(rig, lineList, cy, sy, rig->pitch, rig->distance, f);
        p2 = GmCamSlopeLift(rig, lineList, -cy, -sy, rig->pitch, rig->distance, f);
    }
    const float d = rig->distance;
    // With yaw 0, pitch 30 degrees and distance 100, p lies at (-86.6, 0, -50) from the focus and
    // q at (86.6, 0, -50).
    MathVec3 p{f.x - d * cy * std::cos(p1), f.y - d * sy * std::cos(p1), f.z - d * std::sin(p1)};
    MathVec3 q{f.x + d * cy * std::cos(p2), f.y + d * sy * std::cos(p2), f.z - d * std::sin(p2)};

    if ((rig->flags & GMCAM_FLAG_CLAMP_TERRAIN) && !(rig->flags & GMCAM_FLAG_NO_TERRAIN)) {
        p.z = std::min(p.z, GmWorldGetAltitude(p.x, p.y) - TERRAIN_CLEARANCE);
        q.z = std::min(q.z, GmWorldGetAltitude(q.x, q.y) - TERRAIN_CLEARANCE);
    }

    // Lifts are negative, so min picks the larger one. Camera, far point and focus move together,
    // which keeps the viewing angle.
    float lift = 0;
    if (p.z > GMCAM_PLANE_Z)
        lift = GMCAM_PLANE_Z - p.z;
    if (q.z > GMCAM_PLANE_Z)
        lift = std::min(lift, GMCAM_PLANE_Z - q.z);
    if (lift != 0) {
        p.z += lift;
        q.z += lift;
        f.z += lift;
    }

    if (!(rig->flags & GMCAM_FLAG_NO_COLLIDE) && rig->distance > COLLIDE_MIN_DISTANCE) {
        float t = 0;
        // t scales the way from the focus to the camera, so a hit pulls the camera in. The
        // push-out comes after, because the new place may be too close to the ground.
        if (GmWorldQuerySegment(f, p, SEGMENT_FLAGS, &t))
            p = MathAdd3(f, MathScale3(MathSub3(p, f), t));
        GmCamPushOut(&p, GMCAM_PUSH_RADIUS);
    }

    // A second smoothing on top of the eased angles, which also softens collision and terrain
    // jumps; large jumps of the goal snap.
    GmCamTrackerMove(&rig->positionTracker, dt, GMCAM_UNSET, TRACKER_RATE, p, true);
    GmCamTrackerMove(&rig->farTracker, dt, GMCAM_UNSET, TRACKER_RATE, q, true);
    GmCamTrackerMove(&rig->focusTracker, dt, GMCAM_UNSET, TRACKER_RATE, f, true);

    rig->fovTarget = fov;
    rig->fov += Clamp01(dt * FOV_RATE) * (rig->fovTarget - rig->fov);

    // These only count up here. The automatic observer, for one, reads mouseTimer to decide how
    // far it may steer.
    for (float *timer : {&rig->walkTimer, &rig->mouseTimer, &rig->clickTimer, &rig->selectTimer, &rig->resetTimer,
                         &rig->zoomTimer})
        *timer += dt;
}

// The yaw of the view as shown, from the trackers, which can differ from yaw while they catch up.
float RigViewYaw(const GmCamRig *rig) {
    const MathVec3 d = MathSub3(rig->focusTracker.current, rig->positionTracker.current);
    // Two unset points subtract to no number; replacing that with minus infinity gives atan2 a
    // defined result, -3/4 pi if both are missing, so callers always get a finite angle then.
    const float x = std::isnan(d.x) ? -GMCAM_UNSET : d.x, y = std::isnan(d.y) ? -GMCAM_UNSET : d.y;
    return std::atan2(y, x);
}
