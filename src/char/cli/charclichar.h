// The character client's record of one character agent: status, visible
// equipment and class words for the user interface and the agent view, and
// for the one character this client controls the client-side movement
// (paths to a clicked point, key movement, turning) and the reports that keep
// the server told of its facing and position.
#pragma once
#include <cstdint>

#include "char/cli/charclictx.h"
#include "engine/agent/agnotify.h"
#include "engine/agent/agtimer.h"

struct CharCliContext;

inline constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
inline constexpr uint32_t CHAR_STATUS_STOPPED = 0x100;
inline constexpr uint32_t CHAR_WEAPON_NONE = 46;
inline constexpr uint32_t CHAR_ITEM_TYPE_BUNDLE = 6;
inline constexpr uint32_t CHAR_PATH_POINTS = 8;
// Full turn rate: two thirds of pi radians per second.
inline constexpr float CHAR_TURN_RATE = 2.0943952f;

enum : uint32_t {
    CHAR_FLAG_IMMOBILE = 0x1,
    FLAG_CONTROLLED = 0x2,
    CHAR_FLAG_FACING = 0x4,
    CHAR_FLAG_MONSTER_10 = 0x8,
    CHAR_FLAG_MONSTER_20 = 0x10,
    CHAR_FLAG_NO_TURN = 0x20,
    CHAR_FLAG_DISPLAYED = 0x40,
};

// UI notifications of the character object.
inline constexpr uint32_t UI_MSG_CONTROLLED_RESET = 0x10000013;
inline constexpr uint32_t UI_MSG_CONTROLLED_CHANGED = 0x10000021;
inline constexpr uint32_t UI_MSG_CONTROLLED_STOPPED = 0x1000004f;

// Client messages of the controlled character.
inline constexpr uint32_t CHAR_MSG_MOVE_DIRECTION = 68;
inline constexpr uint32_t CHAR_MSG_WALK_TO_POINT = 69;
inline constexpr uint32_t CHAR_MSG_TARGET_ACTION = 70;
inline constexpr uint32_t CHAR_MSG_TURN = 71;
inline constexpr uint32_t CHAR_MSG_POSITION = 78;

class CCharCliChar : public CAgentTimer {
public:
    CCharCliChar(uint32_t agent, uint32_t classWord);
    ~CCharCliChar() override;
    void OnTimer(uint32_t nowMs) override;

    // Stores an item in slot 0-8; slot 0 also sets and returns weaponType.
    uint32_t SetEquipment(uint32_t slot, uint32_t item);
    void OnValue(uint32_t type, uint32_t sourceAgent, uint32_t value);
    void OnFloatValue(uint32_t type, float value);
    void SetStatus(uint32_t status);
    void StopMoving();
    void SetTurn(float input);
    // 1 when a move started (or none was possible for a stopped character),
    // 0 when no path was found.
    uint32_t MoveInDirection(const AgentPoint &position, const float direction[2], const float vector[2],
                             uint32_t kind);
    uint32_t MoveToPoint(const AgentPoint &point);
    void ArmFacingTimer();
    void StartMoveWatch();
    bool IsPlayer() const { return (classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
    bool IsDead() const { return (m_status & CHAR_STATUS_DEAD) != 0; }

    uint32_t m_agent;
    uint32_t classWord;
    uint32_t classOverride = 0;
    uint32_t lastValue13 = 0;
    uint32_t equipment[CHAR_EQUIP_SLOTS] = {};
    uint32_t weaponType = CHAR_WEAPON_NONE;
    float facingGoal[2] = {0, 0};
    float moveDir[2] = {0, 0};
    uint32_t moveType = 1;
    uint32_t moveFacing = 1;
    uint32_t m_flags = 0;
    uint32_t moveSequence = 0;
    float moveSpeed = 1.0f;
    AgentPoint m_path[CHAR_PATH_POINTS];
    AgentPoint targetPos = AGENT_INVALID_POSITION;
    float turnInput = 0;
    float sentTurnAngle = 0, sentTurnRate = 0;
    uint32_t m_status = 0;
    uint32_t timerFlags = 0;
    uint32_t timerTarget[2] = {0, 0};
    uint32_t targetTime = 0;
    uint32_t lastMoveTime = 0;
    float lastValueF = 0;
    CCharCliChar *m_next = nullptr;
    CCharCliChar *m_prev = nullptr;

private:
    void EmptyPath();
    void StorePath(const AgentPoint *points, uint32_t count);
    void RetimeTimer();
    void FacingStep();
    void MoveWatchStep();
    void SendTurn(float angle, float rate);
    void ResetLastSent();
};

// The factory of definition 1, registered by the context.
void CharCliCharFactory(uint32_t agent, uint32_t serverWord, uint32_t zero, AgentNotifyProc *func, void **data,
                        float visibilityRadius[3], uint32_t visibilityDefMask[3]);
void CharCliCharNotify(const AgentNotify *notify);
// The object of a character agent; null for other agents.
CCharCliChar *CharCliCharGet(uint32_t agent);
// Deletes the objects of agents that were never destroyed (context end).
void CharCliCharDeleteAll(CharCliContext *context);

// The item client's data of an item; null for item 0 and for an item the
// item client does not know (equipment words come from the server).
struct ItemCliData;
const ItemCliData *CharCliItemData(uint32_t item);

// Server messages 241 and 242: an agent's status bits.
void CharCliAgentSetStatus(uint32_t agent, uint32_t status, bool animated);

// Commands of the controlled character; each does nothing without one.
void CharCliControlledMoveDirection(const float direction[2], float scale, float forward, float sideways,
                                    bool send);
void CharCliControlledWalkToPoint(const AgentPoint &point);
void CharCliControlledTargetAction(uint32_t agent, uint32_t announce);
void CharCliControlledTurn(float rotation);
uint32_t CharCliControlledSendPosition();
uint32_t CharCliControlledSetFacingGoal(const float direction[2]);
void CharCliControlledSetFacing(bool enable);
// Stops the controlled character's client-side movement (commands that act
// on a target call it before they send).
void CharCliControlledStopMoving();
// Whether a move of the client still carries the controlled character.
bool CharCliControlledIsMoving();
// Movement kind 1-8 from the signs of the inputs, and its speed fraction.
uint32_t CharCliMoveKind(float forward, float sideways);
float CharCliMoveKindSpeed(uint32_t kind);
