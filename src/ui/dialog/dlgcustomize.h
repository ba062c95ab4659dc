// The customisation page of the options window (in the game only): every
// window the game screen lets the player arrange gets a placement handle
// while the page lives; a list of check boxes shows or hides each window; one
// button puts every window back to its default placement, another undoes
// every change made since the page opened. Placements live in the window
// preferences: the page only writes them.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t DLG_CUSTOMIZE_CHILD_RESTORE = 0;
inline constexpr int32_t DLG_CUSTOMIZE_CHILD_UNDO = 1;
inline constexpr int32_t DLG_CUSTOMIZE_CHILD_HELP = 2;
inline constexpr int32_t DLG_CUSTOMIZE_CHILD_HELP2 = 3;
inline constexpr int32_t DLG_CUSTOMIZE_CHILD_HEADER = 4;
inline constexpr int32_t DLG_CUSTOMIZE_CHILD_LIST = 5;

// Broadcast when the page goes away: customisation ended.
inline constexpr uint32_t UI_MSG_CUSTOMIZE_END = 0x10000174;

int32_t DlgCustomizeProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The window list (create parameter: the game view's GmViewHudCustomize): one
// show/hide box per window, child code = the window's preference.
int32_t DlgCustomizeListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
