/*
 * Builds the character window, with the agent doll beside the name and profession lines, an
 * experience panel below them and three tabbed pages, and defines the row, tooltip and text
 * helpers declared for use outside it. Messages enter through AttribFrameProc and AttribStatsProc,
 * which deal with one broadcast each and pass the rest to the instance classes. Bracket supplies
 * the numbers for both the experience bar and its tooltip. Rows are arranged by AttribRowArranger,
 * which runs one sequence of steps either to measure or to place, so the two passes agree. The
 * chosen tab is held in a file-scope variable that outlives the window.
 */
#include <algorithm>
#include <cstdint>

#include "agentview/avapi.h"
#include "agentview/avchardata.h"
#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/agents/gmcharstat.h"
#include "ui/game/gmcli.h"
#include "ui/uitip.h"

namespace {

// Faction and title rows.
constexpr uint32_t ROW_SEPARATOR_STYLES = 0x300;
constexpr float ROW_SEPARATOR_OPACITY = 0.5f;
// A row that is neither first nor last gets this gap twice: above its content from the arranger's
// constructor, and below it, ahead of the separator, from Finish.
constexpr float ROW_GAP = 6;

using P = FrameMarginsParams;

constexpr uint32_t STATS_STYLES = 0x100;
constexpr uint32_t DOLL_STYLES = 0x2100;
constexpr uint32_t TABS_STYLES = 0x100;
constexpr uint32_t LABEL_STYLES = 0x80100;
constexpr int32_t PROFESSION_TEXT_STYLE = 7;
constexpr int32_t NAME_TEXT_STYLE = 8;
constexpr uint32_t ACCOUNT_PAGE_STYLES = 0x20000;
constexpr uint32_t STAT_STYLES = 0x300;
constexpr uint32_t BAR_STYLES = 0x300;
constexpr uint32_t BAR_MOUSE_FLAGS = 0x11;
constexpr uint32_t BAR_SKIN = 4;
constexpr uint32_t XP_TIP_ANCHOR_FRAME = 8;
constexpr uint32_t XP_TIP_ANCHOR_TIP = 1;
// Marks a bracket without an upper end. Bracket then skips its upper check and the bar is shown
// full.
constexpr uint32_t LEVEL_NONE = 0xFFFFFFFF;

// Kept outside the window object because that object is gone when the next window needs the value.
// OnNotify and AttribSetLastPage are its only writers.
int32_t s_attribLastPage = ATTRIB_PAGE_FACTIONS;

// The experience bracket; false (logged) for a value outside it.
bool Bracket(uint32_t *experience, uint32_t *levelStart, uint32_t *levelTerm) {
    *experience = uint32_t(CharCliStatGet(0));
    CharCliExperienceGetBracket(*experience, levelStart, levelTerm);
    // Both ends are inclusive, so experience equal to levelTerm still passes. The outputs are
    // already written when this returns false, so callers must test the result before subtracting,
    // or the unsigned differences could wrap to huge values.
    if (*experience < *levelStart || (*levelTerm != LEVEL_NONE && *experience > *levelTerm)) {
        LogMsgA(2, "Attributes: experience %u outside its bracket %u-%u", *experience, *levelStart, *levelTerm);
        return false;
    }
    return true;
}

class CAttribXpTip : public CUiTipContent {
public:
    const CodedString *GetText() override { return AttribXpTipText(); }
    int32_t OnMessage(const FrameMsgHdr *hdr, const void *msg, void *) override {
        // The message pointer is itself the index of the changed statistic and must not be
        // dereferenced. Index 0 is the experience that Bracket reads.
        return hdr->msgId == UI_MSG_STAT_CHANGED && reinterpret_cast<uintptr_t>(msg) == 0 ? 1 : 0;
    }
    void GetMessages(TArray<uint32_t> *msgIds) override { msgIds->Add(UI_MSG_STAT_CHANGED); }
};

CUiTipContent *XpTipMake(const UiTipFactory *) {
    return new CAttribXpTip();
}

// ----------------------------------------------------------- experience panel
class CAttribStats : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, STAT_STYLES, ATTRIB_STATS_CHILD_STAT9, GmCharStatProc, 9, nullptr);
        FrameCreate(id, STAT_STYLES, ATTRIB_STATS_CHILD_STAT13, GmCharStatProc, 13, nullptr);
        const FrameId bar = FrameCreate(id, BAR_STYLES, ATTRIB_STATS_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr);
        FrameSetMouseFlags(bar, BAR_MOUSE_FLAGS, 0);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, FrameMsgFromValue(int32_t(BAR_SKIN)), nullptr);
        const UiTipFactory tip{XpTipMake};
        FrameSetTooltip(bar, 0, UiTipFactoryProc, &tip, sizeof tip);
        FrameSetTooltipPlacement(bar, XP_TIP_ANCHOR_FRAME, XP_TIP_ANCHOR_TIP, {0, 0});
        // Registration only brings later changes, so the bar is filled once here. The bar must
        // already exist, since the update looks it up by its child code.
        AttribStatsUpdate();
        FrameRegisterMsg(id, UI_MSG_STAT_CHANGED);
    }
    // The bar goes first and takes a full-width strip off the bottom. The two statistics then
    // stand on top of it, one at each side.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlace(FrameGetChild(id, ATTRIB_STATS_CHILD_BAR), P::BOTTOM | P::FILL_H | P::CONSUME_V, &m,
                          nullptr);
        FrameMarginsPlace(FrameGetChild(id, ATTRIB_STATS_CHILD_STAT9), P::BOTTOM | P::LEFT | P::CONSUME_H, &m,
                          nullptr);
        FrameMarginsPlace(FrameGetChild(id, ATTRIB_STATS_CHILD_STAT13), P::BOTTOM | P::RIGHT | P::CONSUME_H, &m,
                          nullptr);
    }
    // The height mirrors the stacking in OnLayout: with a bar 12 high and statistics 16 and 20
    // high, the panel asks for 12 + 20 = 32. The reported width is the bar's alone.
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId id = ThisFrame();
        const FrameSize bar = FrameGetPreferredSize(FrameGetChild(id, ATTRIB_STATS_CHILD_BAR), m->maxWidth, 0);
        const FrameSize s9 = FrameGetPreferredSize(FrameGetChild(id, ATTRIB_STATS_CHILD_STAT9), m->maxWidth, 0);
        const FrameSize s13 = FrameGetPreferredSize(FrameGetChild(id, ATTRIB_STATS_CHILD_STAT13), m->maxWidth, 0);
        m->size[0] = bar.w;
        m->size[1] = bar.h + std::max(s9.h, s13.h);
    }
    // Rereads everything from the character client, so it can be called at any time after the
    // children are made. The bar runs from the start of the current level, while the label carries
    // the total experience.
    void AttribStatsUpdate() {
        const FrameId bar = FrameGetChild(ThisFrame(), ATTRIB_STATS_CHILD_BAR);
        uint32_t experience = 0, levelStart = 0, levelTerm = 0;
        const bool valid = Bracket(&experience, &levelStart, &levelTerm);
        const bool full = levelTerm == LEVEL_NONE;
        // Experience 2500 in the bracket 2000-4600 gives a maximum of 2600 and a value of 500. An
        // invalid bracket gives 0 of 1, an empty bar, and an open-ended one 1 of 1, so the maximum
        // is not 0 in either special case.
        const uint32_t maximum = !valid ? 1 : full ? 1 : levelTerm - levelStart;
        const uint32_t value = !valid ? 0 : full ? 1 : experience - levelStart;
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, FrameMsgFromValue(int32_t(maximum)), nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, FrameMsgFromValue(int32_t(value)), nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL,
                     TextEncode(ATTRIB_TEXT_XP_LABEL, TEXT_PARAM_NUM1, experience, TEXT_PARAM_NONE), nullptr);
    }
};

// ------------------------------------------------------------------- window
class CAttribFrame : public CUiCtlInstance {
public:
    void OnCreate(const void *) override { AttribFrameOnCreate(); }
    void AttribFrameOnCreate() {
        const FrameId id = ThisFrame();
        FrameCreate(id, STATS_STYLES, ATTRIB_CHILD_STATS, AttribStatsProc, 0, nullptr);
        const FrameId doll = FrameCreate(id, DOLL_STYLES, ATTRIB_CHILD_DOLL, GmAgentDollProc, 0, nullptr);
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, FrameMsgFromValue(int32_t(CharCliAgentGetControlled())),
                     nullptr);
        const GmDollCamera camera{0, 1};
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CAMERA, &camera, nullptr);
        const GmDollControls controls{0, 0, 14};
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CONTROLS, &controls, nullptr);
        const FrameId tabs = FrameCreate(id, TABS_STYLES, ATTRIB_CHILD_TABS, UiCtlPageProc, 0, nullptr);
        CtlPageAddPage(tabs, {TextEncodeId(ATTRIB_TEXT_TAB_FACTIONS), 0, ATTRIB_PAGE_FACTIONS,
                              AttribFactionsPageProc, 0});
        CtlPageAddPage(tabs, {TextEncodeId(ATTRIB_TEXT_TAB_TITLES), 0, ATTRIB_PAGE_TITLES, AttribTitlesPageProc, 0});
        // The account page is hosted one level deeper than the other two: the page frame is a view
        // control, and this record names the procedure for the view's child.
        const CtlViewChild account{0, AttribAccountPageProc, 0};
        CtlPageAddPage(tabs, {TextEncodeId(ATTRIB_TEXT_TAB_ACCOUNT), ACCOUNT_PAGE_STYLES, ATTRIB_PAGE_ACCOUNT,
                              UiCtlViewProc, reinterpret_cast<uintptr_t>(&account)});
        const FrameId profession = FrameCreate(id, LABEL_STYLES, ATTRIB_CHILD_PROFESSION, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(profession, PROFESSION_TEXT_STYLE);
        const FrameId name = FrameCreate(id, LABEL_STYLES, ATTRIB_CHILD_NAME, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        // The character client hands out names coded, never as plain text.
        if (const char16_t *text = CharCliPlayerGetName(MissionCliGetPlayerId()))
            CtlTextSetCodedText(name, text);
        // This has to follow the CtlPageAddPage calls, because it selects one of those pages by
        // its code. The stored value is not checked here, so it must be one of the three
        // ATTRIB_PAGE codes.
        FrameSendMsg(tabs, CTL_PAGE_MSG_SELECT, FrameMsgFromValue(s_attribLastPage), nullptr);
        AttribFrameUpdateProfession();
        // From here on profession changes reach AttribFrameProc, which refreshes the line. The
        // call above covers the state at opening.
        FrameRegisterMsg(id, AV_MSG_CHAR_PROFESSIONS);
    }
    void AttribFrameUpdateProfession() {
        CtlTextSetCodedText(FrameGetChild(ThisFrame(), ATTRIB_CHILD_PROFESSION),
                            AttribProfessionText(CharCliAgentGetControlled()));
    }
    void OnNotify(const FrameMsgNotify *n) override {
        // The page control raises 6 when a tab is chosen; 3 is the frame
        // system's own destroy notice.
        if (n->childCode != ATTRIB_CHILD_TABS || n->notifyCode != CTL_PAGE_NOTIFY_SELECTED)
            return;
        // Starts from the stored page, so the stored value is kept if the control writes no
        // answer. The page is asked of the control rather than taken from the notification's other
        // fields.
        int32_t page = s_attribLastPage;
        FrameSendMsg(n->childId, CTL_PAGE_MSG_GET_SELECTED, nullptr, &page);
        s_attribLastPage = page;
    }
    // The y axis points up: y1 is the top edge, and shrinking at TOP lowers it. Each step works on
    // what the earlier ones left in m, so the order of the calls is the layout.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float w = size->width, h = size->height;
        FrameRect m{0, 0, w, h};
        // Serves as input and output: the size is requested through width and height, while h is
        // not set here and is read after the placement.
        P doll{};
        doll.inputMask = P::INPUT_WIDTH | P::INPUT_HEIGHT;
        doll.width = ATTRIB_DOLL_SIZE;
        doll.height = ATTRIB_DOLL_SIZE;
        FrameMarginsPlace(FrameGetChild(id, ATTRIB_CHILD_DOLL), P::TOP | P::LEFT | P::CONSUME_H, &m, &doll);
        FrameMarginsShrink(10, P::LEFT, &m);
        FrameMarginsShrink(8, P::TOP, &m);
        FrameMarginsPlace(FrameGetChild(id, ATTRIB_CHILD_NAME), P::TOP | P::LEFT | P::CONSUME_V, &m, nullptr);
        FrameMarginsShrink(6, P::TOP, &m);
        FrameMarginsPlace(FrameGetChild(id, ATTRIB_CHILD_PROFESSION), P::TOP | P::LEFT | P::CONSUME_V, &m, nullptr);
        const float block = h - m.y1;
        // The doll and the text column cut m down from the left, so it is reset to the full client
        // area. The taller of the two then decides where the panel starts, which keeps a long text
        // block from overlapping it.
        m = {0, 0, w, h};
        FrameMarginsShrink(std::max(block, doll.h), P::TOP, &m);
        FrameMarginsShrink(2, P::TOP, &m);
        FrameMarginsPlace(FrameGetChild(id, ATTRIB_CHILD_STATS), P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
        FrameMarginsShrink(4, P::TOP, &m);
        FrameMarginsPlace(FrameGetChild(id, ATTRIB_CHILD_TABS), P::FILL_H | P::FILL_V, &m, nullptr);
    }
};

}  // namespace

namespace {

// What a row's tooltip needs to write its text and to know which broadcast concerns it. The text
// function is called again with id on each request, so the tooltip shows current values rather
// than a stored string.
struct RowTip {
    const char16_t *(*text)(uint32_t);
    uint32_t id;
    uint32_t msgId;
    uintptr_t match;
};

class CAttribRowTip : public CUiTipContent {
public:
    explicit CAttribRowTip(const RowTip &tip) : m_tip(tip) {}
    const CodedString *GetText() override {
        return m_tip.text(m_tip.id);
    }
    int32_t OnMessage(const FrameMsgHdr *hdr, const void *msg, void *) override {
        // match is compared with the raw pointer value, so it suits messages that carry an index
        // in place of an address. With match 3, a broadcast for index 4 answers 0.
        return hdr->msgId == m_tip.msgId && reinterpret_cast<uintptr_t>(msg) == m_tip.match ? 1 : 0;
    }
    void GetMessages(TArray<uint32_t> *msgIds) override {
        msgIds->Add(m_tip.msgId);
    }

private:
    RowTip m_tip;
};

// The factory must stay the first member: RowTipMake receives a pointer to it and casts that back
// to the whole record.
struct RowTipCreate {
    UiTipFactory factory;
    RowTip tip;
};

CUiTipContent *RowTipMake(const UiTipFactory *record) {
    return new CAttribRowTip(reinterpret_cast<const RowTipCreate *>(record)->tip);
}

}  // namespace

// Makes the separator agree with the LAST edge and can be repeated without harm: an existing
// separator is kept, and a missing one is no error when the row is last.
void AttribRowSeparator(FrameId row, int32_t code, uint32_t edges) {
    const FrameId separator = FrameGetChild(row, code);
    if (edges & ATTRIB_EDGE_LAST) {
        if (separator)
            FrameDestroy(separator);
    } else if (!separator) {
        FrameSetOpacity(FrameCreate(row, ROW_SEPARATOR_STYLES, code, UiCtlBarProc, 0, nullptr), ROW_SEPARATOR_OPACITY);
    }
}

// The XOR leaves just the bits that differ, so setting the same edges again costs nothing. The
// stored edges must therefore match the separator that is really there, because an unchanged LAST
// bit leaves it untouched.
void AttribRowSetEdges(FrameId row, int32_t separatorCode, uint32_t *edges, uint32_t newEdges) {
    const uint32_t changed = newEdges ^ *edges;
    *edges = newEdges;
    if (changed & ATTRIB_EDGE_LAST)
        AttribRowSeparator(row, separatorCode, newEdges);
    // Both edges affect the height: FIRST removes the gap on top, and LAST removes the gap and
    // separator below. The row has to be measured again after either one changes.
    if (changed & (ATTRIB_EDGE_FIRST | ATTRIB_EDGE_LAST))
        FrameInvalidateSize(row);
}

void CAttribRow::SetEdges(uint32_t edges) {
    AttribRowSetEdges(ThisFrame(), m_separatorCode, &m_edges, edges);
}

void CAttribRow::OnLayout(const FrameMsgSize *size) {
    Arrange(size->width, size->height, true);
}

void CAttribRow::OnMeasure(const FrameMsgMeasure *m) {
    // A maxHeight of zero or less is taken as no limit and replaced by 10000, so that the arranger
    // has room to work in. The results are then raised to the full offered width and to the row's
    // minimum height.
    const FrameSize used = Arrange(m->maxWidth, m->maxHeight > 0 ? m->maxHeight : 10000, false);
    m->size[0] = std::max(used.w, m->maxWidth);
    m->size[1] = std::max(used.h, m_minHeight);
}

// Returns true for every edges message, even when the row has no instance to receive it, so the
// caller knows not to pass it on. The edge bits travel in the message pointer itself.
bool AttribRowTakeEdges(const FrameMsgHdr *hdr, const void *msg) {
    if (hdr->msgId != ATTRIB_MSG_EDGES)
        return false;
    if (hdr->param && *hdr->param)
        UiCtlInstancePtr<CAttribRow>(hdr)->SetEdges(uint32_t(reinterpret_cast<uintptr_t>(msg)));
    return true;
}

void AttribRowSetBar(FrameId bar, uint32_t maximum, uint32_t value, const char16_t *label) {
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, FrameMsgFromValue(int32_t(maximum)), nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, FrameMsgFromValue(int32_t(value)), nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL, label, nullptr);
}

// Shrink reads place and m, so both are set in the initializer list before the body runs.
AttribRowArranger::AttribRowArranger(FrameId row, float w, float h, bool place, uint32_t edges)
    : row(row), width(w), place(place), edges(edges), m{0, 0, w, h} {
    if (!(edges & ATTRIB_EDGE_FIRST))
        Shrink(ROW_GAP, FrameMarginsParams::TOP);
}

// A child that does not exist takes no space in either pass, so a row can leave out optional parts
// without a separate arrangement.
void AttribRowArranger::Put(int32_t code, uint32_t flags, FrameMarginsParams *params) {
    const FrameId child = FrameGetChild(row, code);
    if (!child)
        return;
    if (place)
        FrameMarginsPlace(child, flags, &m, params);
    else
        FrameMarginsMeasure(child, flags, &m, &used, params);
}

void AttribRowArranger::Shrink(float extent, uint32_t flags) {
    if (place)
        FrameMarginsShrink(extent, flags, &m);
    else
        FrameMarginsReserve(extent, flags, &m, &used);
}

// Earlier Put calls may have narrowed m from the sides, so the full width is restored for the
// separator. Only the measuring branches of Put and Shrink update used, so the returned size has
// meaning only when place is false.
FrameSize AttribRowArranger::Finish(int32_t separatorCode) {
    using P = FrameMarginsParams;
    m.x0 = 0;
    m.x1 = width;
    if (!(edges & ATTRIB_EDGE_LAST)) {
        Shrink(ROW_GAP, P::TOP);
        Put(separatorCode, P::TOP | P::FILL_H | P::CONSUME_V);
    }
    return used;
}

void AttribSetRowTip(FrameId row, const char16_t *(*text)(uint32_t), uint32_t id, uint32_t msgId, uintptr_t match) {
    // The size passed covers the whole record, not just the factory at its head, because
    // RowTipMake reads the tip data that follows it.
    const RowTipCreate create{{RowTipMake}, {text, id, msgId, match}};
    FrameSetTooltip(row, 0, UiTipFactoryProc, &create, sizeof create);
}

bool AttribMissionKnown() {
    return MissionCliGetMissionId() < MISSIONS;
}

int32_t AttribGetLastPage() {
    return s_attribLastPage;
}

// Stores the page for the next window to open. A window already on screen does not switch tabs.
void AttribSetLastPage(int32_t page) {
    s_attribLastPage = page;
}

// Agent 0 skips the lookup and ends, like a character without professions, in text id 0.
// Professions 3 and 6 give the combined text, and 3 alone gives just its name.
const char16_t *AttribProfessionText(uint32_t agent) {
    uint32_t primary = 0, secondary = 0;
    if (agent)
        AvCharGetProfessions(agent, &primary, &secondary);
    // Stored professions use 11 for none; nothing beyond names one.
    if (primary >= CHAR_PROFESSIONS)
        primary = 0;
    // Each profession is limited separately, so an out-of-range secondary still leaves the
    // primary's name on the line.
    if (secondary >= CHAR_PROFESSIONS)
        secondary = 0;
    const auto name = [](uint32_t profession) { return TextEncodeId(ConstCharGetProfessionNameId(profession)); };
    if (secondary)
        return TextEncode(ATTRIB_TEXT_PROFESSIONS, TEXT_PARAM_CODED1, name(primary), TEXT_PARAM_CODED1 + 1,
                          name(secondary), TEXT_PARAM_NONE);
    if (primary)
        return name(primary);
    return TextEncodeId(0);
}

// Gives the experience still missing to the end of the bracket: 4600 - 2500 = 2100. An invalid
// bracket shows 0 instead of a wrapped difference.
const char16_t *AttribXpTipText() {
    uint32_t experience = 0, levelStart = 0, levelTerm = 0;
    const bool valid = Bracket(&experience, &levelStart, &levelTerm);
    const uint32_t id =
        CharCliStatGet(ATTRIB_XP_TIP_STAT) < ATTRIB_XP_TIP_THRESHOLD ? ATTRIB_TEXT_XP_TIP : ATTRIB_TEXT_XP_TIP_HIGH;
    return TextEncode(id, TEXT_PARAM_NUM1, valid ? levelTerm - experience : 0u, TEXT_PARAM_NONE);
}

int32_t AttribStatsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_STAT_CHANGED) {
        // Changes of other statistics are swallowed here, since the bar depends on statistic 0
        // alone. The instance slot is checked before the object is used.
        if (hdr->param && *hdr->param && reinterpret_cast<uintptr_t>(msg) == 0)
            UiCtlInstancePtr<CAttribStats>(hdr)->AttribStatsUpdate();
        return 0;
    }
    return UiCtlInstanceProc<CAttribStats>(hdr, msg, out);
}

int32_t AttribFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == AV_MSG_CHAR_PROFESSIONS) {
        const auto *words = static_cast<const uint32_t *>(msg);
        // The first word of the message is the agent concerned. Other agents' changes are ignored,
        // and the test for 0 keeps an empty id from matching when no agent is controlled.
        if (hdr->param && *hdr->param && words && words[0] && words[0] == CharCliAgentGetControlled())
            UiCtlInstancePtr<CAttribFrame>(hdr)->AttribFrameUpdateProfession();
        return 0;
    }
    return UiCtlInstanceProc<CAttribFrame>(hdr, msg, out);
}
