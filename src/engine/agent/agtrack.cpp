/*
 * Records each agent's moves as a linked list of entries, newest first, and uses it to keep the
 * client and server copies of an agent together. For a remote agent the server copy's moves are
 * recorded, and AgentTrackReconcile steers the client copy along them. For a steered agent the
 * client copy's moves are recorded, and server moves are checked against them; a mismatch ends
 * client control and resyncs the client copies. Entries of all agents share a queue of blocks that
 * is recycled by age, so a list can lose its older part, or all of it, whenever a new entry is
 * taken.
 */
#include "engine/agent/agtrack.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "engine/agent/agagent.h"
#include "engine/agent/agctx.h"
#include "engine/map/mapapi.h"

namespace {

constexpr float MATCH_DIST_SQ = 625.0f;     // 25 units
// Must stay below RECYCLE_MS, so that a standing agent's only entry is renewed before its block
// may be reused. It also exceeds REUSE_MS by 833 ms, so a refresh adds a new entry unless the
// recording clock trails by that much.
constexpr uint32_t REFRESH_MS = 3333;
constexpr uint32_t RECYCLE_MS = 5000;
constexpr uint32_t REUSE_MS = 2500;
constexpr float CONFIRM_DIST = 100.0f;
constexpr float FALLBACK_DIST = 300.0f;

// The signed difference keeps the order right when the clock wraps: 0xFFFFFFF0 is before 0x10, as
// the difference is -32. It holds for times less than 2^31 ms apart.
bool Before(uint32_t a, uint32_t b) {
    return int32_t(a - b) < 0;
}

bool SamePoint(const AgentPoint &a, const AgentPoint &b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}

float DistSq(const AgentPoint &a, const AgentPoint &b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Null only when the id lies beyond the table. A slot that is found may still belong to no
// registered agent; it is then zeroed and has no history.
AgentTrackState *State(AgentContext *context, uint32_t agent) {
    TArray<AgentTrackState> &states = context->tracks.states;
    return agent < states.Count() ? &states[agent] : nullptr;
}

// Cuts every reference into the block before it is reused.
void CutReferences(AgentTrackStore *store, const AgentHistoryBlock *block) {
    auto inside = [block](const AgentHistoryEntry *e) {
        return e >= block->entries && e < block->entries + AGENT_HISTORY_BLOCK_ENTRIES;
    };
    // Lists run across blocks, since agents share them, so every used entry has to be looked at. A
    // list that reaches into the block ends before it; an agent whose newest entry lies inside is
    // left without history until its next record.
    for (AgentHistoryBlock *b : store->blocks) {
        for (uint32_t i = 0; i < b->count; ++i) {
            if (b->entries[i].older && inside(b->entries[i].older))
                b->entries[i].older = nullptr;
        }
    }
    for (uint32_t i = 0; i < store->states.Count(); ++i) {
        if (store->states[i].history && inside(store->states[i].history))
            store->states[i].history = nullptr;
    }
}

// Fills the newest block, then either reuses the oldest one or allocates. Reuse needs the oldest
// block's last entry to be more than RECYCLE_MS before t: at t = 9000 a last entry of 3900 allows
// it, one of 4000 does not. The store keeps ownership of the entry.
AgentHistoryEntry *NewEntry(AgentTrackStore *store, uint32_t t) {
    AgentHistoryBlock *head = store->blocks.empty() ? nullptr : store->blocks.back();
    if (!head || head->count == AGENT_HISTORY_BLOCK_ENTRIES) {
        AgentHistoryBlock *oldest = store->blocks.empty() ? nullptr : store->blocks.front();
        if (!oldest || !oldest->count ||
            int32_t(t - oldest->entries[oldest->count - 1].time) <= int32_t(RECYCLE_MS)) {
            head = new AgentHistoryBlock;
            head->count = 0;
            store->blocks.push_back(head);
        } else {
            CutReferences(store, oldest);
            store->blocks.erase(store->blocks.begin());
            oldest->count = 0;
            store->blocks.push_back(oldest);
            head = oldest;
        }
    }
    AgentHistoryEntry *e = &head->entries[head->count++];
    memset(e, 0, sizeof(*e));
    return e;
}

void Record(AgentContext *context, CAgent *agent, AgentTrackState *state) {
    uint32_t t = agent->Now();
    AgentPoint p = agent->PositionAt(t);
    AgentPoint e = agent->IsMoving() ? agent->m.m_segmentPoint : p;
    AgentHistoryEntry *newest = state->history;
    // An unchanged move within REUSE_MS of the newest entry adds nothing, so repeated reports of
    // one move do not fill the blocks.
    if (newest && !Before(newest->time + REUSE_MS, t) && SamePoint(state->endPoint, e) &&
        newest->velocity[0] == agent->m.velocity[0] && newest->velocity[1] == agent->m.velocity[1] &&
        newest->maxSpeed == agent->m.maxSpeed && newest->speedFraction == agent->m.speedFraction &&
        newest->facingCode == agent->m_facingCode) {
        if (agent->IsMoving())
            return;
        ASSERTMSG(!newest->velocity[0] && !newest->velocity[1], "!state->history->velocity.x");
        // A standing agent only has its end time pushed forward, which keeps the track from
        // counting as finished in FindHistoryPoint.
        state->endPoint = e;
        state->endTime = t;
        return;
    }
    state->endPoint = e;
    state->endTime = agent->IsMoving() ? agent->m.m_timeStopMovement : t;
    AgentHistoryEntry *entry = NewEntry(&context->tracks, t);
    // NewEntry may have recycled the block the newest entry lived in.
    entry->time = t;
    entry->older = state->history;
    entry->point = p;
    entry->velocity[0] = agent->m.velocity[0];
    entry->velocity[1] = agent->m.velocity[1];
    entry->maxSpeed = agent->m.maxSpeed;
    entry->speedFraction = agent->m.speedFraction;
    entry->facingCode = agent->m_facingCode;
    state->history = entry;
}

// Position of entry e at time T on its way toward the next point.
AgentPoint EntryPositionAt(const AgentHistoryEntry *e, uint32_t time, const AgentPoint &next, uint32_t nextTime) {
    // The time must lie between the entry and the next point's time; a nextTime of 0 means no
    // known end.
    ASSERTMSG(int32_t(time - e->time) >= 0, "(int)(time - history.time) >= 0");
    ASSERTMSG(!nextTime || int32_t(nextTime - time) >= 0, "!nextTime || ((int)(nextTime - time) >= 0)");
    // Returns the recorded point itself, with its own plane, rather than one rebuilt from the
    // velocity with rounding error.
    if (nextTime && time == nextTime)
        return next;
    // Velocity is in units per second and times are in ms: 200 units/s over 500 ms gives 100
    // units.
    float dt = float(int32_t(time - e->time)) * 0.001f;
    return {e->point.x + e->velocity[0] * dt, e->point.y + e->velocity[1] * dt, e->point.plane, 0};
}

bool Moves(const AgentHistoryEntry *e) {
    return e->velocity[0] || e->velocity[1];
}

// Squared distance from p to segment a-b and the nearest point's parameter.
float SegmentDistSq(const AgentPoint &p, const AgentPoint &a, const AgentPoint &b, float *param) {
    float sx = b.x - a.x, sy = b.y - a.y;
    float len2 = sx * sx + sy * sy;
    // A segment shorter than one unit counts as its start point, which avoids dividing by nearly
    // zero. Otherwise the parameter is clamped to the ends: for a = (0,0), b = (100,0), p =
    // (150,30) it goes from 1.5 to 1, and the squared distance is 2500 + 900 = 3400.
    float u = len2 < 1.0f ? 0.0f : ((p.x - a.x) * sx + (p.y - a.y) * sy) / len2;
    u = std::fmin(std::fmax(u, 0.0f), 1.0f);
    *param = u;
    AgentPoint q{a.x + sx * u, a.y + sy * u, a.plane, 0};
    return DistSq(p, q);
}

// Whether a server move of a controlled agent confirms the client's history.
bool CheckServerMove(AgentContext *context, CAgent *s, AgentTrackState *state) {
    ASSERTMSG(state->clientControlled, "state->clientControlled");
    ASSERTMSG(s->m_world == WORLD_SYNC, "source.GetWorld() == WORLD_SYNC");
    if ((s->IsMoving() && s->m_facingCode == 9) || !AgentPointIsValid(s->m.m_point))
        return true;
    const AgentPoint &p = s->m.m_point;
    AgentHistoryEntry *oldestMatch = nullptr;
    AgentPoint newer = state->endPoint;
    // Each entry is taken as the segment from its point to the next newer point, starting with the
    // end of the last move. The walk does not stop at a match, so oldestMatch ends as the oldest
    // entry that fits. A continue still runs the step that updates newer.
    for (AgentHistoryEntry *e = state->history; e; newer = e->point, e = e->older) {
        if (!AgentPointIsValid(newer))
            continue;
        bool match;
        if (e->point.x == newer.x && e->point.y == newer.y) {
            match = DistSq(p, e->point) < CONFIRM_DIST * CONFIRM_DIST;
        } else {
            float u;
            float d2 = SegmentDistSq(p, e->point, newer, &u);
            // Close to the end, the end point itself is used, because an interpolated point
            // carries the plane of the segment's start.
            AgentPoint nearest = u >= 0.99f ? newer
                                            : AgentPoint{e->point.x + (newer.x - e->point.x) * u,
                                                         e->point.y + (newer.y - e->point.y) * u, e->point.plane, 0};
            // The straight-line test comes first and spares the map query for distant segments.
            // The path distance then rejects points that are near but only reachable by a longer
            // way.
            match = d2 < CONFIRM_DIST * CONFIRM_DIST &&
                    MapGetPathDistance(AgentMapPoint(p), AgentMapPoint(nearest), CONFIRM_DIST, false) <= CONFIRM_DIST;
        }
        if (match)
            oldestMatch = e;
    }
    if (oldestMatch) {
        // Entries older than the confirmed one are dropped, so a later server move can only be
        // matched from here onward.
        oldestMatch->older = nullptr;
        return true;
    }
    // No recorded segment fits, but the move is still accepted if both copies are now within
    // FALLBACK_DIST by path and a path of at most four points is found. The history stays uncut in
    // that case.
    CAgent *a = AgentWorldGet(context, WORLD_ASYNC, s->m_id);
    if (!a)
        return false;
    AgentPoint sp = s->PositionAt(s->Now());
    AgentPoint ap = a->PositionAt(a->Now());
    if (MapGetPathDistance(AgentMapPoint(sp), AgentMapPoint(ap), FALLBACK_DIST, true) > FALLBACK_DIST)
        return false;
    // Only the count is used; the path points themselves are discarded.
    MapPathPoint path[4];
    uint32_t count = 0;
    MapFindPath(AgentMapPoint(sp), AgentMapPoint(ap), FALLBACK_DIST, 4, &count, path);
    if (!count)
        return false;
    return true;
}

// Result of the search: h is where the track puts the agent, m is the point it should go on to,
// invalid if it should stand. A null entry means the track had already ended.
struct HistoryMatch {
    AgentHistoryEntry *entry = nullptr;
    AgentPoint h = AGENT_INVALID_POSITION;
    AgentPoint m = AGENT_INVALID_POSITION;
};

// Finds the place on the track that fits both the time t and the position pos, allowing
// TOLERANCE_TIME either way. The caller must make sure that state->history is not null. Except
// when the track is over, it also cuts off entries older than the chosen one.
HistoryMatch FindHistoryPoint(const AgentTrackState *state, uint32_t t, const AgentPoint &pos, const float vel[2]) {
    HistoryMatch r;
    if (int32_t(t - state->endTime) > int32_t(TOLERANCE_TIME)) {
        r.h = AgentPointIsValid(state->endPoint) ? state->endPoint : state->history->point;
        return r;
    }
    AgentPoint nextPoint = state->endPoint;
    uint32_t nextTime = state->endTime;
    AgentHistoryEntry *e = state->history;
    // Skips moves that start too far ahead of t. If even the oldest one does, the agent waits at
    // that entry's point, with no move to go on to.
    while (int32_t(e->time - t) > int32_t(TOLERANCE_TIME)) {
        if (!e->older) {
            r.entry = e;
            r.h = e->point;
            e->older = nullptr;
            return r;
        }
        nextPoint = e->point;
        nextTime = e->time;
        e = e->older;
    }
    float best = MATCH_DIST_SQ;
    bool close = false;
    for (; e; e = e->older) {
        // Clamps t to the span of this entry. For a span of 1000 to 1500, t = 900 gives 1000 and t
        // = 1600 gives 1500.
        uint32_t validUntil = Before(t, e->time) ? e->time : (nextTime && Before(nextTime, t) ? nextTime : t);
        bool validNext = AgentPointIsValid(nextPoint);
        // Choice by time alone, used until some entry matches by position. An older entry replaces
        // a newer one only if its span reaches t, so the entry running at t wins over one that is
        // yet to start.
        if (!close && (!r.entry || !Before(validUntil, t))) {
            r.entry = e;
            r.h = validNext && !Before(validUntil, e->time) ? EntryPositionAt(e, validUntil, nextPoint, nextTime)
                                                           : e->point;
            r.m = Moves(e) ? nextPoint : AGENT_INVALID_POSITION;
        }
        if (Moves(e) && validNext) {
            float u;
            SegmentDistSq(pos, e->point, nextPoint, &u);
            float span = float(int32_t(nextTime - e->time));
            // Turns the nearest point on the segment into a time and limits its offset from t.
            // With a span of 1000 to 2000, t = 1300 and u = 0.8, the time is 1800, the offset 500
            // is cut to 250, and the position at 1550 is compared.
            int32_t T = int32_t(e->time + uint32_t(std::lround(u * span)) - t);
            T = std::max(-int32_t(TOLERANCE_TIME), std::min(int32_t(TOLERANCE_TIME), T));
            uint32_t time = t + uint32_t(T);
            if (!Before(time, e->time) && !Before(nextTime, time)) {
                AgentPoint x = EntryPositionAt(e, time, nextPoint, nextTime);
                float d2 = DistSq(pos, x);
                // best starts at MATCH_DIST_SQ, so the first match must be within 25 units and
                // later ones at least as near. On a tie the older entry wins.
                if (d2 <= best) {
                    r.entry = e, r.h = x, r.m = nextPoint, best = d2, close = true;
                }
            }
        } else if (!Moves(e)) {
            float d2 = DistSq(pos, e->point);
            if (d2 <= best) {
                r.entry = e, r.h = e->point, r.m = AGENT_INVALID_POSITION, best = d2, close = true;
            }
        }
        // A standing copy takes the first close match, while a moving one goes on looking for a
        // nearer one. The search also ends at the first entry more than TOLERANCE_TIME before t.
        if ((!vel[0] && !vel[1] && close) || int32_t(t - e->time) > int32_t(TOLERANCE_TIME) || !e->older)
            break;
        nextPoint = e->point;
        nextTime = e->time;
    }
    ASSERTMSG(r.entry, "returnedSegment");
    // The next search cannot fall back to moves the agent has already passed. The cut-off entries
    // stay in their blocks until those are recycled.
    r.entry->older = nullptr;
    return r;
}

}  // namespace

// Grows the table to hold the id as an index; ids skipped on the way get empty slots too. Each
// call needs a matching AgentTrackUnregister, since the count decides when the store is freed.
void AgentTrackRegister(AgentContext *context, uint32_t agent) {
    AgentTrackStore &store = context->tracks;
    if (store.states.Count() <= agent) {
        uint32_t old = store.states.Count();
        store.states.SetCount(agent + 1);
        memset(store.states.Ptr() + old, 0, (agent + 1 - old) * sizeof(AgentTrackState));
        for (uint32_t i = old; i <= agent; ++i)
            store.states[i].endPoint = AGENT_INVALID_POSITION;
    }
    ++store.agentCount;
    // An id that is used again must not inherit the control of its former holder.
    if (agent == store.lastControlled)
        store.lastControlled = 0;
}

void AgentTrackUnregister(AgentContext *context, uint32_t agent) {
    AgentTrackStore &store = context->tracks;
    if (AgentTrackState *state = State(context, agent)) {
        memset(state, 0, sizeof(*state));
        state->endPoint = AGENT_INVALID_POSITION;
    }
    ASSERTMSG(store.agentCount, "m_agentCount");
    // The last agent to leave frees all blocks and states and clears the clock's carried-over
    // values, so the next agents start afresh.
    if (--store.agentCount == 0) {
        AgentTrackDestroy(&store);
        context->clock.remainder = 0;
        context->clock.prevSilentMs = 0;
    }
}

void AgentTrackTakeControl(AgentContext *context, uint32_t agent) {
    AgentTrackState *state = State(context, agent);
    ASSERTMSG(state, "state");
    if (!state->clientControlled) {
        state->clientControlled = 1;
        // The old entries carry the server world's times, while a steered agent is recorded on the
        // client's clock; one list must not mix the two. If the agent is already controlled,
        // nothing changes.
        state->history = nullptr;
        context->tracks.lastControlled = agent;
    }
}

void AgentTrackReleaseControl(AgentContext *context, uint32_t agent) {
    if (AgentTrackState *state = State(context, agent)) {
        state->clientControlled = 0;
        state->history = nullptr;
    }
}

bool AgentTrackIsControlled(const AgentContext *context, uint32_t agent) {
    const TArray<AgentTrackState> &states = context->tracks.states;
    // lastControlled outlives AgentTrackReleaseControl, so the agent taken over last still counts
    // as controlled after its release.
    return agent == context->tracks.lastControlled || (agent < states.Count() && states[agent].clientControlled);
}

static void ResyncEveryAgent(AgentContext *context) {
    TArray<CAgent *> &array = context->world[WORLD_ASYNC].agentArray;
    for (uint32_t id = 1; id < array.Count(); ++id) {
        CAgent *a = array[id];
        CAgent *s = AgentWorldGet(context, WORLD_SYNC, id);
        if (!a || !s || (a->m_flags & INTERNAL_FLAG_DESTROYING) || !a->IsInWorld())
            continue;
        // Control ends before Resync, so a move the client copy may report meanwhile is ignored by
        // AgentTrackRecordMove.
        AgentTrackReleaseControl(context, id);
        a->Resync(s, id == context->tracks.lastControlled);
    }
}

// Picks the copy that feeds the track: the server copy for a remote agent, the client copy for a
// steered one. A server move of a steered agent is only checked, and a failed check resyncs all
// client copies, not just this one.
void AgentTrackRecordMove(AgentContext *context, CAgent *agent) {
    AgentTrackState *state = State(context, agent->m_id);
    if (!state)
        return;
    if (!state->clientControlled) {
        if (agent->m_world == WORLD_SYNC)
            Record(context, agent, state);
        return;
    }
    if (agent->m_world == WORLD_ASYNC) {
        Record(context, agent, state);
        return;
    }
    if (CheckServerMove(context, agent, state))
        return;
    AgentTrackReleaseControl(context, agent->m_id);
    Record(context, agent, state);
    ResyncEveryAgent(context);
}

void AgentTrackRecordStop(AgentContext *context, CAgent *agent) {
    AgentTrackState *state = State(context, agent->m_id);
    if (state && !state->clientControlled && agent->m_world == WORLD_SYNC)
        Record(context, agent, state);
}

void AgentTrackResyncAll(AgentContext *context) {
    ResyncEveryAgent(context);
}

void AgentTrackReconcile(AgentContext *context) {
    AgentTrackStore &store = context->tracks;
    uint32_t t = context->world[WORLD_ASYNC].timerQueue.m_time;
    for (uint32_t id = 1; id < store.states.Count(); ++id) {
        AgentTrackState *state = &store.states[id];
        CAgent *a = AgentWorldGet(context, WORLD_ASYNC, id);
        // FindHistoryPoint reads the newest entry without a check, so agents without history are
        // left out here.
        if (!a || !state->history || (a->m_flags & INTERNAL_FLAG_DESTROYING) || !a->IsInWorld())
            continue;
        if (!state->clientControlled) {
            AgentPoint pos = a->PositionAt(t);
            HistoryMatch match = FindHistoryPoint(state, t, pos, a->m.velocity);
            ASSERTMSG(AgentPointIsValid(match.h), "historyPoint.position != AGENT_INVALID_POSITION");
            const AgentHistoryEntry *n = match.entry;
            // The copy moves on only if the track names a next point and the recorded speed
            // fraction is within the limits.
            bool moveOn = AgentPointIsValid(match.m) && n && n->speedFraction >= AGENT_MIN_MOVE_SPEED &&
                          n->speedFraction <= AGENT_MAX_MOVE_SPEED;
            // Small errors are tolerated: up to 25 units by path the copy keeps its place and is
            // only redirected, beyond that it is put on the track. A copy 10 units off stays, one
            // 100 units off is moved.
            if (MapGetPathDistance(AgentMapPoint(match.h), AgentMapPoint(pos), 25.0f, false) <= 25.0f) {
                // Skips the order when the copy already heads for that point, so a running move is
                // not restarted at every call.
                if (moveOn && !(match.m.x == pos.x && match.m.y == pos.y) && !SamePoint(match.m, a->m_targetPoint)) {
                    a->m.speedFraction = n->speedFraction;
                    a->m_facingCode = n->facingCode;
                    a->MoveTo(match.m, 0, -1);
                }
            } else {
                a->PlaceAt(match.h);
                if (moveOn && !(match.m.x == match.h.x && match.m.y == match.h.y)) {
                    a->m.speedFraction = n->speedFraction;
                    a->m_facingCode = n->facingCode;
                    a->MoveTo(match.m, 0, -1);
                }
            }
        }
        // Renews an ageing newest entry even if the agent does nothing; otherwise its block could
        // be recycled and the track lost. The source is the same copy whose moves the track holds.
        if (state->history && int32_t(t - state->history->time) > int32_t(REFRESH_MS)) {
            CAgent *from = state->clientControlled ? a : AgentWorldGet(context, WORLD_SYNC, id);
            if (from && from->IsInWorld())
                Record(context, from, state);
        }
    }
}

void AgentTrackShiftClock(AgentContext *context, uint32_t world, uint32_t shift) {
    TArray<AgentTrackState> &states = context->tracks.states;
    for (uint32_t id = 1; id < states.Count(); ++id) {
        AgentTrackState *state = &states[id];
        // Tracks of steered agents run on the client world's clock and the others on the server's,
        // so only those kept on the clock that jumped are shifted.
        if (!state->history || (world == WORLD_ASYNC) != (state->clientControlled != 0))
            continue;
        state->endTime += shift;
        for (AgentHistoryEntry *e = state->history; e; e = e->older)
            e->time += shift;
    }
}

// Blocks and states go together, because the states point into the blocks.
void AgentTrackDestroy(AgentTrackStore *store) {
    for (AgentHistoryBlock *b : store->blocks)
        delete b;
    store->blocks.clear();
    store->states.Free();
    store->lastControlled = 0;
    store->agentCount = 0;
}
