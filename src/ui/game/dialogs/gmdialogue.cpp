/*
 * Drives one spoken line through its life as an item of a frame queue: built invisible, shown when
 * its turn comes, faded out and destroyed. The display time is either given at creation or worked
 * out from the line once its text is decoded, and showing waits until that time is known. The item
 * asks its parent queue whether it is active and whether others wait, and hands back its turn as
 * soon as the fade-out starts, so the next line need not wait for this frame to go. One timer ends
 * the display and a second one ends the fade-out.
 */
#include "ui/game/dialogs/gmdialogue.h"

#include <algorithm>

#include "agentview/avapi.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclitext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltip.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/uiframequeue.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t TEXT_STYLES = 0x300;
constexpr int32_t HEADER_TEXT_STYLE = 8;
constexpr int32_t LINE_TEXT_STYLE = 7;
constexpr uint32_t TIP_FLAGS = 1;
constexpr uint32_t PORTRAIT_STYLES = DOLL_STYLE_CLEAR;
constexpr uintptr_t QUEUE_PRIORITY = 2;
// The queue's answers and the end of an item's turn.
constexpr int32_t NOTIFY_MAY_SHOW = UI_QUEUED_NOTIFY_IS_ACTIVE;
constexpr int32_t NOTIFY_BUSY = UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED;
constexpr int32_t NOTIFY_FINISHED = UI_QUEUED_NOTIFY_WITHDRAW;

// Carries the float's bit pattern in the message's pointer-sized value, so the receiver has to
// copy the bits back; a numeric conversion would turn an opacity of 0.5 into 0.
const void *FloatValue(float f) {
    int32_t v;
    static_assert(sizeof v == sizeof f);
    __builtin_memcpy(&v, &f, sizeof v);
    return FrameMsgFromValue(v);
}

class CGmDialogue : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId frame = ThisFrame();
        const auto *line = reinterpret_cast<const GmDialogueLine *>(*static_cast<const uintptr_t *>(msg));
        FramePushClass(frame, UiCtlTipProc, TIP_FLAGS);
        // Invisible until Show fades it in, although the frame already exists and takes part in
        // measuring.
        FrameSetOpacity(frame, 0);
        if (!line) {
            LogMsgA(1, "Dialogue: item without its line");
            return;
        }
        // Set before the children are made: MakeText logs the speaker and MakePortrait looks it
        // up.
        m_speaker = line->speaker;
        // 2000 ms becomes 2 s; 0 stays 0, which makes Show return early until OnNotify has worked
        // out a time.
        m_seconds = float(line->displayMs) / 1000.0f;
        MakeText(GM_DIALOGUE_CHILD_HEADER, HEADER_TEXT_STYLE, line->header);
        MakeText(GM_DIALOGUE_CHILD_LINE, LINE_TEXT_STYLE, line->line);
        MakePortrait();
    }

    void OnDestroy() override {
        FrameKillTimer(ThisFrame(), GM_DIALOGUE_TIMER_SHOWN);
        FrameKillTimer(ThisFrame(), GM_DIALOGUE_TIMER_GONE);
    }

    void OnTick(const FrameMsgTick *) override {
        // The portrait does not follow the panel's fade by itself, so the panel's opacity is
        // copied to it on each tick.
        if (const FrameId portrait = FrameGetChild(ThisFrame(), GM_DIALOGUE_CHILD_PORTRAIT))
            FrameSendMsg(portrait, DOLL_MSG_SET_OPACITY, FloatValue(FrameGetOpacity(ThisFrame())),
                         nullptr);
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button == 0 && (mouse->flag & 1))
            FrameDestroy(ThisFrame());
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode != CTLTEXTML_NOTIFY_TEXT)
            return;
        Resized();
        // Either text changes the size, but only the line sets the time, and only while none is
        // known; a later text notice must not overwrite a running time.
        if (n->childCode != GM_DIALOGUE_CHILD_LINE || m_seconds != 0)
            return;
        TArray<char16_t> decoded;
        CtlTextMlGetDecodedText(n->childId, &decoded);
        decoded.Add(u'\0');
        m_seconds = GmTextGetDisplaySeconds(decoded.Ptr());
        decoded.Free();
        // The queue may have sent its show message while the time was still 0, and Show returned
        // then. If the turn is still ours, showing is made up for here; otherwise the queue's own
        // message starts it later.
        if (Ask(NOTIFY_MAY_SHOW))
            Show();
    }

    void OnShow(const void *msg) override {
        if (FrameMsgValue(msg))
            Resized();
    }

    void OnLayout(const FrameMsgSize *size) override { Arrange(size->width, size->height, nullptr); }

    void OnMeasure(const FrameMsgMeasure *m) override { Arrange(m->maxWidth, 0, m->size); }

    void OnTimer(const FrameMsgTimer *timer) override {
        if (timer->code == GM_DIALOGUE_TIMER_SHOWN)
            End();
        else if (timer->code == GM_DIALOGUE_TIMER_GONE)
            FrameDestroy(ThisFrame());
    }

    void Show() {
        const FrameId frame = ThisFrame();
        if (m_seconds <= 0)
            return;  // shows once the line is decoded
        // A second try: the speaker may have gained a composite since OnCreate. It does nothing
        // when the portrait exists.
        MakePortrait();
        FrameFade(frame, 0, 1, GM_DIALOGUE_FADE_SECONDS, 0);
        // A decoded time of 5.5 s runs 6.5 s in a quiet queue and is cut to 4 s in a busy one; 2.5
        // s is under the limit, so it runs 3.5 s in both.
        if (Ask(NOTIFY_BUSY) && m_seconds > GM_DIALOGUE_BUSY_SECONDS)
            m_seconds = GM_DIALOGUE_BUSY_SECONDS;
        else
            m_seconds += 1;
        FrameSetTimer(frame, GM_DIALOGUE_TIMER_SHOWN, m_seconds);
        char16_t soundPath[3];
        UiPlaySound(UiArtPath(GM_DIALOGUE_SOUND_FILE, soundPath), 0);
        TArray<char16_t> line, header;
        if (const FrameId text = FrameGetChild(frame, GM_DIALOGUE_CHILD_LINE))
            CtlTextMlGetCodedText(text, &line);
        if (const FrameId text = FrameGetChild(frame, GM_DIALOGUE_CHILD_HEADER))
            CtlTextMlGetCodedText(text, &header);
        line.Add(u'\0');
        header.Add(u'\0');
        const UiChatTextAgent spoken{GM_DIALOGUE_SPOKEN_CHANNEL, line.Ptr(), header.Ptr(), m_speaker, 1};
        // Start time and flag are set before the broadcast, so a Shorten that comes out of it
        // finds a properly started line.
        m_startMs = TimeGetMs();
        m_shown = true;
        // The message borrows both strings from the arrays freed just below, so a receiver that
        // wants to keep them must copy them during the call.
        FrameBroadcastMsg(GM_DIALOGUE_MSG_SPOKEN, &spoken, nullptr);
        line.Free();
        header.Free();
    }

    // Only stops the display timer and fades; the frame stays alive and the turn is not given
    // back. End adds those steps.
    void Hide() {
        FrameKillTimer(ThisFrame(), GM_DIALOGUE_TIMER_SHOWN);
        FrameFade(ThisFrame(), 1, 0, GM_DIALOGUE_FADE_SECONDS, 0);
    }

    void Shorten() {
        if (!m_shown || !Ask(NOTIFY_MAY_SHOW))
            return;
        // The subtraction is unsigned, so it stays right when the millisecond clock wraps: from
        // 0xFFFFFF00 to 0x100 gives 512 ms.
        const float elapsed = float(TimeGetMs() - m_startMs) / 1000.0f;
        if (elapsed >= GM_DIALOGUE_BUSY_SECONDS) {
            End();
        } else if (m_seconds > GM_DIALOGUE_BUSY_SECONDS) {
            // Counted from the start of the line: a line due for 11 s and asked at 1 s gets 3 more
            // seconds. The stored value is now below the limit, so further requests leave the
            // timer alone.
            m_seconds = GM_DIALOGUE_BUSY_SECONDS - elapsed;
            FrameSetTimer(ThisFrame(), GM_DIALOGUE_TIMER_SHOWN, m_seconds);
        }
    }

private:
    // A finished line is faded out and then let go, so the queues do not
    // keep every line of a session.
    void End() {
        // The flag is cleared before the queue is told, which makes Shorten ignore the fading
        // line. The notice comes last because the queue can start the next item within that call.
        Hide();
        m_shown = false;
        FrameSetTimer(ThisFrame(), GM_DIALOGUE_TIMER_GONE, GM_DIALOGUE_FADE_SECONDS);
        FrameNotifyParent(ThisFrame(), NOTIFY_FINISHED, 0, 0);
    }

    // The queue places the panel by its size, which its texts set once
    // decoded and which counts only while it is shown.
    void Resized() {
        FrameInvalidateSize(ThisFrame());
        if (const FrameId queue = FrameGetParent(ThisFrame()))
            FrameInvalidateLayout(queue);
    }

    // The queue answers by writing through the pointer during the call. Without an answer the
    // result stays 0, which reads as no.
    bool Ask(int32_t code) {
        int32_t answer = 0;
        FrameNotifyParent(ThisFrame(), code, reinterpret_cast<intptr_t>(&answer), 0);
        return answer != 0;
    }

    void MakeText(int32_t code, int32_t textStyle, const char16_t *coded) {
        const FrameId text = FrameCreate(ThisFrame(), TEXT_STYLES, code, CtlTextMlProc, 0, nullptr);
        if (!text)
            return;
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSetTextStyle(text, textStyle);
        // A null or malformed text leaves the control empty and is logged; the panel is built all
        // the same.
        if (coded && TextValidateCoded(coded))
            CtlTextMlSetCodedText(text, coded);
        else
            LogMsgA(1, "Dialogue: a text of agent %u is not coded text", m_speaker);
    }

    // A speaker without a composite (gone, or never seen) shows no portrait.
    void MakePortrait() {
        const FrameId frame = ThisFrame();
        if (FrameGetChild(frame, GM_DIALOGUE_CHILD_PORTRAIT))
            return;
        HModel model = nullptr;
        HComposite composite = nullptr;
        AvCharMakePortrait(m_speaker, &model, &composite);
        // Both handles belong to this function. The model is not needed and goes at once; the
        // composite is closed at the end, whether or not the doll could be made.
        if (model)
            HandleClose(HandleToRec(model));
        if (!composite) {
            // With no portrait there is nothing for OnTick to update, so the message is switched
            // off.
            FrameUnregisterMsg(frame, FRAME_MSG_TICK);
            return;
        }
        const FrameId doll = FrameCreate(frame, PORTRAIT_STYLES, GM_DIALOGUE_CHILD_PORTRAIT, GmDollProc, 0, nullptr);
        if (doll) {
            FramePushClass(doll, UiCtlPanelProc, 0);
            const GmDollControls controls{0, 0, GM_DOLL_CAMERA_NONE};
            FrameSendMsg(doll, DOLL_MSG_SET_CONTROLS, &controls, nullptr);
            const GmDollComposite use{composite};
            FrameSendMsg(doll, DOLL_MSG_USE_COMPOSITE, &use, nullptr);
            const GmDollCamera camera{GM_DOLL_CAMERA_FIT_HEAD, 1};
            FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &camera, nullptr);
            // The doll starts at the panel's present opacity; otherwise it could stand out at its
            // own until the next tick.
            FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, FloatValue(FrameGetOpacity(frame)), nullptr);
        }
        HandleClose(HandleToRec(composite));
        FrameRegisterMsg(frame, FRAME_MSG_TICK);
    }

    // Lays out (size null) or measures from width w.
    void Arrange(float w, float h, float *size) {
        const FrameId frame = ThisFrame();
        const FrameId portrait = FrameGetChild(frame, GM_DIALOGUE_CHILD_PORTRAIT);
        const bool right = FrameTestStyles(frame, GM_DIALOGUE_STYLE_RIGHT) != 0;
        float left = 0, textW = w;
        // With w 300 the portrait takes 70 + 4, leaving the texts 226. They start at x 74, or at 0
        // when the portrait sits on the right, at x 230.
        if (portrait) {
            const float taken = GM_DIALOGUE_PORTRAIT_SIZE + GM_DIALOGUE_PORTRAIT_GAP;
            textW = std::max(0.0f, w - taken);
            left = right ? 0 : taken;
        }
        const FrameId header = FrameGetChild(frame, GM_DIALOGUE_CHILD_HEADER);
        const FrameId line = FrameGetChild(frame, GM_DIALOGUE_CHILD_LINE);
        const float unlimited = 1e6f;
        const FrameSize hs = header ? FrameGetPreferredSize(header, textW, unlimited) : FrameSize{0, 0};
        const FrameSize ls = line ? FrameGetPreferredSize(line, textW, unlimited) : FrameSize{0, 0};
        const float gap = header ? FrameGetFontHeight(header) : 0;
        const float textH = hs.h + gap + ls.h;
        if (size) {
            size[0] = (portrait ? GM_DIALOGUE_PORTRAIT_SIZE + GM_DIALOGUE_PORTRAIT_GAP : 0) + std::max(hs.w, ls.w);
            size[1] = std::max(portrait ? GM_DIALOGUE_PORTRAIT_SIZE : 0.0f, textH);
            return;
        }
        if (portrait)
            FrameSetRect(portrait, {right ? w - GM_DIALOGUE_PORTRAIT_SIZE : 0, h - GM_DIALOGUE_PORTRAIT_SIZE},
                         {GM_DIALOGUE_PORTRAIT_SIZE, GM_DIALOGUE_PORTRAIT_SIZE});
        if (header)
            FrameSetRect(header, {left, h - hs.h}, {textW, hs.h});
        // y grows upward, so the header hangs from the top edge h and the line follows one header
        // font height below it. In a panel that is too low the line stops at 0 and closes up on
        // the header.
        if (line)
            FrameSetRect(line, {left, std::max(0.0f, h - hs.h - gap - ls.h)}, {textW, ls.h});
    }

    uint32_t m_speaker = 0;
    uint32_t m_startMs = 0;
    bool m_shown = false;
    // First the display time (0: not known yet), from Show on the length of the display timer, and
    // after Shorten the time that was left.
    float m_seconds = 0;
};

}  // namespace

int32_t GmDialogueProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The slot is empty while no instance exists; the queue's messages are then answered without
    // touching one.
    const bool live = hdr->param && *hdr->param;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        // Its texts decode after it is placed: their sizes re-lay the queue.
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_POPUP | UI_PLACEMENT_CHILD_STYLES;
        return 0;
    case GM_DIALOGUE_MSG_SHOW:
        if (live)
            UiCtlInstancePtr<CGmDialogue>(hdr)->Show();
        return 0;
    case GM_DIALOGUE_MSG_HIDE:
        if (live)
            UiCtlInstancePtr<CGmDialogue>(hdr)->Hide();
        if (out)
            *static_cast<int32_t *>(out) = 0;
        return 0;
    case GM_DIALOGUE_MSG_SHORTEN:
        if (live)
            UiCtlInstancePtr<CGmDialogue>(hdr)->Shorten();
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CGmDialogue>(hdr, msg, out);
}

int32_t GmDialogueQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The creator's own parameter is replaced by the priority. It is a local, so it must be
        // read within the create call.
        const uintptr_t priority = QUEUE_PRIORITY;
        return UiFrameQueueProc(hdr, &priority, out);
    }
    return UiFrameQueueProc(hdr, msg, out);
}

