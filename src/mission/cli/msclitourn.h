// Automated tournaments: the schedule with rounds and matches and the
// player's registered teams, replaced by the server atomically in batches,
// and one notice counting down to the player's next tournament event.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint32_t UI_MSG_TOURNAMENT_NOTICE = 0x1000013b;
// Matches waiting for their round beyond this are dropped.
inline constexpr uint32_t MISSION_TOURN_PENDING_LIMIT = 4096;
inline constexpr uint32_t UI_MSG_TOURNAMENT_TABLE = 0x1000015b;
inline constexpr uint32_t UI_MSG_TOURNAMENT_ROUND = 0x1000015c;
inline constexpr uint32_t MISSION_TOURNAMENT_NAME_CHARS = 32;
inline constexpr uint32_t MISSION_TOURNAMENT_TAG_CHARS = 5;
inline constexpr uint32_t MISSION_ROUND_REPEAT_MS = 2000;
inline constexpr uint32_t MISSION_ROUND_STALE_MS = 60001;
// Team statuses that give a notice: 1, 4, 6-12.
inline constexpr uint32_t MISSION_TOURNAMENT_NOTICE_STATUSES = 0x1FD2;

struct MissionCliTournamentMatch {
    uint32_t first;
    char16_t name[MISSION_TOURNAMENT_NAME_CHARS + 1];
    char16_t tag[MISSION_TOURNAMENT_TAG_CHARS + 1];
    int32_t value;  // -1 for 0xFFFF
    uint32_t bytesA[4];
    uint32_t shortsA[2];  // reverse of the message's order
    uint32_t bytesB[4];
    uint32_t shortsB[2];  // reverse of the message's order
    uint32_t words[3];
    uint32_t number;  // 1, 2, ... in its round
    uint32_t last;
};

struct MissionCliTournamentRound {
    uint32_t requestMs;
    uint32_t value;
    std::vector<std::unique_ptr<MissionCliTournamentMatch>> matches;
};

struct MissionCliTournament {
    uint32_t id;
    uint32_t family;  // 1: shown in missions of type 4, 0: of type 15
    uint32_t nameTextId;
    uint32_t value3;
    uint32_t values[2];
    uint32_t secondsToNext;
    uint32_t bytes[5];  // [2] number A, [3] kind, [4] number B
    uint32_t shorts[5];
    uint32_t value9;
    uint32_t pair[2];  // reverse of the message's order
    uint32_t value10;
    uint32_t state;
    uint32_t startSeconds;  // now minus the age the server gave
    std::vector<std::unique_ptr<MissionCliTournamentRound>> rounds;
};

struct MissionCliTournamentTeam {
    uint32_t tournamentId;
    uint32_t value;
    uint32_t status;
    char16_t name[MISSION_TOURNAMENT_NAME_CHARS + 1];
};

// UI_MSG_TOURNAMENT_NOTICE (all zero when the notice goes).
struct MissionCliTournamentNotice {
    const char16_t *text;
    uint32_t kind;
    uint32_t tournamentId;
    uint32_t remainingSeconds;
};

struct MissionCliRoundMsg {
    uint32_t tournamentId;
    uint32_t round;
};

const MissionCliTournament *MissionCliTournamentGet(uint32_t id);
const MissionCliTournament *MissionCliTournamentNext(uint32_t *index);
uint32_t MissionCliTournamentCount();
uint32_t MissionCliTournamentTeamValue(uint32_t tournamentId);
const MissionCliTournamentMatch *MissionCliTournamentGetMatch(uint32_t tournamentId, uint32_t round,
                                                              uint32_t match);
uint32_t MissionCliTournamentGetMatchCount(uint32_t tournamentId, uint32_t round);
// 0 after sending the request; the ms since the last one when it was less
// than 2 seconds ago (nothing sent).
uint32_t MissionCliTournamentRequestRound(uint32_t tournamentId, uint32_t round);
void MissionCliTournamentUpdateNotice();
