// The own party's way into a game: the battle guide and its battle list,
// the leader's join, enter, redirect and cancel requests, the travel state
// with the membership lock it holds, and the texts of the result codes.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint32_t PARTY_BATTLE_NAME_CHARS = 32;
inline constexpr uint32_t PARTY_RESULT_CODES = 88;
inline constexpr uint32_t PARTY_RESULT_REASONS = 8;
inline constexpr uint32_t PARTY_RESULT_SEND = 80;
inline constexpr uint32_t PARTY_RESULT_BUSY = 2;
inline constexpr uint32_t PARTY_RESULT_STATE = 42;
inline constexpr uint32_t PARTY_RESULT_NOT_LEADER = 55;
inline constexpr uint32_t PARTY_RESULT_DETAIL = 8;

// Notification payloads are pointer-sized words, texts as coded strings.
inline constexpr uint32_t UI_MSG_PARTY_BATTLES = 0x10000114;
inline constexpr uint32_t UI_MSG_PARTY_GUIDE_REFUSED = 0x10000115;  // {code, text}
inline constexpr uint32_t UI_MSG_PARTY_GUIDE = 0x10000116;          // {1 attached, 0 detached}
inline constexpr uint32_t UI_MSG_PARTY_ERROR = 0x10000117;          // {code, text}
inline constexpr uint32_t UI_MSG_PARTY_LOCK = 0x10000128;           // {1 locked, 0 unlocked}
inline constexpr uint32_t UI_MSG_PARTY_CANCEL_RESULT = 0x1000012a;  // {code, text}
inline constexpr uint32_t UI_MSG_PARTY_NOTICE = 0x1000012b;         // {text, flag, value}
// {ids, id count, records, record count}
inline constexpr uint32_t UI_MSG_PARTY_OPTION_LIST = 0x1000012c;
inline constexpr uint32_t UI_MSG_PARTY_REDIRECT = 0x1000012d;
inline constexpr uint32_t UI_MSG_PARTY_TRAVEL = 0x1000012e;         // {1 started, 0 ended}
inline constexpr uint32_t UI_MSG_PARTY_TRAVEL_RESULT = 0x10000138;  // {code, detail, text}
inline constexpr uint32_t UI_MSG_PARTY_MESSAGE = 0x1000013c;        // {reason, text}

struct PartyBattle {
    uint32_t battleIndex;
    uint32_t type;
    char16_t name[PARTY_BATTLE_NAME_CHARS];
    uint32_t firstValue;
    uint32_t secondValue;
    uint32_t tournamentId;  // 0 = none
};

// Context flag: the option list has been received.
inline constexpr uint32_t PARTY_CLI_CONTEXT_OPTIONS = 0x1;
inline constexpr uint32_t PARTY_OPTIONS_MAX = 16;

struct PartyOption {
    uint32_t values[3];
};

struct PartyGuideState {
    std::vector<std::unique_ptr<PartyBattle>> battles;  // by battle index
    std::vector<uint32_t> optionIds;
    std::vector<PartyOption> optionRecords;
};

bool PartyCliIsMembershipLocked();
bool PartyCliHasTravelState();
bool PartyCliTestTravel();
const PartyBattle *PartyCliBattleGet(uint32_t battleIndex);
const PartyBattle *PartyCliBattleGetNext(uint32_t *cursor);

void PartyCliBattleGuideOpen();
void PartyCliBattleGuideClose();
void PartyCliTravelCancel();
void PartyCliBattleJoin(uint32_t battleIndex, const char16_t *text);
void PartyCliBattleJoinTournament(uint32_t tournamentId);
void PartyCliTravelEnterMission(uint32_t missionId, uint32_t value, uint32_t byteValue);
void PartyCliTravelEnter(uint32_t byteValue);
void PartyCliRedirectAccept();
void PartyCliTravelByGuid(const uint8_t guid[16], uint32_t byteValue);
void PartyCliTravelToMission(uint32_t missionId, uint32_t byte1, uint32_t value16, uint32_t byte2, uint32_t byte3);
void PartyCliTravelByValue(uint32_t byteValue);
// The option list from the cache, or asked of the server the first time.
void PartyCliRequestOptionList();
// The party window's main button: in an outpost of a battle map the battle
// guide opens or closes; elsewhere a running travel is cancelled, or the
// option list asked for where the map has one, or the mission entered.
void PartyCliMainButton(uint32_t byteValue);

// The coded text of a result code (0-87) into the buffer; null past the table.
const char16_t *PartyCliResultText(uint32_t code, std::vector<char16_t> *buffer);

// Who knows the tournaments: whether one exists and its team value. Null:
// the mission client.
struct PartyTournamentProcs {
    bool (*exists)(uint32_t tournamentId);
    uint32_t (*teamValue)(uint32_t tournamentId);
};
void PartyCliSetTournamentProcs(const PartyTournamentProcs *procs);

void PartyCliGuideReset(PartyGuideState *state);

// Server messages 441-451, 474, 476-479 and 489-492.
int PartyCliRecvGuide(const void *record, void *param);
