// Morale per agent, the score series of a match, the observer's ranking of
// the teams by how near their characters are to what is being watched
// (every 5 seconds while there is something to watch), and which player
// follows which (observe links).
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "char/cli/charclictx.h"

inline constexpr uint32_t UI_MSG_MORALE = 0x10000047;
inline constexpr uint32_t UI_MSG_OBSERVE_LINK = 0x10000048;
inline constexpr uint32_t UI_MSG_SCORE_HISTORY = 0x10000159;
inline constexpr uint32_t UI_MSG_SCORE_SLICE = 0x1000015a;
inline constexpr uint32_t UI_MSG_OBSERVED_TEAMS = 0x1000010c;
inline constexpr uint32_t CHAR_OBSERVER_PERIOD_MS = 5000;
inline constexpr uint32_t CHAR_SCORE_COLUMNS = 3;
// Collected score words beyond this are refused (message 192 repeated
// without a message that consumes them).
inline constexpr uint32_t CHAR_SCORE_ACCUM_LIMIT = 1u << 20;

// Payload of UI_MSG_OBSERVED_TEAMS: the team tokens, nearest first.
struct CharCliObservedTeams {
    uint32_t count;
    const uint32_t *tokens;
};

int32_t CharCliMoraleGet(uint32_t agent);
// The next series at or above *cursor that has samples; false when none is
// left. Series 0 counts like any other.
bool CharCliScoreEnumSeries(uint32_t *cursor, uint32_t *series);
uint32_t CharCliScoreGetSeriesCount();
uint32_t CharCliScoreGetTimeSliceCount();
// Appends a column of every sample of the series, in time order.
void CharCliScoreGetColumn(uint32_t series, uint32_t column, TArray<uint32_t> *out);
// Ranks the teams now and re-arms the 5-second timer; nothing (and the
// ranking stops) while neither an agent nor a marker is watched.
void CharCliObserverUpdate();
uint32_t CharCliObserverGetAgent();
uint32_t CharCliObserverGetMarker();

// Server messages.
void CharCliMoraleSet(uint32_t agent, int32_t morale);                      // 157
void CharCliScoreCollect(uint32_t count, const uint32_t *words);            // 192
void CharCliScoreSetHistory(uint32_t sliceCount, uint32_t seriesMask);      // 194
void CharCliScoreAddSlice(uint32_t slice, uint32_t seriesMask);             // 195
void CharCliObserveSetLeaderValue(uint32_t playerId, uint32_t value);       // 177
void CharCliObserveSetLink(uint32_t playerId, uint32_t leader);             // 178
void CharCliObserveAgent(uint32_t agent, uint32_t select);                  // 173
// 174; an unknown marker is refused with a log line.
void CharCliObserveMarker(uint32_t marker);

void CharCliMoraleReset(CharCliContext *context);
