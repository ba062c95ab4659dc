/*
 * Keeps one view point record that AvSetViewPoint overwrites in place, so pointers from the two
 * getters show the newest values. Preferences hold no state here: both accessors pass through to
 * the shadow detail, and an unknown id is fatal.
 */
#include "agentview/avprefs.h"

#include <cmath>

#include "agentview/avshadow.h"
#include "base/os/exe/errdump/ederror.h"

namespace {
// Starts with unit directions along x, so they are usable even before the first camera arrives.
AvViewPointRecord s_viewPoint{{0, 0, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0}}};
}  // namespace

uint32_t AvPrefGet(uint32_t pref) {
    switch (pref) {
        case AV_PREF_SHADOW_DETAIL:
            return ShadowGetDetail();
        default:
            ERRFATAL("No valid case for switch variable 'pref'");
    }
}

void AvPrefSet(uint32_t pref, uint32_t value) {
    switch (pref) {
        case AV_PREF_SHADOW_DETAIL:
            ShadowSetDetail(value);
            break;
        default:
            ERRFATAL("No valid case for switch variable 'pref'");
    }
}

void AvSetViewPoint(const MathVec3 &eye, const MathVec3 &target) {
    s_viewPoint.eye = eye;
    AvViewCamera &c = s_viewPoint.camera;
    c.target = target;
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (len > 0)
        c.direction = {dx / len, dy / len, dz / len};
    // Tested apart from the full length: looking from (0, 0, -1000) to the origin sets direction
    // to (0, 0, 1) but leaves direction2d alone.
    const float len2 = std::sqrt(dx * dx + dy * dy);
    if (len2 > 0)
        c.direction2d = {dx / len2, dy / len2};
}

const MathVec3 *AvGetViewPoint() {
    return &s_viewPoint.eye;
}

const AvViewCamera *AvGetViewCamera() {
    return &s_viewPoint.camera;
}

float AvDistanceToViewPoint(const MathVec3 &point) {
    const MathVec3 &e = s_viewPoint.eye;
    const float dx = point.x - e.x, dy = point.y - e.y, dz = point.z - e.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
