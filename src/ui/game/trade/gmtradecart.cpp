/*
 * Keeps a list of offered items with their quantities and shows it as a row of slot frames and a
 * text of names. Slots find their cart through a map keyed by frame id and hand it drops and
 * removals, so the item arrays live in the cart alone. A dropped stack goes through a quantity
 * picker whose answer returns as a notification, while a single item is added at once. Additions
 * and removals redraw the slots concerned and rebuild the names, and tell the parent frame when
 * the caller asks for it. The free functions at the end look up the same map, so they answer for a
 * cart only between its creation and its destruction.
 */
#include "ui/game/trade/gmtradecart.h"

#include <map>
#include <string>

#include "base/rtl/rtllog.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/game/items/gmitemsplit.h"

namespace {

// Bits of m_flags. The lock bit is what Remove tests before it lets an item go.
constexpr uint32_t CART_FLAG_ADDED = 0x1;
constexpr uint32_t CART_FLAG_LOCKED = 0x2;
constexpr uint32_t SLOT_IMAGE_FLAGS = 0x20;
constexpr uint32_t SLOT_MOUSE_DROP = 8;
constexpr uint32_t ITEM_DATA_FLAG_UNTRADEABLE = 0x100;
// Squared distance, so the move test needs no square root: a press must travel 3 units before it
// becomes a drag.
constexpr float DRAG_START_DISTANCE_SQ = 9;
constexpr FrameSize DRAG_SIZE{39, 48};
// Half of DRAG_SIZE in each direction (39 / 2 = 19.5, 48 / 2 = 24), which puts the grab point at
// the centre of the dragged image.
constexpr FramePoint DRAG_GRAB{19.5f, 24};
constexpr uint32_t CURSOR_REFUSED = 8957, CURSOR_REFUSED_TEX = 89820, CURSOR_ACCEPTED = 9075;
constexpr uint32_t NAME_OPTIONS = 0xff;

// Packs a number into the message pointer itself. The receiver has to read it back as a value and
// must not dereference it.
const void *Value(uint32_t v) {
    return reinterpret_cast<const void *>(uintptr_t(v));
}

// Writes the file number as decimal digits in UTF-16, so 8957 becomes u"8957". Digits are plain
// ASCII, which makes the character-by-character widening correct.
std::u16string ArtName(uint32_t file) {
    std::u16string s;
    for (char c : std::to_string(file))
        s += char16_t(c);
    return s;
}

class CGmTradeCart;
// Live carts by frame id. The pointers are not owned: OnCreate enters them and OnDestroy takes
// them out, so a lookup after destruction finds nothing instead of a dangling pointer.
std::map<FrameId, CGmTradeCart *> s_carts;

// The cart itself. Entries 0 to m_count - 1 are filled without gaps and the rest are zero; Add
// appends and Remove closes the gap, and other code should change the arrays only through these
// two.
class CGmTradeCart : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        s_carts[id] = this;
        // The style only sets the starting state; GM_TRADE_CART_MSG_DISABLE can change it later.
        m_isDisabled = FrameTestStyles(id, GM_TRADE_CART_STYLE_DISABLED) != 0;
        const FrameId names = FrameCreate(id, 0x300, GM_TRADE_CART_CHILD_NAMES, CtlTextMlProc, 0, u"Names");
        FrameSetLayer(names, 21);
        const FrameId list = FrameCreate(id, 0x300, GM_TRADE_CART_CHILD_LIST, FrameDefProc, 0, u"Slots");
        // Each slot's child code is its index in the item arrays. Slot() and the slots' own Code()
        // both depend on this match.
        for (uint32_t i = 0; i < GM_TRADE_CART_CAPACITY; ++i)
            FrameCreate(list, 0, int32_t(i), GmTradeCartSlotProc, 0, nullptr);
        FrameRegisterMsg(id, GM_TRADE_CART_MSG_ITEM_CHANGED);
        FrameRegisterMsg(id, GM_TRADE_CART_MSG_ITEM_UPDATED);
        FrameRegisterMsg(id, UI_MSG_ITEM_BAG_ITEM_REMOVED);
        // Has to follow the creation of the names child, because RebuildNames writes into that
        // frame.
        RebuildNames();
    }
    void OnDestroy() override { s_carts.erase(ThisFrame()); }

    // Places the names at the high end of the y axis and the slot row beneath them, with half a
    // font height as margin and gap. With a font height of 16, names 20 high and a cart 108 high,
    // the names start at y 80 and the slots span 8 to 72.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float half = FrameGetFontHeight(id) / 2;
        const float w = size->width - 2 * half;
        const FrameId names = FrameGetChild(id, GM_TRADE_CART_CHILD_NAMES);
        const float namesH = FrameGetPreferredSize(names, w, 0).h;
        FrameSetRect(names, {half, size->height - half - namesH}, {w, namesH});
        const float listTop = size->height - half - namesH - half;
        const FrameId list = FrameGetChild(id, GM_TRADE_CART_CHILD_LIST);
        const float listH = GM_TRADE_CART_SLOT_SIZE.h;
        FrameSetRect(list, {half, listTop - listH}, {w, listH});
        for (uint32_t i = 0; i < GM_TRADE_CART_CAPACITY; ++i)
            FrameSetRect(FrameGetChild(list, int32_t(i)), {float(i) * GM_TRADE_CART_SLOT_SIZE.w, 0},
                         GM_TRADE_CART_SLOT_SIZE);
        // Kept for OnRebuildContent, which ends the veil half a font height below this edge.
        m_namesBottom = size->height - half - namesH;
    }
    // Mirror of OnLayout: the width adds two half-font margins to seven slots, and the height adds
    // three half-font gaps to the slot row and the names. A font height of 16 and names 20 high
    // give 380 by 108. Change the two methods together.
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId id = ThisFrame();
        const float font = FrameGetFontHeight(id);
        const float listW = GM_TRADE_CART_SLOT_SIZE.w * float(GM_TRADE_CART_CAPACITY);
        const float namesH =
            FrameGetPreferredSize(FrameGetChild(id, GM_TRADE_CART_CHILD_NAMES), listW, 0).h;
        m->size[0] = listW + font;
        m->size[1] = 1.5f * font + GM_TRADE_CART_SLOT_SIZE.h + namesH;
    }
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        // The veil is drawn only for a disabled cart, and only when the paint request includes its
        // layer.
        if (!m_isDisabled || !(paint->layers & (1u << GM_TRADE_CART_VEIL_LAYER)))
            return;
        const float half = FrameGetFontHeight(ThisFrame()) / 2;
        // Before the first layout (or with names taller than the cart) the
        // veil covers the whole cart.
        const float below = m_namesBottom - half;
        // With the names starting at 80 and half a font height of 8, the veil reaches from 0 to
        // 72, over the slots but not the names. A result of zero or less, or one above the paint
        // height, falls back to the full height.
        const float top = below > 0 && below <= paint->height ? below : paint->height;
        const FrameRect rect{0, 0, paint->width, top};
        if (!FrameRectIsValid(rect) || rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
            return;
        HGrMaterial material = GrMaterialCreateSolidColor(&GM_TRADE_CART_VEIL);
        FrameContentAddMaterial(ThisFrame(), &rect, material, {1, 1}, {0, 0}, GM_TRADE_CART_VEIL_LAYER, nullptr);
        GrMaterialClose(material);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == GM_TRADE_CART_CHILD_PICKER && n->notifyCode == GM_SPLIT_NOTIFY_OK && n->param1) {
            const auto *r = reinterpret_cast<const GmItemSplitResult *>(n->param1);
            // Copied before the picker is closed, so that the item and count used below do not
            // depend on memory the picker may hold.
            const GmItemSplitResult result = *r;
            if (n->childId)
                FrameClose(n->childId);
            // The cart may have been disabled while the picker was open, so the state is tested
            // again here. A count of 0 adds nothing; it must not reach Add, which would take it as
            // a request to ask again.
            if (!m_isDisabled && result.count)
                Add(result.itemId, result.count, true);
        }
    }

    // Returns 1 for a message the cart handles, even when it changed nothing, and 0 for others.
    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case GM_TRADE_CART_MSG_ADD:
            if (msg) {
                const auto *v = static_cast<const uint32_t *>(msg);
                // Passes notify as false, so an owner can fill a cart that is disabled for the
                // player. A quantity of 0 is handed on to Ask.
                Add(v[0], v[1], false);
            }
            return 1;
        case GM_TRADE_CART_MSG_KEEP:
            if (m_count)
                m_flags &= ~CART_FLAG_ADDED;
            return 1;
        case GM_TRADE_CART_MSG_CLEAR:
            // Runs from the last entry down, so no removal shifts an entry still to be visited:
            // three items go as 2, 1, 0. The loop counts on its own index and therefore also ends
            // when a lock makes every Remove refuse.
            for (uint32_t i = m_count; i-- > 0;)
                Remove(i, true);
            return 1;
        case GM_TRADE_CART_MSG_GIVE_BACK:
            if (m_count)
                Remove(m_count - 1, false);
            return 1;
        case GM_TRADE_CART_MSG_DISABLE:
            m_isDisabled = CtlMsgArg(msg) != 0;
            // The veil depends on m_isDisabled, so the frame has to be repainted when it changes.
            FrameInvalidate(ThisFrame());
            return 1;
        case GM_TRADE_CART_MSG_LOCK:
            m_flags = CtlMsgArg(msg) ? m_flags | CART_FLAG_LOCKED : m_flags & ~CART_FLAG_LOCKED;
            return 1;
        case GM_TRADE_CART_MSG_ITEM_CHANGED:
            if (msg)
                LookAgain(*static_cast<const uint32_t *>(msg));
            return 1;
        case GM_TRADE_CART_MSG_ITEM_UPDATED:
            if (msg)
                LookAgain(*static_cast<const uint32_t *>(msg));
            return 1;
        case UI_MSG_ITEM_BAG_ITEM_REMOVED:
            if (msg) {
                // The item id is the second word of this payload. Find gives -1 for an item that
                // is not in the cart, and the broadcast is then ignored.
                const int32_t i = Find(static_cast<const uint32_t *>(msg)[1]);
                if (i >= 0)
                    RemoveAndShift(uint32_t(i));
            }
            return 1;
        default:
            return 0;
        }
    }

    // Slot requests.
    bool Disabled() const { return m_isDisabled; }
    bool Locked() const { return (m_flags & CART_FLAG_LOCKED) != 0; }
    // Refuses item 0 and an item already in the cart, so a second drop of the same item is turned
    // away before it reaches Ask.
    bool MayAdd(uint32_t item) const { return item && Find(item) < 0; }
    // Item 0 means take out what the slot holds. Any other item is added at the end of the list,
    // whichever slot it was dropped on.
    void SlotDrop(uint32_t slot, uint32_t item) {
        if (m_isDisabled)
            return;
        if (!item)
            RemoveAndShift(slot);
        else
            Ask(item);
    }
    // The caller's array must have room for m_count entries, which is at most
    // GM_TRADE_CART_CAPACITY. Entries past the returned count are left untouched.
    uint32_t Items(GmTradeCartEntry *out) const {
        for (uint32_t i = 0; i < m_count; ++i)
            out[i] = {m_items[i], m_quantities[i]};
        return m_count;
    }
    FrameId Slot(uint32_t i) const {
        return FrameGetChild(FrameGetChild(ThisFrame(), GM_TRADE_CART_CHILD_LIST), int32_t(i));
    }
    // Gives 0 for an empty slot or an index past the end, which callers use as the test for
    // nothing to drag.
    uint32_t SlotItem(uint32_t i) const { return i < m_count ? m_items[i] : 0; }
    uint32_t SlotQuantity(uint32_t i) const { return i < m_count ? m_quantities[i] : 0; }

private:
    // Item 0 matches nothing, since the loop condition fails at once; the zeroed tail of the array
    // can therefore not be found by accident.
    int32_t Find(uint32_t item) const {
        for (uint32_t i = 0; item && i < m_count; ++i)
            if (m_items[i] == item)
                return int32_t(i);
        return -1;
    }
    // A quantity of 0 asks for one when the item is a stack.
    void Ask(uint32_t item) {
        if (m_count >= GM_TRADE_CART_CAPACITY || !ItemCliValidate(item))
            return;
        const uint32_t stack = ItemCliGetItemQuantity(item);
        if (stack > 1) {
            // All pickers share one child code, so an earlier one is removed before the next is
            // created and the cart has at most one.
            if (const FrameId old = FrameGetChild(ThisFrame(), GM_TRADE_CART_CHILD_PICKER))
                FrameDestroy(old);
            // A local handed over by address: the picker has to read it while it is being created,
            // because it is gone once this function returns.
            const GmItemSplitCreate create{item, TextEncodeId(GM_TRADE_CART_TEXT_PICK_OK),
                                           TextEncodeId(GM_TRADE_CART_TEXT_PICK_PROMPT)};
            const FrameId picker = FrameCreate(ThisFrame(), 0, GM_TRADE_CART_CHILD_PICKER, GmItemSplitProc,
                                               reinterpret_cast<uintptr_t>(&create), u"Quantity");
            FramePushClass(picker, UiCtlDlgProc, 0);
            // Nothing has been added yet. For a stack of 250 the entry appears only when OnNotify
            // receives the chosen count.
            return;
        }
        // Stacks have returned above, so the reported quantity is 0 or 1 here and both are entered
        // as 1.
        Add(item, stack ? stack : 1, true);
    }
    // Appends one entry. notify marks a player's addition: it is refused while the cart is
    // disabled and reported to the parent, whereas a quiet addition skips both. A full cart or
    // item 0 is ignored. Duplicates are not tested here but in MayAdd, on the drop path.
    void Add(uint32_t item, uint32_t quantity, bool notify) {
        if (m_count >= GM_TRADE_CART_CAPACITY || !item)
            return;
        if (!quantity) {
            Ask(item);
            return;
        }
        if (notify && m_isDisabled) {
            LogMsgA(1, "Trade cart: no additions while disabled");
            return;
        }
        if (notify)
            m_flags |= CART_FLAG_ADDED;
        m_items[m_count] = item;
        m_quantities[m_count] = quantity;
        // ShowSlot reads the arrays directly, so the entry must be stored first. The count goes up
        // before the parent is notified, so that reading the cart from the notification includes
        // the new item.
        ShowSlot(m_count);
        ++m_count;
        if (notify)
            FrameNotifyParent(ThisFrame(), GM_TRADE_CART_NOTIFY_DROPPED, intptr_t(item), intptr_t(quantity));
        RebuildNames();
    }
    // False when nothing left (locked or empty slot).
    bool Remove(uint32_t i, bool notify) {
        if (Locked() || i >= m_count)
            return false;
        // Saved before the shift overwrites them, because the notification needs both values.
        const uint32_t item = m_items[i], quantity = m_quantities[i];
        for (uint32_t j = i; j + 1 < m_count; ++j) {
            m_items[j] = m_items[j + 1];
            m_quantities[j] = m_quantities[j + 1];
        }
        --m_count;
        m_items[m_count] = m_quantities[m_count] = 0;
        // Redraws from the gap to the slot just emptied, hence the inclusive end. Removing entry 0
        // of three leaves a count of 2 and refreshes slots 0, 1 and 2, the last one now blank.
        for (uint32_t j = i; j <= m_count; ++j)
            ShowSlot(j);
        if (notify)
            FrameNotifyParent(ThisFrame(), GM_TRADE_CART_NOTIFY_TAKEN, intptr_t(item), intptr_t(quantity));
        RebuildNames();
        return true;
    }
    // The following slots move down only when the removal happened: a locked
    // cart keeps every slot as it was.
    void RemoveAndShift(uint32_t i) { Remove(i, true); }
    void LookAgain(uint32_t item) {
        const int32_t i = Find(item);
        if (i < 0)
            return;
        if (ItemCliValidate(item) && ItemCliItemIsInInventory(item))
            RemoveAndShift(uint32_t(i));
        else
            FrameInvalidate(Slot(uint32_t(i)));
    }
    // Pushes one array entry to its slot's image. An empty entry sends item 0 with
    // GM_CTL_ITEM_COUNT_NONE in place of a count, which is why Remove must zero the tail before
    // calling this.
    void ShowSlot(uint32_t i) {
        const FrameId slot = Slot(i);
        if (!slot)
            return;
        const GmCtlItemImageSet set{0, m_items[i], GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(slot, GM_CTL_ITEM_MSG_SET, &set, nullptr);
        FrameSendMsg(slot, GM_CTL_ITEM_MSG_SET_COUNT, Value(m_items[i] ? m_quantities[i] : GM_CTL_ITEM_COUNT_NONE),
                     nullptr);
    }
    // Builds the whole line anew from the arrays, starting with the fixed first segment, so that
    // an empty cart still sets a text. Runs after each change, when the count is already up to
    // date.
    void RebuildNames() {
        TArray<char16_t> text;
        TextEncodeIdTo(&text, GM_TRADE_CART_TEXT_EMPTY);
        for (uint32_t i = 0; i < m_count; ++i) {
            if (i)
                TextAppendTo(&text, GM_TRADE_CART_TEXT_SEPARATOR, TEXT_PARAM_STR1, u". ", TEXT_PARAM_NONE);
            std::u16string name;
            if (ItemCliValidate(m_items[i]))
                ItemCliItemGetNameAndDesc(m_items[i], NAME_OPTIONS, m_quantities[i], 0, &name, nullptr);
            if (name.empty())
                continue;
            // A quantity of 1 is wrapped in the single-item text; for other quantities the name,
            // which was built with the quantity, is appended as it stands.
            if (m_quantities[i] == 1)
                TextAppendTo(&text, GM_TRADE_CART_TEXT_SINGLE, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NONE);
            else
                TextAppendCodedTo(&text, reinterpret_cast<const CodedString *>(name.c_str()));
        }
        if (const FrameId names = FrameGetChild(ThisFrame(), GM_TRADE_CART_CHILD_NAMES))
            CtlTextMlSetCodedText(names, text.Ptr());
    }

    uint32_t m_flags = 0;
    // Number of filled entries, from 0 to GM_TRADE_CART_CAPACITY; also the index at which Add
    // stores the next item.
    uint32_t m_count = 0;
    bool m_isDisabled = false;
    // Lower edge of the names from the last layout. It is 0 until then, which makes the veil cover
    // the full height.
    float m_namesBottom = 0;
    uint32_t m_items[GM_TRADE_CART_CAPACITY] = {};
    uint32_t m_quantities[GM_TRADE_CART_CAPACITY] = {};
};

// Null for a frame that is not a live cart; callers have to test for it.
CGmTradeCart *CartOf(FrameId cart) {
    const auto found = s_carts.find(cart);
    return found == s_carts.end() ? nullptr : found->second;
}
// Climbs from the slot to the list and from there to the cart. This relies on the two levels of
// nesting built in the cart's OnCreate.
CGmTradeCart *CartOfSlot(FrameId slot) {
    return CartOf(FrameGetParent(FrameGetParent(slot)));
}

// One slot frame. It turns mouse and drag messages into requests to the cart and keeps only its
// own drag state; the item it stands for is looked up in the cart by Code() when needed.
class CGmTradeCartSlot : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // The image class goes on first, because the style message sent by SetImageFlags on the
        // next line is meant for it.
        FramePushClass(id, GmCtlItemImageProc, 0);
        SetImageFlags(SLOT_IMAGE_FLAGS);
        FrameSetMouseFlags(id, SLOT_MOUSE_DROP, 0);
    }
    void OnMouseDown(const FrameMsgMouse *mouse) override {
        CGmTradeCart *cart = CartOfSlot(ThisFrame());
        if (mouse->button != 0 || !cart || cart->Disabled())
            return;
        // A flagged press takes the item out at once and does not arm a drag.
        if (mouse->flag) {
            cart->SlotDrop(Code(), 0);
            return;
        }
        m_press = {mouse->x, mouse->y};
        m_mouse |= 1;
    }
    void OnMouseMove(const FrameMsgMouse *mouse) override {
        // Bit 1 means pressed and bit 2 means a drag is running. Only pressed without dragging
        // goes on, so one press starts at most one drag.
        if ((m_mouse & 3) != 1)
            return;
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        CGmTradeCart *cart = CartOfSlot(ThisFrame());
        const uint32_t item = cart ? cart->SlotItem(Code()) : 0;
        // A move of 2 by 2 gives 8 and is still a click; 3 by 0 gives 9 and starts the drag. An
        // empty slot does not start one.
        if (dx * dx + dy * dy < DRAG_START_DISTANCE_SQ || !item)
            return;
        const GmCtlItemImageCreate image{42, 0, item, GM_CTL_ITEM_TYPE_ITEM};
        const FrameId drag = FrameCreateDragFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image),
                                                  DRAG_SIZE, DRAG_GRAB);
        if (drag)
            FrameSendMsg(drag, GM_CTL_ITEM_MSG_SET_COUNT, Value(cart->SlotQuantity(Code())), nullptr);
        // The drag is given a pointer to this member, not to the local variable, so the data stays
        // valid after this handler returns.
        m_dragItem = item;
        FrameDragBegin(ThisFrame(), 0, 0, GM_TRADE_CART_DRAG_OUT, &m_dragItem, sizeof(m_dragItem));
        SetImageFlags(m_imageFlags | GM_TRADE_CART_SLOT_FLAG_DRAGGED);
        m_mouse |= 2;
    }
    void OnMouseUp(const FrameMsgMouse *) override { m_mouse = 0; }

    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case FRAME_MSG_DRAG_END: {
            FrameCloseDragFrame();
            FrameSetCursorTexture(ThisFrame(), nullptr);
            SetImageFlags(m_imageFlags & ~GM_TRADE_CART_SLOT_FLAG_DRAGGED);
            m_mouse = 0;
            // The item leaves the cart only if the drop target reported that it took it. Any other
            // result ends the drag with the cart unchanged.
            if (int32_t(CtlMsgArg(msg)) == GM_TRADE_CART_ACCEPT_TAKEN)
                if (CGmTradeCart *cart = CartOfSlot(ThisFrame()))
                    cart->SlotDrop(Code(), 0);
            return 1;
        }
        case FRAME_MSG_DRAG_MOVE: {
            const bool accepted = CtlMsgArg(msg) != 0;
            FrameSetCursorArt(ThisFrame(), ArtName(accepted ? CURSOR_ACCEPTED : CURSOR_REFUSED).c_str(), {});
            if (!accepted)
                FrameSetCursorTextureFile(ThisFrame(), ArtName(CURSOR_REFUSED_TEX).c_str());
            return 1;
        }
        case FRAME_MSG_DROP_TARGET: {
            CGmTradeCart *cart = CartOfSlot(ThisFrame());
            // A disabled cart does not light up; the message's value tells whether a drag is over
            // the slot or has left it.
            const bool over = CtlMsgArg(msg) != 0 && cart && !cart->Disabled();
            SetImageFlags(over ? m_imageFlags | GM_TRADE_CART_SLOT_FLAG_HIGHLIGHT
                               : m_imageFlags & ~GM_TRADE_CART_SLOT_FLAG_HIGHLIGHT);
            return 1;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto *drag = static_cast<const FrameMsgDrag *>(msg);
            // Writes the result only on acceptance and otherwise leaves the caller's value as it
            // was.
            if (drag && drag->acceptOut && Acceptable(drag))
                *drag->acceptOut = GM_TRADE_CART_ACCEPT_DROP;
            return 1;
        }
        case FRAME_MSG_DROP: {
            const auto *drag = static_cast<const FrameMsgDrag *>(msg);
            // Cleared before the drop is judged, so the highlight also goes away when the drop is
            // refused.
            SetImageFlags(m_imageFlags & ~GM_TRADE_CART_SLOT_FLAG_HIGHLIGHT);
            CGmTradeCart *cart = CartOfSlot(ThisFrame());
            if (drag && cart && Acceptable(drag)) {
                const uint32_t item = DraggedItem(drag);
                if (item != cart->SlotItem(Code()))
                    cart->SlotDrop(Code(), item);
            }
            return 1;
        }
        default:
            return 0;
        }
    }

private:
    uint32_t Code() const { return uint32_t(FrameGetChildCode(ThisFrame())); }
    // An inventory slot's drag carries the item id as its data itself, not
    // a pointer to it.
    static uint32_t DraggedItem(const FrameMsgDrag *drag) { return uint32_t(uintptr_t(drag->data)); }
    bool Acceptable(const FrameMsgDrag *drag) const {
        return GmTradeCartAcceptsDrop(FrameGetParent(FrameGetParent(ThisFrame())), drag->kind, DraggedItem(drag));
    }
    // Stores the flags as well as sending them, since the message replaces the whole set. Callers
    // build the new value from m_imageFlags to change one bit and keep the others.
    void SetImageFlags(uint32_t flags) {
        m_imageFlags = flags;
        FrameSendMsg(ThisFrame(), GM_CTL_ITEM_MSG_SET_STYLE, Value(flags), nullptr);
    }

    FramePoint m_press{};
    uint32_t m_mouse = 0;
    uint32_t m_imageFlags = 0;
    uint32_t m_dragItem = 0;
};

}  // namespace

// Used by the slots both while a drag hovers and again at the drop, so the two answers follow the
// same rules. The item must lie in an inventory bag slot, may not carry the untradeable flag and
// may not be in the cart already. Room is not tested here; Ask turns an eighth item away.
bool GmTradeCartAcceptsDrop(FrameId cartFrame, uint32_t kind, uint32_t itemId) {
    const CGmTradeCart *cart = CartOf(cartFrame);
    if (!cart || cart->Disabled() || (kind != GM_TRADE_CART_DRAG_ITEM && kind != GM_TRADE_CART_DRAG_BAG))
        return false;
    if (!itemId || !ItemCliValidate(itemId) || !ItemCliIsInventoryBagSlot(ItemCliItemGetBagSlot(itemId)))
        return false;
    const ItemCliData *data = ItemCliGetItemData(itemId);
    if (!data || (data->flags & ITEM_DATA_FLAG_UNTRADEABLE))
        return false;
    if (kind == GM_TRADE_CART_DRAG_BAG) {
        // ITEM_BAG_SLOTS serves as the mark for no slot. If the call replaces it with a real slot,
        // the dragged bag is refused.
        uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
        ItemCliItemGetContainedBag(itemId, &bagSlot, &count);
        if (bagSlot != ITEM_BAG_SLOTS)
            return false;
    }
    return cart->MayAdd(itemId);
}

// Returns 0 for an unknown cart as well as for an empty one, and writes nothing to out in either
// case.
uint32_t GmTradeCartGetItems(FrameId cartFrame, GmTradeCartEntry out[GM_TRADE_CART_CAPACITY]) {
    const CGmTradeCart *cart = CartOf(cartFrame);
    return cart ? cart->Items(out) : 0;
}

bool GmTradeCartIsLocked(FrameId cartFrame) {
    const CGmTradeCart *cart = CartOf(cartFrame);
    return cart && cart->Locked();
}

bool GmTradeCartIsDisabled(FrameId cartFrame) {
    const CGmTradeCart *cart = CartOf(cartFrame);
    return cart && cart->Disabled();
}

// Returns 0 when the cart is unknown. The index is passed on as a child code without a range
// check.
FrameId GmTradeCartGetSlot(FrameId cartFrame, uint32_t i) {
    const CGmTradeCart *cart = CartOf(cartFrame);
    return cart ? cart->Slot(i) : 0;
}

int32_t GmTradeCartProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CGmTradeCart, 1>(hdr, msg, out);
}

int32_t GmTradeCartSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CGmTradeCartSlot, 1>(hdr, msg, out);
}
