// The game screen's panels name some game-client calls differently from the
// client libraries that provide them; these forward each name to its call.
// One section per panel group keeps additions apart.
#pragma once
#include <cstdint>

// ---- Guild window ----


// ---- Attributes window ----


// ---- Observer, tournaments ----
#include "char/cli/charclicmd.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/constcolor.h"
#include "mission/cli/mscliobserve.h"
#include "mission/cli/msclitourn.h"
#include "ui/game/gmcam.h"

using MissionObserveGame = MissionCliObservable;
using MissionObserveTeam = MissionCliObserveTeam;
inline void MissionCliObserveRequestGames() {
    MissionCliObserveRequestList();
}
inline uint32_t MissionCliObserveGetGameCount() {
    return MissionCliObserveCount();
}
inline const MissionObserveGame *MissionCliObserveGetGame(uint32_t index) {
    return MissionCliObserveGetByIndex(index);
}
inline const MissionObserveGame *MissionCliObserveFindGame(uint32_t gameKey) {
    return MissionCliObserveFind(gameKey);
}
inline bool MissionCliObserveJoin(uint32_t gameKey) {
    return MissionCliObserveGame(gameKey);
}
inline uint32_t ConstObserveGetCategoryName(uint32_t gameType) {
    return ConstObserveGetCategoryNameId(gameType);
}
inline uint32_t ConstObserveGetEventName(uint32_t subType) {
    return ConstObserveGetMatchTypeNameId(subType);
}
inline uint32_t ConstColorGetTeamTextColor(uint32_t colorId) {
    return ConstColorGetTeamColor(colorId);
}
inline void CharCliSetObserveOption(uint32_t on) {
    CharCliSend35(on);
}
inline bool GmCamIsModeRequested(uint32_t mode) {
    return GmCamGetMode(mode) != 0;
}
inline void GmCamSetModeRequest(uint32_t mode, uint32_t on) {
    GmCamSetMode(mode, on);
}
// A tournament's instances are its rounds, their parties the round's matches.
using MissionCliTournamentParty = MissionCliTournamentMatch;
inline uint32_t MissionCliTournamentGetCount() {
    return MissionCliTournamentCount();
}
inline const MissionCliTournament *MissionCliTournamentIterate(uint32_t *index) {
    return MissionCliTournamentNext(index);
}
inline uint32_t MissionCliTournamentGetRegistration(uint32_t tournamentId) {
    return MissionCliTournamentTeamValue(tournamentId);
}
inline const MissionCliTournamentParty *MissionCliTournamentGetParty(uint32_t tournamentId, uint32_t instance,
                                                                      uint32_t index) {
    return MissionCliTournamentGetMatch(tournamentId, instance, index);
}
inline uint32_t MissionCliTournamentGetPartyCount(uint32_t tournamentId, uint32_t instance) {
    return MissionCliTournamentGetMatchCount(tournamentId, instance);
}
inline void MissionCliTournamentRequestParties(uint32_t tournamentId, uint32_t instance) {
    MissionCliTournamentRequestRound(tournamentId, instance);
}
inline const char16_t *ConstTournamentGetScheduleText(uint32_t kind, uint32_t stageCount, uint32_t currentStage) {
    return ConstObserveFormatMatch({kind, stageCount, currentStage});
}


// ---- PvP items, score chart ----


// ---- Books, credits, feats ----

