/*
 * Keeps the player records, indexed directly by player id, and answers questions about players and
 * the controlled character. Setters check an id before the table is grown to cover it. Readers
 * differ: agent and data lookups grow the table with blank records, while name and tier lookups
 * leave its size alone. All state sits in the shared character context, and some setters also
 * broadcast the change once it is stored.
 */
#include "char/cli/charcliplayer.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/chardata.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "agentview/avapi.h"
#include "engine/agent/agapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"

namespace {

// An id must carry none of the mask's bits before it may size or index the table.
void AssertPlayerId(uint32_t playerId) {
    ASSERTMSG(!(playerId & CHAR_CLASS_BASE_MASK), "!(playerId & CHAR_CLASS_BASE_MASK)");
}

// Overwrites the record without freeing its texts or member array, so a caller that resets a
// filled record must save or free those first.
void InitPlayer(CharCliPlayer *player) {
    *player = {};
    // Must follow the blank assignment, which resets the whole array header.
    player->observeMembers.m_chunk = 64;
}

// Keeps two forms: the plain name, which searches compare, and a coded string for display with the
// name as its parameter. A null name is encoded as an empty one.
void SetNames(CharCliPlayer *player, const char16_t *name) {
    CharCliTextFree(&player->charName);
    CharCliTextFree(&player->displayName);
    player->charName = CharCliTextCopy(name);
    TArray<char16_t> coded(64);
    TextEncodeTo(&coded, CHAR_PLAYER_NAME_STRING, TEXT_PARAM_STR1, name ? name : u"", TEXT_PARAM_NONE);
    player->displayName = CharCliTextCopy(coded.Ptr());
}

// Readers take ids that came from a server: an id past the limit is no player.
CharCliPlayer *Lookup(uint32_t playerId) {
    CharCliContext *context = CharCliContextGet();
    // The bound is the current count, so a valid id that has no record yet also gives null.
    return playerId < context->playerTable.Count() ? &context->playerTable[playerId] : nullptr;
}

// Server ids beyond the limit are refused with a log line.
CharCliPlayer *GrowFromServer(uint32_t playerId, uint32_t msgId) {
    // Checked before growing, because growth allocates every record up to the id.
    if (!CharCliPlayerIdValid(playerId)) {
        LogMsgA(2, "Character message %u dropped: player id %u out of range", msgId, playerId);
        return nullptr;
    }
    return CharCliPlayerGrow(playerId);
}

CCharCliChar *Controlled() {
    return CharCliContextGet()->playerControlledChar;
}

}  // namespace

// Id 0 passes, so callers for which 0 means no player must test that themselves.
bool CharCliPlayerIdValid(uint32_t playerId) {
    return playerId < CHAR_PLAYER_ID_LIMIT;
}

// Asking for id 5 in an empty table sets the count to 6 and blanks records 0 to 5; existing
// records are left as they are.
CharCliPlayer *CharCliPlayerGrow(uint32_t playerId) {
    AssertPlayerId(playerId);
    CharCliContext *context = CharCliContextGet();
    TArray<CharCliPlayer> &table = context->playerTable;
    if (playerId >= table.Count()) {
        uint32_t old = table.Count();
        table.SetCount(playerId + 1);
        for (uint32_t i = old; i <= playerId; ++i)
            InitPlayer(&table[i]);
    }
    return &table[playerId];
}

// Takes the id from the mission client rather than from the context, and returns 0 when there is
// no player or the player has no agent.
uint32_t CharCliAgentGetControlled() {
    uint32_t playerId = MissionCliGetPlayerId();
    return playerId && CharCliPlayerIdValid(playerId) ? CharCliPlayerGrow(playerId)->agentId : 0;
}

uint32_t CharCliPlayerGetAgent(uint32_t playerId) {
    return CharCliPlayerIdValid(playerId) ? CharCliPlayerGrow(playerId)->agentId : 0;
}

// Gives no null: an invalid id gets a shared block of zeros, so callers can index the result at
// once.
const uint32_t *CharCliPlayerGetData(uint32_t playerId) {
    static const uint32_t s_noData[CHAR_DATA_WORDS] = {};
    return CharCliPlayerIdValid(playerId) ? CharCliPlayerGrow(playerId)->data : s_noData;
}

// The own name wins for this client's player once it is set; otherwise the coded display name is
// returned, or null without a record.
const char16_t *CharCliPlayerGetName(uint32_t playerId) {
    CharCliContext *context = CharCliContextGet();
    if (playerId && playerId == MissionCliGetPlayerId() && context->ownName)
        return context->ownName;
    const CharCliPlayer *player = Lookup(playerId);
    return player ? player->displayName : nullptr;
}

const char16_t *CharCliPlayerGetCharName(uint32_t playerId) {
    const CharCliPlayer *player = Lookup(playerId);
    return player ? player->charName : nullptr;
}

const char16_t *CharCliPlayerGetCharNameAlt(uint32_t playerId) {
    return CharCliPlayerGetCharName(playerId);
}

// Scans upward from id 1, so the lowest id wins among equal names and 0 can mean not found.
// Released players still match, since release keeps their names.
uint32_t CharCliPlayerFindByName(const char16_t *name) {
    CharCliContext *context = CharCliContextGet();
    if (!name)
        return 0;
    for (uint32_t id = 1; id < context->playerTable.Count(); ++id) {
        const char16_t *charName = context->playerTable[id].charName;
        if (charName && StrCmp(charName, name) == 0)
            return id;
    }
    return 0;
}

uint32_t CharCliPlayerGetTitleTier(uint32_t playerId) {
    const CharCliPlayer *player = Lookup(playerId);
    return player ? player->titleTier : 0;
}

uint32_t CharCliControlledHasPlayerFlag11() {
    CharCliContext *context = CharCliContextGet();
    if (!context->playerId)
        return 0;
    return (CharCliPlayerGetData(context->playerId)[CHAR_DATA_FLAGS] & CHAR_PLAYER_FLAG_11) ? 1 : 0;
}

const char16_t *CharCliGetOwnName() {
    return CharCliContextGet()->ownName;
}

uint32_t CharCliGetControlledValueA() {
    return CharCliContextGet()->controlledValueA;
}

uint32_t CharCliGetControlledValueB() {
    return CharCliContextGet()->controlledValueB;
}

void CharCliControlledGetFacingGoal(float out[2]) {
    const CCharCliChar *c = Controlled();
    out[0] = c ? c->facingGoal[0] : 0;
    out[1] = c ? c->facingGoal[1] : 0;
}

// The window excludes its end: a difference of 2499 is recent, 2500 is not. A zero targetTime
// means no target.
bool CharCliControlledRecentTarget() {
    const CCharCliChar *c = Controlled();
    // Times compare by signed difference: a target set at time 0 is stored as 1.
    return c && c->targetTime && int32_t(AgentGetTime() - c->targetTime) < 2500;
}

// Returns the masked flag bit itself, not necessarily 1.
uint32_t CharCliControlledIsImmobile() {
    const CCharCliChar *c = Controlled();
    return c ? (c->m_flags & CHAR_FLAG_IMMOBILE) : 0;
}

// Follows a single link, so the list may belong to another player's record. Both ids must already
// be in the table; nothing is grown here.
ArrayRaw *CharCliPlayerGetObserveMembers(uint32_t playerId) {
    CharCliContext *context = CharCliContextGet();
    ASSERTMSG(playerId < context->playerTable.Count(), "index < m_count");
    uint32_t link = context->playerTable[playerId].observeLink;
    ASSERTMSG(link < context->playerTable.Count(), "index < m_count");
    return &context->playerTable[link].observeMembers;
}

// Detaches the agent and zeroes the data words, but leaves the title tier and observe list as they
// were.
void CharCliPlayerSetName(uint32_t playerId, const char16_t *name) {
    CharCliPlayer *player = GrowFromServer(playerId, 88);
    if (!player)
        return;
    player->agentId = 0;
    for (uint32_t &w : player->data)
        w = 0;
    SetNames(player, name);
}

void CharCliPlayerSetMember(uint32_t playerId, uint32_t agent, const uint32_t data[CHAR_DATA_WORDS],
                            const char16_t *name) {
    // Tested before the table grows, so a dropped message changes nothing. Agent 0 is accepted and
    // means no agent.
    if (agent && !CharCliAgentIdValid(agent)) {
        LogMsgA(2, "Character message 89 dropped: agent id %u out of range", agent);
        return;
    }
    CharCliPlayer *player = GrowFromServer(playerId, 89);
    if (!player)
        return;
    player->agentId = agent;
    for (uint32_t i = 0; i < CHAR_DATA_WORDS; ++i)
        player->data[i] = data[i];
    // Added after the copy, which would overwrite it: received flags 0x1 are stored as 0x9.
    player->data[CHAR_DATA_FLAGS] |= CHAR_PLAYER_FLAG_MEMBER;
    SetNames(player, name);
    if (agent)
        AvCharSetProfessions(agent, data[CHAR_DATA_PROF_PRIMARY], data[CHAR_DATA_PROF_SECONDARY]);
}

// Removes the agent and blanks the record, yet keeps both names so later lookups by id still
// answer.
void CharCliPlayerRelease(uint32_t playerId) {
    CharCliPlayer *player = GrowFromServer(playerId, 90);
    if (!player)
        return;
    if (player->agentId)
        CharCliAgentRemove(player->agentId);
    // The removal may have grown other tables, never this one: the record stays put.
    player = &CharCliContextGet()->playerTable[playerId];
    // Held aside because InitPlayer overwrites the text fields; they are put back afterwards.
    CharCliText charName = player->charName;
    CharCliText displayName = player->displayName;
    // Freed before the reset, which would lose the array's storage.
    ArrayFree(&player->observeMembers);
    InitPlayer(player);
    player->charName = charName;
    player->displayName = displayName;
}

void CharCliSetClientFlags(uint32_t flags) {
    CharCliContextGet()->clientFlags = flags;
}

// Stored before the broadcast, so a listener that reads the value back gets the new one. Value B
// is stored without a notice.
void CharCliSetControlledValueA(uint32_t value) {
    CharCliContextGet()->controlledValueA = value;
    CharCliBroadcast(UI_MSG_CONTROLLED_VALUE_A, &value);
}

void CharCliSetControlledValueB(uint32_t value) {
    CharCliContextGet()->controlledValueB = value;
}

void CharCliSetOwnName(const char16_t *name) {
    CharCliContext *context = CharCliContextGet();
    CharCliTextFree(&context->ownName);
    context->ownName = CharCliTextCopy(name ? name : u"");
}

void CharCliSetPlayerTeamToken(uint32_t token) {
    CharCliContextGet()->playerTeamToken = token;
}

// The notice carries the player id first, then the tier.
void CharCliPlayerSetTitleTier(uint32_t playerId, uint32_t tier) {
    CharCliPlayer *player = GrowFromServer(playerId, 245);
    if (!player)
        return;
    player->titleTier = tier;
    uint32_t data[2] = {playerId, tier};
    CharCliBroadcast(UI_MSG_PLAYER_TITLE_TIER, data);
}
