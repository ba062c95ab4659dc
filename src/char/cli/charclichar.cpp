/*
 * Runs the client's character agents: it creates and destroys their objects on agent
 * notifications, tracks their status and values, and moves the one character the player controls.
 * Input functions look up the controlled character, start the move or turn locally and then send
 * it to the server. A move hands its first path point to the agent system and stores the rest, and
 * each arrival notification starts the next leg. One queued timer per character serves two jobs,
 * turning a standing character to its facing goal and watching recent movement. The context holds
 * the character list, the controlled pointer and the last position sent.
 */
#include "char/cli/charclichar.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "char/chardata.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclivalue.h"
#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "engine/agent/agapi.h"
#include "engine/agent/charpool.h"
#include "engine/agent/agmsg.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "mission/cli/mscliapi.h"

namespace {

constexpr float PI_F = 3.14159265f;
constexpr uint32_t FACING_DELAY_MS = 250;
// The watch looks every 100 ms and ends once 2000 ms have passed since lastMoveTime.
constexpr uint32_t MOVE_WATCH_DELAY_MS = 100;
constexpr uint32_t MOVE_WATCH_HOLD_MS = 2000;
// The first usable point is walked at once, so at most 8 are left for StorePath, which asserts
// that they fit.
constexpr uint32_t PATH_SEARCH_POINTS = 9;
constexpr float PATH_SEARCH_LIMIT = 10000.0f;

// This and the next three structs are sent as they lie in memory with sizeof, so field order and
// sizes are the message layout.
struct MsgMoveDirection {
    uint32_t id;
    float x, y;
    uint32_t plane;
    float vx, vy;
    uint32_t kind;
};
struct MsgPoint {
    uint32_t id;
    float x, y;
    uint32_t plane;
};
struct MsgTargetAction {
    uint32_t id;
    uint32_t agent;
    uint32_t announce;
};
struct MsgTurn {
    uint32_t id;
    float angle;
    float rate;
};

void ListAppend(CharCliContext *context, CCharCliChar *c) {
    c->m_prev = context->charListTail;
    c->m_next = nullptr;
    if (context->charListTail)
        context->charListTail->m_next = c;
    else
        context->charListHead = c;
    context->charListTail = c;
}

// Head and tail change only if they point at this character, so removing one that is not linked
// leaves the list as it was.
void ListRemove(CharCliContext *context, CCharCliChar *c) {
    if (c->m_prev)
        c->m_prev->m_next = c->m_next;
    else if (context->charListHead == c)
        context->charListHead = c->m_next;
    if (c->m_next)
        c->m_next->m_prev = c->m_prev;
    else if (context->charListTail == c)
        context->charListTail = c->m_prev;
    c->m_next = c->m_prev = nullptr;
}

// May return null, which lets the destructor skip the list when no context is set.
CharCliContext *ContextIfAny() {
    return static_cast<CharCliContext *>(PropGetValue(PROP_SLOT_CHAR));
}

// A square test per axis, not a distance: (0, 0) and (1, 1) on one plane count as near.
bool NearPoint(const AgentPoint &a, const AgentPoint &b) {
    return std::fabs(a.x - b.x) <= 1.0f && std::fabs(a.y - b.y) <= 1.0f && a.plane == b.plane;
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void Normalize(float x, float y, float out[2]) {
    float len = std::sqrt(x * x + y * y);
    // A zero vector stays zero instead of dividing by zero; (3, 4) becomes (0.6, 0.8).
    if (len > 0) {
        out[0] = x / len;
        out[1] = y / len;
    } else {
        out[0] = out[1] = 0;
    }
}

CCharCliChar *Controlled() {
    return CharCliContextGet()->playerControlledChar;
}

// The path points of a search, leading points within walking distance 1 of
// the start dropped.
uint32_t DropLeading(const AgentPoint &from, const MapPathPoint *found, uint32_t count, AgentPoint *points) {
    // Stops at the first point that is on another plane or farther than 1, so near points later in
    // the path stay. If all are dropped the result is 0, which both movers report as failure.
    uint32_t first = 0;
    while (first < count && found[first].plane == from.plane &&
           MapGetPathDistance(AgentMapPoint(from), MapPoint{found[first].x, found[first].y, found[first].plane}, 1.0f,
                              false) <= 1.0f)
        ++first;
    // Moves the rest to the front: with first 2 and count 5, found[2] lands in points[0] and 3 is
    // returned.
    for (uint32_t i = first; i < count; ++i)
        points[i - first] = AgentPointFromPath(found[i]);
    return count - first;
}

void MarkControlled(CharCliContext *context, CCharCliChar *c) {
    c->m_flags |= FLAG_CONTROLLED;
    context->playerControlledChar = c;
    // The class word holds the class base in the masked bits and, for a player, the player id in
    // the others.
    context->playerId = c->classWord & ~CHAR_CLASS_BASE_MASK;
    uint32_t token = AgentGetTeamToken(c->m_agent);
    // A team mismatch is only logged; the character is controlled all the same.
    if (context->playerTeamToken != token)
        LogMsgA(2, "Controlled agent %u has team %#x, the player's is %#x", c->m_agent, token,
                context->playerTeamToken);
}

void OnCreate(CharCliContext *context, CCharCliChar *c) {
    // Starting with the current facing as the goal means a facing step has nothing to turn until a
    // new goal is set.
    AgentGetFacing(c->m_agent, &c->facingGoal[0], &c->facingGoal[1]);
    uint32_t base = c->classWord & CHAR_CLASS_BASE_MASK;
    if (base == CHAR_CLASS_PLAYER_BASE) {
        uint32_t playerId = c->classWord & ~CHAR_CLASS_BASE_MASK;
        // Player id 0 means the controlled player is not known yet: no new
        // agent can be it until the server's flags name one.
        if (context->playerId && playerId == context->playerId)
            MarkControlled(context, c);
        AvCharCreateEx(c->m_agent, c->classWord, playerId);
    } else if (base == CHAR_CLASS_MONSTER_BASE) {
        AvCharCreate(c->m_agent, c->classWord);
        // Class data is turned into character flags once, here. The 0x1000 bit becomes the flag
        // that makes SetTurn and FacingStep return early.
        uint32_t flags = CharCliClassGetData(c->classWord)[CHAR_DATA_FLAGS];
        if (flags & 0x10)
            c->m_flags |= CHAR_FLAG_MONSTER_10;
        if (flags & 0x20)
            c->m_flags |= CHAR_FLAG_MONSTER_20;
        if (flags & 0x1000)
            c->m_flags |= CHAR_FLAG_NO_TURN;
        if (MissionCliGetMap() == 1 && CharCliAgentHasDisplay(c->m_agent))
            c->m_flags |= CHAR_FLAG_DISPLAYED;
    } else {
        // The class word came from the server: a bad one gets no view.
        LogMsgA(2, "Character agent %u has class word %#x of no known class", c->m_agent, c->classWord);
    }
}

void OnDestroy(CharCliContext *context, CCharCliChar *c) {
    // The context's pointer must be cleared before the delete below, or the input functions would
    // use a freed character.
    if (context->playerControlledChar == c) {
        context->lastSentPos = AGENT_INVALID_POSITION;
        context->playerControlledChar = nullptr;
    }
    uint32_t agent = c->m_agent;
    if (!c->IsPlayer()) {
        // A non-player's override entry outlives it while this holds. Otherwise the name text is
        // freed first, since resetting the entry drops the pointer to it.
        bool keep = ((c->m_flags & CHAR_FLAG_MONSTER_10) && MissionCliGetMap() == 0) || CharCliAgentHasDisplay(agent);
        if (!keep && agent < context->agentOverrideTable.Count()) {
            CharCliOverride &o = context->agentOverrideTable[agent];
            CharCliTextFree(&o.nameOverride);
            o = {};
        }
    } else if (AgentGetTeamToken(agent) != context->playerTeamToken) {
        // Reached for players of other teams only; those on the player's own team keep their view
        // data.
        AvCharResetData(agent);
    }
    AvCharDestroy(agent);
    delete c;
}

// Bit 2 resets session data and bit 1 hands over control. With 3, the tables are cleared, the
// character is marked, and only then do the reset and changed notices go out, in that order, so
// listeners find both steps done.
void OnServerFlags(CharCliContext *context, CCharCliChar *c, uint32_t param) {
    if (param & 2) {
        for (uint32_t i = 0; i < context->keyedTextTable.Count(); ++i)
            CharCliTextFree(&context->keyedTextTable[i].text);
        context->keyedTextTable.Clear();
        context->lastSentPos = AGENT_INVALID_POSITION;
        // The class word comes from the server, so the id is checked against the table before it
        // is used as an index.
        uint32_t playerId = c->classWord & ~CHAR_CLASS_BASE_MASK;
        if (c->IsPlayer() && playerId < context->playerTable.Count())
            TextSetSex(CharDataAppearanceSlotDecode(CHAR_APPEARANCE_SEX,
                                                    context->playerTable[playerId].data[CHAR_DATA_APPEARANCE]));
    }
    bool refused = false;
    if (param & 1) {
        if (c->IsPlayer()) {
            MarkControlled(context, c);
        } else {
            LogMsgA(2, "Agent %u made controlled is not a player (class %#x)", c->m_agent, c->classWord);
            refused = true;
        }
    }
    if (param & 2)
        CharCliBroadcast(UI_MSG_CONTROLLED_RESET, nullptr);
    if ((param & 1) && !refused) {
        uint32_t playerId = context->playerId;
        CharCliBroadcast(UI_MSG_CONTROLLED_CHANGED, &playerId);
    }
    // Every flags message names the agent the server controls through this
    // client, so the view hears it whatever the bits; a refused non-player
    // is the one exception.
    if (!refused)
        AvSetFocusAgent(c->m_agent);
}

}  // namespace

// Indexed by equipment slot and giving the part. Slots 3 to 6 map to 5, 3, 6 and 4, the others to
// their own number, so no part appears twice.
const uint32_t EQUIP_SLOT_TO_PART[CHAR_EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};

CCharCliChar::CCharCliChar(uint32_t agent, uint32_t word) : m_agent(agent), classWord(word) {
    m_tie = agent;
    for (AgentPoint &p : m_path)
        p = AGENT_INVALID_POSITION;
    CharCliContext *context = CharCliContextGet();
    // CharCliAgentSetStatus also works for agents without a character object, so the starting
    // status is taken from the agent pool table.
    if (agent < context->agentPoolTable.Count())
        m_status = context->agentPoolTable[agent].poolFlags;
    ListAppend(context, this);
}

CCharCliChar::~CCharCliChar() {
    if (CharCliContext *context = ContextIfAny())
        ListRemove(context, this);
}

// Gives null for item 0 and for an id that fails validation; the check comes before the lookup.
const ItemCliData *CharCliItemData(uint32_t item) {
    return item && ItemCliValidate(item) ? ItemCliGetItemData(item) : nullptr;
}

uint32_t CCharCliChar::SetEquipment(uint32_t slot, uint32_t item) {
    ASSERT(slot < CHAR_EQUIP_SLOTS);
    equipment[slot] = item;
    if (slot == 0) {
        const ItemCliData *data = CharCliItemData(item);
        // No item gives CHAR_WEAPON_NONE, an item without data gives 0, and otherwise the type
        // comes from the data. Other slots leave weaponType alone.
        weaponType = item ? (data ? data->type : 0) : CHAR_WEAPON_NONE;
    }
    return weaponType;
}

void CCharCliChar::OnValue(uint32_t type, uint32_t sourceAgent, uint32_t value) {
    switch (type) {
    case 4:
    case 50:
        // Without a valid source the previous target position and time stay.
        if (sourceAgent && AgentIsValid(sourceAgent)) {
            AgentGetPosition(sourceAgent, &targetPos);
            targetTime = AgentTimeNonZero(AgentGetTime());
        }
        lastValueF = 0;
        break;
    case 60:
        lastValueF = 0;
        break;
    case 8:
        if (value) {
            // Set before SetTurn, which then takes its blocked branch and only zeroes turnInput,
            // without sending a turn.
            m_flags |= CHAR_FLAG_IMMOBILE;
            SetTurn(0);
        } else {
            // Must be cleared first, because ArmFacingTimer refuses an immobile character.
            m_flags &= ~CHAR_FLAG_IMMOBILE;
            ArmFacingTimer();
        }
        break;
    case 13:
        lastValue13 = value;
        break;
    default:
        break;
    }
}

// Stores a value that lasts until another of these types replaces it or OnValue gets type 4, 50 or
// 60, which zero it.
void CCharCliChar::OnFloatValue(uint32_t type, float value) {
    if (type == 5 || type == 51 || type == 61)
        lastValueF = value;
}

void CCharCliChar::SetStatus(uint32_t status) {
    uint32_t old = m_status;
    if ((old ^ status) & CHAR_STATUS_DEAD) {
        if (status & CHAR_STATUS_DEAD) {
            // m_status still holds the old value here, so SetTurn does not yet treat the character
            // as dead and can stop the rotation.
            AgentStopMoving(m_agent, 0);
            SetTurn(0);
        } else {
            // Stored early, because ArmFacingTimer does nothing for a dead character.
            m_status = status;
            ArmFacingTimer();
        }
    }
    // Masks out the bits that were already set, so the agent is stopped when the flag first
    // appears and not on later updates that repeat it.
    if (status & ~old & CHAR_STATUS_STOPPED)
        AgentStopMoving(m_agent, 0);
    m_status = status;
}

void CCharCliChar::EmptyPath() {
    for (AgentPoint &p : m_path)
        p = AGENT_INVALID_POSITION;
    // 0 means no move is running; CharCliControlledIsMoving relies on it.
    moveSequence = 0;
}

void CCharCliChar::StorePath(const AgentPoint *points, uint32_t count) {
    ASSERTMSG(count <= CHAR_PATH_POINTS, "index < arrsize(m_path)");
    // Unused places are marked invalid, so a valid m_path[0] means another leg is waiting.
    for (uint32_t i = 0; i < CHAR_PATH_POINTS; ++i)
        m_path[i] = i < count ? points[i] : AGENT_INVALID_POSITION;
}

void CCharCliChar::ResetLastSent() {
    CharCliContext *context = CharCliContextGet();
    // The last sent position belongs to the context and describes the controlled character alone.
    // MoveInDirection and MoveToPoint end here, so they may run for no other character.
    ASSERTMSG(this == context->playerControlledChar, "this == context->playerControlledChar");
    context->lastSentPos = AGENT_INVALID_POSITION;
}

// Emptying the path also zeroes the sequence, so a late arrival finds no leg to go on with.
void CCharCliChar::StopMoving() {
    AgentReleaseControl(m_agent);
    EmptyPath();
    StartMoveWatch();
    if (CharCliContextGet()->playerControlledChar == this)
        CharCliBroadcast(UI_MSG_CONTROLLED_STOPPED, nullptr);
}

void CCharCliChar::SendTurn(float angle, float rate) {
    MsgTurn msg{CHAR_MSG_TURN, angle, rate};
    CharCliSend(&msg, sizeof(msg));
    // Remembered so that SetTurn can leave out a repeat of the last turn sent.
    sentTurnAngle = angle;
    sentTurnRate = rate;
}

// The sign of x gives the direction and its size the rate. For -0.5 the agent rotates towards
// -INFINITY at half of CHAR_TURN_RATE until told otherwise; for 0 it stops, and the current facing
// is reported with rate 1.
void CCharCliChar::SetTurn(float x) {
    if (IsDead() || (m_flags & CHAR_FLAG_IMMOBILE) || !(m_flags & FLAG_CONTROLLED)) {
        turnInput = 0;
        return;
    }
    if (m_flags & CHAR_FLAG_NO_TURN)
        return;
    turnInput = x;
    float angle, rate;
    if (x == 0) {
        float f[2];
        AgentGetFacing(m_agent, &f[0], &f[1]);
        angle = std::atan2(f[1], f[0]);
        rate = 1.0f;
        AgentStopRotating(m_agent, 0);
    } else {
        angle = x > 0 ? INFINITY : -INFINITY;
        rate = std::fabs(x);
        AgentRotateTo(m_agent, angle, rate * CHAR_TURN_RATE, 0);
    }
    float v[2];
    AgentGetVelocity(m_agent, &v[0], &v[1]);
    // A turn is sent only while standing still, and only if it differs from the last one, so
    // holding the same input sends a single message.
    if (v[0] == 0 && v[1] == 0 && (angle != sentTurnAngle || rate != sentTurnRate))
        SendTurn(angle, rate);
}

uint32_t CCharCliChar::MoveInDirection(const AgentPoint &p, const float d[2], const float v[2], uint32_t kind) {
    // A character that may not move releases control but still returns 1, so the caller does not
    // handle it as a failed path.
    if ((m_status & (CHAR_STATUS_STOPPED | CHAR_STATUS_DEAD)) || (m_flags & CHAR_FLAG_IMMOBILE)) {
        AgentReleaseControl(m_agent);
    } else {
        MapPathPoint found[PATH_SEARCH_POINTS];
        uint32_t count = 0;
        MapPathWalk(AgentMapPoint(p), MathVec2{v[0], v[1]}, 0, PATH_SEARCH_POINTS, &count, found);
        if (!count)
            return 0;
        AgentPoint points[PATH_SEARCH_POINTS];
        count = DropLeading(p, found, count, points);
        if (!count)
            return 0;
        float dx = d[0] - moveDir[0], dy = d[1] - moveDir[1];
        // Squared distance: 0.0003 is a change of about 0.017, roughly one degree between unit
        // vectors. Smaller changes do not set the facing again.
        if (dx * dx + dy * dy >= 0.0003f || kind != moveType) {
            moveDir[0] = d[0];
            moveDir[1] = d[1];
            moveType = kind;
            AgentSetFacing(m_agent, d, kind);
        }
        moveSpeed = CharCliMoveKindSpeed(kind);
        float u[2];
        Normalize(points[0].x - p.x, points[0].y - p.y, u);
        // Slows the move when the first leg bends away from the wanted direction. For a unit
        // direction and moveSpeed 1, a leg 60 degrees off gives 0.5 + 0.01 = 0.51, one at 90
        // degrees is held at 0.33, and a straight one is capped at 1.
        float speed = moveSpeed * Clamp(u[0] * moveDir[0] + u[1] * moveDir[1] + 0.01f, 0.33f, 1.0f);
        // Raised before the call because an arrival continues the path only if it carries the
        // current number.
        ++moveSequence;
        moveFacing = 0;
        AgentMoveTo(m_agent, points[0], speed, 0, moveSequence);
        // points[0] is already being walked, so only the points after it are stored.
        StorePath(points + 1, count - 1);
    }
    ResetLastSent();
    return 1;
}

uint32_t CCharCliChar::MoveToPoint(const AgentPoint &q) {
    AgentPoint p;
    AgentGetPosition(m_agent, &p);
    // At the very same spot there is no direction to face, so the old goal is kept.
    if (q.x != p.x || q.y != p.y) {
        Normalize(q.x - p.x, q.y - p.y, facingGoal);
        ArmFacingTimer();
    }
    StartMoveWatch();
    if ((m_status & CHAR_STATUS_STOPPED) || (m_flags & CHAR_FLAG_IMMOBILE)) {
        AgentReleaseControl(m_agent);
    } else if (MapGetPathDistance(AgentMapPoint(p), AgentMapPoint(q), 1.0f, false) > 1.0f) {
        // Reached only when the goal is more than 1 away along the path; a nearer goal starts no
        // new walk and still counts as success.
        MapPathPoint found[PATH_SEARCH_POINTS];
        uint32_t count = 0;
        MapFindPath(AgentMapPoint(p), AgentMapPoint(q), PATH_SEARCH_LIMIT, PATH_SEARCH_POINTS, &count, found);
        AgentPoint points[PATH_SEARCH_POINTS];
        count = DropLeading(p, found, count, points);
        if (!count)
            return 0;
        ++moveSequence;
        // A zero direction marks a walk to a point: arrivals then keep full speed on each leg.
        // With moveFacing 1, the move watch takes the facing goal from the velocity.
        moveDir[0] = moveDir[1] = 0;
        moveSpeed = 1.0f;
        moveType = 1;
        moveFacing = 1;
        AgentMoveTo(m_agent, points[0], 1.0f, 1, moveSequence);
        StorePath(points + 1, count - 1);
    }
    ResetLastSent();
    return 1;
}

void CCharCliChar::RetimeTimer() {
    // Both jobs share one queue entry. Bit 0 of timerFlags marks timerTarget[0], the facing step,
    // as pending, and bit 1 marks timerTarget[1], the move watch.
    CharTimerSetEarliest(this, timerFlags, 2, timerTarget);
}

void CCharCliChar::ArmFacingTimer() {
    // An armed timer keeps its deadline, so frequent calls cannot push the facing step back for
    // ever.
    if (IsDead() || (m_flags & CHAR_FLAG_IMMOBILE) || !(m_flags & FLAG_CONTROLLED) || (timerFlags & 1))
        return;
    timerFlags |= 1;
    timerTarget[0] = AgentGetTime() + FACING_DELAY_MS;
    RetimeTimer();
}

void CCharCliChar::StartMoveWatch() {
    // Refreshed even if the watch is already running, which restarts its 2000 ms hold.
    lastMoveTime = AgentGetTime();
    if (IsDead() || !(m_flags & FLAG_CONTROLLED) || (timerFlags & 2))
        return;
    timerFlags |= 2;
    timerTarget[1] = lastMoveTime + MOVE_WATCH_DELAY_MS;
    RetimeTimer();
}

void CCharCliChar::FacingStep() {
    ASSERTMSG(m_flags & FLAG_CONTROLLED, "m_flags & FLAG_CONTROLLED");
    if ((m_flags & CHAR_FLAG_NO_TURN) || (facingGoal[0] == 0 && facingGoal[1] == 0) || !(m_flags & CHAR_FLAG_FACING))
        return;
    float v[2];
    AgentGetVelocity(m_agent, &v[0], &v[1]);
    // Not free to turn yet, so try again after the delay. ArmFacingTimer refuses a dead or
    // immobile character, and the retries then end until SetStatus or OnValue arms it again.
    if (IsDead() || (m_flags & CHAR_FLAG_IMMOBILE) || turnInput != 0 || v[0] != 0 || v[1] != 0) {
        ArmFacingTimer();
        return;
    }
    float f[2];
    AgentGetFacing(m_agent, &f[0], &f[1]);
    float goal = std::atan2(facingGoal[1], facingGoal[0]);
    float d = goal - std::atan2(f[1], f[0]);
    // Picks the short way round. Facing -170 degrees with a goal of 170 gives 340, which wraps to
    // -20.
    if (d > PI_F)
        d -= 2 * PI_F;
    else if (d < -PI_F)
        d += 2 * PI_F;
    float rate = std::fabs(d) / CHAR_TURN_RATE;
    // Small turns run slower: a quotient of 0.5 or more gives full rate, 0.3 gives 0.6, and below
    // 0.05 the rate falls under 0.1 and no turn is made.
    rate = rate >= 0.5f ? 1.0f : 2 * rate;
    if (rate < 0.1f)
        return;
    AgentRotateTo(m_agent, goal, CHAR_TURN_RATE * rate, 0);
    SendTurn(goal, rate);
}

void CCharCliChar::MoveWatchStep() {
    ASSERTMSG(m_flags & FLAG_CONTROLLED, "m_flags & FLAG_CONTROLLED");
    float v[2];
    AgentGetVelocity(m_agent, &v[0], &v[1]);
    uint32_t now = AgentGetTime();
    // During a walk to a point the facing goal follows the velocity, so the character ends up
    // facing the way it last moved.
    if (!IsDead() && moveFacing == 1 && (v[0] != 0 || v[1] != 0)) {
        facingGoal[0] = v[0];
        facingGoal[1] = v[1];
        ArmFacingTimer();
        lastMoveTime = now;
    }
    // The unsigned difference stays right when the clock wraps. Only the bit and target are set
    // here; OnTimer queues them after its loop.
    if (now - lastMoveTime < MOVE_WATCH_HOLD_MS) {
        timerFlags |= 2;
        timerTarget[1] = now + MOVE_WATCH_DELAY_MS;
    }
}

// The queue takes a timer out before it calls it; re-timing links it again.
void CCharCliChar::OnTimer(uint32_t nowMs) {
    uint32_t target = nowMs;
    for (uint32_t bit = 0; bit < 2; ++bit) {
        if (!(timerFlags & (1u << bit)) || timerTarget[bit] != target)
            continue;
        // Cleared before the step runs: the step may arm the same bit again, which ArmFacingTimer
        // refuses while it is set.
        timerFlags &= ~(1u << bit);
        if (bit == 0)
            FacingStep();
        else
            MoveWatchStep();
    }
    RetimeTimer();
    // Compared as a signed difference so that it holds across a clock wrap.
    ASSERTMSG(!IsLinked() || int32_t(GetTargetMs() - AgentGetTime()) >= 0,
              "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

// Hands the agent system the character as its client data. It returns as targetData in
// notifications and is deleted on NOTIFY_DESTROY or by CharCliCharDeleteAll.
void CharCliCharFactory(uint32_t agent, uint32_t serverWord, uint32_t, AgentNotifyProc *func, void **data, float[3],
                        uint32_t[3]) {
    *func = CharCliCharNotify;
    *data = new CCharCliChar(agent, serverWord);
}

void CharCliCharNotify(const AgentNotify *notify) {
    auto *c = static_cast<CCharCliChar *>(notify->targetData);
    ASSERTMSG(c, "targetChar");
    ASSERTMSG(notify->code == NOTIFY_CREATE || notify->targetAgent == c->m_agent,
              "(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == targetChar->m_agent)");
    CharCliContext *context = CharCliContextGet();
    switch (notify->code) {
    case NOTIFY_CREATE:
        OnCreate(context, c);
        break;
    case NOTIFY_DESTROY:
        OnDestroy(context, c);
        break;
    case NOTIFY_SERVER_FLAGS:
        OnServerFlags(context, c, notify->param);
        break;
    case NOTIFY_TEAM:
        AvCharQueueAllegiance(c->m_agent, CharCliAgentGetRelation(c->m_agent));
        break;
    case NOTIFY_MOVE_ARRIVE:
        // Goes on only if the arrival belongs to the current move and a leg is left. Any other
        // arrival falls through and ends the move like a stop.
        if (notify->param == c->moveSequence && AgentPointIsValid(c->m_path[0])) {
            float speed = c->moveSpeed;
            // For a directional move each leg's speed is worked out anew from its angle to
            // moveDir; a walk to a point keeps moveSpeed.
            if (c->moveDir[0] != 0 || c->moveDir[1] != 0) {
                AgentPoint p;
                AgentGetPosition(c->m_agent, &p);
                float u[2];
                Normalize(c->m_path[0].x - p.x, c->m_path[0].y - p.y, u);
                speed *= Clamp(u[0] * c->moveDir[0] + u[1] * c->moveDir[1], 0.33f, 1.0f);
            }
            ++c->moveSequence;
            AgentMoveTo(c->m_agent, c->m_path[0], speed, c->moveFacing, c->moveSequence);
            // Shifts the remaining legs down one place and marks the last invalid, so the path
            // runs out after its final point.
            for (uint32_t i = 1; i < CHAR_PATH_POINTS; ++i)
                c->m_path[i - 1] = c->m_path[i];
            c->m_path[CHAR_PATH_POINTS - 1] = AGENT_INVALID_POSITION;
            break;
        }
        [[fallthrough]];
    case NOTIFY_MOVE_STOP:
        for (AgentPoint &p : c->m_path)
            p = AGENT_INVALID_POSITION;
        c->moveSequence = 0;
        c->ArmFacingTimer();
        break;
    default:
        break;
    }
}

CCharCliChar *CharCliCharGet(uint32_t agent) {
    uint32_t def;
    void *data;
    // The definition is checked before the cast, since the client data of other agent kinds is not
    // a CCharCliChar.
    if (!agent || !AgentGetClientData(agent, &def, &data) || def != KS_AGENTDEF_CHAR)
        return nullptr;
    return static_cast<CCharCliChar *>(data);
}

void CharCliCharDeleteAll(CharCliContext *context) {
    // Each delete moves the head on through the destructor's ListRemove. The context must still be
    // in its property slot, or the loop would not advance.
    while (CCharCliChar *c = context->charListHead)
        delete c;
    context->playerControlledChar = nullptr;
}

void CharCliAgentSetStatus(uint32_t agent, uint32_t status, bool animated) {
    if (!CharCliAgentIdValid(agent)) {
        LogMsgA(2, "Status for agent %u dropped: no such agent id", agent);
        return;
    }
    // The pool and the view are updated even if no character object exists for the agent yet.
    CharCliPoolSetFlags(agent, status);
    if (animated)
        AvCharQueueStatus(agent, status);
    else
        AvCharSetStatusNow(agent, status);
    if (CCharCliChar *c = CharCliCharGet(agent))
        c->SetStatus(status);
}

// Rows are forward, backward and neither; columns are negative, zero and positive sideways.
// Backward with negative sideways gives 5, positive sideways alone gives 8, and no input at all
// gives 1, the same as plain forward.
uint32_t CharCliMoveKind(float forward, float sideways) {
    uint32_t column = sideways < 0 ? 0 : (sideways > 0 ? 2 : 1);
    static const uint32_t s_kinds[3][3] = {{2, 1, 3}, {5, 4, 6}, {7, 1, 8}};
    uint32_t row = forward > 0 ? 0 : (forward < 0 ? 1 : 2);
    return s_kinds[row][column];
}

// Backward kinds 4 to 6 move at 0.66, purely sideways kinds 7 and 8 at 0.75, and the rest at full
// speed.
float CharCliMoveKindSpeed(uint32_t kind) {
    if (kind >= 4 && kind <= 6)
        return 0.66f;
    if (kind >= 7 && kind <= 8)
        return 0.75f;
    return 1.0f;
}

void CharCliControlledMoveDirection(const float direction[2], float scale, float forward, float sideways,
                                    bool send) {
    CCharCliChar *c = Controlled();
    if (!c || c->IsDead())
        return;
    float v[2] = {direction[0] * scale, direction[1] * scale};
    uint32_t kind = CharCliMoveKind(forward, sideways);
    AgentPoint p;
    // Read before the move starts, so the message carries the position the move began from.
    AgentGetPosition(c->m_agent, &p);
    if (!c->MoveInDirection(p, direction, v, kind)) {
        c->StopMoving();
        // If even the current position is off the path map, the local state cannot be walked from,
        // so all agents are resynced.
        if (!MapIsPointOnPath(AgentMapPoint(p)))
            AgentResyncAll();
    }
    if (send) {
        MsgMoveDirection msg{CHAR_MSG_MOVE_DIRECTION, p.x, p.y, p.plane, v[0], v[1], kind};
        CharCliSend(&msg, sizeof(msg));
    }
}

void CharCliControlledWalkToPoint(const AgentPoint &point) {
    MapRect rect;
    MapGetRect(&rect);
    // The upper edges are outside. Negating the in-range test also turns away NaN coordinates,
    // which fail the comparisons.
    if (!(point.x >= rect.x0 && point.x < rect.x1 && point.y >= rect.y0 && point.y < rect.y1))
        return;
    CCharCliChar *c = Controlled();
    if (!c || c->IsDead())
        return;
    if (!c->MoveToPoint(point)) {
        c->StopMoving();
        AgentPoint p;
        AgentGetPosition(c->m_agent, &p);
        if (!MapIsPointOnPath(AgentMapPoint(p)))
            AgentResyncAll();
    }
    MsgPoint msg{CHAR_MSG_WALK_TO_POINT, point.x, point.y, point.plane};
    CharCliSend(&msg, sizeof(msg));
}

void CharCliControlledTargetAction(uint32_t agent, uint32_t announce) {
    CCharCliChar *c = Controlled();
    if (!c || c->IsDead())
        return;
    c->StopMoving();
    MsgTargetAction msg{CHAR_MSG_TARGET_ACTION, agent, announce};
    CharCliSend(&msg, sizeof(msg));
}

void CharCliControlledTurn(float rotation) {
    ASSERTMSG(rotation >= -1.0f && rotation <= 1.0f, "(rotation >= -1.0f) && (rotation <= 1.0f)");
    CCharCliChar *c = Controlled();
    if (!c || c->IsDead())
        return;
    c->SetTurn(rotation);
}

uint32_t CharCliControlledSendPosition() {
    CharCliContext *context = CharCliContextGet();
    CCharCliChar *c = context->playerControlledChar;
    if (!c)
        return 1;
    if (c->IsDead())
        return ~(c->m_status >> 4);
    AgentPoint p;
    AgentGetPosition(c->m_agent, &p);
    // Skips the message while the character is within 1 of the last sent position. Moves set that
    // position to invalid, so the first call after one sends again.
    if (AgentPointIsValid(context->lastSentPos) && NearPoint(p, context->lastSentPos))
        return p.plane;
    context->lastSentPos = p;
    AgentStopMoving(c->m_agent, 0);
    MsgPoint msg{CHAR_MSG_POSITION, p.x, p.y, p.plane};
    CharCliSend(&msg, sizeof(msg));
    return 0;
}

uint32_t CharCliControlledSetFacingGoal(const float direction[2]) {
    CCharCliChar *c = Controlled();
    if (!c)
        return 1;
    if (c->IsDead())
        return ~(c->m_status >> 4);
    c->facingGoal[0] = direction[0];
    c->facingGoal[1] = direction[1];
    // The turn is not immediate: it waits for the facing timer, and FacingStep drops it unless
    // CHAR_FLAG_FACING is set.
    c->ArmFacingTimer();
    return 0;
}

void CharCliControlledSetFacing(bool enable) {
    CCharCliChar *c = Controlled();
    if (!c)
        return;
    if (enable) {
        c->m_flags |= CHAR_FLAG_FACING;
        // In cutscene mode the flag is set but the timer waits for a later call that arms it.
        if (!AvIsCutsceneMode())
            c->ArmFacingTimer();
    } else {
        // A timer already armed is left to run; FacingStep sees the cleared flag and returns.
        c->m_flags &= ~CHAR_FLAG_FACING;
    }
}

void CharCliControlledStopMoving() {
    if (CCharCliChar *c = Controlled())
        c->StopMoving();
}

bool CharCliControlledIsMoving() {
    CCharCliChar *c = Controlled();
    if (!c || c->IsDead())
        return false;
    // A client move runs until its last arrival or a stop clears the sequence.
    return c->moveSequence != 0;
}
