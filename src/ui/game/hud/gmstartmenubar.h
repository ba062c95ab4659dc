// The start button of the game screen and its pop-up list of the start-menu
// items: an item is chosen by click, by press-drag-release from the button
// or by the game screen's hot key, and can be dragged out onto the game
// screen where it stays as an icon that runs the item when clicked, moves
// when dragged and goes when dropped back on the button. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/gr/grdev.h"

inline constexpr int32_t GM_START_MENU_BAR_CHILD_MENU = 0;
// Toggles the menu (the game screen's start-menu key).
inline constexpr uint32_t GM_START_MENU_BAR_MSG_TOGGLE = 81;
// To the bar's parent: 9 {GmStartMenuDrop *} an item dropped there, 10
// (item) an enabled item chosen.
inline constexpr int32_t GM_START_MENU_BAR_NOTIFY_DROPPED = 9;
inline constexpr int32_t GM_START_MENU_BAR_NOTIFY_CHOSEN = 10;
// Menu messages: 70 {FramePoint} choose under the point, 71 {FramePoint}
// hover under the point.
inline constexpr uint32_t GM_START_MENU_MSG_CHOOSE = 70;
inline constexpr uint32_t GM_START_MENU_MSG_HOVER = 71;
// Menu notifications: 6 {GmStartMenuDrop *}, 7 (item), 8 (cancel).
inline constexpr int32_t GM_START_MENU_NOTIFY_DROPPED = 6;
inline constexpr int32_t GM_START_MENU_NOTIFY_CHOSEN = 7;
inline constexpr int32_t GM_START_MENU_NOTIFY_CANCEL = 8;
// Row message 70 (flag): highlight.
inline constexpr uint32_t GM_START_MENU_ROW_MSG_HIGHLIGHT = 70;
inline constexpr int32_t GM_START_MENU_ROW_CHILD_ICON = 0;
inline constexpr int32_t GM_START_MENU_ROW_CHILD_SELECTION = 1;
inline constexpr int32_t GM_START_MENU_ROW_CHILD_NAME = 2;
inline constexpr int32_t GM_START_MENU_ROW_CHILD_KEY = 3;
// Icon messages: 82 (flag) highlighted.
inline constexpr uint32_t GM_START_MENU_ICON_MSG_HIGHLIGHT = 82;
// Icon notifications to its parent: 6 clicked, 9 dropped on the start
// button, 10 (flag) hover, 11 {FramePoint *} moved.
inline constexpr int32_t GM_START_MENU_ICON_NOTIFY_CLICK = 6;
inline constexpr int32_t GM_START_MENU_ICON_NOTIFY_REMOVE = 9;
inline constexpr int32_t GM_START_MENU_ICON_NOTIFY_HOVER = 10;
inline constexpr int32_t GM_START_MENU_ICON_NOTIFY_MOVED = 11;

// Drag kinds and the answers of drop targets.
inline constexpr uint32_t GM_START_MENU_DRAG_ITEM = 9;
inline constexpr uint32_t GM_START_MENU_DRAG_ICON = 10;
inline constexpr int32_t GM_START_MENU_ACCEPT_BUTTON = 9;
inline constexpr int32_t GM_START_MENU_ACCEPT_ICON = 10;

inline constexpr float GM_START_MENU_MIN_WIDTH = 180;
// The menu overlaps the button by this much.
inline constexpr float GM_START_MENU_OVERLAP = 15;
inline constexpr uint32_t GM_START_MENU_COLOR_ENABLED = 0xFFFFEAB8;
inline constexpr uint32_t GM_START_MENU_COLOR_DISABLED = 0xFFA0A0A0;
inline constexpr uint32_t GM_START_MENU_ART_BUTTON = 143780;
inline constexpr uint32_t GM_START_MENU_ART_MENU = 143778;
inline constexpr uint32_t GM_START_MENU_ART_ICONS = 143781;
// Icon styles: no tooltip, the hand cursor while over.
inline constexpr uint32_t GM_START_MENU_ICON_STYLE_NO_TIP = 0x800000;
inline constexpr uint32_t GM_START_MENU_ICON_STYLE_CURSOR = 0x1000000;

// An item dropped at a point (in the receiver's client coordinates).
struct GmStartMenuDrop {
    uint32_t item;
    FramePoint point;
};

int32_t GmStartMenuBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmStartMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmStartMenuRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmStartMenuIconProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Icon message 81 {GmStartMenuModelMsg}: out HGrModel, the icon's drag model.
inline constexpr uint32_t GM_START_MENU_ICON_MSG_MODEL = 81;
struct GmStartMenuModelMsg {
    FrameSize size;
    FramePoint offset;
};
// A flat model of an icon image: its texture on a quad of the size, moved
// by -offset; null while the icons' images are not loaded.
HGrModel GmStartMenuIconCreateModel(uint32_t firstImage, FrameSize size, FramePoint offset);

// The rows of the menu, first to last (items 0..16, separators -16..-14).
uint32_t GmStartMenuGetOrder(const int32_t **codes);
// The game screen's icons: each shown and placed item's icon restored as
// the view's child 114 + item (from item 16 down), the others removed.
void GmStartMenuIconsCreate(FrameId view);
// What the game screen does with a notification of the start button or of
// an icon; false when the child is neither.
bool GmStartMenuViewNotify(FrameId view, const FrameMsgNotify &notify, void (*run)(FrameId view, uint32_t item));
