// The score box area of the mission status display: up to six boxes the
// mission client adds, updates and removes by key, each with a title, an
// icon tinted by a team colour, a running mission timer and a line of text.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t SCORE_BOX_COUNT = 6;
inline constexpr int32_t SCORE_BOX_CHILD_PULSE = 0;
inline constexpr int32_t SCORE_BOX_CHILD_ICON = 1;
inline constexpr int32_t SCORE_BOX_CHILD_TIMER = 2;
inline constexpr int32_t SCORE_BOX_CHILD_TITLE = 3;
inline constexpr int32_t SCORE_BOX_CHILD_BOTTOM = 4;
// Record flags.
inline constexpr uint32_t SCORE_BOX_FLAG_TITLE_STYLE = 0x1;
inline constexpr uint32_t SCORE_BOX_FLAG_TIMER = 0x2;
inline constexpr uint32_t SCORE_BOX_FLAG_TOOLTIP = 0x4;
// A box's update {key, record} (MissionCliScoreSet).
inline constexpr uint32_t SCORE_BOX_MSG_UPDATE = 70;
// out i32: the icon image shown, -1 for none.
inline constexpr uint32_t SCORE_BOX_MSG_GET_ICON = 71;
inline constexpr uint32_t SCORE_BOX_FILE_ICONS = 332780;
inline constexpr uint32_t SCORE_BOX_ICON_IMAGES = 18;
inline constexpr float SCORE_BOX_ICON_SIDE = 52;
inline constexpr float SCORE_BOX_SLOT_W = 150, SCORE_BOX_SLOT_H = 100;
inline constexpr float SCORE_BOX_GAP = 8;
inline constexpr float SCORE_BOX_TIMER_SECONDS = 0.5f;
// Placement flags of the area.
inline constexpr uint32_t SCORE_BOX_PLACE_RIGHT = 0x1;
inline constexpr uint32_t SCORE_BOX_PLACE_LOWER = 0x2;
inline constexpr uint32_t SCORE_BOX_PLACE_VERTICAL = 0x4;

int32_t ScoreBoxListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ScoreBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The image of an icon number, or -1 when the number shows none.
int32_t ScoreBoxIconImage(uint32_t icon);
// Slot origin (bottom-left, y up) of a box key in an area of the given size
// and placement flags.
FramePoint ScoreBoxSlot(uint32_t key, FrameSize area, uint32_t placement);
