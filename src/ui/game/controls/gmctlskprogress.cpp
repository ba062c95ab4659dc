/*
 * Joins a skill icon and a progress bar in one control and plays fading nine-grid art over them
 * when a use starts or ends. The control's procedure keeps a heap record in the frame's parameter
 * slot from create to destroy, and finds icon, bar and flashes by child code instead of storing
 * their ids. The start and end messages create flash children, which run their own fades through a
 * second procedure with its own record. A new flash gets its rectangle in the next layout pass,
 * and a move across the middle of the screen asks for such a pass too.
 */
#include "ui/game/controls/gmctlskprogress.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "const/constskill.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlprogress.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/skills/gmtipskill.h"

namespace {

constexpr int32_t ICON_LAYER = 1;
constexpr int32_t BAR_LAYER = 0;
// Skins sent to the bar. A new bar and a timed run share one value, so RUN also replaces the skin
// that START or END left behind.
constexpr uint32_t BAR_SKIN_CREATED = 3;
constexpr uint32_t BAR_SKIN_START = 2;
constexpr uint32_t BAR_SKIN_END = 0;
constexpr uint32_t BAR_SKIN_RUN = 3;
// Bar units per second. RUN scales its seconds by the same number, so 0.25 s becomes a maximum of
// 250 that fills at 1000 a second.
constexpr float BAR_RUN_SPEED = 1000;
// A child's 5 is passed to the parent as 7, and the end of the bar as 6.
constexpr int32_t NOTIFY_CHILD = 5;
constexpr int32_t NOTIFY_RAISED = 7;
constexpr int32_t NOTIFY_BAR_DONE = 6;
constexpr uint32_t TIP_ANCHOR_ICON = 3;
constexpr uint32_t TIP_ANCHOR_TIP = 10;
constexpr uint32_t TIP_ANCHOR_TIP_LOWER = 3;
constexpr uint32_t FADE_IN_FLAGS = 4;
constexpr uint32_t FADE_OUT_FLAGS = 1;
constexpr int32_t FLASH_TIMER = 0;

enum class Target { ICON, BAR };

// The child code is also the key Flashes() searches for; the target picks the rectangle Layout()
// stretches the flash over.
struct FlashRow {
    int32_t code;
    GmCtlSkProgressFlashCreate create;
    int32_t layer;
    Target target;
};
// The last three numbers of a create block are fade-in, peak and fade-out: the icon flash lasts
// 0.2 + 1.1 = 1.3 s, the glow 1.3 + 2.5 = 3.8 s. Flash() passes the address of a row's create
// block to the new frame, which works because the table has static storage.
constexpr FlashRow FLASHES[] = {
    {GM_CTL_SKILL_PROGRESS_CHILD_FLASH_ICON,
     {GM_CTL_SKILL_PROGRESS_ART_FLASH_ICON, 16, 16, {8, 4, 8, 4}, 0.2f, 0.8f, 1.1f}, 4, Target::ICON},
    {GM_CTL_SKILL_PROGRESS_CHILD_FLASH_BAR,
     {GM_CTL_SKILL_PROGRESS_ART_FLASH_BAR, 16, 16, {8, 4, 8, 4}, 0.2f, 1.0f, 0.7f}, 3, Target::BAR},
    {GM_CTL_SKILL_PROGRESS_CHILD_FLASH_GLOW,
     {GM_CTL_SKILL_PROGRESS_ART_FLASH_GLOW, 16, 16, {8, 4, 8, 4}, 1.3f, 0.7f, 2.5f}, 2, Target::ICON},
};

struct ProgressRecord {
    FrameId frameId;
    uint32_t skill;
    // Written by Moved() and read by Layout(). It starts false, so a control opened in the lower
    // half is laid out again after its first move message.
    bool lowerHalf;
};

// Holds a copy of the create parameter, because the timer and paint messages need it after the
// create call has returned.
struct FlashRecord {
    FrameId frameId;
    GmCtlSkProgressFlashCreate create;
};

// The slot holds the record's address as an integer. The result is null before create has filled
// it and after destroy has cleared it, so callers test it.
template <class T>
T *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}

// The number travels in the message pointer itself, not behind it, so this suits bar messages that
// take a plain value.
void BarMsg(FrameId bar, uint32_t msgId, uintptr_t value) {
    FrameSendMsg(bar, msgId, reinterpret_cast<const void *>(value), nullptr);
}

FrameId Bar(FrameId id) {
    return FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
}

// Restarts a flash by replacing its frame: the old one goes first so that the child code names a
// single frame, and the new one begins its fade at zero opacity. The layout is invalidated because
// the new frame has no rectangle yet.
void Flash(FrameId id, const FlashRow &row) {
    if (const FrameId old = FrameGetChild(id, row.code))
        FrameDestroy(old);
    const FrameId flash = FrameCreate(id, 0, row.code, GmCtlSkProgressFlashProc,
                                      reinterpret_cast<uintptr_t>(&row.create), nullptr);
    FrameSetLayer(flash, row.layer);
    FrameInvalidateLayout(id);
}

// Without an icon nothing is created, not even the flash that covers the bar.
void Flashes(const FrameMsgHdr *hdr, std::initializer_list<int32_t> codes) {
    if (hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON)
        return;
    for (int32_t code : codes)
        for (const FlashRow &row : FLASHES)
            if (row.code == code)
                Flash(hdr->frameId, row);
}

void Create(const FrameMsgHdr *hdr) {
    ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
    const FrameId id = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(new ProgressRecord{id, 0, false});
    // Clears the mouse flags of the control, and below those of the bar; the icon keeps its own,
    // as it carries the tooltip and its notifications are forwarded.
    FrameSetMouseFlags(id, 0, ~0u);
    if (!(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON)) {
        const FrameId icon = FrameCreate(id, 0, GM_CTL_SKILL_PROGRESS_CHILD_ICON, GmCtlSkillImageProc, 0, nullptr);
        FrameSetLayer(icon, ICON_LAYER);
    }
    const FrameId bar = FrameCreate(id, 0, GM_CTL_SKILL_PROGRESS_CHILD_BAR, UiCtlProgressActionProc, 0, nullptr);
    FrameSetLayer(bar, BAR_LAYER);
    FrameSetMouseFlags(bar, 0, ~0u);
    BarMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, BAR_SKIN_CREATED);
}

// Coordinates are local with y up. The icon is a square at the top left, and a stacked bar lies
// outside it, so it may reach beyond the control's own rectangle.
void Layout(const FrameMsgHdr *hdr, const FrameMsgSize *size) {
    const FrameId id = hdr->frameId;
    const ProgressRecord *record = Record<ProgressRecord>(hdr);
    const float w = size->width, h = size->height;
    const bool iconShown = !(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON);
    const FrameId icon = FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
    // Side of the icon square and left edge of a bar placed beside it; it stays 0 without an icon,
    // which lets a wide bar take the full width.
    float s = 0;
    FrameRect iconRect{0, 0, 0, 0};
    if (iconShown) {
        ASSERTMSG(icon, "iconFrameId");
        s = std::min(w, h);
        iconRect = {0, h - s, s, h};
        FrameSetRect(icon, {0, h - s}, {s, s});
    }
    const FrameId bar = Bar(id);
    const FrameSize preferred = FrameGetPreferredSize(bar, 0, 0);
    FrameRect barRect;
    // The height test also keeps the division from running on zero. The comparison is strict: 100
    // x 50 has ratio 2 and puts the bar beside the icon, 60 x 50 has exactly 1.2 and stacks it.
    if (h > 0 && w / h > GM_CTL_SKILL_PROGRESS_WIDE_RATIO) {
        const float height = std::min(preferred.h, h);
        const float y = h / 2 - height / 2;
        barRect = {s, y, w, y + height};
    } else {
        // For a 40 x 40 control the bar starts at y = 40 in the lower half of the screen, above
        // the icon, and at minus its preferred height in the upper half, below it.
        const float y = record && record->lowerHalf ? h : h - s - preferred.h;
        barRect = {0, y, s, y + preferred.h};
    }
    FrameSetRect(bar, {barRect.x0, barRect.y0}, {barRect.x1 - barRect.x0, barRect.y1 - barRect.y0});
    for (const FlashRow &row : FLASHES) {
        const FrameId flash = FrameGetChild(id, row.code);
        if (!flash)
            continue;
        const FrameRect &r = row.target == Target::ICON ? iconRect : barRect;
        FrameSetRect(flash, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    }
    if (iconShown) {
        // Shifts the tooltip from the icon's corner to the bar's, so that it clears a stacked bar.
        // In the lower half the bar's height is added to reach its top edge: a 40 x 40 control
        // with a bar 10 high gives 40 + 10 = 50.
        FramePoint offset{barRect.x0 - iconRect.x0, barRect.y0 - iconRect.y0};
        uint32_t tipAnchor = TIP_ANCHOR_TIP;
        if (record && record->lowerHalf) {
            tipAnchor = TIP_ANCHOR_TIP_LOWER;
            offset.y += barRect.y1 - barRect.y0;
        }
        FrameSetTooltipPlacement(icon, TIP_ANCHOR_ICON, tipAnchor, offset);
    }
}

void Moved(const FrameMsgHdr *hdr) {
    ProgressRecord *record = Record<ProgressRecord>(hdr);
    if (!record)
        return;
    // Both rectangles are in screen units.
    const FrameRect r = FrameGetFrameRect(hdr->frameId);
    const FrameRect root = FrameGetClientRect(FrameGetRoot());
    // Compares the control's middle, measured from the bottom of the root, with half the root's
    // height; exactly half counts as upper.
    const bool lower = (r.y0 + r.y1) / 2 - root.y0 < FrameGetRootSize().h / 2;
    if (lower == record->lowerHalf)
        return;
    // Stored before the layout is invalidated, and reached only on a change, so moves within one
    // half cost no new layout.
    record->lowerHalf = lower;
    FrameInvalidateLayout(hdr->frameId);
}

// A repeated skill returns early. As the record starts at 0, clearing a fresh control does
// nothing; clearing a set one sends skill 0 to the icon and removes tooltip and label.
void SetSkill(const FrameMsgHdr *hdr, uint32_t skill) {
    ProgressRecord *record = Record<ProgressRecord>(hdr);
    if (!record || record->skill == skill)
        return;
    const FrameId id = hdr->frameId;
    if (!(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON)) {
        const FrameId icon = FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
        ASSERTMSG(icon, "iconFrameId");
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SKILL, reinterpret_cast<const void *>(uintptr_t(skill)), nullptr);
        const TipSkillMsgCreate tip{skill, 0, GM_TIP_SKILL_POWER_GENERAL, 0, 0};
        if (skill)
            FrameSetTooltip(icon, 0, GmTipSkillProc, &tip, sizeof(tip));
        else
            FrameClearTooltip(icon);
    }
    const char16_t *label = skill ? TextEncodeId(ConstSkillGet(skill).nameId) : nullptr;
    FrameSendMsg(Bar(id), CTL_PROGRESS_MSG_SET_LABEL, label, nullptr);
    record->skill = skill;
}

}  // namespace

int32_t GmCtlSkillProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        // Zeroing the slot makes Record() return null for a message that comes after the delete.
        if (ProgressRecord *record = Record<ProgressRecord>(hdr)) {
            delete record;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *notify = static_cast<const FrameMsgNotify *>(msg);
        if (notify->notifyCode == NOTIFY_CHILD)
            FrameNotifyParent(id, NOTIFY_RAISED, notify->param1, notify->param2);
        else if (notify->notifyCode == CTL_PROGRESS_NOTIFY_DONE &&
                 notify->childCode == GM_CTL_SKILL_PROGRESS_CHILD_BAR)
            FrameNotifyParent(id, NOTIFY_BAR_DONE, 0, 0);
        // Other child notifications end here and are not forwarded, so the parent can't mistake a
        // child's own 6 or 7 for this control's.
        return 0;
    }
    case FRAME_MSG_MOVED:
        Moved(hdr);
        break;
    case FRAME_MSG_SIZE:
        Layout(hdr, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case GM_CTL_SKILL_PROGRESS_MSG_START:
    case GM_CTL_SKILL_PROGRESS_MSG_START_FULL: {
        Flashes(hdr, {GM_CTL_SKILL_PROGRESS_CHILD_FLASH_ICON});
        const FrameId bar = Bar(id);
        BarMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, BAR_SKIN_START);
        BarMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT, 0);
        // A plain START leaves the bar's count and speed as they were; this variant sets 1 of 1,
        // which shows it full.
        if (hdr->msgId == GM_CTL_SKILL_PROGRESS_MSG_START_FULL) {
            BarMsg(bar, CTL_PROGRESS_MSG_SET_MAX, 1);
            BarMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, 1);
        }
        return 0;
    }
    case GM_CTL_SKILL_PROGRESS_MSG_END: {
        const FrameId bar = Bar(id);
        // Speed 0 stops the bar where it is; its maximum and current value are not reset.
        CtlProgressSetSpeed(bar, 0);
        Flashes(hdr, {GM_CTL_SKILL_PROGRESS_CHILD_FLASH_BAR, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_GLOW});
        BarMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, BAR_SKIN_END);
        BarMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH, 0);
        return 0;
    }
    case GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL: {
        ASSERTMSG(out, "skillId");
        const ProgressRecord *record = Record<ProgressRecord>(hdr);
        *static_cast<uint32_t *>(out) = record ? record->skill : 0;
        return 0;
    }
    case GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL:
        SetSkill(hdr, uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case GM_CTL_SKILL_PROGRESS_MSG_RUN: {
        const auto *seconds = static_cast<const float *>(msg);
        ASSERTMSG(seconds, "msg");
        // Rounding up keeps a fraction of a unit: 1.0001 s scales to about 1000.1 and becomes
        // 1001. Negative times count as 0. The cap becomes 2147483648 as a float, which still fits
        // 32 bits.
        const FrameId bar = Bar(id);
        // Whole thousandths: a run too long for the bar's count is capped.
        const float scaled = std::ceil(std::max(*seconds, 0.0f) * BAR_RUN_SPEED);
        BarMsg(bar, CTL_PROGRESS_MSG_SET_MAX, uintptr_t(std::min(scaled, float(UINT32_MAX / 2))));
        BarMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, 0);
        CtlProgressSetSpeed(bar, BAR_RUN_SPEED);
        BarMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, BAR_SKIN_RUN);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Runs one flash: create fades in and arms a timer, the timer starts the fade-out, and paint draws
// the art. The frame doesn't destroy itself at the end; it stays at zero opacity until Flash()
// replaces it or its parent goes.
int32_t GmCtlSkProgressFlashProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
        const auto *param =
            reinterpret_cast<const GmCtlSkProgressFlashCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(param, "msg.createParam");
        ASSERTMSG(param->artworkStaticFilename, "createParam.artworkStaticFilename");
        *hdr->param = reinterpret_cast<uintptr_t>(new FlashRecord{id, *param});
        FrameSetMouseFlags(id, 0, ~0u);
        FrameSetOpacity(id, 0);
        FrameFade(id, 0, param->peakOpacity, param->fadeInSeconds, FADE_IN_FLAGS);
        // An infinite fade-out arms no timer, so the flash stays at its peak.
        if (!std::isinf(param->fadeOutSeconds))
            FrameSetTimer(id, FLASH_TIMER, param->fadeInSeconds);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (FlashRecord *record = Record<FlashRecord>(hdr)) {
            delete record;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_TIMER: {
        const FlashRecord *record = Record<FlashRecord>(hdr);
        if (record && static_cast<const FrameMsgTimer *>(msg)->code == FLASH_TIMER) {
            // Fading from the current opacity avoids a jump if the timer fires before the fade-in
            // has quite reached its peak.
            FrameFade(id, FrameGetOpacity(id), 0, record->create.fadeOutSeconds, FADE_OUT_FLAGS);
            return 0;
        }
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const FlashRecord *record = Record<FlashRecord>(hdr);
        // The layers field is a bit mask of what needs painting, so layer 5 is tested as bit value
        // 32.
        if (record && (paint->layers & (1u << GM_CTL_SKILL_PROGRESS_FLASH_LAYER))) {
            const GmCtlSkProgressFlashCreate &c = record->create;
            const FrameBorders borders{c.borders[0], c.borders[1], c.borders[2], c.borders[3]};
            char16_t art[3];
            BuildArchiveFilePath(c.artworkStaticFilename, art);
            FrameContentAddNineGrid(id, &paint->frame, &borders, art, FramePixelSize{c.artWidth, c.artHeight}, 0, 0,
                                    GM_CTL_SKILL_PROGRESS_FLASH_LAYER, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
