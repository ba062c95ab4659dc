/*
 * Runs the experience bar and its hint button as two frame procedures. The bar's procedure makes a
 * progress child, fills it from the character's experience bracket and refills it when a statistic
 * message arrives. Whether the hint exists follows a stored preference: level-ups, hint clicks and
 * the points notice only write that flag, and the preference message that follows creates or
 * destroys the hint. A heap record for each bar keeps its direction and its half of the parent,
 * written on a move and read when a size message places the hint.
 */
#include "ui/game/hud/gmlevelprogress.h"

#include <algorithm>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlprogress.h"
#include "ui/controls/uictltip.h"
#include "ui/game/chat/gmchat.h"

namespace {

// The character client's attribute-points notice {agent, points}; its
// header cannot share a unit with the experience brackets' one.
constexpr uint32_t MSG_ATTRIB_POINTS = 0x1000002e;
constexpr uint32_t STAT_EXPERIENCE = 0;
constexpr uint32_t STAT_LEVEL = 9;
constexpr uint32_t HINT_STYLES = 0x20120;
constexpr uint32_t BAR_STYLES = 0x10080;
constexpr uint32_t BAR_MOUSE_FLAGS = 0x11;
constexpr uint32_t ACTION_REPORT = 2;
constexpr int32_t VIEW_CHILD_LEVEL_PROGRESS = 79;

// One per bar frame: allocated on create, freed on destroy, and reached through the frame's param
// slot in between.
struct LevelProgress {
    FrameId frame = 0;
    bool vertical = false;
    bool inBottomHalf = false;
    bool inRightHalf = false;
};

// An existing hint is kept, so a second level-up before the first is followed adds no second
// button.
void CreateHint(FrameId frame) {
    if (!FrameGetChild(frame, GM_LEVEL_PROGRESS_CHILD_HINT))
        FrameCreate(frame, HINT_STYLES, GM_LEVEL_PROGRESS_CHILD_HINT, GmLevelProgressHintProc, 0, nullptr);
}

void DestroyHint(FrameId frame) {
    if (const FrameId hint = FrameGetChild(frame, GM_LEVEL_PROGRESS_CHILD_HINT))
        FrameDestroy(hint);
}

// The selection is made whether or not the key is down; holding it adds an action on the same
// agent.
void TargetSelf() {
    const uint32_t agent = CharCliAgentGetControlled();
    if (!AvAgentExists(agent))
        return;
    AvSelectSetManualTarget(agent);
    if (GmIsKey148Down())
        CharCliAgentSendAction(ACTION_REPORT, agent);
}

// Works in the bar's own coordinates, where y grows upwards, so the hint lies outside the bar's
// rectangle.
void PlaceHint(const LevelProgress &bar, const FrameMsgSize *size) {
    const FrameId hint = FrameGetChild(bar.frame, GM_LEVEL_PROGRESS_CHILD_HINT);
    if (!hint)
        return;
    const FrameSize preferred = FrameGetPreferredSize(hint, 0, 0);
    // A flat bar stretches a narrower hint to its own width. An upright bar is too thin to serve
    // as a measure, so there the hint keeps its preferred width.
    const float w = bar.vertical ? preferred.w : std::max(preferred.w, size->width);
    // A flat bar 10 wide in the right half with a hint 60 wide gives x = 10 - 60 = -50, so the
    // right edges meet. In the left half x stays 0 and the left edges meet.
    float x = 0;
    if (bar.vertical)
        x = size->width / 2 - preferred.w / 2;
    else if (bar.inRightHalf)
        x = size->width - w;
    // Leaves a gap of one unit. For a bar 24 high in the bottom half the hint starts at 25, above
    // it; in the top half the hint's upper edge ends at -1, below it.
    const float y = bar.inBottomHalf ? size->height + 1 : -1 - preferred.h;
    FrameSetRect(hint, {x, y}, {w, preferred.h});
}

}  // namespace

// The longer side offered becomes the length, and a square offer counts as flat. The thickness is
// capped at the shorter side first and raised to the minimum last, so an offer of 100 x 2 gives
// 100 x 4, thicker than what was offered.
FrameSize GmLevelProgressMeasure(float maxW, float maxH) {
    if (maxW < maxH)
        return {std::max(std::min(GM_LEVEL_PROGRESS_THICKNESS * maxH, maxW), GM_LEVEL_PROGRESS_MIN_THICKNESS), maxH};
    return {maxW, std::max(std::min(GM_LEVEL_PROGRESS_THICKNESS * maxW, maxH), GM_LEVEL_PROGRESS_MIN_THICKNESS)};
}

void GmLevelProgressUpdate(FrameId frame, bool withLabel) {
    const FrameId bar = FrameGetChild(frame, GM_LEVEL_PROGRESS_CHILD_BAR);
    if (!bar)
        return;
    const int32_t stat = CharCliStatGet(STAT_EXPERIENCE);
    // Clamped before the cast, as a negative statistic would turn into a huge unsigned number.
    const uint32_t experience = stat > 0 ? uint32_t(stat) : 0;
    uint32_t start = 0;
    uint32_t end = 0;
    CharCliExperienceGetBracket(experience, &start, &end);
    // The bracket comes from the server's figure: one that does not hold it
    // shows an empty bar rather than a wrapped value.
    if (experience < start || experience >= end) {
        LogMsgA(2, "Level progress: experience %u outside [%u, %u)", experience, start, end);
        // Lowering start keeps the subtraction below from wrapping, and end is held above start so
        // that the maximum sent is at least 1. An empty bracket [0, 0) with experience 0 becomes 0
        // of 1.
        start = std::min(start, experience);
        end = std::max(end, start + 1);
    }
    // The bar counts from the bracket's start: experience 190100 in [182600, 197600) is sent as
    // 7500 of 15000.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, FrameMsgFromValue(int32_t(end - start)), nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, FrameMsgFromValue(int32_t(experience - start)), nullptr);
    if (withLabel) {
        const uint32_t level = uint32_t(std::max(CharCliStatGet(STAT_LEVEL), 0));
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL,
                     TextEncode(GM_LEVEL_PROGRESS_TEXT_LABEL, TEXT_PARAM_NUM1, level, TEXT_PARAM_NONE), nullptr);
    }
}

void GmLevelProgressSetup(FrameId view) {
    if (const FrameId frame = FrameGetChild(view, VIEW_CHILD_LEVEL_PROGRESS))
        GmLevelProgressUpdate(frame, true);
}

// The cases only add to the default handling: each of them ends in FrameDefProc.
int32_t GmLevelProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    // The slot holds the record's address between create and destroy; the move and size cases
    // check it for null before use.
    auto *record = hdr->param ? reinterpret_cast<LevelProgress *>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        record = new LevelProgress;
        record->frame = id;
        *hdr->param = reinterpret_cast<uintptr_t>(record);
        FrameSetMouseFlags(id, 0, ~0u);
        const FrameId bar =
            FrameCreate(id, BAR_STYLES, GM_LEVEL_PROGRESS_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr);
        if (bar) {
            FrameSetMouseFlags(bar, BAR_MOUSE_FLAGS, 0);
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, FrameMsgFromValue(GM_LEVEL_PROGRESS_SKIN), nullptr);
        }
        // The preference outlives the frame, so a hint still pending from an earlier bar comes
        // back here.
        if (PrefGetFlag(GM_LEVEL_PROGRESS_PREF_HINT))
            CreateHint(id);
        // Takes the statistics that are already there; the messages registered below only tell of
        // later changes.
        GmLevelProgressUpdate(id, true);
        for (uint32_t m : {MSG_ATTRIB_POINTS, UI_MSG_STAT_CHANGED, UI_MSG_PREF_FLAG})
            FrameRegisterMsg(id, m);
        break;
    }
    case FRAME_MSG_DESTROY:
        // The slot is cleared along with the record, so a later message finds null and not a freed
        // address.
        delete record;
        *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The parent hears of the click first. The hint is not destroyed here: clearing the flag
        // brings UI_MSG_PREF_FLAG, whose case removes it.
        if (n->childCode == GM_LEVEL_PROGRESS_CHILD_HINT && n->notifyCode == GM_LEVEL_PROGRESS_NOTIFY_HINT) {
            FrameNotifyParent(id, GM_LEVEL_PROGRESS_NOTIFY_HINT, 0, 0);
            PrefSetFlag(GM_LEVEL_PROGRESS_PREF_HINT, 0);
        } else if (n->childCode == GM_LEVEL_PROGRESS_CHILD_BAR && n->notifyCode == FRAME_NOTIFY_CLICK) {
            const auto *mouse = reinterpret_cast<const FrameMsgMouse *>(n->param1);
            // A click without a mouse record counts like one with button 0; other buttons do
            // nothing.
            if (!mouse || mouse->button == 0)
                TargetSelf();
        }
        break;
    }
    case FRAME_MSG_MOVED: {
        const auto *moved = static_cast<const FrameMsgMoved *>(msg);
        if (!record)
            break;
        const bool vertical = moved->width < moved->height;
        // Centres are compared, with y counted from the bottom. At y 100 and 4 high in a parent
        // 768 high, the centre 102 is below 384, so the bar is in the bottom half. A centre
        // exactly in the middle counts as top and left.
        const bool bottom = moved->y + moved->height / 2 < moved->parentHeight / 2;
        const bool right = moved->parentWidth / 2 < moved->x + moved->width / 2;
        // Only a change in one of the three can move the hint to another side, so other moves skip
        // the new layout.
        if (vertical != record->vertical || bottom != record->inBottomHalf || right != record->inRightHalf) {
            record->vertical = vertical;
            record->inBottomHalf = bottom;
            record->inRightHalf = right;
            FrameInvalidateLayout(id);
        }
        break;
    }
    case FRAME_MSG_SIZE:
        if (record)
            PlaceHint(*record, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        const FrameSize size = GmLevelProgressMeasure(measure->maxWidth, measure->maxHeight);
        measure->size[0] = size.w;
        measure->size[1] = size.h;
        break;
    }
    // The second word is the number of points left; the hint stays until it reaches zero.
    case MSG_ATTRIB_POINTS:
        if (msg && static_cast<const uint32_t *>(msg)[1] == 0)
            PrefSetFlag(GM_LEVEL_PROGRESS_PREF_HINT, 0);
        break;
    case UI_MSG_STAT_CHANGED: {
        const auto stat = uint32_t(FrameMsgValue(msg));
        if (stat == STAT_EXPERIENCE) {
            GmLevelProgressUpdate(id, false);
        } else if (stat == STAT_LEVEL) {
            GmLevelProgressUpdate(id, true);
            PrefSetFlag(GM_LEVEL_PROGRESS_PREF_HINT, 1);
        }
        break;
    }
    case UI_MSG_PREF_FLAG: {
        const auto *flag = static_cast<const uint32_t *>(msg);
        // The message carries {preference, value} and is shared by other preferences, which are
        // ignored here.
        if (!flag || flag[0] != GM_LEVEL_PROGRESS_PREF_HINT)
            break;
        if (flag[1] == 0)
            DestroyHint(id);
        else
            CreateHint(id);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Wraps one button: its click goes up as the hint's own notice, its preferred size becomes the
// panel's, and the panel's final size is given back to it.
int32_t GmLevelProgressHintProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FramePushClass(id, UiCtlTipProc, 0);
        FrameCreate(id, 0, 0, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(GM_LEVEL_PROGRESS_TEXT_HINT)),
                    nullptr);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == 0 && n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(id, GM_LEVEL_PROGRESS_NOTIFY_HINT, 0, 0);
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        // The button has to follow the panel, as PlaceHint may make the hint wider than the button
        // asked for.
        if (const FrameId button = FrameGetChild(id, 0))
            FrameSetRect(button, {0, 0}, {size->width, size->height});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        if (const FrameId button = FrameGetChild(id, 0)) {
            const FrameSize size = FrameGetPreferredSize(button, measure->maxWidth, measure->maxHeight);
            measure->size[0] = size.w;
            measure->size[1] = size.h;
        }
        // Returns without FrameDefProc, unlike the other cases, so the button's size stands as the
        // answer.
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
