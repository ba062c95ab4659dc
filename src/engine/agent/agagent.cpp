/*
 * Simulates how one agent moves, turns and avoids obstacles and other agents, on its world's
 * millisecond clock. An agent stores a base point, a velocity and stop times, and its position is
 * worked out on demand. Changes to a course first commit the state to the present, then refresh
 * the map registration and the predicted obstacle and contact times. Schedule arms a single queue
 * entry for the earliest of these, and OnTimer handles what is due and schedules again. The sync
 * world reports creation and removal, the async world movement, rotation and team changes.
 */
#include "engine/agent/agagent.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agctx.h"
#include "engine/map/mapapi.h"

namespace {

// Obstacle times beyond this many seconds count as never.
constexpr float OBSTACLE_NEVER_S = 536870.9375f;
// Longest wait armed for a predicted contact or cell crossing. A later one is not lost: the timer
// fires at the cap and the prediction is made again.
constexpr uint32_t CONTACT_MAX_MS = 60000;

// The signed difference keeps the order right when the clock wraps: 0xFFFFFFF0 is before 0x10, the
// difference being -32. It holds for times less than half the range apart.
bool Before(uint32_t a, uint32_t b) {
    return int32_t(a - b) < 0;
}

// Seconds until a circle of the radius moving with the velocity from pos
// touches a map obstacle inside area {x0, y0, x1, y1}; +infinity for none.
float TimeToObstacle(const AgentPoint &pos, const float velocity[2], float radius, const float area[4],
                     float centre[2], float *obstacleRadius) {
    MathVec2 at{};
    const float t = MapGetPathObstacle(AgentMapPoint(pos), MathVec2{velocity[0], velocity[1]}, radius,
                                       MapRect{area[0], area[1], area[2], area[3]}, &at, obstacleRadius);
    centre[0] = at.x;
    centre[1] = at.y;
    return t;
}

// Due when not after t, by the same signed difference Schedule() orders
// events by: an event half the clock's range away counts as past in both, so
// one Schedule() arms for now is also handled now.
bool Due(uint32_t event, uint32_t t) {
    // Zero means the event is not armed, which is why computed times pass through
    // AgentTimeNonZero.
    return event && int32_t(event - t) <= 0;
}

float Dot(float ax, float ay, float bx, float by) {
    return ax * bx + ay * by;
}

bool SamePoint(const AgentPoint &a, const AgentPoint &b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}

// Seconds until two circles of combined squared radius r2 touch; +infinity
// when they never do.
float TimeToContact(float dx, float dy, float vx, float vy, float r2) {
    // Solves |d + v*t|^2 = r2 for the earlier root. With d = (10, 0), v = (-2, 0) and r2 = 16: a =
    // 100, b = 4, c = -20, f = 84, disc = 64, and t = (20 - 8) / 4 = 3, when the distance is 4.
    float a = Dot(dx, dy, dx, dy), b = Dot(vx, vy, vx, vy), c = Dot(dx, dy, vx, vy);
    if (b == 0)
        return INFINITY;
    float f = a - r2;
    // Circles that already overlap give infinity too; callers must test for overlap themselves.
    if (f < 0)
        return INFINITY;
    float disc = c * c - b * f;
    // A negative value is a miss and zero a mere graze; neither counts as contact.
    if (disc <= 0)
        return INFINITY;
    float t = (-c - std::sqrt(disc)) / b;
    return t < 0 ? INFINITY : t;
}

// Rounds up so that the timer does not fire before the contact: 0.0123 s gives 13 ms. The result
// lies between 1 and CONTACT_MAX_MS, so a rearmed event cannot fall due again in the same
// millisecond.
uint32_t SecondsToMsUp(float t) {
    float ms = std::ceil(t * 1000.0f);
    // Written as a negation so that infinity and NaN also end at the cap.
    if (!(ms < float(CONTACT_MAX_MS)))
        return CONTACT_MAX_MS;
    return ms < 1 ? 1 : uint32_t(ms);
}

bool InMapArea(const AgentMap &map, const AgentPoint &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && AgentMapContains(&map, p.x, p.y);
}

}  // namespace

// Null for an id past the array as well as for an empty slot; the world index is not checked.
CAgent *AgentWorldGet(AgentContext *context, uint32_t world, uint32_t id) {
    TArray<CAgent *> &array = context->world[world].agentArray;
    return id < array.Count() ? array[id] : nullptr;
}

uint32_t CAgent::Now() const {
    return m_context->world[m_world].timerQueue.m_time;
}

AgentPoint CAgent::PositionAt(uint32_t t) const {
    if (!AgentPointIsValid(m.m_point))
        return m.m_point;
    return AgentMotionPositionAt(&m, t, m_context->worldDims);
}

void CAgent::FacingAt(uint32_t t, float out[2]) const {
    AgentMotionFacingAt(&m, t, out);
}

// An infinite facingAngle means that the facing vector was set and no angle derived from it yet,
// so the angle is taken from the vector.
float CAgent::AngleAt(uint32_t t) const {
    if (!IsRotating() && !std::isinf(m.facingAngle))
        return m.facingAngle;
    float f[2];
    FacingAt(t, f);
    return std::atan2(f[1], f[0]);
}

// Folds the movement and rotation up to t into the stored state. Call it before changing velocity,
// speed or rotation, or the new values would apply to time already passed.
void CAgent::Commit(uint32_t t) {
    if (IsMoving())
        m.m_point = PositionAt(t);
    if (IsRotating()) {
        FacingAt(t, m.facing);
        m.facingAngle = std::atan2(m.facing[1], m.facing[0]);
    }
    // Moved last, because both evaluations above work from the old base time.
    m.pointTime = t;
}

// Combines the raw bits rather than the values, so 0.0 and -0.0 give different sums.
uint32_t CAgent::Checksum() const {
    uint32_t words[4];
    memcpy(&words[0], &m.m_point.x, 4);
    memcpy(&words[1], &m.m_point.y, 4);
    memcpy(&words[2], &m.velocity[0], 4);
    memcpy(&words[3], &m.velocity[1], 4);
    return words[0] ^ words[1] ^ m.m_point.plane ^ words[2] ^ words[3];
}

// Builds the agent, enters it in its world's array and, in the sync world, asks the class factory
// for its notify handler. Without a valid position the agent exists but is not in the world. The
// caller's id must have an empty slot.
CAgent *CAgent::Create(AgentContext *context, uint32_t world, const AgentCreateArgs &a) {
    ASSERTMSG(a.teamRadius <= a.boundingRadius, "m_teamRadius <= m_boundingRadius");
    CAgent *agent = new CAgent;
    agent->m_context = context;
    agent->m_world = world;
    agent->m_id = agent->m_tie = a.agent;
    agent->m_createParam = a.createParam;
    agent->m_def = a.def;
    agent->m_serverWord = a.serverWord;
    agent->m_flags = a.flags & ~AGENT_FLAGS_INTERNAL;
    agent->m.m_point = agent->m.m_segmentPoint = AGENT_INVALID_POSITION;
    agent->m.facing[0] = a.facing[0];
    agent->m.facing[1] = a.facing[1];
    agent->m.facingAngle = INFINITY;
    agent->m_facingCode = a.facingCode;
    agent->m.maxSpeed = a.maxSpeed;
    agent->m.speedFraction = a.speedFraction;
    agent->m_boundingRadius = a.boundingRadius;
    agent->m_teamToken = a.teamToken;
    agent->m_teamRadius = a.teamRadius;
    agent->m.pointTime = a.pointTime;

    TArray<CAgent *> &array = context->world[world].agentArray;
    if (array.Count() <= a.agent) {
        uint32_t old = array.Count();
        array.SetCount(a.agent + 1);
        // SetCount's new slots are zeroed because AgentWorldGet hands them out as null. With 3
        // slots and id 6, the count becomes 7 and slots 3 to 6 are cleared.
        memset(array.Ptr() + old, 0, (a.agent + 1 - old) * sizeof(CAgent *));
    }
    ASSERTMSG(!array[a.agent], "!array[agent]");
    array[a.agent] = agent;
    AgentTrackRegister(context, a.agent);

    if (world == WORLD_SYNC) {
        AgentFactoryProc factory = context->def[a.def].classFactoryFunc;
        ASSERTMSG(factory, "classFactoryFunc");
        AgentNotifyProc func = nullptr;
        void *data = nullptr;
        float radius[3] = {};
        uint32_t mask[3] = {};
        factory(a.agent, a.serverWord, 0, &func, &data, radius, mask);
        // The client keeps every visibility level at 0: no radii.
        ASSERTMSG(!radius[0], "context->contextType.IsServer() || !visibilityRadius[0]");
        AgentNotifyRegister(&context->notifyQueue, a.agent, a.def, func, data);
        AgentNotifyPush(&context->notifyQueue, NOTIFY_CREATE, a.agent, 0, a.createParam);
    }

    if (AgentPointIsValid(a.position)) {
        agent->m_flags |= INTERNAL_FLAG_IN_WORLD;
        agent->m_lastValidPoint = agent->m.m_point = a.position;
        // A stop time means the agent arrives already under way, so its velocity and points are
        // taken over as given rather than worked out here.
        if (a.stopTime) {
            agent->m_detourCount = a.detourCount;
            agent->m.velocity[0] = a.velocity[0];
            agent->m.velocity[1] = a.velocity[1];
            agent->m.m_segmentPoint = a.segmentPoint;
            agent->m_targetPoint = a.targetPoint;
            agent->m_segmentAgent = a.segmentAgent;
            agent->m.m_timeStopMovement = a.stopTime;
            // A segment that ends elsewhere than the target is a detour leg; the flag makes
            // OnTimer go on to the target when that leg ends.
            if (!SamePoint(a.segmentPoint, a.targetPoint))
                agent->m_flags |= INTERNAL_FLAG_SEGMENT;
        }
        if (a.rotationStopTime)
            agent->m.rotationStopTime = a.rotationStopTime;
    }

    uint32_t now = agent->Now();
    agent->UpdateMapRegistration();
    // Armed for the present, so the first OnTimer makes the obstacle and contact checks instead of
    // this method.
    agent->m_timeObstacle = agent->m_timeRadiusEvent = AgentTimeNonZero(now);
    agent->Neighbours(true, false);
    agent->Schedule();
    return agent;
}

// TakeOutOfWorld must have run first: it empties the map registration and leaves the timer queue,
// neither of which is done here.
CAgent::~CAgent() {
    ASSERTMSG(m_flags & INTERNAL_FLAG_DESTROYING, "m_flags & INTERNAL_FLAG_DESTROYING");
    ASSERTMSG(!(m_flags & INTERNAL_FLAG_IN_WORLD), "!(m_flags & INTERNAL_FLAG_IN_WORLD)");
    if (m_world == WORLD_SYNC)
        AgentNotifyUnregister(&m_context->notifyQueue, m_id);
    TArray<CAgent *> &array = m_context->world[m_world].agentArray;
    ASSERTMSG(m_id < array.Count() && array[m_id] == this, "array[agent] == this");
    array[m_id] = nullptr;
    AgentTrackUnregister(m_context, m_id);
    m_scratch.Free();
}

// Outside the async world nothing is sent and the value is kept. Otherwise the value goes out with
// this notification and is zeroed, so a later one carries 0.
void CAgent::Notify(uint32_t code, uint32_t source, uint32_t *value) {
    if (m_world != WORLD_ASYNC)
        return;
    AgentNotifyPush(&m_context->notifyQueue, code, m_id, source, value ? *value : 0);
    if (value)
        *value = 0;
}

// Begins a straight leg to p from where the agent is now. It does not refresh the registration,
// the predictions or the timer; callers do that afterwards.
void CAgent::StartSegment(const AgentPoint &p, bool detour, bool facing) {
    ASSERTMSG(AgentPointIsValid(p) && AgentPointIsValid(m.m_point), "point.position != AGENT_INVALID_POSITION");
    ASSERTMSG(InMapArea(m_context->world[m_world].map, p), "point.position.x >= m_dims.x0 * CELL_SIZE");
    uint32_t now = Now();
    Commit(now);
    if (MapIsPointOnPath(AgentMapPoint(m.m_point)))
        m_lastValidPoint = m.m_point;
    // A new leg cancels any turn in progress unless the agent's rotation is flagged as persistent.
    if (!(m_flags & AGENT_FLAG_PERSISTENT_ROTATION)) {
        m.rotationRate = m.targetAngle = 0;
        m.rotationStopTime = 0;
    }
    if (detour) {
        m_flags |= INTERNAL_FLAG_SEGMENT;
    } else {
        // The count restarts with each direct leg to the target, so AGENT_MAX_DETOURS limits
        // detours begun without completing one.
        m_detourCount = 0;
        m_flags &= ~INTERNAL_FLAG_SEGMENT;
    }
    AgentMotionStartSegment(&m, now, p, m_context->worldDims);
    // A leg of no length leaves the velocity at zero; the facing then stays and the division by
    // len is avoided.
    if (facing && (m.velocity[0] || m.velocity[1])) {
        float len = std::hypot(m.velocity[0], m.velocity[1]);
        float out[2];
        AgentApplyFacingCode(m_facingCode, m.velocity[0] / len, m.velocity[1] / len, m.facing, out);
        m.facing[0] = out[0];
        m.facing[1] = out[1];
        m.facingAngle = INFINITY;
    }
    AgentTrackRecordMove(m_context, this);
}

// Starts a fresh move; plane -1 keeps the current plane. segmentAgent names an agent whose contact
// counts as arrival in CollisionCheck.
void CAgent::MoveTo(const AgentPoint &target, uint32_t segmentAgent, int32_t plane) {
    ASSERTMSG(IsInWorld(), "IsInWorld()");
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    if (plane != -1)
        m.m_point.plane = uint32_t(plane);
    m.m_segmentPoint = m_targetPoint = target;
    m_segmentAgent = segmentAgent;
    StartSegment(target, false, true);
    // Registration comes first because the checks below search the registered cells. The obstacle
    // check precedes the contact check because it can change the velocity on which contact times
    // depend.
    UpdateMapRegistration();
    ObstacleCheck();
    CollisionCheck(true, false);
    Neighbours(true, false);
    Schedule();
}

// Ends the movement in the stored state alone; rotation goes on. The contact event stays armed
// until CollisionCheck finds the agent standing and clears it.
void CAgent::StopAt(const AgentPoint &p) {
    Commit(Now());
    m.velocity[0] = m.velocity[1] = 0;
    m.m_point = p;
    m.m_segmentPoint = m_targetPoint = AGENT_INVALID_POSITION;
    m_segmentAgent = 0;
    if (MapIsPointOnPath(AgentMapPoint(p)))
        m_lastValidPoint = p;
    m_timeMapCell = m_timeObstacle = 0;
    m.m_timeStopMovement = 0;
    m_flags &= ~INTERNAL_FLAG_SEGMENT;
}

void CAgent::StopMoving() {
    if (!IsInWorld())
        return;
    Notify(NOTIFY_MOVE_STOP, 0, &m_moveNotifyValue);
    uint32_t now = Now();
    // Until this commit m.m_point is still the base of the current leg, not the place the agent
    // has reached.
    Commit(now);
    StopAt(m.m_point);
    ASSERTMSG(m.pointTime == now, "time == context->world[m_world].timerQueue.GetTime()");
    AgentTrackRecordStop(m_context, this);
    UpdateMapRegistration();
    Neighbours(true, false);
    Schedule();
}

// Moves the agent without travel and ends any movement. An agent that is out of the world gets no
// track record, which is what TakeOutOfWorld relies on.
void CAgent::PlaceAt(const AgentPoint &p) {
    if (IsMoving()) {
        StopAt(p);
    } else {
        Commit(Now());
        m.m_point = p;
        if (AgentPointIsValid(p) && MapIsPointOnPath(AgentMapPoint(p)))
            m_lastValidPoint = p;
    }
    if (IsInWorld())
        AgentTrackRecordMove(m_context, this);
    UpdateMapRegistration();
    m_timeObstacle = 0;
    CollisionCheck(true, true);
    // Placement makes Neighbours consider moving agents even when the distance between them is
    // growing.
    Neighbours(true, true);
    Schedule();
}

// Ignored while the agent moves, unless its rotation is persistent. An infinite angle asks for a
// turn without a target, ended by the farthest stop time.
void CAgent::RotateTo(float angle, float rate) {
    if (!IsInWorld())
        return;
    if (IsMoving() && !(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
        return;
    uint32_t now = Now();
    Commit(now);
    float current = AngleAt(now);
    m.facingAngle = current;
    m.targetAngle = angle;
    m.rotationRate = rate;
    if (std::isinf(angle)) {
        m.rotationStopTime = AgentTimeNonZero(now + AGENT_TIME_NEVER);
    } else {
        // Duration is the wrapped angle over the rate: 1 radian at 4 radians a second takes 250
        // ms. The comparison below also sends an infinite or NaN duration, as from a zero rate, to
        // AGENT_TIME_NEVER.
        float ms = std::floor(std::fabs(AgentWrapAngle(angle - current)) * 1000.0f / rate);
        m.rotationStopTime = AgentTimeNonZero(now + (ms < float(AGENT_TIME_NEVER) ? uint32_t(ms) : AGENT_TIME_NEVER));
    }
    Schedule();
}

void CAgent::StopRotating() {
    if (!IsInWorld())
        return;
    Notify(NOTIFY_ROTATE_STOP, 0, &m_rotateNotifyValue);
    // The facing reached so far has to be stored before the rate and stop time are cleared.
    Commit(Now());
    m.rotationRate = m.targetAngle = 0;
    m.rotationStopTime = 0;
    Schedule();
}

void CAgent::SetFacing(const float direction[2], uint32_t code) {
    ASSERTMSG(!(code & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    Commit(Now());
    m.rotationRate = m.targetAngle = 0;
    m.rotationStopTime = 0;
    m_facingCode = code;
    // Codes 1 to 8 transform the direction; with other codes it is stored as given.
    if (code >= 1 && code <= 8) {
        AgentApplyFacingCode(code, direction[0], direction[1], m.facing, m.facing);
    } else {
        m.facing[0] = direction[0];
        m.facing[1] = direction[1];
    }
    // The vector is now the source, and AngleAt derives the angle from it.
    m.facingAngle = INFINITY;
    Schedule();
}

void CAgent::SetSpeedAndFacingCode(float fraction, uint32_t code) {
    ASSERTMSG(fraction >= AGENT_MIN_MOVE_SPEED && fraction <= AGENT_MAX_MOVE_SPEED, "moveSpeed");
    ASSERTMSG(!(code & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    m.speedFraction = fraction;
    m_facingCode = code;
    // The present velocity is left alone; the new speed and facing take effect with the next leg,
    // and MoveTo clears this flag.
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void CAgent::SetMaxSpeed(float speed) {
    ASSERTMSG(speed >= 0, "maxSpeed >= 0");
    // Time already travelled must be counted at the old speed before the limit changes.
    Commit(Now());
    m.maxSpeed = speed;
    if (IsInWorld() && AgentPointIsValid(m_targetPoint)) {
        // A copy, because MoveTo takes a reference and can clear m_targetPoint on the way when an
        // obstacle stops the agent.
        AgentPoint target = m_targetPoint;
        MoveTo(target, m_segmentAgent, -1);
    }
}

void CAgent::SetFlags(uint32_t flags) {
    ASSERTMSG(IsInWorld(), "IsInWorld()");
    uint32_t old = m_flags;
    // Internal state bits survive whatever the caller passes, and the caller cannot set them.
    m_flags = (m_flags & AGENT_FLAGS_INTERNAL) | (flags & ~AGENT_FLAGS_INTERNAL);
    if ((old ^ m_flags) & AGENT_FLAG_INVISIBLE) {
        // A server that hides a moving agent stops it where it is first.
        if (IsMoving())
            StopMoving();
        // Placing the agent where it stands renews its map registration, which depends on the
        // invisible flag.
        PlaceAt(m.m_point);
    }
}

void CAgent::SetTeamToken(uint32_t token) {
    m_teamToken = token;
    if (m_world == WORLD_ASYNC)
        AgentNotifyPush(&m_context->notifyQueue, NOTIFY_TEAM, m_id, 0, token);
}

void CAgent::TakeOutOfWorld() {
    if (m_flags & INTERNAL_FLAG_DESTROYING)
        return;
    // Cleared before PlaceAt, so that the registration there shrinks to empty cells and other
    // agents stop finding this one. The destroying flag is set later, as it makes a second call
    // return at once.
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    PlaceAt(PositionAt(Now()));
    if (m_world == WORLD_SYNC)
        AgentNotifyPush(&m_context->notifyQueue, NOTIFY_DESTROY, m_id, 0, 0);
    m_flags |= INTERNAL_FLAG_DESTROYING;
    // An agent on its way out gets no further events.
    if (IsLinked())
        AgentTimerQueueRemove(m_queue, m_heapIndex);
}

// Handles what is due in a fixed order: the end of a leg, the end of a turn, then registration,
// obstacles, contacts and neighbours. Each later stage also runs when an earlier one changed
// something it builds on.
void CAgent::OnTimer(uint32_t t) {
    ASSERTMSG(t, "time");
    AgentPoint pos = PositionAt(t);
    bool stopDue = Due(m.m_timeStopMovement, t);
    if (stopDue) {
        // The end of a detour leg is not an arrival: the agent sets off for its real target again
        // and no notification is sent.
        if (m_flags & INTERNAL_FLAG_SEGMENT) {
            Commit(t);
            StartSegment(m_targetPoint, false, true);
        } else {
            // Stops on the target itself rather than the computed position, so rounding leaves no
            // gap.
            StopAt(AgentPointIsValid(m_targetPoint) ? m_targetPoint : pos);
            Notify(NOTIFY_MOVE_ARRIVE, 0, &m_moveNotifyValue);
        }
        pos = m.m_point;
    }
    if (Due(m.rotationStopTime, t)) {
        // A turn without a target keeps the angle it has reached.
        float angle = std::isinf(m.targetAngle) ? AngleAt(t) : m.targetAngle;
        Commit(t);
        m.facingAngle = angle;
        m.facing[0] = std::cos(angle);
        m.facing[1] = std::sin(angle);
        m.rotationStopTime = 0;
        m.rotationRate = m.targetAngle = 0;
        Notify(NOTIFY_ROTATE_ARRIVE, 0, &m_rotateNotifyValue);
    }
    bool regChanged = false, obstacleChanged = false, collisionChanged = false;
    if (Due(m_timeMapCell, t) || stopDue)
        regChanged = UpdateMapRegistration();
    if (Due(m_timeObstacle, t) || stopDue || regChanged)
        obstacleChanged = ObstacleCheck();
    bool radiusDue = Due(m_timeRadiusEvent, t);
    // When just the registration changed the course is the same, so the check is not a full one
    // and keeps the armed contact time as its upper bound.
    if (radiusDue || stopDue || regChanged || obstacleChanged)
        collisionChanged = CollisionCheck(radiusDue || stopDue || obstacleChanged, false);
    if (stopDue || regChanged || obstacleChanged || collisionChanged)
        Neighbours(stopDue || obstacleChanged || collisionChanged, false);
    Schedule();
}

// Arms the queue for the earliest event. With now = 1000 and events 0, 990, 1200, 0 and 1050, the
// zeros are skipped, 990 becomes 1000, and the agent is due at 1000.
void CAgent::Schedule() {
    uint32_t now = Now();
    // No wait exceeds AGENT_TIME_NEVER. For a later event the agent wakes early, finds nothing due
    // and schedules again.
    uint32_t limit = now + AGENT_TIME_NEVER;
    uint32_t best = 0;
    for (uint32_t event : {m.m_timeStopMovement, m.rotationStopTime, m_timeMapCell, m_timeObstacle, m_timeRadiusEvent}) {
        if (!event)
            continue;
        // An event the server placed in the past is due now.
        if (Before(event, now))
            event = now;
        if (!best || Before(event, best))
            best = event;
    }
    if (!best || (m_flags & INTERNAL_FLAG_DESTROYING)) {
        if (IsLinked())
            AgentTimerQueueRemove(m_queue, m_heapIndex);
        return;
    }
    if (Before(limit, best))
        best = limit;
    AgentTimerQueue *queue = &m_context->world[m_world].timerQueue;
    // Server times can keep an event due at the time it was handled (one in
    // the past, a movement of no duration): once the queue reports a runaway
    // at this time, the agent waits for the next millisecond.
    if (best == now && queue->m_errorRepsAtTime) {
        LogMsgA(2, "Agent %u: events due again at %u deferred", m_id, now);
        best = AgentTimeNonZero(now + 1);
    }
    // The entry already stands at the right time, so the queue is left as it is.
    if (IsLinked() && m_targetMs == best && m_queue == queue)
        return;
    AgentTimerQueueSet(queue, this, best);
}

// Turns cells into map units. Obstacle searches are confined to this area, so they need repeating
// when the registered cells change.
void CAgent::AreaOf(const AgentCellRect &rect, float area[4]) const {
    area[0] = rect.x0 * AgentMap::CELL_SIZE;
    area[1] = rect.y0 * AgentMap::CELL_SIZE;
    area[2] = rect.x1 * AgentMap::CELL_SIZE;
    area[3] = rect.y1 * AgentMap::CELL_SIZE;
}

// Registers the agent under two links. Link 0 is how CollisionCheck finds others and leaves out
// invisible agents; link 1 covers the area in which this agent looks, and is how Neighbours finds
// those who may run into it. Returns whether either set of cells changed, and arms the time at
// which the agent next leaves its cells.
bool CAgent::UpdateMapRegistration() {
    AgentMap &map = m_context->world[m_world].map;
    float spacing = m_context->def[m_def].spacing;
    float radius[2];
    radius[0] = m_boundingRadius + spacing * 0.5f;
    radius[1] = m_visibilityRadiusCount ? m_visibilityRadius[0] : radius[0];
    AgentPoint pos = PositionAt(Now());
    AgentCellRect rect[2];
    bool visible[2] = {IsInWorld() && !(m_flags & AGENT_FLAG_INVISIBLE), IsInWorld()};
    for (uint32_t link = 0; link < AgentMap::LINKS; ++link) {
        if (visible[link] && AgentPointIsValid(pos)) {
            rect[link] = AgentMapRectFor(pos.x, pos.y, radius[link]);
        } else {
            // An empty rectangle takes the agent off this link.
            rect[link] = {map.m_dims.x0, map.m_dims.y0, map.m_dims.x0, map.m_dims.y0};
            visible[link] = false;
        }
    }
    bool changed = AgentMapMove(&map, 0, m_id, &m_rect[0], rect[0]);
    changed |= AgentMapMove(&map, 1, m_id, &m_rect[1], rect[1]);

    m_timeMapCell = 0;
    if (!IsMoving() || !AgentPointIsValid(pos))
        return changed;
    uint32_t best = 0;
    for (uint32_t link = 0; link < AgentMap::LINKS; ++link) {
        if (!visible[link])
            continue;
        const AgentCellRect &r = m_rect[link];
        const float lo[2] = {float(r.x0), float(r.y0)}, hi[2] = {float(r.x1), float(r.y1)};
        const float mapLo[2] = {float(map.m_dims.x0), float(map.m_dims.y0)};
        const float mapHi[2] = {float(map.m_dims.x1), float(map.m_dims.y1)};
        const float p[2] = {pos.x, pos.y};
        for (int axis = 0; axis < 2; ++axis) {
            float v = m.velocity[axis];
            float dist;
            // A rectangle clamped at the map's edge is never left that way.
            if (v > 0 && hi[axis] < mapHi[axis])
                dist = hi[axis] * AgentMap::CELL_SIZE - (p[axis] + radius[link]);
            else if (v < 0 && lo[axis] > mapLo[axis])
                dist = (p[axis] - radius[link]) - lo[axis] * AgentMap::CELL_SIZE;
            else
                continue;
            // Time until the circle's leading edge crosses the border. With cells of 100 units,
            // upper cell 5, position 450, radius 20 and speed 120, the gap is 500 - 470 = 30
            // units, which takes 250 ms.
            uint32_t ms = SecondsToMsUp(std::fmax(dist, 0.0f) / std::fabs(v));
            if (!best || ms < best)
                best = ms;
        }
    }
    if (best)
        m_timeMapCell = AgentTimeNonZero(Now() + best);
    return changed;
}

float CAgent::CombinedRadiusSq(const CAgent *other) const {
    AgentRadii a{m_id, m_def, m_boundingRadius, m_teamRadius, m_teamToken, m_segmentAgent};
    AgentRadii b{other->m_id, other->m_def, other->m_boundingRadius, other->m_teamRadius, other->m_teamToken,
                 other->m_segmentAgent};
    // The spacing comes from this agent's definition, not from the other's.
    return AgentCombinedRadiusSq(a, b, m_context->def[m_def].spacing);
}

// Returns true when the agent was stopped or sent on a detour. It loops because either one changes
// the course and so the prediction; the detour count, which detour legs do not reset, and the end
// of movement bound the loop.
bool CAgent::ObstacleCheck() {
    bool changed = false;
    for (;;) {
        if (!IsMoving() || !(m_flags & AGENT_FLAG_COLLIDES)) {
            m_timeObstacle = 0;
            return changed;
        }
        uint32_t now = Now();
        AgentPoint pos = PositionAt(now);
        float area[4], centre[2] = {0, 0}, obstacleRadius = 0;
        AreaOf(m_rect[0], area);
        float t = TimeToObstacle(pos, m.velocity, m_boundingRadius, area, centre, &obstacleRadius);
        // The negated test also catches NaN, along with infinity and times too far off.
        if (!(t <= OBSTACLE_NEVER_S)) {
            m_timeObstacle = 0;
            return changed;
        }
        // Rounds to the nearest millisecond, so less than half of one counts as touching: 0.0004 s
        // is handled now, 0.0006 s arms an event 1 ms ahead.
        uint32_t ms = uint32_t(std::lround(std::fmax(t, 0.0f) * 1000.0f));
        if (ms > 0) {
            m_timeObstacle = AgentTimeNonZero(now + ms);
            return changed;
        }
        float r = m_boundingRadius + obstacleRadius;
        float tx = m_targetPoint.x - centre[0], ty = m_targetPoint.y - centre[1];
        // A target inside the obstacle's reach cannot be had by going round, so the agent stops
        // here unless it is flagged to move in.
        if (!(m_flags & AGENT_FLAG_MOVE_INTO_OBSTACLE) && Dot(tx, ty, tx, ty) <= r * r) {
            StopAt(pos);
            Notify(NOTIFY_MOVE_STOP, 0, &m_moveNotifyValue);
            changed = true;
            continue;
        }
        AgentPoint detour;
        if (m_detourCount++ < AGENT_MAX_DETOURS && DetourPoint(pos, centre, r * r, &detour)) {
            StartSegment(detour, true, true);
            UpdateMapRegistration();
            changed = true;
            continue;
        }
        // With no detour left or possible, the agent keeps its course; clearing the event stops it
        // from firing again at once.
        m_timeObstacle = 0;
        return changed;
    }
}

// Finds a point beside pos from which the agent can pass the circle at c. It fails, leaving out
// untouched, when there is no way to the target or the sidestep is blocked.
bool CAgent::DetourPoint(const AgentPoint &pos, const float c[2], float radiusSq, AgentPoint *out) {
    const AgentPoint &target = m_targetPoint;
    if (!AgentPointIsValid(target) || (target.x == pos.x && target.y == pos.y))
        return false;
    float tx = target.x - c[0], ty = target.y - c[1];
    if (Dot(tx, ty, tx, ty) <= radiusSq)
        return false;
    float nx = pos.x - target.x, ny = target.y - pos.y;
    float len = std::hypot(nx, ny);
    nx /= len;
    ny /= len;
    // Signed distance of the centre from the line to the target, positive on the right of the
    // direction of travel. For pos (0, 0), target (100, 0) and centre (12, -9), nx is -1 and ny is
    // 0, which gives 9.
    float distFromLine = (nx * c[1] + ny * c[0]) - (nx * pos.y + ny * pos.x);
    float radius = std::sqrt(radiusSq);
    if (distFromLine > radius + 1.0f)
        return false;
    // Far enough to leave 10 units beyond the radius. Continuing with radius 15: side = 15 + 10 -
    // 9 = 16, and a velocity along +x steps left to (0, 16), 25 units from the centre measured
    // across the line.
    float side = radius + 10.0f - std::fabs(distFromLine);
    float ux, uy;
    if (distFromLine >= 0)
        ux = -m.velocity[1], uy = m.velocity[0];
    else
        ux = m.velocity[1], uy = -m.velocity[0];
    float ulen = std::hypot(ux, uy);
    if (!(ulen > 0))
        return false;
    AgentPoint q{pos.x + side * ux / ulen, pos.y + side * uy / ulen, pos.plane, 0};
    // A detour off the agent map's area would have nowhere to go.
    if (!InMapArea(m_context->world[m_world].map, q) || !MapIsPointOnPath(AgentMapPoint(q)) || !WayClear(pos, q))
        return false;
    const MathVec2 vector{q.x - pos.x, q.y - pos.y};
    MapPathPoint points[4];
    uint32_t count = 0;
    // A sidestep that meets another plane among these points is refused, so the leg stays on the
    // plane where it began.
    MapPathWalk(AgentMapPoint(pos), vector, 1, 4, &count, points);
    for (uint32_t i = 0; i < count; ++i) {
        if (points[i].plane != pos.plane)
            return false;
    }
    *out = q;
    return true;
}

// Tells whether the agent can set off from pos towards q. It looks at what is in the way at the
// start, not along the whole leg.
bool CAgent::WayClear(const AgentPoint &pos, const AgentPoint &q) {
    float dx = q.x - pos.x, dy = q.y - pos.y;
    float len = std::hypot(dx, dy);
    if (!(len > 0))
        return false;
    dx /= len;
    dy /= len;
    // Overwrites m_scratch, which CollisionCheck is walking when it asks for a detour; that loop
    // therefore has to restart after any such request.
    AgentMapGather(&m_context->world[m_world].map, &m_scratch, 0, m_rect[0]);
    for (uint32_t id = AgentBitSetNext(&m_scratch, 0); id != UINT32_MAX; id = AgentBitSetNext(&m_scratch, id + 1)) {
        CAgent *other = AgentWorldGet(m_context, m_world, id);
        if (!other || other == this)
            continue;
        AgentPoint op = other->PositionAt(Now());
        float ox = op.x - pos.x, oy = op.y - pos.y;
        float olen = std::hypot(ox, oy);
        // A cosine above 0.5 means within 60 degrees of the direction, so agents beside or behind
        // do not block.
        if (olen > 0 && Dot(dx, dy, ox / olen, oy / olen) > 0.5f && olen * olen < CombinedRadiusSq(other))
            return false;
    }
    float speed = m.maxSpeed * m.speedFraction;
    const float v[2] = {dx * speed, dy * speed};
    float area[4], centre[2], radius;
    AreaOf(m_rect[0], area);
    // Half a millisecond is the point at which ObstacleCheck rounds to zero, so an accepted leg
    // does not begin by touching an obstacle.
    return TimeToObstacle(pos, v, m_boundingRadius, area, centre, &radius) >= 0.0005f;
}

// Reacts to agents that this one already touches and predicts the next contact. Returns true when
// it stopped or turned the agent aside. A full check forgets the armed contact time; otherwise
// that time stays as an upper bound.
bool CAgent::CollisionCheck(bool full, bool placement) {
    bool changed = false;
// Each change of course comes back here, since positions, velocities and m_scratch from the
// earlier pass no longer apply.
restart:
    if (!IsMoving() || !(m_flags & AGENT_FLAG_COLLIDES) || !IsInWorld()) {
        m_timeRadiusEvent = 0;
        return changed;
    }
    uint32_t now = Now();
    AgentPoint pos = PositionAt(now);
    float best = INFINITY;
    if (!full && m_timeRadiusEvent && !Before(m_timeRadiusEvent, now))
        best = float(m_timeRadiusEvent - now) * 0.001f;
    float vlen = std::hypot(m.velocity[0], m.velocity[1]);
    AgentMapGather(&m_context->world[m_world].map, &m_scratch, 0, m_rect[1]);
    for (uint32_t id = AgentBitSetNext(&m_scratch, 0); id != UINT32_MAX; id = AgentBitSetNext(&m_scratch, id + 1)) {
        CAgent *other = AgentWorldGet(m_context, m_world, id);
        if (!other || other == this || !(other->m_flags & AGENT_FLAG_COLLIDES) || !other->IsInWorld())
            continue;
        AgentPoint op = other->PositionAt(now);
        float dx = op.x - pos.x, dy = op.y - pos.y;
        float vx = other->m.velocity[0] - m.velocity[0], vy = other->m.velocity[1] - m.velocity[1];
        float dlen = std::hypot(dx, dy);
        bool ahead = dlen == 0 || (vlen > 0 && Dot(dx, dy, m.velocity[0], m.velocity[1]) > 0.5f * dlen * vlen);
        float r2 = CombinedRadiusSq(other);
        // Contact counts when the other agent lies within 60 degrees of the course and the two are
        // not drawing apart, or this is a placement. Overlapping agents that fail the test can
        // separate freely.
        if ((Dot(dx, dy, vx, vy) <= 0 || placement) && ahead && dlen * dlen <= r2) {
            changed = true;
            // Touching the agent that this move was aimed at is an arrival, not a collision.
            if (id == m_segmentAgent) {
                StopAt(pos);
                Notify(NOTIFY_MOVE_ARRIVE, id, &m_moveNotifyValue);
                goto restart;
            }
            float tx = m_targetPoint.x - pos.x, ty = m_targetPoint.y - pos.y;
            AgentPoint detour;
            const float centre[2] = {op.x, op.y};
            // The count goes up just when a detour is really tried: below the limit and more than
            // one unit from the target.
            if (m_detourCount < AGENT_MAX_DETOURS && Dot(tx, ty, tx, ty) > 1.0f && (++m_detourCount, true) &&
                DetourPoint(pos, centre, r2, &detour)) {
                StartSegment(detour, true, true);
                ObstacleCheck();
                UpdateMapRegistration();
                // The armed contact time belonged to the old course and must not limit the new
                // prediction.
                full = true;
                goto restart;
            }
            StopAt(pos);
            Notify(NOTIFY_MOVE_STOP, 0, &m_moveNotifyValue);
            goto restart;
        }
        // Gives infinity for agents already overlapping, so those let through above arm no event.
        float t = TimeToContact(dx, dy, vx, vy, r2);
        if (t < best)
            best = t;
    }
    m_timeRadiusEvent = std::isinf(best) ? 0 : AgentTimeNonZero(now + SecondsToMsUp(best));
    return changed;
}

// The reverse of CollisionCheck: works out when moving agents nearby would touch this one and
// brings their contact events forward. Invisible agents skip this unless full is set.
void CAgent::Neighbours(bool full, bool placement) {
    if ((m_flags & AGENT_FLAG_INVISIBLE) && !full)
        return;
    if (!IsInWorld())
        return;
    uint32_t now = Now();
    AgentPoint pos = PositionAt(now);
    AgentMapGather(&m_context->world[m_world].map, &m_scratch, 1, m_rect[0]);
    for (uint32_t id = AgentBitSetNext(&m_scratch, 0); id != UINT32_MAX; id = AgentBitSetNext(&m_scratch, id + 1)) {
        CAgent *other = AgentWorldGet(m_context, m_world, id);
        if (!other || other == this || !other->IsInWorld() || !other->IsMoving())
            continue;
        if (!(m_flags & AGENT_FLAG_COLLIDES) || !(other->m_flags & AGENT_FLAG_COLLIDES))
            continue;
        AgentPoint op = other->PositionAt(now);
        float dx = pos.x - op.x, dy = pos.y - op.y;
        if (dx == 0 && dy == 0)
            continue;
        float vx = m.velocity[0] - other->m.velocity[0], vy = m.velocity[1] - other->m.velocity[1];
        if (Dot(dx, dy, vx, vy) > 0 && !placement)
            continue;
        float r2 = CombinedRadiusSq(other);
        // An overlap counts as contact now, which SecondsToMsUp turns into 1 ms from now.
        float t = Dot(dx, dy, dx, dy) <= r2 ? 0.0f : TimeToContact(dx, dy, vx, vy, r2);
        if (std::isinf(t))
            continue;
        uint32_t when = AgentTimeNonZero(now + SecondsToMsUp(t));
        // An event is moved earlier, not later, so a nearer contact with some third agent is kept.
        // The other agent reacts in its own OnTimer; its course is not changed from here.
        if (!other->m_timeRadiusEvent || Before(when, other->m_timeRadiusEvent)) {
            other->m_timeRadiusEvent = when;
            other->Schedule();
        }
    }
}

// Brings this agent to the state of s, evaluated at this agent's own clock, and continues the
// movement and rotation that s still has under way. If s has no valid position, this agent is
// merely stopped.
void CAgent::Resync(const CAgent *s, bool keepRotation) {
    uint32_t a = Now();
    uint32_t ts = s->Now();
    if (IsMoving())
        StopMoving();
    // If s stops at 5000 and this clock reads 5200, the agent is put on the segment's end and
    // stays. At 4900, with s's clock at 4800, it is put where s will be at 4900 and moves on to
    // the target.
    AgentPoint p = (s->m.m_timeStopMovement && !Before(a, s->m.m_timeStopMovement)) ? s->m.m_segmentPoint : s->PositionAt(a);
    if (!AgentPointIsValid(p))
        return;
    PlaceAt(p);
    if (s->m.m_timeStopMovement && !Before(a, ts) && !Before(s->m.m_timeStopMovement, a) && AgentPointIsValid(s->m_targetPoint)) {
        // Speed and facing code are copied before MoveTo, which starts the leg with them.
        m.speedFraction = s->m.speedFraction;
        m_facingCode = s->m_facingCode;
        MoveTo(s->m_targetPoint, s->m_segmentAgent, -1);
    }
    if (keepRotation)
        return;
    if (IsMoving() && IsRotating())
        StopRotating();
    // A turn that ended before this clock's time is read at its stop time, so the angle does not
    // run past the end.
    uint32_t at = (s->IsRotating() && Before(s->m.rotationStopTime, a)) ? s->m.rotationStopTime : a;
    float angle = s->AngleAt(at);
    m.facingAngle = angle;
    m.facing[0] = std::cos(angle);
    m.facing[1] = std::sin(angle);
    // Resumes the turn just when it is still running at this clock's time and this clock is not
    // behind that of s.
    if (s->IsRotating() && !Before(a, ts) && !Before(s->m.rotationStopTime, a))
        RotateTo(s->m.targetAngle, s->m.rotationRate);
}
