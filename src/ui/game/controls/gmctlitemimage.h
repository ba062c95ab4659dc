// The game's item icon: a backing plate, the icon of a client item, a PvP
// item or an unlock, a frame, corner markers, a hot-key label and a stack
// count, drawn as quads over content layers 1 (plate), 2 (icon), 4 (frame),
// 5 (markers, key label) and 6 (count digits). While the icon's file is not
// in the archive yet a placeholder child covers the control and fades away
// once the file arrives. The control keeps its item's tooltip registered.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Item kinds.
inline constexpr uint32_t GM_CTL_ITEM_TYPE_ITEM = 0;
inline constexpr uint32_t GM_CTL_ITEM_TYPE_PVP = 1;
inline constexpr uint32_t GM_CTL_ITEM_TYPE_UNLOCK = 2;
inline constexpr uint32_t GM_CTL_ITEM_TYPES = 3;  // also "none"

// Style flags (the control's own, given by the create parameter or 73).
inline constexpr uint32_t GM_CTL_ITEM_STYLE_NO_PLATE = 0x1;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_NO_PLATE2 = 0x2;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_CELL3 = 0x4;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_DIM = 0x8;  // frame cell 2, icon alpha 192, no tooltip
inline constexpr uint32_t GM_CTL_ITEM_STYLE_COUNT = 0x20;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_MARKER_A = 0x40;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_MARKER_B = 0x80;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_TIP_ABOVE = 0x100;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_FIXED_ICON = 0x200;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_NO_TIP = 0x400;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_FRAME1 = 0x800;
inline constexpr uint32_t GM_CTL_ITEM_STYLE_PLATE2 = 0x1000;

// Class messages.
inline constexpr uint32_t GM_CTL_ITEM_MSG_GET_ITEM = 70;   // out u32
inline constexpr uint32_t GM_CTL_ITEM_MSG_GET_COUNT = 71;  // out u32
inline constexpr uint32_t GM_CTL_ITEM_MSG_SET_COUNT = 72;  // u32 by value (FrameMsgFromValue)
inline constexpr uint32_t GM_CTL_ITEM_MSG_SET_STYLE = 73;  // u32 by value
inline constexpr uint32_t GM_CTL_ITEM_MSG_SET_KEY = 74;    // u32 by value
inline constexpr uint32_t GM_CTL_ITEM_MSG_SET = 75;        // const GmCtlItemImageSet *
inline constexpr uint32_t GM_CTL_ITEM_MSG_SET_SIZE = 76;   // const GmCtlItemImageSize *

inline constexpr uint32_t GM_CTL_ITEM_COUNT_NONE = 0xFFFFFFFF;
inline constexpr uint32_t ITEM_STACK_SIZE_MAX = 250;
// The count shows four digits at most: larger quantities show this.
inline constexpr uint32_t GM_CTL_ITEM_COUNT_SHOWN_MAX = 9999;
inline constexpr uint32_t ITEM_MODELS = 10;

// Content layers.
inline constexpr uint32_t GM_CTL_ITEM_LAYER_PLATE = 1;
inline constexpr uint32_t GM_CTL_ITEM_LAYER_ICON = 2;
inline constexpr uint32_t GM_CTL_ITEM_LAYER_FRAME = 4;
inline constexpr uint32_t GM_CTL_ITEM_LAYER_MARKS = 5;
inline constexpr uint32_t GM_CTL_ITEM_LAYER_DIGITS = 6;

// Preference flag: tint the plate by the item's rarity.
inline constexpr uint32_t GM_CTL_ITEM_PREF_TINT = 88;

// Art (archive file ids).
inline constexpr uint32_t GM_CTL_ITEM_ART_PLATE = 108152;     // 128 x 128, 52 x 64 cells
inline constexpr uint32_t GM_CTL_ITEM_ART_FRAME = 108154;     // 128 x 128, 52 x 64 cells
inline constexpr uint32_t GM_CTL_ITEM_ART_DIGITS = 107278;    // 128 x 64, 20 x 20 cells; cell 11 marker A
inline constexpr uint32_t GM_CTL_ITEM_ART_KEYS = 143031;      // 128 x 128, 24 x 24 cells
inline constexpr uint32_t GM_CTL_ITEM_ART_FIXED = 197730;     // 64 x 64
inline constexpr uint32_t GM_CTL_ITEM_ART_MARKER_B = 337391;  // 32 x 32
inline constexpr uint32_t GM_CTL_ITEM_ART_LOADING = 257172;   // 64 x 64, one 56 x 56 image

// Create parameter (may be null).
struct GmCtlItemImageCreate {
    uint32_t styles;
    uint32_t extra;
    uint32_t itemId;
    uint32_t type;
};
// Payload of 75.
struct GmCtlItemImageSet {
    uint32_t extra;  // PvP items: the dye colour of the icon
    uint32_t itemId;
    uint32_t type;
};
// Payload of 76.
struct GmCtlItemImageSize {
    float w, h;
};
// Create parameter of the placeholder child.
struct GmCtlItemImageLoadingCreate {
    uint32_t itemId;
    void *material;  // HGrMaterial of the icon; the child takes a new handle
    uint32_t type;
};

int32_t GmCtlItemImageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The placeholder (child 0 of the control).
int32_t GmCtlItemImageLoadingProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GM_CTL_ITEM_CHILD_LOADING = 0;
inline constexpr float GM_CTL_ITEM_LOADING_POLL = 0.1f;
inline constexpr float GM_CTL_ITEM_LOADING_FADE = 0.75f;

uint32_t GmCtlItemImageGetItem(FrameId frameId);

// Texture rectangles of art cells: s0, t0 the top left, s1, t1 the bottom
// right. The inset form keeps half a texel inside each side.
struct GmCtlItemImageCell {
    float s0, t0, s1, t1;
};
GmCtlItemImageCell GmCtlItemImageInsetCell(uint32_t index, uint32_t artW, uint32_t artH, uint32_t cellW,
                                           uint32_t cellH);
GmCtlItemImageCell GmCtlItemImagePlainCell(uint32_t index, uint32_t artW, uint32_t artH, uint32_t cellW,
                                           uint32_t cellH);
// The label cell of a frame key code; -1 when the key draws no label.
int32_t GmCtlItemImageKeyCell(uint32_t keyCode);
// The digits a count shows, most significant first (none for 0 and 1);
// counts above GM_CTL_ITEM_COUNT_SHOWN_MAX show that.
uint32_t GmCtlItemImageDigits(uint32_t count, uint32_t digits[4]);
// The plate tint of an item's flags word under the tint preference.
uint32_t GmCtlItemImageTint(uint32_t itemFlags);
// Whether the icon file of an item of a kind is in the default archive.
bool GmCtlItemImageIconFilePresent(uint32_t itemId, uint32_t type);
