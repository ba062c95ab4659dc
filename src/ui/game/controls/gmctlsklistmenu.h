// The skill list's small drop menus (sort method, view mode, the filters)
// and the icon button they and their entries show.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/controls/uictliconmenu.h"

// Menu messages
// 70..74 set the mode (rarity filter, flag, sort method, view mode, filter
// toggle) with the value shown as value; a choice raises notification 6
// (rarity), 7 (flag), 8 (sort method) or 9 (view mode, filter) with the
// value as param1.
inline constexpr uint32_t GM_CTL_SKLIST_MENU_MSG_RARITY = 70;
inline constexpr uint32_t GM_CTL_SKLIST_MENU_MSG_FLAG = 71;
inline constexpr uint32_t GM_CTL_SKLIST_MENU_MSG_SORT = 72;
inline constexpr uint32_t GM_CTL_SKLIST_MENU_MSG_VIEW = 73;
inline constexpr uint32_t GM_CTL_SKLIST_MENU_MSG_FILTER = 74;
// 75: out GmCtlSkListMenuShown, the mode and the value on the button.
inline constexpr uint32_t GM_CTL_SKLIST_MENU_MSG_GET_SHOWN = 75;
inline constexpr int32_t GM_CTL_SKLIST_MENU_NOTIFY_RARITY = 6;
inline constexpr int32_t GM_CTL_SKLIST_MENU_NOTIFY_FLAG = 7;
inline constexpr int32_t GM_CTL_SKLIST_MENU_NOTIFY_SORT = 8;
inline constexpr int32_t GM_CTL_SKLIST_MENU_NOTIFY_VIEW = 9;

struct GmCtlSkListMenuShown {
    uint32_t mode;  // 1..5, 0 before a mode is set
    uint32_t value;
    uint32_t icon;
    uint32_t labelText;
    uint32_t tipText;
};

int32_t GmCtlSkListMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmCtlSkListMenuIconProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Art of the menu icon: backgrounds, icons and the highlight.
inline constexpr uint32_t GM_CTL_SKLIST_MENU_ART_BACKGROUND = 293022;  // 64 x 64: three 24 x 24 cells
inline constexpr uint32_t GM_CTL_SKLIST_MENU_ART_ICONS = 277156;      // 256 x 128: 36 cells of 24 x 24
inline constexpr uint32_t GM_CTL_SKLIST_MENU_ART_HIGHLIGHT = 152636;  // 32 x 32

// The image a menu icon draws for a toggle part: which list (below) and
// which image; false when the part draws nothing.
inline constexpr uint32_t GM_CTL_SKLIST_MENU_ICON_LIST_BACKGROUND = UI_CTL_ICON_LIST_BACKGROUND;
inline constexpr uint32_t GM_CTL_SKLIST_MENU_ICON_LIST_ICONS = UI_CTL_ICON_LIST_ICONS;
inline constexpr uint32_t GM_CTL_SKLIST_MENU_ICON_LIST_HIGHLIGHT = UI_CTL_ICON_LIST_HIGHLIGHT;
bool GmCtlSkListMenuIconImage(int32_t part, uint32_t icon, bool enabled, uint32_t *list, uint32_t *image);
