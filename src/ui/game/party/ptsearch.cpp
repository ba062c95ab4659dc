/*
 * Drives the party search window: a header, a listing panel, a row of action buttons and tabbed
 * pages for listings, heroes and henchmen. The pages report selections to CSearch, which keeps one
 * per list and derives from it and the party client's state which buttons show and which are
 * enabled. Clicks become requests to the party or hero client, and the display catches up when the
 * resulting UI messages reach OnUi. CDescription holds the text and category being edited; CSearch
 * reads them back by message when it publishes a listing.
 */
#include "ui/game/party/ptsearch.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclirelay.h"
#include "const/constmission.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "party/cli/pyclisearch.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "engine/controls/ctldef.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/gmcontext.h"
#include "ui/game/party/ptwindow.h"

namespace {

using P = FrameMarginsParams;

// Ties a category value to its caption. The row's index in CATEGORY_ORDER is a third number, the
// position in the drop list, and must not be mixed up with the category itself.
struct CategoryRow {
    uint32_t category;
    uint32_t textId;
};
// Rows stand in display order, so position and category differ: position 2 holds category 0, and
// category 4 sits at position 3. The drop list is filled in this order and Refresh selects by
// position, so a reordering here moves both together.
constexpr CategoryRow CATEGORY_ORDER[PT_SEARCH_CATEGORIES] = {
    {1, 57784}, {2, 57785}, {0, 57782}, {4, 57833}, {3, 57786},
};
// Indexed by the category value, not by display position: category 0 uses flag 39 and category 4
// uses flag 38.
constexpr uint32_t CATEGORY_PREF_FLAGS[PT_SEARCH_CATEGORIES] = {39, 40, 41, 42, 38};
constexpr uint32_t TEXT_NONE = 100298;

constexpr uint32_t UI_MSG_WHISPER = 0x10000090;
constexpr uint32_t UI_MSG_VOTE = UI_MSG_RECORD_6D;
constexpr uint32_t UI_MSG_PARTY_REFUSED = 0x10000117;
constexpr uint32_t MISSION_FLAG_NO_HEROES = 0x4000000;
constexpr uint32_t MISSION_TYPE_SOLO = 4;
constexpr float BUTTON_MIN_WIDTH = 100;
constexpr float PANEL_WIDTH = 400;

constexpr uint32_t STYLE_TEXT = 0x100;
constexpr uint32_t STYLE_CHECK = 0x8100;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_FIELD = 0x20000;
constexpr uint32_t STYLE_DROPLIST = 0x2300;

// The mask is the button's bit in the shown and disabled sets that RefreshButtons builds. Bits
// must stay distinct, or two buttons would switch together. A mask of 0 keeps a button out of that
// scheme, so the close button is left as it was created.
struct ButtonRow {
    int32_t code;
    uint32_t caption;
    uint32_t mask;
};
// In creation order.
constexpr ButtonRow BUTTONS[] = {
    {PT_SEARCH_CHILD_BUTTON_ACCEPT, 1219, 0x004},   {PT_SEARCH_CHILD_BUTTON_HIRE, 57765, 0x002},
    {PT_SEARCH_CHILD_BUTTON_HERO_ADD, 57768, 0x001}, {PT_SEARCH_CHILD_BUTTON_DECLINE, 1220, 0x008},
    {PT_SEARCH_CHILD_BUTTON_CLOSE, 40, 0},          {PT_SEARCH_CHILD_BUTTON_ASK, 1210, 0x010},
    {PT_SEARCH_CHILD_BUTTON_REMOVE, 1209, 0x020},   {PT_SEARCH_CHILD_BUTTON_WITHDRAW, 1211, 0x040},
    {PT_SEARCH_CHILD_BUTTON_WHISPER, 39926, 0x080}, {PT_SEARCH_CHILD_BUTTON_VOTE, 77606, 0x100},
};
// An unlisted code gives 0, which adds nothing when it is combined into a set.
uint32_t Mask(int32_t code) {
    for (const ButtonRow &b : BUTTONS)
        if (b.code == code)
            return b.mask;
    return 0;
}

struct PageRow {
    uint32_t tabText;
    FrameProc proc;
};
// Indexed by the LIST_ constants, so the rows must follow their numbering; OnCreate uses the same
// index as the page code, and notifications come back with it.
constexpr PageRow PAGES[LISTS] = {
    {52140, PtSearchPartyListProc},
    {52139, PtSearchHeroListProc},
    {52138, PtSearchHenchmanListProc},
};

// Messages the window registers for besides the shared party notifications. IsWindowNotification
// reads the same table, so a message added here is both registered and routed to OnUi, where it
// then needs its own case unless it is a party notification.
constexpr uint32_t NOTIFICATIONS[] = {
    PT_UI_MSG_SEARCH_QUERY,   UI_MSG_WATCH_AGENT_ADDED,     UI_MSG_WATCH_AGENT_REMOVED,   UI_MSG_HERO_ADDED,
    UI_MSG_PARTY_SET,         UI_MSG_PARTY_REFUSED,         UI_MSG_PARTY_HENCHMAN_ADD,    UI_MSG_PARTY_HENCHMAN_REMOVE,
    UI_MSG_PARTY_HENCHMEN_CLEAR, UI_MSG_PARTY_LEADER,       UI_MSG_PARTY_SEARCH_OWN,      UI_MSG_PARTY_SEARCH_UPDATE,
    UI_MSG_PARTY_SEARCH_REQUEST_IN, UI_MSG_PARTY_SEARCH_REQUEST_END, UI_MSG_PARTY_SEARCH_REQUEST_OUT,
    UI_MSG_PREF_FLAG,
};

// Returns null when the mission id is outside the table, which keeps the lookup in range. Callers
// treat null as a mission without restrictions.
const ConstMission *CurrentMission() {
    const uint32_t mission = MissionCliGetMissionId();
    return mission < MISSIONS ? &ConstMissionGetClientData(mission) : nullptr;
}

// Mission type 4 and parties or player counts of one have no listings.
bool ListingsAllowed() {
    const ConstMission *m = CurrentMission();
    if (!m)
        return true;
    return m->type != MISSION_TYPE_SOLO && m->maxPartySize != 1 && m->secondPartyLimit != 1;
}

// Two conditions must hold: the mission does not forbid heroes, and the hero pool has at least one
// entry. Starting the enumeration at 0 and asking once is enough to tell an empty pool from a
// filled one.
bool HeroesAllowed() {
    const ConstMission *m = CurrentMission();
    if (m && (m->flags & MISSION_FLAG_NO_HEROES))
        return false;
    uint32_t cursor = 0;
    return CharCliHeroPoolEnum(&cursor) != nullptr;
}

// One enumeration step from index 0 shows whether the watch list holds anything; the entry itself
// is not used.
bool HenchmenAvailable() {
    uint32_t index = 0;
    return CharCliWatchListEnum(&index) != 0;
}

// Gates the henchman buttons, the request buttons and the listing controls. When it is false, the
// window can still show selections, whisper and vote.
bool MayManage() {
    return PartyCliHasFlag80();
}

// A message without a payload reads as 0, so the caller needs no null check of its own.
uint32_t FirstWord(const void *msg) {
    return msg ? *static_cast<const uint32_t *>(msg) : 0;
}

// ------------------------------------------------------------ panel

class CDescription : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId field = FrameCreate(id, STYLE_FIELD, PT_SEARCH_DESC_CHILD_FIELD, GmCtlEditProc, 0, u"Description");
        CtlEditSetMaxCount(field, PARTY_SEARCH_DESC_CHARS);
        CtlEditSetHint(field, TextEncodeId(57316));
        const FrameId list =
            FrameCreate(id, STYLE_DROPLIST, PT_SEARCH_DESC_CHILD_CATEGORY, UiCtlDropListProc, 0, u"Category");
        // Each item carries its category as data, so Category can read the value back from
        // whatever position is selected.
        for (const CategoryRow &row : CATEGORY_ORDER)
            CtlDropListAddItem(list, TextEncodeId(row.textId), row.category);
        // Runs after the items are in, because it selects one of them by position.
        Refresh(false);
    }
    // Turns the two children's notifications into the panel's own, so the window need not know
    // what the panel is made of. The window ignores the category sent along and asks for text and
    // category together in Publish.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == PT_SEARCH_DESC_CHILD_FIELD && n->notifyCode == 9)
            FrameNotifyParent(ThisFrame(), PT_SEARCH_DESC_NOTIFY_SUBMIT, 0, 0);
        else if (n->childCode == PT_SEARCH_DESC_CHILD_CATEGORY && n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED)
            FrameNotifyParent(ThisFrame(), PT_SEARCH_DESC_NOTIFY_CATEGORY, intptr_t(Category()), 0);
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect m{0, 0, size->width, size->height};
        const FrameId list = FrameGetChild(ThisFrame(), PT_SEARCH_DESC_CHILD_CATEGORY);
        // The drop list is offered at most half the width and takes its place on the right first;
        // the field then fills what is left after a gap of 4.
        const FrameSize s = FrameGetPreferredSize(list, size->width / 2, size->height);
        FrameMarginsPlaceSized(list, P::RIGHT | P::CENTER | P::CONSUME_H, &m, s.w, s.h);
        FrameMarginsShrink(4, P::RIGHT, &m);
        FrameMarginsPlaceSized(FrameGetChild(ThisFrame(), PT_SEARCH_DESC_CHILD_FIELD), P::FILL_H | P::CENTER, &m);
    }
    // Claims the full offered width and the height of the taller child, so neither is cut when
    // both are centred on one line.
    void OnMeasure(const FrameMsgMeasure *m) override {
        float h = 0;
        for (int32_t code : {PT_SEARCH_DESC_CHILD_FIELD, PT_SEARCH_DESC_CHILD_CATEGORY})
            h = std::max(h, FrameGetPreferredSize(FrameGetChild(ThisFrame(), code), m->maxWidth, m->maxHeight).h);
        m->size[0] = m->maxWidth;
        m->size[1] = h;
    }

    // With nothing selected the index is negative, and PT_SEARCH_CATEGORY_NONE is returned instead
    // of indexing the list with it.
    uint32_t Category() const {
        const FrameId list = FrameGetChild(ThisFrame(), PT_SEARCH_DESC_CHILD_CATEGORY);
        const int32_t index = CtlDropListGetSelection(list);
        return index < 0 ? PT_SEARCH_CATEGORY_NONE : CtlDropListGetItemData(list, uint32_t(index));
    }
    // Brings the fields in line with the own listing, if there is one. Without a listing, typed
    // text is a draft and survives unless reset is set, and the category falls back to the first
    // entry only on a reset or when none is selected.
    void Refresh(bool reset) {
        const FrameId field = FrameGetChild(ThisFrame(), PT_SEARCH_DESC_CHILD_FIELD);
        const FrameId list = FrameGetChild(ThisFrame(), PT_SEARCH_DESC_CHILD_CATEGORY);
        if (const uint32_t own = PartyCliSearchGetOwnId()) {
            const PartySearchEntry *e = PartyCliSearchGet(own);
            // An own id whose record is not there leaves the fields as they are.
            if (!e)
                return;
            CtlEditSetText(field, reset ? u"" : e->description);
            // The record holds a category, while the list selects by position: type 4 selects
            // position 3. A type missing from the table gives -1, and the current selection stays.
            const int32_t order = PtSearchCategoryToOrder(e->type);
            if (order >= 0)
                FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(order), nullptr);
            return;
        }
        if (reset)
            CtlEditSetText(field, u"");
        if (reset || CtlDropListGetSelection(list) < 0)
            FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(0), nullptr);
    }
};

// ------------------------------------------------------------ window

class CSearch : public CUiCtlInstance {
public:
    void OnCreate(const void *) override;
    void OnDestroy() override { FrameBroadcastMsg(PT_UI_MSG_SEARCH_CLOSED, nullptr, nullptr); }
    void OnNotify(const FrameMsgNotify *n) override;
    void OnLayout(const FrameMsgSize *size) override;
    int32_t OnUi(uint32_t msgId, const void *msg, void *out);

    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    FrameId Pages() const { return Child(PT_SEARCH_CHILD_PAGES); }
    FrameId PageFrame(uint32_t list) const {
        const FrameId page = CtlPageGetPageFrame(Pages(), int32_t(list));
        if (!page)
            LogMsgA(2, "Party search: no page frame for list %u", list);
        return page;
    }
    bool TabEnabled(uint32_t list) const { return CtlPageIsPageEnabled(Pages(), int32_t(list)) != 0; }
    void SetTab(uint32_t list, bool enabled) {
        FrameSendMsg(Pages(), enabled ? CTL_PAGE_MSG_ENABLE_TAB : CTL_PAGE_MSG_DISABLE_TAB,
                     FrameMsgFromValue(int32_t(list)), nullptr);
    }
    // Searches forward from start with wrap-around, start itself included: with three lists, start
    // 2 tries 2, 0, 1. If no tab is enabled it returns start, so the result is a valid index but
    // not proof of an enabled tab.
    uint32_t NextEnabled(uint32_t start) const {
        for (uint32_t i = 0; i < LISTS; ++i)
            if (TabEnabled((start + i) % LISTS))
                return (start + i) % LISTS;
        return start;
    }
    void Activate(uint32_t list);
    // Switches the page control first and then runs Activate itself, so the selection, buttons and
    // header are brought up to date before this returns.
    void SelectPage(uint32_t list) {
        FrameSendMsg(Pages(), CTL_PAGE_MSG_SELECT, FrameMsgFromValue(int32_t(list)), nullptr);
        Activate(list);
    }
    void SendOwnSize();
    void RefreshLanguage();
    void RefreshButtons();
    void RefreshHeader();
    void Publish(uint32_t target);
    void Click(int32_t code);
    void ApplyMasks(uint32_t shown, uint32_t disabled);
    bool Checked(int32_t code) const {
        int32_t checked = 0;
        FrameSendMsg(Child(code), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    void SetChecked(int32_t code, bool checked) {
        FrameSendMsg(Child(code), CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(checked ? 1 : 0), nullptr);
    }

    // The selected id per list, 0 meaning none. The selections outlive a tab change, and the
    // buttons act on the entry for m_activeList alone, so that index has to stay below LISTS.
    uint32_t m_selection[LISTS] = {};
    uint32_t m_activeList = LIST_PARTIES;
    uint32_t m_ownSize = 0;
};

void CSearch::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    GmContext *context = GmContextGet();
    // The stored tab comes from outside this window and ends up indexing m_selection, so a value
    // out of range is replaced by the listing page before it is used.
    if (context->partySearchTab >= LISTS) {
        LogMsgA(2, "Party search: stored page %u out of range", context->partySearchTab);
        context->partySearchTab = LIST_PARTIES;
    }
    const FrameId header = FrameCreate(id, STYLE_TEXT, PT_SEARCH_CHILD_HEADER, CtlTextProc, 0, u"Header");
    CtlTextSetCodedText(header, TextEncodeId(52135));
    FrameCreate(id, STYLE_CHECK, PT_SEARCH_CHILD_LANGUAGE, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncodeId(57829)), u"AllLanguages");
    FrameCreate(id, STYLE_CHECK, PT_SEARCH_CHILD_LISTING, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncodeId(53637)), u"Listed");
    FrameCreate(id, STYLE_TEXT, PT_SEARCH_CHILD_DESCRIPTION, PtSearchDescriptionProc, 0, u"DescriptionPanel");
    for (const ButtonRow &b : BUTTONS)
        FrameCreate(id, STYLE_BUTTON, b.code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(b.caption)),
                    nullptr);
    // The header, panel and buttons already exist at this point. That order matters, because
    // SelectPage below ends in RefreshButtons and RefreshHeader, which address those children.
    const FrameId pages = FrameCreate(id, 0, PT_SEARCH_CHILD_PAGES, UiCtlPageProc, 0, u"Pages");
    for (uint32_t list = 0; list < LISTS; ++list) {
        bool enabled = false;
        FrameProc proc = PAGES[list].proc;
        if (list == LIST_PARTIES) {
            enabled = ListingsAllowed();
            // Without listings the party page gets no procedure at all. The hero and henchman
            // pages keep theirs even while disabled, since OnUi can enable those tabs later; it
            // has no such step for the listing tab.
            if (!enabled)
                proc = nullptr;
        } else if (list == LIST_HEROES) {
            enabled = HeroesAllowed();
        } else {
            enabled = HenchmenAvailable();
        }
        const CtlPageItem item{TextEncodeId(PAGES[list].tabText), 0, int32_t(list), proc, 0};
        CtlPageAddPage(pages, item);
        SetTab(list, enabled);
    }
    // Waits until each tab has been enabled or disabled, since NextEnabled asks the page control.
    // A stored tab that is unavailable here gives way to the next one that is, and Activate stores
    // that choice.
    SelectPage(NextEnabled(context->partySearchTab));
    SendOwnSize();
    RefreshLanguage();
    // Registration follows the building of the children, so OnUi finds the pages, buttons and
    // panel in place when the first message arrives.
    PtRegisterPartyNotifications(id);
    for (uint32_t code : NOTIFICATIONS)
        FrameRegisterMsg(id, code);
    FrameBroadcastMsg(PT_UI_MSG_SEARCH_OPENED, nullptr, nullptr);
}

// Makes a list the current one. The page writes its selection straight into m_selection, which has
// to happen before RefreshButtons reads it. The tab is also stored in the game context, where
// OnCreate looks for it when the window is opened again.
void CSearch::Activate(uint32_t list) {
    if (const FrameId page = CtlPageGetPageFrame(Pages(), int32_t(list)))
        FrameSendMsg(page, PT_SEARCH_PAGE_MSG_SELECTION, nullptr, &m_selection[list]);
    GmContextGet()->partySearchTab = list;
    m_activeList = list;
    RefreshButtons();
    RefreshHeader();
}

// Passes the own party's size, henchmen not counted, to the pages that have a frame. OnUi repeats
// it when the own party changes.
void CSearch::SendOwnSize() {
    m_ownSize = PtPartyGetSizeWithoutHenchmen(0);
    for (uint32_t list : {LIST_PARTIES, LIST_HENCHMEN, LIST_HEROES})
        if (const FrameId page = CtlPageGetPageFrame(Pages(), int32_t(list)))
            FrameSendMsg(page, PT_SEARCH_PAGE_MSG_OWN_SIZE, FrameMsgFromValue(int32_t(m_ownSize)), nullptr);
}

// Sets the check box from the stored preference, not from the click, so a change made elsewhere
// shows here too. The listing page is then told to filter again. Outside multi-language
// territories the box is hidden, but its state is still kept current.
void CSearch::RefreshLanguage() {
    const FrameId check = Child(PT_SEARCH_CHILD_LANGUAGE);
    FrameShow(check, PtIsMultiLanguageTerritory() ? 1 : 0);
    SetChecked(PT_SEARCH_CHILD_LANGUAGE, PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES) != 0);
    if (const FrameId page = CtlPageGetPageFrame(Pages(), int32_t(LIST_PARTIES)))
        FrameSendMsg(page, PT_SEARCH_PAGE_MSG_FILTER, nullptr, nullptr);
    FrameInvalidateLayout(ThisFrame());
}

// A button outside the shown set is disabled as well as hidden. Code that picks a button by
// FrameIsEnabled alone, as the activation handling in OnNotify does, relies on this to avoid
// hidden ones.
void CSearch::ApplyMasks(uint32_t shown, uint32_t disabled) {
    for (const ButtonRow &b : BUTTONS) {
        if (!b.mask)
            continue;
        const FrameId button = Child(b.code);
        FrameEnable(button, (shown & b.mask) && !(disabled & b.mask) ? 1 : 0);
        FrameShow(button, (shown & b.mask) ? 1 : 0);
    }
    FrameInvalidateLayout(ThisFrame());
}

// Builds the shown and disabled sets from the active list's selection and the current party state,
// starting from nothing each time. A branch that breaks early therefore hides the remaining
// buttons instead of leaving old ones up.
void CSearch::RefreshButtons() {
    uint32_t shown = 0, disabled = 0;
    const uint32_t selected = m_selection[m_activeList];
    switch (m_activeList) {
    case LIST_HEROES:
        if (selected) {
            shown = Mask(PT_SEARCH_CHILD_BUTTON_HERO_ADD) | Mask(PT_SEARCH_CHILD_BUTTON_REMOVE);
            const CharCliHeroData *data = CharCliHeroDataGet(selected);
            if (!data) {
                LogMsgA(2, "Party search: selected hero %u has no data record", selected);
                // Without a record there is no telling whether the hero can be added or removed,
                // so neither button is offered.
                shown = 0;
            } else if (data->agent) {
                disabled = Mask(PT_SEARCH_CHILD_BUTTON_HERO_ADD);
            } else {
                disabled = Mask(PT_SEARCH_CHILD_BUTTON_REMOVE);
            }
        }
        break;
    case LIST_HENCHMEN:
        if (MayManage() && selected) {
            shown = Mask(PT_SEARCH_CHILD_BUTTON_HIRE) | Mask(PT_SEARCH_CHILD_BUTTON_REMOVE);
            uint32_t index = 0;
            // Both buttons stay visible and exactly one is usable: remove for a henchman found in
            // the own party, hire for one who is not.
            disabled = PartyCliPartyFindHenchman(0, selected, &index) ? Mask(PT_SEARCH_CHILD_BUTTON_HIRE)
                                                                      : Mask(PT_SEARCH_CHILD_BUTTON_REMOVE);
        }
        break;
    default: {
        if (!selected)
            break;
        const PartySearchEntry *e = PartyCliSearchGet(selected);
        if (!e) {
            LogMsgA(2, "Party search: selected listing %u has no record", selected);
            break;
        }
        const uint32_t own = PartyCliSearchGetOwnId();
        // Voting is offered for other parties' listings, to members without management rights too,
        // but it is enabled only if the listing comes from the same district instance.
        if (selected != own) {
            shown |= Mask(PT_SEARCH_CHILD_BUTTON_VOTE);
            if (int32_t(e->districtInstance) != MissionCliGetDistrictInstance())
                disabled |= Mask(PT_SEARCH_CHILD_BUTTON_VOTE);
        }
        shown |= Mask(PT_SEARCH_CHILD_BUTTON_WHISPER);
        if (!MayManage())
            break;
        // For whoever manages the own listing, whisper stays visible but disabled, and no request
        // buttons follow.
        if (selected == own) {
            disabled |= Mask(PT_SEARCH_CHILD_BUTTON_WHISPER);
            break;
        }
        // The request buttons depend on who has asked. An outgoing request can be withdrawn, an
        // incoming one accepted or declined, and with neither the player can ask. If both are
        // recorded, only whisper and vote remain.
        const bool out = PartyCliSearchHasRequestOut(selected), in = PartyCliSearchHasRequestIn(selected);
        if (out && in)
            break;
        if (out) {
            shown |= Mask(PT_SEARCH_CHILD_BUTTON_WITHDRAW);
            break;
        }
        const uint32_t accepting = in ? Mask(PT_SEARCH_CHILD_BUTTON_ACCEPT) : Mask(PT_SEARCH_CHILD_BUTTON_ASK);
        shown |= in ? accepting | Mask(PT_SEARCH_CHILD_BUTTON_DECLINE) : accepting;
        // Joining must fit the mission's limit, with henchmen left out of the own count. With a
        // limit of 8 and an own size of 5, a listing of 3 makes 8 and is allowed, while one of 4
        // makes 9 and disables ask or accept. Decline stays usable, as it adds nobody.
        if (PtMissionGetMaxPartySize() < PtPartyGetSizeWithoutHenchmen(0) + e->partySize)
            disabled |= accepting;
        break;
    }
    }
    ApplyMasks(shown, disabled);
}

void CSearch::RefreshHeader() {
    const uint32_t own = PartyCliSearchGetOwnId();
    const PartySearchEntry *ownEntry = own ? PartyCliSearchGet(own) : nullptr;
    // The check box follows the own listing's id, so a listing published or withdrawn by any route
    // ends up shown correctly.
    SetChecked(PT_SEARCH_CHILD_LISTING, own != 0);
    const bool show = ListingsAllowed() && MayManage();
    const FrameId panel = Child(PT_SEARCH_CHILD_DESCRIPTION);
    // Read before FrameShow below changes it: a reset is wanted just when the panel goes from
    // hidden to shown. Later refreshes keep a draft the player is typing.
    const bool reset = show && !FrameIsShown(panel);
    FrameSendMsg(panel, PT_SEARCH_DESC_MSG_REFRESH, FrameMsgFromValue(reset ? 1 : 0), nullptr);
    FrameShow(Child(PT_SEARCH_CHILD_LISTING), show ? 1 : 0);
    FrameShow(panel, show ? 1 : 0);

    const char16_t *text = nullptr;
    if (m_activeList == LIST_HEROES) {
        text = TextEncodeId(57769);
    } else if (m_activeList == LIST_HENCHMEN) {
        text = MayManage() ? TextEncodeId(57766)
                           : TextEncode(57767, TEXT_PARAM_CODED1, PtPartyGetLeaderName(0), TEXT_PARAM_NONE);
    } else if (MayManage()) {
        text = TextEncodeId(52135);
    } else if (ownEntry) {
        // The server's strings, terminated and without the characters the
        // coded text format reserves.
        char16_t name[PARTY_SEARCH_NAME_CHARS + 1] = {};
        char16_t desc[PARTY_SEARCH_DESC_CHARS + 1] = {};
        std::memcpy(name, ownEntry->name, sizeof ownEntry->name);
        std::memcpy(desc, ownEntry->description, sizeof ownEntry->description);
        // Added rather than joined with a logical or, which would skip cleaning the description
        // whenever the name had dropped characters.
        if (TextCleanLiteral(name) + TextCleanLiteral(desc))
            LogMsgA(2, "Party search: reserved characters dropped from the own listing");
        // The description is tested after cleaning, so one made up entirely of reserved characters
        // takes the text for an empty description.
        text = TextEncode(desc[0] ? 57317 : 57764, TEXT_PARAM_STR1, name, TEXT_PARAM_STR1 + 1, desc, TEXT_PARAM_NONE);
    } else {
        text = TextEncode(57318, TEXT_PARAM_CODED1, PtPartyGetLeaderName(0), TEXT_PARAM_NONE);
    }
    CtlTextSetCodedText(Child(PT_SEARCH_CHILD_HEADER), text);
    FrameInvalidateLayout(ThisFrame());
}

// Sends the edited text and category as the own listing. If the text matches the current listing,
// at most a type change goes out; otherwise the listing is posted with the target. A non-zero
// target comes only from the ask button, and only while there is no own listing, so the shortcut
// cannot swallow it.
void CSearch::Publish(uint32_t target) {
    const FrameId panel = Child(PT_SEARCH_CHILD_DESCRIPTION);
    char16_t text[PARTY_SEARCH_DESC_CHARS + 1] = {};
    // The limit passed excludes the terminator. The panel adds one for it, which matches this
    // buffer's size exactly.
    FrameSendMsg(panel, PT_SEARCH_DESC_MSG_GET_TEXT, FrameMsgFromValue(int32_t(PARTY_SEARCH_DESC_CHARS)), text);
    uint32_t category = PT_SEARCH_CATEGORY_DEFAULT;
    FrameSendMsg(panel, PT_SEARCH_DESC_MSG_GET_CATEGORY, nullptr, &category);
    if (const uint32_t own = PartyCliSearchGetOwnId()) {
        const PartySearchEntry *e = PartyCliSearchGet(own);
        if (!e) {
            LogMsgA(2, "Party search: own listing %u has no record", own);
        } else {
            // The zeroed buffer has one character to spare, so a description that fills its field
            // still ends in a zero and the comparison stops there.
            char16_t have[PARTY_SEARCH_DESC_CHARS + 1] = {};
            std::memcpy(have, e->description, sizeof e->description);
            // Same text and same category sends nothing; same text with another category sends the
            // type alone.
            if (std::u16string_view(have) == std::u16string_view(text)) {
                if (category != e->type)
                    PartyCliSearchSetType(category);
                return;
            }
        }
    }
    PartyCliSearchPost(category, text, target);
}

// Carries out a button on the active list's selection. List and selection are checked again here
// instead of trusting the button's visibility, and a mismatch is logged without sending anything.
void CSearch::Click(int32_t code) {
    const uint32_t selected = m_selection[m_activeList];
    const auto partiesSelected = [&]() {
        if (m_activeList != LIST_PARTIES || !selected) {
            LogMsgA(2, "Party search: button %d without a selected listing", code);
            return false;
        }
        return true;
    };
    switch (code) {
    case PT_SEARCH_CHILD_BUTTON_ACCEPT:
        if (partiesSelected())
            PartyCliSearchRequestA(selected);
        break;
    case PT_SEARCH_CHILD_BUTTON_DECLINE:
    case PT_SEARCH_CHILD_BUTTON_WITHDRAW:
        // Declining an incoming request and withdrawing an outgoing one are the same call with the
        // listing's id.
        if (partiesSelected())
            PartyCliSearchRequestB(selected);
        break;
    case PT_SEARCH_CHILD_BUTTON_HERO_ADD:
        if (m_activeList == LIST_HEROES && selected)
            CharCliHeroAddToParty(selected);
        else
            LogMsgA(2, "Party search: hero button without a selected hero");
        break;
    case PT_SEARCH_CHILD_BUTTON_HIRE:
        if (m_activeList == LIST_HENCHMEN && selected)
            PartyCliInviteAgent(selected);
        else
            LogMsgA(2, "Party search: hire button without a selected henchman");
        break;
    case PT_SEARCH_CHILD_BUTTON_CLOSE:
        FrameClose(ThisFrame());
        break;
    case PT_SEARCH_CHILD_BUTTON_ASK:
        if (!selected || m_activeList != LIST_PARTIES) {
            LogMsgA(2, "Party search: ask button without a selected listing");
        } else if (PartyCliSearchGetOwnId()) {
            // With an own listing the request can go out directly, through the same call as
            // accept. Without one, a listing is published first-hand with the selected party as
            // its target.
            PartyCliSearchRequestA(selected);
        } else {
            Publish(selected);
        }
        break;
    case PT_SEARCH_CHILD_BUTTON_REMOVE:
        if (!selected)
            LogMsgA(2, "Party search: remove button without a selection");
        else if (m_activeList == LIST_HEROES)
            CharCliHeroKick(selected);
        else if (m_activeList == LIST_HENCHMEN)
            PartyCliKickHenchman(selected);
        else
            LogMsgA(2, "Party search: remove button on the listing page");
        break;
    case PT_SEARCH_CHILD_BUTTON_WHISPER:
    case PT_SEARCH_CHILD_BUTTON_VOTE: {
        if (!partiesSelected())
            break;
        const PartySearchEntry *e = PartyCliSearchGet(selected);
        if (!e) {
            LogMsgA(2, "Party search: listing %u has no record", selected);
            break;
        }
        // The copy guarantees a terminated name. Receivers get a pointer to this local, so it is
        // valid only until the broadcast returns.
        char16_t name[PARTY_SEARCH_NAME_CHARS + 1] = {};
        std::memcpy(name, e->name, sizeof e->name);
        if (code == PT_SEARCH_CHILD_BUTTON_WHISPER) {
            FrameBroadcastMsg(UI_MSG_WHISPER, name, nullptr);
        } else {
            const UiRecord6D vote{0, name};
            FrameBroadcastMsg(UI_MSG_VOTE, &vote, nullptr);
        }
        break;
    }
    default:
        break;
    }
}

void CSearch::OnNotify(const FrameMsgNotify *n) {
    // Button codes run from 0 up to PT_SEARCH_BUTTONS, which lets one range test stand for the
    // whole row. Other children need codes outside it, or their notifications would be dropped
    // here.
    if (n->childCode >= 0 && n->childCode < PT_SEARCH_BUTTONS) {
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            Click(n->childCode);
        return;
    }
    switch (n->childCode) {
    case PT_SEARCH_CHILD_LANGUAGE:
        // Only the preference is written. The filter and the box itself are updated by
        // RefreshLanguage when UI_MSG_PREF_FLAG arrives.
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED || n->notifyCode == CTLBTN_NOTIFY_UNCHECKED)
            PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, n->notifyCode == CTLBTN_NOTIFY_CHECKED ? 1 : 0);
        break;
    case PT_SEARCH_CHILD_LISTING:
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED)
            Publish(0);
        else if (n->notifyCode == CTLBTN_NOTIFY_UNCHECKED)
            PartyCliSearchWithdraw();
        break;
    case PT_SEARCH_CHILD_DESCRIPTION:
        if (n->notifyCode == PT_SEARCH_DESC_NOTIFY_SUBMIT) {
            // Submitting the text counts as ticking the box, so it is ticked ahead of the server's
            // answer. A refusal handled in OnUi puts it back to the real state.
            SetChecked(PT_SEARCH_CHILD_LISTING, true);
            Publish(0);
        } else if (n->notifyCode == PT_SEARCH_DESC_NOTIFY_CATEGORY) {
            uint32_t length = 0;
            FrameSendMsg(n->childId, PT_SEARCH_DESC_MSG_GET_LENGTH, nullptr, &length);
            // Picking a category publishes only if a listing exists or some text has been typed.
            // Otherwise the choice just waits in the panel until the player submits or ticks the
            // box.
            if (PartyCliSearchGetOwnId() || length)
                Publish(0);
        }
        break;
    case PT_SEARCH_CHILD_PAGES:
        if (n->notifyCode == CTL_PAGE_NOTIFY_SELECTED) {
            if (uint32_t(n->param1) < LISTS)
                Activate(uint32_t(n->param1));
        } else if (n->notifyCode == CTL_PAGE_NOTIFY_PAGE_NOTIFY && n->param1) {
            const auto *p = reinterpret_cast<const CtlPageNotify *>(n->param1);
            // The unsigned cast turns negative page codes into large numbers, so one comparison
            // keeps both ends of m_selection in bounds.
            if (uint32_t(p->pageCode) >= LISTS) {
                LogMsgA(2, "Party search: notification from page %d", p->pageCode);
                break;
            }
            const auto list = uint32_t(p->pageCode);
            if (p->notifyCode == PT_SEARCH_PAGE_NOTIFY_SELECT) {
                if (m_selection[list] != uint32_t(p->value)) {
                    m_selection[list] = uint32_t(p->value);
                    // A page in the background may change its selection; the value is stored, and
                    // Activate refreshes the buttons when that page comes forward.
                    if (list == m_activeList)
                        RefreshButtons();
                }
            } else if (p->notifyCode == PT_SEARCH_PAGE_NOTIFY_ACTIVATE && list == m_activeList) {
                // Activating an entry presses the button that fits its state. A listing gets ask
                // if enabled, otherwise accept; a hero or henchman gets add or hire if enabled,
                // otherwise remove. Going through the button keeps a single path into Click.
                int32_t first = PT_SEARCH_CHILD_BUTTON_REMOVE;
                if (list == LIST_PARTIES) {
                    first = FrameIsEnabled(Child(PT_SEARCH_CHILD_BUTTON_ASK)) ? PT_SEARCH_CHILD_BUTTON_ASK
                                                                               : PT_SEARCH_CHILD_BUTTON_ACCEPT;
                } else {
                    const int32_t add =
                        list == LIST_HEROES ? PT_SEARCH_CHILD_BUTTON_HERO_ADD : PT_SEARCH_CHILD_BUTTON_HIRE;
                    if (FrameIsEnabled(Child(add)))
                        first = add;
                }
                FrameSendMsg(Child(first), CTLBTN_MSG_CLICK, nullptr, nullptr);
            }
        }
        break;
    default:
        break;
    }
}

// Cuts the window from the outside in, with m as the space still free. Here y grows upwards, so y1
// is the top edge and y0 the bottom. Header, listing row and language box come off the top, the
// buttons off the bottom, and the pages fill the rest.
void CSearch::OnLayout(const FrameMsgSize *size) {
    const FrameId id = ThisFrame();
    const float f = FrameGetFontHeight(id);
    FrameRect m{0, 0, size->width, size->height};
    FrameMarginsPlaceSized(Child(PT_SEARCH_CHILD_HEADER), P::TOP | P::FILL_H | P::CONSUME_V, &m);
    FrameMarginsShrink(f, P::TOP, &m);
    const FrameId listing = Child(PT_SEARCH_CHILD_LISTING);
    if (FrameIsShown(listing)) {
        const FrameId panel = Child(PT_SEARCH_CHILD_DESCRIPTION);
        const FrameSize check = FrameGetPreferredSize(listing, m.x1 - m.x0, 0);
        const FrameSize desc = FrameGetPreferredSize(panel, PANEL_WIDTH, 0);
        const float row = std::max(check.h, desc.h);
        // Hangs from the top of the free space: with y1 at 400 and a row of 30 the line spans 370
        // to 400, and the shrink below leaves 370 as the new top.
        FrameRect line{m.x0, m.y1 - row, m.x1, m.y1};
        FrameMarginsPlaceSized(listing, P::LEFT | P::CENTER, &line, check.w, check.h);
        FrameMarginsPlaceSized(panel, P::RIGHT | P::CENTER, &line, PANEL_WIDTH, desc.h);
        FrameMarginsShrink(row, P::TOP, &m);
    }
    const FrameId language = Child(PT_SEARCH_CHILD_LANGUAGE);
    if (FrameIsShown(language))
        FrameMarginsPlaceSized(language, P::TOP | P::LEFT | P::CONSUME_V, &m);
    FrameMarginsShrink(f, P::TOP, &m);

    float row = 0;
    // Hidden buttons do not count towards the row height. If none is shown, the row is 0 and the
    // pages get its space.
    for (const ButtonRow &b : BUTTONS)
        if (FrameIsShown(Child(b.code)))
            row = std::max(row, FrameGetPreferredSize(Child(b.code), 0, 0).h);
    FrameRect buttons{m.x0, m.y0, m.x1, m.y0 + row};
    const auto place = [&](int32_t code, uint32_t side) {
        const FrameId button = Child(code);
        if (!FrameIsShown(button))
            return;
        const float w = std::max(BUTTON_MIN_WIDTH, FrameGetPreferredSize(button, 0, 0).w);
        FrameMarginsPlaceSized(button, side | P::BOTTOM | P::CONSUME_H, &buttons, w, row);
    };
    for (int32_t code : {PT_SEARCH_CHILD_BUTTON_WHISPER, PT_SEARCH_CHILD_BUTTON_VOTE})
        place(code, P::LEFT);
    // Each placed button uses up width at the right edge, so the first visible code in this list
    // ends up furthest right. Hidden ones take no width and leave no gap.
    for (int32_t code : {4, 6, 2, 1, 5, 7, 3, 0})
        place(code, P::RIGHT);
    FrameMarginsShrink(row, P::BOTTOM, &m);
    FrameMarginsPlaceSized(Pages(), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0, m.y1 - m.y0);
}

// Brings the window up to date with state that changed elsewhere. Each case refreshes just the
// parts that depend on the message, since listing traffic for other parties would otherwise
// rebuild the header and buttons needlessly.
int32_t CSearch::OnUi(uint32_t msgId, const void *msg, void *out) {
    switch (msgId) {
    case UI_MSG_WATCH_AGENT_ADDED:
    case UI_MSG_WATCH_AGENT_REMOVED: {
        const bool enabled = HenchmenAvailable();
        SetTab(LIST_HENCHMEN, enabled);
        // The tab has just been disabled, so the search starting at it moves on to another enabled
        // one, if there is one.
        if (!enabled && m_activeList == LIST_HENCHMEN)
            SelectPage(NextEnabled(LIST_HENCHMEN));
        break;
    }
    case UI_MSG_HERO_ADDED: {
        const bool enabled = HeroesAllowed();
        SetTab(LIST_HEROES, enabled);
        if (!enabled && m_activeList == LIST_HEROES)
            SelectPage(NextEnabled(LIST_HEROES));
        break;
    }
    case UI_MSG_PARTY_SET:
        RefreshButtons();
        break;
    case UI_MSG_PARTY_REFUSED: {
        const uint32_t code = FirstWord(msg);
        // For these two codes the box and the panel return to what the own listing really holds,
        // undoing what the player had ticked or picked. Passing 0 keeps draft text when there is
        // no listing.
        if (code == 62 || code == 72) {
            SetChecked(PT_SEARCH_CHILD_LISTING, PartyCliSearchGetOwnId() != 0);
            FrameSendMsg(Child(PT_SEARCH_CHILD_DESCRIPTION), PT_SEARCH_DESC_MSG_REFRESH, FrameMsgFromValue(0),
                         nullptr);
        }
        break;
    }
    case UI_MSG_PARTY_LEADER:
    case UI_MSG_PARTY_SEARCH_OWN:
        RefreshButtons();
        RefreshHeader();
        break;
    case UI_MSG_PARTY_SEARCH_UPDATE: {
        // The payload's first word is a pointer to the changed entry, not an id as in the request
        // messages below.
        const auto *e = msg ? reinterpret_cast<const PartySearchEntry *>(static_cast<const uintptr_t *>(msg)[0]) : nullptr;
        if (!e)
            break;
        if (m_activeList == LIST_PARTIES && e->searchId == m_selection[LIST_PARTIES])
            RefreshButtons();
        // Compared apart from the selection, because the own listing feeds the header and panel
        // whichever tab is open.
        if (e->searchId == PartyCliSearchGetOwnId())
            RefreshHeader();
        break;
    }
    case UI_MSG_PARTY_SEARCH_REQUEST_IN:
    case UI_MSG_PARTY_SEARCH_REQUEST_END:
    case UI_MSG_PARTY_SEARCH_REQUEST_OUT:
        if (m_activeList == LIST_PARTIES && msg && *static_cast<const uint32_t *>(msg) == m_selection[LIST_PARTIES])
            RefreshButtons();
        break;
    case UI_MSG_PREF_FLAG:
        if (msg && *static_cast<const uint32_t *>(msg) == PT_SEARCH_PREF_ALL_LANGUAGES)
            RefreshLanguage();
        break;
    case PT_UI_MSG_SEARCH_QUERY:
        // Answers that a search window is open. If none exists, nobody writes here, so the sender
        // has to set its variable to 0 beforehand.
        if (out)
            *static_cast<uint32_t *>(out) = 1;
        break;
    default:
        if (PtIsPartyNotification(msgId)) {
            // Party notifications start with a party id, and 0 stands for the own party. Its size
            // decides whether ask and accept are enabled, so the buttons follow the new size;
            // changes to other parties are ignored.
            if (msg && *static_cast<const uint32_t *>(msg) == 0) {
                SendOwnSize();
                RefreshButtons();
            }
            break;
        }
        return -1;
    }
    return 0;
}

// Must accept each message OnCreate registers for, because PtSearchProc hands the others to the
// general instance handling, where OnUi is not reached.
bool IsWindowNotification(uint32_t msgId) {
    if (PtIsPartyNotification(msgId))
        return true;
    for (uint32_t code : NOTIFICATIONS)
        if (code == msgId)
            return true;
    return false;
}

}  // namespace

// ------------------------------------------------------- categories
uint32_t PtSearchCategoryFromOrder(uint32_t position) {
    return position < PT_SEARCH_CATEGORIES ? CATEGORY_ORDER[position].category : PT_SEARCH_CATEGORY_NONE;
}

// The result is signed so that -1 can mark an unknown category; callers test for it before using
// it as an index.
int32_t PtSearchCategoryToOrder(uint32_t category) {
    for (uint32_t i = 0; i < PT_SEARCH_CATEGORIES; ++i)
        if (CATEGORY_ORDER[i].category == category)
            return int32_t(i);
    return -1;
}

uint32_t PtSearchCategoryGetTextId(uint32_t category) {
    const int32_t order = PtSearchCategoryToOrder(category);
    return order < 0 ? TEXT_NONE : CATEGORY_ORDER[order].textId;
}

// An unknown category is logged and answered with PREF_FLAGS, so callers should check for that
// value before treating the result as a flag.
uint32_t PtSearchCategoryGetPrefFlag(uint32_t category) {
    if (category >= PT_SEARCH_CATEGORIES) {
        LogMsgA(2, "Party search: no collapse flag for category %u", category);
        return PREF_FLAGS;
    }
    return CATEGORY_PREF_FLAGS[category];
}

// ------------------------------------------------------------ procedures
int32_t PtSearchDescriptionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The range test relies on the four panel messages having consecutive ids, with GET_TEXT first
    // and REFRESH last. The default case below takes what is left of the range, so a new id placed
    // in between would refresh the panel.
    if (hdr->msgId >= PT_SEARCH_DESC_MSG_GET_TEXT && hdr->msgId <= PT_SEARCH_DESC_MSG_REFRESH) {
        // The header's param leads to the instance. Before it is set there are no fields to ask,
        // so the message is dropped and the caller's output stays untouched.
        if (!hdr->param || !*hdr->param)
            return 0;
        auto *d = UiCtlInstancePtr<CDescription>(hdr);
        const FrameId field = FrameGetChild(d->ThisFrame(), PT_SEARCH_DESC_CHILD_FIELD);
        switch (hdr->msgId) {
        case PT_SEARCH_DESC_MSG_GET_TEXT:
            if (!out) {
                LogMsgA(2, "Party search: description asked without a buffer");
                return 0;
            }
            // The caller passes the character limit without the terminator, so the buffer must
            // hold one more than the number it sends.
            CtlEditGetText(field, static_cast<char16_t *>(out), uint32_t(CtlMsgArg(msg)) + 1);
            return 0;
        case PT_SEARCH_DESC_MSG_GET_LENGTH:
            if (out)
                *static_cast<uint32_t *>(out) = CtlEditGetTextLength(field);
            return 0;
        case PT_SEARCH_DESC_MSG_GET_CATEGORY:
            if (out)
                *static_cast<uint32_t *>(out) = d->Category();
            return 0;
        default:
            d->Refresh(CtlMsgArg(msg) != 0);
            return 0;
        }
    }
    return UiCtlInstanceProc<CDescription>(hdr, msg, out);
}

int32_t PtSearchProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (IsWindowNotification(hdr->msgId)) {
        // Notifications can arrive while no instance is attached; they are then swallowed, not
        // passed on to the general handling.
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CSearch>(hdr)->OnUi(hdr->msgId, msg, out);
        return 0;
    }
    return UiCtlInstanceProc<CSearch>(hdr, msg, out);
}
