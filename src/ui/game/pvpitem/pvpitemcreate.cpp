/*
 * Builds the window in which a player puts together a PvP item for the controlled character or
 * another agent from the roster, and sends the request. CPvpItemCreate owns the roster, the page
 * control, the buttons and the dialogs; each page is a CPvpItemPage with an item list, three
 * upgrade lists and a colour picker. Choosing an item re-filters that page's upgrade lists, and
 * the page's notice makes the window update its buttons. A click on the create button reads the
 * shown page's selection and hands it to PvpItemCreateSend, whose outcome picks the next step.
 * Creation waits for two things: the unlock data and the equipment table of the current agent's
 * inventory.
 */
#include "ui/game/pvpitem/pvpitemcreate.h"

#include <algorithm>
#include <iterator>

#include "account/cli/acctclictx.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliplayer.h"
#include "const/constitempvp.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclicmd.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlcolorpick.h"
#include "ui/game/gmcli.h"
#include "ui/game/items/gmitem.h"
#include "ui/game/agents/gmroster.h"
#include "ui/game/pvpitem/pvpitemint.h"
#include "ui/game/pvpitem/pvpitemlist.h"

namespace {

// The position in this table ties things together: list i uses PVP_UPGRADE_KIND_MASKS[i] and fills
// upgrades[i] of the selection. The order is also the order in which the layout places the lists.
constexpr int32_t UPGRADE_LISTS[PVP_UPGRADE_LISTS] = {PVP_PAGE_CHILD_UPGRADE1, PVP_PAGE_CHILD_UPGRADE2,
                                                      PVP_PAGE_CHILD_UPGRADE3};
constexpr uint32_t CREATE_STYLES = 0x20100, EQUIP_STYLES = 0x8100, LABEL_STYLES = 0x100;
constexpr uint32_t CONFIRM_STYLES = 0x254030, REFUSED_STYLES = 0x288030;
constexpr uint32_t DLG_TEXT_CANCEL = 26, DLG_TEXT_OK = 23;
constexpr int32_t DLG_NOTIFY_CLOSED = 10, DLG_NOTIFY_CONFIRMED = 11;
constexpr float CREATE_MIN_WIDTH = 120;

// Gives -1 when the list writes no answer. Callers treat -1 as no selection and 0 as the empty
// choice.
int32_t ListSelection(FrameId list) {
    int32_t index = -1;
    FrameSendMsg(list, PVP_LIST_MSG_GET_SELECTION, nullptr, &index);
    return index;
}

// One page of the window. It stores just its agent and page number; the choices themselves live in
// the child frames and are read from them on demand.
class CPvpItemPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The create message points at the parameter given to FrameCreate, which is itself the
        // address of a PvpItemPageCreate. The window passes a record from inside its loop, so it
        // must be read now and its address not kept.
        const auto *c = reinterpret_cast<const PvpItemPageCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        if (c) {
            m_agent = c->agent;
            m_page = c->page;
        }
        const FrameId caption = FrameCreate(id, LABEL_STYLES, PVP_PAGE_CHILD_CAPTION, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(caption, TextEncodeId(PVP_PAGE_TEXT_CAPTION));
        // The create records here are locals, so their addresses are good just for the duration of
        // the FrameCreate call.
        const PvpItemListCreate items{m_agent, PVP_ITEM_KIND_MASK, 0};
        if (const FrameId list =
                FrameCreate(id, 0, PVP_PAGE_CHILD_ITEMS, PvpItemListProc, reinterpret_cast<uintptr_t>(&items), nullptr))
            FrameSetLayer(list, 1);
        for (uint32_t i = 0; i < PVP_UPGRADE_LISTS; ++i) {
            const PvpItemListCreate upgrades{m_agent, PVP_UPGRADE_KIND_MASKS[i], 1};
            FrameCreate(id, 0, UPGRADE_LISTS[i], PvpItemListProc, reinterpret_cast<uintptr_t>(&upgrades), nullptr);
        }
        const GmCtlColorPickCreate colours{PVP_PAGE_COLOURS, 0, 0, uint32_t(std::size(PVP_PAGE_COLOURS)), 1,
                                           GM_CTL_COLOR_PICK_NONE};
        FrameCreate(id, LABEL_STYLES, PVP_PAGE_CHILD_COLOURS, GmCtlColorPickProc, reinterpret_cast<uintptr_t>(&colours),
                    nullptr);
        // Comes last because it shows or hides the colour picker, which has to exist by then.
        SetAgent(m_agent);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == PVP_PAGE_CHILD_COLOURS && n->notifyCode == GM_CTL_COLOR_PICK_NOTIFY_PICK) {
            FrameNotifyParent(ThisFrame(), PVP_PAGE_NOTIFY_COLOUR, n->param1, 0);
        } else if (n->childCode == PVP_PAGE_CHILD_ITEMS && n->notifyCode == PVP_LIST_NOTIFY_SELECTED) {
            const auto item = uint32_t(n->param1);
            const uint32_t profession = PvpAgentGetProfession(m_agent);
            // 0 stands for no item, and larger ids are checked before they index the item table.
            // When the test fails the upgrade lists stay as they are, but the window is still told
            // of the change.
            if (item && item < ITEM_PVP_ITEM_COUNT && profession != PVP_PROFESSION_NONE) {
                const uint32_t type = ConstItemPvpGet(item).itemType;
                // No unlocks are passed, so the lists keep a selection that is still there after
                // filtering and otherwise fall back to 0.
                PvpItemPageSetUpgradeLists({m_agent, m_page, type, profession, ItemCliTypeGetEquipSlot(type)}, nullptr, 0);
            }
            FrameNotifyParent(ThisFrame(), PVP_PAGE_NOTIFY_CHANGED, 0, 0);
        } else if (n->notifyCode == PVP_LIST_NOTIFY_SELECTED) {
            FrameNotifyParent(ThisFrame(), PVP_PAGE_NOTIFY_CHANGED, 0, 0);
        }
    }
    // Heights count from the bottom edge. With w 400, h 300, font 10 and a caption of 20: top is
    // 270, a column is W = 195 wide, half a column is H = 130 high and the right column starts at
    // 205. That leaves one font height between columns and between halves.
    void OnLayout(const FrameMsgSize *size) override {
        const float w = size->width, h = size->height;
        // Written as a negated comparison, so a size that is not a number is turned away too.
        if (!(w > 0) || !(h > 0))
            return;
        const FrameId id = ThisFrame();
        const float font = FrameGetFontHeight(id);
        const FrameId caption = FrameGetChild(id, PVP_PAGE_CHILD_CAPTION);
        const float ch = FrameGetPreferredSize(caption, w, h).h;
        FrameSetRect(caption, {0, h - ch}, {w, ch});
        const float top = h - ch - font;
        const float W = std::max(w / 2 - font / 2, 0.0f), H = std::max(top / 2 - font / 2, 0.0f);
        const FrameId picker = FrameGetChild(id, PVP_PAGE_CHILD_COLOURS);
        const bool pickerShown = picker && FrameIsShown(picker);
        const float strip = pickerShown ? H / 10 : 0;
        if (pickerShown)
            FrameSetRect(picker, {0, 0}, {W, strip});
        // Hidden lists are left out, so places go by the number of lists shown: if just the second
        // and third are visible, they take the first two places.
        std::vector<FrameId> shown;
        for (int32_t code : UPGRADE_LISTS)
            if (const FrameId list = FrameGetChild(id, code); list && FrameIsShown(list))
                shown.push_back(list);
        const float itemBottom = pickerShown ? strip + font / 2 : 0;
        const FrameId items = FrameGetChild(id, PVP_PAGE_CHILD_ITEMS);
        // With fewer than three upgrade lists the items fill the left column above the colour
        // strip. A third list needs the lower left part, so the items then keep just the upper
        // half.
        if (shown.size() < 3)
            FrameSetRect(items, {0, itemBottom}, {W, std::max(top - itemBottom, 0.0f)});
        else
            FrameSetRect(items, {0, top - H}, {W, H});
        const float right = w - W;
        if (shown.size() == 1) {
            FrameSetRect(shown[0], {right, 0}, {W, top});
        } else if (shown.size() >= 2) {
            FrameSetRect(shown[0], {right, top - H}, {W, H});
            FrameSetRect(shown[1], {right, 0}, {W, H});
            // The third list must fit between the colour strip and the items. In the example with
            // the strip shown, itemBottom is 18 and the height min(130, 270 - 130 - 5 - 18) = 117,
            // so it ends at 135, half a font height below the items at 140.
            if (shown.size() == 3)
                FrameSetRect(shown[2], {0, itemBottom}, {W, std::min(H, std::max(top - H - font / 2 - itemBottom, 0.0f))});
        }
    }

    // Changes the agent and the picker's visibility only; the lists keep their content until
    // Refresh. Without a known profession the picker stays as it was.
    void SetAgent(uint32_t agent) {
        m_agent = agent;
        const uint32_t profession = PvpAgentGetProfession(agent);
        if (profession == PVP_PROFESSION_NONE)
            return;
        const bool controlled = agent == CharCliAgentGetControlled();
        // Pages 0 to 2 offer colours for any agent, later pages just for the controlled one. Page
        // 3 never does for professions 6 and 9, even when the agent is the controlled one.
        const bool show = (controlled || m_page <= 2) && !(m_page == 3 && (profession == 6 || profession == 9));
        FrameShow(FrameGetChild(ThisFrame(), PVP_PAGE_CHILD_COLOURS), show);
    }
    // Brings the page in line with the agent's equipment table: filters the items, then restores
    // the item and upgrades of the table's entry for this page. Does nothing while the profession
    // is unknown.
    void Refresh() {
        const uint32_t p = PvpAgentGetProfession(m_agent);
        if (p == PVP_PROFESSION_NONE)
            return;
        // The page number indexes the table unchecked, so it has to be a valid page.
        const uint32_t slot = PVP_ITEM_PAGE_SLOT[m_page];
        const PvpItemFilter filter{m_agent, m_page, PVP_ITEM_TYPE_ANY, p, slot};
        const FrameId items = FrameGetChild(ThisFrame(), PVP_PAGE_CHILD_ITEMS);
        FrameSendMsg(items, PVP_LIST_MSG_SET_FILTER, &filter, nullptr);
        const uint32_t inventory = PvpAgentGetInventory(m_agent);
        ItemPvpSpec spec{};
        PvpEquipEntry entry{};
        // Both steps must succeed: the inventory has a table, and the table has an entry for this
        // page. The second call relies on the spec filled by the first.
        const bool found = ItemCliPvpEquipGet(inventory, &spec) && PvpItemPageFindEntry(spec, m_page, &entry);
        uint32_t select = 0;
        if (found) {
            // An entry can lack an item and still name its slot; the upgrade lists then work with
            // the item type derived from the slot.
            const uint32_t type = entry.item ? ConstItemPvpGet(entry.item).itemType : PvpItemTypeOfSlot(entry.slot);
            PvpItemPageSetUpgradeLists({m_agent, m_page, type, p, entry.slot}, entry.unlocks, entry.unlockCount);
            select = entry.item;
            uint32_t visible = 0;
            const uint32_t current = ItemCliInventoryGetEquipSlot(inventory, slot, &visible);
            const ItemCliData *data = current ? ItemCliGetItemData(current) : nullptr;
            const uint32_t both = PVP_ITEM_FLAG_PVP | PVP_ITEM_FLAG_LOCKED;
            // Both flags have to be set on the item now in the slot, hence the comparison with the
            // whole mask; an item with one of them keeps the entry's choice.
            if (data && (data->flags & both) == both)
                select = 0;
        }
        // Sent even when no entry was found: 0 then replaces a choice left from another agent. It
        // follows the filter, so it applies to the new list content.
        FrameSendMsg(items, PVP_LIST_MSG_SELECT, FrameMsgFromValue(int32_t(select)), nullptr);
    }
    PvpItemSelection Selection() const {
        PvpItemSelection sel{};
        const int32_t item = ListSelection(FrameGetChild(ThisFrame(), PVP_PAGE_CHILD_ITEMS));
        sel.item = item > 0 ? uint32_t(item) : 0;
        for (uint32_t i = 0; i < PVP_UPGRADE_LISTS; ++i) {
            const FrameId list = FrameGetChild(ThisFrame(), UPGRADE_LISTS[i]);
            // A hidden list may still hold an old choice, so it counts as 0. Negative answers
            // become 0 as well.
            const int32_t u = list && FrameIsShown(list) ? ListSelection(list) : 0;
            sel.upgrades[i] = u > 0 ? uint32_t(u) : 0;
        }
        const FrameId picker = FrameGetChild(ThisFrame(), PVP_PAGE_CHILD_COLOURS);
        if (picker && FrameIsShown(picker)) {
            uint32_t index = GM_CTL_COLOR_PICK_NONE;
            FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_GET_SELECTION, nullptr, &index);
            // Without a pick the index stays at its "none" value. An index outside the table
            // leaves the colour at 0.
            if (index < std::size(PVP_PAGE_COLOURS))
                sel.colour = PVP_PAGE_COLOURS[index];
        }
        return sel;
    }

    uint32_t m_agent = 0;
    uint32_t m_page = 0;

private:
    // Filters the upgrade lists for an item type, selects the given unlocks and hides lists that
    // end up empty. The caller may pass null unlocks as long as count is 0, because the loop then
    // never reads them.
    void PvpItemPageSetUpgradeLists(const PvpItemFilter &filter, const uint32_t *unlocks, uint32_t count) {
        for (uint32_t i = 0; i < PVP_UPGRADE_LISTS; ++i) {
            const FrameId list = FrameGetChild(ThisFrame(), UPGRADE_LISTS[i]);
            if (!list)
                continue;
            // Shown again first, because an earlier filter may have hidden it; whether it stays
            // visible is decided at the end.
            FrameShow(list, 1);
            FrameSendMsg(list, PVP_LIST_MSG_SET_FILTER, &filter, nullptr);
            bool matched = false;
            // Takes the first valid unlock whose kind belongs to this list and stops there, so one
            // array can serve all the lists, whatever order its entries are in.
            for (uint32_t k = 0; k < count && !matched; ++k)
                if (unlocks[k] < ITEM_PVP_UNLOCK_COUNT &&
                    (ConstItemPvpGetUnlock(unlocks[k]).itemFlags & PVP_UPGRADE_KIND_MASKS[i])) {
                    FrameSendMsg(list, PVP_LIST_MSG_SELECT, FrameMsgFromValue(int32_t(unlocks[k])), nullptr);
                    matched = true;
                }
            // The fallback to 0 applies just when nothing is selected, so a choice that outlived
            // the new filter is kept.
            if (!matched && ListSelection(list) == -1)
                FrameSendMsg(list, PVP_LIST_MSG_SELECT, FrameMsgFromValue(0), nullptr);
            uint32_t has = 0;
            FrameSendMsg(list, PVP_LIST_MSG_HAS_ENTRIES, nullptr, &has);
            if (!has)
                FrameShow(list, 0);
        }
        // The places depend on how many lists are visible, which may just have changed.
        FrameInvalidateLayout(ThisFrame());
    }
};

// The window around the pages. All requests concern m_agent, so changing it means clearing that
// agent's table, telling the pages and checking the buttons again.
class CPvpItemCreate : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // Without this player flag the window stays empty. Layout and broadcast handling recognise
        // that state by the missing roster child.
        if (!CharCliControlledHasPlayerFlag11())
            return;
        const FrameId roster = FrameCreate(id, 0x300, PVP_CREATE_CHILD_ROSTER, GmPosseRosterProc, 0, nullptr);
        FrameSetLayer(roster, 1);
        // The roster has to exist before it is asked for its selection.
        m_agent = RosterAgent();
        ItemCliPvpEquipClear(PvpAgentGetInventory(m_agent));
        const FrameId pages = FrameCreate(id, LABEL_STYLES, PVP_CREATE_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
        for (uint32_t p = 0; p < PVP_ITEM_PAGES; ++p) {
            // This record lives for one turn of the loop, so the page must read it while the add
            // message is being handled.
            const PvpItemPageCreate create{m_agent, p};
            const CtlPageItem item{TextEncodeId(PVP_ITEM_PAGE_TEXTS[p]), 0, int32_t(p), PvpItemPageProc,
                                   reinterpret_cast<uintptr_t>(&create)};
            FrameId page = 0;
            FrameSendMsg(pages, CTL_PAGE_MSG_ADD_PAGE, &item, &page);
        }
        const FrameId create = FrameCreate(id, CREATE_STYLES, PVP_CREATE_CHILD_CREATE, UiCtlBtnProc, 0, nullptr);
        FrameSendMsg(create, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(PVP_CREATE_TEXT_CREATE), nullptr);
        // Stays disabled until the unlock data and the agent's table are both there.
        FrameEnable(create, 0);
        const FrameId equip = FrameCreate(id, EQUIP_STYLES, PVP_CREATE_CHILD_EQUIP, UiCtlBtnProc, 0, nullptr);
        FrameSendMsg(equip, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(PVP_CREATE_TEXT_EQUIP), nullptr);
        FrameSendMsg(equip, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
        FrameEnable(equip, m_agent == CharCliAgentGetControlled());
        const FrameId note = FrameCreate(id, LABEL_STYLES, PVP_CREATE_CHILD_NO_EQUIP, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(note, TextEncodeId(PVP_CREATE_TEXT_NO_EQUIP));
        // The note and the equip box share one place in the layout; UpdateEquipOption switches
        // between them.
        FrameShow(note, 0);
        FrameRegisterMsg(id, UI_MSG_ACCOUNT_UNLOCK_DATA_READY);
        FrameRegisterMsg(id, UI_MSG_ITEM_PVP_EQUIPMENT);
        // The unlock data may have arrived before the window registered; waiting for the broadcast
        // alone could then leave the button disabled.
        if (AcctCliPvpUnlocksReady())
            UnlockStep();
        // Comes last: selecting a page can send notices straight back, and their handlers need the
        // button, the equip box and the note.
        OpenWeaponPage();
    }
    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case PVP_CREATE_CHILD_ROSTER:
            if (n->notifyCode == GM_POSSE_NOTIFY_SELECTION)
                AgentChanged(uint32_t(n->param1));
            return;
        case PVP_CREATE_CHILD_CREATE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Create(false);
            return;
        case PVP_CREATE_CHILD_EQUIP:
            UpdateCreateButton();
            return;
        case PVP_CREATE_CHILD_PAGES:
            // A page change alters the shown selection, so both the equip option and the button
            // are checked again.
            if (n->notifyCode == CTL_PAGE_NOTIFY_SELECTED) {
                UpdateEquipOption();
                UpdateCreateButton();
            } else if (n->notifyCode == CTL_PAGE_NOTIFY_PAGE_NOTIFY && n->param1) {
                // The page control wraps what its pages report: param1 points at a record with the
                // page's code and its original notice.
                const auto *p = reinterpret_cast<const CtlPageNotify *>(n->param1);
                PageNotify(p->pageCode, p->notifyCode, p->value);
            }
            return;
        case PVP_CREATE_CHILD_REFUSED:
            if (n->notifyCode == DLG_NOTIFY_CLOSED)
                UpdateCreateButton();
            return;
        case PVP_CREATE_CHILD_CONFIRM:
            // Create reads the selection anew, so what is shown at the moment of confirming is
            // what goes out.
            if (n->notifyCode == DLG_NOTIFY_CONFIRMED)
                Create(true);
            return;
        default:
            return;
        }
    }
    // The roster lies along the top, the option and the button along the bottom, and the pages
    // take the rest. With h 400, font 10, roster 40, button 24 and option 20: bottom is 5 + 24 =
    // 29, top is 400 - 40 - 5 = 355, and the pages get 326.
    void OnLayout(const FrameMsgSize *size) override {
        const float w = std::max(size->width, 0.0f), h = std::max(size->height, 0.0f);
        const FrameId id = ThisFrame();
        const FrameId roster = FrameGetChild(id, PVP_CREATE_CHILD_ROSTER);
        if (!roster)
            return;
        const float font = FrameGetFontHeight(id);
        const FrameSize r = FrameGetPreferredSize(roster, w, h);
        FrameSetRect(roster, {0, h - r.h}, r);
        const FrameId create = FrameGetChild(id, PVP_CREATE_CHILD_CREATE);
        FrameSize c = FrameGetPreferredSize(create, w, h);
        c.w = std::max(c.w, CREATE_MIN_WIDTH);
        FrameSetRect(create, {w - c.w, font / 2}, c);
        const FrameId equip = FrameGetChild(id, PVP_CREATE_CHILD_EQUIP);
        // Just one of the two is visible, and it gets the width left of the button.
        const FrameId option = FrameIsShown(equip) ? equip : FrameGetChild(id, PVP_CREATE_CHILD_NO_EQUIP);
        const FrameSize o = FrameGetPreferredSize(option, std::max(w - c.w - font, 0.0f), h);
        FrameSetRect(option, {font / 2, font / 2}, o);
        const float bottom = font / 2 + std::max(c.h, o.h);
        const float top = h - r.h - font / 2;
        FrameSetRect(FrameGetChild(id, PVP_CREATE_CHILD_PAGES), {0, bottom}, {w, std::max(top - bottom, 0.0f)});
    }
    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (!FrameGetChild(ThisFrame(), PVP_CREATE_CHILD_ROSTER))
            return;
        if (msgId == UI_MSG_ACCOUNT_UNLOCK_DATA_READY) {
            UnlockStep();
        } else if (msgId == UI_MSG_ITEM_PVP_EQUIPMENT && unlocksReady) {
            // The message starts with the inventory it concerns, and other inventories are
            // ignored. A null message names none and is taken to concern this one.
            if (msg && *static_cast<const uint32_t *>(msg) != PvpAgentGetInventory(m_agent))
                return;
            SendPages(PVP_PAGE_MSG_REFRESH, nullptr);
            UpdateCreateButton();
            UpdateEquipOption();
        }
    }

    // Set once by UnlockStep and not cleared on an agent change, unlike the table's state, which
    // TableReady asks for the current agent each time.
    uint32_t unlocksReady = 0;
    uint32_t m_agent = 0;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    uint32_t RosterAgent() const {
        uint32_t agent = 0;
        FrameSendMsg(Child(PVP_CREATE_CHILD_ROSTER), GM_POSSE_MSG_GET_SELECTION, nullptr, &agent);
        // The controlled character stands in while the roster has no selection.
        return agent ? agent : CharCliAgentGetControlled();
    }
    FrameId Page(uint32_t page) const {
        FrameId frame = 0;
        FrameSendMsg(Child(PVP_CREATE_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE_FRAME, FrameMsgFromValue(int32_t(page)),
                     &frame);
        return frame;
    }
    int32_t ShownPage() const {
        int32_t page = -1;
        FrameSendMsg(Child(PVP_CREATE_CHILD_PAGES), CTL_PAGE_MSG_GET_SELECTED, nullptr, &page);
        return page;
    }
    // Page gives 0 for a page the control does not have, and such pages are skipped.
    void SendPages(uint32_t msgId, const void *msg) {
        for (uint32_t p = 0; p < PVP_ITEM_PAGES; ++p)
            if (const FrameId page = Page(p))
                FrameSendMsg(page, msgId, msg, nullptr);
    }
    bool TableReady() const { return ItemCliPvpEquipIsReady(PvpAgentGetInventory(m_agent)); }
    // The two kinds of data can arrive in either order. If the table is still missing here, the
    // flag is left set and the equipment broadcast later refreshes the pages and enables the
    // button.
    void UnlockStep() {
        unlocksReady = 1;
        if (TableReady()) {
            SendPages(PVP_PAGE_MSG_REFRESH, nullptr);
            FrameEnable(Child(PVP_CREATE_CHILD_CREATE), 1);
        }
    }
    // Pages report while the window is still being built.
    void UpdateCreateButton() {
        if (const FrameId create = Child(PVP_CREATE_CHILD_CREATE))
            FrameEnable(create, TableReady() && unlocksReady);
    }
    PvpItemSelection ShownSelection() const {
        PvpItemSelection sel{};
        const int32_t shown = ShownPage();
        // With no page shown the selection stays empty; its item of 0 then hides the equip box.
        if (shown >= 0)
            FrameSendMsg(Page(uint32_t(shown)), PVP_PAGE_MSG_GET_SELECTION, nullptr, &sel);
        return sel;
    }
    void UpdateEquipOption() {
        if (!Child(PVP_CREATE_CHILD_EQUIP) || !Child(PVP_CREATE_CHILD_NO_EQUIP))
            return;
        // Equipping is offered just for the controlled character, and just when an actual item is
        // chosen rather than the empty entry.
        const bool show = m_agent == CharCliAgentGetControlled() && ShownSelection().item != 0;
        FrameShow(Child(PVP_CREATE_CHILD_EQUIP), show);
        FrameShow(Child(PVP_CREATE_CHILD_NO_EQUIP), !show);
        FrameInvalidateLayout(ThisFrame());
    }
    // Opens the page that fits the agent's current equipment: slot 0 is looked at first and slot 1
    // when that is empty. If the item's type belongs to page 1, page 1 opens; without an item, or
    // with a type pages 0 to 2 do not have, page 3 does.
    void OpenWeaponPage() {
        const uint32_t inventory = PvpAgentGetInventory(m_agent);
        uint32_t visible = 0;
        uint32_t item = inventory ? ItemCliInventoryGetEquipSlot(inventory, 0, &visible) : 0;
        if (!item && inventory)
            item = ItemCliInventoryGetEquipSlot(inventory, 1, &visible);
        const ItemCliData *data = item ? ItemCliGetItemData(item) : nullptr;
        int32_t page = 3;
        for (int32_t p = 0; p < 3 && data; ++p)
            if (PvpItemPageHasType(uint32_t(p), data->type)) {
                page = p;
                break;
            }
        FrameSendMsg(Child(PVP_CREATE_CHILD_PAGES), CTL_PAGE_MSG_SELECT, FrameMsgFromValue(page), nullptr);
    }
    void AgentChanged(uint32_t agent) {
        // Set first, since the helpers called below all work on m_agent.
        m_agent = agent;
        ItemCliPvpEquipClear(PvpAgentGetInventory(agent));
        SendPages(PVP_PAGE_MSG_SET_AGENT, FrameMsgFromValue(int32_t(agent)));
        FrameEnable(Child(PVP_CREATE_CHILD_EQUIP), agent == CharCliAgentGetControlled());
        UpdateEquipOption();
        OpenWeaponPage();
        UpdateCreateButton();
    }
    void PageNotify(int32_t pageCode, int32_t code, intptr_t value) {
        if (code == PVP_PAGE_NOTIFY_CHANGED) {
            UpdateEquipOption();
            UpdateCreateButton();
        } else if (code == PVP_PAGE_NOTIFY_COLOUR && pageCode == ShownPage()) {
            for (uint32_t p = 0; p < PVP_ITEM_PAGES; ++p)
                if (int32_t(p) != pageCode)
                    FrameSendMsg(Page(p), PVP_PAGE_MSG_SET_COLOUR, FrameMsgFromValue(int32_t(value)), nullptr);
        }
    }
    // Replaces a dialog still open under the same code, so repeated clicks do not stack them. With
    // confirm set there are two buttons, create and cancel; otherwise a single OK.
    void Dialog(int32_t code, uint32_t styles, uint32_t text, bool confirm) {
        if (const FrameId old = Child(code))
            FrameDestroy(old);
        const FrameId box = FrameCreate(ThisFrame(), styles, code, UiCtlMsgDlgProc, 0, nullptr);
        if (!box)
            return;
        FramePushClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncodeId(text), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(confirm ? PVP_CREATE_TEXT_CREATE : DLG_TEXT_OK), nullptr);
        if (confirm)
            FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(DLG_TEXT_CANCEL), nullptr);
    }
    // Called with false from the button and with true from the confirmation dialog; the flag goes
    // on to PvpItemCreateSend. Nothing happens without a valid shown page.
    void Create(bool confirmed) {
        const int32_t shown = ShownPage();
        if (shown < 0 || shown >= int32_t(PVP_ITEM_PAGES))
            return;
        const FrameId equip = Child(PVP_CREATE_CHILD_EQUIP);
        uint32_t checked = 0;
        FrameSendMsg(equip, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        // A hidden equip box counts as equip mode whatever its tick says; a visible one decides by
        // its tick. Hidden and unticked gives true, visible and unticked gives false.
        const bool equipMode = !FrameIsShown(equip) || checked;
        const PvpCreateOutcome outcome = PvpItemCreateSend(PvpAgentGetInventory(m_agent), uint32_t(shown),
                                                           ShownSelection(), equipMode, confirmed);
        switch (outcome) {
        case PvpCreateOutcome::CONFIRM:
            Dialog(PVP_CREATE_CHILD_CONFIRM, CONFIRM_STYLES, PVP_CREATE_TEXT_CONFIRM, true);
            return;
        case PvpCreateOutcome::REFUSED:
            Dialog(PVP_CREATE_CHILD_REFUSED, REFUSED_STYLES, PVP_CREATE_TEXT_REFUSED, false);
            return;
        case PvpCreateOutcome::FAILED:
            LogMsgA(2, "PvP items: the creation request was refused.\n");
            return;
        case PvpCreateOutcome::SENT:
            // Keeps a second click from sending again at once. The next UpdateCreateButton, for
            // instance after an equipment broadcast, decides anew.
            FrameEnable(Child(PVP_CREATE_CHILD_CREATE), 0);
            return;
        }
    }
};

}  // namespace

// Answers the page's own messages and leaves the rest to the instance procedure, which creates the
// object and calls its handlers.
int32_t PvpItemPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // During creation there is no object yet, and other messages may find the slot empty; page is
    // then null and its messages are ignored.
    CPvpItemPage *page =
        hdr->msgId != FRAME_MSG_CREATE && hdr->param && *hdr->param ? UiCtlInstancePtr<CPvpItemPage>(hdr) : nullptr;
    switch (hdr->msgId) {
    case PVP_PAGE_MSG_REFRESH:
        if (page)
            page->Refresh();
        return 0;
    case PVP_PAGE_MSG_GET_SELECTION:
        if (page && out)
            *static_cast<PvpItemSelection *>(out) = page->Selection();
        return 0;
    case PVP_PAGE_MSG_SET_AGENT:
        if (page)
            page->SetAgent(uint32_t(FrameMsgValue(msg)));
        return 0;
    // The colour is passed on in msg as it came, so sender and picker must agree on its form.
    case PVP_PAGE_MSG_SET_COLOUR:
        if (page)
            FrameSendMsg(FrameGetChild(hdr->frameId, PVP_PAGE_CHILD_COLOURS), GM_CTL_COLOR_PICK_MSG_SELECT, msg,
                         nullptr);
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CPvpItemPage>(hdr, msg, out);
}

int32_t PvpItemCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The two broadcasts are handled here because they go to OnBroadcast by direct call. The slot
    // is checked first, as a broadcast may find no object.
    if (hdr->msgId == UI_MSG_ACCOUNT_UNLOCK_DATA_READY || hdr->msgId == UI_MSG_ITEM_PVP_EQUIPMENT) {
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CPvpItemCreate>(hdr)->OnBroadcast(hdr->msgId, msg);
        return 0;
    }
    return UiCtlInstanceProc<CPvpItemCreate>(hdr, msg, out);
}
