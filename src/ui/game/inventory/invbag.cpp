/*
 * Runs the view of one bag: a grid of slot child frames that mirrors a list of item ids. Creation
 * attaches a heap record to the frame, fills the list from the item client and makes one slot per
 * position; later item and trade messages update the list or the slots. Slot notifications go the
 * other way and become broadcasts, item commands or a targeting cursor. Measuring and layout share
 * one grid calculation, so both must be given the same styles and preceding position count. The
 * record lives until the frame's destroy message.
 */
#include "ui/game/inventory/invbag.h"

#include <algorithm>
#include <vector>

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliplayer.h"
#include "const/tool/constitemcolor.h"
#include "const/programmer/constkey.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itcliname.h"
#include "trade/cli/trdcliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/inventory/invslot.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t CHILD_STYLES = 0x300;
constexpr uint32_t SLOT_FLAGS = INV_SLOT_FLAG_BAG_LOOSE | INV_SLOT_FLAG_ITEMS | INV_SLOT_FLAG_NO_EQUIPPED |
                                INV_SLOT_FLAG_COUNT;
// Added to the grid's width, and to its height unless the view is continuous.
constexpr float FRAME_EXTRA = 6;
constexpr uint32_t NAME_SHOW_FLAGS = 2;

constexpr uint32_t UI_MSG_TRADE_OFFERED = 0x10000102;
constexpr uint32_t UI_MSG_TRADE_WITHDRAWN = 0x10000103;
constexpr uint32_t UI_MSG_PREF_CHANGED = 0x1000013f;
constexpr uint32_t PREF_FLAG_TINT = 88;
// Create registers the view for these ids and OnUiMsg handles them; a new id needs both an entry
// here and a case there.
constexpr uint32_t WATCHED[] = {UI_MSG_ITEM_BAG_COMPACTED,  UI_MSG_ITEM_BAGS_SWAPPED,   UI_MSG_ITEM_BAG_REMOVED,
                                UI_MSG_ITEM_BAG_RESIZED,    UI_MSG_ITEM_BAG_ITEM_ADDED, UI_MSG_ITEM_BAG_ITEM_REMOVED,
                                UI_MSG_TRADE_OFFERED,       UI_MSG_TRADE_WITHDRAWN,     UI_MSG_ITEM_CHANGED,
                                UI_MSG_PREF_CHANGED};

// Item types and tool kinds of the use table.
constexpr uint32_t TYPE_TOOL21 = 21;
// Item types that are used at once, without choosing a target.
constexpr uint32_t TYPES_USED[] = {9, 31, 33, 34, 43};
constexpr uint32_t TOOL_IDENTIFY = 1;
// Tool kinds that start salvage targeting; they set no overlay picture.
constexpr uint32_t TOOL_SALVAGE[] = {2, 3, 6};
constexpr uint32_t TOOL_USED = 7;
constexpr uint32_t SOUND_USE = 91608;
constexpr uint32_t OVERLAY_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_ENABLE_MODIFICATION;

// One record per view, owned by the frame through its param. Entry p of positions is the item id
// at bag position p, 0 when empty, and belongs to the child with code p +
// INV_BAG_CHILD_FIRST_SLOT. A bagSlot of ITEM_BAG_SLOTS means no valid bag was given.
struct Bag {
    uint32_t bagSlot = ITEM_BAG_SLOTS;
    FrameId frame = 0;
    std::vector<uint32_t> positions;
};

// Null before Create has stored the record and again after the destroy message, so callers must
// test it.
Bag *Get(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<Bag *>(*hdr->param) : nullptr;
}

// The record asked of a view from outside its procedure.
constexpr uint32_t MSG_GET_RECORD = 90;

// The record comes back through the out pointer and stays null if the frame does not answer. Check
// the frame's class first, as the message number has its meaning only in InvBagProc.
Bag *FromFrame(FrameId frame) {
    Bag *b = nullptr;
    FrameSendMsg(frame, MSG_GET_RECORD, nullptr, &b);
    return b;
}

const uint32_t *Words(const void *msg) {
    return static_cast<const uint32_t *>(msg);
}

FrameId SlotOf(const Bag *b, uint32_t position) {
    return FrameGetChild(b->frame, int32_t(position) + INV_BAG_CHILD_FIRST_SLOT);
}

// Pushes one list entry to its slot frame. A position without a frame or past the list is ignored,
// so callers may refresh while the two differ.
void RefreshSlot(const Bag *b, uint32_t position) {
    const FrameId slot = SlotOf(b, position);
    if (!slot || position >= b->positions.size())
        return;
    const uint32_t item = b->positions[position];
    uint32_t flags = SLOT_FLAGS;
    // An empty position or an unknown item keeps the plain flags; the equip set is asked only of
    // an item that validates.
    if (item && ItemCliValidate(item) && ItemCliItemGetEquipSetMask(item))
        flags |= INV_SLOT_FLAG_SET_A;
    FrameSendMsg(slot, INV_SLOT_MSG_FLAGS, FrameMsgFromValue(int32_t(flags)), nullptr);
    FrameSendMsg(slot, INV_SLOT_MSG_ITEM, FrameMsgFromValue(int32_t(item)), nullptr);
}

// Touches the list only. Follow it with RefreshAll when the number of positions is the same, or
// with new slots when it may have changed.
void ReadPositions(Bag *b) {
    b->positions.clear();
    ItemCliBagGetItems(b->bagSlot, &b->positions);
}

// Expects that no slot children exist yet: Create calls it on a new frame, Rebuild after
// destroying the old slots.
void MakeSlots(Bag *b) {
    for (uint32_t p = 0; p < b->positions.size(); ++p) {
        InvSlotCreate(b->frame, int32_t(p) + INV_BAG_CHILD_FIRST_SLOT, CHILD_STYLES);
        RefreshSlot(b, p);
    }
}

void RefreshAll(const Bag *b) {
    for (uint32_t p = 0; p < b->positions.size(); ++p)
        RefreshSlot(b, p);
}

// Runs at creation and again after a key remap, so the hotkey shown follows the current binding.
void SetTitle(const Bag *b) {
    if (b->bagSlot > ITEM_BAG_SLOT_BASIC_LAST)
        return;
    const uint32_t bagItem = ItemCliGetBagItemId(b->bagSlot);
    // Without the item's details the title is left as it was.
    if (bagItem && ItemCliValidate(bagItem) && ItemCliItemIsDetailHigh(bagItem)) {
        const std::u16string name = ItemCliItemGetName(bagItem, NAME_SHOW_FLAGS, 1);
        FrameSetTitle(b->frame, name.c_str());
    }
    uint32_t index = 0, osKey = 0;
    // Bag slots 0 to 3 map to key actions 178 to 181, so slot 2 looks up 180; other bags, or an
    // unbound action, get no hotkey.
    if (b->bagSlot < 4 && FrameKeyFindOsKey(178 + b->bagSlot, &index, &osKey))
        FrameSetTitleHotkey(b->frame, ConstKeyGetName(osKey));
}

// The bags before this one hold the positions a continued row starts after.
uint32_t PositionsBefore(uint32_t bagSlot) {
    // With counts of 20, 5 and 10 in slots 0 to 2, bag slot 2 gives 25. The second bound keeps an
    // invalid bag slot from asking past the last bag.
    uint32_t sum = 0;
    for (uint32_t s = 0; s < bagSlot && s < ITEM_BAG_SLOTS; ++s)
        sum += ItemCliGetBagSlotCount(s);
    return sum;
}

// A changed position count needs new slot frames, not just a refresh. The old ones go first
// because the new ones reuse their child codes.
void Rebuild(Bag *b) {
    ReadPositions(b);
    // Slot codes are consecutive, so the first code without a child ends the search.
    for (int32_t code = INV_BAG_CHILD_FIRST_SLOT;; ++code) {
        const FrameId child = FrameGetChild(b->frame, code);
        if (!child)
            break;
        FrameDestroy(child);
    }
    MakeSlots(b);
    FrameInvalidateLayout(b->frame);
    // The parent is told last, when the new slots exist and it can measure the view again.
    FrameNotifyParent(b->frame, INV_BAG_NOTIFY_RESIZED, 0, 0);
}

// Marks each slot that holds the item. Item 0 is skipped because it would match every empty
// position.
void SetInUse(const Bag *b, uint32_t item, bool inUse) {
    for (uint32_t p = 0; p < b->positions.size(); ++p)
        if (item && b->positions[p] == item)
            if (const FrameId slot = SlotOf(b, p))
                FrameSendMsg(slot, INV_SLOT_MSG_IN_USE, FrameMsgFromValue(inUse ? 1 : 0), nullptr);
}

// Sends no item command itself; whoever handles the broadcast carries out the move. The position
// may be INV_SLOT_ANY when the drop was on the bag rather than on a slot.
void MoveHere(const Bag *b, uint32_t item, uint32_t position, uint32_t shift) {
    if (!item || !ItemCliValidate(item)) {
        LogMsgA(2, "Bag move dropped: item %u does not exist", item);
        return;
    }
    // Shift counts only for a stack of two or more: with quantity 1 the last field is 0 even when
    // shift is held.
    const InvMoveToBag move{item, b->bagSlot, position, shift && ItemCliGetItemQuantity(item) >= 2 ? 1u : 0u};
    FrameBroadcastMsg(INV_UI_MSG_MOVE_TO_BAG, &move, nullptr);
}

void Equip(uint32_t item) {
    uint32_t agent = 0;
    // A listener may name the agent to equip; if none does, the value stays 0 and the controlled
    // agent is taken.
    FrameBroadcastMsg(INV_UI_MSG_WHO_EQUIPS, nullptr, &agent);
    if (!agent)
        agent = CharCliAgentGetControlled();
    const InvUseOnAgent use{item, agent};
    FrameBroadcastMsg(INV_UI_MSG_USE_ON_AGENT, &use, nullptr);
}

void DoubleClick(Bag *b, uint32_t position) {
    if (position >= b->positions.size())
        return;
    const uint32_t item = b->positions[position];
    if (!item || !ItemCliValidate(item))
        return;
    const ItemCliData *d = ItemCliGetItemData(item);
    // The order decides for items that fit several cases: a usable item is used even if it could
    // also be equipped, and a bag is equipped as a bag only when neither earlier test holds.
    if (d->flags & INV_ITEM_FLAG_USABLE)
        InvBagUseItem(b->frame, item);
    else if (InvSlotItemEquippable(item))
        Equip(item);
    else if (d->type == ITEM_TYPE_BAG)
        ItemCliBagEquip(item, uint32_t(ITEM_BAG_SLOT_ANY));
}

// Turns a slot's child code back into a bag position. Where param1 carries a record it is an
// address, and null is skipped.
void SlotNotify(Bag *b, const FrameMsgNotify *n) {
    const int32_t code = n->childCode - INV_BAG_CHILD_FIRST_SLOT;
    // Codes below the first slot belong to other children, and casting them to unsigned would give
    // a huge position.
    if (code < 0)
        return;
    const uint32_t position = uint32_t(code);
    switch (n->notifyCode) {
    case INV_SLOT_NOTIFY_RECORD:
        // A page taken out of a book lands in this slot.
        if (const auto *record = reinterpret_cast<const InvSlotRecord *>(n->param1))
            ItemCliBookRemovePage(record->itemId, record->page, int32_t(b->bagSlot), position);
        break;
    case INV_SLOT_NOTIFY_DOUBLE:
        DoubleClick(b, position);
        break;
    case INV_SLOT_NOTIFY_DROP:
        if (const auto *drop = reinterpret_cast<const InvSlotDrop *>(n->param1))
            MoveHere(b, drop->itemId, position, drop->shift);
        break;
    case INV_SLOT_NOTIFY_DRAG_END:
        FrameNotifyParent(b->frame, INV_BAG_NOTIFY_DRAG_END, 0, 0);
        break;
    default:
        break;
    }
}

// Answers false when the view destroyed itself.
bool OnUiMsg(Bag *b, uint32_t msgId, const void *msg) {
    const uint32_t *w = Words(msg);
    if (!w)
        return true;
    switch (msgId) {
    case UI_MSG_ITEM_BAG_COMPACTED:
        // The slot frames stay and are only given their new items.
        if (w[1] == b->bagSlot) {
            ReadPositions(b);
            RefreshAll(b);
        }
        break;
    case UI_MSG_ITEM_BAGS_SWAPPED:
        if (w[1] == b->bagSlot || w[2] == b->bagSlot) {
            // The destroy handler deletes b, so nothing may use it after this call; hence the
            // immediate return.
            FrameDestroy(b->frame);
            return false;
        }
        break;
    case UI_MSG_ITEM_BAG_REMOVED:
        if (w[1] == b->bagSlot) {
            FrameDestroy(b->frame);
            return false;
        }
        break;
    case UI_MSG_ITEM_BAG_RESIZED:
        if (w[1] == b->bagSlot)
            Rebuild(b);
        break;
    case UI_MSG_ITEM_BAG_ITEM_ADDED:
    case UI_MSG_ITEM_BAG_ITEM_REMOVED: {
        // Word 1 is the item, word 2 the bag slot and word 3 the position.
        if (w[2] != b->bagSlot)
            break;
        const uint32_t position = w[3];
        // The list may be shorter than the position named by the message; writing there would run
        // past the vector.
        if (position >= b->positions.size()) {
            LogMsgA(2, "Bag view: position %u past the %zu of bag slot %u", position, b->positions.size(),
                    b->bagSlot);
            break;
        }
        // A removal stores 0, the mark of an empty position.
        b->positions[position] = msgId == UI_MSG_ITEM_BAG_ITEM_ADDED ? w[1] : 0;
        RefreshSlot(b, position);
        break;
    }
    case UI_MSG_TRADE_OFFERED:
    case UI_MSG_TRADE_WITHDRAWN:
        SetInUse(b, w[0], msgId == UI_MSG_TRADE_OFFERED);
        break;
    case UI_MSG_ITEM_CHANGED:
        // Only a view that holds the item rereads its bag. The test for 0 matters because empty
        // positions would otherwise match it.
        if (std::find(b->positions.begin(), b->positions.end(), w[0]) != b->positions.end() && w[0]) {
            ReadPositions(b);
            RefreshAll(b);
        }
        break;
    case UI_MSG_PREF_CHANGED:
        // The tint affects drawing only, so the slots are repainted and the list is kept.
        if (w[0] == PREF_FLAG_TINT)
            for (uint32_t p = 0; p < b->positions.size(); ++p)
                if (const FrameId slot = SlotOf(b, p))
                    FrameInvalidate(slot);
        break;
    default:
        break;
    }
    return true;
}

// A new reference of a targeting cursor; the dye's is a copy tinted by its
// colour (the shared picture stays untinted).
HGrTexture Overlay(uint32_t art, uint32_t dyeItem) {
    char16_t path[3];
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(art, path), OVERLAY_TEXTURE_FLAGS);
    // A failed load returns the null texture, and a cursor without a dye returns the shared
    // picture unchanged.
    if (!texture || !dyeItem)
        return texture;
    // A dye's colour is read as a dyed item's, where 0 is no colour.
    uint32_t packed = 0;
    ItemCliItemGetDyeColor(dyeItem, &packed);
    if (ConstItemColorIsIdentity(packed, ITEM_FLAG_DYED))
        return texture;
    // The original reference is closed once the copy exists, so the caller gets exactly one
    // reference to close on either path.
    HGrTexture tinted = GrTextureDuplicate(texture);
    GrTextureClose(texture);
    ConstColorShift shift{};
    ConstItemColorUnpack(packed, ITEM_FLAG_DYED, 0, &shift);
    GrTextureAdjust(tinted, shift.s[0], shift.s[1], shift.s[2], shift.s[3], shift.s[4]);
    return tinted;
}

// The order matters: the list is read before the slots are made from it, and the slots must exist
// before offered items can be marked in them.
void Create(const FrameMsgHdr *hdr, const void *msg) {
    Bag *b = new Bag;
    b->frame = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(b);
    // The payload points to the bag slot number; a missing or too large one becomes
    // ITEM_BAG_SLOTS.
    const uintptr_t param = msg ? *static_cast<const uintptr_t *>(msg) : ITEM_BAG_SLOTS;
    b->bagSlot = param < ITEM_BAG_SLOTS ? uint32_t(param) : ITEM_BAG_SLOTS;
    FrameSetMouseFlags(b->frame, 0, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_BUTTON1 | FRAME_MOUSE_BUTTON2);
    ReadPositions(b);
    MakeSlots(b);
    SetTitle(b);
    uint32_t amount = 0, offered = 0;
    const TradeItem *items = nullptr;
    // Items offered before this view opened sent their message too early for it, so the current
    // offer is read here.
    TradeCliGetOwnOffer(&amount, &offered, &items);
    for (uint32_t i = 0; i < offered && items; ++i)
        SetInUse(b, items[i].itemId, true);
    if (!(hdr->styles & INV_BAG_STYLE_NO_FRAME))
        FramePushClass(b->frame, UiCtlPanelProc, UI_CTL_PANEL_FLAG_OVERLAY);
    for (uint32_t id : WATCHED)
        FrameRegisterMsg(b->frame, id);
    // Registered apart from the list above because InvBagProc handles it directly, not OnUiMsg.
    FrameRegisterMsg(b->frame, FRAME_MSG_KEY_REMAP);
}

// Uses the width actually given, while measuring uses the maximum width; in flow style the column
// count follows whichever is passed.
void Layout(const Bag *b, uint32_t styles, float width) {
    const InvBagGrid grid = InvBagMeasureGrid(styles, width, uint32_t(b->positions.size()),
                                              (styles & INV_BAG_STYLE_CONTINUOUS) ? PositionsBefore(b->bagSlot) : 0);
    for (uint32_t p = 0; p < b->positions.size(); ++p) {
        const FrameId slot = SlotOf(b, p);
        if (!slot)
            continue;
        const FramePoint o = InvBagSlotOrigin(grid, p);
        FrameSetSize(slot, {INV_BAG_SLOT_W, INV_BAG_SLOT_H});
        FrameMoveToTopLeft(slot, o.x, o.y);
    }
}

}  // namespace

// Computes the grid without touching a frame. In continuous style a bag goes on in the row where
// the previous bags ended. With 5 columns, 7 positions before and 10 of its own, it starts in
// column 2, fills 3 cells of that row and needs 2 further rows for the other 7.
InvBagGrid InvBagMeasureGrid(uint32_t styles, float width, uint32_t positions, uint32_t before) {
    InvBagGrid g{};
    g.columns = INV_BAG_COLUMNS;
    // Flow style fits as many whole columns as the width allows, but never fewer than
    // INV_BAG_COLUMNS; a width of 0 gives that minimum.
    if (styles & INV_BAG_STYLE_FLOW)
        g.columns = std::max<uint32_t>(INV_BAG_COLUMNS, width > 0 ? uint32_t(width / INV_BAG_PITCH_X) : 0);
    const bool continuous = (styles & INV_BAG_STYLE_CONTINUOUS) != 0;
    g.firstColumn = continuous ? before % g.columns : 0;
    // A continuous view that starts a new row gets a top offset of 2, one that continues a row
    // gets 0.
    g.top = continuous ? (g.firstColumn == 0 ? 2.0f : 0.0f) : INV_BAG_MARGIN;
    // A bag that fits into the continued row needs no further rows.
    const uint32_t firstRow = g.firstColumn ? g.columns - g.firstColumn : 0;
    // The comparison keeps the unsigned subtraction from wrapping when the bag is smaller than the
    // free part of the row.
    const uint32_t rest = positions > firstRow ? positions - firstRow : 0;
    // Rounds up: with 5 columns, 7 positions give (7 + 4) / 5 = 2 rows.
    g.rows = (rest + g.columns - 1) / g.columns;
    g.width = INV_BAG_PITCH_X * float(g.columns) + FRAME_EXTRA;
    g.height = INV_BAG_PITCH_Y * float(g.rows) + (continuous ? 0 : FRAME_EXTRA);
    // Also reached by a bag with items that all fit into the continued row, not only by an empty
    // one.
    if (!g.rows)
        g.height = 1;
    return g;
}

// With 5 columns and first column 2, position 2 is cell 4, the end of row 0, and position 3 is
// cell 5, the start of row 1.
FramePoint InvBagSlotOrigin(const InvBagGrid &grid, uint32_t position) {
    const uint32_t cell = position + grid.firstColumn;
    const uint32_t column = cell % grid.columns, row = cell / grid.columns;
    // A continued first row sits at the very top, the next rows below it.
    const float top = grid.firstColumn ? 0.0f : grid.top;
    return {INV_BAG_MARGIN + INV_BAG_PITCH_X * float(column), top + INV_BAG_PITCH_Y * float(row)};
}

// Either uses the item at once or makes its slot start targeting. An item that is not in this
// view's list is ignored.
void InvBagUseItem(FrameId bagView, uint32_t itemId) {
    const Bag *b = bagView && FrameHasClass(bagView, InvBagProc) ? FromFrame(bagView) : nullptr;
    if (!b || !itemId || !ItemCliValidate(itemId))
        return;
    uint32_t position = uint32_t(b->positions.size());
    // Searches from the end. With no match the last decrement wraps 0 to the largest uint32_t,
    // which the size check below turns into a return.
    while (position-- > 0)
        if (b->positions[position] == itemId)
            break;
    if (position >= b->positions.size())
        return;
    const ItemCliData *d = ItemCliGetItemData(itemId);
    InvSlotTarget target{0, nullptr};
    uint32_t overlay = 0;
    bool sound = false;
    switch (d->type) {
    case ITEM_TYPE_COMPONENT:
        target.kind = INV_DRAG_UPGRADE;
        overlay = INV_BAG_ART_OVERLAY_A;
        break;
    case INV_ITEM_TYPE_DYE:
        target.kind = INV_DRAG_DYE;
        overlay = INV_BAG_ART_OVERLAY_B;
        sound = true;
        break;
    case TYPE_TOOL21:
        target.kind = INV_DRAG_TOOL21;
        overlay = INV_BAG_ART_OVERLAY_B;
        break;
    case INV_ITEM_TYPE_TOOL: {
        // The tool kind read below is part of the details, so the use is refused until they have
        // arrived.
        if (!ItemCliItemIsDetailHigh(itemId)) {
            LogMsgA(2, "Item use refused: tool item %u has no details yet", itemId);
            return;
        }
        const uint32_t tool = ItemCliItemGetModifier606(itemId);
        sound = true;
        if (tool == INV_TOOL_NONE) {
            // The kind is server data: an item of this type without one is refused.
            LogMsgA(2, "Item use refused: tool item %u has no tool kind", itemId);
            return;
        }
        // Returns before the sound is played, unlike the targeting kinds.
        if (tool == TOOL_USED) {
            ItemCliItemUse(itemId);
            return;
        }
        if (tool == TOOL_IDENTIFY) {
            target.kind = INV_DRAG_IDENTIFY;
            overlay = INV_BAG_ART_OVERLAY_C;
        } else if (std::find(std::begin(TOOL_SALVAGE), std::end(TOOL_SALVAGE), tool) != std::end(TOOL_SALVAGE)) {
            target.kind = INV_DRAG_SALVAGE;
        } else {
            // Any other kind also targets as identify, but with a different overlay picture.
            target.kind = INV_DRAG_IDENTIFY;
            overlay = INV_BAG_ART_OVERLAY_A;
        }
        break;
    }
    // No target is needed here: listed types are used directly and all others do nothing.
    default:
        if (std::find(std::begin(TYPES_USED), std::end(TYPES_USED), d->type) != std::end(TYPES_USED))
            ItemCliItemUse(itemId);
        return;
    }
    if (sound) {
        char16_t path[3];
        UiPlaySound(UiArtPath(SOUND_USE, path), 0);
    }
    // Only a dye passes its item id, as only its overlay is tinted.
    if (overlay)
        target.overlay = Overlay(overlay, d->type == INV_ITEM_TYPE_DYE ? itemId : 0);
    if (const FrameId slot = SlotOf(b, position))
        FrameSendMsg(slot, INV_SLOT_MSG_TARGET, &target, nullptr);
    // Closes the reference taken by Overlay, even when there was no slot to send it to.
    if (target.overlay)
        GrTextureClose(target.overlay);
}

// Creation is handled first because there is no record yet; any other message without a record
// goes to the default procedure.
int32_t InvBagProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        Create(hdr, msg);
        return FrameDefProc(hdr, msg, out);
    }
    Bag *b = Get(hdr);
    if (!b)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // Continuous views paint no background of their own.
        if (paint && (paint->layers & 1u) && !(hdr->styles & INV_BAG_STYLE_CONTINUOUS))
            UiCtlDrawNineGrid(b->frame, paint->frame, INV_BAG_ART_BACK, 32, 32, 0);
        break;
    }
    case FRAME_MSG_DESTROY:
        // Clearing the param makes Get answer null for messages that still arrive after the
        // destroy.
        delete b;
        *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            SlotNotify(b, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        if (msg)
            Layout(b, hdr->styles, static_cast<const FrameMsgSize *>(msg)->width);
        break;
    // Must pass the same preceding count as Layout, or the measured height would not fit the rows
    // laid out.
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        if (!m || !m->size)
            break;
        const InvBagGrid g = InvBagMeasureGrid(hdr->styles, m->maxWidth, uint32_t(b->positions.size()),
                                               (hdr->styles & INV_BAG_STYLE_CONTINUOUS) ? PositionsBefore(b->bagSlot)
                                                                                        : 0);
        m->size[0] = g.width;
        m->size[1] = g.height;
        return 0;
    }
    case MSG_GET_RECORD:
        if (out)
            *static_cast<Bag **>(out) = b;
        return 0;
    case FRAME_MSG_KEY_REMAP:
        SetTitle(b);
        break;
    // The drop names no slot, so the position is left open.
    case INV_BAG_MSG_MOVE_HERE:
        if (const auto *drop = static_cast<const InvSlotDrop *>(msg))
            MoveHere(b, drop->itemId, INV_SLOT_ANY, drop->shift);
        return 0;
    default:
        // Ids from 0x10000000 up are UI messages. OnUiMsg may have destroyed the view, so b is not
        // used again and the default procedure is not called.
        if (hdr->msgId >= 0x10000000) {
            OnUiMsg(b, hdr->msgId, msg);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
