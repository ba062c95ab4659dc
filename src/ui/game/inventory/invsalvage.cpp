/*
 * Runs the salvage dialog, the rows of its list and the upgrade dialog, and turns the player's
 * decision into a command to the server. The salvage dialog adds a row per offer; selecting one
 * comes back as a notification that Choose stores. Its Salvage button then sends 130 with the
 * stored index, or 129 when no material is chosen, after a confirmation if there were materials to
 * choose. The upgrade dialog keeps no state and sends 137 when confirmed or 136 when closed. Names
 * and the kit's kind need item details, so both dialogs must also work while these are unknown.
 */
#include "ui/game/inventory/invsalvage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/rtllog.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclititle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/game/items/gmtipitem.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t BUTTON_STYLES = 0x20300;
constexpr uint32_t LIST_STYLES = 0x18300;
constexpr uint32_t CONFIRM_STYLES = 0x254030;
constexpr uint32_t BUTTON_SKIN_PARAM = 2;
constexpr float BUTTON_WIDTH = 100;
constexpr float PICTURE_SIDE = 32;
constexpr float ROW_PICTURE_W = 39, ROW_PICTURE_H = 48;
constexpr uint32_t NAME_FLAGS = 1;
constexpr uint32_t UPGRADE_NAME_FLAGS = 65, UPGRADE_DESC_FLAGS = 69;
constexpr uint32_t TEXT_STYLE_NAME = 7;
constexpr uint32_t TIP_ALL = 255;
constexpr uint32_t UI_MSG_ICON_REBUILT = 0x10000172;

// Names, descriptions and modifiers need the item's details, which the
// server may not have sent yet.
bool Detailed(uint32_t item) {
    return item && ItemCliValidate(item) && ItemCliItemIsDetailHigh(item);
}

// The text lives in one static buffer, so the pointer holds only until the next call. A caller
// that needs two names at once must copy the first. Without details the result is an empty string,
// never null.
const char16_t *ItemName(uint32_t item, uint32_t flags) {
    static std::u16string s_name;
    s_name = Detailed(item) ? ItemCliItemGetName(item, flags, 0) : std::u16string();
    return s_name.c_str();
}

// An empty coded text is no text: name parameters fall back to an empty
// literal and empty texts hide their frame.
uint32_t NameParam(const char16_t *name, uint32_t coded) {
    // Moves the parameter from the coded range to the literal range but keeps its position:
    // TEXT_PARAM_CODED1 + 1 becomes TEXT_PARAM_STR1 + 1. The same name pointer can then be passed
    // in either case.
    return name && *name ? coded : coded - TEXT_PARAM_CODED1 + TEXT_PARAM_STR1;
}

// A null or empty text leaves the old text in place and only hides the frame; the next real text
// shows it again.
void SetText(FrameId frame, const char16_t *coded) {
    if (!frame)
        return;
    const bool any = coded && *coded;
    if (any)
        CtlTextMlSetCodedText(frame, coded);
    FrameShow(frame, any ? 1 : 0);
}

// The caption is a coded text made from the text id and passed as the create parameter. The result
// is 0 if the frame could not be made.
FrameId MakeButton(FrameId parent, int32_t code, uint32_t text) {
    const FrameId button =
        FrameCreate(parent, BUTTON_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), nullptr);
    if (button)
        FramePushClass(button, UiCtlBtnProc, BUTTON_SKIN_PARAM);
    return button;
}

// The bottom row: one button at the left, one at the right.
float PlaceButtons(FrameId id, int32_t left, int32_t right, FrameRect *m) {
    // Both buttons are placed in a copy of the same rectangle, so the first does not push the
    // second upwards. Only afterwards is the caller's rectangle shortened, once, by the taller of
    // the two.
    float tallest = 0;
    for (const auto &[code, side] : {std::pair{left, P::LEFT}, std::pair{right, P::RIGHT}}) {
        const FrameId button = FrameGetChild(id, code);
        if (!button)
            continue;
        FrameRect row = *m;
        P params{P::INPUT_WIDTH, BUTTON_WIDTH, 0, 0, 0, 0, 0};
        FrameMarginsPlace(button, P::BOTTOM | side, &row, &params);
        tallest = std::max(tallest, params.h);
    }
    FrameMarginsShrink(tallest, P::BOTTOM, m);
    return tallest;
}

// ------------------------------------------------------------ choice row

class CSalvageChoice : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        const FrameId name = FrameCreate(id, 0, SALVAGE_CHOICE_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(name, 0, ~0u);
        FrameSetTextStyle(name, TEXT_STYLE_NAME);
        FrameCreate(id, 0, SALVAGE_CHOICE_CHILD_DESC, CtlTextMlProc, 0, nullptr);
        // The row draws an item picture, so it listens for rebuilt icons and repaints when its own
        // item is named.
        FrameRegisterMsg(id, UI_MSG_ICON_REBUILT);
        // Must come after the name and description children exist, because SetItem looks them up
        // to fill them.
        SetItem(uint32_t(*static_cast<const uintptr_t *>(msg)));
    }
    // A click does not select the row by itself. It only tells the parent; m_selected changes when
    // the select or deselect message arrives.
    void OnMouseUp(const FrameMsgMouse *) override {
        FrameNotifyParent(ThisFrame(), SALVAGE_CHOICE_NOTIFY_CLICK, 0, 0);
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId image = FrameGetChild(id, SALVAGE_CHOICE_CHILD_IMAGE)) {
            // The picture takes its 39 units off the left of the rectangle, so the name and
            // description below get the width that remains.
            P params{P::INPUT_WIDTH | P::INPUT_HEIGHT, ROW_PICTURE_W, ROW_PICTURE_H, 0, 0, 0, 0};
            FrameMarginsPlace(image, P::LEFT | P::TOP | P::CONSUME_H, &m, &params);
        }
        for (const int32_t code : {SALVAGE_CHOICE_CHILD_NAME, SALVAGE_CHOICE_CHILD_DESC})
            if (const FrameId child = FrameGetChild(id, code))
                FrameMarginsPlace(child, P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
    }
    // The texts are measured at the width left beside the picture, clamped at 0 for very narrow
    // rows. The height is the larger of the text and the picture plus one font height: with a font
    // of 16, texts of 40 give 64 and texts of 80 give 80.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId id = ThisFrame();
        float text = 0;
        for (const int32_t code : {SALVAGE_CHOICE_CHILD_NAME, SALVAGE_CHOICE_CHILD_DESC})
            if (const FrameId child = FrameGetChild(id, code))
                text += FrameGetPreferredSize(child, std::max(0.0f, measure->maxWidth - ROW_PICTURE_W), 0).h;
        measure->size[0] = measure->maxWidth;
        measure->size[1] = std::max(ROW_PICTURE_H + FrameGetFontHeight(id), text);
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case SALVAGE_CHOICE_MSG_DESELECT:
        case SALVAGE_CHOICE_MSG_SELECT:
            m_selected = msgId == SALVAGE_CHOICE_MSG_SELECT;
            // The picture is missing when the row has no valid item, so its style is set only if
            // the child is there.
            if (const FrameId image = FrameGetChild(ThisFrame(), SALVAGE_CHOICE_CHILD_IMAGE))
                FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_STYLE, FrameMsgFromValue(m_selected ? 1 : 0), nullptr);
            FrameInvalidate(ThisFrame());
            return 1;
        case SALVAGE_CHOICE_MSG_ITEM:
            SetItem(uint32_t(FrameMsgValue(msg)));
            return 1;
        case UI_MSG_ICON_REBUILT:
            // The item id travels in the message pointer itself; it must be compared as a number
            // and not dereferenced.
            if (uint32_t(reinterpret_cast<uintptr_t>(msg)) == m_item)
                FrameInvalidate(ThisFrame());
            return 1;
        default:
            return 0;
        }
    }

private:
    // Serves creation as well as SALVAGE_CHOICE_MSG_ITEM, so it must replace whatever an earlier
    // item left behind: picture, texts and tooltip.
    void SetItem(uint32_t item) {
        const FrameId id = ThisFrame();
        // An id the client does not know is stored as 0, and the row then shows the general text
        // without picture or tooltip.
        m_item = item && ItemCliValidate(item) ? item : 0;
        // The old picture goes first because the new one is created under the same child code.
        if (const FrameId old = FrameGetChild(id, SALVAGE_CHOICE_CHILD_IMAGE))
            FrameDestroy(old);
        if (m_item) {
            const GmCtlItemImageCreate image{0, 0, m_item, GM_CTL_ITEM_TYPE_ITEM};
            FrameCreate(id, 0, SALVAGE_CHOICE_CHILD_IMAGE, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image),
                        nullptr);
        }
        const FrameId name = FrameGetChild(id, SALVAGE_CHOICE_CHILD_NAME);
        const FrameId desc = FrameGetChild(id, SALVAGE_CHOICE_CHILD_DESC);
        // The Detailed test stands first so that the item data is read only for a valid item. A
        // flagged item keeps its picture but gets the general "no choice" text instead of its own
        // name.
        if (!Detailed(m_item) || (ItemCliGetItemData(m_item)->flags & SALVAGE_DATA_FLAG_SHOW_TARGET)) {
            SetText(name, TextEncodeId(SALVAGE_TEXT_NO_CHOICE_ROW));
            SetText(desc, nullptr);
        } else {
            std::u16string n, d;
            ItemCliItemGetNameAndDesc(m_item, NAME_FLAGS, 0, 0, &n, &d);
            SetText(name, n.c_str());
            SetText(desc, d.c_str());
        }
        if (m_item) {
            const GmTipItemParam tip{m_item, TIP_ALL};
            FrameSetTooltip(id, 0, GmTipItemProc, &tip, sizeof(tip));
        } else {
            FrameClearTooltip(id);
        }
        // The texts may have changed height or been hidden and the picture may have come or gone,
        // so the children need placing again.
        FrameInvalidateLayout(id);
    }

    uint32_t m_item = 0;
    bool m_selected = false;
};

// ---------------------------------------------------------- salvage window

class CSalvage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message points to a word that holds the create parameter, which is itself the
        // address of the record.
        const auto *create = reinterpret_cast<const SalvageCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        if (!create) {
            LogMsgA(2, "Salvage: opened without a record");
            return;
        }
        // ChanceShown and NoChoiceOffered read these members, so they are set before either is
        // called.
        m_create = *create;
        m_target = create->targetItem;
        m_kit = create->kitItem;
        m_stack = m_target && ItemCliValidate(m_target) && ItemCliGetItemQuantity(m_target) > 1;
        // The chance line exists only when it applies; Choose and OnLayout look the child up and
        // skip it when it is absent.
        if (ChanceShown())
            FrameCreate(id, 0, SALVAGE_CHILD_CHANCE, CtlTextMlProc, 0, nullptr);
        MakeButton(id, SALVAGE_CHILD_CANCEL, SALVAGE_TEXT_CANCEL);
        MakeButton(id, SALVAGE_CHILD_SALVAGE, SALVAGE_TEXT_SALVAGE);
        // Starts hidden; Choose shows it only while the row without a particular material is
        // selected.
        FrameShow(FrameCreate(id, 0, SALVAGE_CHILD_PICTURE, CtlTextMlProc, 0, nullptr), 0);
        const FrameId list = FrameCreate(id, LIST_STYLES, SALVAGE_CHILD_LIST, CtlFrameListSelectProc, 0, nullptr);
        bool anyOffered = false;
        int32_t first = -1;
        // Rows keep the index of their offer as item code, since that index is what message 130
        // sends. Offers {0, A, 0} give one row with code 1, and first becomes 1, not 0.
        for (uint32_t i = 0; i < SALVAGE_OFFERS; ++i) {
            const uint32_t item = create->offered[i];
            if (!item)
                continue;
            anyOffered = true;
            m_offered[i] = item;
            CtlFrameListAddItem(list, 0, int32_t(i), SalvageChoiceProc, item);
            if (first < 0)
                first = int32_t(i);
        }
        if (NoChoiceOffered()) {
            // The extra row gets the target item only if its data carries
            // SALVAGE_DATA_FLAG_SHOW_TARGET; the row then shows the target's picture beside the
            // general text. Otherwise it gets 0 and has no picture.
            const uint32_t shown = m_target && ItemCliValidate(m_target) &&
                                           (ItemCliGetItemData(m_target)->flags & SALVAGE_DATA_FLAG_SHOW_TARGET)
                                       ? m_target
                                       : 0;
            CtlFrameListAddItem(list, 0, int32_t(SALVAGE_CHOICE_NONE), SalvageChoiceProc, shown);
        }
        // A stack takes precedence: its question is used whether or not materials are offered.
        const uint32_t question =
            m_stack ? SALVAGE_TEXT_ASK_STACK : anyOffered ? SALVAGE_TEXT_ASK_MATERIALS : SALVAGE_TEXT_ASK;
        const char16_t *offer = ItemName(create->offerItem, NAME_FLAGS);
        FrameCreate(id, 0, SALVAGE_CHILD_QUESTION, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(
                        TextEncode(question, NameParam(offer, TEXT_PARAM_CODED1), offer, TEXT_PARAM_NONE)),
                    nullptr);
        FrameRegisterMsg(id, UI_MSG_ITEM_BAG_ITEM_REMOVED);
        // Selecting comes last because the list's notification leads to Choose, which needs the
        // chance and picture children and m_offered. The first material offered wins over the row
        // without a choice. With no row at all, m_choice stays SALVAGE_CHOICE_NONE.
        if (first >= 0)
            CtlFrameListSelectItem(list, first);
        else if (NoChoiceOffered())
            CtlFrameListSelectItem(list, int32_t(SALVAGE_CHOICE_NONE));
    }

    void OnDestroy() override {
        // For a stack the remembered target and kit are kept, because further offers follow as it
        // is salvaged one at a time.
        if (!m_stack) {
            const uint32_t forget[2] = {0, 0};
            FrameBroadcastMsg(SALVAGE_UI_MSG_FORGET, forget, nullptr);
        }
    }

    // Closing the window counts as cancelling: Cancel tells the server and destroys the frame
    // itself.
    void OnQueryClose(int32_t *breakClose) override {
        *breakClose = 1;
        Cancel();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case SALVAGE_CHILD_LIST:
            if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED)
                Choose(uint32_t(n->param1));
            break;
        case SALVAGE_CHILD_CANCEL:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Cancel();
            break;
        case SALVAGE_CHILD_SALVAGE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Salvage();
            break;
        // The answers of the box opened by Confirm. Button 6 is yes and sends the command; button
        // 4 is no and undoes the disabling done in Salvage, so the player can choose again.
        case SALVAGE_CHILD_CONFIRM:
            if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6)
                SendNoChoice();
            else if (n->notifyCode == DLG_MSG_NOTIFY_BTN_4)
                FrameEnable(ThisFrame(), 1);
            break;
        default:
            break;
        }
    }

    // Space is taken from the outside inwards: question at the top, buttons at the bottom, then
    // the chance line and the picture above them. The list comes last and fills whatever is left,
    // so a new child must be placed before it.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        // Half a font height, rounded up to a whole number, is the gap between parts: a font of 15
        // gives 8.
        const float font = FrameGetFontHeight(id), half = std::ceil(font / 2);
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId q = FrameGetChild(id, SALVAGE_CHILD_QUESTION)) {
            FrameMarginsPlace(q, P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
            FrameMarginsShrink(half, P::TOP, &m);
        }
        PlaceButtons(id, SALVAGE_CHILD_CANCEL, SALVAGE_CHILD_SALVAGE, &m);
        FrameMarginsShrink(half, P::BOTTOM, &m);
        if (const FrameId chance = FrameGetChild(id, SALVAGE_CHILD_CHANCE)) {
            // The side margins are cut from a copy, so only the chance line is narrowed: a gap of
            // 8 leaves 56 on each side. The shared rectangle then loses the line's height plus one
            // gap.
            FrameRect line = m;
            FrameMarginsShrink(7 * half, P::LEFT | P::RIGHT, &line);
            P params{};
            FrameMarginsPlace(chance, P::BOTTOM | P::FILL_H | P::CONSUME_V, &line, &params);
            FrameMarginsShrink(params.h + half, P::BOTTOM, &m);
        }
        // A hidden picture takes no room. This is why Choose asks for a new layout after showing
        // or hiding it.
        if (const FrameId picture = FrameGetChild(id, SALVAGE_CHILD_PICTURE); picture && FrameIsShown(picture)) {
            P params{P::INPUT_WIDTH | P::INPUT_HEIGHT, PICTURE_SIDE, PICTURE_SIDE, 0, 0, 0, 0};
            FrameMarginsPlace(picture, P::BOTTOM | P::CENTER | P::CONSUME_V, &m, &params);
        }
        if (const FrameId list = FrameGetChild(id, SALVAGE_CHILD_LIST))
            FrameMarginsPlace(list, P::TOP | P::FILL_H | P::FILL_V, &m, nullptr);
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        if (msgId != UI_MSG_ITEM_BAG_ITEM_REMOVED)
            return 0;
        const auto *words = static_cast<const uint32_t *>(msg);
        // The second word is the item removed. Only the loss of the kit ends the window; other
        // removals are ignored. The members are not touched after the destroy.
        if (words && m_kit && words[1] == m_kit)
            FrameDestroy(ThisFrame());
        return 1;
    }

    uint32_t Choice() const { return m_choice; }

private:
    // An item that sits in no equipment slot always gets the chance line. An equipped one gets it
    // if its slot mask has one of the two lowest bits or if it belongs to the player's own
    // inventory. Without details the mask counts as 0, so the inventory decides.
    bool ChanceShown() const {
        if (!m_target || !ItemCliValidate(m_target))
            return false;
        if (ItemCliItemGetEquippedSlot(m_target) == ITEM_EQUIP_SLOT_NONE)
            return true;
        const uint32_t mask = Detailed(m_target) ? ItemCliItemGetEquipSlotMask(m_target) : 0;
        if (mask & 0x3)
            return true;
        return ItemCliItemGetInventoryId(m_target) == ItemCliGetPlayerInventoryId();
    }
    // Needs a valid offer with a real formula, neither 0 nor SALVAGE_FORMULA_NONE, and a kit that
    // is not plain. Either bit of SALVAGE_DATA_FLAG_NO_CHOICE rules the row out. A kit whose
    // details are unknown has kind 0 and so does not count as plain.
    bool NoChoiceOffered() const {
        const uint32_t offer = m_create.offerItem;
        if (!offer || !ItemCliValidate(offer))
            return false;
        const uint32_t formula = ItemCliItemGetFormula(offer);
        return !(ItemCliGetItemData(offer)->flags & SALVAGE_DATA_FLAG_NO_CHOICE) && formula &&
               formula != SALVAGE_FORMULA_NONE && KitKind() != SALVAGE_TOOL_KIND_PLAIN;
    }
    uint32_t KitKind() const { return SalvageKitKind(m_kit); }
    // Names the three entries one by one, so it has to change together with SALVAGE_OFFERS.
    bool AnyOffered() const { return m_offered[0] || m_offered[1] || m_offered[2]; }

    void Choose(uint32_t i) {
        // SALVAGE_CHOICE_NONE is 3, just past the last offer, so it must be let through before the
        // range check. An index without an offer leaves the earlier choice standing.
        if (i != SALVAGE_CHOICE_NONE && (i >= SALVAGE_OFFERS || !m_offered[i]))
            return;
        m_choice = i;
        const FrameId id = ThisFrame();
        const FrameId chance = FrameGetChild(id, SALVAGE_CHILD_CHANCE);
        const FrameId picture = FrameGetChild(id, SALVAGE_CHILD_PICTURE);
        if (i == SALVAGE_CHOICE_NONE) {
            if (chance)
                CtlTextMlSetCodedText(chance, TextEncodeId(SALVAGE_TEXT_NONE_CHOSEN));
            FrameShow(picture, 1);
        } else {
            FrameShow(picture, 0);
            const char16_t *target = ItemName(m_target, NAME_FLAGS);
            if (chance)
                CtlTextMlSetCodedText(chance, TextEncode(SALVAGE_TEXT_CHANCE, TEXT_PARAM_NUM1, SalvageGetChance(m_kit),
                                                         NameParam(target, TEXT_PARAM_CODED1), target,
                                                         TEXT_PARAM_NONE));
        }
        FrameInvalidateLayout(id);
    }

    void Cancel() {
        ItemCliSend127();
        FrameDestroy(ThisFrame());
    }

    // Disables the window before anything is sent, so a second click cannot send a second command.
    // The confirmation box appears only when materials were offered and the player chose none of
    // them.
    void Salvage() {
        const FrameId id = ThisFrame();
        FrameEnable(id, 0);
        if (m_choice == SALVAGE_CHOICE_NONE) {
            if (AnyOffered()) {
                Confirm();
                return;
            }
            SendNoChoice();
            return;
        }
        // Here m_choice is 0, 1 or 2, since Choose stores no other index besides
        // SALVAGE_CHOICE_NONE.
        ItemCliSend130(m_choice);
        FrameDestroy(id);
    }

    // Reached directly from Salvage or through the yes button of the box. For a stack the window
    // is still disabled from Salvage while it waits.
    void SendNoChoice() {
        ItemCliSend129();
        // A stack salvages one at a time: the window waits for the next offer.
        if (!m_stack)
            FrameDestroy(ThisFrame());
    }

    // Only opens the box; the answer arrives later in OnNotify under SALVAGE_CHILD_CONFIRM.
    void Confirm() {
        const DlgMsgCreate create{TextEncodeId(SALVAGE_TEXT_CONFIRM_NONE)};
        const FrameId box = FrameCreate(ThisFrame(), CONFIRM_STYLES, SALVAGE_CHILD_CONFIRM, UiCtlMsgDlgProc,
                                        reinterpret_cast<uintptr_t>(&create), nullptr);
        if (!box)
            return;
        FramePushClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(SALVAGE_TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(SALVAGE_TEXT_NO), nullptr);
    }

    SalvageCreate m_create{};
    uint32_t m_target = 0, m_kit = 0;
    uint32_t m_offered[SALVAGE_OFFERS] = {};
    // Starts as "none", so a window without any row sends 129 and not an index.
    uint32_t m_choice = SALVAGE_CHOICE_NONE;
    bool m_stack = false;
};

// ---------------------------------------------------------- upgrade window

class CInvUpgrade : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *create = reinterpret_cast<const InvUpgradeCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        if (!create) {
            LogMsgA(2, "Upgrade window: opened without a record");
            return;
        }
        // Both names are copied because ItemName reuses its buffer; with bare pointers the
        // question would show the name of itemA twice.
        const std::u16string nameD = ItemName(create->itemD, NAME_FLAGS);
        const std::u16string nameA = ItemName(create->itemA, UPGRADE_NAME_FLAGS);
        FrameCreate(id, 0, INV_UPGRADE_CHILD_QUESTION, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(TextEncode(
                        INV_UPGRADE_TEXT_QUESTION, NameParam(nameD.c_str(), TEXT_PARAM_CODED1), nameD.c_str(),
                        NameParam(nameA.c_str(), TEXT_PARAM_CODED1 + 1), nameA.c_str(), TEXT_PARAM_NONE)),
                    nullptr);
        // An unknown item becomes 0. The picture frame is created all the same, while the name and
        // description are hidden because their texts are empty.
        const uint32_t c = create->itemC && ItemCliValidate(create->itemC) ? create->itemC : 0;
        const GmCtlItemImageCreate image{0, 0, c, GM_CTL_ITEM_TYPE_ITEM};
        FrameCreate(id, 0, INV_UPGRADE_CHILD_IMAGE, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image), nullptr);
        const FrameId name = FrameCreate(id, 0, INV_UPGRADE_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(name, TEXT_STYLE_NAME);
        SetText(name, ItemName(c, UPGRADE_NAME_FLAGS));
        const std::u16string desc = Detailed(c) ? ItemCliItemGetDescription(c, UPGRADE_DESC_FLAGS, 0) : std::u16string();
        SetText(FrameCreate(id, 0, INV_UPGRADE_CHILD_DESC, CtlTextMlProc, 0, nullptr), desc.c_str());
        MakeButton(id, INV_UPGRADE_CHILD_CANCEL, SALVAGE_TEXT_CANCEL);
        MakeButton(id, INV_UPGRADE_CHILD_CONFIRM, INV_UPGRADE_TEXT_CONFIRM);
    }

    // Every cancel passes here, and the close is not held up. The Cancel button calls FrameClose
    // for this reason, so 136 is sent from one place only.
    void OnQueryClose(int32_t *) override { ItemCliSend136(); }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return;
        if (n->childCode == INV_UPGRADE_CHILD_CONFIRM) {
            // Uses FrameDestroy rather than FrameClose: a close would run OnQueryClose and send
            // the cancel after the confirmation.
            ItemCliSend137();
            FrameDestroy(ThisFrame());
        } else if (n->childCode == INV_UPGRADE_CHILD_CANCEL) {
            FrameClose(ThisFrame());
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float half = std::ceil(FrameGetFontHeight(id) / 2);
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId q = FrameGetChild(id, INV_UPGRADE_CHILD_QUESTION)) {
            FrameMarginsPlace(q, P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
            FrameMarginsShrink(half, P::TOP, &m);
        }
        PlaceButtons(id, INV_UPGRADE_CHILD_CANCEL, INV_UPGRADE_CHILD_CONFIRM, &m);
        // The picture takes its width and a gap off the left, so the name and the description
        // stack up to the right of it.
        if (const FrameId image = FrameGetChild(id, INV_UPGRADE_CHILD_IMAGE)) {
            P params{P::INPUT_WIDTH | P::INPUT_HEIGHT, 52, 64, 0, 0, 0, 0};
            FrameMarginsPlace(image, P::TOP | P::LEFT | P::CONSUME_H, &m, &params);
            FrameMarginsShrink(half, P::LEFT, &m);
        }
        for (const int32_t code : {INV_UPGRADE_CHILD_NAME, INV_UPGRADE_CHILD_DESC})
            if (const FrameId child = FrameGetChild(id, code))
                FrameMarginsPlace(child, P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
    }
};

}  // namespace

// The 0 returned for an unknown kit differs from SALVAGE_TOOL_KIND_PLAIN, so such a kit is treated
// as one that has a chance.
uint32_t SalvageKitKind(uint32_t kitItem) {
    // The kind is in the item's details, which the server may not have sent.
    if (!kitItem || !ItemCliValidate(kitItem) || !ItemCliItemIsDetailHigh(kitItem))
        return 0;
    return ItemCliItemGetModifier606(kitItem);
}

// Goes from the title to its record, from there to the tier index and then to the rank stored for
// that tier. The index is checked against the title table before the value is looked up, and a
// title whose value is 0 counts nothing.
uint32_t SalvageTitleTierValue(uint32_t title) {
    if (title >= CharCliContextGet()->titleTable.Count() || !CharCliTitleGetValue(title))
        return 0;
    const CharCliTitle *record = CharCliTitleGet(title);
    if (!record)
        return 0;
    // The tier index comes from the server: one past the table counts 0.
    const uint32_t tier = record->values[2];
    if (tier >= CharCliContextGet()->titleTierTable.Count()) {
        LogMsgA(2, "Salvage: title %u names tier %u past the table", title, tier);
        return 0;
    }
    return CharCliTitleTierGet(tier)->tierRank;
}

uint32_t SalvageGetChance(uint32_t kitItem) {
    if (SalvageKitKind(kitItem) == SALVAGE_TOOL_KIND_PLAIN)
        return 0;
    // The sum is made in 64 bits so that two large ranks cannot wrap round. Ranks 2 and 3 give 50
    // - 15 = 35; a sum of 16 gives 2, and 17 gives 51, which is cut off at 0 before the
    // subtraction could go below it.
    const uint64_t tiers = uint64_t(SalvageTitleTierValue(SALVAGE_TITLE_A)) + SalvageTitleTierValue(SALVAGE_TITLE_B);
    // 50 less 3 per tier in whole percent; integers keep 35 from becoming 34.
    return tiers * 3 >= 50 ? 0 : uint32_t(50 - tiers * 3);
}

int32_t SalvageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CSalvage>(hdr, msg, out);
}

int32_t SalvageChoiceProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CSalvageChoice>(hdr, msg, out);
}

// CInvUpgrade has no Message method for extra message ids, unlike the two classes above, and so
// goes through the other wrapper.
int32_t InvUpgradeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CInvUpgrade>(hdr, msg, out);
}
