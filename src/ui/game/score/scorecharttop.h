// The score chart window: a choice of score type, the history chart and a
// horizontal scroll bar; while the player looks at the newest part, the
// chart follows new data.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t SCORE_CHART_CHILD_HISTORY = 0;
inline constexpr int32_t SCORE_CHART_CHILD_DROPLIST = 1;
inline constexpr int32_t SCORE_CHART_CHILD_SCROLL = 2;
// Passed to the history unchanged: ScoreHistoryEnable.
inline constexpr uint32_t SCORE_CHART_MSG_ENABLE = 70;
inline constexpr int32_t SCORE_CHART_STEP = 32;
inline constexpr int32_t SCORE_CHART_PAGE = 128;
// Score types of the drop list's items, in order, with their texts.
inline constexpr uint32_t SCORE_CHART_TYPES[3] = {2, 0, 1};
inline constexpr uint32_t SCORE_CHART_TYPE_TEXTS[3] = {53736, 53227, 53228};

int32_t ScoreChart(const FrameMsgHdr *hdr, const void *msg, void *out);
// The score type chosen last, across openings (2 at start).
uint32_t ScoreChartGetLastScoreType();
void ScoreChartResetLastScoreType();
