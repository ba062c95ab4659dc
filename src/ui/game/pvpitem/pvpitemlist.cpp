/*
 * Shows a filtered, sorted list of PvP items or upgrades as a header above a column of rows. A
 * filter message makes PvpItemList rebuild its rows from PvpItemListFill, ordered by
 * PvpItemCompare or PvpUnlockCompare. A click travels from the row as a notification to the list,
 * which records the index and passes it on to its own parent. The rows are not stored apart from
 * the frames: their child codes are the indices, and they are read back whenever the list needs
 * them. A filter has to arrive before there is anything to select.
 */
#include "ui/game/pvpitem/pvpitemlist.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "const/constattrib.h"
#include "const/constitempvp.h"
#include "account/cli/acctclictx.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/gmcli.h"
#include "ui/game/items/gmitem.h"

namespace {

constexpr uint32_t COLOR_LABEL = 0xFFFFEAB8, COLOR_LOCKED = 0xFFB4B4B4;
constexpr uint32_t ENTRY_STYLES = 0x100;
// Valid professions are 0 to 10; 11 is the none value and is itself out of range.
constexpr uint32_t PVP_PROFESSIONS = 11;

// Built on the stack in PvpItemList::Add, so a row copies the fields in OnCreate and keeps no
// pointer to it.
struct EntryCreate {
    uint32_t agent;
    int32_t index;
    uint32_t kind;  // 0 item, 1 upgrade
};

// Whether the agent meets the item's attribute requirement (none: met).
bool RequirementMet(uint32_t agent, uint32_t item) {
    uint32_t attribute = 0, level = 0;
    if (!ItemCliPvpItemGetRequirement(item, &attribute, &level))
        return true;
    // With no agent or no attribute data, an item that has a requirement counts as unmet and sorts
    // behind the others.
    if (attribute >= CHAR_ATTRIBS || !agent || !CharCliAttribHasState(agent))
        return false;
    const CharCliAttribEntry *entry = CharCliAttribGet(agent, attribute);
    // Both sides are widened to signed 64 bits, so a level beyond the signed 32-bit range still
    // compares as positive. A value equal to the level is enough.
    return entry && int64_t(entry->value) >= int64_t(level);
}

class PvpItemListEntry;
void PvpItemListEntryUpdateText(PvpItemListEntry *entry);

// One row of the list, with its text in child 1. The kind picks the table that the index points
// into; index 0 is the special entry in either kind.
class PvpItemListEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message starts with the creation argument, here the address of an EntryCreate.
        // Without one the row stays empty, with no text child.
        const auto *c = reinterpret_cast<const EntryCreate *>(*static_cast<const uintptr_t *>(msg));
        if (!c)
            return;
        m_index = c->index;
        m_kind = c->kind;
        m_agent = c->agent;
        FrameCreate(ThisFrame(), 0x20300, 1, CtlTextProc, 0, nullptr);
        // Must follow the creation of the text child, which it colours and fills.
        Refresh();
    }
    void OnMouseDown(const FrameMsgMouse *) override {
        // The row only reports the click; the list decides what is selected. A locked upgrade is
        // disabled and so cannot be picked by mouse.
        if (FrameIsEnabled(ThisFrame()))
            FrameNotifyParent(ThisFrame(), PVP_LIST_NOTIFY_SELECTED, m_index, 0);
    }
    void OnLayout(const FrameMsgSize *size) override {
        if (const FrameId name = FrameGetChild(ThisFrame(), 1))
            FrameSetRect(name, {0, 0}, {std::max(size->width, 0.0f), std::max(size->height, 0.0f)});
    }
    void Measure(const FrameMsgMeasure *m) const {
        const FrameSize s = FrameGetPreferredSize(FrameGetChild(ThisFrame(), 1), m->maxWidth, m->maxHeight);
        // The row takes the full width offered, and its height follows from the text wrapped to
        // that width.
        m->size[0] = m->maxWidth;
        m->size[1] = s.h;
    }
    void Refresh() { PvpItemListEntryUpdateText(this); }

    int32_t m_index = 0;
    uint32_t m_kind = 0;
    uint32_t m_agent = 0;
    uint32_t m_highlight = 0;
};

// Names and colours: a locked upgrade greyed and disabled, the none entry
// text 410, items by their PvP item texts.
void PvpItemListEntryUpdateText(PvpItemListEntry *entry) {
    const FrameId id = entry->ThisFrame();
    const FrameId name = FrameGetChild(id, 1);
    uint32_t argb = COLOR_LABEL;
    bool enabled = true;
    std::u16string coded, description;
    if (entry->m_kind == 1 && entry->m_index > 0) {
        coded = TextEncodeId(ConstItemPvpGetUnlock(uint32_t(entry->m_index)).nameId);
        enabled = !PvpUnlockIsLocked(uint32_t(entry->m_index));
        argb = enabled ? COLOR_LABEL : COLOR_LOCKED;
    } else if (entry->m_kind == 0 && entry->m_index > 0) {
        // Falls back to the name in the constant table when the item client has no text or an
        // empty one.
        if (!ItemCliPvpItemGetText(uint32_t(entry->m_index), &coded, &description) || coded.empty())
            coded = TextEncodeId(ConstItemPvpGet(uint32_t(entry->m_index)).nameId);
    } else {
        coded = TextEncodeId(PVP_LIST_TEXT_NONE);
    }
    FrameEnable(id, enabled);
    FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
    CtlTextSetCodedText(name, coded.c_str());
}

class PvpItemList;
void PvpItemListSelect(PvpItemList *list, int32_t index, bool notify);

// Keeps the filter last applied and the selected index, -1 for none. The index need not be a row's
// position: it is the table index that the row carries as its child code.
class PvpItemList : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // Without an argument the kind mask stays 0, which no table entry matches, so the list
        // would offer nothing.
        if (const auto *c = reinterpret_cast<const PvpItemListCreate *>(*static_cast<const uintptr_t *>(msg))) {
            m_agent = c->agent;
            m_kindMask = c->kindMask;
            m_isUpgradeList = c->isUpgradeList;
        }
        const FrameId header = FrameCreate(ThisFrame(), 0x100, PVP_LIST_CHILD_HEADER, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(header, 8);
        FrameCreate(ThisFrame(), 0x100, PVP_LIST_CHILD_ENTRIES, CtlFrameListProc, 0, nullptr);
        // Both messages end in Refresh, so rows change colour when the account's unlocks do.
        for (uint32_t m : {UI_MSG_ACCOUNT_UNLOCK_DATA_CHANGED, 0x10000030u})
            FrameRegisterMsg(ThisFrame(), m);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode == PVP_LIST_NOTIFY_SELECTED)
            Select(int32_t(n->param1), true);
    }
    void OnLayout(const FrameMsgSize *size) override {
        const float w = std::max(size->width, 0.0f), h = std::max(size->height, 0.0f);
        const FrameId header = FrameGetChild(ThisFrame(), PVP_LIST_CHILD_HEADER);
        // A hidden header gives up its height and the gap too. With height 200, header 20 and font
        // height 12, the header sits at 180 and the rows get 168.
        const float hh = FrameIsShown(header) ? FrameGetPreferredSize(header, w, h).h : 0;
        FrameSetRect(header, {0, h - hh}, {w, hh});
        const float gap = hh ? FrameGetFontHeight(ThisFrame()) : 0;
        FrameSetRect(FrameGetChild(ThisFrame(), PVP_LIST_CHILD_ENTRIES), {0, 0}, {w, std::max(h - hh - gap, 0.0f)});
    }

    void SetFilter(const PvpItemFilter &f) {
        // A refused filter leaves the present rows and selection as they were. Profession 11, the
        // result for an unknown agent, is refused as well.
        if (f.slot >= PVP_LIST_SLOT_NONE || f.profession >= PVP_PROFESSIONS) {
            LogMsgA(2, "PvP list: filter with slot %u and profession %u refused.\n", f.slot, f.profession);
            return;
        }
        // The same filter again keeps the rows and the selection. The item type counts only for
        // upgrades, because PvpItemListFill does not look at it for items.
        if (f.slot == m_filter.slot && f.profession == m_filter.profession && f.agent == m_filter.agent &&
            (!m_isUpgradeList || f.itemType == m_filter.itemType) && m_filled)
            return;
        // Stored before the rows are made, since Add and SpecialShown read the agent, slot and
        // page from it.
        m_filter = f;
        m_filled = true;
        const FrameId header = FrameGetChild(ThisFrame(), PVP_LIST_CHILD_HEADER);
        CtlTextSetCodedText(header, TextEncodeId(m_isUpgradeList ? PVP_LIST_TEXT_UPGRADES : PVP_LIST_TEXT_ITEMS));
        // A rebuild drops the selection without telling the parent, which has to select again
        // afterwards.
        m_selected = -1;
        const FrameId entries = FrameGetChild(ThisFrame(), PVP_LIST_CHILD_ENTRIES);
        FrameDestroyChildren(entries);
        const bool controlled = f.agent == CharCliAgentGetControlled();
        std::vector<uint32_t> indices = PvpItemListFill(f, m_kindMask, m_isUpgradeList, controlled);
        // Upgrades with equal sort keys stay in index order, because the fill returns ascending
        // indices and the sort is stable.
        if (m_isUpgradeList)
            std::stable_sort(indices.begin(), indices.end(), PvpUnlockCompare);
        else
            std::stable_sort(indices.begin(), indices.end(),
                             [&](uint32_t a, uint32_t b) { return PvpItemCompare(f.agent, a, b); });
        // An upgrade list gets its none entry only when there is something to choose besides it.
        const bool special = m_isUpgradeList ? !indices.empty() : SpecialShown(controlled);
        if (special)
            Add(0);
        for (uint32_t i : indices)
            Add(int32_t(i));
        FrameInvalidateLayout(ThisFrame());
    }
    void Select(int32_t index, bool notify) { PvpItemListSelect(this, index, notify); }
    std::vector<int32_t> Entries() const {
        std::vector<int32_t> out;
        const FrameId list = FrameGetChild(ThisFrame(), PVP_LIST_CHILD_ENTRIES);
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
            if (!FrameIsDestroying(at))
                out.push_back(FrameGetChildCode(at));
        return out;
    }
    // Message 72 makes each row fetch its text and state anew. Order and selection stay as they
    // are.
    void Refresh() {
        for (int32_t code : Entries())
            FrameSendMsg(FrameGetChild(FrameGetChild(ThisFrame(), PVP_LIST_CHILD_ENTRIES), code), 72, nullptr,
                         nullptr);
    }

    uint32_t m_agent = 0;
    uint32_t m_kindMask = 0;
    uint32_t m_isUpgradeList = 0;
    int32_t m_selected = -1;
    bool m_filled = false;
    // Slot 9 is refused by SetFilter, so no accepted filter can equal this starting value.
    PvpItemFilter m_filter{0, 8, PVP_ITEM_TYPE_ANY, PVP_PROFESSION_NONE, PVP_LIST_SLOT_NONE};

private:
    void Add(int32_t index) {
        const EntryCreate c{m_filter.agent, index, m_isUpgradeList ? 1u : 0u};
        // The index doubles as the child code, which Entries reads back and Refresh uses to find
        // the row.
        CtlFrameListAddItem(FrameGetChild(ThisFrame(), PVP_LIST_CHILD_ENTRIES), ENTRY_STYLES, index,
                            PvpItemListEntryProc, reinterpret_cast<uintptr_t>(&c));
    }
    // The special entry of an item list: the item now in the slot, shown when
    // it is a locked PvP item, or for a hero's armour pages.
    bool SpecialShown(bool controlled) const {
        const uint32_t inventory = PvpAgentGetInventory(m_filter.agent);
        uint32_t visible = 0;
        const uint32_t current = inventory ? ItemCliInventoryGetEquipSlot(inventory, m_filter.slot, &visible) : 0;
        const ItemCliData *data = current ? ItemCliGetItemData(current) : nullptr;
        if (!data)
            return false;
        // Both bits have to be set; a PvP item that is not locked does not count.
        const uint32_t both = PVP_ITEM_FLAG_PVP | PVP_ITEM_FLAG_LOCKED;
        // PvpItemListFill returns nothing for a hero on pages 3 to 7, so there the worn item is
        // the only entry.
        return (data->flags & both) == both || (!controlled && m_filter.page >= 3 && m_filter.page <= 7);
    }
};

// Select without or with notifying; a missing index falls back to the first
// entry, which is then reported.
void PvpItemListSelect(PvpItemList *list, int32_t index, bool notify) {
    // Choosing the selected row again reports nothing.
    if (index == list->m_selected)
        return;
    const std::vector<int32_t> entries = list->Entries();
    bool fallback = false;
    // With rows 0, 4, 9 a request for 7 selects 0 and reports it even when notify is false, since
    // the caller asked for something else. An empty list ends at -1 with no report, and asking for
    // -1 just clears the selection.
    if (index != -1 && std::find(entries.begin(), entries.end(), index) == entries.end()) {
        index = entries.empty() ? -1 : entries.front();
        fallback = true;
    }
    list->m_selected = index;
    if ((notify || fallback) && index != -1)
        FrameNotifyParent(list->ThisFrame(), PVP_LIST_NOTIFY_SELECTED, index, 0);
}

}  // namespace

bool PvpItemCompare(uint32_t agent, uint32_t a, uint32_t b) {
    // Two zeros compare as equal, as sorting needs: neither may come before the other.
    if (a == 0 || b == 0)
        return a == 0 && b != 0;
    const bool ma = RequirementMet(agent, a), mb = RequirementMet(agent, b);
    if (ma != mb)
        return ma;
    // The index settles every remaining tie, so two different items never compare as equal.
    return a < b;
}

bool PvpUnlockCompare(uint32_t a, uint32_t b) {
    // Index 0 counts as unlocked with key 0, so it never goes among the locked ones.
    const bool la = a != 0 && PvpUnlockIsLocked(a), lb = b != 0 && PvpUnlockIsLocked(b);
    if (la != lb)
        return !la;
    const uint32_t ka = a ? ConstItemPvpGetUnlock(a).sortKey : 0, kb = b ? ConstItemPvpGetUnlock(b).sortKey : 0;
    return ka < kb;
}

uint32_t PvpAgentGetProfession(uint32_t agent) {
    uint32_t profession = PVP_PROFESSION_NONE;
    // The controlled character is asked directly; any other agent has a profession only through
    // its hero data.
    if (agent && agent == CharCliAgentGetControlled())
        profession = CharCliAgentGetProfessionPrimary(agent);
    else if (const CharCliHeroActive *hero = agent ? CharCliHeroGetByAgent(agent) : nullptr)
        if (const CharCliHeroData *data = CharCliHeroDataGet(hero->hero))
            profession = data->profPrimary;
    // Whatever the source gave, a value above 10 comes out as the none value.
    return profession < PVP_PROFESSIONS ? profession : PVP_PROFESSION_NONE;
}

int32_t PvpItemListEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
        // The instance may not exist yet when a message arrives, so its pointer is tested before
        // each use.
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<PvpItemListEntry>(hdr)->Measure(static_cast<const FrameMsgMeasure *>(msg));
        return 1;
    // Gives the row's table index; out is left untouched when there is no instance.
    case 70:
        if (out && hdr->param && *hdr->param)
            *static_cast<int32_t *>(out) = UiCtlInstancePtr<PvpItemListEntry>(hdr)->m_index;
        return 0;
    case 72:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<PvpItemListEntry>(hdr)->Refresh();
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<PvpItemListEntry>(hdr, msg, out);
}

int32_t PvpItemListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Stays null while the frame is being created, so the cases below do nothing until the
    // instance exists and leave out unwritten.
    PvpItemList *list = hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE
                             ? UiCtlInstancePtr<PvpItemList>(hdr)
                             : nullptr;
    switch (hdr->msgId) {
    case PVP_LIST_MSG_GET_SELECTION:
        if (list && out)
            *static_cast<int32_t *>(out) = list->m_selected;
        return 0;
    case PVP_LIST_MSG_HAS_ENTRIES:
        if (list && out)
            *static_cast<uint32_t *>(out) = list->Entries().empty() ? 0 : 1;
        return 0;
    case PVP_LIST_MSG_SELECT:
        if (list)
            list->Select(FrameMsgValue(msg), false);
        return 0;
    case PVP_LIST_MSG_SET_FILTER:
        if (list && msg)
            list->SetFilter(*static_cast<const PvpItemFilter *>(msg));
        return 0;
    case PVP_LIST_MSG_REFRESH:
    case UI_MSG_ACCOUNT_UNLOCK_DATA_CHANGED:
    case 0x10000030:
        if (list)
            list->Refresh();
        return 0;
    default:
        break;
    }
    // Creation, layout and notifications go through here to the On methods of the class.
    return UiCtlInstanceProc<PvpItemList>(hdr, msg, out);
}

std::vector<int32_t> PvpItemListGetEntries(FrameId list) {
    std::vector<int32_t> out;
    // Works from the frame alone, so a caller outside needs no access to PvpItemList, which is
    // local to this source.
    const FrameId entries = FrameGetChild(list, PVP_LIST_CHILD_ENTRIES);
    for (FrameId at = FrameGetRelation(entries, FRAME_RELATION_FIRST_CHILD, 0); at;
         at = FrameGetRelation(entries, FRAME_RELATION_NEXT_CHILD, at))
        if (!FrameIsDestroying(at))
            out.push_back(FrameGetChildCode(at));
    return out;
}
