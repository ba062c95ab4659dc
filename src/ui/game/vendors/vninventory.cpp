/*
 * Builds three nested controls: a picker listing item rows under one header per group, a strip of
 * check buttons, and the single bag button. A toggled button notifies the strip, which stores the
 * preference where the slot has one and tells the picker; the picker then shows or hides that
 * group and moves its selection if it has to. Inventory broadcasts reach strip and picker
 * separately: the strip changes button states, the picker adds, removes or refilters rows. The
 * strip must exist before the groups are built, because their first visibility is read back from
 * its buttons.
 */
#include "ui/game/vendors/vninventory.h"

#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/items/gmgold.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

// Groups in list order: the equipped items, then carried bags 0-4.
constexpr uint32_t GROUPS[] = {VN_INV_GROUP_EQUIPPED, 0, 1, 2, 3, 4};
// Must equal the length of GROUPS, as it bounds the loops over it and sizes m_shown. It doubles as
// the "not found" result of GroupIndex.
constexpr uint32_t GROUP_COUNT = 6;
constexpr uint32_t ITEM_TYPE_UNLISTED = 6;
constexpr uint32_t HEADER_STYLES = 0xA4000;
constexpr uint32_t LIST_VIEW_STYLES = 0x20000;
constexpr uint32_t TXT_GOLD_STYLES = 0x10000;
constexpr uint32_t BAG_BUTTON_STYLES = CTLBTN_STYLE_CHECKBOX;
constexpr uint32_t TIP_ANCHOR_BUTTON = 10, TIP_ANCHOR_TIP = 3;
// Layer numbers, not masks: paint tests them as 1u << n, so 5 is bit 0x20 and 6 is bit 0x40.
constexpr uint32_t ART_LAYER = 5;
constexpr uint32_t HIGHLIGHT_LAYER = 6;
constexpr uint32_t BAG_NAME_FLAGS = ITEM_NAME_QUANTITY;
constexpr uint32_t TEXT_EMPTY = 0;

// Turns a group number into its list position by linear search: 21 gives 0, bag 2 gives 3, and
// VN_INV_GROUP_NONE gives 6, which callers must test before indexing m_shown.
uint32_t GroupIndex(uint32_t group) {
    for (uint32_t i = 0; i < GROUP_COUNT; ++i)
        if (GROUPS[i] == group)
            return i;
    return GROUP_COUNT;
}
// Headers use codes 0-5 and sub-lists 7-12, so both can be siblings in one page without clashing.
// Bag 4, for example, has header 5 and list 12.
int32_t HeaderCode(uint32_t group) {
    return group == VN_INV_GROUP_EQUIPPED ? VN_INV_CODE_HEADER_EQUIPPED : int32_t(group) + 1;
}
int32_t ListCode(uint32_t group) {
    return group == VN_INV_GROUP_EQUIPPED ? VN_INV_CODE_LIST_EQUIPPED : int32_t(group) + 8;
}
// The slot is unsigned and carried bags start at 0, so the upper bound is enough; it also rejects
// the equipped group.
bool IsCarriedBag(uint32_t bagSlot) {
    return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
}
// The presence test comes first, so the inventory id is asked for only when there is one to
// compare with.
bool IsPlayerInventory(uint32_t inventoryId) {
    return ItemCliHasPlayerInventory() && inventoryId == ItemCliGetPlayerInventoryId();
}
// Views a broadcast as 32-bit words. For the inventory messages word 0 is the inventory id, word 1
// the bag slot or item id, and word 2, on bag item messages, the bag slot. For UI_MSG_ITEM_CHANGED
// word 0 is the item id itself.
const uint32_t *Words(const void *msg) {
    return static_cast<const uint32_t *>(msg);
}

// A bag's name, coded; the empty text while the bag item is not known in
// detail.
std::u16string BagName(uint32_t bagSlot) {
    const uint32_t bagItem = ItemCliGetBagItemId(bagSlot);
    if (!bagItem || !ItemCliValidate(bagItem) || !ItemCliItemIsDetailHigh(bagItem))
        return TextEncodeId(TEXT_EMPTY);
    std::u16string name = ItemCliItemGetName(bagItem, BAG_NAME_FLAGS, 0);
    // A nameless bag falls back to the same coded text as an unknown one, so UpdateHeader can nest
    // the result as a coded parameter either way.
    return name.empty() ? std::u16string(TextEncodeId(TEXT_EMPTY)) : name;
}

void SetCodedTooltip(FrameId frameId, const std::u16string &coded) {
    if (coded.empty()) {
        FrameClearTooltip(frameId);
        return;
    }
    // The size is in bytes and includes the terminator: three characters give (3 + 1) * 2 = 8.
    FrameSetTooltip(frameId, 0, UiTipProc, coded.c_str(), uint32_t((coded.size() + 1) * sizeof(char16_t)));
    FrameSetTooltipPlacement(frameId, TIP_ANCHOR_BUTTON, TIP_ANCHOR_TIP, {0, 0});
}

// ------------------------------------------------------------ bag button

UiSharedImageList s_bagPictures;
// Both image lists are shared between the buttons, so each take in OnCreate needs its matching
// give in OnDestroy.
UiSharedImageList s_bagHighlight;

// Adds only the pictures, the size and the slot to a check button. Checked and pushed state belong
// to the base, CtlBtnProc, and are asked for by message while painting.
class CVnBagButton : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        // Pictures of 32 x 32 in a 256 x 128 art lie eight to a row in four rows; the first 20 of
        // those 32 cells are used.
        UiSharedImageListTake(&s_bagPictures, {VN_BAG_BUTTON_SIZE, VN_BAG_BUTTON_SIZE}, {256, 128},
                              VN_BAG_BUTTON_ART, VN_BAG_BUTTON_PICTURES);
        UiSharedImageListTake(&s_bagHighlight, {VN_BAG_BUTTON_SIZE, VN_BAG_BUTTON_SIZE},
                              {VN_BAG_BUTTON_SIZE, VN_BAG_BUTTON_SIZE}, VN_BAG_BUTTON_ART_HIGHLIGHT, 1);
    }
    void OnDestroy() override {
        UiSharedImageListGive(&s_bagPictures);
        UiSharedImageListGive(&s_bagHighlight);
    }
    void OnGetInsets(FrameRect *insets) override {
        *insets = {0, 0, 0, 0};
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->size[1] = float(VN_BAG_BUTTON_SIZE);
    }
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        const FrameId id = ThisFrame();
        // Only the requested layers are rebuilt, so picture and highlight can be refreshed
        // independently.
        if (paint->layers & (1u << ART_LAYER)) {
            const bool checked = CtlSendMsgGetWord(id, CTLBTN_MSG_IS_CHECKED) != 0;
            const bool pushed = CtlSendMsgGetWord(id, CTLBTN_MSG_IS_PUSHED) != 0;
            const uint32_t picture = VnBagButtonPicture(m_slot, FrameIsEnabled(id) != 0, pushed, checked);
            FrameContentAddImage(id, &paint->client, s_bagPictures.list, picture, ART_LAYER, nullptr);
        }
        // A disabled button gets no highlight even with the mouse over it.
        if ((paint->layers & (1u << HIGHLIGHT_LAYER)) && FrameIsEnabled(id) && FrameIsMouseOver(id))
            FrameContentAddImage(id, &paint->client, s_bagHighlight.list, 0, HIGHLIGHT_LAYER, nullptr);
    }
    // The highlight is decided during painting, so a mouse change has to force a rebuild to be
    // seen.
    void OnMouseOver(const void *) override {
        FrameInvalidate(ThisFrame());
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        if (msgId != VN_BAG_BUTTON_MSG_SET_SLOT)
            return 0;
        m_slot = uint32_t(CtlMsgArg(msg));
        FrameInvalidate(ThisFrame());
        return 1;
    }

private:
    // Stays 0 until VN_BAG_BUTTON_MSG_SET_SLOT arrives; until then the button would draw the
    // pictures of bag 0.
    uint32_t m_slot = 0;
};

// ------------------------------------------------------------- bag select

class CVnBagSelect : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // The slot number serves as the button's child code, which is how OnNotify, OnLayout and
        // Button() find or recognise a button later.
        for (uint32_t slot : GROUPS) {
            const FrameId button = FrameCreate(id, BAG_BUTTON_STYLES, int32_t(slot), VnBagButtonProc, 0, nullptr);
            // The slot travels by value inside the pointer argument; nothing is pointed to.
            FrameSendMsg(button, VN_BAG_BUTTON_MSG_SET_SLOT, reinterpret_cast<const void *>(uintptr_t(slot)), nullptr);
            if (slot == VN_INV_GROUP_EQUIPPED) {
                SetCodedTooltip(button, TextEncodeId(VN_INV_TEXT_EQUIPPED));
                // The equipped group has no preference flag, so its first state comes from a style
                // of the strip.
                SetChecked(button, FrameTestStyles(id, VN_BAG_SELECT_STYLE_EQUIPPED) != 0);
                continue;
            }
            SetCodedTooltip(button, BagName(slot));
            // An absent bag is disabled and unchecked whatever its preference says.
            const bool present = ItemCliGetBagId(slot) != 0;
            FrameEnable(button, present);
            SetChecked(button, present && PrefGetFlag(VnBagSelectPrefFlag(slot)) != 0);
        }
        FrameRegisterMsg(id, UI_MSG_ITEM_BAG_ADDED);
        FrameRegisterMsg(id, UI_MSG_ITEM_BAG_REMOVED);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        const uint32_t slot = uint32_t(n->childCode);
        // Ignores child codes that are not a listed group before they are used as a slot.
        if (GroupIndex(slot) == GROUP_COUNT)
            return;
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED || n->notifyCode == CTLBTN_NOTIFY_UNCHECKED) {
            const bool checked = n->notifyCode == CTLBTN_NOTIFY_CHECKED;
            // A flag of 0 means the slot has no preference, so toggling the equipped group is
            // reported but not stored.
            if (const uint32_t pref = VnBagSelectPrefFlag(slot))
                PrefSetFlag(pref, checked);
            FrameNotifyParent(ThisFrame(), checked ? VN_BAG_SELECT_NOTIFY_SHOWN : VN_BAG_SELECT_NOTIFY_HIDDEN,
                              intptr_t(slot), 0);
        }
    }
    // Places the buttons edge to edge in GROUPS order: equipped at x = 0, bag 0 at 32, bag 4 at
    // 160. That fills the 192 units OnMeasure asks for.
    void OnLayout(const FrameMsgSize *) override {
        float x = 0;
        for (uint32_t slot : GROUPS) {
            FrameSetRect(FrameGetChild(ThisFrame(), int32_t(slot)), {x, 0},
                         {float(VN_BAG_BUTTON_SIZE), float(VN_BAG_BUTTON_SIZE)});
            x += float(VN_BAG_BUTTON_SIZE);
        }
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = float(GROUP_COUNT * VN_BAG_BUTTON_SIZE);
        m->size[1] = float(VN_BAG_BUTTON_SIZE);
    }

    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        case VN_BAG_SELECT_MSG_IS_CHECKED: {
            const FrameId button = FrameGetChild(ThisFrame(), int32_t(CtlMsgArg(msg)));
            // A slot without a button reads as unchecked instead of being queried through a null
            // frame.
            const bool checked = button && CtlSendMsgGetWord(button, CTLBTN_MSG_IS_CHECKED) != 0;
            if (out)
                *static_cast<bool *>(out) = checked;
            return 1;
        }
        case UI_MSG_ITEM_BAG_ADDED:
            if (msg && IsPlayerInventory(Words(msg)[0]))
                BagAdded(Words(msg)[1]);
            return 1;
        case UI_MSG_ITEM_BAG_REMOVED:
            if (msg && IsPlayerInventory(Words(msg)[0]))
                BagRemoved(Words(msg)[1]);
            return 1;
        default:
            return 0;
        }
    }

private:
    static void SetChecked(FrameId button, bool checked) {
        FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(checked), nullptr);
    }
    // Returns 0 for any slot that is not a carried bag, so BagAdded and BagRemoved leave the
    // equipped button alone.
    FrameId Button(uint32_t slot) const {
        return IsCarriedBag(slot) ? FrameGetChild(ThisFrame(), int32_t(slot)) : 0;
    }
    // A bag that arrives is checked regardless of its stored preference, and the picker is told so
    // that its group appears. The tooltip is set again because the slot may now hold a different
    // bag.
    void BagAdded(uint32_t slot) {
        const FrameId button = Button(slot);
        if (!button)
            return;
        FrameEnable(button, 1);
        SetChecked(button, true);
        SetCodedTooltip(button, BagName(slot));
        FrameNotifyParent(ThisFrame(), VN_BAG_SELECT_NOTIFY_SHOWN, intptr_t(slot), 0);
    }
    void BagRemoved(uint32_t slot) {
        const FrameId button = Button(slot);
        if (!button)
            return;
        FrameEnable(button, 0);
        // An unchecked button means the group is already hidden, so there is nothing to tell the
        // picker.
        if (!CtlSendMsgGetWord(button, CTLBTN_MSG_IS_CHECKED))
            return;
        SetChecked(button, false);
        FrameNotifyParent(ThisFrame(), VN_BAG_SELECT_NOTIFY_HIDDEN, intptr_t(slot), 0);
    }
};

// ---------------------------------------------------------------- picker

class CVnPlayerInventory : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message holds one word, the create param, which is itself the address of the record;
        // hence the double step.
        const auto *param = reinterpret_cast<const VnPlayerInventoryCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(param && param->rowProc, "msg.createParam");
        // The record is read only during creation, so the caller may keep it on its stack. What
        // AddRow and Hidden need later is copied here.
        m_filter = param->filter;
        m_filterParam = param->filterParam;
        m_rowProc = param->rowProc;
        const FrameId id = ThisFrame();
        FrameCreate(id, param->bagSelectStyles, VN_INV_CHILD_BAG_SELECT, VnBagSelectProc, 0, u"BagSelect");
        FrameCreate(id, VN_INV_GOLD_STYLES, VN_INV_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        // The view gets a single page that is itself a frame list; Page() returns it, and the
        // headers and sub-lists are its items.
        const CtlViewChild page{0, CtlFrameListProc, 0};
        const FrameId view = FrameCreate(id, LIST_VIEW_STYLES, VN_INV_CHILD_LIST, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), u"ListItems");
        FramePushClass(view, UiCtlPanelProc, 0);
        const FrameId txtGold = FrameCreate(id, TXT_GOLD_STYLES, VN_INV_CHILD_TXT_GOLD, CtlTextProc,
                                            reinterpret_cast<uintptr_t>(TextEncodeId(VN_INV_TEXT_GOLD)), u"TxtGold");
        const uint32_t colour = GM_GOLD_COLOR_TEXT;
        FrameSendMsg(txtGold, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
        FrameSetForm(id, u"VnPlayerInventory");

        const FrameId pageList = Page();
        // Each group adds its header directly before its sub-list, which fixes the order on the
        // page. Hidden groups are built too, so rows can be added to them and a bag can be shown
        // later without rebuilding.
        for (uint32_t g = 0; g < GROUP_COUNT; ++g) {
            const uint32_t group = GROUPS[g];
            CtlFrameListAddItem(pageList, HEADER_STYLES, HeaderCode(group), UiCtlTextProc, 0);
            CtlFrameListAddItem(pageList, 0, ListCode(group), CtlFrameListProc, 0);
            m_shown[g] = BagChecked(group);
            CtlFrameListShowItem(pageList, HeaderCode(group), m_shown[g]);
            CtlFrameListShowItem(pageList, ListCode(group), m_shown[g]);
            // The sub-list is still empty here, so the header starts with the "empty" wording;
            // AddRow corrects it when a visible row comes in.
            UpdateHeader(group);
        }
        if (ItemCliHasPlayerInventory()) {
            const uint32_t inventory = ItemCliGetPlayerInventoryId();
            for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
                uint32_t visible = 0;
                // An item id of 0 marks an empty equipment slot.
                if (const uint32_t item = ItemCliInventoryGetEquipSlot(inventory, slot, &visible))
                    AddRow(VN_INV_GROUP_EQUIPPED, item);
            }
            for (uint32_t bag = ITEM_BAG_SLOT_BASIC_FIRST; bag <= ITEM_BAG_SLOT_BASIC_LAST; ++bag) {
                std::vector<uint32_t> ids;
                ItemCliBagGetItems(bag, &ids);
                for (uint32_t item : ids)
                    if (item)
                        AddRow(bag, item);
            }
        }
        // AddRow already selects the first visible row it adds, so this runs only if none
        // qualified.
        if (!m_selItem)
            SelectFirstShown(0);
        // The fill above covers what is carried now; from here on the rows follow these
        // broadcasts.
        for (uint32_t msgId : {UI_MSG_ITEM_BAG_ITEM_ADDED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_BAG_ITEM_REMOVED,
                               UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_CHANGED})
            FrameRegisterMsg(id, msgId);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == VN_INV_CHILD_BAG_SELECT) {
            const uint32_t group = uint32_t(n->param1);
            if (n->notifyCode == VN_BAG_SELECT_NOTIFY_SHOWN)
                ShowGroup(group, true);
            else if (n->notifyCode == VN_BAG_SELECT_NOTIFY_HIDDEN)
                ShowGroup(group, false);
            return;
        }
        // The param is the address of the nested notification, so a null one cannot be followed.
        if (n->childCode != VN_INV_CHILD_LIST || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
            return;
        // A row's notification, passed on by its sub-list and the page list.
        const auto *fromSubList = reinterpret_cast<const FrameMsgNotify *>(n->param1);
        if (fromSubList->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !fromSubList->param1)
            return;
        const auto *fromRow = reinterpret_cast<const FrameMsgNotify *>(fromSubList->param1);
        // Each level names its sender by child code. For a click on item 903 in bag 0, the outer
        // code is the list child 2, the sub-list's is 8, which maps back to group 0, and the row's
        // is 903.
        const uint32_t group = GroupOfList(fromSubList->childCode);
        const uint32_t item = uint32_t(fromRow->childCode);
        if (group == VN_INV_GROUP_NONE)
            return;
        // A click changes the selection; a double click is only passed up with the item id and
        // selects nothing here.
        if (fromRow->notifyCode == VN_INV_ROW_NOTIFY_CLICK)
            Select(group, item);
        else if (fromRow->notifyCode == VN_INV_ROW_NOTIFY_DOUBLE_CLICK)
            FrameNotifyParent(ThisFrame(), VN_INV_NOTIFY_ACTIVATE, intptr_t(item), 0);
    }

    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        case VN_INV_MSG_GET_ROW: {
            const FrameId row = FindRow(uint32_t(CtlMsgArg(msg)), nullptr);
            if (out)
                *static_cast<FrameId *>(out) = row;
            return 1;
        }
        case VN_INV_MSG_IS_SHOWN: {
            uint32_t group = VN_INV_GROUP_NONE;
            const uint32_t item = uint32_t(CtlMsgArg(msg));
            // FindRow must run first, as it fills the group whose sub-list is then asked. A row
            // the filter hides is still found, but reports false here.
            const bool shown = FindRow(item, &group) && CtlFrameListIsItemShown(List(group), int32_t(item));
            if (out)
                *static_cast<bool *>(out) = shown;
            return 1;
        }
        // The message has the item before the bag slot, the reverse of AddRow's parameters. Slots
        // that are not carried bags are skipped; worn items come through UI_MSG_ITEM_EQUIPPED.
        case UI_MSG_ITEM_BAG_ITEM_ADDED:
            if (msg && IsPlayerInventory(Words(msg)[0]) && IsCarriedBag(Words(msg)[2]))
                AddRow(Words(msg)[2], Words(msg)[1]);
            return 1;
        case UI_MSG_ITEM_EQUIPPED:
            if (msg && IsPlayerInventory(Words(msg)[0]))
                AddRow(VN_INV_GROUP_EQUIPPED, Words(msg)[1]);
            return 1;
        case UI_MSG_ITEM_BAG_ITEM_REMOVED:
            if (msg && IsPlayerInventory(Words(msg)[0]) && IsCarriedBag(Words(msg)[2]))
                RemoveRow(Words(msg)[2], Words(msg)[1]);
            return 1;
        case UI_MSG_ITEM_UNEQUIPPED:
            if (msg && IsPlayerInventory(Words(msg)[0]))
                RemoveRow(VN_INV_GROUP_EQUIPPED, Words(msg)[1]);
            return 1;
        // This message carries no inventory id; Refilter drops items that have no row.
        case UI_MSG_ITEM_CHANGED:
            if (msg)
                Refilter(Words(msg)[0]);
            return 1;
        default:
            return 0;
        }
    }

private:
    FrameId Page() const {
        return CtlViewGetPage(FrameGetChild(ThisFrame(), VN_INV_CHILD_LIST));
    }
    FrameId List(uint32_t group) const {
        return FrameGetChild(Page(), ListCode(group));
    }
    // The inverse of ListCode: 7 gives the equipped group, 8 gives bag 0, and a header code gives
    // VN_INV_GROUP_NONE.
    static uint32_t GroupOfList(int32_t listCode) {
        for (uint32_t group : GROUPS)
            if (ListCode(group) == listCode)
                return group;
        return VN_INV_GROUP_NONE;
    }
    bool Shown(uint32_t group) const {
        const uint32_t g = GroupIndex(group);
        return g < GROUP_COUNT && m_shown[g];
    }
    // Asks the strip, so the buttons decide the first visibility; the result stays false if
    // nothing answers.
    bool BagChecked(uint32_t group) const {
        bool checked = false;
        FrameSendMsg(FrameGetChild(ThisFrame(), VN_INV_CHILD_BAG_SELECT), VN_BAG_SELECT_MSG_IS_CHECKED,
                     reinterpret_cast<const void *>(uintptr_t(group)), &checked);
        return checked;
    }
    // The row of an item in any group, and its group.
    FrameId FindRow(uint32_t item, uint32_t *groupOut) const {
        for (uint32_t group : GROUPS) {
            if (const FrameId row = CtlFrameListGetItemFrameId(List(group), int32_t(item))) {
                if (groupOut)
                    *groupOut = group;
                return row;
            }
        }
        return 0;
    }
    bool Hidden(uint32_t item) const {
        // The filter is called afresh each time and its answer is not kept, so an item whose
        // answer changes needs UI_MSG_ITEM_CHANGED to take effect.
        return m_filter && m_filter(item, m_filterParam) != 0;
    }

    void UpdateHeader(uint32_t group) {
        const FrameId header = FrameGetChild(Page(), HeaderCode(group));
        if (!header)
            return;
        std::u16string text =
            group == VN_INV_GROUP_EQUIPPED ? std::u16string(TextEncodeId(VN_INV_TEXT_EQUIPPED)) : BagName(group);
        FrameId first = 0;
        int32_t code = 0;
        // Looks for a shown row, not just any row: a bag whose items are all filtered out is
        // labelled empty too.
        CtlFrameListGetShownItem(List(group), CTL_FRAMELIST_FIRST, 0, &first, &code);
        if (!first)
            text = TextEncode(VN_INV_TEXT_EMPTY, TEXT_PARAM_CODED1, text.c_str(), TEXT_PARAM_NONE);
        CtlTextSetCodedText(header, text.c_str());
    }

    // Adds or replaces an item's row in one group. Unknown items are logged and items of the
    // unlisted type skipped silently; in both cases no row exists and no notification is sent.
    void AddRow(uint32_t group, uint32_t item) {
        const ItemCliData *data = item && ItemCliValidate(item) ? ItemCliGetItemData(item) : nullptr;
        if (!data) {
            LogMsgA(2, "Player inventory: item %u unknown, not listed", item);
            return;
        }
        if (data->type == ITEM_TYPE_UNLISTED)
            return;
        const FrameId list = List(group);
        // A row's code is its item id, so an older row for the same item in this group has to go
        // before the new one is added.
        if (const FrameId old = CtlFrameListGetItemFrameId(list, int32_t(item)))
            FrameDestroy(old);
        const VnInventoryRowCreate create{item};
        const FrameId row = CtlFrameListAddItem(list, 0, int32_t(item), m_rowProc, reinterpret_cast<uintptr_t>(&create));
        if (!row)
            return;
        const bool hidden = Hidden(item);
        // A filtered item keeps a hidden row, which lets Refilter show it later without creating
        // it again.
        if (hidden)
            CtlFrameListShowItem(list, int32_t(item), 0);
        // Must follow the hiding above, because the header depends on which rows are shown.
        UpdateHeader(group);
        // With nothing selected, the first visible row to arrive takes the selection, so
        // VN_INV_NOTIFY_SELECTED precedes VN_INV_NOTIFY_ADDED for it.
        if (!m_selItem && Shown(group) && !hidden)
            Select(group, item);
        FrameNotifyParent(ThisFrame(), VN_INV_NOTIFY_ADDED, intptr_t(item), 0);
    }

    void RemoveRow(uint32_t group, uint32_t item) {
        const FrameId row = CtlFrameListGetItemFrameId(List(group), int32_t(item));
        if (!row)
            return;
        // The selection moves while the row still exists, since its neighbours are found relative
        // to it. The group is compared too, because the same item may briefly have rows in two
        // groups while it moves between them.
        if (m_selItem == item && m_selGroup == group)
            MoveSelectionOn();
        // If the selection still names this row, it is cleared so that it does not outlive the
        // frame.
        if (m_selItem == item && m_selGroup == group)
            Select(VN_INV_GROUP_NONE, 0);
        FrameDestroy(row);
        // Runs after the row is gone, so removing the last visible one turns the header to the
        // empty wording.
        UpdateHeader(group);
    }

    void Refilter(uint32_t item) {
        uint32_t group = VN_INV_GROUP_NONE;
        if (!FindRow(item, &group))
            return;
        const bool hidden = Hidden(item);
        CtlFrameListShowItem(List(group), int32_t(item), !hidden);
        UpdateHeader(group);
        // A selected row that gets filtered out hands the selection on. One that becomes visible
        // takes it only if nothing is selected and its group is shown.
        if (hidden && m_selItem == item)
            MoveSelectionOn();
        else if (!hidden && !m_selItem && Shown(group))
            Select(group, item);
    }

    void ShowGroup(uint32_t group, bool show) {
        const uint32_t g = GroupIndex(group);
        if (g == GROUP_COUNT)
            return;
        // Set before the selection moves: MoveSelectionOn and SelectFirstShown read m_shown to
        // decide which groups count.
        m_shown[g] = show;
        CtlFrameListShowItem(Page(), HeaderCode(group), show);
        CtlFrameListShowItem(Page(), ListCode(group), show);
        if (show) {
            // Takes the name again, as the slot may hold another bag than when the header was last
            // written.
            UpdateHeader(group);
            if (!m_selItem)
                SelectFirstShown(0);
        } else if (m_selItem && m_selGroup == group) {
            MoveSelectionOn();
        }
    }

    // The one place that changes the selection. It unselects the old row, selects the new one and
    // notifies the parent; an item of 0 or one without a row clears the selection instead.
    void Select(uint32_t group, uint32_t item) {
        // Choosing the current selection again sends nothing, to the rows or to the parent.
        if (group == m_selGroup && item == m_selItem)
            return;
        if (m_selItem) {
            // The old row may already be gone, so it is looked up again rather than remembered.
            if (const FrameId previous = CtlFrameListGetItemFrameId(List(m_selGroup), int32_t(m_selItem)))
                FrameSendMsg(previous, VN_INV_ROW_MSG_UNSELECT, nullptr, nullptr);
        }
        const FrameId row = item ? CtlFrameListGetItemFrameId(List(group), int32_t(item)) : 0;
        if (!row) {
            m_selGroup = VN_INV_GROUP_NONE;
            m_selItem = 0;
            FrameNotifyParent(ThisFrame(), VN_INV_NOTIFY_SELECTED, 0, 0);
            return;
        }
        m_selGroup = group;
        m_selItem = item;
        FrameSendMsg(row, VN_INV_ROW_MSG_SELECT, nullptr, nullptr);
        // Starts as the item id, so the record's first word is right even if the row does not
        // answer the request below.
        m_record = item;
        FrameSendMsg(row, VN_INV_ROW_MSG_GET_RECORD, nullptr, &m_record);
        // The parent receives the address of the member, so it is good only while the picker
        // lives, and the next selection overwrites what it points to.
        FrameNotifyParent(ThisFrame(), VN_INV_NOTIFY_SELECTED, reinterpret_cast<intptr_t>(&m_record), 0);
    }

    // The first shown row of the shown groups from list position g on.
    bool SelectFirstShown(uint32_t from) {
        for (uint32_t g = from; g < GROUP_COUNT; ++g) {
            if (!m_shown[g])
                continue;
            FrameId row = 0;
            int32_t code = 0;
            CtlFrameListGetShownItem(List(GROUPS[g]), CTL_FRAMELIST_FIRST, 0, &row, &code);
            if (row) {
                // A row's code in its sub-list is the item id, so it can be passed on as the item.
                Select(GROUPS[g], uint32_t(code));
                return true;
            }
        }
        return false;
    }

    // Selects the shown row that stands in the given relation to a sibling item within group
    // position g. Returns false, with the selection untouched, when there is none.
    bool SelectShown(uint32_t g, int32_t relation, int32_t sibling) {
        FrameId row = 0;
        int32_t code = 0;
        CtlFrameListGetShownItem(List(GROUPS[g]), relation, sibling, &row, &code);
        if (!row)
            return false;
        Select(GROUPS[g], uint32_t(code));
        return true;
    }

    void MoveSelectionOn() {
        // With no selection the group is VN_INV_GROUP_NONE, which gives GROUP_COUNT and ends in
        // the branch below.
        const uint32_t start = GroupIndex(m_selGroup);
        const int32_t item = int32_t(m_selItem);
        if (start == GROUP_COUNT) {
            Select(VN_INV_GROUP_NONE, 0);
            return;
        }
        // Forward: later rows of the group, then the following shown groups.
        if (m_shown[start] && SelectShown(start, CTL_FRAMELIST_AFTER, item))
            return;
        // If bag 0 (position 1) was just hidden, its own rows are passed over and the search goes
        // on at position 2, bag 1.
        for (uint32_t g = start + 1; g < GROUP_COUNT; ++g)
            if (m_shown[g] && SelectShown(g, CTL_FRAMELIST_FIRST, 0))
                return;
        // Backward: earlier rows, then the earlier groups wrapping round.
        if (m_shown[start] && SelectShown(start, CTL_FRAMELIST_BEFORE, item))
            return;
        // From position 2 this visits 1, 0, 5, 4, 3. Adding GROUP_COUNT before subtracting keeps
        // the unsigned value from wrapping below zero.
        for (uint32_t step = 1; step < GROUP_COUNT; ++step) {
            const uint32_t g = (start + GROUP_COUNT - step) % GROUP_COUNT;
            if (m_shown[g] && SelectShown(g, CTL_FRAMELIST_LAST, 0))
                return;
        }
        // No shown group has a visible row left, so the selection becomes empty.
        Select(VN_INV_GROUP_NONE, 0);
    }

    VnInventoryFilter m_filter = nullptr;
    uint32_t m_filterParam = 0;
    FrameProc m_rowProc = nullptr;
    // Indexed by position in GROUPS, not by group number: equipped is 0 and bag g is g + 1.
    bool m_shown[GROUP_COUNT] = {};
    // Changes together with m_selItem; an item of 0 goes with VN_INV_GROUP_NONE and means nothing
    // is selected.
    uint32_t m_selGroup = VN_INV_GROUP_NONE;
    uint32_t m_selItem = 0;
    uint32_t m_record = 0;
};

}  // namespace

// Pictures come in sets of four per slot: normal, pushed or disabled, checked, and checked while
// pushed. Bag 1 pushed and checked gives 4 + 3 = 7. Bags 0 and 4 share the first set.
uint32_t VnBagButtonPicture(uint32_t bagSlot, bool enabled, bool pushed, bool checked) {
    uint32_t base = 0;
    switch (bagSlot) {
    case 1: base = 4; break;
    case 2: base = 8; break;
    case 3: base = 12; break;
    case VN_INV_GROUP_EQUIPPED: base = 16; break;
    default: base = 0; break;
    }
    // Disabled wins over pushed and checked, so bag 3 gives 12 + 1 = 13 in each of those states.
    if (!enabled)
        return base + 1;
    if (pushed)
        return base + (checked ? 3 : 1);
    return base + (checked ? 2 : 0);
}

uint32_t VnBagSelectPrefFlag(uint32_t bagSlot) {
    constexpr uint32_t FLAGS[] = {61, 62, 63, 64, 79};
    // The range test guards the table index. The flags are not consecutive: bag 4 uses 79, not 65.
    return IsCarriedBag(bagSlot) ? FLAGS[bagSlot] : 0;
}

int32_t VnPlayerInventoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CVnPlayerInventory>(hdr, msg, out);
}

int32_t VnBagSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CVnBagSelect>(hdr, msg, out);
}

int32_t VnBagButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Names the check button as base class, so its checking and pushing sit beneath the drawing
    // added here. The query is answered directly, without going to the instance.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    }
    return UiCtlInstanceOwnMsgProc<CVnBagButton>(hdr, msg, out);
}
