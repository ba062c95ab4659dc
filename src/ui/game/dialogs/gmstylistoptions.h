// The stylist's option strip: one horizontal row of small dolls, one per
// value of an appearance slot, inside a scroll view. A click on an icon
// tells the parent the index; the parent decides what it selects. The
// mercenary roster's portrait picker lays out its own icons with the same
// icon-list functions under the same form. UI thread only.
#pragma once
#include <cstdint>

#include "engine/controls/ctlframelist.h"
#include "engine/frame/frmsg.h"

inline constexpr const char16_t *GM_STYLIST_OPTIONS_FORM = u"GmView-StylistOptions";

// Child of the strip: the scroll view holding the frame list of icons.
inline constexpr int32_t GM_STYLIST_OPTIONS_CHILD_ICONS = 0;
inline constexpr uint32_t GM_STYLIST_OPTIONS_VIEW_STYLE = 0xA000;
inline constexpr uint32_t GM_STYLIST_OPTIONS_ICON_STYLE = 0x1040;

// Strip messages.
inline constexpr uint32_t GM_STYLIST_OPTIONS_MSG_BASE = 84;     // value: base appearance word
inline constexpr uint32_t GM_STYLIST_OPTIONS_MSG_SELECT = 85;   // value: index
inline constexpr uint32_t GM_STYLIST_OPTIONS_MSG_HIGHEST = 86;  // value: highest index; rebuilds the icons
inline constexpr uint32_t GM_STYLIST_OPTIONS_MSG_KIND = 87;     // value: appearance slot 0, 1, 2 or 7
inline constexpr uint32_t GM_STYLIST_OPTIONS_MSG_SCROLL = 88;   // re-dress the icons, scroll to the selection
// Raised to the parent with the clicked index as the first parameter.
inline constexpr int32_t GM_STYLIST_OPTIONS_NOTIFY_CLICK = 8;

// Icon message: value 1 selected, 0 not.
inline constexpr uint32_t GM_STYLIST_ICON_MSG_SELECTED = 84;
inline constexpr int32_t GM_STYLIST_ICON_NOTIFY_CLICK = 8;
inline constexpr float GM_STYLIST_ICON_SIZE = 84.0f;
inline constexpr uint32_t GM_STYLIST_ICON_COLOR = 0xFF100060;
inline constexpr uint32_t GM_STYLIST_ICON_COLOR_SELECTED = 0xFFF0D050;
inline constexpr uint32_t GM_STYLIST_ICON_BORDER_FILE = 144524;
inline constexpr uint32_t GM_STYLIST_ICON_BORDER_FILE_SELECTED = 257163;
inline constexpr float GM_STYLIST_ICON_BORDER_GROW = 4.0f;  // the selected border's outset
inline constexpr float GM_STYLIST_ICON_BORDER_CELL = 32.0f;  // nine-grid cell of the border art

// Icon fade-in after the looks change.
inline constexpr float GM_STYLIST_FADE_SECONDS = 1.0f;
inline constexpr float GM_STYLIST_FADE_STEP = 0.01666f;

// The icon-list functions: icons left to right, each at its preferred size
// with the form's margins (flags 0x94), measured the same way.
inline constexpr uint32_t GM_STYLIST_ICON_MARGIN_FLAGS = 0x94;
void GmStylistIconListLayout(const CtlFrameListItems *items, const FrameMsgSize *size);
void GmStylistIconListMeasure(const CtlFrameListItems *items, const FrameMsgMeasure *measure);

// Makes a frame list of icons laid out by the functions above inside a
// scroll view created as the given child of a strip; answers the list.
FrameId GmStylistIconViewCreate(FrameId parent, int32_t childCode);

// The appearance word with one slot's value (slot 0, 1, 2 or 7) set when
// the value fits the slot; the hair colour strip's substitute style applied.
uint32_t GmStylistIconAppearance(uint32_t base, uint32_t kind, uint32_t index);

int32_t GmStylistOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmStylistIconProc(const FrameMsgHdr *hdr, const void *msg, void *out);
