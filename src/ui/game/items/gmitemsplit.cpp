/*
 * Runs the two modal dialogs that ask how many items of a stack, or how much gold, to take.
 * GmItemSplit and GmGoldSplit create the frame, whose create handler builds the children; child
 * notifications then drive everything until OK, Cancel or a vanished stack closes it. The item
 * split keeps its count in an ItemSplit record and writes it back to the edit after accepted
 * changes, while the gold split leaves value and limits to the gold edit and asks it for them. On
 * OK the parent is notified first and the dialog destroyed afterwards, so the answer must be used
 * inside that notification.
 */
#include "ui/game/items/gmitemsplit.h"

#include <algorithm>
#include <cstdio>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/items/gmgold.h"

namespace {

// Both dialogs are modal pop-ups centred on the screen.
constexpr uint32_t DIALOG_STYLES = FRAME_STYLE_CENTER;
constexpr uint32_t BUTTON_CLASS_FLAGS = UI_CTL_BTN_FLAG_COMPACT;

constexpr uint32_t ITEM_EDIT_STYLE = CTL_EDIT_STYLE_NUMERIC;
constexpr uint32_t ITEM_SPINNER_STYLE = CTL_SCROLL_STYLE_ARROWS_ONLY;
constexpr uint32_t ITEM_OK_STYLE = 0x224000;
constexpr uint32_t ITEM_MAX_STYLE = 0x220000;
constexpr uint32_t ITEM_CANCEL_STYLE = 0x222000;
constexpr uint32_t GOLD_MAX_STYLE = 0x20000;
constexpr uint32_t GOLD_OK_STYLE = 0x24000;
constexpr uint32_t GOLD_CANCEL_STYLE = 0x22000;
// OnCreate tests these in order and stops at the first match, so a dialog style with both bits set
// gets the deposit edit. The carried style is missing here because it is the default.
constexpr uint32_t GOLD_EDIT_STYLES[] = {GM_GOLD_EDIT_STYLE_DEPOSIT, GM_GOLD_EDIT_STYLE_WITHDRAW};

// ------------------------------------------------------------ item split

struct ItemSplit {
    // Compared with the ids in item broadcasts to tell this stack's news from other items'.
    uint32_t itemId;
    // The chosen count. 0 means nothing is chosen: the edit is empty and OK disabled.
    uint32_t count;
    int32_t maxCount;  // -1 until the quantity is first read
    uint32_t targetBag;
    uint32_t targetSlot;
};

// The caption goes in as the create parameter. The Max buttons pass null because their caption
// depends on a quantity read later.
FrameId Button(FrameId parent, uint32_t style, int32_t code, const char16_t *coded, const char16_t *name) {
    const FrameId button = FrameCreate(parent, style, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(coded), name);
    FrameSetClassFlags(button, UiCtlBtnProc, BUTTON_CLASS_FLAGS, 0);
    return button;
}

// The Max child must already exist, so this can run only after the buttons are created.
void SetMaxCaption(FrameId id, uint32_t maxCount) {
    CtlBtnSetCodedText(FrameGetChild(id, GM_ITEM_SPLIT_CHILD_MAX),
                       TextEncode(GM_ITEM_SPLIT_TEXT_MAX, TEXT_PARAM_NUM1, maxCount, TEXT_PARAM_NONE));
}

// The one place that changes the count after creation, which keeps record, edit text and OK button
// in step. A count of 0 empties the edit and disables OK, so clicking OK cannot answer with
// nothing.
void SetCount(FrameId id, ItemSplit *split, uint32_t count) {
    split->count = count;
    char16_t text[16] = {};
    if (count) {
        char digits[16];
        // A 32-bit count has at most 10 digits, so 16 characters hold it. The digits are ASCII and
        // widen one by one; the zeroed text array supplies the terminator.
        const int n = std::snprintf(digits, sizeof(digits), "%u", count);
        for (int i = 0; i < n; ++i)
            text[i] = char16_t(digits[i]);
    }
    CtlEditSetText(FrameGetChild(id, GM_ITEM_SPLIT_CHILD_EDIT), text);
    FrameEnable(FrameGetChild(id, GM_ITEM_SPLIT_CHILD_OK), count != 0);
}

// Runs at creation and whenever the stack changes. The initial maxCount of -1 differs from a real
// stack size, so the first call gets past the early return and captions Max. Later, an unchanged
// quantity costs nothing.
void ReadQuantity(FrameId id, ItemSplit *split) {
    const uint32_t quantity = ItemCliGetItemQuantity(split->itemId);
    if (int32_t(quantity) == split->maxCount)
        return;
    split->maxCount = int32_t(quantity);
    SetMaxCaption(id, quantity);
    // A stack that shrank below the chosen count takes the count down.
    if (quantity < split->count)
        SetCount(id, split, quantity);
}

void ItemSplitCreate(const FrameMsgHdr *hdr, const void *msg) {
    // The message holds the create parameter as an integer, which is the address of the caller's
    // GmItemSplitCreate. That struct is a local of GmItemSplit, so no pointer to it may be kept
    // beyond this handler.
    const auto *param = reinterpret_cast<const GmItemSplitCreate *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(param, "msg.createParam");
    ASSERTMSG(param->itemId, "param->itemId");
    const FrameId id = hdr->frameId;
    ItemSplit *split = CtlInstanceCreate<ItemSplit>(hdr, ItemSplit{param->itemId, 1, -1, 0, 0});
    FrameCreate(id, 0, GM_ITEM_SPLIT_CHILD_PROMPT, CtlTextProc, reinterpret_cast<uintptr_t>(param->prompt),
                u"TxtPrompt");
    const FrameId edit = FrameCreate(id, ITEM_EDIT_STYLE, GM_ITEM_SPLIT_CHILD_EDIT, UiCtlEditProc, 0, u"EditValue");
    CtlEditSetMaxCount(edit, GM_ITEM_SPLIT_EDIT_CHARS);
    const FrameId spinner =
        FrameCreate(id, ITEM_SPINNER_STYLE, GM_ITEM_SPLIT_CHILD_SPINNER, UiCtlScrollProc, 0, u"Spinner");
    // The stack size does not go into this range: the spinner serves for its step notifications,
    // and ItemSplitNotify checks the limits itself.
    const CtlScrollRange range{0, 1};
    FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
    Button(id, ITEM_OK_STYLE, GM_ITEM_SPLIT_CHILD_OK, param->okText, u"BtnOk");
    Button(id, ITEM_MAX_STYLE, GM_ITEM_SPLIT_CHILD_MAX, nullptr, u"BtnMax");
    Button(id, ITEM_CANCEL_STYLE, GM_ITEM_SPLIT_CHILD_CANCEL, TextEncodeId(GM_SPLIT_TEXT_CANCEL), u"BtnCancel");
    FrameSetForm(id, u"GmItemSplit");
    FrameRegisterMsg(id, UI_MSG_ITEM_CHANGED);
    FrameRegisterMsg(id, UI_MSG_ITEM_BAG_ITEM_REMOVED);
    // Needs the Max button for its caption, and the edit and OK button in case it lowers the
    // count, so it follows their creation.
    ReadQuantity(id, split);
    // Holds because GmItemSplit refuses stacks below two. A caller creating the frame directly
    // through GmItemSplitProc must make the same check.
    ASSERTMSG(split->maxCount > 1, "(*data)->maxCount > 1");
    SetCount(id, split, 1);
    FrameSetFocus(edit);
}

void ItemSplitNotify(FrameId id, ItemSplit *split, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case GM_ITEM_SPLIT_CHILD_EDIT: {
        if (n->notifyCode != CTL_EDIT_NOTIFY_TEXT)
            return;
        char16_t text[GM_ITEM_SPLIT_EDIT_CHARS + 1];
        CtlEditGetText(n->childId, text, GM_ITEM_SPLIT_EDIT_CHARS + 1);
        // With 3 chosen from a stack of 20, typing "21" parses to 21, exceeds the maximum and
        // falls back to 3. A number too long for 32 bits parses to 0xFFFFFFFF and falls back the
        // same way.
        uint32_t count = GmItemSplitParseCount(text);
        if (count > uint32_t(split->maxCount))
            count = split->count;
        // Writes the text back even if the count is unchanged, which replaces a refused entry and
        // turns "010" into "10".
        SetCount(id, split, count);
        return;
    }
    case GM_ITEM_SPLIT_CHILD_SPINNER: {
        int32_t delta = 0;
        // The directions look swapped but are meant: a step down is the upper arrow, which counts
        // up.
        if (n->notifyCode == CTL_SCROLL_NOTIFY_STEP_DOWN)
            delta = 1;
        else if (n->notifyCode == CTL_SCROLL_NOTIFY_STEP_UP)
            delta = -1;
        else
            return;
        // Signed 64-bit arithmetic keeps 0 - 1 at -1, which the range test rejects; in uint32_t it
        // would wrap to 4294967295. From an empty edit, counting up gives 1.
        const int64_t count = int64_t(split->count) + delta;
        if (count > 0 && count <= split->maxCount)
            SetCount(id, split, uint32_t(count));
        return;
    }
    case GM_ITEM_SPLIT_CHILD_OK:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            // The parent receives a pointer to this local, so it must copy the fields before its
            // handler returns.
            const GmItemSplitResult result{split->itemId, split->count};
            FrameNotifyParent(id, GM_SPLIT_NOTIFY_OK, reinterpret_cast<intptr_t>(&result), 0);
            // The parent may have destroyed the dialog while handling the answer. After the
            // notification neither split nor the frame may be used without this check.
            if (FrameIsValid(id))
                FrameDestroy(id);
        }
        return;
    case GM_ITEM_SPLIT_CHILD_MAX:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            // Uses the quantity last read, which ReadQuantity keeps current, so Max follows a
            // stack that shrank or grew while the dialog was open.
            SetCount(id, split, uint32_t(split->maxCount));
            FrameSetFocus(FrameGetChild(id, GM_ITEM_SPLIT_CHILD_EDIT));
        }
        return;
    case GM_ITEM_SPLIT_CHILD_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameDestroy(id);
        return;
    default:
        return;
    }
}

// ------------------------------------------------------------ gold split

class CGmGoldSplit : public CUiCtlInstance {
public:
    // Picks the edit's limits from the dialog's own style bits, builds the children, then asks the
    // edit for its maximum. The Max button must exist before that caption is set.
    void OnCreate(const void *msg) override {
        const auto *param = reinterpret_cast<const GmGoldSplitCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(param, "msg.createParam");
        const FrameId id = ThisFrame();
        uint32_t editStyle = GM_GOLD_EDIT_STYLE_CARRIED;
        for (uint32_t style : GOLD_EDIT_STYLES) {
            if (FrameTestStyles(id, style)) {
                editStyle = style;
                break;
            }
        }
        FrameCreate(id, 0, GM_GOLD_SPLIT_CHILD_PROMPT, CtlTextProc, reinterpret_cast<uintptr_t>(param->prompt),
                    u"TxtPrompt");
        const FrameId edit = FrameCreate(id, editStyle, GM_GOLD_SPLIT_CHILD_EDIT, GmGoldEditProc, 0, u"GoldEdit");
        Button(id, GOLD_MAX_STYLE, GM_GOLD_SPLIT_CHILD_MAX, nullptr, u"BtnMax");
        const FrameId ok = Button(id, GOLD_OK_STYLE, GM_GOLD_SPLIT_CHILD_OK, param->okText, u"BtnOk");
        // No amount has been entered yet. OK is enabled later, by a nonzero value from the edit or
        // by Max.
        FrameEnable(ok, 0);
        Button(id, GOLD_CANCEL_STYLE, GM_GOLD_SPLIT_CHILD_CANCEL, TextEncodeId(GM_SPLIT_TEXT_CANCEL), u"BtnCancel");
        FrameSetForm(id, u"GmGoldSplit");
        uint32_t maximum = 0;
        FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_MAX, nullptr, &maximum);
        SetMaxCaption(maximum);
        FrameSetFocus(edit);
    }

    // The edit reports a new value, a new maximum or a fall below its minimum. These toggle OK,
    // recaption Max or close the dialog without an answer.
    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        const FrameId ok = FrameGetChild(id, GM_GOLD_SPLIT_CHILD_OK);
        const FrameId edit = FrameGetChild(id, GM_GOLD_SPLIT_CHILD_EDIT);
        switch (n->childCode) {
        case GM_GOLD_SPLIT_CHILD_EDIT:
            if (n->notifyCode == GM_GOLD_EDIT_NOTIFY_VALUE)
                FrameEnable(ok, n->param1 != 0);
            else if (n->notifyCode == GM_GOLD_EDIT_NOTIFY_MAXIMUM)
                SetMaxCaption(uint32_t(n->param1));
            else if (n->notifyCode == GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM)
                FrameDestroy(id);
            return;
        case GM_GOLD_SPLIT_CHILD_MAX:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
                FrameSendMsg(edit, GM_GOLD_EDIT_MSG_VALUE_TO_MAX, nullptr, nullptr);
                // Enabled directly here, without waiting for the edit to report the new value.
                FrameEnable(ok, 1);
            }
            return;
        case GM_GOLD_SPLIT_CHILD_OK:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
                uint32_t amount = 0;
                FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &amount);
                // The amount travels by value in the first parameter, unlike the item split's
                // pointer. A parent handling both dialogs must tell them apart by child code.
                FrameNotifyParent(id, GM_SPLIT_NOTIFY_OK, intptr_t(amount), 0);
                if (FrameIsValid(id))
                    FrameDestroy(id);
            }
            return;
        case GM_GOLD_SPLIT_CHILD_CANCEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameDestroy(id);
            return;
        default:
            return;
        }
    }

private:
    // The formatted gold is itself coded text, so it is nested as a coded parameter and not as a
    // number.
    void SetMaxCaption(uint32_t maximum) {
        CtlBtnSetCodedText(FrameGetChild(ThisFrame(), GM_GOLD_SPLIT_CHILD_MAX),
                           TextEncode(GM_GOLD_SPLIT_TEXT_MAX, TEXT_PARAM_CODED1, ItemCliFormatGold(maximum, true),
                                      TEXT_PARAM_NONE));
    }
};

// Shared by both procs. The centre style is OR-ed in, so styles the creator asked for survive.
void AnswerBaseClass(const void *msg) {
    const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
    *base->baseProc = CtlDefDlgProc;
    *base->styles |= DIALOG_STYLES;
}

}  // namespace

// Null counts as no digits. The fixed base 10 makes "0x10" stop at the x and give 0.
uint32_t GmItemSplitParseCount(const char16_t *text) {
    return text ? StrToUnsigned(text, nullptr, 10) : 0;
}

int32_t GmItemSplitProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        AnswerBaseClass(msg);
        return 0;
    case FRAME_MSG_CREATE:
        ItemSplitCreate(hdr, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        // A frame whose create handler stored no record has nothing to free. The break lets
        // default destruction run afterwards.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<ItemSplit>(hdr));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        ItemSplitNotify(id, CtlInstanceGet<ItemSplit>(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case GM_ITEM_SPLIT_MSG_GET_TARGET: {
        ASSERTMSG(out, "out");
        const ItemSplit *split = CtlInstanceGet<ItemSplit>(hdr);
        *static_cast<GmItemSplitTarget *>(out) = {split->targetBag, split->targetSlot};
        return 0;
    }
    case GM_ITEM_SPLIT_MSG_SET_TARGET: {
        ASSERTMSG(msg, "inventorySlot");
        const auto *target = static_cast<const GmItemSplitTarget *>(msg);
        ItemSplit *split = CtlInstanceGet<ItemSplit>(hdr);
        split->targetBag = target->bag;
        split->targetSlot = target->slot;
        return 0;
    }
    case UI_MSG_ITEM_BAG_ITEM_REMOVED:
        // This message carries the inventory first and the item second, whereas the changed
        // message has the item in its first word.
        if (msg && static_cast<const uint32_t *>(msg)[1] == CtlInstanceGet<ItemSplit>(hdr)->itemId)
            FrameDestroy(id);
        return 0;
    case UI_MSG_ITEM_CHANGED:
        if (!msg || *static_cast<const uint32_t *>(msg) != CtlInstanceGet<ItemSplit>(hdr)->itemId)
            return 0;
        // A change may also mean the item no longer exists. Its quantity is read only once the id
        // proves valid; otherwise the dialog closes unanswered.
        if (ItemCliValidate(*static_cast<const uint32_t *>(msg)))
            ReadQuantity(id, CtlInstanceGet<ItemSplit>(hdr));
        else
            FrameDestroy(id);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmGoldSplitProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        AnswerBaseClass(msg);
        return 0;
    }
    // Other messages reach CGmGoldSplit's OnCreate and OnNotify through the shared instance proc.
    return UiCtlInstanceProc<CGmGoldSplit>(hdr, msg, out);
}

FrameId GmItemSplit(FrameId parent, int32_t code, uint32_t style, uint32_t item, uint32_t titleText,
                    uint32_t promptText, uint32_t skinFlags) {
    // The stack may have shrunk or gone since the player asked.
    if (!ItemCliValidate(item) || ItemCliGetItemQuantity(item) < 2) {
        LogMsgA(2, "Item split not opened: item %u is no stack of two or more", item);
        return 0;
    }
    // Here the OK text precedes the prompt, while GmGoldSplitCreate has the prompt first. Both are
    // plain char16_t pointers, so the compiler would not notice a swap.
    const GmItemSplitCreate create{item, TextEncodeId(GM_SPLIT_TEXT_OK), TextEncodeId(promptText)};
    const FrameId dialog =
        FrameCreate(parent, style, code, GmItemSplitProc, reinterpret_cast<uintptr_t>(&create), u"GmItemSplit");
    if (!dialog)
        return 0;
    FramePushClass(dialog, UiCtlDlgProc, skinFlags);
    FrameSetTitle(dialog, TextEncodeId(titleText));
    return dialog;
}

FrameId GmGoldSplit(FrameId parent, int32_t code, uint32_t titleText, uint32_t promptText, uint32_t skinFlags) {
    const GmGoldSplitCreate create{TextEncodeId(promptText), TextEncodeId(GM_SPLIT_TEXT_OK)};
    // Style 0 carries neither the deposit nor the withdraw bit, so the edit gets the carried
    // limits. Other limits need the frame created directly with GmGoldSplitProc.
    const FrameId dialog = FrameCreate(parent, 0, code, GmGoldSplitProc,
                                       reinterpret_cast<uintptr_t>(&create), u"GmGoldSplit");
    if (!dialog)
        return 0;
    FramePushClass(dialog, UiCtlDlgProc, skinFlags);
    FrameSetTitle(dialog, TextEncodeId(titleText));
    return dialog;
}
