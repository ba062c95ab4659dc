// Agent movement rules that need no world: the agent point, the facing code
// applied to a direction of travel and the distance two agents keep.
#pragma once
#include <cmath>
#include <cstdint>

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
