// The automated tournament windows' view of the mission client's
// tournaments and parties, and the texts built from them.
#pragma once
#include <cstdint>

#include "ui/game/gmcli.h"

inline constexpr uint32_t ATN_TEXT_NONE = 100298;

struct AtnTournament {
    uint32_t id;
    uint32_t type;  // 0 or 1
    uint32_t nameTextId;
    uint32_t descriptionTextId;  // ATN_TEXT_NONE: none
    uint32_t start, end, eventTime;  // seconds since 2001-01-01
    uint32_t stageCount;
    uint32_t scheduleKind;
    uint32_t currentStage;
    uint32_t instanceCount;
    uint32_t typeNumbers[2];
    uint32_t fee;
    uint32_t ticketCount;
    uint32_t ticketType;
    uint32_t period;  // 0-5
};

struct AtnParty {
    const char16_t *name;
    const char16_t *tag;  // empty: none
    int32_t opponent;     // -1: none
    uint32_t group2[6];
    uint32_t group1[6];
    uint32_t seed;
    uint32_t groupFlag;
    uint32_t position;
    uint32_t status;
};

// The states of a tournament as the parties view shows it.
inline constexpr uint32_t ATN_STATE_PERIOD_1 = 0;
inline constexpr uint32_t ATN_STATE_NOT_STARTED = 1;
inline constexpr uint32_t ATN_STATE_RUNNING = 2;
inline constexpr uint32_t ATN_STATE_FINISHED = 3;

void AtnTournamentFrom(const MissionCliTournament &source, AtnTournament *out);
bool AtnTournamentRead(uint32_t id, AtnTournament *out);
void AtnPartyFrom(const MissionCliTournamentParty &source, AtnParty *out);
bool AtnPartyRead(uint32_t tournamentId, uint32_t instance, uint32_t index, AtnParty *out);
uint32_t AtnPartyGetGroup(const AtnParty &party);
bool AtnIsRegistered(uint32_t tournamentId);

uint32_t AtnTournamentState(const AtnTournament &t);
// The five texts of a type-1 description for the month (1-12) of its end.
void AtnTournamentRotation(uint32_t month, uint32_t out[5]);
const char16_t *AtnTournamentDescription(const AtnTournament &t);
const char16_t *AtnTournamentTitle(const AtnTournament &t);
const char16_t *AtnTournamentScheduleText(const AtnTournament &t);
// Null, logged, for a type or period the window does not know.
const char16_t *AtnTournamentTypeText(const AtnTournament &t);
const char16_t *AtnTournamentTimeText(const AtnTournament &t);
