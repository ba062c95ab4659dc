/*
 * Turns the parties of one tournament instance into rows grouped by category. A refresh reads the
 * tournament's state, collects the parties into a vector, has a planning function choose order and
 * pairing as indices into that vector, and sends each row as a record through a category frame to
 * a row frame. The Proc functions at the end receive these messages and drop them while a frame
 * has no object. Records point into the refresh's local vector, so a receiver must use them during
 * the message and keep no pointer.
 */
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/autotourn/atnviewparties.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

// Two opponents that both have this status are no longer kept together as a pair.
constexpr uint32_t STATUS_BOTH_OUT = 5;
constexpr uint32_t ART_BAND = 294240;
constexpr float ROW_HEIGHT = 32.0f;
// Indexed by party status 0 to 13, where 0 and 11 have no text. Read it through
// AtnPartyStatusText(), which checks the range.
constexpr uint32_t s_statusText[14] = {ATN_TEXT_NONE, 61760, 61761, 61762, 61763, 63121, 63126,
                                       61764,         61765, 63123, 63122, ATN_TEXT_NONE, 63125, 63247};

// Gives the preference flag that remembers whether a category is collapsed. PREF_FLAGS stands for
// no flag, as for category 0 and for the initial 3.
uint32_t CategoryPref(uint32_t category) {
    return category == 1 ? 0 : category == 2 ? 1 : PREF_FLAGS;
}

// The tooltip's payload is the encoded text itself, with its size in bytes and the closing zero
// included: three code units give (3 + 1) * 2 = 8.
void SetTip(FrameId frame, uint32_t textId) {
    const char16_t *coded = TextEncodeId(textId);
    uint32_t chars = 0;
    while (coded[chars])
        ++chars;
    FrameSetTooltip(frame, 0x1000, UiTipProc, coded, (chars + 1) * sizeof(char16_t));
    FrameSetTooltipPlacement(frame, 10, 3, {0, 0});
}

// ------------------------------------------------------------------- row
class CAtnPartyRow : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, FRAME_MOUSE_DEFAULT);
        FrameCreate(id, 0xa0000, ATN_ROW_NAME, CtlTextProc, 0, u"Name");
        for (const int32_t code : {ATN_ROW_POSITION, ATN_ROW_RECORD, ATN_ROW_SCORE, ATN_ROW_STATUS})
            FrameCreate(id, 0xa4000, code, CtlTextProc, 0, nullptr);
    }
    void Set(const AtnRowRecord &r);
    // The first row of a pair paints the band over both rows; the frame
    // system clips content to its frame, so the second row paints its own
    // half in the pair's colour.
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        // Kinds 0 and 1 are the two rows of one pair, 2 and 3 those of the next, so neighbouring
        // pairs differ in color. Anything higher has no band.
        if (m_kind > 3)
            return;
        const FrameId id = ThisFrame();
        const FrameRect &c = paint->client;
        const bool first = m_kind == 0 || m_kind == 2;
        if (paint->layers & 1u) {
            const uint32_t color = m_kind < 2 ? ATN_ROW_BAND_STRONG : ATN_ROW_BAND_FAINT;
            // In the first row the band reaches one row height past y0: with c.y0 = 32 and c.y1 =
            // 64 it runs from 2 * 32 - 64 = 0 to 64. The second row's band stops at its own y0.
            const FrameRect band{c.x0 + 4, first ? 2 * c.y0 - c.y1 : c.y0, c.x1 - 4, c.y1};
            // Made anew on each paint of this layer, so the handle has to be closed below or every
            // repaint would leave one behind.
            HGrMaterial solid = GrMaterialCreateSolidColor(&color);
            FrameContentAddMaterial(id, &band, solid, {1, 1}, {0, 0}, 0, nullptr);
            GrMaterialClose(solid);
        }
        if (first && (paint->layers & 4u)) {
            const FrameRect &k = paint->frame;
            // Centred on y0, the edge the two rows share, and 3 short of the full height at either
            // end: y0 = 32 and y1 = 64 give 3 to 61.
            const FrameRect piece{k.x0, 2 * k.y0 - (k.y1 - 3), k.x0 + 48, k.y1 - 3};
            char16_t path[3];
            BuildArchiveFilePath(ART_BAND, path);
            FrameContentAddArt(id, &piece, path, {64, 64}, {16, 0}, {48, 64}, 7, 0, 2, nullptr);
        }
    }
    // A paired row gives up 4 at its outer edge, y1 for the first and y0 for the second, which
    // moves the texts of a pair closer together. Unpaired rows get only the left inset.
    void OnGetInsets(FrameRect *insets) override {
        insets->x0 += 11;
        if (m_kind == 0 || m_kind == 2)
            insets->y1 += 4;
        else if (m_kind == 1 || m_kind == 3)
            insets->y0 += 4;
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        for (const uint32_t side : {P::TOP, P::BOTTOM, P::LEFT, P::RIGHT})
            FrameMarginsShrink(4, side, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, ATN_ROW_POSITION), P::LEFT | P::FILL_V | P::CONSUME_H, &m, 40,
                               m.y1 - m.y0);
        // Placed from the right edge inwards, so the row reads position, name, score, record,
        // status. The widths and the gap of 2 match CAtnPartyListHeader::OnLayout(); change both
        // together to keep the headings over their columns.
        const struct {
            int32_t code;
            float width;
        } right[] = {{ATN_ROW_STATUS, 100}, {ATN_ROW_RECORD, 80}, {ATN_ROW_SCORE, 80}};
        for (const auto &r : right) {
            FrameMarginsPlaceSized(FrameGetChild(id, r.code), P::RIGHT | P::FILL_V | P::CONSUME_H, &m, r.width,
                                   m.y1 - m.y0);
            FrameMarginsShrink(2, P::RIGHT, &m);
        }
        // The name takes what is left. A width of 500 loses 8 to the borders, 40 to the position
        // and 266 to the right-hand columns with their gaps, which leaves 186.
        FrameMarginsPlaceSized(FrameGetChild(id, ATN_ROW_NAME), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0, m.y1 - m.y0);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = ROW_HEIGHT;
    }

    // Lies above 3, so a row paints no band before its first ATN_ROW_MSG_SET.
    uint32_t m_kind = 5;
};

// Fills the texts from the record and keeps nothing of it but the kind, so the party may go away
// once the call returns.
void CAtnPartyRow::Set(const AtnRowRecord &r) {
    const FrameId id = ThisFrame();
    m_kind = r.kind;
    // Category 2 of a running tournament is greyed; once the state is no longer running, the same
    // category gets the normal color.
    const uint32_t color = r.state == ATN_STATE_RUNNING && r.category == 2 ? ATN_COLOR_GREY : ATN_COLOR_TEXT;
    // Both loops here rely on consecutive child codes, with the name first and the status last.
    for (int32_t code = ATN_ROW_NAME; code <= ATN_ROW_STATUS; ++code)
        FrameSendMsg(FrameGetChild(id, code), CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    const AtnParty &p = *r.party;
    CtlTextSetCodedText(FrameGetChild(id, ATN_ROW_NAME), AtnPartyNameText(p, r.state));
    // In state 0 a row shows the name only; AtnPartyListRefresh() hides the column headings in
    // that state too.
    const bool shown = r.state != 0;
    for (int32_t code = ATN_ROW_POSITION; code <= ATN_ROW_STATUS; ++code)
        FrameShow(FrameGetChild(id, code), shown ? 1 : 0);
    if (shown) {
        CtlTextSetCodedText(FrameGetChild(id, ATN_ROW_POSITION),
                            p.position ? TextEncode(4, TEXT_PARAM_NUM1, p.position, TEXT_PARAM_NONE)
                                       : TextEncodeId(63455));
        // A party carries separate figures for each group. Category 1 reads the first set, the
        // others the second.
        const uint32_t *stats = r.category == 1 ? p.group1 : p.group2;
        CtlTextSetCodedText(FrameGetChild(id, ATN_ROW_RECORD),
                            TextEncode(59857, TEXT_PARAM_NUM1, stats[3] + stats[0], uint32_t(TEXT_PARAM_NUM1 + 1),
                                       stats[1], uint32_t(TEXT_PARAM_NUM1 + 2), stats[2], TEXT_PARAM_NONE));
        // Pads to three digits, so 7 becomes 007 while 1234 stays whole. The longest 32-bit value
        // has 10 digits and fits. The copy below widens the digits because the text parameter
        // takes char16_t.
        char narrow[16];
        std::snprintf(narrow, sizeof(narrow), "%03u", stats[4]);
        char16_t wide[16] = {};
        for (int i = 0; narrow[i] && i < 15; ++i)
            wide[i] = char16_t(narrow[i]);
        CtlTextSetCodedText(FrameGetChild(id, ATN_ROW_SCORE),
                            TextEncode(59855, TEXT_PARAM_NUM1, stats[5], TEXT_PARAM_STR1, wide, TEXT_PARAM_NONE));
        CtlTextSetCodedText(FrameGetChild(id, ATN_ROW_STATUS), TextEncodeId(AtnPartyStatusText(p.status)));
    }
    FrameInvalidate(id);
}

// -------------------------------------------------------------- category
class CAtnPartyCategory : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, FRAME_MOUSE_DEFAULT);
        // The header starts with text id 0 and gets its title from Set().
        FrameCreate(id, 0x300, ATN_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(0)),
                    u"Header");
        const FrameId list = FrameCreate(id, 0x4200, ATN_CATEGORY_CHILD_LIST, CtlFrameListProc, 0, u"Rows");
        FrameSetMouseFlags(list, 0, FRAME_MOUSE_DEFAULT);
    }
    FrameId Header() const { return FrameGetChild(ThisFrame(), ATN_CATEGORY_CHILD_HEADER); }
    FrameId List() const { return FrameGetChild(ThisFrame(), ATN_CATEGORY_CHILD_LIST); }
    // Category 0 has no header and so no way to collapse: its list is shown outright. The others
    // take their title from the state and their open state from the preference.
    void Set(uint32_t category, uint32_t state) {
        m_category = category;
        if (category == 0) {
            FrameShow(Header(), 0);
            FrameShow(List(), 1);
        } else {
            const uint32_t pref = CategoryPref(category);
            if (pref == PREF_FLAGS) {
                LogMsgA(2, "Tournament parties: category %u keeps no state", category);
                return;
            }
            FrameShow(Header(), 1);
            FrameSendMsg(Header(), UI_CTL_GROUP_HEADER_MSG_SET_NAME, TextEncodeId(AtnCategoryTitleId(category, state)),
                         nullptr);
            // The flag remembers collapsed, not open, hence the negation here and the swapped
            // values in OnNotify().
            const bool open = !PrefGetFlag(pref);
            FrameSendMsg(Header(), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(open ? 1 : 0), nullptr);
            FrameShow(List(), open ? 1 : 0);
        }
        Relayout();
    }
    // Rows and visibility change the height this frame asks for, so the size is invalidated along
    // with the layout; with the layout alone, the list above would not learn of the new height.
    void Relayout() {
        FrameInvalidateLayout(ThisFrame());
        FrameInvalidateSize(ThisFrame());
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != ATN_CATEGORY_CHILD_HEADER || n->notifyCode != UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            return;
        const bool open = n->param1 != 0;
        const uint32_t pref = CategoryPref(m_category);
        // A category without a flag still opens and closes, but the choice is not remembered.
        if (pref != PREF_FLAGS)
            PrefSetFlag(pref, open ? 0 : 1);
        FrameShow(List(), open ? 1 : 0);
        Relayout();
    }
    void AtnPartyCategoryAddRow(const AtnRowRecord *r) {
        // The row reads through the party pointer without a test of its own, so a null is stopped
        // here.
        if (!r || !r->party)
            return;
        const FrameId row = CtlFrameListAddItem(List(), 0, 0, AtnPartyRowProc, 0);
        FrameSendMsg(row, ATN_ROW_MSG_SET, r, nullptr);
        ++m_rows;
        Relayout();
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect m{0, 0, size->width, size->height};
        // A hidden child takes no room, so without a header the rows start at the top.
        if (FrameIsShown(Header()))
            FrameMarginsPlaceSized(Header(), P::TOP | P::FILL_H | P::CONSUME_V, &m);
        if (FrameIsShown(List()))
            FrameMarginsPlaceSized(List(), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0, m.y1 - m.y0);
    }
    // Sums the children on show and has to agree with OnLayout(). With a header of 24 and rows of
    // 96 an open category asks for 120, a collapsed one for 24.
    void OnMeasure(const FrameMsgMeasure *msg) override {
        float h = 0;
        for (const FrameId child : {Header(), List()})
            if (FrameIsShown(child))
                h += FrameGetPreferredSize(child, msg->maxWidth, 0).h;
        msg->size[0] = msg->maxWidth;
        msg->size[1] = h;
    }

    uint32_t m_category = 3;
    uint32_t m_rows = 0;
};

// ------------------------------------------------------------- the header
class CAtnPartyListHeader : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, 0, 0, UiCtlBarProc, 0, u"Separator");
        // Child 0 is the separator, so the label codes start at 1. Label 2 comes up with the
        // wording for types other than 1, until SetType() is called.
        const struct {
            int32_t code;
            uint32_t styles, text, tip;
        } labels[] = {{1, 0x84000, 59851, 61752}, {3, 0x84000, 59853, 61751}, {4, 0x84000, 59852, 61753},
                      {5, 0x84000, 61754, 61755}, {2, 0x82000, 59850, 61750}};
        for (const auto &l : labels) {
            const FrameId text = FrameCreate(id, l.styles, l.code, CtlTextProc, 0, nullptr);
            FrameSetMouseFlags(text, 0x10, 0);
            CtlTextSetCodedText(text, TextEncodeId(l.text));
            SetTip(text, l.tip);
        }
    }
    // Type 1 has its own text and tip for the name column; every other value gets the pair used at
    // creation, so an unknown type still has a heading.
    void SetType(uint32_t type) {
        const FrameId text = FrameGetChild(ThisFrame(), 2);
        CtlTextSetCodedText(text, TextEncodeId(type == 1 ? 59849 : 59850));
        SetTip(text, type == 1 ? 61749 : 61750);
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        // A copy, so that placing the separator takes no height away from the labels.
        FrameRect bar = m;
        FrameMarginsPlaceSized(FrameGetChild(id, 0), P::BOTTOM | P::FILL_H, &bar);
        FrameMarginsShrink(4, P::LEFT, &m);
        FrameMarginsShrink(4, P::RIGHT, &m);
        const float h = m.y1 - m.y0;
        FrameMarginsPlaceSized(FrameGetChild(id, 1), P::LEFT | P::FILL_V | P::CONSUME_H, &m, 40, h);
        // The same order and widths as the right-hand columns of CAtnPartyRow::OnLayout().
        const struct {
            int32_t code;
            float width;
        } right[] = {{5, 100}, {4, 80}, {3, 80}};
        for (const auto &r : right) {
            FrameMarginsPlaceSized(FrameGetChild(id, r.code), P::RIGHT | P::FILL_V | P::CONSUME_H, &m, r.width, h);
            FrameMarginsShrink(2, P::RIGHT, &m);
        }
        FrameMarginsPlaceSized(FrameGetChild(id, 2), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0, h);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = FrameGetFontHeight(ThisFrame()) + 6;
    }
};

// ------------------------------------------------------- the list panel
class CAtnPartyList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const CtlViewChild page{0, CtlFrameListProc, 0};
        const FrameId view = FrameCreate(id, 0x20000, ATN_PLIST_CHILD_VIEW, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), u"View");
        FramePushClass(view, UiCtlPanelProc, 0);
        CtlViewSetHeader(view, {0, AtnPartyListHeaderProc, 0});
        const CtlViewChild text{0, CtlTextProc, 0};
        const FrameId empty = FrameCreate(id, 0x20000, ATN_PLIST_CHILD_EMPTY, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&text), u"None");
        FramePushClass(empty, UiCtlPanelProc, 0);
    }
    FrameId View() const { return FrameGetChild(ThisFrame(), ATN_PLIST_CHILD_VIEW); }
    FrameId Rows() const { return CtlViewGetPage(View()); }
    // Switches the source and empties the rows, but reads no parties; that waits for
    // ATN_PLIST_MSG_REFRESH.
    void Set(uint32_t tournament, uint32_t instance) {
        m_tournId = tournament;
        m_instanceId = instance;
        FrameSendMsg(Rows(), 70, nullptr, nullptr);
        AtnTournament t{};
        // If the tournament cannot be read, the header keeps the wording it had.
        if (AtnTournamentRead(tournament, &t))
            FrameSendMsg(CtlViewGetHeader(View()), ATN_HEADER_MSG_TYPE, FrameMsgFromValue(int32_t(t.type)), nullptr);
    }
    void AtnPartyListRefresh();
    void AddRows(uint32_t category, const std::vector<AtnRowPlan> &plan, const std::vector<AtnParty> &parties) {
        // The category number doubles as the item code, so a later call for the same category
        // finds its frame and appends to it.
        FrameId item = CtlFrameListGetItemFrameId(Rows(), int32_t(category));
        if (!item) {
            item = CtlFrameListAddItem(Rows(), 0, int32_t(category), AtnPartyCategoryProc, 0);
            // Sent before any row, so that the category has its title and open state when the rows
            // arrive.
            const uint32_t words[2] = {category, m_state};
            FrameSendMsg(item, ATN_CATEGORY_MSG_SET, words, nullptr);
        }
        for (const AtnRowPlan &row : plan) {
            // The index is only valid for the vector the plan was made from, so plan and parties
            // must belong together. The record itself lasts for one pass of the loop.
            const AtnRowRecord record{category, m_state, row.kind, &parties[row.index]};
            FrameSendMsg(item, ATN_CATEGORY_MSG_ADD, &record, nullptr);
        }
    }
    // Pairs opponents only at view mode 0; any other mode gives the plain order.
    std::vector<AtnRowPlan> Plan(bool byMode, uint32_t category, const std::vector<AtnParty> &parties) const {
        return byMode && m_mode == 0 ? AtnPartyListAddPaired(parties, category)
                                     : AtnPartyListAddPlain(parties, category);
    }
    void OnLayout(const FrameMsgSize *size) override {
        // Both children fill the panel, because AtnPartyListRefresh() shows one and hides the
        // other.
        for (const int32_t code : {ATN_PLIST_CHILD_VIEW, ATN_PLIST_CHILD_EMPTY}) {
            FrameRect m{0, 0, size->width, size->height};
            FrameMarginsPlaceSized(FrameGetChild(ThisFrame(), code), P::FILL_H | P::FILL_V, &m, size->width,
                                   size->height);
        }
    }

    uint32_t m_instanceId = 0;
    uint32_t m_state = 4;
    // Not 0, so the list is plain until ATN_PLIST_MSG_MODE brings a mode.
    uint32_t m_mode = 2;
    uint32_t m_tournId = 0;
};

void CAtnPartyList::AtnPartyListRefresh() {
    // Starts from nothing: otherwise AddRows() would find the old categories and append every
    // party a second time.
    FrameSendMsg(Rows(), 70, nullptr, nullptr);
    const uint32_t n = MissionCliTournamentGetPartyCount(m_tournId, m_instanceId);
    AtnTournament t{};
    // Returns with the rows already emptied, while the state and the visibility of both children
    // stay as they were.
    if (!AtnTournamentRead(m_tournId, &t)) {
        LogMsgA(2, "Tournament parties: tournament %u is gone", m_tournId);
        return;
    }
    m_state = AtnTournamentState(t);
    // The headings are shown only when there are rows and the state is nonzero, since rows hide
    // their columns in state 0.
    FrameSendMsg(View(), CTL_VIEW_MSG_SHOW_HEADER, FrameMsgFromValue(n && m_state ? 1 : 0), nullptr);
    std::vector<AtnParty> parties;
    // Runs until a read fails instead of counting to n, so the vector holds only parties that were
    // really read.
    for (uint32_t i = 0;; ++i) {
        AtnParty p{};
        if (!AtnPartyRead(m_tournId, m_instanceId, i, &p))
            break;
        parties.push_back(p);
    }
    if (!parties.empty()) {
        switch (m_state) {
        // This state uses category 0, which has no header, and ignores the view mode.
        case ATN_STATE_PERIOD_1: AddRows(0, AtnPartyListAddPlain(parties, 0), parties); break;
        case ATN_STATE_NOT_STARTED: AddRows(1, Plan(true, 1, parties), parties); break;
        case ATN_STATE_RUNNING:
            // Group 1 comes first, then category 2 lists all the parties again, so a party of
            // group 1 appears in both.
            AddRows(1, Plan(true, 1, parties), parties);
            AddRows(2, AtnPartyListAddPlain(parties, 2), parties);
            break;
        default: AddRows(2, Plan(true, 2, parties), parties); break;
        }
    }
    FrameShow(View(), n ? 1 : 0);
    const FrameId empty = FrameGetChild(ThisFrame(), ATN_PLIST_CHILD_EMPTY);
    FrameShow(empty, n ? 0 : 1);
    if (!n)
        CtlTextSetCodedText(CtlViewGetPage(empty), TextEncodeId(m_state == 0 ? 61758 : 61759));
}

}  // namespace

// Keeps the order of the vector. Only category 1 filters, leaving out group 2: of four parties
// with one in group 2 it plans 3 rows, while other categories plan 4.
std::vector<AtnRowPlan> AtnPartyListAddPlain(const std::vector<AtnParty> &parties, uint32_t category) {
    std::vector<AtnRowPlan> plan;
    for (uint32_t i = 0; i < parties.size(); ++i)
        if (category != 1 || AtnPartyGetGroup(parties[i]) != 2)
            plan.push_back({i, ATN_ROW_KIND_UNPAIRED});
    return plan;
}

// Puts opponents next to each other and unpaired parties at the end. With category 1 and four
// parties, where 0 and 1 name each other, 2 names 1000 and 3 is in group 2, the plan is 0 with
// kind 0, 1 with kind 1, then 2 unpaired.
std::vector<AtnRowPlan> AtnPartyListAddPaired(const std::vector<AtnParty> &parties, uint32_t category) {
    std::vector<AtnRowPlan> plan, aside;
    std::vector<bool> placed(parties.size(), false);
    uint32_t kind = 0;
    const auto n = uint32_t(parties.size());
    for (uint32_t i = 0; i < n; ++i) {
        const AtnParty &p = parties[i];
        // A party placed earlier as somebody's opponent must not be listed again at its own index.
        if ((category == 1 && AtnPartyGetGroup(p) == 2) || placed[i])
            continue;
        const int32_t o = p.opponent;
        // A negative opponent means there is none.
        bool paired = o >= 0;
        // Has to come before parties is indexed with o below. An index out of range is logged and
        // the party is listed as unpaired.
        if (paired && uint32_t(o) >= n) {
            LogMsgA(2, "Tournament parties: party %u names opponent %d of %u", i, o, n);
            paired = false;
        }
        if (paired) {
            const AtnParty &q = parties[uint32_t(o)];
            // Both must name each other: if 0 names 1 but 1 names 2, then 0 goes aside. A party
            // that names itself does too.
            paired = q.opponent == int32_t(i) && uint32_t(o) != i && !placed[uint32_t(o)] &&
                     !(p.status == STATUS_BOTH_OUT && q.status == STATUS_BOTH_OUT);
        }
        if (!paired) {
            aside.push_back({i, ATN_ROW_KIND_UNPAIRED});
            continue;
        }
        plan.push_back({i, kind});
        plan.push_back({uint32_t(o), kind + 1});
        placed[i] = placed[uint32_t(o)] = true;
        // Alternates between 0 and 2, so successive pairs get kinds 0 and 1, then 2 and 3, then 0
        // and 1 again.
        kind = kind == 0 ? 2 : 0;
    }
    // Appended after the loop, so the banded pairs stay together at the top and the unpaired rows
    // keep their own order.
    plan.insert(plan.end(), aside.begin(), aside.end());
    return plan;
}

// Category 1 has the same title in every state; the title of the other depends on whether the
// tournament is still running.
uint32_t AtnCategoryTitleId(uint32_t category, uint32_t state) {
    if (category == 1)
        return 73507;
    return state == ATN_STATE_RUNNING ? 73509 : 73508;
}

uint32_t AtnPartyStatusText(uint32_t status) {
    // A status of 14 or more gives the same result as one without text, so an unknown value cannot
    // read past the table.
    return status < std::size(s_statusText) ? s_statusText[status] : ATN_TEXT_NONE;
}

// Builds the name in two steps: name with or without tag, then at most one wrapper around it. A
// seed wins over the state, so seed 3 in a nonzero state uses text 61757, not 64873. With neither,
// the plain name is returned.
const char16_t *AtnPartyNameText(const AtnParty &p, uint32_t state) {
    const char16_t *name = p.tag && p.tag[0]
                               ? TextEncode(2654, TEXT_PARAM_STR1, p.name, uint32_t(TEXT_PARAM_STR1 + 1), p.tag,
                                            TEXT_PARAM_NONE)
                               : TextEncode(8, TEXT_PARAM_STR1, p.name, TEXT_PARAM_NONE);
    if (p.seed)
        return TextEncode(61757, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, p.seed, TEXT_PARAM_NONE);
    if (state)
        return TextEncode(64873, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE);
    return name;
}

int32_t AtnPartyRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == ATN_ROW_MSG_SET) {
        // Set() dereferences the record, so a null message is dropped along with one for a frame
        // that has no object.
        if (hdr->param && *hdr->param && msg)
            UiCtlInstancePtr<CAtnPartyRow>(hdr)->Set(*static_cast<const AtnRowRecord *>(msg));
        return 0;
    }
    return UiCtlInstanceProc<CAtnPartyRow>(hdr, msg, out);
}

int32_t AtnPartyCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Ids in this range end here, even unhandled ones, and do not reach UiCtlInstanceProc.
    if (hdr->msgId >= 70 && hdr->msgId <= ATN_CATEGORY_MSG_SET) {
        if (!hdr->param || !*hdr->param)
            return 0;
        auto *c = UiCtlInstancePtr<CAtnPartyCategory>(hdr);
        switch (hdr->msgId) {
        // Adds a row just as ATN_CATEGORY_MSG_ADD does. The same number sent to the inner frame
        // list, as in the clear case below, empties that list instead.
        case 70:
        case ATN_CATEGORY_MSG_ADD: c->AtnPartyCategoryAddRow(static_cast<const AtnRowRecord *>(msg)); break;
        case ATN_CATEGORY_MSG_CLEAR:
            FrameSendMsg(c->List(), 70, nullptr, nullptr);
            c->m_rows = 0;
            c->Relayout();
            break;
        case ATN_CATEGORY_MSG_SET:
            if (msg)
                c->Set(static_cast<const uint32_t *>(msg)[0], static_cast<const uint32_t *>(msg)[1]);
            break;
        default: break;
        }
        return 0;
    }
    return UiCtlInstanceProc<CAtnPartyCategory>(hdr, msg, out);
}

int32_t AtnPartyListHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == ATN_HEADER_MSG_TYPE) {
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CAtnPartyListHeader>(hdr)->SetType(uint32_t(FrameMsgValue(msg)));
        return 0;
    }
    return UiCtlInstanceProc<CAtnPartyListHeader>(hdr, msg, out);
}

int32_t AtnPartyListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= ATN_PLIST_MSG_REFRESH && hdr->msgId <= ATN_PLIST_MSG_MODE) {
        if (!hdr->param || !*hdr->param)
            return 0;
        auto *l = UiCtlInstancePtr<CAtnPartyList>(hdr);
        switch (hdr->msgId) {
        case ATN_PLIST_MSG_REFRESH: l->AtnPartyListRefresh(); break;
        case ATN_PLIST_MSG_SET:
            if (msg)
                l->Set(static_cast<const uint32_t *>(msg)[0], static_cast<const uint32_t *>(msg)[1]);
            break;
        // Only stores the mode; the rows keep their order until the next refresh, so a sender has
        // to follow up with one.
        case ATN_PLIST_MSG_MODE: l->m_mode = uint32_t(FrameMsgValue(msg)); break;
        default: break;
        }
        return 0;
    }
    return UiCtlInstanceProc<CAtnPartyList>(hdr, msg, out);
}
