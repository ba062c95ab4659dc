/*
 * Runs the chart window as a go-between for its three children. A drop list choice is turned into
 * a score type and sent to the history; scroll bar notifications become positions that go to the
 * bar first and then to the history. In the other direction the history reports its scroll range,
 * which widens the bar and may pull the view along. The chosen type is kept in a file-level
 * variable, so it outlives the window.
 */
#include "ui/game/score/scorecharttop.h"

#include <iterator>

#include "base/rtl/rtllog.h"
#include "char/cli/charclimorale.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/gmcli.h"
#include "ui/game/score/scorehistory.h"

namespace {

constexpr uint32_t SCORE_TYPE_START = 2;
// Shared by all chart windows. ChildNotify stores only values from SCORE_CHART_TYPES, so Create
// finds the matching item again.
uint32_t s_lastScoreType = SCORE_TYPE_START;

FrameId Child(FrameId frame, int32_t code) {
    return FrameGetChild(frame, code);
}

int32_t ScrollPos(FrameId scroll) {
    int32_t pos = 0;
    FrameSendMsg(scroll, CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
    return pos;
}

// Sets the bar, then passes on the position read back from it, not the one asked for. Bar and
// chart therefore agree even if the bar settles on another value; the history asserts that the
// position is not negative.
void SetScroll(FrameId frame, int32_t pos) {
    const FrameId scroll = Child(frame, SCORE_CHART_CHILD_SCROLL);
    FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_POS, FrameMsgFromValue(pos), nullptr);
    const int32_t now = ScrollPos(scroll);
    FrameSendMsg(Child(frame, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_SET_SCROLL, FrameMsgFromValue(now),
                 nullptr);
}

void Create(FrameId frame) {
    const FrameId drop = FrameCreate(frame, 0, SCORE_CHART_CHILD_DROPLIST, UiCtlDropListProc, 0, u"ScoreDroplist");
    int32_t selected = 0;
    for (uint32_t i = 0; i < std::size(SCORE_CHART_TYPES); ++i) {
        CtlDropListAddItem(drop, TextEncodeId(SCORE_CHART_TYPE_TEXTS[i]), SCORE_CHART_TYPES[i]);
        if (SCORE_CHART_TYPES[i] == s_lastScoreType)
            selected = int32_t(i);
    }
    FrameSendMsg(drop, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(selected), nullptr);
    // The history takes its score type from the creation parameter, so it starts on the remembered
    // type without a SET_TYPE message.
    FrameCreate(frame, 0, SCORE_CHART_CHILD_HISTORY, ScoreHistoryProc, s_lastScoreType, u"History");
    const FrameId scroll =
        FrameCreate(frame, CTL_SCROLL_STYLE_HORZ, SCORE_CHART_CHILD_SCROLL, UiCtlScrollProc, 0, u"Scrollbar");
    const CtlScrollRange range{0, 0};
    FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
    FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_POS, FrameMsgFromValue(0), nullptr);
    FrameSetForm(frame, u"ScoreChart");
}

// The history's new scroll range R: widen the bar to R + 32 and, when the
// player was looking at the end, follow it to the new end.
void RangeChanged(FrameId frame, int32_t range) {
    const FrameId scroll = Child(frame, SCORE_CHART_CHILD_SCROLL);
    // Must be read before the new range is set, since the test for "at the end" compares with the
    // old maximum.
    const CtlScrollRange old = CtlScrollGetRange(scroll);
    const int32_t max = range + SCORE_CHART_STEP;
    if (max == old.max)
        return;
    const CtlScrollRange now{0, max};
    FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_RANGE, &now, nullptr);
    const int32_t pos = ScrollPos(scroll);
    // More than one step short of the old maximum means the player has scrolled back, so the view
    // stays put.
    if (pos < old.max - SCORE_CHART_STEP)
        return;
    // Follows only when the end has moved more than a step away. At position 120 the view stays
    // while the maximum grows from 120 to 152, then jumps to 154 at the next slice.
    if (max <= pos + SCORE_CHART_STEP)
        return;
    // Never beyond the new maximum.
    SetScroll(frame, max);
}

void ChildNotify(FrameId frame, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case SCORE_CHART_CHILD_DROPLIST: {
        if (n->notifyCode != CTL_DROPLIST_NOTIFY_SELECTED)
            return;
        static_assert(std::size(SCORE_CHART_TYPES) == CHAR_SCORES_TEAM);
        // The sign is tested before the unsigned cast and the bounds check, so a negative item is
        // refused too.
        if (n->param1 < 0 || uint32_t(n->param1) >= std::size(SCORE_CHART_TYPES)) {
            LogMsgA(2, "Score chart: no score type for item %d.\n", int32_t(n->param1));
            return;
        }
        // Stores the type, not the item number: item 2 stands for type 1.
        s_lastScoreType = SCORE_CHART_TYPES[n->param1];
        FrameSendMsg(Child(frame, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_SET_TYPE,
                     FrameMsgFromValue(int32_t(s_lastScoreType)), nullptr);
        return;
    }
    case SCORE_CHART_CHILD_HISTORY:
        if (n->notifyCode == SCORE_HISTORY_NOTIFY_RANGE)
            RangeChanged(frame, int32_t(n->param1));
        return;
    case SCORE_CHART_CHILD_SCROLL: {
        const int32_t pos = ScrollPos(Child(frame, SCORE_CHART_CHILD_SCROLL));
        switch (n->notifyCode) {
        case CTL_SCROLL_NOTIFY_STEP_UP: SetScroll(frame, pos + SCORE_CHART_STEP); return;
        case CTL_SCROLL_NOTIFY_STEP_DOWN: SetScroll(frame, pos - SCORE_CHART_STEP); return;
        case CTL_SCROLL_NOTIFY_PAGE_UP: SetScroll(frame, pos + SCORE_CHART_PAGE); return;
        case CTL_SCROLL_NOTIFY_PAGE_DOWN: SetScroll(frame, pos - SCORE_CHART_PAGE); return;
        case CTL_SCROLL_NOTIFY_GOTO: SetScroll(frame, int32_t(n->param1)); return;
        default: return;
        }
    }
    default:
        return;
    }
}

}  // namespace

// Handles creation and child notifications, then still passes both to FrameDefProc. The enable
// message is the exception: the history's result is returned directly.
int32_t ScoreChart(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr->frameId);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            ChildNotify(hdr->frameId, static_cast<const FrameMsgNotify *>(msg));
        break;
    case SCORE_CHART_MSG_ENABLE:
        return FrameSendMsg(FrameGetChild(hdr->frameId, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_ENABLE, msg,
                            nullptr);
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t ScoreChartGetLastScoreType() {
    return s_lastScoreType;
}

// Lets a caller start from the default again, as the variable would otherwise carry a choice over
// to the next window.
void ScoreChartResetLastScoreType() {
    s_lastScoreType = SCORE_TYPE_START;
}
