/*
 * Keeps the client's copy of each agent's attribute levels, points and professions, and predicts
 * one-level raises and lowerings until the server confirms them. Modify applies a change locally,
 * stores it in the state's mods and sends it. CharCliAttribAck takes the oldest one back, so the
 * server's new numbers must arrive before the acknowledgement if the shown level is not to jump.
 * Server setters overwrite numbers and replay the mods still pending. States and professions sit
 * in two context arrays, both sorted by agent, and either may exist without the other.
 */
#include "char/cli/charcliattrib.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"
#include "const/constattrib.h"

namespace {

TArray<CharCliAttribState *> &States() {
    return CharCliContextGet()->attribStates;
}

// Index of the first state whose agent is not below `agent`.
template <typename Array, typename Key>
uint32_t LowerBound(const Array &array, uint32_t agent, Key key) {
    // Binary search, so the array must stay sorted by agent. With agents 3, 7, 9, looking for 7
    // narrows to index 1; looking for 8 gives 2, the place to insert it. The result equals Count()
    // when every agent is lower, so callers check the bound before reading.
    uint32_t lo = 0, hi = array.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (key(array[mid]) < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t StateAgent(const CharCliAttribState *s) {
    return s->agent;
}
uint32_t ProfAgent(const CharCliProfession &p) {
    return p.agent;
}

// Returns null when the agent has no state. LowerBound alone is not a match, hence the second
// comparison of the agent.
CharCliAttribState *FindState(uint32_t agent) {
    TArray<CharCliAttribState *> &states = States();
    uint32_t i = LowerBound(states, agent, StateAgent);
    return i < states.Count() && states[i]->agent == agent ? states[i] : nullptr;
}

// For the interface's calls, where a missing state is a caller's mistake and asserts. Server
// messages go through FindState or ServerState instead, because there a missing state is only
// dropped.
CharCliAttribState *GetState(uint32_t agent) {
    CharCliAttribState *state = FindState(agent);
    ASSERTMSG(state, "attribState");
    return state;
}

// The server's messages for an agent it never described are dropped.
CharCliAttribState *ServerState(uint32_t msgId, uint32_t agent) {
    CharCliAttribState *state = FindState(agent);
    if (!state)
        LogMsgA(2, "Character message %u dropped: agent %u has no attributes", msgId, agent);
    return state;
}

// The result points into the array itself, so it must not be kept across an insertion or removal
// in the professions list, which can move the elements.
CharCliProfession *FindProfession(uint32_t agent) {
    TArray<CharCliProfession> &list = CharCliContextGet()->professions;
    uint32_t i = LowerBound(list, agent, ProfAgent);
    return i < list.Count() && list[i].agent == agent ? &list[i] : nullptr;
}

void Notify(uint32_t msgId, uint32_t agent, uint32_t value) {
    const uint32_t data[2] = {agent, value};
    CharCliBroadcast(msgId, data);
}

// The payload carries a pointer to the live entry rather than a copy, so the entry must have its
// final level and costs before this is called.
void NotifyChanged(const CharCliAttribState *state, uint32_t attrib) {
    CharCliAttribChanged data{state->agent, &state->attrib[attrib]};
    CharCliBroadcast(UI_MSG_ATTRIB_CHANGED, &data);
}

// Both 0 and anything from CHAR_PROFESSION_NONE upwards count as no profession.
bool IsProfessionNone(uint32_t p) {
    return p == 0 || p >= CHAR_PROFESSION_NONE;
}

// Whether the agent's professions give it this attribute.
bool AttribAvailable(uint32_t agent, uint32_t attrib) {
    const uint32_t p = ConstAttribGetProfession(attrib);
    if (IsProfessionNone(p))
        return false;
    // An agent without a profession record gets no attribute at all. The primary profession gives
    // its whole set, the secondary only the attributes that are not primary-only.
    const CharCliProfession *prof = FindProfession(agent);
    if (!prof || (p != prof->primary && p != prof->secondary))
        return false;
    return p == prof->primary || !ConstAttribIsPrimary(attrib);
}

// Reads entry->id to judge availability, so the id must be set first. The refund is left alone
// when the attribute is unavailable: points spent under a former profession can still be taken
// back, but no more can be added.
void UpdateCosts(const CharCliAttribState *state, CharCliAttribEntry *entry) {
    entry->refund = CharDataAttribGetRefund(entry->baseValue);
    entry->cost = CharDataAttribGetCost(entry->baseValue);
    if (!AttribAvailable(state->agent, entry->id))
        entry->cost = CHAR_ATTRIB_NO_COST;
}

// Reuses the sequence freed last before handing out a new number. After 0 and then 1 were freed,
// the next change gets 1.
uint32_t NewSequence(CharCliAttribState *state) {
    if (state->freeSequences.Count())
        return state->freeSequences.Pop();
    return state->nextSequence++;
}

// Clamps a level change to 0..12 (stored back into the modification) and
// applies it to the entry.
void ApplyLevel(CharCliAttribEntry *entry, CharCliAttribMod *mod) {
    // The arithmetic is signed so that a lowering can go below zero before it is clamped. The
    // clamped delta replaces the stored one because Undo must subtract exactly what was added:
    // with base 12 and a pending +1, the delta becomes 0 and the later undo leaves 12.
    const int32_t base = int32_t(entry->baseValue);
    if (mod->levelDelta < 0 && base + mod->levelDelta < 0)
        mod->levelDelta = -base;
    // A prediction on top of a level the server already put at the top.
    if (mod->levelDelta > 0 && base + mod->levelDelta > int32_t(CHAR_ATTRIB_LEVEL_MAX))
        mod->levelDelta = int32_t(CHAR_ATTRIB_LEVEL_MAX) - base;
    entry->baseValue = uint32_t(base + mod->levelDelta);
    const int32_t value = int32_t(entry->value) + mod->levelDelta;
    entry->value = value < 0 ? 0 : uint32_t(value);
}

// Keeps the balance from going below zero and shortens the stored delta to match. With 3 points
// and a pending -5 the delta becomes -3 and the balance 0, so undoing it gives back 3.
void ApplyPoints(CharCliAttribState *state, CharCliAttribMod *mod) {
    if (mod->pointsDelta < 0 && int64_t(state->attribPointsAvail) + mod->pointsDelta < 0)
        mod->pointsDelta = -int32_t(state->attribPointsAvail);
    state->attribPointsAvail = uint32_t(int64_t(state->attribPointsAvail) + mod->pointsDelta);
}

void Apply(CharCliAttribState *state, CharCliAttribMod *mod) {
    ApplyLevel(&state->attrib[mod->attrib], mod);
    ApplyPoints(state, mod);
    Notify(UI_MSG_ATTRIB_POINTS, state->agent, state->attribPointsAvail);
}

// Subtracts in 64 bits, so a negative delta adds and neither end wraps around.
uint32_t SubClamped(uint32_t value, int32_t delta) {
    const int64_t r = int64_t(value) - delta;
    return r < 0 ? 0 : uint32_t(std::min<int64_t>(r, UINT32_MAX));
}

// Reverses Apply using the deltas as stored after clamping. Costs are worked out again because
// they follow the base level. Only the points are broadcast here, not the changed attribute.
void Undo(CharCliAttribState *state, const CharCliAttribMod &mod) {
    CharCliAttribEntry &entry = state->attrib[mod.attrib];
    entry.baseValue = std::min(SubClamped(entry.baseValue, mod.levelDelta), CHAR_ATTRIB_LEVEL_MAX);
    entry.value = SubClamped(entry.value, mod.levelDelta);
    state->attribPointsAvail = SubClamped(state->attribPointsAvail, mod.pointsDelta);
    UpdateCosts(state, &entry);
    Notify(UI_MSG_ATTRIB_POINTS, state->agent, state->attribPointsAvail);
}

// Stores the server's levels, then replays the pending changes of this attribute in order. Server
// levels 6 and 8 with two raises pending end as base 8 and value 10. Costs come last since they
// depend on the resulting base.
void SetFromServer(CharCliAttribState *state, uint32_t attrib, uint32_t base, uint32_t value) {
    CharCliAttribEntry &entry = state->attrib[attrib];
    entry.id = attrib;
    entry.baseValue = base;
    entry.value = value;
    for (uint32_t i = 0; i < state->mods.Count(); ++i) {
        if (state->mods[i].attrib == attrib)
            ApplyLevel(&entry, &state->mods[i]);
    }
    UpdateCosts(state, &entry);
}

// Linear search that also reports, through at, where the id is or would have to go. In 2, 5, 9 the
// id 5 gives 1 and true, while 6 gives 2 and false.
bool ListHas(const CharCliAttribState *state, uint32_t attrib, uint32_t *at) {
    const TArray<uint32_t> &list = state->attribList;
    uint32_t i = 0;
    while (i < list.Count() && list[i] < attrib)
        ++i;
    *at = i;
    return i < list.Count() && list[i] == attrib;
}

// Adds the attribute to the list; false when it was there.
bool ListInsert(CharCliAttribState *state, uint32_t attrib) {
    uint32_t at;
    if (ListHas(state, attrib, &at))
        return false;
    *state->attribList.Insert(at) = attrib;
    return true;
}

// Lists the profession's attributes, leaving out the primary-only ones unless primaryOnlyToo is
// set. The enumeration ends with an id of CHAR_ATTRIBS or more. Attributes already listed keep
// their levels; new ones start from server level 0 and are announced.
void AddProfessionAttribs(CharCliAttribState *state, uint32_t profession, bool primaryOnlyToo) {
    uint32_t cursor = 0;
    for (uint32_t a; (a = ConstAttribEnumerate(profession, &cursor)) < CHAR_ATTRIBS;) {
        if (!primaryOnlyToo && ConstAttribIsPrimary(a))
            continue;
        if (!ListInsert(state, a))
            continue;
        SetFromServer(state, a, 0, 0);
        NotifyChanged(state, a);
    }
}

// Brings the list in line with the current professions. An attribute that is no longer available
// stays listed while either of its levels is non-zero, so points spent on it remain visible and
// can be refunded.
void RefreshList(CharCliAttribState *state) {
    TArray<uint32_t> &list = state->attribList;
    // Runs from the end because a deletion shifts the later elements down; going forwards would
    // skip the one after each deletion.
    for (uint32_t i = list.Count(); i-- > 0;) {
        const uint32_t a = list[i];
        const CharCliAttribEntry &entry = state->attrib[a];
        if (AttribAvailable(state->agent, a) || entry.baseValue || entry.value)
            continue;
        ArrayDeleteRaw(&list, sizeof(uint32_t), i, 1);
        Notify(UI_MSG_ATTRIB_REMOVED, state->agent, a);
    }
    const CharCliProfession *prof = FindProfession(state->agent);
    if (prof && !IsProfessionNone(prof->primary))
        AddProfessionAttribs(state, prof->primary, true);
    if (prof && !IsProfessionNone(prof->secondary))
        AddProfessionAttribs(state, prof->secondary, false);
    // Costs depend on the professions, also for attributes not listed.
    for (CharCliAttribEntry &entry : state->attrib)
        UpdateCosts(state, &entry);
}

// States are allocated in CharCliAttribCreate and owned by the context's array, which holds plain
// pointers. Whoever calls this must also drop the pointer from the array.
void FreeState(CharCliAttribState *state) {
    delete state;
}

// Shared path of raise and lower. From base 7 with 200 points a raise costs 9: the mod is +1 level
// and -9 points, giving base 8 and 191 points. Changes that are not possible return before a
// sequence is taken, so nothing is stored, sent or announced.
void Modify(uint32_t agent, uint32_t attrib, bool raise) {
    CharCliAttribState *state = GetState(agent);
    ASSERTMSG(attrib < CHAR_ATTRIBS, "attrib < arrsize(attribState->attrib)");
    CharCliAttribEntry &entry = state->attrib[attrib];
    CharCliAttribMod mod{};
    if (raise) {
        if (entry.cost == 0 || entry.cost == CHAR_ATTRIB_NO_COST || entry.cost > state->attribPointsAvail)
            return;
        // The price is taken from the entry before Apply, because UpdateCosts then replaces cost
        // and refund with those of the new level.
        mod = {NewSequence(state), attrib, 1, -int32_t(entry.cost)};
    } else {
        if (!entry.baseValue)
            return;
        mod = {NewSequence(state), attrib, -1, int32_t(entry.refund)};
    }
    entry.id = attrib;
    CharCliAttribMod *stored = state->mods.New();
    *stored = mod;
    // Works on the stored mod, not the local one, so that any clamping ends up in the copy Undo
    // will read.
    Apply(state, stored);
    UpdateCosts(state, &entry);
    NotifyChanged(state, attrib);
    const uintptr_t msg[] = {raise ? 16u : 14u, agent, stored->sequence, attrib};
    if (!CharCliMsgSend(msg, 4))
        LogMsgA(2, "Character message %u not sent: no game connection", unsigned(msg[0]));
}

}  // namespace

uint32_t CharCliAttribLevelCost(uint32_t level) {
    return CharDataAttribGetCost(level);
}

bool CharCliAttribHasState(uint32_t agent) {
    return FindState(agent) != nullptr;
}

const CharCliAttribEntry *CharCliAttribGet(uint32_t agent, uint32_t attrib) {
    ASSERTMSG(attrib < CHAR_ATTRIBS, "attrib < CHAR_ATTRIBS");
    return &GetState(agent)->attrib[attrib];
}

uint32_t CharCliAttribGetPointsAvail(uint32_t agent) {
    return GetState(agent)->attribPointsAvail;
}

uint32_t CharCliAttribGetPointsTotal(uint32_t agent) {
    return GetState(agent)->attribPointsTotal;
}

// The cursor is an index into the sorted list and must start at 0. It moves forward by one per
// call and null marks the end; changing the list during the walk shifts what the index refers to.
const CharCliAttribEntry *CharCliAttribEnum(uint32_t agent, uint32_t *cursor) {
    CharCliAttribState *state = GetState(agent);
    if (*cursor >= state->attribList.Count())
        return nullptr;
    return &state->attrib[state->attribList[(*cursor)++]];
}

void CharCliAttribIncrease(uint32_t agent, uint32_t attrib) {
    Modify(agent, attrib, true);
}

void CharCliAttribDecrease(uint32_t agent, uint32_t attrib) {
    Modify(agent, attrib, false);
}

void CharCliAttribSetAll(uint32_t agent, uint32_t count, const uint32_t *ids, const uint32_t *values) {
    // Called only for its assertion that the agent has a state. Nothing is predicted for this
    // command, so the local levels stay as they are until the server sends new ones.
    GetState(agent);
    count = std::min(count, CHAR_ATTRIB_SET_MAX);
    // Stands in for both arrays when count is 0, so the caller's pointers are not passed on in
    // that case. The count appears twice in the message, once before each array.
    static const uint32_t s_none[1] = {0};
    const uintptr_t msg[] = {17,
                             agent,
                             count,
                             reinterpret_cast<uintptr_t>(count ? ids : s_none),
                             count,
                             reinterpret_cast<uintptr_t>(count ? values : s_none)};
    if (!CharCliMsgSend(msg, 6))
        LogMsgA(2, "Character message 17 not sent: no game connection");
}

// An agent without a record reads as CHAR_PROFESSION_NONE, not as 0.
uint32_t CharCliAgentGetProfessionPrimary(uint32_t agent) {
    const CharCliProfession *p = FindProfession(agent);
    return p ? p->primary : CHAR_PROFESSION_NONE;
}

uint32_t CharCliAgentGetProfessionSecondary(uint32_t agent) {
    const CharCliProfession *p = FindProfession(agent);
    return p ? p->secondary : CHAR_PROFESSION_NONE;
}

uint32_t CharCliAgentGetProfessionSecondaryBits(uint32_t agent) {
    const CharCliProfession *p = FindProfession(agent);
    return p ? p->secondaryBits : 0;
}

// Only sends the request; the stored profession changes when message 184 arrives.
void CharCliAgentSetProfessionSecondary(uint32_t agent, uint32_t profession) {
    const uintptr_t msg[3] = {72, agent, profession};
    if (!CharCliMsgSend(msg, 3))
        LogMsgA(2, "Character message 72 not sent: no game connection");
}

void CharCliAttribAck(uint32_t agent, uint32_t sequence) {
    CharCliAttribState *state = FindState(agent);
    if (!state)
        return;
    // Changes are acknowledged strictly oldest first. A sequence that is not at the front is
    // logged and dropped, since undoing a later mod would break the order in which the deltas were
    // clamped.
    if (!state->mods.Count() || state->mods[0].sequence != sequence) {
        LogMsgA(2, "Character message 55 dropped: agent %u acknowledges %u, oldest pending is %d", agent, sequence,
                state->mods.Count() ? int32_t(state->mods[0].sequence) : -1);
        return;
    }
    // Copied out first because the deletion shifts the remaining mods over this slot. The sequence
    // becomes reusable only once its mod is gone from the queue.
    const CharCliAttribMod mod = state->mods[0];
    ArrayDeleteRaw(&state->mods, sizeof(CharCliAttribMod), 0, 1);
    Undo(state, mod);
    state->freeSequences.Add(mod.sequence);
}

void CharCliAttribCreate(uint32_t agent, uint32_t avail, uint32_t total) {
    if (FindState(agent)) {
        LogMsgA(2, "Character message 56 dropped: agent %u already has attributes", agent);
        return;
    }
    TArray<CharCliAttribState *> &states = States();
    // The empty braces zero the members without their own initializer, so nextSequence starts at
    // 0. The attribute list stays empty until a later message fills it through RefreshList.
    auto *state = new CharCliAttribState{};
    state->agent = agent;
    state->attribPointsAvail = avail;
    for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a) {
        state->attrib[a].id = a;
        UpdateCosts(state, &state->attrib[a]);
    }
    state->attribPointsTotal = total;
    *states.Insert(LowerBound(states, agent, StateAgent)) = state;
}

void CharCliAttribSetPoints(uint32_t agent, uint32_t points) {
    CharCliAttribState *state = ServerState(57, agent);
    if (!state)
        return;
    // The pending deltas are applied again to the server's balance, in order: 194 points with -6
    // and -7 pending become 181. The broadcast below carries the server's number, not that result.
    state->attribPointsAvail = points;
    for (uint32_t i = 0; i < state->mods.Count(); ++i)
        ApplyPoints(state, &state->mods[i]);
    Notify(UI_MSG_ATTRIB_POINTS, agent, points);
}

void CharCliAttribSetPointsTotal(uint32_t agent, uint32_t total) {
    CharCliAttribState *state = ServerState(58, agent);
    if (!state)
        return;
    state->attribPointsTotal = total;
    Notify(UI_MSG_ATTRIB_POINTS_TOTAL, agent, total);
}

void CharCliAttribSetList(uint32_t agent, uint32_t count, const uint32_t *ids, const uint32_t *bases,
                          const uint32_t *values) {
    CharCliAttribState *state = ServerState(59, agent);
    if (!state)
        return;
    // The whole message is checked before anything is touched, so one bad entry leaves the state
    // as it was.
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] >= CHAR_ATTRIBS || bases[i] > CHAR_ATTRIB_LEVEL_MAX) {
            LogMsgA(2, "Character message 59 dropped: attribute %u at level %u", ids[i], bases[i]);
            return;
        }
    }
    // The message replaces the levels but carries no points, so each pending change is undone to
    // restore its points and its sequence is freed. The levels restored on the way are overwritten
    // below.
    for (uint32_t i = 0; i < state->mods.Count(); ++i) {
        Undo(state, state->mods[i]);
        state->freeSequences.Add(state->mods[i].sequence);
    }
    state->mods.SetCount(0);
    // Resets attributes the message does not mention as well, so levels from before cannot survive
    // in unlisted entries.
    for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a) {
        state->attrib[a] = {a, 0, 0, 0, 0};
        UpdateCosts(state, &state->attrib[a]);
    }
    state->attribList.SetCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        ListInsert(state, ids[i]);
        SetFromServer(state, ids[i], bases[i], values[i]);
        NotifyChanged(state, ids[i]);
    }
    // Adds the professions' attributes that the message left out, at level 0, and removes listed
    // ones that are neither available nor above 0.
    RefreshList(state);
}

void CharCliAttribSetOne(uint32_t agent, uint32_t attrib, uint32_t base, uint32_t value) {
    if (attrib >= CHAR_ATTRIBS || base > CHAR_ATTRIB_LEVEL_MAX) {
        LogMsgA(2, "Character message 60 dropped: attribute %u at level %u", attrib, base);
        return;
    }
    CharCliAttribState *state = ServerState(60, agent);
    if (!state)
        return;
    // The result does not matter: an attribute already listed just gets new levels. RefreshList
    // may take it off again when both levels are 0 and no profession gives it.
    ListInsert(state, attrib);
    SetFromServer(state, attrib, base, value);
    NotifyChanged(state, attrib);
    RefreshList(state);
}

void CharCliProfessionSetBits(uint32_t agent, uint32_t bits) {
    // Does not create a record; only CharCliProfessionSet does, so message 184 has to come first
    // for an agent.
    CharCliProfession *p = FindProfession(agent);
    if (!p) {
        LogMsgA(2, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array",
                int32_t(agent), int32_t(bits));
        return;
    }
    p->secondaryBits = bits;
    Notify(UI_MSG_PROFESSION_BITS, agent, bits);
}

void CharCliProfessionSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    if (primary > CHAR_PROFESSIONS || secondary > CHAR_PROFESSIONS) {
        LogMsgA(2, "Character message 184 dropped: professions %u/%u", primary, secondary);
        return;
    }
    CharCliProfession *p = FindProfession(agent);
    if (!p) {
        TArray<CharCliProfession> &list = CharCliContextGet()->professions;
        // A new record starts with zero bits. An existing one keeps the bits set by
        // CharCliProfessionSetBits, since only the professions and the flag are written below.
        p = list.Insert(LowerBound(list, agent, ProfAgent));
        *p = {agent, 0, 0, 0, 0};
    }
    p->primary = primary;
    p->secondary = secondary;
    p->flag = flag != 0;
    const uint32_t data[3] = {agent, primary, secondary};
    // Sent before the list is refreshed, so receivers see the new professions together with the
    // old attribute list; removals and additions are announced afterwards.
    CharCliBroadcast(UI_MSG_PROFESSIONS, data);
    if (CharCliAttribState *state = FindState(agent))
        RefreshList(state);
    else
        LogMsgA(2, "Character message 184: agent %u has no attributes to refresh", agent);
}

// State and profession record are looked up separately because an agent may have just one of them,
// or neither.
void CharCliAttribRemoveAgent(uint32_t agent) {
    CharCliContext *context = CharCliContextGet();
    TArray<CharCliAttribState *> &states = context->attribStates;
    uint32_t i = LowerBound(states, agent, StateAgent);
    if (i < states.Count() && states[i]->agent == agent) {
        FreeState(states[i]);
        ArrayDeleteRaw(&states, sizeof(CharCliAttribState *), i, 1);
    }
    TArray<CharCliProfession> &list = context->professions;
    uint32_t j = LowerBound(list, agent, ProfAgent);
    if (j < list.Count() && list[j].agent == agent)
        ArrayDeleteRaw(&list, sizeof(CharCliProfession), j, 1);
}

// Works on the context passed in, not on CharCliContextGet(). The states are deleted before the
// array is freed because the array does not own what its pointers refer to.
void CharCliAttribReset(CharCliContext *context) {
    for (uint32_t i = 0; i < context->attribStates.Count(); ++i)
        FreeState(context->attribStates[i]);
    context->attribStates.Free();
    context->professions.Free();
}
