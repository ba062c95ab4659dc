/*
 * Builds the account storage window, with its bag pages, gold row and two buttons, the dialog that
 * asks for an amount of gold, and the material page with one slot per element. Button clicks, gold
 * drops and gold drags all lead to Start, which moves a single coin at once or opens the dialog;
 * the dialog's answer comes back as a notification and Move sends the new totals. The material
 * page keeps a list of item ids indexed by element, updates it from item messages and pushes each
 * id to its slot. Page kinds, gold limits and grid positions are decided by the free functions
 * near the end, which the classes call.
 */
#include "ui/game/inventory/invstorage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "const/constitem.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/items/gmtipitem.h"
#include "ui/game/inventory/invbag.h"
#include "ui/game/inventory/invslot.h"

// Indexed by page code, and the values are not in code order: code 4 maps to 8 and code 8 to 4.
const uint32_t INV_ACCOUNT_TAB_ICONS[INV_ACCOUNT_PANES + 1] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 16, 17};
// Indexed by page code like the icons. A lone page without tabs takes INV_ACCOUNT_TEXT_SINGLE_PAGE
// in place of entry 0.
const uint32_t INV_ACCOUNT_TAB_TIPS[INV_ACCOUNT_PANES + 1] = {47760, 47761, 47762, 47763, 87534,  87535,  87536, 87537,
                                                              87538, 100282, 100283, 100284, 100285, 100279, 18435};

namespace {

using P = FrameMarginsParams;

constexpr uint32_t PAGES_STYLES = 0x22300;
constexpr uint32_t GOLD_STYLES = 0x10300;
constexpr uint32_t BUTTON_STYLES = 0x20300;
// These styles also tell the dialog its direction, since CInvAmount tests for the deposit one. The
// two must stay separate bits.
constexpr uint32_t DEPOSIT_DLG_STYLES = 0x1000, WITHDRAW_DLG_STYLES = 0x2000;
constexpr uint32_t BUTTON_SKIN_PARAM = 2;
constexpr float GOLD_HEIGHT = 24, BUTTON_WIDTH = 120;
constexpr int32_t ACCEPT_GOLD = 5;
constexpr int32_t ACCEPT_MATERIAL = 3;
constexpr uint32_t TEXT_OK = 25, TEXT_CANCEL = 24;
constexpr uint32_t TEXT_COUNT = 4;
constexpr uint32_t MODIFIER_SHIFT = 0x4;
constexpr uint32_t TIP_ALL = 255;

// The child code is how the parent later finds the button and recognises its clicks. The skin
// class is pushed only onto a button that was really created; on failure the result is 0.
FrameId MakeButton(FrameId parent, uint32_t styles, int32_t code, uint32_t text) {
    const FrameId button =
        FrameCreate(parent, styles, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), nullptr);
    if (button)
        FramePushClass(button, UiCtlBtnProc, BUTTON_SKIN_PARAM);
    return button;
}

// --------------------------------------------------------- storage window

class CInvAccount : public CUiCtlInstance {
public:
    // The message holds a pointer to the create data, which may be null and then means no material
    // page. The children come first and EnableButtons last, because it looks the buttons up by
    // child code.
    void OnCreate(const void *msg) override {
        const auto *create = reinterpret_cast<const InvAccountCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        m_materials = create && create->materials;
        // Without a player inventory the count is taken as 0 and raised to 1. The pages are
        // settled here once: the class listens for gold messages only, so a later change in the
        // bag count does not add a page.
        const uint32_t panes = std::max(1u, ItemCliHasPlayerInventory() ? ItemCliGetStorageBagCount() : 0u);
        const bool tabs = InvAccountShowsTabs(panes, m_materials);
        const FrameId pages =
            FrameCreate(id, PAGES_STYLES | (tabs ? INV_ACCOUNT_TAB_STYLE : 0), INV_ACCOUNT_CHILD_PAGES, UiCtlPageProc, 0,
                        nullptr);
        // The code stays tied to its page even when others are left out, so a remembered page
        // number keeps its meaning.
        for (uint32_t code = 0; code <= INV_ACCOUNT_PANES && pages; ++code) {
            const char16_t *tip = TextEncodeId(
                !tabs && code == 0 ? INV_ACCOUNT_TEXT_SINGLE_PAGE : INV_ACCOUNT_TAB_TIPS[code]);
            switch (InvAccountPageKind(panes, m_materials, code)) {
            case INV_ACCOUNT_PAGE_PANE: {
                const uint32_t bagSlot = code + INV_ACCOUNT_BAG_SLOT_FIRST_PANE;
                // A pane whose bag the client does not have gets no page. The break leaves only
                // the switch, and the loop goes on to the next code.
                if (!ItemCliGetBagId(bagSlot))
                    break;
                CtlPageAddPage(pages, CtlPageItem{tip, 0, int32_t(code), InvBagProc, bagSlot});
                break;
            }
            case INV_ACCOUNT_PAGE_PLACEHOLDER:
                // The page has to be added before its tab can be disabled, since the disable
                // message names it by code.
                CtlPageAddPage(pages, CtlPageItem{tip, 0, int32_t(code), FrameDefProc, 0});
                FrameSendMsg(pages, CTL_PAGE_MSG_DISABLE_TAB, FrameMsgFromValue(int32_t(code)), nullptr);
                break;
            case INV_ACCOUNT_PAGE_MATERIAL:
                CtlPageAddPage(pages, CtlPageItem{tip, 0, int32_t(code), InvElementBagProc,
                                                  INV_ACCOUNT_BAG_SLOT_MATERIALS});
                break;
            case INV_ACCOUNT_PAGE_ABSENT:
                break;
            }
        }
        // The remembered page may not exist this time, for example the material page in a window
        // opened without materials. It is selected only if it has a frame.
        const int32_t stored = int32_t(PrefGetValue(INV_ACCOUNT_PREF_PAGE));
        if (pages && CtlPageGetPageFrame(pages, stored))
            FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, FrameMsgFromValue(stored), nullptr);
        FrameCreate(id, GOLD_STYLES | GM_GOLD_STYLE_STORED, INV_ACCOUNT_CHILD_GOLD, GmGoldProc, 0, nullptr);
        MakeButton(id, BUTTON_STYLES, INV_ACCOUNT_CHILD_DEPOSIT, INV_ACCOUNT_TEXT_DEPOSIT);
        MakeButton(id, BUTTON_STYLES, INV_ACCOUNT_CHILD_WITHDRAW, INV_ACCOUNT_TEXT_WITHDRAW);
        // Makes the whole window a drop target, so carried gold can be let go anywhere that the
        // window itself receives the drop, not just on the gold row.
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP_TARGET, 0);
        FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
        FrameRegisterMsg(id, UI_MSG_ITEM_GOLD_STORAGE);
        EnableButtons();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case INV_ACCOUNT_CHILD_PAGES:
            if (n->notifyCode == CTL_PAGE_NOTIFY_SELECTED)
                PrefSetValue(INV_ACCOUNT_PREF_PAGE, uint32_t(n->param1));
            break;
        case INV_ACCOUNT_CHILD_GOLD:
            // The end of a drag starts a withdrawal only if its drag record has the flag set. The
            // null test must come first because param1 is read as a pointer.
            if (n->notifyCode == GM_GOLD_NOTIFY_DRAG_END && n->param1 &&
                reinterpret_cast<const FrameMsgDrag *>(n->param1)->flag)
                Withdraw();
            break;
        case INV_ACCOUNT_CHILD_DEPOSIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Deposit();
            break;
        case INV_ACCOUNT_CHILD_WITHDRAW:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Withdraw();
            break;
        // Both dialogs send the same notification with only an amount. The child code is what
        // tells a deposit from a withdrawal.
        case INV_ACCOUNT_CHILD_DEPOSIT_DLG:
        case INV_ACCOUNT_CHILD_WITHDRAW_DLG:
            if (n->notifyCode == INV_AMOUNT_NOTIFY_AMOUNT)
                Move(n->childCode == INV_ACCOUNT_CHILD_DEPOSIT_DLG, uint32_t(n->param1));
            break;
        default:
            break;
        }
    }

    // Stacks gold row, buttons and pages from the top. With a font height of 15, half is 8; if the
    // taller button is 20, the pages start at 24 + 8 + 20 + 15 = 67. OnMeasure adds up the same
    // parts, so a change to a gap here must be made there too.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float font = FrameGetFontHeight(id), half = std::ceil(font / 2);
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId gold = FrameGetChild(id, INV_ACCOUNT_CHILD_GOLD)) {
            // The gold is placed in a copy, so m keeps its full area and is cut by a fixed height
            // below, whether or not the gold frame exists.
            FrameRect row = m;
            P params{P::INPUT_HEIGHT, 0, GOLD_HEIGHT, 0, 0, 0, 0};
            FrameMarginsPlace(gold, P::TOP | P::RIGHT, &row, &params);
        }
        FrameMarginsShrink(GOLD_HEIGHT + half, P::TOP, &m);
        float tallest = 0;
        FrameRect row = m;
        for (const int32_t code : {INV_ACCOUNT_CHILD_DEPOSIT, INV_ACCOUNT_CHILD_WITHDRAW}) {
            if (const FrameId button = FrameGetChild(id, code)) {
                P params{P::INPUT_WIDTH, BUTTON_WIDTH, 0, 0, 0, 0, 0};
                FrameMarginsPlace(button, P::TOP | P::LEFT | P::CONSUME_H, &row, &params);
                FrameMarginsShrink(half, P::LEFT, &row);
                // Placing a button fills in the height it was given, and the taller of the two
                // decides where the pages begin.
                tallest = std::max(tallest, params.h);
            }
        }
        FrameMarginsShrink(tallest + font, P::TOP, &m);
        if (const FrameId pages = FrameGetChild(id, INV_ACCOUNT_CHILD_PAGES))
            FrameMarginsPlace(pages, P::TOP | P::FILL_H | P::FILL_V, &m, nullptr);
    }

    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId id = ThisFrame();
        const float font = FrameGetFontHeight(id), half = std::ceil(font / 2);
        // The least width is two buttons and the gap between them, 248 for a half of 8. The pages
        // can only widen it.
        float buttons = 0, width = 2 * BUTTON_WIDTH + half;
        for (const int32_t code : {INV_ACCOUNT_CHILD_DEPOSIT, INV_ACCOUNT_CHILD_WITHDRAW})
            if (const FrameId button = FrameGetChild(id, code))
                buttons = std::max(buttons, FrameGetPreferredSize(button, BUTTON_WIDTH, measure->maxHeight).h);
        // The button heights above were asked for at BUTTON_WIDTH, the width OnLayout gives them.
        // Missing pages count as zero size.
        FrameSize pages{0, 0};
        if (const FrameId p = FrameGetChild(id, INV_ACCOUNT_CHILD_PAGES))
            pages = FrameGetPreferredSize(p, measure->maxWidth, measure->maxHeight);
        measure->size[0] = std::max(width, pages.w);
        measure->size[1] = GOLD_HEIGHT + half + buttons + font + pages.h;
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        // acceptOut is written only when a deposit is possible; otherwise it keeps the value the
        // sender put there.
        case FRAME_MSG_DRAG_OVER: {
            const auto *d = static_cast<const FrameMsgDrag *>(msg);
            if (d && d->acceptOut && d->kind == GM_GOLD_DRAG_CARRIED &&
                InvAccountCanDeposit(ItemCliGetGold(), ItemCliGetGoldStorage()))
                *d->acceptOut = ACCEPT_GOLD;
            return 1;
        }
        // No limit is tested here: when nothing can be deposited the maximum is 0 and Start
        // returns without doing anything.
        case FRAME_MSG_DROP: {
            const auto *d = static_cast<const FrameMsgDrag *>(msg);
            if (d && d->kind == GM_GOLD_DRAG_CARRIED)
                Deposit();
            return 1;
        }
        case UI_MSG_ITEM_GOLD:
        case UI_MSG_ITEM_GOLD_STORAGE:
            EnableButtons();
            return 0;
        default:
            return 0;
        }
    }

private:
    // Each button depends on both totals, one for having gold to move and the other for having
    // room. That is why either gold message refreshes both.
    void EnableButtons() {
        const FrameId id = ThisFrame();
        const uint32_t carried = ItemCliGetGold(), stored = ItemCliGetGoldStorage();
        FrameEnable(FrameGetChild(id, INV_ACCOUNT_CHILD_DEPOSIT), InvAccountCanDeposit(carried, stored) ? 1 : 0);
        FrameEnable(FrameGetChild(id, INV_ACCOUNT_CHILD_WITHDRAW), InvAccountCanWithdraw(carried, stored) ? 1 : 0);
    }

    void Deposit() { Start(true, GmGoldGetDepositMax()); }
    void Withdraw() { Start(false, GmGoldGetWithdrawMax()); }

    // A maximum of 0 does nothing, and 1 leaves no choice, so that coin moves without a question.
    // From 2 up a dialog opens. A second request in the same direction is ignored while its dialog
    // is open, but a deposit and a withdrawal dialog can be open together because their codes
    // differ.
    void Start(bool deposit, uint32_t max) {
        if (!max)
            return;
        if (max == 1) {
            Move(deposit, 1);
            return;
        }
        const int32_t code = deposit ? INV_ACCOUNT_CHILD_DEPOSIT_DLG : INV_ACCOUNT_CHILD_WITHDRAW_DLG;
        const FrameId id = ThisFrame();
        if (FrameGetChild(id, code))
            return;
        // This lives on the stack and is passed by address, so the dialog has to read it while it
        // is being created and must not keep the pointer.
        const InvAmountCreate create{deposit ? INV_ACCOUNT_TEXT_DEPOSIT_TITLE : INV_ACCOUNT_TEXT_WITHDRAW_TITLE,
                                     deposit ? INV_ACCOUNT_TEXT_DEPOSIT_ASK : INV_ACCOUNT_TEXT_WITHDRAW_ASK};
        FrameCreate(id, deposit ? DEPOSIT_DLG_STYLES : WITHDRAW_DLG_STYLES, code, InvAccountAmountProc,
                    reinterpret_cast<uintptr_t>(&create), nullptr);
    }

    // Amounts were checked against the limits when chosen; the gold may
    // have changed since, so they are clamped again rather than wrap.
    static void Move(bool deposit, uint32_t amount) {
        const uint32_t carried = ItemCliGetGold(), stored = ItemCliGetGoldStorage();
        if (deposit) {
            // The inner min makes the room 0 if the store is already above its limit; a plain
            // subtraction would give a huge unsigned number. With amount 100, carried 60 and room
            // for 40, the result is 40.
            amount = std::min({amount, carried, GM_GOLD_STORED_MAX - std::min(stored, GM_GOLD_STORED_MAX)});
            // The call takes the two new totals, not the difference: moving 40 from carried 60 to
            // stored 10 sends 20 and 50. An amount clamped to 0 sends nothing.
            if (amount)
                ItemCliChangeGold(carried - amount, stored + amount);
        } else {
            // The same clamp the other way round, limited by what is stored and by the room left
            // in the carried purse.
            amount = std::min({amount, stored, GM_GOLD_CARRIED_MAX - std::min(carried, GM_GOLD_CARRIED_MAX)});
            if (amount)
                ItemCliChangeGold(carried + amount, stored - amount);
        }
    }

    bool m_materials = false;
};

// ---------------------------------------------------------- amount dialog

class CInvAmount : public CUiCtlInstance {
public:
    // The dialog takes its direction from its own frame style and hands it to the edit field as a
    // style. Without create data only the question text is left out.
    void OnCreate(const void *msg) override {
        const auto *create = reinterpret_cast<const InvAmountCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        const uint32_t follow = FrameTestStyles(id, DEPOSIT_DLG_STYLES) ? GM_GOLD_EDIT_STYLE_DEPOSIT
                                                                        : GM_GOLD_EDIT_STYLE_WITHDRAW;
        if (create)
            FrameCreate(id, 0, INV_AMOUNT_CHILD_TEXT, CtlTextMlProc,
                        reinterpret_cast<uintptr_t>(TextEncodeId(create->questionText)), nullptr);
        const FrameId edit = FrameCreate(id, follow, INV_AMOUNT_CHILD_EDIT, GmGoldEditProc, 0, nullptr);
        // The field starts at its maximum, so pressing OK without typing asks for the largest
        // amount.
        FrameSendMsg(edit, GM_GOLD_EDIT_MSG_VALUE_TO_MAX, nullptr, nullptr);
        MakeButton(id, 0, INV_AMOUNT_CHILD_OK, TEXT_OK);
        MakeButton(id, 0, INV_AMOUNT_CHILD_CANCEL, TEXT_CANCEL);
    }
    // The amount has to be read and reported before FrameDestroy, because the edit field and the
    // id used for the report belong to this frame. An amount of 0 closes the dialog without a
    // report, just as Cancel does.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return;
        const FrameId id = ThisFrame();
        if (n->childCode == INV_AMOUNT_CHILD_OK) {
            uint32_t amount = 0;
            FrameSendMsg(FrameGetChild(id, INV_AMOUNT_CHILD_EDIT), GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &amount);
            if (amount)
                FrameNotifyParent(id, INV_AMOUNT_NOTIFY_AMOUNT, intptr_t(amount), 0);
            FrameDestroy(id);
        } else if (n->childCode == INV_AMOUNT_CHILD_CANCEL) {
            FrameDestroy(id);
        }
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        for (const int32_t code : {INV_AMOUNT_CHILD_TEXT, INV_AMOUNT_CHILD_EDIT})
            if (const FrameId child = FrameGetChild(id, code))
                FrameMarginsPlace(child, P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
        FrameRect row = m;
        // Placed from the right edge inwards, so Cancel ends up rightmost and OK to its left.
        for (const int32_t code : {INV_AMOUNT_CHILD_CANCEL, INV_AMOUNT_CHILD_OK})
            if (const FrameId button = FrameGetChild(id, code))
                FrameMarginsPlace(button, P::BOTTOM | P::RIGHT | P::CONSUME_H, &row, nullptr);
    }
};

// -------------------------------------------------------- material storage

class CInvElementBag : public CUiCtlInstance {
public:
    // Two numberings meet here. The element number is the index into the bag and goes to the slot
    // as its create value, while the position is its place in the grid and becomes child code
    // position + 1. An element at position 7 is therefore child 8.
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        m_bagSlot = uint32_t(*static_cast<const uintptr_t *>(msg));
        // A bag slot number out of range falls back to the material bag, so the later bag calls
        // get a number below ITEM_BAG_SLOTS.
        if (m_bagSlot >= ITEM_BAG_SLOTS)
            m_bagSlot = INV_ACCOUNT_BAG_SLOT_MATERIALS;
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP_TARGET, 0);
        // The list must be read before the loop, which sends each new slot its item from it.
        ReadBag();
        for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
            const uint32_t position = InvElementPosition(e);
            // Hidden elements get no slot and are not counted in m_slots, which sets the height of
            // the page.
            if (position == INV_ELEMENT_NONE)
                continue;
            const FrameId slot = FrameCreate(id, 0, int32_t(position + 1), InvElementSlotProc, e, nullptr);
            if (!slot)
                continue;
            ++m_slots;
            FrameSendMsg(slot, INV_ELEMENT_MSG_ITEM, FrameMsgFromValue(int32_t(ItemOf(e))), nullptr);
        }
        for (const uint32_t msgId : {UI_MSG_ITEM_BAG_COMPACTED, UI_MSG_ITEM_BAG_ITEM_ADDED, UI_MSG_ITEM_BAG_ITEM_REMOVED,
                                     UI_MSG_ITEM_CHANGED})
            FrameRegisterMsg(id, msgId);
    }

    // Passes on the end of a drag under the bag's own code. Other slot notifications, such as
    // clicks, stop here.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode == INV_ELEMENT_NOTIFY_DRAG_END)
            FrameNotifyParent(ThisFrame(), INV_BAG_NOTIFY_DRAG_END, n->param1, 0);
    }

    void OnLayout(const FrameMsgSize *) override {
        const FrameId id = ThisFrame();
        for (FrameId child = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0); child;
             child = FrameGetRelation(id, FRAME_RELATION_NEXT_CHILD, child)) {
            const int32_t code = FrameGetChildCode(child);
            // Slot codes start at 1, so a child with a lower code is not a grid slot and keeps its
            // place.
            if (code < 1)
                continue;
            const uint32_t p = uint32_t(code - 1);
            // The remainder gives the column and the quotient the row: position
            // INV_ELEMENT_COLUMNS + 1 lands in the second column of the second row.
            const float x = INV_ELEMENT_MARGIN + INV_ELEMENT_PITCH_X * float(p % INV_ELEMENT_COLUMNS);
            const float y = INV_ELEMENT_MARGIN + INV_ELEMENT_PITCH_Y * float(p / INV_ELEMENT_COLUMNS);
            FrameSetRect(child, {x, y}, {x + INV_ELEMENT_SLOT_W, y + INV_ELEMENT_SLOT_H});
        }
    }

    void OnMeasure(const FrameMsgMeasure *measure) override {
        measure->size[0] = INV_ELEMENT_BAG_WIDTH;
        measure->size[1] = InvElementBagHeight(m_slots);
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case FRAME_MSG_DRAG_OVER: {
            const auto *d = static_cast<const FrameMsgDrag *>(msg);
            if (!d || d->kind != INV_DRAG_ITEM)
                return 1;
            const uint32_t e = InvElementOfItem(uint32_t(uintptr_t(d->data)));
            // The old highlight goes out before the early return below. Otherwise an item with no
            // place here would leave the last slot lit.
            if (e != m_highlight)
                Highlight(INV_ELEMENT_NONE);
            if (e == INV_ELEMENT_NONE || InvElementPosition(e) == INV_ELEMENT_NONE)
                return 1;
            if (d->acceptOut)
                *d->acceptOut = ACCEPT_MATERIAL;
            Highlight(e);
            return 1;
        }
        // The element is worked out again from the dropped item, so the drop does not depend on an
        // earlier drag-over. The highlight is cleared first, on every path.
        case FRAME_MSG_DROP: {
            const auto *d = static_cast<const FrameMsgDrag *>(msg);
            Highlight(INV_ELEMENT_NONE);
            if (!d || d->kind != INV_DRAG_ITEM)
                return 1;
            const uint32_t item = uint32_t(uintptr_t(d->data));
            const uint32_t e = InvElementOfItem(item);
            if (e == INV_ELEMENT_NONE || InvElementPosition(e) == INV_ELEMENT_NONE)
                return 1;
            // Shift asks for a split, which needs a stack of at least 2; a single item moves
            // whole.
            const bool split = (d->modifiers & MODIFIER_SHIFT) && ItemCliGetItemQuantity(item) >= 2;
            // The target is the element number, because that is the index inside the bag. The grid
            // position must not be used here. The struct is local, so receivers have to use it
            // during the broadcast.
            const InvMoveToBag move{item, m_bagSlot, e, split ? 1u : 0u};
            FrameBroadcastMsg(INV_UI_MSG_MOVE_TO_BAG, &move, nullptr);
            return 1;
        }
        case FRAME_MSG_MOUSE_OVER:
            if (!FrameMsgValue(msg))
                Highlight(INV_ELEMENT_NONE);
            return 0;
        case UI_MSG_ITEM_BAG_ITEM_ADDED:
        case UI_MSG_ITEM_BAG_ITEM_REMOVED: {
            // Word 1 is the item, word 2 the bag slot and word 3 the index in the bag. Messages
            // for other bags are ignored.
            const auto *w = static_cast<const uint32_t *>(msg);
            if (!w || w[2] != m_bagSlot)
                return 1;
            // Tested before the resize, so a bad index can neither grow the list nor reach a slot.
            if (w[3] >= ITEM_ELEMENTS) {
                LogMsgA(2, "Material storage: position %u past the elements", w[3]);
                return 1;
            }
            // The list may be shorter than the number of elements. With 4 entries and index 10 it
            // grows to 11, and the new ones are 0, meaning empty.
            if (m_items.size() <= w[3])
                m_items.resize(w[3] + 1, 0);
            m_items[w[3]] = msgId == UI_MSG_ITEM_BAG_ITEM_ADDED ? w[1] : 0;
            UpdateSlot(w[3]);
            return 1;
        }
        case UI_MSG_ITEM_BAG_COMPACTED:
            // A message without data counts as meant for this bag and causes a full reread.
            if (msg && *static_cast<const uint32_t *>(msg) != m_bagSlot)
                return 1;
            [[fallthrough]];
        // The changed item is not looked at, so any item change rereads the bag and refreshes
        // every slot.
        case UI_MSG_ITEM_CHANGED:
            ReadBag();
            for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e)
                UpdateSlot(e);
            return 1;
        default:
            return 0;
        }
    }

private:
    void ReadBag() {
        std::vector<uint32_t> ids;
        ItemCliBagGetItems(m_bagSlot, &ids);
        m_items = std::move(ids);
    }
    // An index past the end of the list reads as empty, so callers need not know how long the list
    // is.
    uint32_t ItemOf(uint32_t e) const { return e < m_items.size() ? m_items[e] : 0; }
    FrameId SlotOf(uint32_t e) const {
        const uint32_t position = InvElementPosition(e);
        return position == INV_ELEMENT_NONE ? 0 : FrameGetChild(ThisFrame(), int32_t(position + 1));
    }
    // The id is sent even when it has not changed, because the slot reads the quantity again on
    // each such message. Skipping equal ids would leave an old count on show after
    // UI_MSG_ITEM_CHANGED.
    void UpdateSlot(uint32_t e) {
        if (const FrameId slot = SlotOf(e))
            FrameSendMsg(slot, INV_ELEMENT_MSG_ITEM, FrameMsgFromValue(int32_t(ItemOf(e))), nullptr);
    }
    // At most one slot is lit. The old one is looked up through m_highlight, so it has to be
    // dimmed before the field is overwritten. The early return spares the slot a full update for
    // each drag message over the same element.
    void Highlight(uint32_t e) {
        if (m_highlight == e)
            return;
        if (const FrameId old = m_highlight == INV_ELEMENT_NONE ? 0 : SlotOf(m_highlight))
            FrameSendMsg(old, INV_ELEMENT_MSG_HIGHLIGHT, FrameMsgFromValue(0), nullptr);
        m_highlight = e;
        if (const FrameId now = e == INV_ELEMENT_NONE ? 0 : SlotOf(e))
            FrameSendMsg(now, INV_ELEMENT_MSG_HIGHLIGHT, FrameMsgFromValue(1), nullptr);
    }

    uint32_t m_bagSlot = INV_ACCOUNT_BAG_SLOT_MATERIALS;
    std::vector<uint32_t> m_items;
    uint32_t m_slots = 0;
    uint32_t m_highlight = INV_ELEMENT_NONE;
};

// Shows one element's stack as a count, a colour and a tooltip. The element is fixed at creation,
// while the bag sends the item and the highlight by message. Most changes go through Update, which
// rebuilds label, tooltip and drawing together.
class CInvElementSlot : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        m_element = uint32_t(*static_cast<const uintptr_t *>(msg));
        // The picture follows the element until INV_ELEMENT_MSG_PICTURE replaces it.
        m_picture = m_element;
        FrameCreate(id, 0, 1, CtlTextMlProc, 0, nullptr);
        FrameRegisterMsg(id, INV_UI_MSG_ICON_REBUILT);
        Update();
    }
    void OnMouseUp(const FrameMsgMouse *) override {
        FrameNotifyParent(ThisFrame(), INV_ELEMENT_NOTIFY_CLICK, 0, 0);
    }
    void OnLayout(const FrameMsgSize *size) override {
        // The label leaves 23 units free on the right. For a slot 20 wide the result would be -3,
        // so it is held at 0.
        if (const FrameId label = FrameGetChild(ThisFrame(), 1))
            FrameSetRect(label, {0, 0}, {std::max(0.0f, size->width - 23), size->height});
    }
    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case INV_ELEMENT_MSG_PICTURE:
            m_picture = uint32_t(FrameMsgValue(msg));
            // A repaint is enough, since neither the count nor the tooltip depends on the picture.
            FrameInvalidate(ThisFrame());
            return 1;
        case INV_ELEMENT_MSG_HIGHLIGHT:
            m_highlight = FrameMsgValue(msg) != 0;
            Update();
            return 1;
        case INV_ELEMENT_MSG_ITEM:
            m_item = uint32_t(FrameMsgValue(msg));
            // An id the client does not know is treated as empty, so Update never asks for its
            // quantity or a tooltip for it.
            if (m_item && !ItemCliValidate(m_item))
                m_item = 0;
            Update();
            return 1;
        case INV_UI_MSG_ICON_REBUILT:
            if (msg && *static_cast<const uint32_t *>(msg) == m_item)
                FrameInvalidate(ThisFrame());
            return 1;
        default:
            return 0;
        }
    }
    // The highlight wins over holding an item, and holding wins over empty.
    uint32_t Color() const {
        return m_highlight ? INV_ELEMENT_COLOR_HIGHLIGHT : m_item ? INV_ELEMENT_COLOR_HOLDING : INV_ELEMENT_COLOR_EMPTY;
    }

private:
    void Update() {
        const FrameId id = ThisFrame();
        if (const FrameId label = FrameGetChild(id, 1)) {
            // An empty slot still shows a number, 0, so its label is never left with an old count.
            CtlTextMlSetCodedText(label, TextEncode(TEXT_COUNT, TEXT_PARAM_NUM1, m_item ? ItemCliGetItemQuantity(m_item) : 0,
                                                    TEXT_PARAM_NONE));
        }
        // A filled slot explains its item. An empty one explains its element, so the player can
        // still see what belongs there.
        if (m_item) {
            const GmTipItemParam tip{m_item, TIP_ALL};
            FrameSetTooltip(id, 0, GmTipItemProc, &tip, sizeof(tip));
        } else {
            const uint32_t element = m_element;
            FrameSetTooltip(id, 0, GmTipElementProc, &element, sizeof(element));
        }
        FrameInvalidate(id);
    }

    uint32_t m_element = INV_ELEMENT_NONE;
    uint32_t m_picture = 0;
    uint32_t m_item = 0;
    bool m_highlight = false;
};

}  // namespace

// The pane count is first forced into 1 to INV_ACCOUNT_PANES, so 0 counts as 1. With 4 panes,
// codes 0 to 3 are panes and the codes from 4 up to INV_ACCOUNT_PANES are placeholders, not
// counting that last number. The order of the tests matters, because each one relies on the lower
// codes being gone.
InvAccountPage InvAccountPageKind(uint32_t panes, bool materials, uint32_t code) {
    panes = std::clamp(panes, 1u, INV_ACCOUNT_PANES);
    if (code < panes)
        return INV_ACCOUNT_PAGE_PANE;
    if (code < INV_ACCOUNT_PANES)
        return INV_ACCOUNT_PAGE_PLACEHOLDER;
    if (code == uint32_t(INV_ACCOUNT_PAGE_MATERIALS) && materials)
        return INV_ACCOUNT_PAGE_MATERIAL;
    return INV_ACCOUNT_PAGE_ABSENT;
}

// One pane alone needs no tabs, but the material page makes a second page and so brings them back.
bool InvAccountShowsTabs(uint32_t panes, bool materials) {
    return materials || panes > 1;
}

// A store exactly at its limit refuses. The button state and the drag-over answer both use this,
// so they agree.
bool InvAccountCanDeposit(uint32_t carried, uint32_t stored) {
    return carried > 0 && stored < GM_GOLD_STORED_MAX;
}

bool InvAccountCanWithdraw(uint32_t carried, uint32_t stored) {
    return stored > 0 && carried < GM_GOLD_CARRIED_MAX;
}

// The result is either a position below INV_ELEMENT_NONE or exactly that value, so callers need a
// single comparison. The range test comes before the table is read.
uint32_t InvElementPosition(uint32_t element) {
    if (element >= ITEM_ELEMENTS)
        return INV_ELEMENT_NONE;
    const ConstItemElement &record = ConstItemGetElement(element);
    if ((record.kind & INV_ELEMENT_FLAG_HIDDEN) || record.value >= INV_ELEMENT_NONE)
        return INV_ELEMENT_NONE;
    return record.value;
}

// No item, an unknown item and an item without an element all give INV_ELEMENT_NONE. Any other
// result is below ITEM_ELEMENTS and can be used as an index.
uint32_t InvElementOfItem(uint32_t item) {
    if (!item || !ItemCliValidate(item))
        return INV_ELEMENT_NONE;
    const uint32_t e = ItemCliItemGetElement(item);
    return e < ITEM_ELEMENTS ? e : INV_ELEMENT_NONE;
}

// Adding 2 before the whole-number division rounds up to full rows when there are three columns: 7
// slots give 9 / 3 = 3 rows, and 6 give 8 / 3 = 2.
float InvElementBagHeight(uint32_t slots) {
    return INV_ELEMENT_PITCH_Y * float((slots + 2) / INV_ELEMENT_COLUMNS) + INV_ELEMENT_MARGIN;
}

int32_t InvAccountProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CInvAccount>(hdr, msg, out);
}

// CInvAmount has no Message method of its own, so it uses the plain instance procedure where the
// other three classes use the one for own messages.
int32_t InvAccountAmountProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CInvAmount>(hdr, msg, out);
}

int32_t InvElementBagProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CInvElementBag>(hdr, msg, out);
}

int32_t InvElementSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CInvElementSlot>(hdr, msg, out);
}
