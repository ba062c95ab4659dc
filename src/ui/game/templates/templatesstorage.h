// The storage menu: an icon button with a drop-down list of template actions
// on the panels showing a character's skills (type 0) or equipment (type 1).
// Its entries open the template windows for the panel's character.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/controls/uictliconmenu.h"

// Menu messages; the menu rebuilds its entries when either changes.
inline constexpr uint32_t TEMPLATES_STORAGE_MSG_SET_AGENT = 70;  // agent id, 0 = none
inline constexpr uint32_t TEMPLATES_STORAGE_MSG_SET_TYPE = 71;   // template type, 2 = none

// Entry codes, reported by the drop menu when chosen.
inline constexpr uint32_t TEMPLATES_STORAGE_ENTRY_CODE = 0;
inline constexpr uint32_t TEMPLATES_STORAGE_ENTRY_LOAD = 1;
inline constexpr uint32_t TEMPLATES_STORAGE_ENTRY_MANAGE = 2;
inline constexpr uint32_t TEMPLATES_STORAGE_ENTRY_SAVE = 3;

// Icons of the button and the entries (each drawn lit and plain).
inline constexpr uint32_t STORAGE_ICONS = 5;

// Art of the three image lists shared by every menu.
inline constexpr uint32_t TEMPLATES_STORAGE_ART_BACKGROUND = 301402;  // 64 x 32: two 24 x 24 cells
inline constexpr uint32_t TEMPLATES_STORAGE_ART_ICONS = 301403;       // 128 x 64: ten 24 x 24 cells
inline constexpr uint32_t TEMPLATES_STORAGE_ART_HIGHLIGHT = 301404;   // 32 x 32

// The image a button part draws: which list (below) and which image; false
// when the part draws nothing.
inline constexpr uint32_t TEMPLATES_STORAGE_LIST_BACKGROUND = UI_CTL_ICON_LIST_BACKGROUND;
inline constexpr uint32_t TEMPLATES_STORAGE_LIST_ICONS = UI_CTL_ICON_LIST_ICONS;
inline constexpr uint32_t TEMPLATES_STORAGE_LIST_HIGHLIGHT = UI_CTL_ICON_LIST_HIGHLIGHT;
bool TemplatesStorageButtonImage(int32_t part, uint32_t icon, uint32_t *list, uint32_t *image);

// The menu; create param unused. The owner sets the type, then the agent.
int32_t TemplatesStorageMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The drop menu's button and the entries' leading icon; create param: the
// icon index (the button shows icon 0).
int32_t TemplatesStorageButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
