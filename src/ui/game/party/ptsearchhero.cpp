// The hero and henchman pages: rows in the order they were added, each
// tagged while the character is in the own party.
#include <algorithm>

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclihero.h"
#include "const/consthero.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/party/ptsearch.h"
#include "ui/game/party/ptwindow.h"

namespace {

using P = FrameMarginsParams;

// Text with two parameters: the profession text goes in as the first, and the hero or henchman
// name as the second.
constexpr uint32_t TEXT_NAME = 1222;
constexpr uint32_t TEXT_IN_PARTY = 57760;
constexpr float ROW_HEIGHT = 24;
// The hero page makes one pass over the hero pool for each value in this inclusive range, so the
// range sets both the order of the first rows and which heroes get one then.
constexpr uint32_t PROFESSION_FIRST = 1;
constexpr uint32_t PROFESSION_LAST = 10;
// The two state values are separate bits of CRow::m_state, so a row can be in the party and
// selected at once (0x3).
constexpr uint32_t STATE_IN_PARTY = 0x1;
constexpr uint32_t STATE_SELECTED = 0x2;

// Used twice: CHeroPage::OnCreate registers the page for these codes, and PageProc sends exactly
// these codes to OnUi. A new case in OnUi is reached only if its code is listed here too.
constexpr uint32_t HERO_NOTIFICATIONS[] = {UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_ADDED, UI_MSG_HERO_DEACTIVATED,
                                           UI_MSG_PARTY_SET};
constexpr uint32_t HENCHMAN_NOTIFICATIONS[] = {UI_MSG_WATCH_AGENT_ADDED,     UI_MSG_WATCH_AGENT_REMOVED,
                                               UI_MSG_PARTY_SET,             UI_MSG_PARTY_HENCHMAN_ADD,
                                               UI_MSG_PARTY_HENCHMAN_REMOVE, UI_MSG_PARTY_HENCHMEN_CLEAR};

// ------------------------------------------------------------------- rows

class CRow : public CUiCtlInstance {
public:
    // The id comes through a pointer-sized slot, filled from the last argument AddRow gives the
    // list. All three children are made before the id is checked, so layout and colouring find
    // them even when the id is 0 or the hero has no record; such a row just keeps an empty name.
    void OnCreate(const void *msg) override {
        const uint32_t id = msg ? uint32_t(*static_cast<const uintptr_t *>(msg)) : 0;
        const FrameId frame = ThisFrame();
        const FrameId name = FrameCreate(frame, 0x80000, PT_SEARCH_ROW_CHILD_NAME, CtlTextProc, 0, u"Name");
        // Hidden at first to agree with m_state being 0; PT_SEARCH_ROW_MSG_IN_PARTY shows it
        // later.
        const FrameId tag =
            FrameCreate(frame, 0x80000 | FRAME_STYLE_HIDDEN, PT_SEARCH_ROW_CHILD_TAG, CtlTextProc, 0, u"InParty");
        CtlTextSetCodedText(tag, TextEncodeId(TEXT_IN_PARTY));
        const FrameId highlight = FrameCreate(frame, 0, PT_SEARCH_ROW_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        // The highlight covers the same area as the name and tag, so it gets a layer of its own
        // instead of sharing theirs.
        FrameSetLayer(highlight, -1);
        if (!id) {
            LogMsgA(2, "Party search: row without an id");
        } else if (m_hero) {
            const CharCliHeroData *data = CharCliHeroDataGet(id);
            if (!data) {
                LogMsgA(2, "Party search: hero %u has no data record", id);
            } else {
                const char16_t *profession =
                    GmProfessionGetText(data->profPrimary, data->profSecondary, int32_t(data->level));
                // std::copy takes a fixed HERO_NAME_CHARS characters and does not stop at a
                // terminator. The extra zeroed element keeps the text terminated when a name uses
                // them all.
                char16_t custom[HERO_NAME_CHARS + 1] = {};
                std::copy(data->name, data->name + HERO_NAME_CHARS, custom);
                // Works on the local copy, not on the hero's record, and runs before the test of
                // custom[0], so a name with nothing left after cleaning falls back to the hero's
                // standard name.
                if (TextCleanLiteral(custom))
                    LogMsgA(2, "Party search: reserved characters dropped from hero %u's name", id);
                // A custom name is passed as a literal string, the standard name as coded text.
                // Both fill the same second parameter, so the parameter kind must change together
                // with the value.
                const char16_t *text =
                    custom[0] ? TextEncode(TEXT_NAME, TEXT_PARAM_CODED1, profession, TEXT_PARAM_STR1 + 1, custom,
                                           TEXT_PARAM_NONE)
                              : TextEncode(TEXT_NAME, TEXT_PARAM_CODED1, profession, TEXT_PARAM_CODED1 + 1,
                                           TextEncodeId(ConstHeroGetClientData(id).nameId), TEXT_PARAM_NONE);
                CtlTextSetCodedText(name, text);
            }
        } else {
            const char16_t *agentName = CharCliAgentGetName(id);
            CtlTextSetCodedText(name, TextEncode(TEXT_NAME, TEXT_PARAM_CODED1, GmAgentGetLevelProfessionText(id, true),
                                                 TEXT_PARAM_CODED1 + 1, agentName ? agentName : u"",
                                                 TEXT_PARAM_NONE));
        }
        Colours();
    }
    // The parent gets 8 when bit 0 of flag is set and 7 otherwise. CListPage::OnNotify turns 8
    // into an activation and passes over 7.
    void OnMouseDown(const FrameMsgMouse *m) override {
        if (m->button == 0)
            FrameNotifyParent(ThisFrame(), (m->flag & 1) ? 8 : 7, 0, 0);
    }
    void OnMouseOver(const void *msg) override {
        FrameSendMsg(FrameGetChild(ThisFrame(), PT_SEARCH_ROW_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_HOVER, msg,
                     nullptr);
    }
    // For a row 200 wide and 24 high, the first two shrinks leave y 2 to 22, so the highlight is
    // 200 by 20. The next four leave x 4 to 196 and y 4 to 20, a 192 by 16 area for name and tag.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId frame = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsShrink(2, P::TOP, &m);
        FrameMarginsShrink(2, P::BOTTOM, &m);
        FrameMarginsPlaceSized(FrameGetChild(frame, PT_SEARCH_ROW_CHILD_HIGHLIGHT), P::FILL_H | P::FILL_V, &m,
                               m.x1 - m.x0, m.y1 - m.y0);
        FrameMarginsShrink(2, P::TOP, &m);
        FrameMarginsShrink(2, P::BOTTOM, &m);
        FrameMarginsShrink(4, P::LEFT, &m);
        FrameMarginsShrink(4, P::RIGHT, &m);
        const FrameId tag = FrameGetChild(frame, PT_SEARCH_ROW_CHILD_TAG);
        // The tag goes first because CONSUME_H takes its width out of the rectangle, and the name
        // then fills what is left. A hidden tag is skipped and the name gets the full width, so
        // showing or hiding the tag requires a new layout.
        if (FrameIsShown(tag)) {
            const FrameSize s = FrameGetPreferredSize(tag, 0, 0);
            FrameMarginsPlaceSized(tag, P::RIGHT | P::CENTER | P::CONSUME_H, &m, s.w, s.h);
        }
        FrameMarginsPlaceSized(FrameGetChild(frame, PT_SEARCH_ROW_CHILD_NAME), P::FILL_H | P::CENTER, &m, m.x1 - m.x0,
                               m.y1 - m.y0);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = ROW_HEIGHT;
    }

    // Derives every colour from m_state, so it has to run after each change to it. Party
    // membership dims the name, while the tag's colour depends on selection alone: with both bits
    // set, name and tag are both 0xFFB4B4B4.
    void Colours() {
        const bool selected = m_state & STATE_SELECTED, inParty = m_state & STATE_IN_PARTY;
        const uint32_t name = selected ? (inParty ? 0xFFB4B4B4 : 0xFFFFEAB8) : (inParty ? 0xFFA0A0A0 : 0xFFF0F0F0);
        const uint32_t tag = selected ? 0xFFB4B4B4 : 0xFFA0A0A0;
        FrameSendMsg(FrameGetChild(ThisFrame(), PT_SEARCH_ROW_CHILD_NAME), CTLTEXT_MSG_SET_COLOR, &name, nullptr);
        FrameSendMsg(FrameGetChild(ThisFrame(), PT_SEARCH_ROW_CHILD_TAG), CTLTEXT_MSG_SET_COLOR, &tag, nullptr);
        FrameSendMsg(FrameGetChild(ThisFrame(), PT_SEARCH_ROW_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                     FrameMsgFromValue(selected ? 1 : 0), nullptr);
    }

    uint32_t m_state = 0;
    // Tells whether the row's id is a hero id or an agent id. OnCreate reads it to choose the
    // lookup, so it must be set by the constructor.
    bool m_hero = false;
};

// UiCtlInstanceProc is given only a type, so the kind of row is carried by the type and stored in
// m_hero on construction.
template <bool HERO>
class CRowOf : public CRow {
public:
    CRowOf() { m_hero = HERO; }
};

// Row messages are caught by a range test from DESELECT to STATE, and everything else goes to the
// instance proc. A code inside that range without a case ends in default and never reaches the
// instance.
template <bool HERO>
int32_t RowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= PT_SEARCH_ROW_MSG_DESELECT && hdr->msgId <= PT_SEARCH_ROW_MSG_STATE) {
        // Without an instance behind the frame the message is dropped, and a STATE request leaves
        // the caller's value untouched.
        if (!hdr->param || !*hdr->param)
            return 0;
        CRow *row = UiCtlInstancePtr<CRow>(hdr);
        switch (hdr->msgId) {
        case PT_SEARCH_ROW_MSG_DESELECT:
        case PT_SEARCH_ROW_MSG_SELECT:
            row->m_state = hdr->msgId == PT_SEARCH_ROW_MSG_SELECT ? row->m_state | STATE_SELECTED
                                                                   : row->m_state & ~STATE_SELECTED;
            row->Colours();
            break;
        case PT_SEARCH_ROW_MSG_IN_PARTY: {
            const bool in = CtlMsgArg(msg) != 0;
            row->m_state = in ? row->m_state | STATE_IN_PARTY : row->m_state & ~STATE_IN_PARTY;
            row->Colours();
            const FrameId tag = FrameGetChild(row->ThisFrame(), PT_SEARCH_ROW_CHILD_TAG);
            // Layout is invalidated only when the tag's visibility really flips. During MarkAll, a
            // row that was not in the party and still is not causes no layout work.
            if (bool(FrameIsShown(tag)) != in) {
                FrameShow(tag, in ? 1 : 0);
                FrameInvalidateLayout(row->ThisFrame());
            }
            break;
        }
        case PT_SEARCH_ROW_MSG_STATE:
            if (out)
                *static_cast<uint32_t *>(out) = row->m_state;
            break;
        default:
            break;
        }
        return 0;
    }
    return UiCtlInstanceProc<CRowOf<HERO>>(hdr, msg, out);
}

// ------------------------------------------------------------------ pages

class CListPage : public CUiCtlInstance {
public:
    // Builds child 0, the view whose page is the selectable list. Derived pages must call this
    // before adding rows, since List() looks the list up through that child. The CtlViewChild is a
    // local, so its address is good only during the FrameCreate call.
    void OnCreate(const void *) override {
        const CtlViewChild page{0x1C000, CtlFrameListSelectProc, 0};
        const FrameId view =
            FrameCreate(ThisFrame(), 0x20000, 0, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), u"View");
        FramePushClass(view, UiCtlPanelProc, 0);
    }
    // Translates list notifications into page notifications for the parent. A selection passes on
    // the list's param1, and a cleared selection is reported as 0, which cannot be mistaken for a
    // row because AddRow refuses id 0.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != 0)
            return;
        // For an item notification, param1 is the address of the row's own notification, so the
        // code the row sent in OnMouseDown is read one level down.
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
            if (reinterpret_cast<const FrameMsgNotify *>(n->param1)->notifyCode == 8)
                FrameNotifyParent(ThisFrame(), PT_SEARCH_PAGE_NOTIFY_ACTIVATE, 0, 0);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
            FrameNotifyParent(ThisFrame(), PT_SEARCH_PAGE_NOTIFY_SELECT, n->param1, 0);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_CLEARED) {
            FrameNotifyParent(ThisFrame(), PT_SEARCH_PAGE_NOTIFY_SELECT, 0, 0);
        }
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameSetRect(FrameGetChild(ThisFrame(), 0), {0, 0}, {size->width, size->height});
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameSize s = FrameGetPreferredSize(FrameGetChild(ThisFrame(), 0), m->maxWidth, m->maxHeight);
        m->size[0] = s.w;
        m->size[1] = s.h;
    }

    FrameId List() const { return PtSearchPageGetList(ThisFrame()); }
    FrameId Row(uint32_t id) const { return id ? CtlFrameListGetItemFrameId(List(), int32_t(id)) : 0; }
    // Sets or clears the party tag of one row. An id without a row is not an error when what is
    // null; otherwise what names the kind of character in the log line.
    void Mark(uint32_t id, bool in, const char *what) {
        const FrameId row = Row(id);
        if (!row) {
            if (what)
                LogMsgA(2, "Party search: %s %u has no row", what, id);
            return;
        }
        FrameSendMsg(row, PT_SEARCH_ROW_MSG_IN_PARTY, FrameMsgFromValue(in ? 1 : 0), nullptr);
    }
    // Walks the list's child frames instead of ids, so it also clears rows whose character is no
    // longer in the party data.
    void UnmarkAll() {
        for (FrameId at = FrameGetRelation(List(), FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(List(), FRAME_RELATION_NEXT_CHILD, at))
            FrameSendMsg(at, PT_SEARCH_ROW_MSG_IN_PARTY, FrameMsgFromValue(0), nullptr);
    }
    // The id is passed twice: as the item code, by which Row() finds the row again, and as the
    // creation parameter that CRow::OnCreate reads. Refusing 0 and duplicates keeps that lookup
    // unambiguous.
    void AddRow(uint32_t id, FrameProc proc) {
        if (!id || Row(id)) {
            LogMsgA(2, "Party search: row %u refused (none or twice)", id);
            return;
        }
        CtlFrameListAddItem(List(), 0, int32_t(id), proc, id);
    }
};

class CHeroPage : public CListPage {
public:
    void OnCreate(const void *msg) override {
        CListPage::OnCreate(msg);
        // Groups the first rows by profession, keeping pool order inside each group. With pool
        // professions 3, 1, 3 the second hero comes first, then the first and the third. The
        // cursor restarts at 0 for each pass.
        for (uint32_t profession = PROFESSION_FIRST; profession <= PROFESSION_LAST; ++profession) {
            uint32_t cursor = 0;
            while (const CharCliHeroData *hero = CharCliHeroPoolEnum(&cursor))
                if (hero->profPrimary == profession)
                    AddRow(hero->hero, PtSearchHeroProc);
        }
        // Has to follow the row loop, because Mark only reaches rows that already exist.
        MarkAll();
        for (uint32_t code : HERO_NOTIFICATIONS)
            FrameRegisterMsg(ThisFrame(), code);
    }
    // Rebuilds the tags from scratch: clearing first is what removes the tag from heroes who have
    // left.
    void MarkAll() {
        UnmarkAll();
        uint32_t cursor = 0;
        // Heroes of a profession outside 1-10 have no row.
        while (const CharCliHeroActive *hero = CharCliHeroEnum(&cursor))
            Mark(hero->hero, true, nullptr);
    }
    // The message's first word is the hero id. A null message gives 0, for which Row() finds
    // nothing, so the single-hero cases do nothing, while PARTY_SET still refreshes every row.
    void OnUi(uint32_t msgId, const void *msg) {
        const uint32_t hero = msg ? *static_cast<const uint32_t *>(msg) : 0;
        switch (msgId) {
        case UI_MSG_HERO_ACTIVATED:
            Mark(hero, true, nullptr);
            break;
        case UI_MSG_HERO_DEACTIVATED:
            Mark(hero, false, nullptr);
            break;
        // The row is looked up first so that a repeated notice passes quietly instead of being
        // logged as refused by AddRow.
        case UI_MSG_HERO_ADDED:
            if (hero && !Row(hero))
                AddRow(hero, PtSearchHeroProc);
            break;
        case UI_MSG_PARTY_SET:
            MarkAll();
            break;
        default:
            break;
        }
    }
};

// Rows follow the watch list and are keyed by agent id, while the tags follow the henchmen of
// party 0. The two change through separate notifications.
class CHenchmanPage : public CListPage {
public:
    void OnCreate(const void *msg) override {
        CListPage::OnCreate(msg);
        uint32_t index = 0;
        while (const uint32_t agent = CharCliWatchListEnum(&index))
            AddRow(agent, PtSearchHenchmanProc);
        MarkAll();
        for (uint32_t code : HENCHMAN_NOTIFICATIONS)
            FrameRegisterMsg(ThisFrame(), code);
    }
    void MarkAll() {
        UnmarkAll();
        // The index runs up until the lookup returns null, which ends the party's henchman list.
        for (uint32_t i = 0; const PartyHenchman *h = PartyCliPartyGetHenchman(0, i); ++i)
            Mark(h->agentId, true, nullptr);
    }
    void OnUi(uint32_t msgId, const void *msg) {
        if (!msg)
            return;
        // Only the henchman join leads with a pointer-sized pair.
        const auto *words = static_cast<const uint32_t *>(msg);
        switch (msgId) {
        case UI_MSG_WATCH_AGENT_ADDED:
            AddRow(words[0], PtSearchHenchmanProc);
            break;
        case UI_MSG_WATCH_AGENT_REMOVED:
            if (const FrameId row = Row(words[0])) {
                // The list hands a leaving row's selection on before it goes.
                FrameNotifyParent(row, 6, 0, 0);
                FrameDestroy(row);
            }
            else
                LogMsgA(2, "Party search: henchman %u left without a row", words[0]);
            break;
        case UI_MSG_PARTY_SET:
            MarkAll();
            break;
        // The pair holds a party number and a pointer to the henchman. Where pointers are 8 bytes,
        // words[1] would still lie inside pair[0], so the message has to be read as uintptr_t.
        case UI_MSG_PARTY_HENCHMAN_ADD: {
            const auto *pair = static_cast<const uintptr_t *>(msg);
            if (uint32_t(pair[0]) == 0 && pair[1])
                Mark(reinterpret_cast<const PartyHenchman *>(pair[1])->agentId, true, nullptr);
            break;
        }
        // Here the words are the party number and the agent id; parties other than 0 do not touch
        // the tags.
        case UI_MSG_PARTY_HENCHMAN_REMOVE:
            if (words[0] == 0)
                Mark(words[1], false, nullptr);
            break;
        case UI_MSG_PARTY_HENCHMEN_CLEAR:
            if (words[0] == 0)
                UnmarkAll();
            break;
        default:
            break;
        }
    }
};

template <class T, size_t N>
int32_t PageProc(const FrameMsgHdr *hdr, const void *msg, void *out, const uint32_t (&notices)[N]) {
    // Stays null during creation, when no instance exists yet, and whenever the frame's slot is
    // empty. Each use below therefore checks it.
    T *page = hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE ? UiCtlInstancePtr<T>(hdr) : nullptr;
    if (hdr->msgId == PT_SEARCH_PAGE_MSG_SELECTION) {
        if (!out) {
            LogMsgA(2, "Party search: selection asked without an answer");
            return 0;
        }
        // The selected item code is the id given to AddRow. The answer is 0 when there is no page
        // or nothing is selected.
        int32_t code = 0;
        *static_cast<uint32_t *>(out) = page && CtlFrameListGetSelection(page->List(), &code) ? uint32_t(code) : 0;
        return 0;
    }
    if (hdr->msgId == PT_SEARCH_PAGE_MSG_OWN_SIZE || hdr->msgId == PT_SEARCH_PAGE_MSG_FILTER)
        return 0;
    // Registered notices end here and are not passed to the instance proc, even when there is no
    // page to receive them.
    for (uint32_t code : notices) {
        if (code == hdr->msgId) {
            if (page)
                page->OnUi(hdr->msgId, msg);
            return 0;
        }
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

}  // namespace

// Returns 0 when the page has no view as child 0. The list is looked up on each call, not stored.
FrameId PtSearchPageGetList(FrameId page) {
    const FrameId view = FrameGetChild(page, 0);
    return view ? CtlViewGetPage(view) : 0;
}

int32_t PtSearchHeroProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RowProc<true>(hdr, msg, out);
}

int32_t PtSearchHenchmanProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return RowProc<false>(hdr, msg, out);
}

// The array passed here must be the one the page registers in OnCreate, or notices would arrive
// without reaching OnUi.
int32_t PtSearchHeroListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageProc<CHeroPage>(hdr, msg, out, HERO_NOTIFICATIONS);
}

int32_t PtSearchHenchmanListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageProc<CHenchmanPage>(hdr, msg, out, HENCHMAN_NOTIFICATIONS);
}
