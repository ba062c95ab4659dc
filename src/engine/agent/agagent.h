// One agent in one world: identity, flags, radii, team, analytic movement
// and rotation. It is a timer object of its world's queue, woken only when
// something must happen to it: arrival, end of a rotation, a predicted
// contact, an obstacle ahead or leaving its map cells.
#pragma once
#include <cstdint>

#include "engine/agent/agmap.h"
#include "engine/agent/agmove.h"
#include "engine/agent/agtimer.h"

struct AgentContext;

// What the server's enter message carries for both copies of an agent.
struct AgentCreateArgs {
    uint32_t agent;
    uint32_t createParam;
    uint32_t def;
    uint32_t serverWord;
    uint32_t flags;
    AgentPoint position;
    float facing[2];
    uint32_t facingCode;
    float maxSpeed;
    float speedFraction;
    float boundingRadius;
    uint32_t teamToken;
    float teamRadius;
    uint32_t stopTime;          // 0: standing
    uint32_t rotationStopTime;  // 0: not rotating
    uint32_t pointTime;
    uint32_t detourCount;
    float velocity[2];
    AgentPoint targetPoint;
    uint32_t segmentAgent;
    AgentPoint segmentPoint;
};

inline constexpr uint32_t AGENT_MAX_DETOURS = 6;
inline constexpr uint32_t AGENT_FLAGS_INTERNAL = 0x3F0000;

class CAgent : public CAgentTimer {
public:
    CAgent() = default;
    ~CAgent() override;
    void OnTimer(uint32_t nowMs) override;

    // Creates the copy in `world` and stores it in the world's array.
    static CAgent *Create(AgentContext *context, uint32_t world, const AgentCreateArgs &args);

    bool IsInWorld() const { return m_flags & INTERNAL_FLAG_IN_WORLD; }
    bool IsMoving() const { return m.m_timeStopMovement != 0; }
    bool IsRotating() const { return m.rotationStopTime != 0; }
    uint32_t Now() const;
    AgentPoint PositionAt(uint32_t t) const;
    void FacingAt(uint32_t t, float out[2]) const;
    float AngleAt(uint32_t t) const;
    void Commit(uint32_t t);
    uint32_t Checksum() const;

    void MoveTo(const AgentPoint &target, uint32_t segmentAgent, int32_t plane);
    void PlaceAt(const AgentPoint &p);
    void StopMoving();
    void RotateTo(float angle, float rate);
    void StopRotating();
    void SetFacing(const float direction[2], uint32_t code);
    void SetSpeedAndFacingCode(float fraction, uint32_t code);
    void SetMaxSpeed(float speed);
    void SetFlags(uint32_t flags);
    void SetTeamToken(uint32_t token);
    void TakeOutOfWorld();
    // Copies the server twin's state over this client copy.
    void Resync(const CAgent *twin, bool keepRotation);

    AgentContext *m_context = nullptr;
    uint32_t m_id = 0;
    uint32_t m_createParam = 0;
    uint32_t m_serverWord = 0;
    uint32_t m_def = 0;
    uint32_t m_flags = 0;
    uint32_t m_world = 0;
    uint32_t m_timeMapCell = 0;
    uint32_t m_timeObstacle = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_moveNotifyValue = 0;
    uint32_t m_rotateNotifyValue = 0;
    uint32_t m_detourCount = 0;
    AgentPoint m_lastValidPoint = AGENT_INVALID_POSITION;
    AgentPoint m_targetPoint = AGENT_INVALID_POSITION;
    uint32_t m_segmentAgent = 0;
    // Point, point time, segment point, stop time, velocity, speeds, facing
    // and rotation.
    AgentMotion m{};
    uint32_t m_facingCode = 0;
    float m_boundingRadius = 0;
    uint32_t m_visibilityDefMask[2] = {};
    float m_visibilityRadius[2] = {};
    uint32_t m_visibilityRadiusCount = 0;
    uint32_t m_teamToken = 0;
    float m_teamRadius = 0;
    AgentCellRect m_rect[AgentMap::LINKS] = {};
    AgentBitSet m_scratch{64};

private:
    void StartSegment(const AgentPoint &p, bool detour, bool facing);
    void StopAt(const AgentPoint &p);
    void Notify(uint32_t code, uint32_t source, uint32_t *value);
    bool UpdateMapRegistration();
    bool ObstacleCheck();
    bool CollisionCheck(bool full, bool placement);
    void Neighbours(bool full, bool placement);
    bool DetourPoint(const AgentPoint &pos, const float centre[2], float radiusSq, AgentPoint *out);
    bool WayClear(const AgentPoint &pos, const AgentPoint &q);
    float CombinedRadiusSq(const CAgent *other) const;
    void AreaOf(const AgentCellRect &rect, float area[4]) const;
    void Schedule();
};

// The copy of agent `id` in a world, null when none.
CAgent *AgentWorldGet(AgentContext *context, uint32_t world, uint32_t id);
