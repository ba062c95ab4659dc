// The item row: one inventory item as an icon and its name, and in the
// detail variant its description too. Service pages list items in rows of
// this kind; a page needing more (a price, its own texts) derives a row
// kind from VnItem: its frame procedure allocates the derived record on
// create, calls VnItemCreateChildren, and passes every other message on to
// VnItemProc.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The row's record, owned by its frame: allocated on create, deleted
// through the virtual destructor on destroy.
struct VnItem {
    VnItem(FrameId rowFrame) : frame(rowFrame) {}
    VnItem(const VnItem &) = delete;
    VnItem &operator=(const VnItem &) = delete;
    virtual ~VnItem() = default;
    // The show flags for the item client's texts (0x4F with a quantity,
    // else 0x4D); derived kinds may change them.
    virtual void AdjustShowFlags(uint32_t *showFlags);
    // Rebuilds the image flags and texts; newItem is 1 after a new item
    // was set, 0 on a refresh.
    virtual void UpdateText(uint32_t newItem);
    // The item tooltip (plain variant).
    virtual void SetTooltip();

    FrameId frame;
    uint32_t itemId = 0;    // 0 = none
    uint32_t quantity = 0;  // shown in the name; 0 = the item's own
};

// Children.
inline constexpr int32_t VN_ITEM_CHILD_IMAGE = 0;      // "ImgItem"
inline constexpr int32_t VN_ITEM_CHILD_SELECTION = 1;  // "Selection"
inline constexpr int32_t VN_ITEM_CHILD_DESC = 2;       // "TxtDesc", detail variant only
inline constexpr int32_t VN_ITEM_CHILD_NAME = 3;       // "TxtName"

// Styles of the row.
inline constexpr uint32_t VN_ITEM_STYLE_DETAIL = 0x1000;  // name and description, no tooltip, no hover
inline constexpr uint32_t VN_ITEM_STYLE_FORM = 0x2000;    // bind "VnItem" or "VnItem-Detail"

// Class messages.
inline constexpr uint32_t VN_ITEM_MSG_UNSELECT = 70;
inline constexpr uint32_t VN_ITEM_MSG_SELECT = 71;
inline constexpr uint32_t VN_ITEM_MSG_FORGET = 72;      // forget the item id (no redraw)
inline constexpr uint32_t VN_ITEM_MSG_GET_INFO = 73;    // out u32 item id
inline constexpr uint32_t VN_ITEM_MSG_GET_ITEM = 74;    // out u32 item id
inline constexpr uint32_t VN_ITEM_MSG_SET_ITEM = 75;    // data: const uint32_t * {item id}
inline constexpr uint32_t VN_ITEM_MSG_SET_QUANTITY = 76;  // data: u32 quantity

// Notifications to the parent.
inline constexpr int32_t VN_ITEM_NOTIFY_PRESSED = 7;
inline constexpr int32_t VN_ITEM_NOTIFY_DOUBLE_CLICK = 8;

// UI notifications the row listens to.
inline constexpr uint32_t VN_ITEM_MSG_ITEM_CHANGED = 0x10000104;  // record starting with the item id
inline constexpr uint32_t VN_ITEM_MSG_ICON_REBUILT = 0x10000172;  // data = the item id

// Image flags: no slot background or stack count; the equipped marker.
inline constexpr uint32_t VN_ITEM_IMAGE_PLAIN = 0x2;
inline constexpr uint32_t VN_ITEM_IMAGE_EQUIPPED = 0x40;
// Show flags of the texts.
inline constexpr uint32_t VN_ITEM_SHOW_DEFAULT = 0x4D;
inline constexpr uint32_t VN_ITEM_SHOW_QUANTITY = 0x4F;
inline constexpr uint32_t VN_ITEM_TEXT_NO_DESC = 1;

// Create param: a pointer to a record whose first u32 is the item id
// (0 = none yet); may be null.
int32_t VnItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// What the row's own create does after allocating its record: registers the
// two notifications, creates the children, binds the form (style 0x2000)
// and shows the create param's item. createMsg is the create message's data.
void VnItemCreateChildren(VnItem *row, const FrameMsgHdr *hdr, const void *createMsg);
// Shows an item: stores it, sets the image, the tooltip (plain variant)
// and the texts.
void VnItemSetItem(VnItem *row, const uint32_t *itemId);
// The record in the frame's class slot of a derived procedure's create.
// Stores `row` there; asserts the slot was empty ("!*hdr.param").
void VnItemAttach(const FrameMsgHdr *hdr, VnItem *row);
// The record of the class being called.
VnItem *VnItemFromHdr(const FrameMsgHdr *hdr);
