// Stand-ins of the game's item image control until the game's control set
// lands, and of the item client's model-type query. The control does what
// the creation pages rely on, draws a plain picture of it and records what
// it is asked (NbRecord).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Item image: create parameter a GmCtlItemImageCreate (or null); message 75
// {GmCtlItemImageSet} shows an item, item 0 none.
inline constexpr uint32_t GM_CTL_ITEM_IMAGE_MSG_SET = 75;
struct GmCtlItemImageCreate {
    uint32_t kind;
    uint32_t reserved[3];
};
struct GmCtlItemImageSet {
    uint32_t zero;
    uint32_t item;
    uint32_t zero2;
};
int32_t GmCtlItemImageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The item shown (0 none).
uint32_t GmCtlItemImageGetItem(FrameId frameId);
// The stand-in's picture of an item: one opaque colour over the control.
uint32_t GmCtlItemImageColor(uint32_t item);

// Item client: the model type of a high-detail item (0 until the item
// client reports it; tests set it).
uint32_t ItemCliItemGetModelType(uint32_t itemId);
void UiNbSetItemModelType(uint32_t itemId, uint32_t modelType);
void UiNbClearItemModelTypes();
