/*
 * Runs one item row as a frame procedure over a heap record kept in the frame's class slot. Create
 * attaches the record and builds the children before an item is shown, because the setters look up
 * the image and texts by child id. A new item or quantity is stored in the record first and then
 * goes through the virtual UpdateText, which rereads the record and sends flags and coded text to
 * the children, so derived kinds can step in there. Destroy deletes the record and clears the
 * slot; without a record, messages other than create go to the default procedure.
 */
#include "ui/game/vendors/vnitem.h"

#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/items/gmtipitem.h"

namespace {

constexpr uint32_t CHILD_STYLES = 0x300;
constexpr uint32_t DESC_VIEW_STYLES = 0x20000;
constexpr uint32_t DESC_PAGE_STYLES = 0x40000;
constexpr uint32_t NAME_LAYOUT = 16;
constexpr int32_t DETAIL_TEXT_STYLE = 7;
constexpr uint32_t TIP_SHOW_ALL = 255;

// Tooltip anchors: the tip hangs below the row, towards the screen's middle.
constexpr uint32_t ANCHOR_ROW_LEFT = 3;    // bottom-left of the row
constexpr uint32_t ANCHOR_TIP_RIGHT = 12;  // top-right of the tip
constexpr uint32_t ANCHOR_ROW_RIGHT = 5;   // bottom-right of the row
constexpr uint32_t ANCHOR_TIP_LEFT = 10;   // top-left of the tip

bool IsDetail(FrameId row) {
    return FrameTestStyles(row, VN_ITEM_STYLE_DETAIL) != 0;
}

// The row's item as the item client knows it; 0 for none or one it has
// forgotten (server ids are not trusted to name a live item).
uint32_t KnownItem(const VnItem *row) {
    return row->itemId && ItemCliValidate(row->itemId) ? row->itemId : 0;
}

// The marker needs an item that lies in an inventory and also sits in an equip slot or a weapon
// set. A worn, carried item gives 0x2 | 0x40 = 0x42; stock without an inventory id stays at 0x2.
uint32_t ImageFlags(const VnItem *row) {
    uint32_t flags = VN_ITEM_IMAGE_PLAIN;
    const uint32_t item = KnownItem(row);
    if (item && ItemCliItemGetInventoryId(item) &&
        (ItemCliItemGetEquippedSlot(item) != ITEM_EQUIP_SLOT_NONE || ItemCliItemGetEquipSetMask(item)))
        flags |= VN_ITEM_IMAGE_EQUIPPED;
    return flags;
}

void RefreshImageFlags(const VnItem *row) {
    if (const FrameId image = FrameGetChild(row->frame, VN_ITEM_CHILD_IMAGE))
        FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_STYLE, FrameMsgFromValue(int32_t(ImageFlags(row))), nullptr);
}

// The side depends on the row's centre, not its edge. With a root 1000 wide, a centre at 700 hangs
// the tip to the left; one at 500 or less hangs it to the right.
void PlaceTooltip(FrameId row) {
    const FrameRect r = FrameGetFrameRect(row);
    const FramePoint centre = FrameMapPoint(row, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
    if (centre.x > FrameGetRootSize().w / 2)
        FrameSetTooltipPlacement(row, ANCHOR_ROW_LEFT, ANCHOR_TIP_RIGHT, {0, 0});
    else
        FrameSetTooltipPlacement(row, ANCHOR_ROW_RIGHT, ANCHOR_TIP_LEFT, {0, 0});
}

// A mark-up text takes no empty coded text: nothing shows as string 0.
void ShowText(FrameId text, const std::u16string &coded) {
    if (text)
        CtlTextMlSetCodedText(text, coded.empty() ? TextEncodeId(0) : coded.c_str());
}

// Attaching comes before the children because VnItemCreateChildren may already show an item
// through the record's virtual methods. Derived procedures repeat these steps with their own
// record type.
void Create(const FrameMsgHdr *hdr, const void *msg) {
    ASSERTMSG(hdr->param, "hdr.param");
    VnItem *row = new VnItem(hdr->frameId);
    VnItemAttach(hdr, row);
    VnItemCreateChildren(row, hdr, msg);
}

}  // namespace

void VnItem::AdjustShowFlags(uint32_t *showFlags) {
    ASSERTMSG(showFlags, "showFlags");
}

void VnItem::UpdateText(uint32_t) {
    RefreshImageFlags(this);
    // A quantity of 0 means the item's own count; any other value adds bit 0x2, turning 0x4D into
    // 0x4F.
    const uint32_t defaults = quantity ? VN_ITEM_SHOW_QUANTITY : VN_ITEM_SHOW_DEFAULT;
    uint32_t flags = defaults;
    AdjustShowFlags(&flags);
    // For an unknown item both strings stay empty, so the name falls back to text 0 and the detail
    // description to text 1.
    const uint32_t item = KnownItem(this);
    std::u16string name, desc;
    if (item)
        ItemCliItemGetNameAndDesc(item, flags, quantity, 0, &name, &desc);
    ShowText(FrameGetChild(frame, VN_ITEM_CHILD_NAME), name);
    if (!IsDetail(frame))
        return;
    // Adjusted flags are meant for the name only. If a derived kind clears 0x40, flags become 0x0D
    // and the description is fetched again with 0x4D; with equal flags the first result is kept.
    if (item && flags != defaults)
        desc = ItemCliItemGetDescription(item, defaults, 0);
    const FrameId view = FrameGetChild(frame, VN_ITEM_CHILD_DESC);
    const FrameId page = view ? CtlViewGetPage(view) : 0;
    if (page)
        CtlTextMlSetCodedText(page, desc.empty() ? TextEncodeId(VN_ITEM_TEXT_NO_DESC) : desc.c_str());
}

void VnItem::SetTooltip() {
    const GmTipItemParam tip{itemId, TIP_SHOW_ALL};
    FrameSetTooltip(frame, 0, GmTipItemProc, &tip, sizeof(tip));
}

void VnItemAttach(const FrameMsgHdr *hdr, VnItem *row) {
    ASSERTMSG(hdr->param, "hdr.param");
    // Overwriting a filled slot would lose the earlier record, since destroy deletes only what the
    // slot holds.
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    *hdr->param = reinterpret_cast<uintptr_t>(row);
}

// Null when the message carries no class slot and also when the slot is empty, as it is after
// destroy.
VnItem *VnItemFromHdr(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<VnItem *>(*hdr->param) : nullptr;
}

void VnItemCreateChildren(VnItem *row, const FrameMsgHdr *hdr, const void *createMsg) {
    const FrameId id = row->frame;
    // Registered even for a row made without an item, so that one set later is followed too; the
    // handlers compare ids.
    FrameRegisterMsg(id, VN_ITEM_MSG_ITEM_CHANGED);
    FrameRegisterMsg(id, VN_ITEM_MSG_ICON_REBUILT);
    const bool detail = (hdr->styles & VN_ITEM_STYLE_DETAIL) != 0;

    const GmCtlItemImageCreate image{VN_ITEM_IMAGE_PLAIN, 0, 0, GM_CTL_ITEM_TYPE_ITEM};
    FrameCreate(id, CHILD_STYLES, VN_ITEM_CHILD_IMAGE, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image),
                u"ImgItem");
    const FrameId selection = FrameCreate(id, CHILD_STYLES, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, 0,
                                          u"Selection");
    FrameSetLayer(selection, -1);
    if (detail) {
        // The description is a mark-up text living as the view's page, which is why UpdateText
        // reaches it through CtlViewGetPage.
        const CtlViewChild page{DESC_PAGE_STYLES, CtlTextMlProc, 0};
        FrameCreate(id, DESC_VIEW_STYLES, VN_ITEM_CHILD_DESC, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                    u"TxtDesc");
    }
    const FrameId name = FrameCreate(id, CHILD_STYLES, VN_ITEM_CHILD_NAME, CtlTextMlProc, 0, u"TxtName");
    FrameSetMouseFlags(name, 0, ~0u);
    CtlSendMsg80Arg(name, NAME_LAYOUT);
    if (detail)
        FrameSetTextStyle(name, DETAIL_TEXT_STYLE);
    if (hdr->styles & VN_ITEM_STYLE_FORM)
        FrameSetForm(id, detail ? u"VnItem-Detail" : u"VnItem");

    // Two steps lead to the id: the message data holds the create param, and that param points to
    // the record. A null at either step, or an id of 0, leaves the row empty and UpdateText
    // uncalled.
    const uintptr_t param = createMsg ? *static_cast<const uintptr_t *>(createMsg) : 0;
    const auto *item = reinterpret_cast<const uint32_t *>(param);
    if (item && *item)
        VnItemSetItem(row, item);
}

void VnItemSetItem(VnItem *row, const uint32_t *itemId) {
    ASSERTMSG(itemId, "itemId");
    // Stored before anything else, because the tooltip and UpdateText read it from the record. An
    // id the client does not know is kept as well, and an earlier quantity stays in force.
    row->itemId = *itemId;
    if (const FrameId image = FrameGetChild(row->frame, VN_ITEM_CHILD_IMAGE)) {
        const GmCtlItemImageSet set{0, row->itemId, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(image, GM_CTL_ITEM_MSG_SET, &set, nullptr);
    }
    if (!IsDetail(row->frame))
        row->SetTooltip();
    row->UpdateText(1);
}

int32_t VnItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Handled ahead of the record lookup, as the slot is still empty at this point.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        Create(hdr, msg);
        return FrameDefProc(hdr, msg, out);
    }
    VnItem *row = VnItemFromHdr(hdr);
    if (!row)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        // The record may be a derived kind; the virtual destructor makes deleting it through the
        // base pointer correct.
        delete row;
        *hdr->param = 0;
        break;
    case VN_ITEM_MSG_UNSELECT:
    case VN_ITEM_MSG_SELECT:
        if (const FrameId selection = FrameGetChild(hdr->frameId, VN_ITEM_CHILD_SELECTION))
            CtlSendMsg71Arg(selection, hdr->msgId == VN_ITEM_MSG_SELECT ? 1 : 0);
        return 0;
    case VN_ITEM_MSG_FORGET:
        // The children keep showing the old item, but later notices no longer match and the get
        // messages answer 0.
        row->itemId = 0;
        return 0;
    case VN_ITEM_MSG_GET_INFO:
        ASSERTMSG(out, "itemInfo");
        if (out)
            *static_cast<uint32_t *>(out) = row->itemId;
        return 0;
    case VN_ITEM_MSG_GET_ITEM:
        ASSERTMSG(out, "itemId");
        if (out)
            *static_cast<uint32_t *>(out) = row->itemId;
        return 0;
    case VN_ITEM_MSG_SET_ITEM:
        if (msg)
            VnItemSetItem(row, static_cast<const uint32_t *>(msg));
        return 0;
    case VN_ITEM_MSG_SET_QUANTITY: {
        // The number travels in the data pointer itself, so a null pointer means quantity 0.
        const auto quantity = uint32_t(reinterpret_cast<uintptr_t>(msg));
        if (quantity != row->quantity) {
            row->quantity = quantity;
            row->UpdateText(0);
        }
        return 0;
    }
    case VN_ITEM_MSG_ITEM_CHANGED:
        // The test for a non-zero row id keeps a notice about item 0 from matching an empty row.
        if (msg && row->itemId && *static_cast<const uint32_t *>(msg) == row->itemId)
            row->UpdateText(0);
        break;
    case VN_ITEM_MSG_ICON_REBUILT:
        if (row->itemId && msg && *static_cast<const uint32_t *>(msg) == row->itemId) {
            // Only the flags and the picture are renewed here; the texts stay as they are.
            RefreshImageFlags(row);
            if (const FrameId image = FrameGetChild(hdr->frameId, VN_ITEM_CHILD_IMAGE))
                FrameInvalidate(image);
        }
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // Bit 0 of the flag tells a double click from a single press; other buttons get default
        // handling only.
        if (mouse && mouse->button == 0)
            FrameNotifyParent(hdr->frameId, (mouse->flag & 1) ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_PRESSED,
                              0, 0);
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        if (!IsDetail(hdr->frameId)) {
            if (const FrameId selection = FrameGetChild(hdr->frameId, VN_ITEM_CHILD_SELECTION))
                FrameSendMsg(selection, GM_CTL_SELECTION_MSG_HOVER, msg, nullptr);
        }
        break;
    case FRAME_MSG_MOVED:
        // The tooltip side depends on the row's place on screen, so it is chosen again after each
        // move.
        if (!IsDetail(hdr->frameId))
            PlaceTooltip(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
