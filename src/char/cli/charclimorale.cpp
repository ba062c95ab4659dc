/*
 * Keeps morale by agent, score history by series, the links between observing players and their
 * leaders, and an observer that ranks teams around a watched agent or marker. All of it hangs off
 * the character client's context. Score words must be collected first; a history or slice message
 * then uses them up if their number fits exactly. The observer is made on first use and sets its
 * timer again after each ranking, while a reset deletes it and empties the morale and score lists.
 */
#include "char/cli/charclimorale.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charcliplayer.h"
#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "engine/agent/agapi.h"
#include "engine/agent/charpool.h"

namespace {

// Size of one sample. A series counts samples, not words or bytes.
constexpr uint32_t SAMPLE_BYTES = CHAR_SCORE_COLUMNS * 4;

CharCliContext *Ctx() {
    return CharCliContextGet();
}

void FreeSeries(CharCliContext *context) {
    // Each entry owns a buffer of its own, which freeing the list alone would leak.
    for (uint32_t i = 0; i < context->scoreSeries.Count(); ++i)
        ArrayFree(&context->scoreSeries[i]);
    context->scoreSeries.Free();
}

// Asking for series 5 of an empty list makes 0 to 5, with no samples in any. Use the pointer
// before growing again, as the list may move.
ArrayRaw *GrowSeries(uint32_t series) {
    TArray<ArrayRaw> &list = Ctx()->scoreSeries;
    while (list.Count() <= series)
        *list.New() = {nullptr, 0, 0, 21};
    return &list[series];
}

// Words the slices need against the words collected; false (logged, the
// collected words dropped) when they differ.
bool WordsMatch(uint32_t msgId, uint64_t needed) {
    TArray<uint32_t> &accum = Ctx()->scoreAccumList;
    if (needed == accum.Count())
        return true;
    LogMsgA(2, "Character message %u dropped: needs %llu score words, %u collected", msgId,
            static_cast<unsigned long long>(needed), accum.Count());
    // Leftover words would otherwise be counted towards the next message.
    accum.Clear();
    return false;
}

// The last id fills the gap, so order is not kept: taking 5 out of 5, 7, 9 leaves 9, 7. An id that
// is not there changes nothing.
void RemoveMember(CharCliPlayer *leader, uint32_t playerId) {
    ArrayRaw &members = leader->observeMembers;
    auto *ids = static_cast<uint32_t *>(members.m_data);
    for (uint32_t i = 0; i < members.m_count; ++i) {
        if (ids[i] == playerId) {
            ids[i] = ids[members.m_count - 1];
            --members.m_count;
            return;
        }
    }
}

}  // namespace

// The observer: ranks the teams of the known players by how much of their
// characters' presence lies near the watched agent or marker.
class CCharCliObserver : public CAgentTimer {
public:
    void OnTimer(uint32_t nowMs) override;
    void Recompute();

    struct TeamScore {
        float score;
        uint32_t token;
    };
    TArray<TeamScore> teamScores{32};  // sorted by token
    // Bit 0 is set while timerTarget holds a time to wait for.
    uint32_t timerFlags = 0;
    uint32_t timerTarget = 0;
    // Setting the agent clears the marker and the other way round, so at most one of the two is
    // nonzero.
    uint32_t observedAgent = 0;
    uint32_t observedMarker = 0;

private:
    TeamScore *FindTeam(uint32_t token, uint32_t *at);
    bool Focus(float *x, float *y) const;
};

namespace {

// Distances are compared squared, which saves the square root.
constexpr float OBSERVE_NEAR_SQ = 1250.0f * 1250.0f;
constexpr float OBSERVE_MID_SQ = 2000.0f * 2000.0f;
constexpr float OBSERVE_FOCUS_SCORE = 100.0f;

// The context owns the observer. The two getters read the context directly, so that asking does
// not create one.
CCharCliObserver *Observer() {
    CharCliContext *context = Ctx();
    if (!context->observer)
        context->observer = new CCharCliObserver;
    return context->observer;
}

// A player character counts whatever its flags; any other needs at least one of the three.
bool Ranked(uint32_t flags, const CCharCliChar *c) {
    return (flags & CHAR_FLAG_MONSTER_10) || c->IsPlayer() || (flags & (CHAR_FLAG_MONSTER_20 | CHAR_FLAG_DISPLAYED));
}

}  // namespace

// Binary search by token. The index in at is where the token belongs even when it is missing: with
// tokens 3 and 8, looking for 5 returns null and index 1.
CCharCliObserver::TeamScore *CCharCliObserver::FindTeam(uint32_t token, uint32_t *at) {
    uint32_t lo = 0, hi = teamScores.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (teamScores[mid].token < token)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (at)
        *at = lo;
    return lo < teamScores.Count() && teamScores[lo].token == token ? &teamScores[lo] : nullptr;
}

// A valid observed agent comes before the marker. The position is written only when the result is
// true.
bool CCharCliObserver::Focus(float *x, float *y) const {
    if (observedAgent && AgentIsValid(observedAgent)) {
        AgentGetPositionXY(observedAgent, x, y);
        return true;
    }
    if (!observedMarker)
        return false;
    CharMarker marker;
    if (!CharCliMarkerGet(observedMarker, &marker)) {
        LogMsgA(2, "Observed marker %u is gone", observedMarker);
        return false;
    }
    *x = marker.markerPos.x;
    *y = marker.markerPos.y;
    return true;
}

// Works in two passes: the player table decides which teams exist, each at score 0, then the
// character list adds to their scores.
void CCharCliObserver::Recompute() {
    CharCliContext *context = Ctx();
    teamScores.Clear();
    for (uint32_t i = 0; i < context->playerTable.Count(); ++i) {
        const uint32_t agent = context->playerTable[i].agentId;
        if (!agent || !AgentIsValid(agent))
            continue;
        const uint32_t token = AgentGetTeamToken(agent);
        uint32_t at;
        // Inserting at the index from the search keeps the list sorted, which the next search
        // relies on. Token 0 is not ranked.
        if (token && !FindTeam(token, &at))
            *teamScores.Insert(at) = {0.0f, token};
    }
    float fx, fy;
    // With nothing to watch, no ranking goes out and this call sets no new time.
    if (!Focus(&fx, &fy))
        return;
    const uint32_t target = AvSelectGetManualTarget();
    // Every character object of the character list (charList) may count.
    for (CCharCliChar *c = context->charListHead; c; c = c->m_next) {
        if (!Ranked(c->m_flags, c) || !AgentIsValid(c->m_agent))
            continue;
        TeamScore *team = FindTeam(AgentGetTeamToken(c->m_agent), nullptr);
        // Characters of a team without a listed player add nothing.
        if (!team)
            continue;
        // The watched agent and the manual target get the fixed 100 instead of a distance score,
        // as much as 100 characters close by.
        if (c->m_agent == observedAgent || c->m_agent == target) {
            team->score += OBSERVE_FOCUS_SCORE;
            continue;
        }
        float x, y;
        AgentGetPositionXY(c->m_agent, &x, &y);
        const float d2 = (x - fx) * (x - fx) + (y - fy) * (y - fy);
        // At 1500 units a character gives 0.5, at 1250 or less 1, and beyond 2000 still 0.25.
        team->score += d2 <= OBSERVE_NEAR_SQ ? 1.0f : (d2 <= OBSERVE_MID_SQ ? 0.5f : 0.25f);
    }
    // The ranking goes out as a copy, so the entries stay sorted by token.
    std::vector<TeamScore> ranked(teamScores.Ptr(), teamScores.Ptr() + teamScores.Count());
    // A stable sort leaves teams with equal scores in token order, so ties do not swap places
    // between rankings.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const TeamScore &a, const TeamScore &b) { return a.score > b.score; });
    std::vector<uint32_t> tokens;
    for (const TeamScore &t : ranked)
        tokens.push_back(t.token);
    // The tokens belong to a local vector, so a receiver must copy what it wants to keep.
    const CharCliObservedTeams data{uint32_t(tokens.size()), tokens.data()};
    CharCliBroadcast(UI_MSG_OBSERVED_TEAMS, &data);

    timerFlags |= 1;
    timerTarget = AgentGetTime() + CHAR_OBSERVER_PERIOD_MS;
    CharTimerSetEarliest(this, timerFlags, 1, &timerTarget);
}

void CCharCliObserver::OnTimer(uint32_t nowMs) {
    if ((timerFlags & 1) && timerTarget == nowMs) {
        // Cleared before the ranking, which sets it again only if there was something to watch.
        // Otherwise the repeats stop here.
        timerFlags &= ~1u;
        Recompute();
    }
    CharTimerSetEarliest(this, timerFlags, 1, &timerTarget);
    // Taking the difference as signed keeps the test right when the millisecond clock wraps round.
    ASSERTMSG(!IsLinked() || int32_t(GetTargetMs() - AgentGetTime()) >= 0,
              "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

void CharCliObserverUpdate() {
    Observer()->Recompute();
}

uint32_t CharCliObserverGetAgent() {
    const CCharCliObserver *o = Ctx()->observer;
    return o ? o->observedAgent : 0;
}

uint32_t CharCliObserverGetMarker() {
    const CCharCliObserver *o = Ctx()->observer;
    return o ? o->observedMarker : 0;
}

void CharCliObserveAgent(uint32_t agent, uint32_t select) {
    CCharCliObserver *o = Observer();
    // The fields are set first because Recompute reads them to find the position to measure from.
    o->observedAgent = agent;
    o->observedMarker = 0;
    AvSetFocusAgent(agent);
    o->Recompute();
    if (!select)
        return;
    // The selection takes only agents with a view; the server may name one
    // the view has not made (or no agent at all).
    if (AvAgentExists(agent))
        AvSelectSetManualTarget(agent);
    else
        LogMsgA(2, "Character message 173: agent %u has no view to target", agent);
}

void CharCliObserveMarker(uint32_t marker) {
    CharMarker record;
    // Checked before anything is changed, so an unknown marker leaves the current observation as
    // it was.
    if (!CharCliMarkerGet(marker, &record)) {
        LogMsgA(2, "Character message 174 dropped: unknown marker %u", marker);
        return;
    }
    CCharCliObserver *o = Observer();
    o->observedAgent = 0;
    o->observedMarker = marker;
    AvSetFocusMarker(marker);
    o->Recompute();
    AvSelectSetManualTarget(0);
}

namespace {

// The first morale entry at or above the agent.
uint32_t MoraleLowerBound(const TArray<CharCliMorale> &list, uint32_t agent) {
    uint32_t lo = 0, hi = list.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (list[mid].agent < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

// An agent without an entry has morale 0.
int32_t CharCliMoraleGet(uint32_t agent) {
    const TArray<CharCliMorale> &list = Ctx()->morale;
    const uint32_t i = MoraleLowerBound(list, agent);
    return i < list.Count() && list[i].agent == agent ? list[i].morale : 0;
}

void CharCliMoraleSet(uint32_t agent, int32_t morale) {
    TArray<CharCliMorale> &list = Ctx()->morale;
    const uint32_t i = MoraleLowerBound(list, agent);
    // A new entry goes in at the lower bound, which keeps the list sorted by agent for the binary
    // search.
    if (i == list.Count() || list[i].agent != agent)
        *list.Insert(i) = {agent, 0};
    list[i].morale = morale;
    // The receiver gets two integers, agent and morale. The list is already updated, so asking for
    // the morale gives the same value.
    const int32_t data[2] = {int32_t(agent), morale};
    CharCliBroadcast(UI_MSG_MORALE, data);
}

// Start with a cursor of 0. With samples in series 0 and 3 only, the calls give 0, then 3, then
// false.
bool CharCliScoreEnumSeries(uint32_t *cursor, uint32_t *series) {
    const TArray<ArrayRaw> &list = Ctx()->scoreSeries;
    for (uint32_t i = *cursor; i < list.Count(); ++i) {
        if (list[i].m_count) {
            *series = i;
            *cursor = i + 1;
            return true;
        }
    }
    *cursor = list.Count();
    return false;
}

// Counts empty series too, so it is the highest series made plus one.
uint32_t CharCliScoreGetSeriesCount() {
    return Ctx()->scoreSeries.Count();
}

uint32_t CharCliScoreGetTimeSliceCount() {
    return Ctx()->timeSliceCount;
}

// Adds to the list without clearing it first. Samples lie one after another, so with three
// columns, column 1 of sample 2 is word 7.
void CharCliScoreGetColumn(uint32_t series, uint32_t column, TArray<uint32_t> *out) {
    const TArray<ArrayRaw> &list = Ctx()->scoreSeries;
    ASSERTMSG(series < list.Count(), "series < count");
    ASSERTMSG(column < CHAR_SCORE_COLUMNS, "column < 3");
    const ArrayRaw &samples = list[series];
    const auto *words = static_cast<const uint32_t *>(samples.m_data);
    for (uint32_t i = 0; i < samples.m_count; ++i)
        out->Add(words[i * CHAR_SCORE_COLUMNS + column]);
}

void CharCliScoreCollect(uint32_t count, const uint32_t *words) {
    TArray<uint32_t> &accum = Ctx()->scoreAccumList;
    // Added in 64 bits so that a huge count cannot wrap below the limit. The words already
    // collected stay.
    if (uint64_t(accum.Count()) + count > CHAR_SCORE_ACCUM_LIMIT) {
        LogMsgA(2, "Character message 192 dropped: %u score words already collected", accum.Count());
        return;
    }
    accum.AddRange(words, count);
}

void CharCliScoreSetHistory(uint32_t sliceCount, uint32_t seriesMask) {
    CharCliContext *context = Ctx();
    TArray<uint32_t> &accum = context->scoreAccumList;
    // Ten slices for two series of three columns need 60 words.
    if (!WordsMatch(194, uint64_t(sliceCount) * CHAR_SCORE_COLUMNS * std::popcount(seriesMask)))
        return;
    // The old history goes only after the count has matched, so a bad message does not cost the
    // scores already held.
    FreeSeries(context);
    const uint32_t *next = accum.Ptr();
    // The words come series by series, lowest mask bit first, with all slices of one series before
    // the next.
    for (uint32_t i = 0; i < 32; ++i) {
        if (!(seriesMask & (1u << i)))
            continue;
        ArrayRaw *samples = GrowSeries(i);
        if (!sliceCount)
            continue;  // an empty series: nothing to copy
        ArrayResizeRaw(samples, SAMPLE_BYTES, sliceCount, sliceCount);
        memcpy(samples->m_data, next, size_t(sliceCount) * SAMPLE_BYTES);
        next += size_t(sliceCount) * CHAR_SCORE_COLUMNS;
    }
    context->timeSliceCount = sliceCount;
    CharCliBroadcast(UI_MSG_SCORE_HISTORY, nullptr);
    accum.Free();
}

void CharCliScoreAddSlice(uint32_t slice, uint32_t seriesMask) {
    CharCliContext *context = Ctx();
    TArray<uint32_t> &accum = context->scoreAccumList;
    // Slices count from 0 and must come in order, so the next index equals the number held.
    if (slice != context->timeSliceCount) {
        LogMsgA(2, "Character message 195 dropped: slice %u, expected %u", slice, context->timeSliceCount);
        accum.Clear();
        return;
    }
    if (!WordsMatch(195, uint64_t(CHAR_SCORE_COLUMNS) * std::popcount(seriesMask)))
        return;
    const uint32_t *next = accum.Ptr();
    for (uint32_t i = 0; i < 32; ++i) {
        if (!(seriesMask & (1u << i)))
            continue;
        ArrayRaw *samples = GrowSeries(i);
        // Read before the resize, which changes the count.
        const uint32_t old = samples->m_count;
        // A series left out of earlier slices is filled up with zeros: with 2 samples and slice 5
        // it grows to 6, and the last is then overwritten.
        if (old < slice + 1) {
            ArrayResizeRaw(samples, SAMPLE_BYTES, slice + 1, slice + 1);
            memset(static_cast<uint8_t *>(samples->m_data) + size_t(old) * SAMPLE_BYTES, 0,
                   size_t(slice + 1 - old) * SAMPLE_BYTES);
        }
        memcpy(static_cast<uint8_t *>(samples->m_data) + size_t(slice) * SAMPLE_BYTES, next, SAMPLE_BYTES);
        next += CHAR_SCORE_COLUMNS;
    }
    // Raised even when the mask names no series, so the slice numbers stay in step with the
    // server's.
    context->timeSliceCount += 1;
    const uint32_t count = context->timeSliceCount;
    CharCliBroadcast(UI_MSG_SCORE_SLICE, &count);
    accum.Clear();
}

// Makes the player its own leader, then announces every player linked to it, since the value they
// follow has changed.
void CharCliObserveSetLeaderValue(uint32_t playerId, uint32_t value) {
    CharCliPlayer *player = CharCliPlayerGrow(playerId);
    player->leader = playerId;
    player->leaderValue = value;
    // Copy: a handler of the broadcast may change the list.
    TArray<uint32_t> members{64};
    members.AddRange(static_cast<const uint32_t *>(player->observeMembers.m_data), player->observeMembers.m_count);
    for (uint32_t i = 0; i < members.Count(); ++i)
        CharCliBroadcast(UI_MSG_OBSERVE_LINK, &members[i]);
}

void CharCliObserveSetLink(uint32_t playerId, uint32_t leader) {
    CharCliContext *context = Ctx();
    // Grown for the larger id before any pointer is taken, as growing may move the table.
    CharCliPlayerGrow(std::max(playerId, leader));
    CharCliPlayer *player = &context->playerTable[playerId];
    // Stopping here keeps a repeated message from listing the player twice.
    if (player->observeLink == leader)
        return;
    // Done before the link is overwritten, because the old link is what leads to the list the
    // player must leave. A link of 0 means there is none.
    if (player->observeLink)
        RemoveMember(&context->playerTable[player->observeLink], playerId);
    player->observeLink = leader;
    ArrayAdd4(&context->playerTable[leader].observeMembers, playerId);
    CharCliBroadcast(UI_MSG_OBSERVE_LINK, &playerId);
}

void CharCliMoraleReset(CharCliContext *context) {
    // Deleting unlinks its timer; the next use starts a fresh one.
    delete context->observer;
    context->observer = nullptr;
    context->morale.Free();
    FreeSeries(context);
    // The next slice accepted is then slice 0, unless a history comes first.
    context->timeSliceCount = 0;
}
