// An entry of a drop menu: an optional leading control and a label that
// light up under the mouse.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

struct UiCtlDropMenuEntryCreate {
    uint32_t data;         // the entry frame's user data, reported when chosen
    FrameProc leadProc;    // or null
    uintptr_t leadParam;
    const char16_t *label; // coded, or null
};

inline constexpr int32_t UI_CTL_DROP_MENU_ENTRY_CHILD_LEAD = 0;
inline constexpr int32_t UI_CTL_DROP_MENU_ENTRY_CHILD_LABEL = 1;
inline constexpr int32_t UI_CTL_DROP_MENU_ENTRY_NOTIFY_CHOSEN = 6;
// The leading control hears whether the entry is lit (hovered and enabled).
inline constexpr uint32_t UI_CTL_DROP_MENU_ENTRY_LEAD_MSG_LIT = 70;

inline constexpr uint32_t UI_CTL_DROP_MENU_ENTRY_COLOR = 0xfff0f0f0;
inline constexpr uint32_t UI_CTL_DROP_MENU_ENTRY_COLOR_HOVER = 0xffffeab8;
inline constexpr uint32_t UI_CTL_DROP_MENU_ENTRY_COLOR_DISABLED = 0xffa0a0a0;

int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
