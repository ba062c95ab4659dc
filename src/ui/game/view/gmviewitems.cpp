// Salvage, upgrades and items: the item client's notices that ask the
// player a question, open an item window or answer the server at once.
// Every item and agent they name comes from the server and is checked.
#include "ui/game/view/gmviewitems.h"

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "comm/commcli.h"
#include "const/constitem.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itcliname.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/items/gmitem.h"
#include "ui/game/items/gmitemsplit.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/controls/uictldlg.h"

namespace {

// The codes are matched in GmViewItemsNotify, whose switch picks the handler. A new notice needs
// three things: a constant here, an entry in CODES and a case in that switch.
constexpr uint32_t UI_MSG_SALVAGE = 0x100000fb;
constexpr uint32_t UI_MSG_SALVAGE_CLOSE = 0x100000fc;
constexpr uint32_t UI_MSG_SALVAGE_DONE_A = 0x100000fe;
constexpr uint32_t UI_MSG_SALVAGE_DONE_B = 0x100000ff;
constexpr uint32_t UI_MSG_SALVAGE_KIT = 0x10000100;
constexpr uint32_t UI_MSG_UPGRADE_START = 0x10000106;
constexpr uint32_t UI_MSG_UPGRADE_CLOSE = 0x10000108;
constexpr uint32_t UI_MSG_UPGRADE_PREPARE = 0x100001a1;
constexpr uint32_t UI_MSG_ITEM_USE_ON_AGENT = 0x1000019d;
constexpr uint32_t UI_MSG_ITEM_MOVE_TO_BAG = 0x1000019e;
constexpr uint32_t UI_MSG_ITEM_GAINED = 0x100000f4;

// GmViewItemsRegister walks this list to register the frame, so a code with a case in the switch
// but no entry here is not registered by this code.
constexpr uint32_t CODES[] = {UI_MSG_SALVAGE,         UI_MSG_SALVAGE_CLOSE,    UI_MSG_SALVAGE_DONE_A,
                              UI_MSG_SALVAGE_DONE_B,  UI_MSG_SALVAGE_KIT,      UI_MSG_UPGRADE_START,
                              UI_MSG_UPGRADE_CLOSE,   UI_MSG_UPGRADE_PREPARE,  UI_MSG_ITEM_USE_ON_AGENT,
                              UI_MSG_ITEM_MOVE_TO_BAG, UI_MSG_ITEM_GAINED};

// Dialog rows, as DialogShow and DialogGetFrame take them; they are not child codes of the view.
constexpr uint32_t DLG_INVENTORY = 17;
constexpr uint32_t DLG_INV_UPGRADE = 22;
constexpr uint32_t DLG_SALVAGE = 40;
constexpr uint32_t INVENTORY_MSG_SHOW_ITEM = 72;

// Salvage: which items the kit may take and which need a question first.
constexpr uint32_t SALVAGE_FLAGS_REFUSED = 0x1100;
// Any one of these bits outranks a refusal: flags 0x100 are refused, while 0x10100 also carries
// 0x10000 from this mask and goes on.
constexpr uint32_t SALVAGE_FLAGS_ALLOWED = 0x4110000;
// Two separate bits, 0x400000 and 0x20000; either one is enough to keep the salvage from being
// answered at once.
constexpr uint32_t SALVAGE_FLAGS_UPGRADED = 0x420000;
constexpr uint32_t SALVAGE_FLAG_ASK = 0x800000;
constexpr uint32_t KIT_KIND_EXPERT = 3;
constexpr uint32_t SALVAGE_CHANNEL = 7;
constexpr uint32_t TEXT_SALVAGE_REFUSED = 2516;
// The salvage questions take the look of the drop question.
constexpr uint32_t SALVAGE_QUESTION_STYLE = 0x94000;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr int32_t CHILD_DROP_QUESTION = 91;
constexpr uint32_t TEXT_SALVAGE_EXPERT = 31618;
constexpr uint32_t TEXT_SALVAGE_ASK = 44178;
// The box numbers double as child codes: AskSalvage creates the dialog under them and
// GmViewItemsChildNotify recognises the answer by them.
constexpr uint32_t MSG_BOX_SALVAGE_EXPERT = 98;
constexpr uint32_t MSG_BOX_SALVAGE_ASK = 99;

// Move between bags with a split.
constexpr int32_t CHILD_BAG_SPLIT = 107;
constexpr uint32_t TEXT_BAG_SPLIT_TITLE = 32942;
constexpr uint32_t TEXT_BAG_SPLIT_PROMPT = 32945;

// A new item on a game map shows the inventory once (the first-item tip).
constexpr uint32_t PREF_SHOW_NEW_ITEM = 48;
constexpr uint32_t ITEM_TYPE_NO_TIP_A = 6;
constexpr uint32_t ITEM_TYPE_NO_TIP_B = 20;

// Kit and value from the last UI_MSG_SALVAGE_KIT. A salvage notice carries no kit of its own that
// is read here, so the kit notice has to come first.
uint32_t s_salvageKit;
uint32_t s_salvageValue;
// Words 0 to 2 are written by the prepare notice and word 3 by the start notice, so the array is
// complete only after both.
uint32_t s_upgrade[4];

// Guards the handlers against ids the item client does not hold. The notice name goes only into
// the log line, and the caller must drop the notice on false.
bool ItemKnown(uint32_t item, const char *notice) {
    if (ItemCliValidate(item))
        return true;
    LogMsgA(2, "%s dropped: item %u does not exist", notice, item);
    return false;
}

// Puts the item's name into the question text. Until the item's details have arrived the name is
// empty, and the question is still shown.
void AskSalvage(FrameId frame, uint32_t box, uint32_t text, uint32_t item) {
    const std::u16string name = GmViewItemName(item);
    GmViewMsgDialog(frame, int32_t(box), SALVAGE_QUESTION_STYLE,
                    TextEncode(text, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NONE), int32_t(item));
}

// Settles a salvage request in one of four ways: refuse it, accept it at once, ask a yes/no
// question, or open the salvage window. The item's flags and the remembered kit decide which.
void OnSalvage(FrameId frame, const void *msg) {
    // The item is word 1 here, while the use, move and new item notices carry it in word 0.
    const uint32_t item = GmMsgWord(msg, 1);
    if (!ItemKnown(item, "Salvage notice"))
        return;
    const uint32_t flags = ItemCliGetItemData(item)->flags;
    const bool refused = ItemCliItemGetFormula(item) == ITEM_FORMULAS || (flags & SALVAGE_FLAGS_REFUSED);
    if (refused && !(flags & SALVAGE_FLAGS_ALLOWED)) {
        CommPostCodedText(SALVAGE_CHANNEL, TextEncodeId(TEXT_SALVAGE_REFUSED));
        // A refusal sends the same command as a "no" to a salvage question, so the request is
        // answered and not just ignored.
        ItemCliSend127();
        return;
    }
    // The order matters: the id is validated before its details are asked for, and the modifier
    // below is read only when both tests pass. An unknown kit takes the path of a kit that is not
    // expert.
    const bool kitKnown = ItemCliValidate(s_salvageKit) && ItemCliItemIsDetailHigh(s_salvageKit);
    // With an expert kit SALVAGE_FLAG_ASK is not looked at, and the salvage window is never
    // opened: the item is accepted or the expert question is put.
    if (kitKnown && ItemCliItemGetModifier606(s_salvageKit) == KIT_KIND_EXPERT) {
        if (!(flags & SALVAGE_FLAGS_UPGRADED))
            ItemCliSend129();
        else
            AskSalvage(frame, MSG_BOX_SALVAGE_EXPERT, TEXT_SALVAGE_EXPERT, item);
        return;
    }
    // Neither kind of flag accepts at once. SALVAGE_FLAG_ASK is tested before the upgrade bits, so
    // flags 0x820000, which hold both, lead to the question and not to the window.
    if (!(flags & (SALVAGE_FLAGS_UPGRADED | SALVAGE_FLAG_ASK))) {
        ItemCliSend129();
    } else if (flags & SALVAGE_FLAG_ASK) {
        AskSalvage(frame, MSG_BOX_SALVAGE_ASK, TEXT_SALVAGE_ASK, item);
    } else {
        // The dialog is given only the address of these words, so they must outlive this call.
        // There is one set: the next notice to get here overwrites it.
        static uint32_t s_salvage[6];
        s_salvage[0] = item;
        s_salvage[1] = GmMsgWord(msg, 2);
        s_salvage[2] = GmMsgWord(msg, 3);
        s_salvage[3] = GmMsgWord(msg, 4);
        s_salvage[4] = s_salvageKit;
        s_salvage[5] = s_salvageValue;
        DialogShow(frame, DLG_SALVAGE, 1, reinterpret_cast<uintptr_t>(s_salvage));
    }
}

// Destroys a dialog row's window while it is shown.
void DestroyShown(FrameId frame, uint32_t dialog) {
    // A row without a window, or with a hidden one, is left as it is, so a close notice that comes
    // twice does no harm.
    const FrameId window = DialogGetFrame(frame, dialog);
    if (window && FrameIsShown(window))
        FrameDestroy(window);
}

void OnUseOnAgent(const void *msg) {
    const uint32_t item = GmMsgWord(msg, 0), agent = GmMsgWord(msg, 1);
    if (!ItemKnown(item, "Item use"))
        return;
    if (!AvAgentExists(agent)) {
        LogMsgA(2, "Item use dropped: agent %u does not exist", agent);
        return;
    }
    GmItemUseOnAgent(item, agent);
}

// Moves a stack whole, or opens a split dialog when word 3 is set and the stack holds more than
// one. Item and bag are checked before either path.
void OnMoveToBag(FrameId frame, const void *msg) {
    const uint32_t item = GmMsgWord(msg, 0), bag = GmMsgWord(msg, 1), slot = GmMsgWord(msg, 2);
    if (!ItemKnown(item, "Item move"))
        return;
    if (bag >= ITEM_BAG_SLOTS) {
        LogMsgA(2, "Item move dropped: bag slot %u out of range", bag);
        return;
    }
    // A single item has nothing to split: it moves whole.
    if (GmMsgWord(msg, 3) && ItemCliGetItemQuantity(item) > 1) {
        // The target is handed to the dialog, and GmViewItemsChildNotify asks for it back when the
        // player confirms. If no dialog can be created, nothing moves, not even the whole stack.
        if (const FrameId split = GmItemSplit(frame, CHILD_BAG_SPLIT, 0, item, TEXT_BAG_SPLIT_TITLE,
                                              TEXT_BAG_SPLIT_PROMPT, 0)) {
            const GmItemSplitTarget target{bag, slot};
            FrameSendMsg(split, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
        }
        return;
    }
    GmItemMoveToBag({item, ItemCliGetItemQuantity(item), bag, slot});
}

void OnItemGained(FrameId frame, const void *msg) {
    // The preference is a one-time switch: it is cleared once the tip has been dealt with, and
    // from then on this test ends the handler.
    if (!PrefGetFlag(PREF_SHOW_NEW_ITEM))
        return;
    // A gain on another kind of map uses up the tip without showing anything.
    if (GmViewGetState()->map != MISSION_MAP_GAME) {
        PrefSetFlag(PREF_SHOW_NEW_ITEM, 0);
        return;
    }
    const uint32_t item = GmMsgWord(msg, 0);
    // An unknown item, or one of the two types below, returns with the preference still set, so a
    // later item can still bring the tip.
    if (!ItemKnown(item, "New item notice"))
        return;
    const uint32_t type = ItemCliGetItemData(item)->type;
    if (type == ITEM_TYPE_NO_TIP_A || type == ITEM_TYPE_NO_TIP_B)
        return;
    // The notice's own record is passed on, so the inventory gets the item in word 0. The
    // preference is cleared below even when no window came up.
    if (const FrameId inventory = DialogShow(frame, DLG_INVENTORY, 1, 0))
        FrameSendMsg(inventory, INVENTORY_MSG_SHOW_ITEM, msg, nullptr);
    PrefSetFlag(PREF_SHOW_NEW_ITEM, 0);
}

}  // namespace

// Validation comes first, as the detail test and the name lookup take an id that must exist. The
// name is built for the stack's present quantity.
std::u16string GmViewItemName(uint32_t item) {
    if (!ItemCliValidate(item) || !ItemCliItemIsDetailHigh(item))
        return u"";
    return ItemCliItemGetName(item, 0, ItemCliGetItemQuantity(item));
}

FrameId GmViewMsgDialog(FrameId parent, int32_t code, uint32_t style, const char16_t *codedText, int32_t userData) {
    // The code identifies the child, so an earlier dialog under it goes first and its question
    // ends without an answer.
    if (const FrameId old = FrameGetChild(parent, code))
        FrameDestroy(old);
    const DlgMsgCreate create{codedText};
    const FrameId dialog =
        FrameCreate(parent, style, code, UiCtlMsgDlgProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    if (!dialog)
        return 0;
    FrameSetUserData(dialog, userData);
    // Button 6 is yes and button 4 is no; the answers come back as DLG_MSG_NOTIFY_BTN_6 and
    // DLG_MSG_NOTIFY_BTN_4, which GmViewItemsChildNotify tests.
    FrameSendMsg(dialog, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(TEXT_YES), nullptr);
    FrameSendMsg(dialog, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(TEXT_NO), nullptr);
    return dialog;
}

bool GmViewItemsChildNotify(const FrameMsgNotify &notify) {
    // The questions: yes drops the item or answers the salvage; no on a
    // salvage question cancels it.
    switch (notify.childCode) {
    case CHILD_DROP_QUESTION:
        if (notify.notifyCode == DLG_MSG_NOTIFY_BTN_6)
            GmViewItemDropConfirmed(uint32_t(FrameGetUserData(notify.childId)));
        // A question's notifications are claimed whichever button they report, so none of them
        // reaches the split handling below.
        return true;
    case int32_t(MSG_BOX_SALVAGE_EXPERT):
    case int32_t(MSG_BOX_SALVAGE_ASK):
        if (notify.notifyCode == DLG_MSG_NOTIFY_BTN_6) {
            if (notify.childCode == int32_t(MSG_BOX_SALVAGE_EXPERT))
                ItemCliSend129();
            else
                ItemCliSend128();
        } else if (notify.notifyCode == DLG_MSG_NOTIFY_BTN_4) {
            ItemCliSend127();
        }
        return true;
    default:
        break;
    }
    // From here on only a confirmed split counts. Other notifications of the split dialogs return
    // false and are left to the caller.
    if (notify.notifyCode != GM_SPLIT_NOTIFY_OK)
        return false;
    switch (notify.childCode) {
    case GM_CHILD_GOLD_DROP_SPLIT:
        // For gold, param1 is the amount itself; for the two item splits below it is a pointer to
        // a result record.
        CharCliSend54(uint32_t(notify.param1));
        return true;
    case GM_CHILD_ITEM_DROP_SPLIT:
    case CHILD_BAG_SPLIT: {
        const auto *result = reinterpret_cast<const GmItemSplitResult *>(notify.param1);
        ASSERTMSG(result && result->itemId, "notify.itemId");
        if (notify.childCode == GM_CHILD_ITEM_DROP_SPLIT) {
            CharCliSend51Pair(result->itemId, result->count);
            return true;
        }
        GmItemSplitTarget target{};
        FrameSendMsg(notify.childId, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &target);
        // The item may have gone while the dialog was open, so it is checked again, and the bag
        // that came back from the dialog is range-checked like the first one.
        if (ItemKnown(result->itemId, "Split move") && target.bag < ITEM_BAG_SLOTS)
            GmItemMoveToBag({result->itemId, result->count, target.bag, target.slot});
        return true;
    }
    default:
        return false;
    }
}

// Gives out the live array and not a copy: a later upgrade notice changes what the caller sees
// through the pointer.
const uint32_t *GmViewItemsGetUpgrade() {
    return s_upgrade;
}

// True means the code belongs to this group, even when the handler dropped the notice because of a
// bad item or agent.
bool GmViewItemsNotify(FrameId frame, uint32_t code, const void *msg, void *) {
    switch (code) {
    case UI_MSG_SALVAGE_KIT:
        // Stored without a check; OnSalvage validates the kit when it uses it.
        s_salvageKit = GmMsgWord(msg, 0);
        s_salvageValue = GmMsgWord(msg, 1);
        return true;
    case UI_MSG_SALVAGE:
        OnSalvage(frame, msg);
        return true;
    case UI_MSG_SALVAGE_CLOSE:
        DestroyShown(frame, DLG_SALVAGE);
        return true;
    case UI_MSG_SALVAGE_DONE_A:
    case UI_MSG_SALVAGE_DONE_B:
        ItemCliSend128();
        return true;
    case UI_MSG_UPGRADE_PREPARE: {
        s_upgrade[0] = GmMsgWord(msg, 0);
        s_upgrade[1] = GmMsgWord(msg, 1);
        s_upgrade[2] = GmMsgWord(msg, 2);
        // The three words stay stored even when the item is unknown; only the inventory command is
        // held back.
        if (ItemKnown(s_upgrade[0], "Upgrade notice"))
            ItemCliInventoryItemCommand(ItemCliItemGetInventoryId(s_upgrade[0]), s_upgrade[0]);
        return true;
    }
    case UI_MSG_UPGRADE_START:
        // Word 3 completes the set, and the item sent with it is the one from the last prepare
        // notice. The start notice's own word 0 is not read.
        s_upgrade[3] = GmMsgWord(msg, 1);
        ItemCliSendUpgrade(s_upgrade[3], s_upgrade[0]);
        return true;
    case UI_MSG_UPGRADE_CLOSE:
        DestroyShown(frame, DLG_INV_UPGRADE);
        return true;
    case UI_MSG_ITEM_USE_ON_AGENT:
        OnUseOnAgent(msg);
        return true;
    case UI_MSG_ITEM_MOVE_TO_BAG:
        OnMoveToBag(frame, msg);
        return true;
    case UI_MSG_ITEM_GAINED:
        OnItemGained(frame, msg);
        return true;
    default:
        return false;
    }
}

void GmViewItemsRegister(FrameId frame) {
    for (uint32_t code : CODES)
        FrameRegisterMsg(frame, code);
}
