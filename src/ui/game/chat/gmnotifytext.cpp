/*
 * Runs a single notice as a queued frame, and the queue that holds such frames. A notice is
 * created invisible with a coded text child, and it can start only when its text is decoded and
 * its turn has come. These two events arrive in either order: OnNotify asks the queue about the
 * turn, the activation message checks m_seconds for the text, and the later one starts the fade-in
 * and the timer. The timer, or the queue's removing message, ends it with a fade that destroys the
 * frame.
 */
#include "ui/game/chat/gmnotifytext.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/uiframequeue.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_STYLES = 0x24300;
constexpr uintptr_t TEXT_LAYOUT = 8;
constexpr float MEASURE_FLOOR = -10000;
constexpr uintptr_t QUEUE_PRIORITY = 1;

class CGmNotifyText : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, ~0u);
        // Keeps the notice invisible while it waits; GmNotifyTextStart fades it in.
        FrameSetOpacity(id, 0);
        // The text comes from the server: a notice without one is dropped
        // so that the queue moves on.
        const auto *record = reinterpret_cast<const char16_t *const *>(*static_cast<const uintptr_t *>(msg));
        // The message holds the create param, which points at a record whose first member is the
        // coded text. A null record, null text and empty text all take the same way out.
        const char16_t *coded = record ? *record : nullptr;
        if (!coded || !*coded) {
            LogMsgA(1, "NotifyText: notice without text dropped");
            // Gives up the place in the queue first; the zero-length fade then removes the frame,
            // instead of destroying it inside its own create handler.
            FrameNotifyParent(id, UI_QUEUED_NOTIFY_DONE, 0, 0);
            FrameFade(id, 0, 0, 0, FRAME_FADE_DESTROY);
            return;
        }
        const FrameId text = FrameCreate(id, TEXT_STYLES, GM_NOTIFY_TEXT_CHILD_TEXT, CtlTextProc, 0, nullptr);
        if (!text)
            return;
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSetTextStyle(text, GM_NOTIFY_TEXT_STYLE);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(TEXT_LAYOUT)), nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &GM_NOTIFY_TEXT_COLOR, nullptr);
        CtlTextSetCodedText(text, coded);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        // Only the first decoded text counts: once m_seconds is set, a further text notification
        // must not restart the notice.
        if (n->childCode != GM_NOTIFY_TEXT_CHILD_TEXT || n->notifyCode != CTLTEXT_NOTIFY_TEXT || m_seconds != 0)
            return;
        TArray<char16_t> decoded;
        CtlTextGetDecodedText(n->childId, &decoded);
        m_seconds = GmTextGetDisplaySeconds(decoded.Count() ? decoded.Ptr() : u"");
        decoded.Free();
        int32_t mayShow = 0;
        // The queue answers through the pointer before the call returns, as mayShow is a local. If
        // it is not this notice's turn, the activation message starts it later.
        FrameNotifyParent(ThisFrame(), UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<intptr_t>(&mayShow), 0);
        if (mayShow)
            GmNotifyTextStart();
    }

    void OnLayout(const FrameMsgSize *size) override {
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId text = FrameGetChild(ThisFrame(), GM_NOTIFY_TEXT_CHILD_TEXT))
            FrameMarginsPlace(text, P::FILL_H | P::FILL_V, &m, nullptr);
    }

    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameId text = FrameGetChild(ThisFrame(), GM_NOTIFY_TEXT_CHILD_TEXT);
        if (!text)
            return;
        // The lower edge lies far below zero so that maxHeight does not limit the text: with a
        // maxHeight of 600 there are 10600 units of room. The width stays within maxWidth.
        FrameRect m{0, MEASURE_FLOOR, measure->maxWidth, measure->maxHeight};
        FrameSize occupied{0, 0};
        FrameMarginsMeasure(text, P::LEFT | P::TOP, &m, &occupied, nullptr);
        measure->size[0] = occupied.w;
        measure->size[1] = occupied.h;
    }

    void OnTimer(const FrameMsgTimer *timer) override {
        if (timer->code != GM_NOTIFY_TEXT_TIMER)
            return;
        const FrameId id = ThisFrame();
        // Killed first so that it can't fire again during the fade-out.
        FrameKillTimer(id, GM_NOTIFY_TEXT_TIMER);
        FrameFade(id, 1, 0, GM_NOTIFY_TEXT_FADE_SECONDS, FRAME_FADE_DESTROY);
        // Gives up the turn as the fade-out begins, so the next notice can fade in meanwhile.
        FrameNotifyParent(id, UI_QUEUED_NOTIFY_WITHDRAW, 0, 0);
    }

    // The fade-in counts towards the time shown; a repeated start adds its
    // second again.
    void GmNotifyTextStart() {
        const FrameId id = ThisFrame();
        FrameFade(id, 0, 1, GM_NOTIFY_TEXT_FADE_SECONDS, 0);
        // The sum is stored, so it grows with each start. A reading time of 5.5 gives 6.5, and a
        // second start 7.5; 2.5 gives 3.5, which is raised to 4.
        m_seconds = std::max(m_seconds + GM_NOTIFY_TEXT_FADE_SECONDS, GM_NOTIFY_TEXT_MIN_SECONDS);
        FrameKillTimer(id, GM_NOTIFY_TEXT_TIMER);
        FrameSetTimer(id, GM_NOTIFY_TEXT_TIMER, m_seconds);
    }

    // Ends like the timer but sends no withdrawal, since it is the queue that asks for it.
    void TakeDown() {
        const FrameId id = ThisFrame();
        FrameKillTimer(id, GM_NOTIFY_TEXT_TIMER);
        FrameFade(id, 1, 0, GM_NOTIFY_TEXT_FADE_SECONDS, FRAME_FADE_DESTROY);
    }

    // Zero until the text is decoded, then the reading time, and from the first start on the whole
    // time shown.
    float m_seconds = 0;
};

}  // namespace

int32_t GmNotifyTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case UI_QUEUED_MSG_ACTIVATED:
        // The header's param leads to the instance pointer; without an instance there is nothing
        // to start.
        if (hdr->param && *hdr->param) {
            auto *notify = UiCtlInstancePtr<CGmNotifyText>(hdr);
            // Still zero means the text is not decoded yet, and OnNotify will do the start.
            if (notify->m_seconds != 0)
                notify->GmNotifyTextStart();
        }
        return 0;
    case UI_QUEUED_MSG_REMOVING:
        // The answer is 0 with or without an instance; the frame goes by its own fade in TakeDown.
        if (out)
            *static_cast<int32_t *>(out) = 0;
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CGmNotifyText>(hdr)->TakeDown();
        return 0;
    default:
        return UiCtlInstanceProc<CGmNotifyText>(hdr, msg, out);
    }
}

int32_t GmNotifyTextQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // Replaces the creator's create message with the priority. The pointer is to a local, so
        // it holds only for this call.
        const uintptr_t priority = QUEUE_PRIORITY;
        return UiFrameQueueProc(hdr, &priority, out);
    }
    return UiFrameQueueProc(hdr, msg, out);
}
