// The template list: a folder path as header, then the folders and the
// templates of one type in the current folder of the account client's
// template store, with a parent-folder item ".." below the root. Templates
// that cannot be applied to the list's character are greyed and sorted
// last. Rows are made only for the entries in view. A wait frame covers the
// list while the store reads the type.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// {id, isTemplate}: the selection, and the data of the select message.
struct TemplatesListSelection {
    uint32_t id;
    uint32_t isTemplate;
};

// List messages.
inline constexpr uint32_t TEMPLATES_LIST_MSG_GET_FOLDER = 70;     // out char16_t[260]
inline constexpr uint32_t TEMPLATES_LIST_MSG_GET_SELECTION = 71;  // out TemplatesListSelection
inline constexpr uint32_t TEMPLATES_LIST_MSG_OPEN = 72;           // enters the selected folder
inline constexpr uint32_t TEMPLATES_LIST_MSG_REFRESH = 73;
inline constexpr uint32_t TEMPLATES_LIST_MSG_SELECT = 74;      // const TemplatesListSelection *
inline constexpr uint32_t TEMPLATES_LIST_MSG_SET_AGENT = 75;   // value: agent id
inline constexpr uint32_t TEMPLATES_LIST_MSG_SET_TYPE = 76;    // value: type 0, 1 or 2 (none)
// List notifications.
inline constexpr int32_t TEMPLATES_LIST_NOTIFY_CLEARED = 6;    // selection cleared or folder changed
inline constexpr int32_t TEMPLATES_LIST_NOTIFY_ACTIVATE = 7;   // param1: the template's child code
inline constexpr int32_t TEMPLATES_LIST_NOTIFY_SELECTED = 8;   // param1: const TemplatesListSelection *

inline constexpr int32_t TEMPLATES_LIST_CHILD_VIEW = 0;
inline constexpr int32_t TEMPLATES_LIST_CHILD_HEADER = 1;
inline constexpr int32_t TEMPLATES_LIST_CHILD_WAIT = 2;
inline constexpr uint32_t TEMPLATES_LIST_TYPE_NONE = 2;

// Row messages.
inline constexpr uint32_t TEMPLATES_ITEM_MSG_DESELECT = 70;
inline constexpr uint32_t TEMPLATES_ITEM_MSG_SELECT = 71;
inline constexpr uint32_t TEMPLATES_ITEM_MSG_IS_FOLDER = 72;   // out u32
inline constexpr uint32_t TEMPLATES_ITEM_MSG_FULL_TEXT = 73;   // out const char16_t *
inline constexpr uint32_t TEMPLATES_ITEM_MSG_GET_VALUE = 74;   // out u32: directory id / cannot-apply flag
inline constexpr uint32_t TEMPLATES_ITEM_MSG_GET_CODE = 77;    // out i32: the entry's TemplatesListItemCode
inline constexpr int32_t TEMPLATES_ITEM_NOTIFY_PRESS = 7;
inline constexpr int32_t TEMPLATES_ITEM_NOTIFY_DOUBLE = 8;

inline constexpr uint32_t TEMPLATES_ITEM_COLOR_NORMAL = 0xFFF0F0F0;
inline constexpr uint32_t TEMPLATES_ITEM_COLOR_SELECTED = 0xFFFFEAB8;
inline constexpr uint32_t TEMPLATES_ITEM_COLOR_GREY = 0xFFA0A0A0;
inline constexpr uint32_t TEMPLATES_ITEM_COLOR_GREY_SELECTED = 0xFFB4B4B4;
inline constexpr float TEMPLATES_ITEM_ICON = 16;
inline constexpr float TEMPLATES_ITEM_LABEL_X = 20;
inline constexpr float TEMPLATES_ITEM_TIP_BESIDE_WIDTH = 250;
// The three 16 x 16 icons on a 64 x 16 sheet: folder, parent folder, template.
inline constexpr uint32_t TEMPLATES_ART_LIST_ICONS = 215201;
inline constexpr uint32_t TEMPLATES_ICON_FOLDER = 0, TEMPLATES_ICON_PARENT = 1, TEMPLATES_ICON_TEMPLATE = 2;

// Wait frame: create param TemplatesWaitParam.
inline constexpr uint32_t TEMPLATES_WAIT_TYPES = 1;
struct TemplatesWaitParam {
    uint32_t templateType;  // < 2
    uint32_t waitType;      // < TEMPLATES_WAIT_TYPES
};
inline constexpr float TEMPLATES_WAIT_FADE_SECONDS = 0.25f;

// Child code of an item: id x 2 + 1 for a template, id x 2 for a folder.
inline constexpr int32_t TemplatesListItemCode(uint32_t id, uint32_t isTemplate) {
    return int32_t(id * 2 + (isTemplate ? 1 : 0));
}

int32_t TemplatesListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t TemplatesListItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t TemplatesWaitProc(const FrameMsgHdr *hdr, const void *msg, void *out);
