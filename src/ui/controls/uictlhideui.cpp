/*
 * Implements a checkbox button that hides the interface when no input arrives for a while. Arming
 * it starts a one-second timer, then a ten-second countdown shown in the label, and at its end the
 * interface and cursor are hidden. Mouse movement, a button or a key shows them again and restarts
 * the timer, while disarming or destroying the control ends the cycle and restores them. The input
 * handler is registered without an object and finds it through the single static instance, so
 * creating a second control destroys the first.
 */
#include "ui/controls/uictlhideui.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictltip.h"
#include "ui/uicountdown.h"

namespace {

bool IsChecked(FrameId button) {
    uint32_t checked = 0;
    FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

inline constexpr float COUNTDOWN_DELAY = 1;
inline constexpr int32_t COUNTDOWN_SECONDS = 10;
inline constexpr uint32_t HIDE_UI_STYLES = CTLBTN_STYLE_CHECKBOX;  // 0x8000
inline constexpr uint32_t INPUT_EVENTS[] = {EVENT_MOUSE_MOVE, EVENT_BUTTON_DOWN, EVENT_KEY_DOWN};

class CHideUi : public CUiEngineCtl {
public:
    explicit CHideUi(FrameId frameId) : CUiEngineCtl(frameId) {}
    UiCountdown countdown{0};
    // False only from the tick that hides the interface until ShowUi restores it.
    bool uiShown = true;
    // True while OnInput is registered for the input events.
    bool armed = false;
    // True while the frame is registered for ticks.
    bool ticking = false;
};

CHideUi *s_instance;

void OnInput(const EventInfo *, const void *);

void SetLabel(FrameId id, const CodedString *suffix) {
    const CodedString *text = suffix ? TextConcatCoded(TextEncodeId(UI_CTL_HIDE_UI_TEXT), suffix)
                                     : TextEncodeId(UI_CTL_HIDE_UI_TEXT);
    CtlBtnSetCodedText(id, text);
}

void StopTick(CHideUi *obj) {
    if (obj->ticking)
        FrameUnregisterMsg(obj->m_frameId, FRAME_MSG_TICK);
    obj->ticking = false;
}

void ShowUi(CHideUi *obj) {
    // The guard pairs each restoring call with one earlier hiding in OnTick, so repeated input
    // does not show the cursor again and again.
    if (obj->uiShown)
        return;
    obj->uiShown = true;
    FrameShowUi(1);
    FrameShowCursor(1);
}

void Arm(CHideUi *obj, bool arm) {
    // Arming twice only restarts the delay, which keeps the input handlers from being registered a
    // second time; disarming twice does nothing.
    if (arm == obj->armed) {
        if (arm) {
            FrameKillTimer(obj->m_frameId, TIMER_COUNTDOWN_DELAY);
            FrameSetTimer(obj->m_frameId, TIMER_COUNTDOWN_DELAY, COUNTDOWN_DELAY);
        }
        return;
    }
    obj->armed = arm;
    if (arm) {
        for (uint32_t id : INPUT_EVENTS)
            EventRegister(id, OnInput, 0);
        FrameSetTimer(obj->m_frameId, TIMER_COUNTDOWN_DELAY, COUNTDOWN_DELAY);
        return;
    }
    // Undoes whatever stage the cycle has reached: a pending delay, a running countdown or a
    // hidden interface.
    StopTick(obj);
    FrameKillTimer(obj->m_frameId, TIMER_COUNTDOWN_DELAY);
    SetLabel(obj->m_frameId, nullptr);
    for (uint32_t id : INPUT_EVENTS)
        EventUnregister(id, OnInput);
    ShowUi(obj);
}

void OnInput(const EventInfo *, const void *) {
    CHideUi *obj = s_instance;
    if (!obj || !obj->armed)
        return;
    // Remembered before StopTick clears it, so the label is reset only if it was showing a count
    // and not on every mouse movement.
    const bool counting = obj->ticking;
    StopTick(obj);
    if (counting)
        SetLabel(obj->m_frameId, nullptr);
    ShowUi(obj);
    // Each input starts the full delay again, so hiding comes about 1 + 10 = 11 seconds after the
    // last one.
    FrameKillTimer(obj->m_frameId, TIMER_COUNTDOWN_DELAY);
    FrameSetTimer(obj->m_frameId, TIMER_COUNTDOWN_DELAY, COUNTDOWN_DELAY);
}

void OnTimer(CHideUi *obj, const FrameMsgTimer *timer) {
    ASSERTMSG(timer->code == TIMER_COUNTDOWN_DELAY, "msg.code == TIMER_COUNTDOWN_DELAY");
    // UI_CTL_HIDE_UI_MSG_ARM can arm the control without checking the box; the delay then ends
    // without a countdown.
    if (!IsChecked(obj->m_frameId))
        return;
    // The count starts at -10 and runs up; OnTick goes on waiting while the seconds are negative
    // and hides the interface once they reach 0.
    UiCountdownSet(&obj->countdown, -COUNTDOWN_SECONDS);
    SetLabel(obj->m_frameId, UiCountdownFormat(&obj->countdown));
    FrameRegisterMsg(obj->m_frameId, FRAME_MSG_TICK);
    obj->ticking = true;
}

void OnTick(CHideUi *obj, const FrameMsgTick *tick) {
    if (!obj->ticking)
        return;
    bool changed = false;
    UiCountdownAdvance(&obj->countdown, tick->smoothed, &changed);
    if (changed)
        SetLabel(obj->m_frameId, UiCountdownFormat(&obj->countdown));
    if (UiCountdownGetSeconds(&obj->countdown) < 0)
        return;
    StopTick(obj);
    if (obj->uiShown) {
        obj->uiShown = false;
        FrameShowUi(0);
        FrameShowCursor(0);
    }
}

}  // namespace

int32_t UiCtlHideUiProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlBtnProc;
        *base->styles |= HIDE_UI_STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // One countdown at a time: a new one replaces the old.
        if (s_instance && FrameIsValid(s_instance->m_frameId))
            FrameDestroy(s_instance->m_frameId);
        CHideUi *obj = UiCtlInstanceCreate<CHideUi>(hdr);
        s_instance = obj;
        UiCtlInstanceCreated(obj);
        const int32_t result = FrameDefProc(hdr, msg, out);
        // The label is set after the default handling has created the button, and only if the
        // frame is still valid.
        if (FrameIsValid(id))
            SetLabel(id, nullptr);
        return result;
    }
    case FRAME_MSG_DESTROY: {
        if (hdr->param && *hdr->param) {
            CHideUi *obj = Ptr<CHideUi>(hdr);
            // Only the handlers are removed here; Arm would also change the label and timer of a
            // frame that is going away.
            if (obj->armed) {
                for (uint32_t e : INPUT_EVENTS)
                    EventUnregister(e, OnInput);
            }
            // Keeps the interface from staying hidden when the control is destroyed after its
            // countdown has ended.
            ShowUi(obj);
            ASSERTMSG(s_instance == obj, "s_instance == this");
            s_instance = nullptr;
        }
        return UiCtlInstanceDestroy<CHideUi>(hdr, msg, out);
    }
    default:
        break;
    }
    // Messages that arrive while the frame has no object attached get the default handling, so the
    // cases below can rely on obj.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    CHideUi *obj = Ptr<CHideUi>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY: {
        const auto *notify = static_cast<const FrameMsgNotify *>(msg);
        if (notify->notifyCode == CTLBTN_NOTIFY_CHECKED)
            Arm(obj, true);
        else if (notify->notifyCode == CTLBTN_NOTIFY_UNCHECKED)
            Arm(obj, false);
        break;
    }
    case UI_CTL_HIDE_UI_MSG_ARM:
        Arm(obj, CtlMsgArg(msg) != 0);
        return 0;
    case FRAME_MSG_TIMER:
        OnTimer(obj, static_cast<const FrameMsgTimer *>(msg));
        return 0;
    case FRAME_MSG_TICK:
        OnTick(obj, static_cast<const FrameMsgTick *>(msg));
        break;
    default:
        break;
    }
    return UiCtlInstanceDefProc(hdr, msg, out);
}
