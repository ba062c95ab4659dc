/*
 * Shows the player's titles as a sorted list of rows, each with a check box, a progress bar and a
 * tier text. Rows hold just their title's index and read the character client's records again on
 * each refresh. When a title changes, its row updates itself and notifies its parent; the list
 * passes this on to the page, which has the row placed again and the separators recomputed. The
 * page itself adds rows for titles that have none yet. Clicking a row toggles its check box, which
 * asks the client to display or clear the title.
 */
#include <algorithm>
#include <cstdint>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "char/cli/charclictx.h"
#include "const/consthero.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/gmcli.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t CHECK_STYLES = 0x18300;
constexpr uint32_t BAR_STYLES = 0x300;
constexpr uint32_t BAR_SKIN = 6;
constexpr uint32_t TIER_STYLES = 0x80300;
constexpr uint32_t ANCHOR_FRAME = 10;
constexpr uint32_t ANCHOR_TIP = 3;
constexpr uint32_t FRAMELIST_MSG_REPLACE = 81;
// No table count is greater than this value, so TitleKnown rejects a row whose title has not been
// set.
constexpr uint32_t NO_TITLE = 0xFFFFFFFF;
// Stands in the next tier's points field when there is no further tier, so that field must be read
// as signed and tested before it is used as a threshold.
constexpr int32_t TIER_COMPLETE = -1;
// The full bar for titles counted in tenths: 1000 stands for 100.0.
constexpr uint32_t TENTHS_FULL = 1000;

constexpr uint32_t TEXT_LINE_BREAK = 7;
constexpr uint32_t TEXT_COMPLETE_TIP = 27531;   // {tier name, title name}
constexpr uint32_t TEXT_NO_TIER = 30909;        // {title name}
constexpr uint32_t TEXT_DISPLAY_FROM = 32619;   // {tier name}
constexpr uint32_t TEXT_POINTS_OF = 32924;      // {points, threshold}
constexpr uint32_t TEXT_NO_NAME = 3;

// Fields of the character client's title record.
enum : uint32_t { T_FLAGS, T_POINTS, T_TIER, T_TIER_START, T_NEXT_TIER, T_NEXT_POINTS, T_UNUSED, T_DISPLAY_TIER };

// A snapshot of one title's record with named fields. The numbers are copied but the two templates
// remain pointers, so a view is meant for immediate use and not for keeping.
struct TitleView {
    uint32_t flags, points, tier, tierStart, nextTier;
    int32_t nextTierPoints;
    uint32_t displayTier;
    const char16_t *barTemplate;
    const char16_t *tipTemplate;
    bool Complete() const { return nextTierPoints == TIER_COMPLETE; }
};

// Call this before View, which dereferences the record without a check of its own.
bool TitleKnown(uint32_t title) {
    return title < CharCliContextGet()->titleTable.Count();
}

TitleView View(uint32_t title) {
    const CharCliTitle &t = *CharCliTitleGet(title);
    return {t.values[T_FLAGS],       t.values[T_POINTS],        t.values[T_TIER],
            t.values[T_TIER_START],  t.values[T_NEXT_TIER],     int32_t(t.values[T_NEXT_POINTS]),
            t.values[T_DISPLAY_TIER], CharCliTitleGetBarTemplate(title), CharCliTitleGetTipTemplate(title)};
}

// Tier indexes come from the server: an unknown one has no record.
const CharCliTitleTier *Tier(uint32_t tier) {
    // A null here makes TierPoints return 0, so a title with an unknown tier is treated like one
    // that has reached none.
    return tier < CharCliContextGet()->titleTierTable.Count() ? CharCliTitleTierGet(tier) : nullptr;
}

// Selects the form of the tier name. Falls back to 0 when the player has no data yet.
uint32_t Sex() {
    const uint32_t *data = CharCliPlayerGetData(MissionCliGetPlayerId());
    return data ? CharCliAppearanceSlotDecode(CHAR_APPEARANCE_SEX, data[3]) : 0;
}

// The tier's name (null: none), with its points when asked.
const char16_t *TierName(uint32_t tier, bool withPoints) {
    const CharCliTitleTier *t = Tier(tier);
    // An unknown tier, an empty name and a malformed name all give null. Callers supply their own
    // fallback: the row names the title instead, and the tooltip inserts text id 0.
    if (!t || !t->tierName || !*t->tierName || !TextValidateCoded(t->tierName))
        return nullptr;
    return CharCliTierGetNameText(tier, Sex(), withPoints);
}

const char16_t *TitleName(uint32_t title) {
    // The title table may hold more entries than the constant table, so the index is checked
    // before the lookup and a stock text is used beyond its end.
    if (title >= TITLES) {
        LogMsgA(2, "Titles: title %u has no name", title);
        return TextEncodeId(TEXT_NO_NAME);
    }
    return TextEncodeId(ConstTitleGetClientData(title).nameId);
}

// A server template usable for encoding; logged when it is not.
bool UsableTemplate(const char16_t *coded, uint32_t title) {
    // A missing template is normal and passes silently; just a malformed one is logged.
    if (!coded || !*coded)
        return false;
    if (!TextValidateCoded(coded)) {
        LogMsgA(2, "Titles: title %u has a broken text", title);
        return false;
    }
    return true;
}

// Progress through the current tier as a fraction, used for sorting. With 150 points, a tier start
// of 100 and the next tier at 200 it is 50 / 100 = 0.5. Titles counted in tenths are capped at
// 1.0, complete ones are 1.0, and a tier of zero length gives 0 to avoid a division by zero.
float Progress(const TitleView &t) {
    if (t.flags & 1)
        return float(std::min(t.points, TENTHS_FULL)) / float(TENTHS_FULL);
    if (t.Complete())
        return 1.0f;
    const uint32_t range = uint32_t(t.nextTierPoints) - t.tierStart;
    return range ? float(t.points - t.tierStart) / float(range) : 0.0f;
}

uint32_t TierPoints(const TitleView &t) {
    const CharCliTitleTier *r = Tier(t.tier);
    return r ? r->tierRank : 0;
}

// The sort group, lower first: 0 for titles counted in points, 1 for those counted in tenths, 2
// for those whose tier has no points, which includes titles with no tier reached.
uint32_t Class(const TitleView &t) {
    if (!TierPoints(t))
        return 2;
    return (t.flags & 1) ? 1 : 0;
}

// ---------------------------------------------------------------------- row
class CAttribTitleItem : public CAttribRow {
public:
    CAttribTitleItem() : CAttribRow(ATTRIB_TITLE_CHILD_SEPARATOR, 0) {}
    void OnCreate(const void *msg) override {
        // At creation msg points to the parameter, so it is dereferenced. In the title-changed
        // message msg is itself the title index.
        m_title = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        FrameCreate(id, CHECK_STYLES, ATTRIB_TITLE_CHILD_CHECK, UiCtlBtnProc, 0, nullptr);
        const FrameId bar = FrameCreate(id, BAR_STYLES, ATTRIB_TITLE_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, FrameMsgFromValue(int32_t(BAR_SKIN)), nullptr);
        FrameCreate(id, TIER_STYLES, ATTRIB_TITLE_CHILD_TIER, CtlTextProc, 0, nullptr);
        FrameSetTooltipPlacement(id, ANCHOR_FRAME, ANCHOR_TIP, {32, 0});
        AttribSetRowTip(id, AttribTitleTipText, m_title, UI_MSG_TITLE_CHANGED, m_title);
        AttribRowSeparator(id, ATTRIB_TITLE_CHILD_SEPARATOR, m_edges);
        // Has to come after the three children are created, since it sends them their state.
        AttribTitleItemUpdate();
        FrameRegisterMsg(id, UI_MSG_PLAYER_TITLE_TIER);
        FrameRegisterMsg(id, UI_MSG_TITLE_CHANGED);
    }
    FrameId Check() const { return FrameGetChild(ThisFrame(), ATTRIB_TITLE_CHILD_CHECK); }
    // Brings the whole row in line with the client's record. It is run at creation and after each
    // relevant message, and keeps no earlier state to compare with.
    void AttribTitleItemUpdate() {
        if (!TitleKnown(m_title))
            return;
        const TitleView t = View(m_title);
        const FrameId check = Check();
        // The client stores the player's displayed tier and not a title, so the box is checked
        // when that tier is the one this title is at.
        const bool displayed = CharCliPlayerGetDisplayTier(MissionCliGetPlayerId()) == t.tier;
        FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(displayed ? 1 : 0), nullptr);
        // A title may be displayed from its display tier on: at tier 1 with display tier 2 the box
        // is withheld, and at tier 2 it appears.
        const bool allowed = t.tier >= t.displayTier;
        // Disabling matters as well as hiding, because OnMouseDown tests just whether the box is
        // enabled. A box that was merely hidden could still be toggled through the row.
        FrameEnable(check, allowed ? 1 : 0);
        FrameShow(check, allowed ? 1 : 0);
        // The same three cases as in Progress, but as whole numbers for the bar. Points 150
        // between 100 and 200 give 50 of 100, and a complete title gives 1 of 1, a full bar.
        uint32_t maximum = 0, value = 0;
        if (t.flags & 1) {
            maximum = TENTHS_FULL;
            value = std::min(t.points, TENTHS_FULL);
        } else if (t.Complete()) {
            maximum = value = 1;
        } else {
            maximum = uint32_t(t.nextTierPoints) - t.tierStart;
            value = t.points - t.tierStart;
        }
        AttribRowSetBar(FrameGetChild(ThisFrame(), ATTRIB_TITLE_CHILD_BAR), maximum, value,
                        AttribTitleBarLabel(m_title));
        CtlTextSetCodedText(FrameGetChild(ThisFrame(), ATTRIB_TITLE_CHILD_TIER), AttribTitleTierText(m_title));
    }
    // Makes the whole row act as its check box. The click is sent to the button, so its
    // notification reaches OnNotify just as for a direct click.
    void OnMouseDown(const FrameMsgMouse *m) override {
        if (m && m->button == 0 && FrameIsEnabled(Check()))
            FrameSendMsg(Check(), CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != ATTRIB_TITLE_CHILD_CHECK || n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return;
        // The button has already toggled when it notifies, so this reads the new state: checked
        // means display this title, unchecked means display none.
        uint32_t checked = 0;
        FrameSendMsg(Check(), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        if (checked)
            CharCliTitleDisplay(m_title);
        else
            CharCliTitleDisplayClear();
    }
    // The order of the calls sets the layout: the box takes a column on the left, the tier text
    // takes the top of what remains, and the bar fills the width below it.
    FrameSize Arrange(float w, float h, bool place) override {
        AttribRowArranger a(ThisFrame(), w, h, place, m_edges);
        a.Put(ATTRIB_TITLE_CHILD_CHECK, P::TOP | P::LEFT | P::CONSUME_H);
        a.Put(ATTRIB_TITLE_CHILD_TIER, P::TOP | P::LEFT | P::CONSUME_V);
        a.Put(ATTRIB_TITLE_CHILD_BAR, P::TOP | P::FILL_H | P::CONSUME_V);
        return a.Finish(ATTRIB_TITLE_CHILD_SEPARATOR);
    }

    uint32_t m_title = NO_TITLE;
};

// --------------------------------------------------------------------- page
class CAttribTitlesPage : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId rows = AttribPageCreateRows(id);
        // Set before any row is added, so that rows are sorted as they come in.
        CtlFrameListSetSortFunc(rows, AttribTitleCompare);
        uint32_t cursor = 0;
        // The iterator ends with a negative value, so the result is kept signed until it has been
        // tested.
        for (int32_t title; (title = CharCliTitleIterate(&cursor)) >= 0;)
            AddRow(uint32_t(title));
        AttribTitlesPageUpdateEdges();
        FrameRegisterMsg(id, UI_MSG_TITLE_CHANGED);
    }
    FrameId Rows() const { return AttribPageGetRows(ThisFrame()); }
    void AttribTitlesPageUpdateEdges() { AttribPageUpdateEdges(Rows()); }
    // The title index serves twice: as the item code, by which rows are found and compared, and as
    // the creation parameter, from which the row takes its title.
    void AddRow(uint32_t title) {
        CtlFrameListAddItem(Rows(), 0, int32_t(title), AttribTitleItemProc, title);
    }
    // Adds a row for a title seen for the first time. An existing row is not refreshed here,
    // because it receives the same message itself.
    void OnTitle(uint32_t title) {
        if (!TitleKnown(title))
            return;
        if (!CtlFrameListGetItemFrameId(Rows(), int32_t(title)))
            AddRow(title);
        AttribTitlesPageUpdateEdges();
    }
    void OnNotify(const FrameMsgNotify *n) override {
        // The list wraps a row's notification in its own, with param1 pointing to the inner one.
        // The inner child code is the row's code and therefore its title.
        if (n->childCode != 0 || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
            return;
        const auto *inner = reinterpret_cast<const FrameMsgNotify *>(n->param1);
        if (inner->notifyCode != ATTRIB_NOTIFY_TITLE_CHANGED)
            return;
        // The change may have altered the row's sort position. The separators are updated
        // afterwards, because a different row may now be last.
        FrameSendMsg(Rows(), FRAMELIST_MSG_REPLACE, FrameMsgFromValue(inner->childCode), nullptr);
        AttribTitlesPageUpdateEdges();
    }
    void OnLayout(const FrameMsgSize *size) override { AttribPageLayout(ThisFrame(), size); }
};

}  // namespace

// Returns 1 when a belongs after b, otherwise 0. Known titles come before unknown ones, then
// complete ones, then by Class, by higher tier points and by greater progress. For example, 150
// and 180 points between 100 and 200 give 0.5 and 0.8, so the first goes after the second. Equal
// progress returns 1 whichever way round the two are passed, so tied rows have no fixed order.
int32_t AttribTitleCompare(FrameId a, FrameId b) {
    const auto ta = uint32_t(FrameGetChildCode(a)), tb = uint32_t(FrameGetChildCode(b));
    if (!TitleKnown(ta) || !TitleKnown(tb))
        return TitleKnown(tb) ? 1 : 0;
    const TitleView x = View(ta), y = View(tb);
    if (x.Complete() != y.Complete())
        return x.Complete() ? 0 : 1;
    if (Class(x) != Class(y))
        return Class(x) > Class(y) ? 1 : 0;
    if (TierPoints(x) != TierPoints(y))
        return TierPoints(x) < TierPoints(y) ? 1 : 0;
    return Progress(x) <= Progress(y) ? 1 : 0;
}

// The title must be known, since View is called unchecked. Flag value 2 without 1 gives "points of
// threshold"; otherwise the client's own points text is used. A complete title has no next
// threshold, so the start of its last tier is shown instead.
const char16_t *AttribTitleBarLabel(uint32_t title) {
    const TitleView t = View(title);
    const char16_t *label =
        (t.flags & 3) == 2
            ? TextEncode(TEXT_POINTS_OF, TEXT_PARAM_NUM1, t.points, TEXT_PARAM_NUM1 + 1,
                         t.Complete() ? t.tierStart : uint32_t(t.nextTierPoints), TEXT_PARAM_NONE)
            : CharCliTitlePointsText(t.flags, t.points);
    if (!UsableTemplate(t.barTemplate, title))
        return label;
    return TextEncodeCodedId(t.barTemplate, TEXT_PARAM_CODED1, label, TEXT_PARAM_NONE);
}

const char16_t *AttribTitleTierText(uint32_t title) {
    const TitleView t = View(title);
    // A tier without points or without a usable name falls through to the text that names the
    // title.
    if (TierPoints(t))
        if (const char16_t *name = TierName(t.tier, true))
            return name;
    return TextEncode(TEXT_NO_TIER, TEXT_PARAM_CODED1, TitleName(title), TEXT_PARAM_NONE);
}

const char16_t *AttribTitleTipText(uint32_t title) {
    if (!TitleKnown(title))
        return TextEncodeId(0);
    const TitleView t = View(title);
    // Handled first because a complete title's next-tier points are -1, which must not reach the
    // points text below.
    if (t.Complete()) {
        const char16_t *tier = TierName(t.tier, false);
        return TextEncode(TEXT_COMPLETE_TIP, TEXT_PARAM_CODED1, tier ? tier : TextEncodeId(0), TEXT_PARAM_CODED1 + 1,
                          TitleName(title), TEXT_PARAM_NONE);
    }
    // These are the points needed for the next tier, not those the player has.
    const char16_t *points = CharCliTitlePointsText(t.flags, uint32_t(t.nextTierPoints));
    if (!UsableTemplate(t.tipTemplate, title))
        return points;
    // The next tier's name comes from the server's records; without it the
    // tooltip still shows the points.
    const char16_t *next = TierName(t.nextTier, false);
    if (!next)
        LogMsgA(2, "Titles: title %u has no name for its next tier %u", title, t.nextTier);
    // The buffer is reused, so the returned pointer holds this text just until the next call on
    // the same thread that builds one. Clearing it first keeps the previous tooltip from being
    // prepended.
    static thread_local TArray<char16_t> s_text;
    TArray<char16_t> &text = s_text;
    text.Clear();
    TextAppendCodedTo(&text, TextEncodeCodedId(t.tipTemplate, TEXT_PARAM_CODED1, next ? next : TextEncodeId(0),
                                                TEXT_PARAM_CODED1 + 1, points, TEXT_PARAM_NONE));
    // Adds a line naming the tier from which the title can be displayed. It appears once a tier
    // with a nonzero start is reached but still lies below the display tier, as with tier 1 from
    // 100 points and display tier 2.
    if (t.tierStart && t.tier < t.displayTier) {
        const char16_t *from = TierName(t.displayTier, false);
        TextAppendIdTo(&text, TEXT_LINE_BREAK);
        TextAppendTo(&text, TEXT_DISPLAY_FROM, TEXT_PARAM_CODED1, from ? from : TextEncodeId(0), TEXT_PARAM_NONE);
    }
    return text.Ptr();
}

int32_t AttribTitlesPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_TITLE_CHANGED) {
        // The instance is checked first, since a broadcast can reach a frame that has none. The
        // title index travels in the msg pointer itself and must not be dereferenced.
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CAttribTitlesPage>(hdr)->OnTitle(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    }
    return UiCtlInstanceProc<CAttribTitlesPage>(hdr, msg, out);
}

int32_t AttribTitleItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (AttribRowTakeEdges(hdr, msg))
        return 0;
    CAttribTitleItem *self = hdr->param && *hdr->param ? UiCtlInstancePtr<CAttribTitleItem>(hdr) : nullptr;
    switch (hdr->msgId) {
    case UI_MSG_PLAYER_TITLE_TIER: {
        const auto *words = static_cast<const uint32_t *>(msg);
        // The message names the player it concerns, and another player's change does not affect
        // these boxes.
        if (self && words && words[0] == MissionCliGetPlayerId())
            self->AttribTitleItemUpdate();
        return 0;
    }
    case UI_MSG_TITLE_CHANGED:
        // Each row receives the message for all titles and acts on its own. The notification then
        // leads the page to place the row again, which the row cannot do itself.
        if (self && reinterpret_cast<uintptr_t>(msg) == self->m_title) {
            self->AttribTitleItemUpdate();
            FrameNotifyParent(hdr->frameId, ATTRIB_NOTIFY_TITLE_CHANGED, 0, 0);
        }
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CAttribTitleItem>(hdr, msg, out);
}
