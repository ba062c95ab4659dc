/*
 * Shows tournaments as a list of selectable entries with a detail panel below.
 * AtnTournamentListProc receives the outside messages and refills the list from the client's
 * tournament records or updates the registered marks. An entry's child code is its tournament id,
 * which ties frames to records throughout. A selection comes back through
 * CAtnTournamentList::OnNotify, which points the detail panel at the tournament and tells the
 * parent. The panel needs its id before a refresh can draw anything, and a refill leaves marks
 * alone, so a marks message has to follow it for new entries.
 */
#include <algorithm>
#include <vector>

#include "base/rtl/rtllog.h"
#include "const/programmer/constaccount.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/autotourn/atnmain.h"
#include "ui/game/autotourn/atntournament.h"
#include "ui/game/controls/gmctlselection.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_REGISTERED = 65453;
constexpr uint32_t TEXT_FEE = 63452;
constexpr uint32_t TEXT_TICKETS = 69946;
constexpr float ENTRY_HEIGHT = 32.0f;

// Null leaves the line empty.
void SetCoded(FrameId text, const char16_t *coded) {
    // Text id 0 stands in for null, so neither branch below passes a null string on.
    if (!coded)
        coded = TextEncodeId(0);
    // The title is created with AtnDetailTextProc and the other lines with AtnDetailTextMlProc.
    // The two kinds of control take their text by different calls, so the child code decides which
    // one is used.
    if (FrameGetChildCode(text) != ATN_DETAIL_TITLE)
        FrameSendMsg(text, CTLTEXTML_MSG_SET_CODED_TEXT, coded, nullptr);
    else
        CtlTextSetCodedText(text, coded);
}

// ------------------------------------------------------------------ entry
class CAtnEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId title = FrameCreate(id, 0x20300, ATN_ENTRY_CHILD_TITLE, CtlTextProc, 0, u"Title");
        FrameSendMsg(title, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(0x40), nullptr);
        const FrameId highlight = FrameCreate(id, 0, ATN_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, u"Highlight");
        // The highlight covers the area the title lies in and is created after it, so it gets a
        // layer of its own.
        FrameSetLayer(highlight, -1);
        // Gives the title its unselected colour before any selection message arrives.
        SetSelected(false);
    }
    // Only button 0 counts. Bit 0 of the flag turns notification 7 into 9, and
    // CAtnTournamentList::OnNotify looks for that 9 inside the item notification to send 6 to its
    // own parent.
    void OnMouseDown(const FrameMsgMouse *msg) override {
        if (msg->button == 0)
            FrameNotifyParent(ThisFrame(), (msg->flag & 1) ? 9 : 7, 0, 0);
    }
    void OnMouseOver(const void *msg) override {
        FrameSendMsg(FrameGetChild(ThisFrame(), ATN_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_HOVER, msg, nullptr);
    }
    // Works inward from the full entry. At the measured height of 32 the highlight gets 28 (2 off
    // top and bottom), and the title and mark get 24 after a second 2 on both sides. The highlight
    // must be placed before the second shrink, or it would be no taller than the text.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsShrink(2, P::TOP, &m);
        FrameMarginsShrink(2, P::BOTTOM, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, ATN_ENTRY_CHILD_HIGHLIGHT), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0,
                               m.y1 - m.y0);
        FrameMarginsShrink(2, P::TOP, &m);
        FrameMarginsShrink(2, P::BOTTOM, &m);
        FrameMarginsShrink(4, P::LEFT, &m);
        FrameMarginsShrink(4, P::RIGHT, &m);
        // The mark exists only while the tournament is registered. It is placed first and consumes
        // its width from the right, so the title fills what is left instead of running under it.
        if (const FrameId mark = FrameGetChild(id, ATN_ENTRY_CHILD_MARK)) {
            FrameMarginsPlaceSized(mark, P::RIGHT | P::FILL_V | P::CONSUME_H, &m);
            FrameMarginsShrink(2, P::RIGHT, &m);
        }
        FrameMarginsPlaceSized(FrameGetChild(id, ATN_ENTRY_CHILD_TITLE), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0,
                               m.y1 - m.y0);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = ENTRY_HEIGHT;
    }
    // Title colour and highlight state change together here, so the two cannot disagree. Both
    // selection messages in AtnTournamentEntryProc end up in this method.
    void SetSelected(bool on) {
        const FrameId id = ThisFrame();
        const uint32_t color = on ? 0xFFFFEAB8 : 0xFFF0F0F0;
        FrameSendMsg(FrameGetChild(id, ATN_ENTRY_CHILD_TITLE), CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        FrameSendMsg(FrameGetChild(id, ATN_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                     FrameMsgFromValue(on ? 1 : 0), nullptr);
    }
    // A null record leaves the current id and title in place. Refill calls this for existing
    // entries as well as new ones, so a changed title is picked up without recreating the frame.
    void Set(const MissionCliTournament *t) {
        if (!t)
            return;
        AtnTournament rec;
        AtnTournamentFrom(*t, &rec);
        m_id = rec.id;
        CtlTextSetCodedText(FrameGetChild(ThisFrame(), ATN_ENTRY_CHILD_TITLE), AtnTournamentTitle(rec));
    }
    // The mark child itself is the stored state: present means registered. Repeating the same
    // value therefore does nothing, and layout is invalidated only when the mark appears or goes,
    // since that changes the room left for the title.
    void SetRegistered(bool on) {
        const FrameId id = ThisFrame();
        const FrameId mark = FrameGetChild(id, ATN_ENTRY_CHILD_MARK);
        if (on && !mark) {
            const FrameId text = FrameCreate(id, 0x20300, ATN_ENTRY_CHILD_MARK, CtlTextProc, 0, u"Registered");
            CtlTextSetCodedText(text, TextEncodeId(TEXT_REGISTERED));
            FrameInvalidateLayout(id);
        } else if (!on && mark) {
            FrameDestroy(mark);
            FrameInvalidateLayout(id);
        }
    }

    uint32_t m_id = 0;
};

// ----------------------------------------------------------------- detail
class CAtnDetail : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        for (const int32_t code :
             {ATN_DETAIL_DESCRIPTION, ATN_DETAIL_FEE, ATN_DETAIL_TICKETS, ATN_DETAIL_TYPE, ATN_DETAIL_TIME})
            FrameCreate(id, 0x300, code, AtnDetailTextMlProc, 0, nullptr);
        FrameCreate(id, 0x300, ATN_DETAIL_TITLE, AtnDetailTextProc, 0, u"Title");
    }
    // Stacks the lines from the top in the order title, description, time, type, fee, tickets.
    // Hidden lines take no space, and the description is followed by a gap of one font height.
    // OnMeasure has to count the same lines and the same gap, or the panel's height will not fit
    // its content.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        const uint32_t place = P::TOP | P::FILL_H | P::CONSUME_V;
        FrameMarginsPlaceSized(FrameGetChild(id, ATN_DETAIL_TITLE), place, &m);
        const FrameId description = FrameGetChild(id, ATN_DETAIL_DESCRIPTION);
        if (FrameIsShown(description)) {
            FrameMarginsPlaceSized(description, place, &m);
            FrameMarginsShrink(FrameGetFontHeight(id), P::TOP, &m);
        }
        for (const int32_t code : {ATN_DETAIL_TIME, ATN_DETAIL_TYPE, ATN_DETAIL_FEE, ATN_DETAIL_TICKETS}) {
            const FrameId line = FrameGetChild(id, code);
            if (FrameIsShown(line))
                FrameMarginsPlaceSized(line, place, &m);
        }
    }
    // Sums the preferred heights of the shown lines. With a title of 20, a description of 40, a
    // font height of 14, three further lines of 16 and the fee hidden, the result is 20 + 40 + 14
    // + 48 = 122.
    void OnMeasure(const FrameMsgMeasure *msg) override {
        const FrameId id = ThisFrame();
        float h = 0;
        for (const int32_t code : {ATN_DETAIL_TITLE, ATN_DETAIL_DESCRIPTION, ATN_DETAIL_TIME, ATN_DETAIL_TYPE,
                                   ATN_DETAIL_FEE, ATN_DETAIL_TICKETS}) {
            const FrameId line = FrameGetChild(id, code);
            if (!FrameIsShown(line))
                continue;
            h += FrameGetPreferredSize(line, msg->maxWidth, 0).h;
            if (code == ATN_DETAIL_DESCRIPTION)
                h += FrameGetFontHeight(id);
        }
        msg->size[0] = msg->maxWidth;
        msg->size[1] = h;
    }

    // Tournament to draw, set by ATN_DETAIL_MSG_SET. At 0 a refresh does nothing.
    uint32_t m_id = 0;
};

// ------------------------------------------------------------------- list
class CAtnTournamentList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, 0x300, ATN_TLIST_CHILD_DETAIL, AtnTournamentDetailProc, 0, u"Detail");
        const CtlViewChild page{0x18000, CtlFrameListSelectProc, 0};
        const FrameId view = FrameCreate(id, 0x20000, ATN_TLIST_CHILD_VIEW, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), u"View");
        FramePushClass(view, UiCtlPanelProc, 0);
        // Entries() finds the page through the view, so the sort function can be set only once the
        // view exists.
        CtlFrameListSetSortFunc(Entries(), AtnTournamentCompare);
    }
    FrameId Entries() const { return CtlViewGetPage(FrameGetChild(ThisFrame(), ATN_TLIST_CHILD_VIEW)); }
    FrameId Detail() const { return FrameGetChild(ThisFrame(), ATN_TLIST_CHILD_DETAIL); }
    void Refill();
    void Marks();
    // An id that no longer resolves is treated as 0. The detail must get the id before the
    // refresh, because the refresh draws whatever id it holds. With 0 the detail is left as it
    // was, but the parent still gets notification 7, with 0 as its value.
    void AtnTournamentListSelect(uint32_t tournament) {
        m_selected = tournament && MissionCliTournamentGet(tournament) ? tournament : 0;
        if (m_selected) {
            FrameSendMsg(Detail(), ATN_DETAIL_MSG_SET, FrameMsgFromValue(int32_t(m_selected)), nullptr);
            FrameSendMsg(Detail(), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        }
        FrameNotifyParent(ThisFrame(), 7, intptr_t(m_selected), 0);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != ATN_TLIST_CHILD_VIEW)
            return;
        // For item notifications param1 is a pointer to the entry's own notification, hence the
        // null check before it is read.
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
            if (reinterpret_cast<const FrameMsgNotify *>(n->param1)->notifyCode == 9)
                FrameNotifyParent(ThisFrame(), 6, 0, 0);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_CLEARED) {
            m_selected = 0;
            FrameNotifyParent(ThisFrame(), 7, 0, 0);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // Here param1 is the item's code, which Refill sets to the tournament id.
            AtnTournamentListSelect(uint32_t(n->param1));
        }
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect m{0, 0, size->width, size->height};
        const FrameId detail = Detail();
        const FrameSize ds = FrameGetPreferredSize(detail, size->width, 0);
        // The detail is shown only if it needs at most half the height, so the list keeps at least
        // about the other half. At height 400 and font height 14, a detail of 180 leaves the list
        // 400 - 180 - 14 = 206; a detail of 220 is hidden and the list gets all 400.
        if (ds.h <= size->height / 2) {
            FrameShow(detail, 1);
            FrameMarginsPlaceSized(detail, P::BOTTOM | P::FILL_H | P::CONSUME_V, &m, size->width, ds.h);
            FrameMarginsShrink(FrameGetFontHeight(ThisFrame()), P::BOTTOM, &m);
        } else {
            FrameShow(detail, 0);
        }
        FrameMarginsPlaceSized(FrameGetChild(ThisFrame(), ATN_TLIST_CHILD_VIEW), P::FILL_H | P::FILL_V, &m,
                               m.x1 - m.x0, m.y1 - m.y0);
    }

    // Selected tournament id, 0 for none.
    uint32_t m_selected = 0;
};

// Brings the list in line with the client's records by removing, adding and updating entries
// instead of rebuilding it. Entries that stay keep their frames, and with them their selection
// look and registered mark.
void CAtnTournamentList::Refill() {
    const FrameId list = Entries();
    const uint32_t n = MissionCliTournamentGetCount();
    // Without records there is nothing to compare, and the detail is not refreshed.
    if (!n) {
        FrameSendMsg(list, 70, nullptr, nullptr);
        return;
    }
    std::vector<const MissionCliTournament *> all;
    uint32_t cursor = 0;
    while (const MissionCliTournament *t = MissionCliTournamentIterate(&cursor))
        all.push_back(t);
    // The order by id serves the binary search below, which needs sorted ids. The order on screen
    // comes from AtnTournamentCompare.
    std::sort(all.begin(), all.end(), [](const auto *a, const auto *b) { return a->id < b->id; });
    std::vector<uint32_t> ids;
    for (const MissionCliTournament *t : all)
        ids.push_back(t->id);
    auto exists = [&](uint32_t id) { return std::binary_search(ids.begin(), ids.end(), id); };
    // Taken before entries are removed or added, because it records whether the list had anything
    // in it when the refill began.
    const bool wasEmpty = CtlFrameListIsEmpty(list);
    for (FrameId e = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); e;) {
        // The next sibling is fetched before message 72 goes out for this entry, since the entry
        // may not survive it.
        const FrameId next = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, e);
        if (!exists(uint32_t(FrameGetChildCode(e))))
            FrameSendMsg(list, 72, FrameMsgFromValue(FrameGetChildCode(e)), nullptr);
        e = next;
    }
    for (const MissionCliTournament *t : all) {
        FrameId entry = CtlFrameListGetItemFrameId(list, int32_t(t->id));
        if (!entry) {
            entry = CtlFrameListAddItem(list, 0, int32_t(t->id), AtnTournamentEntryProc, 0);
        }
        // Sent to old and new entries alike; a new one has no title until this arrives.
        FrameSendMsg(entry, ATN_ENTRY_MSG_SET, t, nullptr);
    }
    // The first entry is selected only when the list began empty, so a later refill does not move
    // an existing selection. First means first in the list's own order, not the lowest id.
    if (wasEmpty) {
        FrameId first = 0;
        int32_t code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
        if (first)
            CtlFrameListSelectItem(list, code);
    }
    // The selected tournament's data may have changed while its id stayed the same, so the detail
    // is redrawn too.
    FrameSendMsg(Detail(), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
}

// Asks for the registration of each entry by its child code and sends 1 or 0. Entries whose state
// is unchanged ignore it, so this can be run after every change. It must run after Refill for
// newly added entries to get a mark.
void CAtnTournamentList::Marks() {
    const FrameId list = Entries();
    for (FrameId e = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); e;
         e = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, e))
        FrameSendMsg(e, ATN_ENTRY_MSG_REGISTERED,
                     FrameMsgFromValue(AtnIsRegistered(uint32_t(FrameGetChildCode(e))) ? 1 : 0), nullptr);
}

}  // namespace

// Returns 1 if a starts later than b and 0 otherwise, never a negative value. Equal start times,
// or a record that can no longer be found, fall back to the ids: with the same start, id 7 against
// id 5 gives 1 and the reverse gives 0. The fallback keeps ties in a fixed order.
int32_t AtnTournamentCompare(FrameId a, FrameId b) {
    const uint32_t ia = uint32_t(FrameGetChildCode(a)), ib = uint32_t(FrameGetChildCode(b));
    const MissionCliTournament *ta = MissionCliTournamentGet(ia);
    const MissionCliTournament *tb = MissionCliTournamentGet(ib);
    if (ta && tb && ta->startSeconds != tb->startSeconds)
        return ta->startSeconds > tb->startSeconds ? 1 : 0;
    return ia > ib ? 1 : 0;
}

// Writes the record's texts into the detail frame's children. If the record is gone, the old texts
// stay and only a log line is written.
void AtnTournamentDetailUpdate(FrameId detail, uint32_t tournamentId) {
    AtnTournament t{};
    if (!AtnTournamentRead(tournamentId, &t)) {
        LogMsgA(2, "Tournament detail: tournament %u is gone", tournamentId);
        return;
    }
    auto child = [&](int32_t code) { return FrameGetChild(detail, code); };
    // A fee of 0 hides the line, and its old text is then left alone because nobody sees it.
    FrameShow(child(ATN_DETAIL_FEE), t.fee ? 1 : 0);
    if (t.fee)
        SetCoded(child(ATN_DETAIL_FEE), TextEncode(TEXT_FEE, TEXT_PARAM_NUM1, t.fee, TEXT_PARAM_NONE));
    uint32_t ticketName = ATN_TEXT_NONE;
    // The range check comes before the name lookup. An unknown type still shows the ticket line
    // with its count, using ATN_TEXT_NONE as the name.
    if (t.ticketType < TOURNAMENT_TICKETS)
        ticketName = ConstTournamentGetTicketNameId(t.ticketType);
    else
        LogMsgA(2, "Tournament %u has unknown ticket type %u", t.id, t.ticketType);
    SetCoded(child(ATN_DETAIL_TICKETS), TextEncode(TEXT_TICKETS, TEXT_PARAM_NUM1, t.ticketCount, TEXT_PARAM_CODED1,
                                                   TextEncodeId(ticketName), TEXT_PARAM_NONE));
    const bool described = t.descriptionTextId != ATN_TEXT_NONE;
    FrameShow(child(ATN_DETAIL_DESCRIPTION), described ? 1 : 0);
    if (described)
        SetCoded(child(ATN_DETAIL_DESCRIPTION), AtnTournamentDescription(t));
    SetCoded(child(ATN_DETAIL_TITLE), AtnTournamentTitle(t));
    SetCoded(child(ATN_DETAIL_TYPE), AtnTournamentTypeText(t));
    SetCoded(child(ATN_DETAIL_TIME), AtnTournamentTimeText(t));
    // Lines may have been shown, hidden or changed in height, so the panel's size has to be
    // measured again as well as its children placed again.
    FrameInvalidateSize(detail);
    FrameInvalidateLayout(detail);
}

namespace {

// Lets the base control answer first and then adds 2 to the lower and upper insets it reported, so
// base insets of 1 and 1 become 3 and 3. Other messages pass through unchanged.
int32_t InsetText(FrameProc base, const FrameMsgHdr *hdr, const void *msg, void *out) {
    const int32_t result = base(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_GET_INSETS && out) {
        auto *insets = static_cast<FrameRect *>(out);
        insets->y0 += 2;
        insets->y1 += 2;
    }
    return result;
}

}  // namespace

// A frame procedure has no room for a base argument, so each base control needs its own small
// wrapper.
int32_t AtnDetailTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return InsetText(CtlTextProc, hdr, msg, out);
}

int32_t AtnDetailTextMlProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return InsetText(CtlTextMlProc, hdr, msg, out);
}

int32_t AtnTournamentEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // hdr->param points to the slot holding the instance. While that slot is empty, the custom
    // messages below are swallowed with 0 instead of reaching an object that does not exist.
    const bool live = hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE;
    switch (hdr->msgId) {
    case ATN_ENTRY_MSG_UNSELECTED:
    case ATN_ENTRY_MSG_SELECTED:
        if (live)
            UiCtlInstancePtr<CAtnEntry>(hdr)->SetSelected(hdr->msgId == ATN_ENTRY_MSG_SELECTED);
        return 0;
    case ATN_ENTRY_MSG_SET:
        if (live)
            UiCtlInstancePtr<CAtnEntry>(hdr)->Set(static_cast<const MissionCliTournament *>(msg));
        return 0;
    case ATN_ENTRY_MSG_REGISTERED:
        if (live)
            UiCtlInstancePtr<CAtnEntry>(hdr)->SetRegistered(FrameMsgValue(msg) != 0);
        return 0;
    default:
        return UiCtlInstanceProc<CAtnEntry>(hdr, msg, out);
    }
}

int32_t AtnTournamentDetailProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const bool live = hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE;
    switch (hdr->msgId) {
    // Stores the id without drawing; the sender follows with ATN_DETAIL_MSG_REFRESH when the texts
    // should change.
    case ATN_DETAIL_MSG_SET:
        if (live)
            UiCtlInstancePtr<CAtnDetail>(hdr)->m_id = uint32_t(FrameMsgValue(msg));
        return 0;
    case ATN_DETAIL_MSG_REFRESH:
        if (live && UiCtlInstancePtr<CAtnDetail>(hdr)->m_id)
            AtnTournamentDetailUpdate(hdr->frameId, UiCtlInstancePtr<CAtnDetail>(hdr)->m_id);
        return 0;
    default:
        return UiCtlInstanceProc<CAtnDetail>(hdr, msg, out);
    }
}

int32_t AtnTournamentListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const bool live = hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE;
    switch (hdr->msgId) {
    case ATN_LIST_MSG_REFILL:
        if (live)
            UiCtlInstancePtr<CAtnTournamentList>(hdr)->Refill();
        return 0;
    case ATN_LIST_MSG_MARKS:
        if (live)
            UiCtlInstancePtr<CAtnTournamentList>(hdr)->Marks();
        return 0;
    default:
        return UiCtlInstanceProc<CAtnTournamentList>(hdr, msg, out);
    }
}
