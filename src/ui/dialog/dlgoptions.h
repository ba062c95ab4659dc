// The options window (the root frame's child 0): the version line above five
// tabbed pages (general, graphics, sound, key bindings, interface
// customisation). Pages apply their settings at once, so closing the window
// keeps every change. Outside the game the key-binding and customisation
// pages are present but disabled; each variant keeps its own placement.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Window styles the procedure reads.
inline constexpr uint32_t DLG_OPTIONS_STYLE_PREGAME = 0x1000;
inline constexpr uint32_t DLG_OPTIONS_STYLE_CUSTOMIZE = 0x2000;

inline constexpr int32_t DLG_OPTIONS_CHILD_VERSION = 0;
inline constexpr int32_t DLG_OPTIONS_CHILD_PAGES = 1;

inline constexpr int32_t DLG_OPTIONS_PAGE_GENERAL = 0;
inline constexpr int32_t DLG_OPTIONS_PAGE_GRAPHICS = 1;
inline constexpr int32_t DLG_OPTIONS_PAGE_SOUND = 2;
inline constexpr int32_t DLG_OPTIONS_PAGE_KEYS = 3;
inline constexpr int32_t DLG_OPTIONS_PAGE_CUSTOMIZE = 4;
inline constexpr int32_t DLG_OPTIONS_PAGES = 5;

// Window placement preferences of the game and the pre-game variant.
inline constexpr uint32_t DLG_OPTIONS_PREF_WINDOW = 69;
inline constexpr uint32_t DLG_OPTIONS_PREF_WINDOW_PREGAME = 70;
// Flags of a stored placement (bit 0 added while the window is shown).
inline constexpr uint32_t DLG_OPTIONS_PLACEMENT_FLAGS = 12;

// Broadcast {u32}: 1 while the customisation page is the shown page, 0 when
// another page is; the game's windows show their placement handles by it.
inline constexpr uint32_t UI_MSG_CUSTOMIZE_ACTIVE = 0x10000175;

inline constexpr uint32_t DLG_OPTIONS_TEXT_TITLE = 1345;
inline constexpr uint32_t DLG_OPTIONS_TEXT_VERSION = 1346;

int32_t DlgOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The page a new window opens on (the last one chosen in a normal window).
int32_t DlgOptionsGetRememberedPage();
// Back to the general page, as at program start (tests).
void DlgOptionsResetRememberedPage();
// The page procedure inside a page of the page control (the frame-list
// item of a scrolled page, the page itself otherwise); 0 when none.
FrameId DlgOptionsGetPageFrame(FrameId window, int32_t page);
