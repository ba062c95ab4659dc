/*
 * Runs the target panel with two frame procedures, one for the panel and one for its clear button.
 * On creation the panel makes its three children, calls Update once and registers for target
 * changes; from then on each change runs Update again, which passes the target to the status
 * child, works out the tint and shows or hides the children. A click on the button only clears the
 * manual target, and the panel reacts through the same change message. The current tint is kept in
 * the panel's user data, where GmTargetGetTint reads it.
 */
#include "ui/game/hud/gmtarget.h"

#include <algorithm>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "agentview/avview.h"
#include "engine/agent/agapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/img/imgfmt.h"
#include "const/constids.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictltip.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/uiservices.h"

namespace {

// The mission's flags; none while no valid mission is loaded.
uint32_t MissionFlags() {
    // Ids at or past MISSIONS never reach the flags lookup. The 0 returned for them has no no-tint
    // bit, so Tint is not blocked by that rule.
    return MissionCliGetMissionId() < MISSIONS ? MissionCliGetMissionFlags() : 0;
}

using P = FrameMarginsParams;

constexpr uint32_t BACKGROUND_STYLE = 0x80;
constexpr uint32_t CLEAR_STYLE = 0x100;
constexpr uint32_t ART_CLEAR = 293019;
constexpr float CLEAR_SIZE = 16;
// When the target changes while the panel is visible, the status child drops to 65 % opacity and
// returns to full over a quarter of a second.
constexpr float FADE_FROM = 0.65f;
constexpr float FADE_SECONDS = 0.25f;
constexpr float HEIGHT_RATIO = 0.2f;
constexpr float SHRINK_SIDES = 7;
constexpr float SHRINK_ENDS = 9;
constexpr uint32_t MISSION_FLAG_NO_TINT = 0x20000;
constexpr uint32_t ALLEGIANCE_TINTED = 3;
constexpr uint32_t TEAM_TOKEN_NONE_C = 0x6E6F6E63;
constexpr uint32_t TEAM_TOKEN_NONE_N = 0x6E6F6E6E;

// One list shared by the clear buttons, opened at class init and closed at class shutdown.
HFrameImageList s_imageList;

// Returns 0 for no tint. Otherwise the name colour keeps its red, green and blue and gets alpha
// 128: a name colour of 0xFF12AB34 gives 0x8012AB34.
uint32_t Tint(uint32_t target) {
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST || MissionCliGetMap() >= MISSION_MAPS)
        return 0;
    if (!AvAgentExists(target) || AvGetAgentDef(target) != AV_VIEW_CHAR)
        return 0;
    // Under this mission flag only allegiance 3 keeps its tint.
    if ((MissionFlags() & MISSION_FLAG_NO_TINT) && AvCharGetAllegiance(target) != ALLEGIANCE_TINTED)
        return 0;
    // A token of 0 or either of the two none tokens counts as having no team.
    const uint32_t token = AgentGetTeamToken(target);
    if (token == 0 || token == TEAM_TOKEN_NONE_C || token == TEAM_TOKEN_NONE_N)
        return 0;
    return (AvCharGetNameColour(target, false) & 0x00FFFFFFu) | (GM_TARGET_TINT_ALPHA << 24);
}

void Update(FrameId id) {
    const uint32_t target = AvSelectGetTarget();
    const uint32_t manual = AvSelectGetManualTarget();
    const FrameId status = FrameGetChild(id, GM_TARGET_CHILD_STATUS);
    const FrameId background = FrameGetChild(id, GM_TARGET_CHILD_BACKGROUND);
    const FrameId clear = FrameGetChild(id, GM_TARGET_CHILD_CLEAR);
    // Sent even when the target is 0 or automatic, so the status child is in step before it is
    // next shown.
    if (status)
        FrameSendMsg(status, GM_AGENT_STATUS_MSG_SET_AGENT, reinterpret_cast<const void *>(uintptr_t(target)), nullptr);
    // An automatic target gives a nonzero target with a manual target of 0, which must leave the
    // panel hidden.
    const bool both = target && manual;
    uint32_t tint = 0;
    if (both) {
        // This has to run before the show loop below, since it depends on whether the status child
        // was already visible: if so it fades, otherwise it appears at full opacity.
        if (status && FrameIsShown(status))
            FrameFade(status, FADE_FROM, 1.0f, FADE_SECONDS, 0);
        else if (status)
            FrameSetOpacity(status, 1.0f);
        tint = Tint(target);
    }
    // Alpha 128 sets the top bit, so a tint is negative as int32_t; the cast back in
    // GmTargetGetTint restores the same bits.
    FrameSetUserData(id, int32_t(tint));
    if (background)
        FrameSendMsg(background, UI_CTL_TIP_MSG_SET_COLOR, &tint, nullptr);
    // Only the children are hidden; the panel frame itself stays as it is and keeps receiving
    // target changes.
    for (FrameId c : {status, background, clear})
        if (c)
            FrameShow(c, both);
}

}  // namespace

int32_t GmTargetClearProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // Painting uses images 0 to 2 of this list, so another button state needs another image
        // here.
        s_imageList =
            UiArtImageList(GR_FORMAT_ARGB8888, 7, 18, {16, 16}, {64, 16}, ART_CLEAR, 3);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiImageListClose(&s_imageList);
        break;
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if ((paint->layers & 1u) && s_imageList) {
            uint32_t image = 0, pushed = 0;
            FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
            // Pushed wins over hover, since the mouse is usually over a button while it is
            // pressed.
            if (pushed)
                image = 2;
            else if (FrameIsMouseOver(id))
                image = 1;
            FrameContentAddImage(id, &paint->frame, s_imageList, image, 0, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_OVER:
        // The hover image is chosen only while painting, so a change of hover needs a repaint.
        FrameInvalidate(id);
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = CLEAR_SIZE;
        m->size[1] = CLEAR_SIZE;
        return 0;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmTargetProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetMouseFlags(id, 0, ~0u);
        FrameCreate(id, GM_TARGET_STATUS_STYLE, GM_TARGET_CHILD_STATUS, GmAgentStatusProc, 0, nullptr);
        // With the status child left on its default layer, the background goes behind it and the
        // clear button in front.
        if (const FrameId bg = FrameCreate(id, BACKGROUND_STYLE, GM_TARGET_CHILD_BACKGROUND, UiCtlTipProc, 0, nullptr))
            FrameSetLayer(bg, -1);
        if (const FrameId clear = FrameCreate(id, CLEAR_STYLE, GM_TARGET_CHILD_CLEAR, GmTargetClearProc, 0, nullptr))
            FrameSetLayer(clear, 1);
        // Update looks the children up, so it follows their creation. It also sets their first
        // visibility, as a target may already be chosen and no change message would come for it.
        Update(id);
        FrameRegisterMsg(id, AV_MSG_TARGET_CHANGE);
        break;
    }
    case AV_MSG_TARGET_CHANGE:
        Update(id);
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Both codes are checked so that notices from the other children do not clear the target.
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK && n->childCode == GM_TARGET_CHILD_CLEAR)
            AvSelectSetManualTarget(0);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 1, 0, 2};
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = m->maxWidth;
        // A width of 300 gives a height of 60, or less if the limit is lower.
        m->size[1] = std::min(HEIGHT_RATIO * m->maxWidth, m->maxHeight);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        // Written as a negated comparison so that a NaN size is skipped along with zero and
        // negative ones.
        if (!(size->width > 0) || !(size->height > 0))
            break;
        FrameRect m{0, 0, size->width, size->height};
        // The background takes the full size; the margins taken off below apply only to the other
        // two children.
        if (const FrameId bg = FrameGetChild(id, GM_TARGET_CHILD_BACKGROUND))
            FrameSetRect(bg, {0, 0}, {size->width, size->height});
        FrameMarginsShrink(SHRINK_SIDES, P::LEFT | P::RIGHT, &m);
        FrameMarginsShrink(SHRINK_ENDS, P::BOTTOM | P::TOP, &m);
        // The button is placed first and uses up its width from the rectangle, so the status child
        // fills what is left. In the other order the two would overlap.
        if (const FrameId clear = FrameGetChild(id, GM_TARGET_CHILD_CLEAR)) {
            P p{};
            FrameMarginsPlace(clear, P::RIGHT | P::CENTER | P::CONSUME_H, &m, &p);
        }
        if (const FrameId status = FrameGetChild(id, GM_TARGET_CHILD_STATUS)) {
            P p{};
            FrameMarginsPlace(status, P::FILL_H | P::FILL_V, &m, &p);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t GmTargetGetTint(FrameId frameId) {
    return uint32_t(FrameGetUserData(frameId));
}
