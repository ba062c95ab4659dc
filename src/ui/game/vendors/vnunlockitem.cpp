/*
 * Runs the page on which item components are unlocked for points, filtered by item type and
 * grouped by profession. A click on a type button sends a request, and the list that comes back
 * rebuilds the groups with a row for each accepted component. A selected row is reported from the
 * item list to its group and on to the page, which keeps the id in m_selection, shows cost and
 * detail, and sends the purchase on Unlock. No unlocked state is stored: a cost of 0 means
 * unlocked, and a dialog broadcast makes the group swap the old row for the new item's.
 */
#include <algorithm>

#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclidialog.h"
#include "char/cli/charcliintlist.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclistat.h"
#include "const/constids.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnreward.h"
#include "ui/game/vendors/vnunlock.h"
#include "ui/game/vendors/vnwindow.h"
#include "ui/uitip.h"

namespace {

// Item type by button position: child VN_UNLOCK_ITEM_CHILD_TYPE_FIRST + 3 shows and requests type
// 15. Reordering the entries moves the buttons, since OnCreate and VnUnlockItemButtonType both
// index this table.
constexpr uint32_t BUTTON_TYPES[VN_UNLOCK_ITEM_TYPE_BUTTONS] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
struct TypePicture {
    uint32_t type, picture;
};
// Searched by type, not by position, so its order may differ from BUTTON_TYPES, as it does for 40,
// 12 and 22.
constexpr TypePicture TYPE_PICTURES[] = {{0, 0},   {27, 2},  {2, 4},   {15, 6},  {5, 8},   {26, 10},
                                         {32, 12}, {35, 14}, {36, 16}, {40, 18}, {12, 20}, {22, 22}};
constexpr uint32_t PICTURE_UNKNOWN = 24;

constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_TYPE = 0x40000, STYLE_TYPE_FIRST = 0xc0000;
constexpr uint32_t STYLE_DETAIL = VN_ITEM_STYLE_DETAIL | 0x100;
constexpr uint32_t STYLE_GROUPS = 0x20100;
constexpr uint32_t STYLE_GROUPS_PAGE = 0x18000 & ~CTL_FRAMELIST_STYLE_SELECT_FIRST;
constexpr uint32_t STYLE_POINTS = REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL | 0x100;
constexpr uint32_t STYLE_COST = REWARD_POINTS_STYLE_COLORED | 0x100;
constexpr uint32_t STYLE_TEXT = 0x100;
constexpr uint32_t STYLE_GROUP_LIST = CTL_FRAMELIST_STYLE_SELECTION_MOVES | 0x100;
constexpr uint32_t STYLE_ROW = 0;
constexpr uint32_t STYLE_TAG = 0x88000;
constexpr uint32_t TEXT_NO_PROFESSION = 61766;
constexpr uint32_t TEXT_TIP_ONE = 54505, TEXT_TIP_JOIN = 54506;
constexpr int32_t ROW_CHILD_TAG = 4;
// Set in m_flags while an unlock request is open; UpdateButton and Unlock both refuse during that
// time.
constexpr uint32_t FLAG_ISSUED = 0x1;
constexpr float GAP = 4, LIST_MIN_H = 60, DETAIL_H = 120, TYPE_SIZE = 32;
// The child codes shared by the layout and button helpers. They must match the codes used in
// OnCreate, or the helpers would look for the wrong children.
constexpr VnUnlockFrame FRAME{VN_UNLOCK_ITEM_CHILD_TYPE_FIRST, VN_UNLOCK_ITEM_TYPE_BUTTONS, TYPE_SIZE,
                              VN_UNLOCK_ITEM_CHILD_HELP,       VN_UNLOCK_ITEM_CHILD_UNLOCK, VN_UNLOCK_ITEM_CHILD_EXIT,
                              VN_UNLOCK_ITEM_CHILD_POINTS,     VN_UNLOCK_ITEM_CHILD_COST};

// The unlock cost in points is the item's modifier 614; 0 means unlocked.
uint32_t UnlockCost(uint32_t itemId) {
    // The answer is also 0 for id 0 and for an id that fails validation. Validation comes first,
    // so the modifier is not read for such an id.
    return itemId && ItemCliValidate(itemId) ? ItemCliItemGetModifier614(itemId) : 0;
}

bool IsComponent(uint32_t itemId) {
    // Id 0, an id that fails validation and an item without data all end as null here and count as
    // no component.
    const ItemCliData *data = itemId && ItemCliValidate(itemId) ? ItemCliGetItemData(itemId) : nullptr;
    return data && data->type == VN_UNLOCK_ITEM_DATA_COMPONENT;
}

// ------------------------------------------------------------- unlock row
struct VnUnlockRow : VnItem {
    // The same type serves the list rows and the page's detail frame; isDetail selects the
    // matching form in UpdateText.
    VnUnlockRow(FrameId f, bool isDetail) : VnItem(f), detail(isDetail) {}
    // Clears bit 0 of the caller's flags in place when the item has no cost; the other bits are
    // kept.
    void AdjustShowFlags(uint32_t *showFlags) override {
        if (!UnlockCost(itemId))
            *showFlags &= ~0x1u;
    }
    void UpdateText(uint32_t newItem) override {
        // The base also gets a 0, so it learns that the item is gone. Tag and form then stay as
        // they were.
        VnItem::UpdateText(newItem);
        if (!newItem)
            return;
        // The id is tested as well, because UnlockCost gives 0 for no item too.
        const bool unlocked = itemId && !UnlockCost(itemId);
        if (const FrameId tag = FrameGetChild(frame, ROW_CHILD_TAG))
            FrameShow(tag, unlocked ? 1 : 0);
        // The two flags pick one of four forms; an unlocked item in the detail frame takes
        // VnUnlockItem-Item-Unlocked-Detail.
        FrameSetForm(frame, unlocked ? (detail ? u"VnUnlockItem-Item-Unlocked-Detail" : u"VnUnlockItem-Item-Unlocked")
                                     : (detail ? u"VnUnlockItem-Item-Detail" : u"VnUnlockItem-Item"));
    }
    bool detail;
};

int32_t UnlockRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Creation is handled here and does not reach VnItemProc, so that the attached object is a
    // VnUnlockRow and its overrides apply.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const FrameId id = hdr->frameId;
        auto *row = new VnUnlockRow(id, (hdr->styles & VN_ITEM_STYLE_DETAIL) != 0);
        VnItemAttach(hdr, row);
        // The tag is created hidden and before the other children, so an UpdateText call made
        // during their creation would already find it.
        if (const FrameId tag = FrameCreate(id, STYLE_TAG | FRAME_STYLE_HIDDEN, ROW_CHILD_TAG, CtlTextProc, 0,
                                            u"TxtTag"))
            CtlTextSetCodedText(tag, TextEncodeId(VN_UNLOCK_ITEM_TEXT_UNLOCKED));
        VnItemCreateChildren(row, hdr, msg);
        return FrameDefProc(hdr, msg, out);
    }
    return VnItemProc(hdr, msg, out);
}

// -------------------------------------------------------------- item group
class CVnUnlockGroup : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // This is the value Items gave to CtlFrameListAddItem: a profession, 0 for none, or the
        // headerless marker.
        m_profession = uint32_t(*static_cast<const uintptr_t *>(msg));
        // A headerless group creates no header child, which OnLayout and OnMeasure treat as height
        // 0. For the others the profession is capped at the last valid one before the name lookup.
        if (m_profession != VN_UNLOCK_ITEM_GROUP_HEADERLESS)
            if (const FrameId header =
                    FrameCreate(id, STYLE_TEXT, VN_UNLOCK_GROUP_CHILD_HEADER, CtlTextProc, 0, u"TxtHeader"))
                CtlTextSetCodedText(header, TextEncodeId(m_profession ? ConstCharGetProfessionNameId(
                                                                            std::min(m_profession, CHAR_PROFESSIONS - 1))
                                                                      : TEXT_NO_PROFESSION));
        const uint32_t primary = CharCliAgentGetProfessionPrimary(CharCliAgentGetControlled());
        // Decides whether the item list starts visible. For a player whose primary profession is
        // 3, groups 0 and 3 start open, while group 5 starts as a header with a hidden list.
        const bool expanded = m_profession == 0 || m_profession == VN_UNLOCK_ITEM_GROUP_HEADERLESS ||
                              m_profession == primary;
        FrameCreate(id, STYLE_GROUP_LIST | (expanded ? 0 : FRAME_STYLE_HIDDEN), VN_UNLOCK_GROUP_CHILD_LIST,
                    CtlFrameListSelectProc, 0, u"ListItems");
        // Needed for Replaced: this broadcast reports the swap of an unlocked item.
        FrameRegisterMsg(id, UI_MSG_DIALOG_BA);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != VN_UNLOCK_GROUP_CHILD_LIST)
            return;
        switch (n->notifyCode) {
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // The list wraps the row's own notification in param1, so the double click must be
            // read from there and not from n.
            const auto *row = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (row && row->notifyCode == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                FrameNotifyParent(ThisFrame(), VN_UNLOCK_GROUP_NOTIFY_DOUBLE, 0, 0);
            return;
        }
        case CTL_FRAMELIST_NOTIFY_CLEARED:
            FrameNotifyParent(ThisFrame(), VN_UNLOCK_GROUP_NOTIFY_CLEARED, 0, 0);
            return;
        case CTL_FRAMELIST_NOTIFY_SELECTED:
            // The order matters. The first notification makes the page clear the other groups, and
            // a cleared report from one of them would reset the page's selection; the second then
            // sets the new item.
            FrameNotifyParent(ThisFrame(), VN_UNLOCK_GROUP_NOTIFY_SELECTED, 0, 0);
            FrameNotifyParent(ThisFrame(), VN_UNLOCK_GROUP_NOTIFY_ITEM, n->param1, 0);
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const float w = size->width, h = size->height;
        // With height 100 and a header of 20, the header gets y 80 and the list y 0 with height
        // 80. A header taller than the frame leaves the list at height 0.
        const FrameId header = Child(VN_UNLOCK_GROUP_CHILD_HEADER);
        const float hh = header ? FrameGetPreferredSize(header, w, 0).h : 0;
        if (header)
            FrameSetRect(header, {0, h - hh}, {w, hh});
        if (const FrameId list = Child(VN_UNLOCK_GROUP_CHILD_LIST))
            FrameSetRect(list, {0, 0}, {w, std::max(h - hh, 0.0f)});
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId header = Child(VN_UNLOCK_GROUP_CHILD_HEADER), list = Child(VN_UNLOCK_GROUP_CHILD_LIST);
        float h = header ? FrameGetPreferredSize(header, m->maxWidth, 0).h : 0;
        // A hidden list adds nothing, so a closed group is as high as its header.
        if (list && FrameIsShown(list))
            h += FrameGetPreferredSize(list, m->maxWidth, 0).h;
        m->size[0] = m->maxWidth;
        m->size[1] = h;
    }

    void Add(uint32_t itemId, int32_t relation = CTL_FRAMELIST_LAST, int32_t sibling = 0) {
        const FrameId list = Child(VN_UNLOCK_GROUP_CHILD_LIST);
        // The item id doubles as the row's code in the list. That makes a duplicate detectable,
        // and it is ignored.
        if (!list || CtlFrameListGetItemFrameId(list, int32_t(itemId)))
            return;
        const uint32_t record = itemId;
        // The row is created at the end and then moved if a neighbour was given. The record is a
        // local whose address is passed as the create parameter.
        CtlFrameListAddItem(list, STYLE_ROW, int32_t(itemId), UnlockRowProc, reinterpret_cast<uintptr_t>(&record));
        if (relation != CTL_FRAMELIST_LAST)
            CtlFrameListMoveItem(list, int32_t(itemId), relation, sibling);
    }

    uint32_t Selected() const {
        int32_t code = 0;
        const FrameId list = Child(VN_UNLOCK_GROUP_CHILD_LIST);
        // The selected code is the item id itself; 0 means no selection or no list.
        return list && CtlFrameListGetSelection(list, &code) ? uint32_t(code) : 0;
    }

    void ClearSelection() {
        if (const FrameId list = Child(VN_UNLOCK_GROUP_CHILD_LIST))
            CtlFrameListClearSelection(list);
    }

    // An item was unlocked: its row is replaced in place by the new item's.
    void Replaced(const uint32_t *words) {
        // As read here, the words are the transaction, the old item and the new item. Broadcasts
        // of other transactions are ignored.
        if (words[0] != CHAR_TRANSACTION_UNLOCK_ITEM)
            return;
        const uint32_t oldItem = words[1], newItem = words[2];
        const FrameId list = Child(VN_UNLOCK_GROUP_CHILD_LIST);
        // The broadcast goes to the groups alike, and this test stops those that do not hold the
        // old item.
        if (!list || !oldItem || !CtlFrameListGetItemFrameId(list, int32_t(oldItem)))
            return;
        // Selection and following row must be read before the old row is destroyed, as both are
        // looked up through it.
        const bool wasSelected = Selected() == oldItem;
        FrameId next = 0;
        int32_t nextCode = 0;
        // In a list of 11, 12, 13 where 12 becomes 90, the next row is 13, so 90 is added at the
        // end and moved before it: 11, 90, 13. If 12 was last, next stays 0 and 90 remains at the
        // end.
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, int32_t(oldItem), &next, &nextCode);
        FrameDestroy(CtlFrameListGetItemFrameId(list, int32_t(oldItem)));
        // A new item of 0 just removes the row.
        if (!newItem)
            return;
        Add(newItem, next ? CTL_FRAMELIST_BEFORE : CTL_FRAMELIST_LAST, nextCode);
        // The selection follows the item, so the new row is selected only if the old one was. If
        // Add found the new item already listed, that existing row is selected.
        if (wasSelected)
            CtlFrameListSelectItem(list, int32_t(newItem));
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    uint32_t m_profession = 0;
};

// -------------------------------------------------------------------- page
class CVnUnlockItemPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        VnTabDescFromCreate(msg, CHAR_TRANSACTION_UNLOCK_ITEM);
        const FrameId id = ThisFrame();
        // The last type button is made first: it opens the group.
        for (int32_t k = int32_t(VN_UNLOCK_ITEM_TYPE_BUTTONS) - 1; k >= 0; --k) {
            const FrameId b = FrameCreate(id, k == int32_t(VN_UNLOCK_ITEM_TYPE_BUTTONS) - 1 ? STYLE_TYPE_FIRST : STYLE_TYPE,
                                          VN_UNLOCK_ITEM_CHILD_TYPE_FIRST + k, VnItemTypeButtonProc, 0, nullptr);
            // The type is sent as a message because the create parameter is 0; until then the
            // button holds VN_ITEM_TYPE_NONE.
            FrameSendMsg(b, VN_ITEM_TYPE_BUTTON_MSG_SET, FrameMsgFromValue(BUTTON_TYPES[k]), nullptr);
            if (k == 0)
                FrameSendMsg(b, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
        }
        FrameCreate(id, STYLE_BUTTON | FRAME_STYLE_DISABLED, VN_UNLOCK_ITEM_CHILD_UNLOCK, UiCtlBtnProc,
                    TextEncodeIdParam(VN_UNLOCK_ITEM_TEXT_UNLOCK), u"BtnUnlock");
        FrameCreate(id, STYLE_BUTTON, VN_UNLOCK_ITEM_CHILD_EXIT, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT),
                    u"BtnExit");
        // UnlockRowProc takes the address of an item id as its create parameter, so the detail
        // frame gets one holding 0. It stays hidden until Selected fills it.
        const uint32_t none = 0;
        FrameCreate(id, STYLE_DETAIL | FRAME_STYLE_HIDDEN, VN_UNLOCK_ITEM_CHILD_DETAIL, UnlockRowProc,
                    reinterpret_cast<uintptr_t>(&none), u"Detail");
        // The view scrolls one page, a frame list whose entries are the groups. Groups() fetches
        // that inner list, and items are added there, not to the view.
        const CtlViewChild page{STYLE_GROUPS_PAGE, CtlFrameListProc, 0};
        if (const FrameId groups = FrameCreate(id, STYLE_GROUPS, VN_UNLOCK_ITEM_CHILD_GROUPS, UiCtlViewProc,
                                               reinterpret_cast<uintptr_t>(&page), u"ListGroups"))
            FramePushClass(groups, UiCtlPanelProc, 0);
        FrameCreate(id, STYLE_POINTS, VN_UNLOCK_ITEM_CHILD_POINTS, VnRewardPointsProc, 0, u"Points");
        FrameCreate(id, STYLE_COST | FRAME_STYLE_HIDDEN, VN_UNLOCK_ITEM_CHILD_COST, VnRewardPointsProc, 0, u"Cost");
        if (const FrameId help = FrameCreate(id, STYLE_TEXT, VN_UNLOCK_ITEM_CHILD_HELP, CtlTextMlProc, 0, u"TxtHelp"))
            CtlTextMlSetCodedText(help, TextEncodeId(VN_UNLOCK_ITEM_TEXT_HELP));
        for (const uint32_t m : {UI_MSG_STAT_CHANGED, UI_MSG_INT_LIST})
            FrameRegisterMsg(id, m);
        VnTransactionRegister(id);
        // Comes last because the button helper addresses children by the codes in FRAME.
        UpdateButton();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const int32_t code = n->childCode;
        // The type buttons occupy a run of codes, so they are tested by range before the switch.
        // Their notifications other than a click end here.
        if (code >= VN_UNLOCK_ITEM_CHILD_TYPE_FIRST &&
            code < VN_UNLOCK_ITEM_CHILD_TYPE_FIRST + int32_t(VN_UNLOCK_ITEM_TYPE_BUTTONS)) {
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Request(VnUnlockItemButtonType(code));
            return;
        }
        switch (code) {
        case VN_UNLOCK_ITEM_CHILD_UNLOCK:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Unlock();
            return;
        case VN_UNLOCK_ITEM_CHILD_EXIT:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                VnPageClose(ThisFrame());
            return;
        default:
            break;
        }
        // A group's notification, forwarded by the group list.
        if (code != VN_UNLOCK_ITEM_CHILD_GROUPS || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
            return;
        // Two notifications are nested: n says that a list entry reported something, g says what
        // the group reported and, through childId, which group it was.
        const auto *g = reinterpret_cast<const FrameMsgNotify *>(n->param1);
        switch (g->notifyCode) {
        // The reporting group is left out, since clearing it would undo the choice just made. The
        // item itself arrives with the next notification.
        case VN_UNLOCK_GROUP_NOTIFY_SELECTED:
            // Only one group holds the selection.
            for (uint32_t p = 0; p <= VN_UNLOCK_ITEM_GROUP_HEADERLESS; ++p)
                if (const FrameId other = CtlFrameListGetItemFrameId(Groups(), int32_t(p)); other && other != g->childId)
                    FrameSendMsg(other, VN_UNLOCK_GROUP_MSG_CLEAR_SELECTION, nullptr, nullptr);
            return;
        case VN_UNLOCK_GROUP_NOTIFY_ITEM:
            // The parameter is the row's code in the group's list, which is the item id.
            Selected(uint32_t(g->param1));
            return;
        case VN_UNLOCK_GROUP_NOTIFY_CLEARED:
            ClearDetail();
            return;
        case VN_UNLOCK_GROUP_NOTIFY_DOUBLE:
            // A double click does not pass through the button, so Unlock has to test the button
            // state itself.
            Unlock();
            return;
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override { Arrange(size->width, size->height); }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // A broadcast taken as the answer to the unlock goes no further. The callback updates the
        // button because its state depends on the flag passed here by address.
        if (VnTransactionFinish(ThisFrame(), VN_UNLOCK_ITEM_CHILD_ERROR, CHAR_TRANSACTION_UNLOCK_ITEM,
                                VN_SOUND_PURCHASE, msgId, msg, &m_flags, FLAG_ISSUED, [this] { UpdateButton(); }))
            return;
        if (msgId == UI_MSG_STAT_CHANGED && CtlMsgArg(msg) == VN_REWARD_STAT_POINTS)
            UpdateButton();
        else if (msgId == UI_MSG_INT_LIST && msg)
            Items(*static_cast<const UiIntList *>(msg));
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    FrameId Groups() const { return CtlViewGetPage(Child(VN_UNLOCK_ITEM_CHILD_GROUPS)); }

    void EmptyGroups() {
        // Destroying the groups takes the rows with them. Callers follow up with ClearDetail, as
        // m_selection would otherwise name an item that is no longer listed.
        if (const FrameId groups = Groups())
            FrameDestroyChildren(groups);
    }

    void Request(uint32_t type) {
        EmptyGroups();
        ClearDetail();
        // The type is cut to its low 24 bits, so the bits above come from the answer code alone.
        // The page has been emptied by now and stays empty if sending fails.
        if (const CharCmdResult r = CharCliNpcDialogSend((type & 0xffffff) | VN_UNLOCK_ITEM_ANSWER); r != CHAR_CMD_SENT)
            LogMsgA(2, "Item unlock page: request not sent (%u)", uint32_t(r));
    }

    void Items(const UiIntList &list) {
        if (list.a != CHAR_TRANSACTION_UNLOCK_ITEM)
            return;
        // The new list replaces the shown one, so two answers in a row, as after quick clicks on
        // two types, do not add up.
        EmptyGroups();
        ClearDetail();
        const FrameId groups = Groups();
        // Without a group list or an item array the loop does not run, but the button is still
        // updated.
        for (uintptr_t i = 0; groups && list.list && i < list.count; ++i) {
            const uint32_t item = list.list[i];
            // The items come from the server: only components can be unlocked.
            if (!IsComponent(item)) {
                LogMsgA(2, "Item unlock page: item %u is not a component, skipped", item);
                continue;
            }
            // The code places the group in the list, the profession decides what it shows. A
            // component with target type 0 and profession 4 gives 4 for both; one with target type
            // 27 goes to code 0 as headerless. A profession out of range falls back to 0.
            uint32_t code = 0, profession = 0;
            if (ItemCliItemGetTargetType(item) != 0) {
                profession = VN_UNLOCK_ITEM_GROUP_HEADERLESS;
            } else {
                profession = ItemCliItemGetProfession(item);
                if (profession >= CHAR_PROFESSIONS)
                    profession = 0;
                code = profession;
            }
            // A group is created for the first item that needs its code and reused afterwards, so
            // that first item fixes the group's create parameter.
            FrameId group = CtlFrameListGetItemFrameId(groups, int32_t(code));
            if (!group)
                group = CtlFrameListAddItem(groups, 0, int32_t(code), VnUnlockItemGroupProc, profession);
            if (!group) {
                LogMsgA(2, "Item unlock page: no group for item %u", item);
                continue;
            }
            FrameSendMsg(group, VN_UNLOCK_GROUP_MSG_ADD, &item, nullptr);
        }
        UpdateButton();
    }

    void Selected(uint32_t item) {
        // Stored first, because the layout and UpdateButton read it.
        m_selection = item;
        const FrameId cost = Child(VN_UNLOCK_ITEM_CHILD_COST);
        const uint32_t price = UnlockCost(item), kind = VnUnlockItemKind(item);
        // Compared with VN_UNLOCK_KIND_NONE and not with 0, since 0 is a real kind, the one given
        // for target type 0.
        const bool show = price && kind != VN_UNLOCK_KIND_NONE;
        if (cost) {
            FrameSendMsg(cost, VN_REWARD_POINTS_MSG_KIND, FrameMsgFromValue(show ? kind : VN_UNLOCK_KIND_NONE),
                         nullptr);
            if (show)
                FrameSendMsg(cost, VN_REWARD_POINTS_MSG_AMOUNT, FrameMsgFromValue(price), nullptr);
            FrameShow(cost, show ? 1 : 0);
        }
        if (const FrameId detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL)) {
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
            // Shown for now; Arrange may hide it again if the page is too low.
            FrameShow(detail, 1);
        }
        FrameInvalidateLayout(ThisFrame());
        UpdateButton();
    }

    void ClearDetail() {
        // Undoes what Selected set up. With no selection UpdateButton passes false and Arrange
        // leaves no room for the detail.
        m_selection = 0;
        if (const FrameId cost = Child(VN_UNLOCK_ITEM_CHILD_COST)) {
            FrameSendMsg(cost, VN_REWARD_POINTS_MSG_KIND, FrameMsgFromValue(VN_UNLOCK_KIND_NONE), nullptr);
            FrameShow(cost, 0);
        }
        if (const FrameId detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL)) {
            FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            FrameShow(detail, 0);
        }
        FrameInvalidateLayout(ThisFrame());
        UpdateButton();
    }

    void UpdateButton() {
        // The page allows an unlock when no request is open, an item is selected and it still has
        // a cost. An item already unlocked therefore fails here even while selected.
        VnUnlockUpdateButton(ThisFrame(), FRAME, !(m_flags & FLAG_ISSUED) && m_selection && UnlockCost(m_selection));
    }

    void Unlock() {
        const FrameId b = Child(VN_UNLOCK_ITEM_CHILD_UNLOCK);
        // Repeats the button's conditions because a double click can arrive while the button is
        // disabled or a request is open.
        if (!b || !FrameIsEnabled(b) || (m_flags & FLAG_ISSUED) || !m_selection)
            return;
        const uint32_t item = m_selection;
        const uint8_t one = 1;
        // The command holds the addresses of item and one, so both must live until the call
        // returns.
        const CharCmdVendor vendor{CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, &item, 1, &one};
        if (const CharCmdResult r = CharCliVendorTransact(vendor); r != CHAR_CMD_SENT) {
            LogMsgA(2, "Item unlock page: unlock not sent (%u)", uint32_t(r));
            return;
        }
        // The flag is set after a successful send; a failed one leaves the page ready for another
        // try.
        VnTransactionIssue(&m_flags, FLAG_ISSUED, b);
    }

    void Arrange(float width, float height) {
        const VnPagePlacer place{height};
        const VnUnlockRoom between = VnUnlockPlaceFrame(ThisFrame(), FRAME, width, height);
        const float top = between.top;
        float bottom = between.bottom;
        // Space is set aside only while an item is selected. Hiding the detail for lack of room
        // keeps m_selection, so it returns when the page grows.
        if (const FrameId detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL); detail && m_selection) {
            // The groups must keep at least LIST_MIN_H. With top 60 and bottom 70, height 400
            // leaves 146 and the detail is shown; height 300 leaves 46 and it is hidden.
            const bool room = height - top - bottom - DETAIL_H - GAP >= LIST_MIN_H;
            FrameShow(detail, room ? 1 : 0);
            if (room) {
                place(detail, 0, height - bottom - DETAIL_H, width, DETAIL_H);
                // Raises the lower margin so that the groups end above the detail: in the case of
                // height 400 it becomes 194 and they get 146.
                bottom += DETAIL_H + GAP;
            }
        }
        place(Child(VN_UNLOCK_ITEM_CHILD_GROUPS), 0, top, width, height - top - bottom);
    }

    uint32_t m_flags = 0;
    uint32_t m_selection = 0;
};

// ------------------------------------------------------- item-type button
struct TypeButton {
    // Holds VN_ITEM_TYPE_NONE until the set message arrives.
    uint32_t type = VN_ITEM_TYPE_NONE;
};

void SetTypeTip(FrameId id, uint32_t type) {
    std::u16string tip;
    // Copies the encoded text into a string of its own, so that both halves still exist while join
    // encodes them together.
    auto one = [](uint32_t textId) {
        return std::u16string(TextEncode(TEXT_TIP_ONE, TEXT_PARAM_CODED1, TextEncodeId(textId), TEXT_PARAM_NONE));
    };
    auto join = [](const std::u16string &a, const std::u16string &b) {
        return std::u16string(TextEncode(TEXT_TIP_JOIN, TEXT_PARAM_CODED1, a.c_str(), uint32_t(TEXT_PARAM_CODED1 + 1),
                                         b.c_str(), TEXT_PARAM_NONE));
    };
    // Types 40 and 12 use fixed texts instead of the lookup below.
    if (type == 40) {
        tip = one(39906);
    } else if (type == 12) {
        tip = join(one(39659), one(39661));
    } else {
        // Either lookup may give 0. Two texts are joined, with their order swapped for type 0; a
        // single one is used alone, and none leaves the tip empty.
        uint32_t a = GmItemTypeGetTextId(type, 0x10000), b = GmItemTypeGetTextId(type, 0x100000);
        if (type == 0)
            std::swap(a, b);
        if (a && b)
            tip = join(one(a), one(b));
        else if (a || b)
            tip = one(a ? a : b);
    }
    // Clears the tooltip so that one set for an earlier type does not remain.
    if (tip.empty()) {
        FrameClearTooltip(id);
        return;
    }
    // The size is in bytes and includes the terminator: 10 characters give 22.
    FrameSetTooltip(id, 0, UiTipProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(char16_t)));
    FrameSetTooltipPlacement(id, 8, 1, {0, 0});
}

}  // namespace

uint32_t VnUnlockItemButtonType(int32_t childCode) {
    const int32_t k = childCode - VN_UNLOCK_ITEM_CHILD_TYPE_FIRST;
    // Codes below the first button or past the last give VN_ITEM_TYPE_NONE, so the table is not
    // read outside its range.
    return k >= 0 && k < int32_t(VN_UNLOCK_ITEM_TYPE_BUTTONS) ? BUTTON_TYPES[k] : VN_ITEM_TYPE_NONE;
}

uint32_t VnUnlockItemKindOfTarget(uint32_t targetType) {
    // Target type 0 is kind 0 and the other known types are kind 1. The list is wider than the
    // buttons: 24, for example, has no button but is accepted.
    switch (targetType) {
    case 0:
        return 0;
    case 2: case 5: case 12: case 15: case 22: case 24: case 26: case 27: case 32:
    case 35: case 36: case 37: case 38: case 39: case 40: case 41:
        return 1;
    default:
        // The type comes with the server's item: nothing to unlock.
        LogMsgA(2, "Item unlock page: target item type %u unknown", targetType);
        return VN_UNLOCK_KIND_NONE;
    }
}

uint32_t VnUnlockItemKind(uint32_t itemId) {
    // Items that are no component or have no cost leave here, so their target type is neither
    // looked up nor logged.
    if (!IsComponent(itemId) || !UnlockCost(itemId))
        return VN_UNLOCK_KIND_NONE;
    return VnUnlockItemKindOfTarget(ItemCliItemGetTargetType(itemId));
}

uint32_t VnItemTypeButtonPicture(uint32_t itemType) {
    for (const TypePicture &p : TYPE_PICTURES)
        if (p.type == itemType)
            return p.picture;
    return PICTURE_UNKNOWN;
}

int32_t VnItemTypeButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    // Creation and destruction handle the button's own data and then continue to FrameDefProc, so
    // that the button base class sees them too.
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<TypeButton>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<TypeButton>(hdr);
        break;
    // The size is fixed and the insets are zero, so the button stays a square of TYPE_SIZE
    // whatever its content.
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = TYPE_SIZE;
        m->size[1] = TYPE_SIZE;
        return 0;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 0;
    case VN_ITEM_TYPE_BUTTON_MSG_GET: {
        const TypeButton *b = CtlInstanceFind<TypeButton>(hdr);
        if (out)
            *static_cast<uint32_t *>(out) = b ? b->type : VN_ITEM_TYPE_NONE;
        return 0;
    }
    case VN_ITEM_TYPE_BUTTON_MSG_SET: {
        TypeButton *b = CtlInstanceFind<TypeButton>(hdr);
        const auto type = uint32_t(CtlMsgArg(msg));
        // VN_ITEM_TYPE_NONE and larger values are refused, so a button that has a type cannot be
        // set back to none.
        if (!b || type >= VN_ITEM_TYPE_NONE)
            return 0;
        b->type = type;
        SetTypeTip(hdr->frameId, type);
        // The stored type alone changes nothing on screen, so a repaint is requested.
        FrameInvalidate(hdr->frameId);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t VnUnlockItemGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // The page reaches a group through these messages, since it knows the group's frame but not
    // its object.
    case VN_UNLOCK_GROUP_MSG_CLEAR_SELECTION:
        UiCtlInstancePtr<CVnUnlockGroup>(hdr)->ClearSelection();
        return 0;
    case VN_UNLOCK_GROUP_MSG_ADD:
        if (msg)
            UiCtlInstancePtr<CVnUnlockGroup>(hdr)->Add(*static_cast<const uint32_t *>(msg));
        return 0;
    case VN_UNLOCK_GROUP_MSG_SELECTED:
        if (out)
            *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CVnUnlockGroup>(hdr)->Selected();
        return 0;
    default:
        break;
    }
    // Messages from this value up are answered here with 1 and do not go on to the instance
    // procedure, whether or not they are used.
    if (hdr->msgId >= 0x10000000) {
        // The instance slot is checked before the object is fetched, so a broadcast that finds it
        // empty is dropped.
        if (hdr->msgId == UI_MSG_DIALOG_BA && msg && hdr->param && *hdr->param)
            UiCtlInstancePtr<CVnUnlockGroup>(hdr)->Replaced(static_cast<const uint32_t *>(msg));
        return 1;
    }
    return UiCtlInstanceProc<CVnUnlockGroup>(hdr, msg, out);
}

int32_t VnUnlockItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return VnPageProc<CVnUnlockItemPage>(hdr, msg, out);
}
