/*
 * Keeps two buff lists per agent, one for buffs it maintains and one for buffs that sit on it, and
 * announces changes by broadcast. The states hang off the character context in an array sorted by
 * agent, and each list is sorted by buffId, so one kind of binary search yields both the match and
 * the insertion point. A server message finds the state, checks the record, changes the list and
 * then broadcasts. Messages that fail a check are logged and change no record. Displays read the
 * lists back through the two cursor functions.
 */
#include "char/cli/charclibuff.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"

namespace {

TArray<CharCliBuffState *> &States() {
    return CharCliContextGet()->buffStates;
}

// Lower bound over the sorted states. With agents 3, 7 and 9, looking for 7 gives 1, 8 gives 2 and
// 10 gives 3, which equals Count(), so a caller must check the range before indexing.
uint32_t StateIndex(uint32_t agent) {
    const TArray<CharCliBuffState *> &states = States();
    uint32_t lo = 0, hi = states.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (states[mid]->agent < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

CharCliBuffState *FindState(uint32_t agent) {
    TArray<CharCliBuffState *> &states = States();
    uint32_t i = StateIndex(agent);
    return i < states.Count() && states[i]->agent == agent ? states[i] : nullptr;
}

CharCliBuffState *GetState(uint32_t agent) {
    if (CharCliBuffState *state = FindState(agent))
        return state;
    // Inserting at the lower bound keeps the array sorted, which StateIndex depends on. The array
    // owns the state through a raw pointer until FreeState.
    auto *state = new CharCliBuffState;
    state->agent = agent;
    *States().Insert(StateIndex(agent)) = state;
    return state;
}

// Index of the first record whose buffId is not below `buffId`.
template <typename T>
uint32_t BuffIndex(const TArray<T> &list, uint32_t buffId) {
    uint32_t lo = 0, hi = list.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (list[mid].buffId < buffId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Sets *at on a miss too: adders insert there to keep the order, and removers delete there after a
// hit.
template <typename T>
T *FindBuff(TArray<T> &list, uint32_t buffId, uint32_t *at) {
    *at = BuffIndex(list, buffId);
    return *at < list.Count() && list[*at].buffId == buffId ? &list[*at] : nullptr;
}

// The payload is on the stack and `record` points into the agent's list, so a listener must copy
// what it wants to keep.
template <typename T>
void Notify(uint32_t msgId, uint32_t agent, const T *record) {
    struct {
        uint32_t agent;
        const T *record;
    } data{agent, record};
    CharCliBroadcast(msgId, &data);
}

void AddTarget(uint32_t agent, const CharCliBuffTarget &record) {
    CharCliBuffState *state = GetState(agent);
    uint32_t at;
    // The first record wins: a repeated buffId neither overwrites it nor sends a notice.
    if (FindBuff(state->targetBuffs, record.buffId, &at)) {
        LogMsgA(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already", int32_t(agent),
                int32_t(record.skill), int32_t(record.buffId));
        return;
    }
    CharCliBuffTarget *stored = state->targetBuffs.Insert(at);
    *stored = record;
    Notify(UI_MSG_EFFECT_ADDED, agent, stored);
}

bool SaneDuration(uint32_t msgId, float duration) {
    // Written as a range test that must succeed, so NaN fails both comparisons and is dropped like
    // negative, infinite or over-large values. 0 and 1e7 themselves pass.
    if (duration >= 0 && duration <= 1e7f)
        return true;
    LogMsgA(2, "Character message %u dropped: duration %f", msgId, double(duration));
    return false;
}

void FreeState(CharCliBuffState *state) {
    delete state;
}

}  // namespace

// The cursor is the index of the next record; start it at 0 and call until null. Adding or
// removing buffs during a walk shifts the indexes.
const CharCliBuffSource *CharCliBuffEnumSource(uint32_t agent, uint32_t *cursor) {
    CharCliBuffState *state = FindState(agent);
    if (!state || *cursor >= state->sourceBuffs.Count())
        return nullptr;
    return &state->sourceBuffs[(*cursor)++];
}

const CharCliBuffTarget *CharCliBuffEnumTarget(uint32_t agent, uint32_t *cursor) {
    CharCliBuffState *state = FindState(agent);
    if (!state || *cursor >= state->targetBuffs.Count())
        return nullptr;
    return &state->targetBuffs[(*cursor)++];
}

void CharCliBuffSourceAdd(uint32_t target, uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId) {
    CharCliBuffState *state = GetState(agent);
    uint32_t at;
    if (FindBuff(state->sourceBuffs, buffId, &at)) {
        LogMsgA(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", int32_t(agent),
                int32_t(skill));
        return;
    }
    CharCliBuffSource *stored = state->sourceBuffs.Insert(at);
    *stored = {skill, value, buffId, target};
    Notify(UI_MSG_UPKEEP_ADDED, agent, stored);
}

void CharCliBuffSourceRemove(uint32_t agent, uint32_t buffId) {
    CharCliBuffState *state = FindState(agent);
    if (!state) {
        LogMsgA(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", int32_t(agent),
                int32_t(buffId));
        return;
    }
    uint32_t at;
    if (!FindBuff(state->sourceBuffs, buffId, &at)) {
        LogMsgA(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", int32_t(agent), int32_t(buffId));
        return;
    }
    // The state stays even when its lists run empty; it goes with the agent or on a reset.
    ArrayDeleteRaw(&state->sourceBuffs, sizeof(CharCliBuffSource), at, 1);
    const uint32_t data[2] = {agent, buffId};
    CharCliBroadcast(UI_MSG_UPKEEP_REMOVED, data);
}

void CharCliBuffTargetAdd(uint32_t agent, uint32_t source, uint32_t skill, uint32_t value, uint32_t buffId) {
    AddTarget(agent, {skill, value, buffId, source, 0.0f, 0});
}

void CharCliBuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId, float duration) {
    if (!SaneDuration(66, duration))
        return;
    // A start time of 0 marks an untimed buff, so a clock reading of exactly 0 is stored as 1.
    uint32_t now = TimeGetMs();
    AddTarget(agent, {skill, value, buffId, 0, duration, now ? now : 1});
}

void CharCliBuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId, float duration) {
    CharCliBuffState *state = FindState(agent);
    if (!state) {
        LogMsgA(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", int32_t(agent),
                int32_t(buffId));
        return;
    }
    uint32_t at;
    CharCliBuffTarget *buff = FindBuff(state->targetBuffs, buffId, &at);
    if (!buff) {
        LogMsgA(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", int32_t(agent),
                int32_t(buffId));
        return;
    }
    // A non-zero source marks a buff kept up by another agent, which has no clock to extend.
    if (buff->sourceAgent) {
        LogMsgA(2, "Character message 67 dropped: buff %u of agent %u is maintained, not timed", buffId, agent);
        return;
    }
    if (!SaneDuration(67, duration))
        return;
    // Edited in place, since the buffId and so the order stay the same. The new value goes out
    // only in the notice; the stored one is kept.
    buff->duration = duration;
    uint32_t now = TimeGetMs();
    buff->startTime = now ? now : 1;
    struct {
        uint32_t buffId, value;
        float duration;
    } data{buffId, value, duration};
    CharCliBroadcast(UI_MSG_EFFECT_EXTENDED, &data);
}

void CharCliBuffTargetRemove(uint32_t agent, uint32_t buffId) {
    CharCliBuffState *state = FindState(agent);
    if (!state) {
        LogMsgA(2, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", int32_t(agent),
                int32_t(buffId));
        return;
    }
    uint32_t at;
    if (!FindBuff(state->targetBuffs, buffId, &at)) {
        LogMsgA(2, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", int32_t(agent), int32_t(buffId));
        return;
    }
    ArrayDeleteRaw(&state->targetBuffs, sizeof(CharCliBuffTarget), at, 1);
    // The payload is the buffId alone, whereas the upkeep notice also carries the agent.
    CharCliBroadcast(UI_MSG_EFFECT_REMOVED, &buffId);
}

void CharCliBuffRemoveAgent(uint32_t agent) {
    TArray<CharCliBuffState *> &states = States();
    uint32_t i = StateIndex(agent);
    if (i < states.Count() && states[i]->agent == agent) {
        // The state is freed before its slot goes, as the slot holds the only pointer to it. No
        // removal notices are sent for the buffs in it.
        FreeState(states[i]);
        ArrayDeleteRaw(&states, sizeof(CharCliBuffState *), i, 1);
    }
}

void CharCliBuffReset(CharCliContext *context) {
    for (uint32_t i = 0; i < context->buffStates.Count(); ++i)
        FreeState(context->buffStates[i]);
    context->buffStates.Free();
}
