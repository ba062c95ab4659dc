/*
 * Unprojects the screen point to a near and a far world point and casts a ray from the first
 * towards the second at the map; hit is written only on success.
 */
#include "ui/game/camera/gmpick.h"

#include <cmath>

#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"

bool GmPickGround(float x, float y, AgentPoint *hit) {
    if (!MapIsLoaded() || !std::isfinite(x) || !std::isfinite(y))
        return false;
    float nearPoint[3], farPoint[3];
    GrTransformScreenToWorld(nearPoint, x, y, false);
    GrTransformScreenToWorld(farPoint, x, y, true);
    MathVec3 dir = {farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1], farPoint[2] - nearPoint[2]};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // Written as a negated test so that a NaN length fails too, and coinciding points return
    // before the division.
    if (!(length > 0) || !std::isfinite(length))
        return false;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    MathVec3 point;
    uint32_t plane = 0;
    if (!MapIntersectRay({nearPoint[0], nearPoint[1], nearPoint[2]}, dir, &point, &plane))
        return false;
    *hit = AgentPoint{point.x, point.y, plane, 0};
    return true;
}
