// The score summary banner of the game view: the two team lines of the
// latest score summary (one white line when it names no team colour),
// flashing the line that changed since the summary before.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t SCORE_SUMMARY_CHILD_TEAM1 = 0;
inline constexpr int32_t SCORE_SUMMARY_CHILD_TEAM2 = 1;
inline constexpr int32_t SCORE_SUMMARY_CHILD_PULSE1 = 2;
inline constexpr int32_t SCORE_SUMMARY_CHILD_PULSE2 = 3;
inline constexpr int32_t SCORE_SUMMARY_CHILD_SINGLE = 4;
// A newer summary (UiRecord158); the create parameter is the first.
inline constexpr uint32_t SCORE_SUMMARY_MSG_SET = 70;
// out u32[2]: how many times each team line flashed.
inline constexpr uint32_t SCORE_SUMMARY_MSG_GET_FLASHES = 71;
inline constexpr uint32_t SCORE_SUMMARY_SINGLE_COLOR = 0xFFFFFFFF;
inline constexpr int32_t SCORE_SUMMARY_TEAM_TEXT_STYLE = 10;
inline constexpr int32_t SCORE_SUMMARY_SINGLE_TEXT_STYLE = 8;
// A pulse sits this far inside the outer end of its line.
inline constexpr float SCORE_SUMMARY_PULSE_INSET = 12;

int32_t ScoreSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// How many times each team line flashed (tests).
uint32_t ScoreSummaryGetFlashCount(FrameId banner, uint32_t team);
