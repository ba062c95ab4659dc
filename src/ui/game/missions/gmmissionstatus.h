// The mission status HUD near the top of the game screen: the party's
// waiting box with its countdown, the mission clock and the tournament
// box, each a small panel with a text, an optional running clock and up to
// three buttons, above the mission's score boxes. Everything it shows comes
// from notifications of the party client, the mission clock and the
// tournament client. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// HUD children.
inline constexpr int32_t GM_MISSION_STATUS_CHILD_SCORES = 0;
inline constexpr int32_t GM_MISSION_STATUS_CHILD_PARTY_WAIT = 1;
inline constexpr int32_t GM_MISSION_STATUS_CHILD_REDIRECT = 2;
inline constexpr int32_t GM_MISSION_STATUS_CHILD_CLOCK = 3;
// Status box children.
inline constexpr int32_t GM_MISSION_STATUS_ITEM_BUTTON_0 = 0;
inline constexpr int32_t GM_MISSION_STATUS_ITEM_BUTTON_1 = 1;
inline constexpr int32_t GM_MISSION_STATUS_ITEM_BUTTON_2 = 2;
inline constexpr int32_t GM_MISSION_STATUS_ITEM_CLOCK_TEXT = 3;
inline constexpr int32_t GM_MISSION_STATUS_ITEM_MESSAGE = 4;

// Status flags of a box.
inline constexpr uint32_t GM_MISSION_STATUS_RED = 0x01;
inline constexpr uint32_t GM_MISSION_STATUS_BUTTON_0 = 0x02;
inline constexpr uint32_t GM_MISSION_STATUS_BLINK = 0x04;
inline constexpr uint32_t GM_MISSION_STATUS_BUTTON_1 = 0x08;
inline constexpr uint32_t GM_MISSION_STATUS_FRAMED = 0x10;
inline constexpr uint32_t GM_MISSION_STATUS_BUTTON_2 = 0x40;

// Timer types.
inline constexpr uint32_t TIMER_TYPE_NONE = 0;
inline constexpr uint32_t TIMER_TYPE_COUNTDOWN = 1;
inline constexpr uint32_t TIMER_TYPE_COUNT_UP = 2;
inline constexpr uint32_t TIMER_TYPE_MISSION_CLOCK = 3;

// HUD message 70 / 0x10000116 {u32 flag}: the party wait box on or off.
inline constexpr uint32_t GM_MISSION_STATUS_MSG_PARTY_WAIT = 70;
// Box message 70: a status message.
inline constexpr uint32_t GM_MISSION_STATUS_ITEM_MSG_SET = 70;
// Box message {u32 value}: button 2 enabled when 0.
inline constexpr uint32_t GM_MISSION_STATUS_MSG_BUTTON_2_STATE = 0x10000188;
// Broadcasts of the buttons, {u32 extra}; and the question asked when
// button 2 is made (out u32, non-zero: made disabled).
inline constexpr uint32_t GM_MISSION_STATUS_MSG_BUTTON_0 = 0x100001a2;
inline constexpr uint32_t GM_MISSION_STATUS_MSG_BUTTON_2 = 0x10000187;
inline constexpr uint32_t GM_MISSION_STATUS_MSG_BUTTON_2_ASK = 0x10000186;

inline constexpr uint32_t GM_MISSION_STATUS_RED_COLOR = 0x40FF0000;
// A countdown at or below this many seconds blinks button 0.
inline constexpr uint32_t GM_MISSION_STATUS_BLINK_SECONDS = 30;
inline constexpr float GM_MISSION_STATUS_TICK_SECONDS = 0.25f;
inline constexpr float GM_MISSION_STATUS_FLASH_PERIOD = 0.5f;

struct GmMissionStatusMsg {
    uint32_t clockSeconds;  // start of a countdown
    uint32_t flags;
    const char16_t *text;   // coded, or null
    uint32_t timerType;
    uint32_t extra;
};

// The game view's placement container "MissionStatus": makes the HUD its
// child 0, fills itself with it and hands it message 70.
int32_t GmMissionStatusContainerProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMissionStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMissionStatusItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The plain look of a box without the framed skin: insets only.
int32_t GmMissionStatusItemPlainProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Replaces box `code` of the HUD (created framed).
void GmMissionStatusShowItem(FrameId hud, int32_t code, const char16_t *text, uint32_t seconds, uint32_t timerType,
                             uint32_t flags, uint32_t extra);
void GmMissionStatusShowPartyWait(FrameId hud, bool show);
// The box's status flags and the seconds it shows.
uint32_t GmMissionStatusItemGetFlags(FrameId box);
double GmMissionStatusItemGetTime(FrameId box);
