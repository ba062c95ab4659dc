/*
 * Holds the mission state of a property context in one slot: the registered procedures build and
 * free the record, and the queries look it up again on every call, so their answers follow
 * whichever context is current. Setters and queries work on that record directly. A reset wipes it
 * and copies back the fields that must outlive a map.
 */
#include "mission/cli/mscliapi.h"

#include <cstring>
#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "const/constmission.h"
#include "mission/cli/msclitables.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"

namespace {

// Zeroes everything, then sets the fields whose "none" is not zero; a map kind of 0, for example,
// already means an outpost. The tables pointer is cleared too, so the caller has to set it
// afterwards.
void Init(MissionCliContext *c) {
    memset(c, 0, sizeof(*c));
    c->districtInstance = -1;
    c->districtLanguage = LANGUAGES;
    c->missionId = MISSIONS;
    c->playedMissionId = MISSIONS;
    c->map = MISSION_MAPS;
    c->playedMap = MISSION_MAPS;
}

void *ContextCreateProc() {
    auto *c = new MissionCliContext;
    Init(c);
    c->tables = MissionCliTablesCreate();
    return c;
}

void ContextDestroyProc(void *value) {
    auto *c = static_cast<MissionCliContext *>(value);
    // The tables go first, because their pointer lives in the record deleted next.
    MissionCliTablesDestroy(c->tables);
    delete c;
}

// Initialising this constant runs both registrations through the comma operators; its value
// carries no information.
const bool s_registered = (PropRegisterCreateProc(PROP_SLOT_MISSION, ContextCreateProc),
                           PropRegisterDestroyProc(PROP_SLOT_MISSION, ContextDestroyProc), true);

// Copies at most chars - 1 units and zero-fills the rest, so the text ends in a terminator and no
// old characters remain behind it. A null src gives an empty text.
void CopyText(char16_t *dst, uint32_t chars, const char16_t *src) {
    uint32_t n = 0;
    while (src && src[n] && n + 1 < chars) {
        dst[n] = src[n];
        ++n;
    }
    memset(dst + n, 0, (chars - n) * sizeof(char16_t));
}

// Passes the id on unchecked, and Init leaves it at MISSIONS, so a mission must have been set
// before this is used.
const ConstMission &Current() {
    return ConstMissionGetClientData(MissionCliContextGet()->missionId);
}

// {mission type, game type} for travels to outposts (row flag 1) and to
// game maps (row flag 0).
struct GameTypeRow {
    uint32_t missionType;
    uint32_t gameType;
};
// No mission type occurs twice within a table, so the order of rows has no effect. Type 10 has a
// row only here, type 20 only in the table below.
const GameTypeRow s_toOutpost[] = {{1, 5},  {0, 5}, {6, 5}, {7, 5}, {15, 5}, {19, 15}, {13, 0},
                                   {5, 3},  {8, 3}, {9, 3}, {10, 3}, {11, 3}, {4, 2},   {12, 7}};
const GameTypeRow s_toGame[] = {{20, 16}, {16, 6}, {1, 6}, {0, 6}, {6, 6},  {7, 6},  {5, 4},  {8, 4},
                                {9, 4},   {11, 4}, {2, 1}, {14, 1}, {18, 1}, {3, 10}, {12, 8}};

}  // namespace

MissionCliContext *MissionCliContextGet() {
    (void)s_registered;
    auto *c = static_cast<MissionCliContext *>(PropGetValue(PROP_SLOT_MISSION));
    ASSERTMSG(c, "MissionCliContext");
    return c;
}

// Works on a copy of the old record, so a new field is cleared by a reset unless it is restored
// here. The record is rewritten in place, and pointers to it stay valid.
void MissionCliReset() {
    MissionCliContext *c = MissionCliContextGet();
    MissionCliContext kept = *c;
    Init(c);
    c->playedMissionId = kept.playedMissionId;
    c->playedMap = kept.playedMap;
    c->playerId = kept.playerId;
    memcpy(c->characterId, kept.characterId, sizeof(c->characterId));
    memcpy(c->accountName, kept.accountName, sizeof(c->accountName));
    // The travel kept for a retry and the transfer target are the travel
    // code's; a reset leaves them.
    c->transfer = kept.transfer;
    c->pendingTransfer = kept.pendingTransfer;
    c->travel = kept.travel;
    c->resultParam = kept.resultParam;
    // Init has just cleared this pointer. Without restoring it the tables would leak and the reset
    // below would get a null pointer; the table object is kept.
    c->tables = kept.tables;
    MissionCliTablesReset(c->tables);
}

uint32_t MissionCliGetMap() {
    return MissionCliContextGet()->map;
}

uint32_t MissionCliGetMissionId() {
    return MissionCliContextGet()->missionId;
}

uint32_t MissionCliGetPlayedMissionId() {
    return MissionCliContextGet()->playedMissionId;
}

uint32_t MissionCliGetPlayedMap() {
    return MissionCliContextGet()->playedMap;
}

int32_t MissionCliGetDistrictInstance() {
    return MissionCliContextGet()->districtInstance;
}

uint32_t MissionCliGetDistrictLanguage() {
    return MissionCliContextGet()->districtLanguage;
}

uint32_t MissionCliGetPlayerId() {
    return MissionCliContextGet()->playerId;
}

bool MissionCliIsObserver() {
    return MissionCliContextGet()->playerFlags & PLAYER_FLAG_OBSERVER;
}

bool MissionCliIsGameMaster() {
    return MissionCliContextGet()->playerFlags & PLAYER_FLAG_GAME_MASTER;
}

bool MissionCliHasPlayerFlag4() {
    return MissionCliContextGet()->playerFlags & PLAYER_FLAG_SERVER_4;
}

bool MissionCliIsConnected() {
    return MissionCliContextGet()->playerFlags & PLAYER_FLAG_CONNECTED;
}

void MissionCliGetServerAddress(ExeAddr *out) {
    const MissionCliContext *c = MissionCliContextGet();
    memset(out, 0, sizeof(*out));
    // The size of ExeAddr sets the copy length, so it must not exceed the 24 bytes of
    // transfer.server.
    if (c->playerFlags & PLAYER_FLAG_CONNECTED)
        memcpy(out, c->transfer.server, sizeof(*out));
}

bool MissionCliHasGameFlag1() {
    return MissionCliContextGet()->gameFlags & MISSION_GAME_FLAG_1;
}

// Either flag is enough. A transfer that is merely pending (0x10) does not count.
bool MissionCliIsTravelling() {
    return MissionCliContextGet()->gameFlags & (MISSION_GAME_FLAG_TRANSFER | MISSION_GAME_FLAG_TRAVEL);
}

uint32_t MissionCliGetMissionType() {
    return Current().type;
}

uint32_t MissionCliGetMissionWorld() {
    return Current().world;
}

uint32_t MissionCliGetMissionFlags() {
    return Current().flags;
}

bool MissionCliIsChapter5Mission() {
    return Current().chapter == 5;
}

// Asks for the account's territory, unlike the chat check below, which uses the current one.
bool MissionCliIsAltArtTerritory() {
    uint32_t territory = GcApiGetAccountTerritory();
    return territory == 5 || territory == 6;
}

bool MissionCliGetChatCheckMode() {
    MissionCliContext *c = MissionCliContextGet();
    // Tested before the mission, so this territory gives true even with no map loaded.
    if (GcApiGetCurrentTerritory() == uint32_t(-2))
        return true;
    // Keeps the MISSIONS marker from reaching the record lookup.
    if (c->missionId >= MISSIONS)
        return false;
    const ConstMission &m = ConstMissionGetClientData(c->missionId);
    if (m.type == 4)
        return true;
    // Type 4 has already passed on either map kind. Type 6 and the restricted flag count on a game
    // map only, so type 6 in an outpost gives false.
    return c->map == MISSION_MAP_GAME && ((m.flags & MISSION_FLAG_RESTRICTED_SKILLS) || m.type == 6);
}

uint32_t MissionCliGetGameType(uint32_t missionId, uint32_t flag) {
    uint32_t missionType = ConstMissionGetClientData(missionId).type;
    // Mission type 12, for example, gives 8 with the flag set and 7 without it.
    const GameTypeRow *rows = flag ? s_toGame : s_toOutpost;
    uint32_t count = flag ? uint32_t(std::size(s_toGame)) : uint32_t(std::size(s_toOutpost));
    for (uint32_t i = 0; i < count; ++i) {
        if (rows[i].missionType == missionType)
            return rows[i].gameType;
    }
    return GAME_TYPES;
}

uint64_t MissionCliGetServerTime() {
    // A negative offset wraps when cast, and the unsigned addition wraps it back: local time 100
    // with offset -30 gives 70.
    return TimeGetFileTime() + uint64_t(MissionCliContextGet()->serverTimeOffset);
}

void MissionCliGetCharacterId(uint8_t id[16]) {
    memcpy(id, MissionCliContextGet()->characterId, 16);
}

void MissionCliSetCharacterId(const uint8_t id[16]) {
    memcpy(MissionCliContextGet()->characterId, id, 16);
}

// The pointer leads into the record itself, so the text behind it changes with the next set and is
// emptied by a reset.
const char16_t *MissionCliGetCharacterName() {
    return MissionCliContextGet()->characterName;
}

void MissionCliSetCharacterName(const char16_t *name) {
    MissionCliContext *c = MissionCliContextGet();
    CopyText(c->characterName, MISSION_CHAR_NAME_CHARS, name);
}

const char16_t *MissionCliGetAccountName() {
    return MissionCliContextGet()->accountName;
}

void MissionCliSetAccountName(const char16_t *name) {
    MissionCliContext *c = MissionCliContextGet();
    CopyText(c->accountName, MISSION_ACCOUNT_NAME_CHARS, name);
}

uint32_t MissionCliGetItemServiceValue() {
    return MissionCliContextGet()->itemServiceValue;
}
