// The general page of the options window: text and speech languages, chat
// filter, clock, switches for mouse, movement, targeting, tooltips, chat,
// inventory and name plates, and three sliders. Every control is bound to
// one preference and writes it the moment the player changes it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Child codes.
inline constexpr int32_t DLG_OPT_GENERAL_CLOCK = 4;
inline constexpr int32_t DLG_OPT_GENERAL_KOREAN_RATINGS = 9;
inline constexpr int32_t DLG_OPT_GENERAL_HEADER = 29;
inline constexpr int32_t DLG_OPT_GENERAL_LANGUAGES = 30;
inline constexpr int32_t DLG_OPT_GENERAL_LANGUAGES_AUDIO = 31;
inline constexpr int32_t DLG_OPT_GENERAL_FILTER = 32;
inline constexpr int32_t DLG_OPT_GENERAL_FLOATER_SCALE = 33;
inline constexpr int32_t DLG_OPT_GENERAL_CAMERA_FOV = 34;
inline constexpr int32_t DLG_OPT_GENERAL_CAMERA_ROTATE = 35;
// Controls up to this code ask for a new layout when their size changes.
inline constexpr int32_t DLG_OPT_GENERAL_LAST_SIZED = 28;

// Languages whose own names the page decodes (0-10).
inline constexpr uint32_t DLG_OPT_GENERAL_NATIVE_NAMES = 11;
// Item data of the speech list's first row: speech follows the text language.
inline constexpr uint32_t DLG_OPT_GENERAL_AUDIO_MATCH = 0xFFFF;

// Preferences.
inline constexpr uint32_t DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT = 19;
inline constexpr uint32_t DLG_OPT_GENERAL_VALUE_FLOATER_SCALE = 7;
inline constexpr uint32_t DLG_OPT_GENERAL_VALUE_CAMERA_FOV = 36;
inline constexpr uint32_t DLG_OPT_GENERAL_VALUE_CAMERA_ROTATE = 37;
inline constexpr uint32_t DLG_OPT_GENERAL_VALUE_CLOCK_MODE = 40;

// Broadcast {const int32_t *level}: the chat filter level was chosen.
inline constexpr uint32_t UI_MSG_CHAT_FILTER = 0x1000013D;

// A check box of the page: its preference flag and sense.
struct DlgOptGeneralCheck {
    int32_t code;
    const char16_t *name;
    uint32_t text;
    uint32_t flag;
    bool inverted;  // checked while the flag is 0
};
// The boxes in creation order (the Korean rating box first, made only for
// account territory 1).
const DlgOptGeneralCheck *DlgOptGeneralGetChecks(uint32_t *count);

// Create parameter non-zero: the chat filter cannot be changed.
int32_t DlgOptGeneralProc(const FrameMsgHdr *hdr, const void *msg, void *out);
