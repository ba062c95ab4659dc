// Agent movement rules that need no world: the agent point, the facing code
// applied to a direction of travel and the distance two agents keep.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/map/mapapi.h"

struct AgentPoint {
    float x, y;
    uint32_t plane;
    uint32_t reserved;
};

inline constexpr AgentPoint AGENT_INVALID_POSITION{INFINITY, INFINITY, 0, 0};
inline constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
inline constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
inline constexpr uint32_t AGENT_FACING_MASK = 0xF;

enum : uint32_t {
    AGENT_FLAG_COLLIDES = 0x1,
    AGENT_FLAG_INVISIBLE = 0x2,
    AGENT_FLAG_PERSISTENT_ROTATION = 0x4,
    AGENT_FLAG_MOVE_INTO_OBSTACLE = 0x8,
    INTERNAL_FLAG_DESTROYING = 0x10000,
    INTERNAL_FLAG_IN_WORLD = 0x20000,
    INTERNAL_FLAG_SEGMENT = 0x40000,
    INTERNAL_FLAG_MOVEMENT_STALE = 0x80000,
};

// The map's own position record: the agent point without its spare word.
inline MapPoint AgentMapPoint(const AgentPoint &p) {
    return MapPoint{p.x, p.y, p.plane};
}
inline AgentPoint AgentPointFromPath(const MapPathPoint &p) {
    return AgentPoint{p.x, p.y, p.plane, p.word};
}

inline bool AgentPointIsValid(const AgentPoint &p) {
    return std::isfinite(p.x) || std::isfinite(p.y);
}

// The facing that code (0..15) gives an agent travelling along the unit
// direction (x, y); codes 0 and 9..15 keep the current facing.
void AgentApplyFacingCode(uint32_t code, float x, float y, const float current[2], float out[2]);

struct AgentRadii {
    uint32_t id;
    uint32_t def;
    float boundingRadius;
    float teamRadius;
    uint32_t teamToken;
    uint32_t segmentAgent;
};

// Squared distance two agents keep: teammates of one definition pass at
// twice the smaller team radius, other agents of one definition keep their
// bounding radii plus the definition's spacing apart.
float AgentCombinedRadiusSq(const AgentRadii &a, const AgentRadii &b, float defSpacing);

// The analytic motion of one agent copy: a straight segment at constant
// velocity from m_point (valid at pointTime) and a rotation toward a target
// angle; positions and facings at any time are computed, not stepped.
struct AgentMotion {
    AgentPoint m_point;
    uint32_t pointTime;
    AgentPoint m_segmentPoint;
    uint32_t m_timeStopMovement;  // 0: not moving
    float velocity[2];
    float maxSpeed;
    float speedFraction;
    float facingAngle;  // +infinity: not computed
    float facing[2];
    float rotationRate;
    float targetAngle;
    uint32_t rotationStopTime;  // 0: not rotating
};

// Times of 0 mean "not set", so a computed time of 0 is stored as 1.
inline uint32_t AgentTimeNonZero(uint32_t t) {
    return t ? t : 1;
}
float AgentWrapAngle(float a);
// Position at t, clamped to the world rectangle {x0, y0, x1, y1}.
AgentPoint AgentMotionPositionAt(const AgentMotion *m, uint32_t t, const float worldDims[4]);
void AgentMotionFacingAt(const AgentMotion *m, uint32_t t, float out[2]);
// Starts a straight segment toward p at t (the motion is committed to t
// first); a point within 1 unit is reached on the next millisecond.
void AgentMotionStartSegment(AgentMotion *m, uint32_t t, const AgentPoint &p, const float worldDims[4]);
