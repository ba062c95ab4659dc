/*
 * Turns the party leader's requests into numbered server messages, and the server's messages into
 * flag changes and UI broadcasts. Most of the work runs on the shared party context: a request
 * checks its flags and travel state, then either broadcasts a refusal with its coded text or
 * sends, in some cases setting a pending bit that PartyCliRecvGuide clears on the reply. Battles
 * and options are cached in the context's guide state. An open guide and a running travel each
 * hold one count of the membership lock, so raises and lowers have to stay paired.
 */
#include "party/cli/pycliguide.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "comm/commcli.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/msclitourn.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"

namespace {

// Marks the codes without a text of their own (2, 33, 40 and 41). PartyCliResultText swaps it for
// the fallback, which is the text id of code 42.
inline constexpr uint32_t NO_TEXT = 100298;
inline constexpr uint32_t NO_TEXT_FALLBACK = 2599;
inline constexpr uint32_t CHANNEL_NOTICE = 10;
// Passed as the mission id, this makes PartyCliTravelEnterMission send the short message that
// names no mission.
inline constexpr uint32_t NO_MISSION = 877;

// String id of each result code.
constexpr uint32_t s_codeText[PARTY_RESULT_CODES] = {
    59896, 63117, NO_TEXT, 2582,  2583,  2584,  62668, 55090, 55091, 2585,  2587,  2588,  2589,  62670, 2590,
    2591,  59836, 59837,   61676, 59897, 64065, 64066, 64067, 61677, 59898, 59838, 59899, 61678, 59900, 64903,
    68607, 80958, 2592,    NO_TEXT, 2593, 2594, 2595,  2596,  2597,  2598,  NO_TEXT, NO_TEXT, 2599, 2600, 75274,
    77637, 2601,  2602,    2603,  2604,  2605,  2606,  2607,  2608,  2609,  2610,  2611,  2612,  2613,  2614,
    2615,  57807, 57808,   2616,  51802, 2617,  51803, 2618,  57809, 2619,  82876, 83575, 83576, 85987, 88098,
    88099, 89153, 89154,   89155, 89156, 33746, 2620,  2621,  2622,  2623,  2624,  2625,  51804,
};
static_assert(sizeof(s_codeText) / sizeof(s_codeText[0]) == PARTY_RESULT_CODES);

const PartyTournamentProcs s_missionTournaments = {
    [](uint32_t id) { return MissionCliTournamentGet(id) != nullptr; },
    MissionCliTournamentTeamValue,
};
// Not null at any time: PartyCliSetTournamentProcs turns null back into the mission client's
// procs.
const PartyTournamentProcs *s_tournaments = &s_missionTournaments;

PartyCliContext *Ctx() {
    return PartyCliContextGet();
}

PartyGuideState *Guide() {
    return &Ctx()->guide;
}

// Owns the coded text of a result code. Word hands out a pointer into the buffer, so the object
// has to outlive the broadcast that carries it. For a code past the table the buffer holds a lone
// terminator, so Ptr gives an empty string, not null.
struct CodeText {
    explicit CodeText(uint32_t code) { PartyCliResultText(code, &buffer); }
    const char16_t *Ptr() const { return buffer.data(); }
    uintptr_t Word() const { return reinterpret_cast<uintptr_t>(buffer.data()); }
    std::vector<char16_t> buffer;
};

// The payload lives in a local vector and is gone once this returns, so a receiver that needs the
// words later has to copy them. A message without words passes null.
void Broadcast(uint32_t msgId, std::initializer_list<uintptr_t> words) {
    std::vector<uintptr_t> data(words);
    FrameBroadcastMsg(msgId, data.empty() ? nullptr : data.data(), nullptr);
}

void Post(const CodeText &text) {
    CommPostCodedText(CHANNEL_NOTICE, text.Ptr());
}

// Broadcasts only on the change from 0 to 1. With the guide and a travel both holding the lock,
// the second raise takes the count to 2 silently.
void LockRaise() {
    if (++Ctx()->m_membershipLockRefCount == 1)
        Broadcast(UI_MSG_PARTY_LOCK, {1});
}

// Broadcasts the unlock only when the last holder lets go. A call at count 0 is logged and leaves
// the count alone.
void LockLower() {
    PartyCliContext *c = Ctx();
    if (!c->m_membershipLockRefCount) {
        LogMsgA(2, "Party membership lock lowered while not held");
        return;
    }
    if (--c->m_membershipLockRefCount == 0)
        Broadcast(UI_MSG_PARTY_LOCK, {0});
}

// The first word is the message id, the others its fields in order; texts and guids go as pointers
// cast to words.
void Send(std::initializer_list<uintptr_t> words) {
    std::vector<uintptr_t> v(words);
    PartyCliSend(v.data(), uint32_t(v.size()));
}

// Later checks override earlier ones: busy beats a guide already in the wanted state, which beats
// not being leader. A non-leader who asks to open an open guide therefore gets 42, not 55.
// PARTY_RESULT_SEND means the request may go out.
uint32_t GuideCheck(bool open) {
    uint32_t flags = Ctx()->flags;
    uint32_t code = flags & PARTY_CLI_LEADER ? PARTY_RESULT_SEND : PARTY_RESULT_NOT_LEADER;
    if (bool(flags & PARTY_CLI_GUIDE_OPEN) == open)
        code = PARTY_RESULT_STATE;
    if (flags & PARTY_CLI_BUSY)
        code = PARTY_RESULT_BUSY;
    return code;
}

// Sends 160 to open or 161 to close. Only an open is marked pending, until message 446, 447 or 448
// clears the bit. A refusal is both posted to the notice channel and broadcast.
void GuideRequest(bool open) {
    ASSERTMSG(Ctx()->m_partyClient, "own party");
    uint32_t code = GuideCheck(open);
    if (code == PARTY_RESULT_SEND) {
        Send({open ? 160u : 161u});
        if (open)
            Ctx()->flags |= PARTY_CLI_GUIDE_PENDING;
        return;
    }
    CodeText text(code);
    Post(text);
    Broadcast(UI_MSG_PARTY_ERROR, {code, text.Word()});
}

// Serves the local checks and message 489 alike. The detail word is PARTY_RESULT_DETAIL (8), one
// past the last reason (7), so a receiver can tell a refusal by code from one by reason. Nothing
// is posted to the chat.
void TravelRefused(uint32_t code) {
    Ctx()->flags &= ~PARTY_CLI_TRAVEL_PENDING;
    CodeText text(code);
    Broadcast(UI_MSG_PARTY_TRAVEL_RESULT, {code, PARTY_RESULT_DETAIL, text.Word()});
}

void ClearBattles() {
    Guide()->battles.clear();
}

// Copies one battle out of the record: index at byte 4, type at 8, 32 name characters at 12, then
// three words from byte 76 (12 + 2 * 32). A battle already stored under the index is replaced.
// Message 441 notifies and 443 does not; type 6 is stored silently in both cases.
void StoreBattle(const void *record, bool notify) {
    PartyGuideState *g = Guide();
    auto battle = std::make_unique<PartyBattle>();
    battle->battleIndex = PartyMsgU32(record, 4);
    battle->type = PartyMsgU32(record, 8);
    memcpy(battle->name, static_cast<const uint8_t *>(record) + 12, sizeof(battle->name));
    // Forces a terminator, since the copied name may fill all 32 characters.
    battle->name[PARTY_BATTLE_NAME_CHARS - 1] = 0;
    uint32_t at = 12 + 2 * PARTY_BATTLE_NAME_CHARS;
    battle->firstValue = PartyMsgU32(record, at);
    battle->secondValue = PartyMsgU32(record, at + 4);
    battle->tournamentId = PartyMsgU32(record, at + 8);
    // Read before the move below, which leaves battle null.
    uint32_t index = battle->battleIndex, type = battle->type;
    if (index >= g->battles.size())
        g->battles.resize(index + 1);
    g->battles[index] = std::move(battle);
    if (notify && type != 6)
        Broadcast(UI_MSG_PARTY_BATTLES, {});
}

// Returns false so that a range check can end in this call, logging and failing in one expression.
bool Dropped(uint32_t msgId, const char *why, uint32_t value) {
    LogMsgA(2, "Party message %u dropped: %s %u", msgId, why, value);
    return false;
}

bool CodeOk(uint32_t msgId, uint32_t code) {
    return code < PARTY_RESULT_CODES || Dropped(msgId, "result code", code);
}

// Reasons run from 0 to 7 and are added to PARTY_RESULT_SEND, so their texts are those of codes 80
// to 87, the end of the table.
bool ReasonOk(uint32_t msgId, uint32_t reason) {
    return reason < PARTY_RESULT_REASONS || Dropped(msgId, "reason", reason);
}

// Applies message 479. Both pending bits are cleared even if the state is unchanged, and the
// notice flag is set only when state and flag are both nonzero. Leaving state 0 raises the lock
// and returning to 0 lowers it; a step such as 2 to 3 touches neither, so one travel holds one
// count.
void TravelState(uint32_t state, uint32_t flag, const char16_t *text) {
    PartyCliContext *c = Ctx();
    c->flags &= ~(PARTY_CLI_CANCEL_PENDING | PARTY_CLI_TRAVEL_PENDING);
    if (state && flag)
        c->flags |= PARTY_CLI_NOTICE;
    else
        c->flags &= ~PARTY_CLI_NOTICE;
    // A repeated state must not raise or lower the lock a second time.
    if (state == c->travelState)
        return;
    if (state && !c->travelState) {
        LockRaise();
        Broadcast(UI_MSG_PARTY_TRAVEL, {1});
        if (text[0])
            Broadcast(UI_MSG_PARTY_NOTICE, {reinterpret_cast<uintptr_t>(text), flag, 0});
    } else if (!state) {
        Broadcast(UI_MSG_PARTY_TRAVEL, {0});
        LockLower();
    }
    // Stored after the broadcasts, so a receiver that calls PartyCliHasTravelState from inside
    // them still gets the old answer.
    c->travelState = state;
    MissionCliTournamentUpdateNotice();
}

}  // namespace

// Encodes into a temporary array, then copies the text with its terminator into the caller's
// buffer. The returned pointer lies inside that buffer and is good only until the buffer changes.
// Because the buffer first becomes a lone terminator, a null return still leaves an empty string
// in it.
const char16_t *PartyCliResultText(uint32_t code, std::vector<char16_t> *buffer) {
    buffer->assign(1, 0);
    if (code >= PARTY_RESULT_CODES)
        return nullptr;
    uint32_t id = s_codeText[code] == NO_TEXT ? NO_TEXT_FALLBACK : s_codeText[code];
    TArray<char16_t> coded(64);
    // Outside a mission (or in one the tables do not know) the level and
    // size texts go without their numbers.
    bool inMission = MissionCliGetMissionId() < MISSIONS;
    // Codes 46 and 47 take the mission's lowest and highest level, code 68 its party size less the
    // offset: a maximum of 8 with an offset of 2 would show 6.
    if ((code == 46 || code == 47 || code == 68) && inMission) {
        const ConstMission &m = ConstMissionGetClientData(MissionCliGetMissionId());
        if (code == 68)
            TextEncodeTo(&coded, id, TEXT_PARAM_NUM1, m.maxPartySize - m.partySizeOffset, TEXT_PARAM_NONE);
        else
            TextEncodeTo(&coded, id, TEXT_PARAM_NUM1, m.minLevel, uint32_t(TEXT_PARAM_NUM1 + 1), m.maxLevel,
                         TEXT_PARAM_NONE);
    } else if (code == 70) {
        // Code 70 has another coded text as its parameter, so that one is encoded first.
        TArray<char16_t> nested(16);
        TextEncodeIdTo(&nested, 82779);
        TextEncodeTo(&coded, id, TEXT_PARAM_CODED1, nested.Ptr(), TEXT_PARAM_NONE);
    } else {
        TextEncodeIdTo(&coded, id);
    }
    const char16_t *p = coded.Ptr();
    buffer->assign(p, p + std::char_traits<char16_t>::length(p) + 1);
    return buffer->data();
}

bool PartyCliIsMembershipLocked() {
    return Ctx()->m_membershipLockRefCount != 0;
}

bool PartyCliHasTravelState() {
    return Ctx()->travelState != 0;
}

// True in travel state 3 or while a request to open the guide is unanswered; other travel states
// alone do not count.
bool PartyCliTestTravel() {
    return Ctx()->travelState == 3 || (Ctx()->flags & PARTY_CLI_GUIDE_PENDING);
}

// Null for an index past the list and for an empty slot, such as a gap below a higher index or a
// battle removed by message 445. The list owns the battle, so the pointer ends with its
// replacement or removal.
const PartyBattle *PartyCliBattleGet(uint32_t battleIndex) {
    PartyGuideState *g = Guide();
    return battleIndex < g->battles.size() ? g->battles[battleIndex].get() : nullptr;
}

// Moves the caller's cursor, which starts at 0, past the battle it returns; null means the end.
// Hidden battles stay stored and are judged afresh on each walk. A battle with a tournament id
// shows only while that tournament exists, and types 6, 7 and 8 are also skipped when their id is
// 0.
const PartyBattle *PartyCliBattleGetNext(uint32_t *cursor) {
    PartyGuideState *g = Guide();
    while (*cursor < g->battles.size()) {
        const PartyBattle *b = g->battles[(*cursor)++].get();
        if (!b)
            continue;
        bool known = b->tournamentId && s_tournaments->exists(b->tournamentId);
        if (b->tournamentId && !known)
            continue;
        if (b->type == 6 || b->type == 7 || b->type == 8) {
            if (!known)
                continue;
            // Type 6 needs a team value of zero, types 7 and 8 a nonzero one. With a team value of
            // 1, type 6 compares true with false and is skipped, while type 7 passes.
            bool team = s_tournaments->teamValue(b->tournamentId) != 0;
            if (team != (b->type != 6))
                continue;
        }
        return b;
    }
    return nullptr;
}

void PartyCliBattleGuideOpen() {
    GuideRequest(true);
}

void PartyCliBattleGuideClose() {
    GuideRequest(false);
}

// A cancel is refused with 42 while an earlier cancel or travel request is unanswered. Whether a
// travel runs is not checked here; PartyCliMainButton does so before it calls.
void PartyCliTravelCancel() {
    PartyCliContext *c = Ctx();
    if (c->flags & (PARTY_CLI_CANCEL_PENDING | PARTY_CLI_TRAVEL_PENDING)) {
        CodeText text(PARTY_RESULT_STATE);
        Post(text);
        Broadcast(UI_MSG_PARTY_ERROR, {PARTY_RESULT_STATE, text.Word()});
        return;
    }
    ASSERTMSG(c->m_partyClient, "own party");
    Send({171});
    c->flags |= PARTY_CLI_CANCEL_PENDING;
}

// The order of checks decides which reason is given: busy, then a closed guide or running travel,
// then not leader, then an unknown battle. Index 0 counts as no battle even if slot 0 is filled.
void PartyCliBattleJoin(uint32_t battleIndex, const char16_t *text) {
    PartyCliContext *c = Ctx();
    ASSERTMSG(c->m_partyClient, "own party");
    bool valid = battleIndex && PartyCliBattleGet(battleIndex);
    uint32_t code;
    if (c->flags & PARTY_CLI_BUSY)
        code = PARTY_RESULT_BUSY;
    else if (!(c->flags & PARTY_CLI_GUIDE_OPEN) || c->travelState)
        code = PARTY_RESULT_STATE;
    else if (!(c->flags & PARTY_CLI_LEADER))
        code = PARTY_RESULT_NOT_LEADER;
    else
        code = valid ? PARTY_RESULT_SEND : PARTY_RESULT_STATE;
    if (code != PARTY_RESULT_SEND) {
        TravelRefused(code);
        return;
    }
    // Holds at most 63 characters; the zero fill supplies the terminator, and a null text goes out
    // as an empty one.
    char16_t cut[64] = {};
    for (uint32_t i = 0; text && text[i] && i + 1 < 64; ++i)
        cut[i] = text[i];
    Send({172, battleIndex, reinterpret_cast<uintptr_t>(cut)});
    c->flags |= PARTY_CLI_TRAVEL_PENDING;
}

// Looks only at battles that PartyCliBattleGetNext shows, and the lowest matching index wins.
// Without a match the index stays 0, which PartyCliBattleJoin refuses.
void PartyCliBattleJoinTournament(uint32_t tournamentId) {
    uint32_t cursor = 0, index = 0;
    while (const PartyBattle *b = PartyCliBattleGetNext(&cursor))
        if (b->tournamentId == tournamentId) {
            index = b->battleIndex;
            break;
        }
    PartyCliBattleJoin(index, u"");
}

// A running travel is reported before missing leadership, and busy overrides both.
void PartyCliTravelEnterMission(uint32_t missionId, uint32_t value, uint32_t byteValue) {
    PartyCliContext *c = Ctx();
    uint32_t code = c->travelState                   ? PARTY_RESULT_STATE
                    : (c->flags & PARTY_CLI_LEADER) ? PARTY_RESULT_SEND
                                                     : PARTY_RESULT_NOT_LEADER;
    if (c->flags & PARTY_CLI_BUSY)
        code = PARTY_RESULT_BUSY;
    if (code != PARTY_RESULT_SEND) {
        TravelRefused(code);
        return;
    }
    ASSERTMSG(c->m_partyClient, "own party");
    // 173 carries only the byte, 174 the mission id cut to 16 bits, the value and the byte.
    if (missionId == NO_MISSION)
        Send({173, byteValue & 0xFF});
    else
        Send({174, missionId & 0xFFFF, value, byteValue & 0xFF});
    c->flags |= PARTY_CLI_TRAVEL_PENDING;
}

void PartyCliTravelEnter(uint32_t byteValue) {
    PartyCliTravelEnterMission(NO_MISSION, 0, byteValue);
}

// Needs a redirect announced by message 478, leadership, no busy bit and no running travel.
// Otherwise it returns silently, without the refusal broadcast that join and enter make.
void PartyCliRedirectAccept() {
    PartyCliContext *c = Ctx();
    const uint32_t mask = PARTY_CLI_BUSY | PARTY_CLI_REDIRECT | PARTY_CLI_LEADER;
    if ((c->flags & mask) != (PARTY_CLI_REDIRECT | PARTY_CLI_LEADER) || c->travelState)
        return;
    Send({175});
    c->flags |= PARTY_CLI_TRAVEL_PENDING;
}

// Unlike join and enter, this and the next two requests run no local checks and set no pending
// bit.
void PartyCliTravelByGuid(const uint8_t guid[16], uint32_t byteValue) {
    Send({184, reinterpret_cast<uintptr_t>(guid), byteValue & 0xFF});
}

void PartyCliTravelToMission(uint32_t missionId, uint32_t byte1, uint32_t value16, uint32_t byte2, uint32_t byte3) {
    Send({185, missionId & 0xFFFF, byte1 & 0xFF, value16 & 0xFFFF, byte2 & 0xFF, byte3 & 0xFF});
}

void PartyCliTravelByValue(uint32_t byteValue) {
    Send({186, byteValue & 0xFF});
}

// The context bit, not the list's size, says whether a list has arrived, so an empty one is
// answered from the cache too. The broadcast points into the guide state, which the next message
// 477 or a reset changes.
void PartyCliRequestOptionList() {
    if (!(Ctx()->contextFlags & PARTY_CLI_CONTEXT_OPTIONS)) {
        Send({162});
        return;
    }
    const PartyGuideState *g = Guide();
    Broadcast(UI_MSG_PARTY_OPTION_LIST, {reinterpret_cast<uintptr_t>(g->optionIds.data()), g->optionIds.size(),
                                         reinterpret_cast<uintptr_t>(g->optionRecords.data()), g->optionRecords.size()});
}

void PartyCliMainButton(uint32_t byteValue) {
    uint32_t type = MissionCliGetMissionType();
    // Checked first, so in such an outpost the button works the guide even while a travel runs.
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST && (type == 4 || type == 15)) {
        if (Ctx()->flags & PARTY_CLI_GUIDE_OPEN)
            PartyCliBattleGuideClose();
        else
            PartyCliBattleGuideOpen();
    } else if (PartyCliHasTravelState()) {
        PartyCliTravelCancel();
    } else if (MissionCliGetMissionFlags() & MISSION_FLAG_OPTION_LIST) {
        PartyCliRequestOptionList();
    } else {
        PartyCliTravelEnter(byteValue);
    }
}

void PartyCliSetTournamentProcs(const PartyTournamentProcs *procs) {
    s_tournaments = procs ? procs : &s_missionTournaments;
}

// Clears only the lists. PARTY_CLI_CONTEXT_OPTIONS lies outside this state and has to be cleared
// along with it, or the empty lists would be served as a received answer.
void PartyCliGuideReset(PartyGuideState *state) {
    state->battles.clear();
    state->optionIds.clear();
    state->optionRecords.clear();
}

// Takes the message id from byte 0 and reads fields at fixed offsets after it. Returns 1 for each
// message, including those it drops or does not know. Some broadcasts point straight into the
// record, so receivers have to copy such texts to keep them.
int PartyCliRecvGuide(const void *record, void *) {
    PartyCliContext *c = Ctx();
    uint32_t msgId = PartyMsgU32(record, 0);
    const auto *bytes = static_cast<const uint8_t *>(record);
    switch (msgId) {
    case 441:
    case 443:
        StoreBattle(record, msgId == 441);
        break;
    case 442:
        ClearBattles();
        Broadcast(UI_MSG_PARTY_BATTLES, {});
        break;
    case 444:
        Broadcast(UI_MSG_PARTY_BATTLES, {});
        break;
    case 445: {
        uint32_t index = PartyMsgU32(record, 4);
        // The slot is emptied but not erased, so the battles after it keep their indexes.
        if (index < Guide()->battles.size())
            Guide()->battles[index].reset();
        Broadcast(UI_MSG_PARTY_BATTLES, {});
        break;
    }
    case 446:
    case 450:
    case 476: {
        uint32_t code = PartyMsgU32(record, 4);
        if (!CodeOk(msgId, code))
            break;
        // 446 ends a guide request and 476 a cancel, so each clears its own pending bit; 450
        // clears none.
        if (msgId == 446)
            c->flags &= ~PARTY_CLI_GUIDE_PENDING;
        if (msgId == 476)
            c->flags &= ~PARTY_CLI_CANCEL_PENDING;
        CodeText text(code);
        Post(text);
        Broadcast(msgId == 446   ? UI_MSG_PARTY_GUIDE_REFUSED
                  : msgId == 450 ? UI_MSG_PARTY_ERROR
                                 : UI_MSG_PARTY_CANCEL_RESULT,
                  {code, text.Word()});
        break;
    }
    case 447:
        LockRaise();
        c->flags = (c->flags & ~PARTY_CLI_GUIDE_PENDING) | PARTY_CLI_GUIDE_OPEN;
        Broadcast(UI_MSG_PARTY_GUIDE, {1});
        break;
    case 448:
        // The battles go first, so a receiver told that the guide is detached finds the list
        // already empty.
        ClearBattles();
        Broadcast(UI_MSG_PARTY_BATTLES, {});
        c->flags &= ~(PARTY_CLI_GUIDE_PENDING | PARTY_CLI_GUIDE_OPEN);
        Broadcast(UI_MSG_PARTY_GUIDE, {0});
        LockLower();
        break;
    case 449: {
        // The record holds value, flag, text; the broadcast carries them the other way round.
        uint32_t value = PartyMsgU32(record, 4), flag = PartyMsgU32(record, 8);
        if (flag)
            c->flags |= PARTY_CLI_NOTICE;
        else
            c->flags &= ~PARTY_CLI_NOTICE;
        Broadcast(UI_MSG_PARTY_NOTICE, {reinterpret_cast<uintptr_t>(bytes + 12), flag, value});
        break;
    }
    case 451:
        c->serverValue = PartyMsgU32(record, 4);
        MissionCliTournamentUpdateNotice();
        break;
    case 474: {
        // Copied out of the record so that the last character can be forced to a terminator.
        char16_t text[122];
        memcpy(text, bytes + 4, sizeof(text));
        text[121] = 0;
        MissionCliAnnounceText(text);
        break;
    }
    case 477: {
        // {u16 id count, 16 u16 ids, record count, 16 records of three u32}
        uint32_t ids = std::min(PartyMsgU32(record, 4), PARTY_OPTIONS_MAX);
        // Both counts are cut to the 16 slots the record has room for. The ids take bytes 8 to 39
        // whatever their count, which puts this count at 40 and the records at 44, 12 bytes
        // apiece.
        uint32_t records = std::min(PartyMsgU32(record, 40), PARTY_OPTIONS_MAX);
        PartyGuideState *g = Guide();
        g->optionIds.resize(ids);
        for (uint32_t i = 0; i < ids; ++i) {
            uint16_t id;
            memcpy(&id, bytes + 8 + 2 * i, 2);
            g->optionIds[i] = id;
        }
        g->optionRecords.resize(records);
        for (uint32_t i = 0; i < records; ++i)
            memcpy(g->optionRecords[i].values, bytes + 44 + 12 * i, 12);
        // Has to be set before the call below, which would otherwise send 162 again instead of
        // broadcasting the list.
        c->contextFlags |= PARTY_CLI_CONTEXT_OPTIONS;
        PartyCliRequestOptionList();
        break;
    }
    case 478:
        c->flags |= PARTY_CLI_REDIRECT;
        Broadcast(UI_MSG_PARTY_REDIRECT, {});
        break;
    case 479: {
        char16_t text[122];
        memcpy(text, bytes + 12, sizeof(text));
        text[121] = 0;
        TravelState(PartyMsgU32(record, 4), PartyMsgU32(record, 8), text);
        break;
    }
    case 489: {
        uint32_t code = PartyMsgU32(record, 4);
        if (!CodeOk(msgId, code))
            break;
        TravelRefused(code);
        break;
    }
    case 490: {
        c->flags &= ~PARTY_CLI_TRAVEL_PENDING;
        // The text comes with the message here, so it is passed on from the record, not looked up
        // by code.
        Broadcast(UI_MSG_PARTY_TRAVEL_RESULT,
                  {PARTY_RESULT_SEND, PARTY_RESULT_DETAIL, reinterpret_cast<uintptr_t>(bytes + 4)});
        break;
    }
    case 491:
    case 492: {
        uint32_t reason = PartyMsgU32(record, 4);
        if (!ReasonOk(msgId, reason))
            break;
        // Reason 7 gives code 87, the last in the table. 491 also ends the pending travel request,
        // while 492 only shows a message.
        CodeText text(PARTY_RESULT_SEND + reason);
        if (msgId == 491) {
            c->flags &= ~PARTY_CLI_TRAVEL_PENDING;
            Broadcast(UI_MSG_PARTY_TRAVEL_RESULT, {PARTY_RESULT_SEND, reason, text.Word()});
        } else {
            Broadcast(UI_MSG_PARTY_MESSAGE, {reason, text.Word()});
        }
        break;
    }
    default:
        break;
    }
    return 1;
}
