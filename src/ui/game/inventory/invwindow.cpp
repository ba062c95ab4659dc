/*
 * Runs the inventory window, its bag bar and the trash as three frame procedures. The bar reports
 * clicks, hovers and drops on its buttons; the window decides which bag is open, creates or shows
 * that bag's view and tells the bar which button to mark. Window and bar each keep a heap object
 * in their frame's param slot, stored on creation and freed on destruction, while the trash keeps
 * only an item id on its question box. Bag slots double as child codes, both for the window's bag
 * views and for the bar's buttons. Sizing stacks the window's children from top to bottom and
 * makes the result its least size.
 */
#include "ui/game/inventory/invwindow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itcliname.h"
#include "pref/prapi.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/items/gmitem.h"
#include "ui/game/agents/gmroster.h"
#include "ui/game/inventory/invbag.h"
#include "ui/game/inventory/invequip.h"
#include "ui/game/inventory/invslot.h"

namespace {

constexpr uint32_t CHILD_STYLES = 0x300;
constexpr uint32_t BAG_VIEW_STYLES = 0x300;
// A preference value that, like 0, means no bag to reopen. Other values are the bag slot plus one.
constexpr uint32_t PREF_NONE = 22;
constexpr uint32_t TEXT_TITLE = 849;
constexpr uint32_t TEXT_TITLE_AGENT = 51772;
constexpr int32_t ACCEPT_WINDOW = 5;

// Layout gaps.
constexpr float GAP_ROSTER = 2;
constexpr float GAP_BAGS = 5;
constexpr float GAP_BAG = 8;

// Bag bar: background kinds of buttons 0-4 and of the open bag's button.
constexpr uint32_t BUTTON_BACKGROUND[INV_BAGS_BUTTONS] = {10, 12, 11, 11, 12};
constexpr uint32_t BUTTON_FLAGS = INV_SLOT_FLAG_BAG_LOOSE | INV_SLOT_FLAG_BAG_MOUNTED | INV_SLOT_FLAG_ITEMS;
constexpr const char16_t *BUTTON_NAMES[INV_BAGS_BUTTONS] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4", u"Slot5"};
// BarUiMsg reads the second word of these messages as a bag slot, and for a swap the third word
// too, so an id added here must follow that layout.
constexpr uint32_t BAR_WATCHED[] = {UI_MSG_ITEM_BAG_ADDED, UI_MSG_ITEM_BAGS_SWAPPED, UI_MSG_ITEM_BAG_REMOVED};

// Trash.
constexpr int32_t ACCEPT_TRASH = 4;
constexpr int32_t CHILD_TRASH_BOX = 1;
constexpr uint32_t TEXT_TRASH_ASK = 793;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr float TRASH_SIDE = 32;

// ------------------------------------------------------------------ window
struct Window {
    // The slot of the open bag, also the child code of its view. While a drag is under way, hidden
    // views of other slots may exist beside it.
    uint32_t openBag = INVENTORY_BAG_NONE;
    FrameId frame = 0;
};

// Gives null until creation has stored the object and again after destruction has zeroed the slot;
// InventoryProc then falls back to the default handling.
Window *GetWindow(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<Window *>(*hdr->param) : nullptr;
}

uint32_t Value(const void *msg) {
    return uint32_t(FrameMsgValue(msg));
}

// Asks the parent each time instead of keeping a copy. The parent answers by writing through the
// passed address, which is valid only during the call; without an answer the result is false.
bool AllBagsOpen(const Window *w) {
    uint32_t open = 0;
    FrameNotifyParent(w->frame, INVENTORY_NOTIFY_ASK_ALL_BAGS, reinterpret_cast<intptr_t>(&open), 0);
    return open != 0;
}

// The range test comes first, so slots beyond the basic ones count as having no bag and the item
// client is not asked about them.
bool HasBag(uint32_t bagSlot) {
    return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST && ItemCliGetBagId(bagSlot) != 0;
}

// Has to follow each change of openBag, since both the marked button in the bar and the window's
// height depend on it.
void Relayout(const Window *w) {
    if (const FrameId bar = FrameGetChild(w->frame, INVENTORY_CHILD_BAGS))
        FrameSendMsg(bar, INV_BAGS_MSG_OPEN_BAG, FrameMsgFromValue(int32_t(w->openBag)), nullptr);
    FrameInvalidateLayout(w->frame);
    FrameInvalidateSize(w->frame);
}

// Clears away the views that hovering left hidden during a drag; keepOpen spares the one of the
// open bag.
void DestroyBagViews(const Window *w, bool keepOpen) {
    for (uint32_t s = 0; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s) {
        if (keepOpen && s == w->openBag)
            continue;
        if (const FrameId view = FrameGetChild(w->frame, int32_t(s)))
            FrameDestroy(view);
    }
}

// Works as a toggle: choosing the open slot closes it, and choosing another switches to it.
// OpenBag is the variant that leaves an open bag open.
void SelectBag(Window *w, uint32_t bagSlot) {
    if (w->openBag != INVENTORY_BAG_NONE)
        if (const FrameId view = FrameGetChild(w->frame, int32_t(w->openBag)))
            FrameDestroy(view);
    // Tested after the old view is gone, so a request for a slot without a bag also closes the bag
    // that was open.
    if (bagSlot == w->openBag || !HasBag(bagSlot)) {
        w->openBag = INVENTORY_BAG_NONE;
        Relayout(w);
        return;
    }
    w->openBag = bagSlot;
    Relayout(w);
    // A hidden view from an earlier hover may still exist for this slot. It is shown again instead
    // of creating a second child with the same code.
    if (const FrameId view = FrameGetChild(w->frame, int32_t(bagSlot)))
        FrameShow(view, 1);
    else
        FrameCreate(w->frame, BAG_VIEW_STYLES, int32_t(bagSlot), InvBagProc, bagSlot, nullptr);
    FrameNotifyParent(w->frame, INVENTORY_NOTIFY_BAG_OPENED, bagSlot, 0);
    // Stored plus one so that 0 can mean none: slot 2 is kept as 3. Closing a bag does not write
    // here, so the last opened one stays remembered.
    PrefSetValue(INVENTORY_PREF_LAST_BAG, bagSlot + 1);
}

void OpenBag(Window *w, uint32_t bagSlot) {
    if (bagSlot != w->openBag)
        SelectBag(w, bagSlot);
}

void SetAgent(Window *w, uint32_t agent) {
    if (const FrameId panel = FrameGetChild(w->frame, INVENTORY_CHILD_EQUIPMENT))
        FrameSendMsg(panel, INV_EQUIP_MSG_SHOW_AGENT, FrameMsgFromValue(int32_t(agent)), nullptr);
    // Agent 0, or an agent with a missing or empty name, gets the plain title.
    const char16_t *name = agent ? CharCliAgentGetName(agent) : nullptr;
    if (name && *name) {
        FrameSetTitle(w->frame, TextEncode(TEXT_TITLE_AGENT, TEXT_PARAM_CODED1, TextEncodeId(TEXT_TITLE),
                                           TEXT_PARAM_CODED1 + 1, name, TEXT_PARAM_NONE));
    } else {
        FrameSetTitle(w->frame, TextEncodeId(TEXT_TITLE));
    }
}

void CreateWindow(const FrameMsgHdr *hdr) {
    // The object goes into the param slot before the children are created, so a notification sent
    // during their creation already finds it.
    Window *w = new Window;
    w->frame = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(w);
    FrameSetMouseFlags(w->frame, FRAME_MOUSE_DROP_TARGET, 0);
    FrameCreate(w->frame, CHILD_STYLES, INVENTORY_CHILD_BAGS, InvBagsProc, 0, u"Bags");
    FrameCreate(w->frame, CHILD_STYLES, INVENTORY_CHILD_EQUIPMENT, InvEquipmentProc, 0, u"Equipment");
    FrameCreate(w->frame, CHILD_STYLES, INVENTORY_CHILD_BAR, UiCtlBarProc, 0, u"Bar");
    const FrameId roster = FrameCreate(w->frame, CHILD_STYLES, INVENTORY_CHILD_ROSTER, GmPosseRosterProc, 0,
                                       u"Roster");

    const uint32_t remembered = PrefGetValue(INVENTORY_PREF_LAST_BAG);
    const bool allBags = AllBagsOpen(w);
    // A remembered 3 opens slot 2, while 0 and 22 open nothing. With all bags open the preference
    // is passed over and the last basic bag is opened instead.
    if (remembered && remembered != PREF_NONE && !allBags)
        OpenBag(w, remembered - 1);
    else if (allBags)
        OpenBag(w, ITEM_BAG_SLOT_BASIC_LAST);

    // Stays 0 when the roster is missing or gives no selection, which SetAgent accepts.
    uint32_t agent = 0;
    if (roster)
        FrameSendMsg(roster, GM_POSSE_MSG_GET_SELECTION, nullptr, &agent);
    SetAgent(w, agent);
    for (uint32_t k = 0; k < INVENTORY_KEY_BAGS; ++k)
        FrameRegisterKey(w->frame, INVENTORY_KEY_BAG_FIRST + k, FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterMsg(w->frame, UI_MSG_ITEM_BAGS_SWAPPED);
    FrameRegisterMsg(w->frame, UI_MSG_ITEM_BAG_REMOVED);
}

void ChildNotify(Window *w, const FrameMsgNotify *n) {
    const int32_t code = n->childCode;
    // Bag views are recognised by their code alone. The fixed children need codes outside this
    // range, or this branch would swallow their notifications.
    if (code >= 0 && code <= int32_t(ITEM_BAG_SLOT_BASIC_LAST)) {
        // Views were only hidden while the drag could still depend on them; now that it has ended
        // they can go.
        if (n->notifyCode == INV_BAG_NOTIFY_DRAG_END)
            DestroyBagViews(w, true);
        else if (n->notifyCode == INV_BAG_NOTIFY_RESIZED) {
            FrameInvalidateSize(w->frame);
            FrameInvalidateLayout(w->frame);
        }
        return;
    }
    switch (code) {
    case INVENTORY_CHILD_BAGS: {
        const uint32_t s = uint32_t(n->param1);
        if (n->notifyCode == INV_BAGS_NOTIFY_CLICK) {
            // The parent hears of the user's choice before the bag changes, except for the last
            // basic bag. Clicking the button of the open bag does not close it, because OpenBag
            // ignores that slot.
            if (s != ITEM_BAG_SLOT_BASIC_LAST)
                FrameNotifyParent(w->frame, INVENTORY_NOTIFY_USER_OPENED, 0, 0);
            OpenBag(w, s);
        } else if (n->notifyCode == INV_BAGS_NOTIFY_HOVER) {
            // The bag test matters here: OpenBag on a slot without a bag would close the current
            // one in the middle of a drag.
            if (s == w->openBag || !HasBag(s) || AllBagsOpen(w))
                break;
            // Hidden, not destroyed: the drag may have started in it.
            if (w->openBag != INVENTORY_BAG_NONE)
                if (const FrameId view = FrameGetChild(w->frame, int32_t(w->openBag)))
                    FrameShow(view, 0);
            // Cleared before OpenBag, because SelectBag destroys the view of whatever openBag
            // names, and that would be the view just hidden.
            w->openBag = INVENTORY_BAG_NONE;
            Relayout(w);
            OpenBag(w, s);
        }
        break;
    }
    case INVENTORY_CHILD_EQUIPMENT:
        if (n->notifyCode == INV_EQUIP_NOTIFY_EQUIP_SETS)
            FrameNotifyParent(w->frame, INVENTORY_NOTIFY_WEAPON_SETS, n->param1, n->param2);
        else if (n->notifyCode == INV_EQUIP_NOTIFY_PVP_ITEMS)
            FrameNotifyParent(w->frame, INVENTORY_NOTIFY_PVP_ITEMS, n->param1, n->param2);
        break;
    case INVENTORY_CHILD_ROSTER:
        if (n->notifyCode == GM_POSSE_NOTIFY_SELECTION)
            SetAgent(w, uint32_t(n->param1));
        break;
    default:
        break;
    }
}

// A missing child counts as zero size, so the stack closes up around it. The 10000 leaves the
// height practically unbounded.
FrameSize Preferred(FrameId child, float width) {
    return child ? FrameGetPreferredSize(child, width, 10000) : FrameSize{0, 0};
}

// The stacked children top down; with `place` they are moved there.
FrameSize Stack(const Window *w, float width, bool place) {
    const FrameId roster = FrameGetChild(w->frame, INVENTORY_CHILD_ROSTER);
    const FrameId bar = FrameGetChild(w->frame, INVENTORY_CHILD_BAR);
    const FrameId panel = FrameGetChild(w->frame, INVENTORY_CHILD_EQUIPMENT);
    const FrameId bags = FrameGetChild(w->frame, INVENTORY_CHILD_BAGS);
    const FrameId view = w->openBag != INVENTORY_BAG_NONE ? FrameGetChild(w->frame, int32_t(w->openBag)) : 0;
    // The bag bar, the equipment panel and the bar child can widen the stack beyond the given
    // width; the roster and the bag view do not, and are measured against the result. Passing
    // width 0 therefore yields the natural width.
    float used = width;
    for (FrameId f : {bags, panel, bar})
        used = std::max(used, Preferred(f, width).w);
    float y = 0;
    const FrameSize r = Preferred(roster, used);
    // Keeps its own width and is centred: 120 wide in a stack of 200 puts it at x = 40.
    if (place && roster) {
        FrameSetSize(roster, r);
        FrameMoveToTopLeft(roster, (used - r.w) / 2, y);
    }
    y += r.h + GAP_ROSTER;
    // These two are stretched to the full stack width and follow each other without a gap.
    for (FrameId f : {bar, panel}) {
        const FrameSize s = Preferred(f, used);
        if (place && f) {
            FrameSetSize(f, {used, s.h});
            FrameMoveToTopLeft(f, 0, y);
        }
        y += s.h;
    }
    y += GAP_BAGS;
    const FrameSize b = Preferred(bags, used);
    if (place && bags) {
        FrameSetSize(bags, {used, b.h});
        FrameMoveToTopLeft(bags, 0, y);
    }
    y += b.h;
    // The gap above the view counts only while a bag is open. With heights 30 for the roster, 10
    // and 200 for the next two, 40 for the bag bar and 90 for the view, the total is 30 + 2 + 10 +
    // 200 + 5 + 40 + 8 + 90 = 385.
    if (view) {
        y += GAP_BAG;
        const FrameSize v = Preferred(view, used);
        if (place) {
            FrameSetSize(view, v);
            FrameMoveToTopLeft(view, (used - v.w) / 2, y);
        }
        y += v.h;
    }
    return {used, y};
}

// A form may give the window a fixed size that leaves no room for the
// open bag: what the stack needs is the window's least size, so the
// window grows with the bag and falls back to the form's size without it.
void FitContent(const Window *w, FrameSize content) {
    const FrameRect in = FrameGetInsets(w->frame);
    // The insets are added because the stack measures content only, and rounding up keeps a
    // fraction from being cut off: 207.2 with insets of 4 and 4 becomes 216.
    FrameSetDefaultSize(w->frame, int32_t(std::ceil(content.w + in.x0 + in.x1)),
                        int32_t(std::ceil(content.h + in.y0 + in.y1)));
}

// Game-screen messages 72 and 73 carry the bag slot as the value; the
// item-gained notice the game screen passes on instead points at its
// record, whose item's bag is opened.
uint32_t BagOfRequest(const void *msg) {
    const auto value = reinterpret_cast<uintptr_t>(msg);
    // A value this small is taken as the slot itself and not as an address, so a null message
    // means slot 0.
    if (value < ITEM_BAG_SLOTS)
        return uint32_t(value);
    const uint32_t word = *static_cast<const uint32_t *>(msg);
    // The record's first word may be a slot or an item id, told apart by size alone. An id that no
    // longer validates gives no bag.
    if (word < ITEM_BAG_SLOTS)
        return word;
    return ItemCliValidate(word) ? ItemCliItemGetBagSlot(word) : INVENTORY_BAG_NONE;
}

// ---------------------------------------------------------------- bag bar
struct Bar {
    uint32_t items[INV_BAGS_BUTTONS] = {};
    FrameId frame = 0;
    uint32_t equipButton = 0;
};

Bar *GetBar(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<Bar *>(*hdr->param) : nullptr;
}

// Reads the bag item afresh from the item client instead of from a notice, so adding, removing and
// swapping can share this path.
void BarRefreshButton(Bar *b, uint32_t i) {
    const FrameId button = FrameGetChild(b->frame, int32_t(i));
    b->items[i] = ItemCliGetBagItemId(i);
    if (!button)
        return;
    FrameSendMsg(button, INV_SLOT_MSG_ITEM, FrameMsgFromValue(int32_t(b->items[i])), nullptr);
    FrameSendMsg(button, INV_SLOT_MSG_FLAGS, FrameMsgFromValue(int32_t(BUTTON_FLAGS)), nullptr);
}

// Searches the remap table backwards, from bag key code to the key that produces it. If entries 3
// and 9 both hold the code, the label is 9, the later one; without a match it is 0.
void BarKeyLabels(const Bar *b) {
    uint32_t table[FRAME_KEYS] = {};
    FrameKeyGetRemapTable(FRAME_KEYS, table);
    for (uint32_t k = 0; k < INVENTORY_KEY_BAGS; ++k) {
        uint32_t label = 0;
        for (uint32_t os = 0; os < FRAME_KEYS; ++os)
            if (table[os] == INVENTORY_KEY_BAG_FIRST + k)
                label = os;
        if (const FrameId button = FrameGetChild(b->frame, int32_t(k)))
            FrameSendMsg(button, INV_SLOT_MSG_KEY, FrameMsgFromValue(int32_t(label)), nullptr);
    }
}

// Goes over all buttons because the previously marked one is not remembered. A value that matches
// no button gives each its normal background.
void BarColour(const Bar *b, uint32_t openBag) {
    for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i)
        if (const FrameId button = FrameGetChild(b->frame, int32_t(i)))
            FrameSendMsg(button, INV_SLOT_MSG_BACKGROUND,
                         FrameMsgFromValue(int32_t(i == openBag ? INV_SLOT_BACK_OPEN_BAG : BUTTON_BACKGROUND[i])),
                         nullptr);
}

void BarCreate(const FrameMsgHdr *hdr) {
    Bar *b = new Bar;
    // Frame and param slot are set first, as BarRefreshButton below uses the frame and child
    // notifications look up the object.
    b->frame = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(b);
    for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i) {
        FrameCreate(b->frame, CHILD_STYLES, int32_t(i), InvSlotProc, 0, BUTTON_NAMES[i]);
        BarRefreshButton(b, i);
    }
    FrameCreate(b->frame, CHILD_STYLES, INV_BAGS_CHILD_TRASH, InvTrashProc, 0, u"Trash");
    BarColour(b, INVENTORY_BAG_NONE);
    BarKeyLabels(b);
    FrameSetForm(b->frame, u"Inventory-Bags");
    for (uint32_t id : BAR_WATCHED)
        FrameRegisterMsg(b->frame, id);
    FrameRegisterMsg(b->frame, FRAME_MSG_KEY_REMAP);
}

// The button index is the target bag slot. Mounted bags, bags for an empty slot and equipped items
// each take their own route and return; what remains is moved as an ordinary item at the end.
void BarDrop(const Bar *b, uint32_t button, const InvSlotDrop *drop) {
    const uint32_t item = drop->itemId;
    if (!item || !ItemCliValidate(item)) {
        LogMsgA(2, "Bag bar drop ignored: item %u does not exist", item);
        return;
    }
    const ItemCliData *d = ItemCliGetItemData(item);
    if (d->type == ITEM_TYPE_BAG) {
        // ITEM_BAG_SLOTS marks a bag that is not mounted, and stays in place unless the lookup
        // writes a slot.
        uint32_t mounted = ITEM_BAG_SLOTS, contents = 0;
        ItemCliItemGetContainedBag(item, &mounted, &contents);
        const bool buttonHasBag = HasBag(button);
        if (mounted != ITEM_BAG_SLOTS) {
            // A mounted bag that has contents, or whose target button has no bag, is passed on
            // with its old slot and the button's slot. Only an empty one dropped on a button that
            // has a bag is unequipped into that bag.
            if (contents || !buttonHasBag)
                ItemCliBagSetValue(int32_t(mounted), int32_t(button));
            else
                ItemCliBagUnequip(item, button, INV_SLOT_ANY);
            return;
        }
        // A loose bag is mounted if the slot is free. Otherwise it falls through and is put inside
        // the button's bag like other items.
        if (!buttonHasBag) {
            ItemCliBagEquip(item, button);
            return;
        }
    } else if (ItemCliItemGetEquippedSlot(item) != ITEM_EQUIP_SLOTS) {
        // Taking an item off needs the agent that wears it, found through the item's inventory.
        // Without one the drop is logged and ignored.
        const uint32_t inventory = ItemCliItemGetInventoryId(item);
        if (const uint32_t owner = inventory ? GmItemGetInventoryAgent(inventory) : 0)
            GmItemUnequipToBag(owner, ItemCliItemGetEquippedSlot(item), button, INV_SLOT_ANY);
        else
            LogMsgA(2, "Bag bar drop ignored: equipped item %u has no owner", item);
        return;
    }
    (void)b;
    // Shift sets the last field only for a stack of at least two: 5 pieces with shift give 1, a
    // single piece gives 0.
    const InvMoveToBag move{item, button, INV_SLOT_ANY, drop->shift && ItemCliGetItemQuantity(item) >= 2 ? 1u : 0u};
    FrameBroadcastMsg(INV_UI_MSG_MOVE_TO_BAG, &move, nullptr);
}

void BarUiMsg(Bar *b, uint32_t msgId, const void *msg) {
    const auto *w = static_cast<const uint32_t *>(msg);
    if (!w)
        return;
    for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i) {
        // A swap touches two slots, in the second and third word, and both buttons need
        // refreshing; the other messages name one slot.
        const bool concerned = msgId == UI_MSG_ITEM_BAGS_SWAPPED ? (w[1] == i || w[2] == i) : w[1] == i;
        if (concerned)
            BarRefreshButton(b, i);
    }
}

// ------------------------------------------------------------------ trash
bool TrashAccepts(uint32_t kind, uint32_t item) {
    if (!item || !ItemCliValidate(item))
        return false;
    if (kind == INV_DRAG_ITEM)
        return true;
    if (kind != INV_DRAG_BAG)
        return false;
    // Of the dragged bags only those not mounted in a bag slot are accepted; a mounted one has to
    // be taken off first.
    uint32_t mounted = ITEM_BAG_SLOTS, contents = 0;
    ItemCliItemGetContainedBag(item, &mounted, &contents);
    return mounted == ITEM_BAG_SLOTS;
}

void TrashDrop(FrameId trash, uint32_t item) {
    // A new drop replaces an unanswered question, so at most one box is open and the fixed child
    // code stays unique.
    if (const FrameId old = FrameGetChild(trash, CHILD_TRASH_BOX))
        FrameDestroy(old);
    const std::u16string name =
        ItemCliItemIsDetailHigh(item) ? ItemCliItemGetName(item, 0, ItemCliGetItemQuantity(item)) : u"";
    const DlgMsgCreate create{TextEncode(TEXT_TRASH_ASK, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NONE)};
    const FrameId box = FrameCreate(trash, DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_6, CHILD_TRASH_BOX, DlgMsgProc,
                                    reinterpret_cast<uintptr_t>(&create), nullptr);
    if (!box)
        return;
    // The box carries the item id until the answer comes, since the trash frame has no state of
    // its own. InvTrashProc reads it back on OK.
    FrameSetUserData(box, int32_t(item));
    FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_5, TextEncodeId(TEXT_OK), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(TEXT_CANCEL), nullptr);
}

}  // namespace

int32_t InventoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The default handling runs before the window builds its own object and children.
        const int32_t r = FrameDefProc(hdr, msg, out);
        CreateWindow(hdr);
        return r;
    }
    Window *w = GetWindow(hdr);
    if (!w)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        // The slot is zeroed along with the delete, so a later message finds no object instead of
        // a freed one.
        delete w;
        *hdr->param = 0;
        break;
    case FRAME_MSG_KEY_DOWN: {
        const auto *k = static_cast<const FrameMsgKey *>(msg);
        if (!k || k->code < INVENTORY_KEY_BAG_FIRST || k->code >= INVENTORY_KEY_BAG_FIRST + INVENTORY_KEY_BAGS)
            break;
        const uint32_t s = k->code - INVENTORY_KEY_BAG_FIRST;
        // A bag key is consumed even if its slot has no bag, but then nothing is opened and the
        // parent is not told.
        if (HasBag(s)) {
            FrameNotifyParent(w->frame, INVENTORY_NOTIFY_USER_OPENED, 0, 0);
            OpenBag(w, s);
        }
        return 1;
    }
    case FRAME_MSG_DRAG_OVER: {
        const auto *d = static_cast<const FrameMsgDrag *>(msg);
        if (d && d->kind == INV_DRAG_WINDOW && d->acceptOut)
            *d->acceptOut = ACCEPT_WINDOW;
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            ChildNotify(w, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        // Placing the children also yields the height they need at this width, which then becomes
        // the least size.
        if (msg)
            FitContent(w, Stack(w, static_cast<const FrameMsgSize *>(msg)->width, true));
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        if (!m || !m->size)
            break;
        // Only measures, without moving children; width 0 asks for the natural width.
        const FrameSize s = Stack(w, 0, false);
        m->size[0] = s.w;
        m->size[1] = s.h;
        return 0;
    }
    case INVENTORY_MSG_ALL_BAGS_OPENED:
        if (w->openBag != ITEM_BAG_SLOT_BASIC_LAST) {
            // Selecting the open slot closes it, so no other bag's view remains when the last
            // basic bag opens.
            if (w->openBag != INVENTORY_BAG_NONE)
                SelectBag(w, w->openBag);
            OpenBag(w, ITEM_BAG_SLOT_BASIC_LAST);
        }
        return 0;
    case INVENTORY_MSG_ALL_BAGS_CLOSED: {
        const uint32_t remembered = PrefGetValue(INVENTORY_PREF_LAST_BAG);
        if (remembered && remembered != PREF_NONE)
            OpenBag(w, remembered - 1);
        return 0;
    }
    case INVENTORY_MSG_OPEN_BAG:
        // While all bags are open, single-bag requests are ignored, both here and for the select
        // message below, which differs in that it closes a bag already open.
        if (!AllBagsOpen(w))
            OpenBag(w, BagOfRequest(msg));
        return 0;
    case INVENTORY_MSG_SELECT_BAG:
        if (!AllBagsOpen(w))
            SelectBag(w, BagOfRequest(msg));
        return 0;
    case UI_MSG_ITEM_BAGS_SWAPPED:
    case UI_MSG_ITEM_BAG_REMOVED: {
        const auto *words = static_cast<const uint32_t *>(msg);
        if (!words || w->openBag == INVENTORY_BAG_NONE)
            return 0;
        const bool concerned = words[1] == w->openBag ||
                               (hdr->msgId == UI_MSG_ITEM_BAGS_SWAPPED && words[2] == w->openBag);
        // The open view shows a bag that has been moved or removed. Selecting its own slot closes
        // it through the toggle.
        if (concerned)
            SelectBag(w, w->openBag);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t InventoryGetOpenBag(FrameId window) {
    // The class test matters because the child codes below mean bag slots only in an inventory
    // window.
    if (!window || !FrameHasClass(window, InventoryProc))
        return INVENTORY_BAG_NONE;
    for (uint32_t s = 0; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s) {
        const FrameId view = FrameGetChild(window, int32_t(s));
        // Judged by what is shown, so a view hidden during a drag does not count as open.
        if (view && FrameIsShown(view))
            return s;
    }
    return INVENTORY_BAG_NONE;
}

int32_t InvBagsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const int32_t r = FrameDefProc(hdr, msg, out);
        BarCreate(hdr);
        return r;
    }
    Bar *b = GetBar(hdr);
    if (!b)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        delete b;
        *hdr->param = 0;
        break;
    case INV_BAGS_MSG_OPEN_BAG:
        BarColour(b, Value(msg));
        return 0;
    case FRAME_MSG_KEY_REMAP:
        BarKeyLabels(b);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Lets only the bag buttons through; notifications from the trash child end here.
        if (!n || n->childCode < 0 || n->childCode >= int32_t(INV_BAGS_BUTTONS))
            return 0;
        const uint32_t i = uint32_t(n->childCode);
        if (n->notifyCode == INV_SLOT_NOTIFY_CLICK)
            FrameNotifyParent(b->frame, INV_BAGS_NOTIFY_CLICK, i, 0);
        else if (n->notifyCode == INV_SLOT_NOTIFY_HOVER)
            FrameNotifyParent(b->frame, INV_BAGS_NOTIFY_HOVER, i, 0);
        else if (n->notifyCode == INV_SLOT_NOTIFY_DROP && n->param1)
            BarDrop(b, i, reinterpret_cast<const InvSlotDrop *>(n->param1));
        return 0;
    }
    default:
        // The item notices registered in BarCreate have ids in this range and are handled
        // together; lower ids go on to the default handling.
        if (hdr->msgId >= 0x10000000) {
            BarUiMsg(b, hdr->msgId, msg);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t InvTrashProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP_TARGET, 0);
        FrameSetDefaultSize(hdr->frameId, int32_t(TRASH_SIDE), int32_t(TRASH_SIDE));
        break;
    case FRAME_MSG_DRAG_OVER: {
        const auto *d = static_cast<const FrameMsgDrag *>(msg);
        if (d && d->acceptOut)
            *d->acceptOut = TrashAccepts(d->kind, uint32_t(uintptr_t(d->data))) ? ACCEPT_TRASH : 0;
        return 0;
    }
    case FRAME_MSG_DROP: {
        const auto *d = static_cast<const FrameMsgDrag *>(msg);
        // Checked again on the drop, since the item may have gone or been mounted after the last
        // drag-over answer.
        if (d && TrashAccepts(d->kind, uint32_t(uintptr_t(d->data))))
            TrashDrop(hdr->frameId, uint32_t(uintptr_t(d->data)));
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n && n->childCode == CHILD_TRASH_BOX && n->notifyCode == DLG_MSG_NOTIFY_BTN_5) {
            const auto item = uint32_t(FrameGetUserData(n->childId));
            // The question can stay open for a while, so the item may no longer exist when OK is
            // pressed. Cancel needs no handling here, as nothing was changed.
            if (ItemCliValidate(item))
                ItemCliItemDestroy(item);
            else
                LogMsgA(2, "Trash: item %u is gone", item);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
