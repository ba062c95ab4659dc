// Stand-ins of the game's colour pick control until the game's control set
// lands, and of the item client's model-type query. The control does what
// the creation pages rely on, draws a plain picture of it and records what
// it is asked (NbRecord).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Colour pick: create parameter a GmCtlColorPickCreate; the colours are
// copied. Message 71 selects an index (-1 none); a click on a swatch selects
// it and notifies the parent 6 with the index.
inline constexpr uint32_t GM_CTL_COLOR_PICK_MSG_SELECT = 71;
inline constexpr int32_t GM_CTL_COLOR_PICK_NOTIFY_PICK = 6;
inline constexpr uint32_t GM_CTL_COLOR_PICK_MAX = 16;
struct GmCtlColorPickCreate {
    const uint32_t *colors;
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t count;
    int32_t mode;  // the real control's; the stand-in keeps one row
    int32_t selected;
};
int32_t GmCtlColorPickProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmCtlColorPickGetSelection(FrameId frameId);
// The stand-in's picture: `count` square swatches in a row from the left,
// each of the side of the control's height (narrower when the row would not
// fit), filled with the colour's shade; the selected swatch has a white rim
// of GM_CTL_COLOR_PICK_RIM.
inline constexpr float GM_CTL_COLOR_PICK_RIM = 2;
uint32_t GmCtlColorPickSwatchArgb(uint32_t color);

// Item client: the model type of a high-detail item (0 until the item
// client reports it; tests set it).
uint32_t ItemCliItemGetModelType(uint32_t itemId);
void UiNbSetItemModelType(uint32_t itemId, uint32_t modelType);
void UiNbClearItemModelTypes();
