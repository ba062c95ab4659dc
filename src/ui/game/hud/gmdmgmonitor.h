// The damage monitor: a HUD column listing the skills that recently hurt
// the player's character, one row per skill with its icon popping in, its
// name and, from the second hit on, a hit counter. Rows fade some seconds
// after their last hit (not while the player is dead, nor while the icon is
// hovered) and free rows are reused; rows are made only as far as the
// column has room.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The agent view's notice that the player's character lost health.
struct GmDmgHit {
    uint32_t damage;
    uint32_t skill;  // 0: none
};

inline constexpr int32_t GM_DMG_MONITOR_CHILD_LIST = 0;
inline constexpr int32_t GM_DMG_ROW_CHILD_ICON = 0;
inline constexpr int32_t GM_DMG_ROW_CHILD_NAME = 1;
inline constexpr int32_t GM_DMG_ROW_CHILD_COUNT = 2;

// Row messages.
inline constexpr uint32_t GM_DMG_ROW_MSG_RESET_COUNT = 70;  // count 1, counter hidden
inline constexpr uint32_t GM_DMG_ROW_MSG_GET_AGE = 71;      // out float seconds
inline constexpr uint32_t GM_DMG_ROW_MSG_GET_HIT = 72;      // out GmDmgHit
inline constexpr uint32_t GM_DMG_ROW_MSG_ADD_COUNT = 73;    // count + 1, counter shown
inline constexpr uint32_t GM_DMG_ROW_MSG_SET = 74;          // const GmDmgHit *

inline constexpr float GM_DMG_ICON_SIDE = 32;
inline constexpr float GM_DMG_COUNT_WIDTH = 25;
inline constexpr float GM_DMG_NAME_MIN_WIDTH = 100;
inline constexpr float GM_DMG_FADE_AFTER = 4.75f;
inline constexpr float GM_DMG_FADE_SECONDS = 0.25f;
inline constexpr float GM_DMG_FREE_OPACITY = 0.05f;
inline constexpr uint32_t GM_DMG_TEXT_COLOR = 0xFFFF8080;
inline constexpr int32_t GM_DMG_TEXT_STYLE = 7;
inline constexpr uint32_t GM_DMG_TEXT_COUNT = 55319;  // the counter, the count its one number

int32_t GmDmgMonitorProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmDmgRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// A row's height: half the font height of the measuring frame plus the icon.
float GmDmgRowHeight(FrameId measuring);
