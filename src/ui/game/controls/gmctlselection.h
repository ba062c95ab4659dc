// The selection highlight drawn behind a list entry (it never takes input),
// and the single-line edit box that gives up the keyboard focus on Enter,
// Escape or Tab.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Selection: 70 {flag, as the pointer} hover, 71 {flag} selected.
inline constexpr uint32_t GM_CTL_SELECTION_MSG_HOVER = 70;
inline constexpr uint32_t GM_CTL_SELECTION_MSG_SELECTED = 71;
inline constexpr uint32_t GM_CTL_SELECTION_HOVER = 0x1;
inline constexpr uint32_t GM_CTL_SELECTION_SELECTED = 0x2;
inline constexpr uint32_t GM_CTL_SELECTION_LAYER = 0;

int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The state bits of a selection control.
uint32_t GmCtlSelectionGetState(FrameId frameId);

// Edit box: class flag bits that keep the focus on Enter (1), Escape (2)
// and Tab (4).
inline constexpr uint32_t GM_CTL_EDIT_KEEP_ON_ENTER = 0x1;
inline constexpr uint32_t GM_CTL_EDIT_KEEP_ON_ESCAPE = 0x2;
inline constexpr uint32_t GM_CTL_EDIT_KEEP_ON_TAB = 0x4;

int32_t GmCtlEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
