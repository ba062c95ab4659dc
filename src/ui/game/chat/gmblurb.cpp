/*
 * Builds the blurb item and the pop-up queue that holds it. Text messages from the character
 * client become line frames in the item's list, and the item then either shows itself or asks its
 * parent queue for a turn. The queue answers with activation and removal messages, which start the
 * fades, while two timers end the time shown and the fade out. The item outlives its blurbs:
 * dismissing or withdrawing one leaves the frame in place for the next line.
 */
#include "ui/game/chat/gmblurb.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "char/cli/charclitext.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbullet.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictltip.h"
#include "ui/uiframequeue.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t LIST_STYLES = 0x4280;
constexpr uint32_t TEXT_STYLES = 0x200;
constexpr uint32_t BULLET_STYLES = 0x300;
constexpr float LINE_INSET = 2;
constexpr uint32_t TIP_FLAGS = 1;
// The shell's queue takes a non-zero priority; blurbs wait behind the rest.
constexpr uintptr_t QUEUE_PRIORITY = 1;

// Item flags.
constexpr uint32_t FLAG_CLEAR_NEXT = 0x1;
// Set when a line starts an empty list or has to wait for its turn; Show plays the sound once and
// clears it.
constexpr uint32_t FLAG_SOUND = 0x2;

// Create parameter of a line frame. It lives on the stack of AddLine, so LineProc reads it during
// FRAME_MSG_CREATE and keeps no pointer to it.
struct LineCreate {
    const char16_t *coded;
    uint32_t flags;
    bool bullet;
};

// A line is a text with an optional bullet on its left. Measuring and sizing both ask the bullet
// for its preferred size, so a line without one gives the text the full width.
int32_t LineProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId line = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *create = reinterpret_cast<const LineCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId text = FrameCreate(line, TEXT_STYLES, GM_BLURB_LINE_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        if (!text)
            return 0;
        FrameSetMouseFlags(text, 0, ~0u);
        if (create->flags & GM_BLURB_LINE_HEADING) {
            FrameSetTextStyle(text, GM_BLURB_HEADING_TEXT_STYLE);
            FrameSendMsg(text, CTLTEXTML_MSG_SET_COLOR, &GM_BLURB_HEADING_COLOR, nullptr);
        } else {
            FrameSetTextStyle(text, GM_BLURB_LINE_TEXT_STYLE);
            const FrameId bullet = FrameCreate(line, BULLET_STYLES, GM_BLURB_LINE_CHILD_BULLET, UiCtlBulletProc, 0, nullptr);
            if (bullet) {
                FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET, FrameMsgFromValue(0), nullptr);
                // The first line of a blurb hides its bullet rather than leaving it out, so the
                // frame still exists and its width still indents the text like the lines below.
                if (!create->bullet)
                    FrameShow(bullet, 0);
            }
        }
        CtlTextMlSetCodedText(text, create->coded);
        return 0;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, LINE_INSET, 0, LINE_INSET};
        return 0;
    // The text is measured in the width the bullet leaves: with 500 available and a bullet 12
    // wide, it gets 488. The line is as wide as both together and as high as the higher one.
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const FrameId bullet = FrameGetChild(line, GM_BLURB_LINE_CHILD_BULLET);
        const FrameSize b = bullet ? FrameGetPreferredSize(bullet, m->maxWidth, m->maxHeight) : FrameSize{0, 0};
        const FrameId text = FrameGetChild(line, GM_BLURB_LINE_CHILD_TEXT);
        const FrameSize t =
            text ? FrameGetPreferredSize(text, std::max(0.0f, m->maxWidth - b.w), m->maxHeight) : FrameSize{0, 0};
        m->size[0] = b.w + t.w;
        m->size[1] = std::max(b.h, t.h);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        float left = 0;
        if (const FrameId bullet = FrameGetChild(line, GM_BLURB_LINE_CHILD_BULLET)) {
            const FrameSize b = FrameGetPreferredSize(bullet, size->width, size->height);
            FrameSetRect(bullet, {0, size->height - b.h}, b);
            left = b.w;
        }
        if (const FrameId text = FrameGetChild(line, GM_BLURB_LINE_CHILD_TEXT))
            FrameSetRect(text, {left, 0}, {std::max(0.0f, size->width - left), size->height});
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The one item of the blurb queue. Its state is the list of line frames plus m_flags, which
// carries the pending clear and sound from one message to the next.
class CGmBlurb : public CUiCtlInstance {
public:
    // Registers for the text messages, then adds the lines the character client already holds. If
    // none was usable it reports itself done, so the queue does not show an empty blurb. Opacity
    // starts at 0 because Show fades in from there.
    void OnCreate(const void *) override {
        const FrameId frame = ThisFrame();
        const FrameId list = FrameCreate(frame, LIST_STYLES, GM_BLURB_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        if (list)
            FrameSetMouseFlags(list, 0, ~0u);
        FramePushClass(frame, UiCtlTipProc, TIP_FLAGS);
        FrameRegisterMsg(frame, UI_MSG_TEXT_ENTRY_ADDED);
        FrameRegisterMsg(frame, UI_MSG_TEXT_ENTRIES_CLEARED);
        uint32_t index = 0;
        CharTextEntry entry{};
        bool any = false;
        while (CharCliBlurbEnum(&index, &entry))
            any |= AddLine(entry.text, entry.value);
        if (!any)
            FrameNotifyParent(frame, UI_QUEUED_NOTIFY_DONE, 0, 0);
        FrameSetOpacity(frame, 0);
    }

    // Treats a close request as a dismissal and sets breakClose, so the frame survives and can
    // show later blurbs.
    void OnQueryClose(int32_t *breakClose) override {
        Dismiss();
        if (breakClose)
            *breakClose = 1;
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        // Needs button 0, the low bit of flag set (a press, not a release) and the pointer over
        // the item.
        if (mouse->button == 0 && (mouse->flag & 1) && mouse->over)
            Dismiss();
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        const float width = std::min(m->maxWidth, GM_BLURB_MAX_WIDTH);
        const FrameId list = FrameGetChild(ThisFrame(), GM_BLURB_CHILD_LIST);
        m->size[0] = width;
        m->size[1] = list ? FrameGetPreferredSize(list, width, m->maxHeight).h : 0;
    }

    // SHOWN starts the fade out and gives up the turn at once; FADED fires when the fade has run
    // and asks the queue to hide the frame. Hiding at the first step would cut the fade off.
    void OnTimer(const FrameMsgTimer *timer) override {
        const FrameId frame = ThisFrame();
        if (timer->code == GM_BLURB_TIMER_SHOWN) {
            Hide();
            FrameNotifyParent(frame, UI_QUEUED_NOTIFY_WITHDRAW, 0, 0);
        } else if (timer->code == GM_BLURB_TIMER_FADED) {
            FrameKillTimer(frame, GM_BLURB_TIMER_FADED);
            FrameNotifyParent(frame, UI_QUEUED_NOTIFY_HIDE, 0, 0);
        }
    }

    // Also called when a line joins the blurb on screen: the fade in and the 21 seconds start
    // again, but the sound stays silent because its flag was cleared the first time.
    void Show() {
        const FrameId frame = ThisFrame();
        KillTimers();
        FrameFade(frame, 0, 1, GM_BLURB_FADE_SECONDS, 0);
        FrameSetTimer(frame, GM_BLURB_TIMER_SHOWN, GM_BLURB_SHOWN_SECONDS);
        if (m_flags & FLAG_SOUND) {
            m_flags &= ~FLAG_SOUND;
            char16_t soundPath[3];
            UiPlaySound(UiArtPath(GM_BLURB_SOUND_FILE, soundPath), 0);
        }
        FrameActivate(frame);
    }

    void Hide() {
        const FrameId frame = ThisFrame();
        // Both timers are killed first, so a second Hide during the fade restarts one timer
        // instead of leaving an old one running.
        KillTimers();
        FrameFade(frame, 1, 0, GM_BLURB_FADE_SECONDS, 0);
        FrameSetTimer(frame, GM_BLURB_TIMER_FADED, GM_BLURB_FADE_SECONDS);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        const FrameId frame = ThisFrame();
        if (msgId == UI_MSG_TEXT_ENTRIES_CLEARED) {
            Hide();
            FrameNotifyParent(frame, UI_QUEUED_NOTIFY_WITHDRAW, 0, 0);
            // The old lines stay in the list so that they remain readable during the fade out; the
            // next AddLine removes them.
            m_flags |= FLAG_CLEAR_NEXT;
            return;
        }
        if (msgId != UI_MSG_TEXT_ENTRY_ADDED || !msg)
            return;
        const auto *entry = static_cast<const UiTextEntry *>(msg);
        if (!AddLine(entry->text, uint32_t(entry->value)))
            return;
        int32_t mayShow = 0;
        // The queue writes its answer through the pointer before the call returns. A zero means
        // another item has the turn, so this one queues again and keeps its sound for when it is
        // shown.
        FrameNotifyParent(frame, UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<intptr_t>(&mayShow), 0);
        if (mayShow) {
            Show();
        } else {
            m_flags |= FLAG_SOUND;
            FrameNotifyParent(frame, UI_QUEUED_NOTIFY_REQUEUE, 0, 0);
        }
    }

private:
    void KillTimers() {
        FrameKillTimer(ThisFrame(), GM_BLURB_TIMER_SHOWN);
        FrameKillTimer(ThisFrame(), GM_BLURB_TIMER_FADED);
    }

    // Unlike Hide, drops the opacity to 0 at once and reports DONE, with no fade.
    void Dismiss() {
        KillTimers();
        FrameSetOpacity(ThisFrame(), 0);
        FrameNotifyParent(ThisFrame(), UI_QUEUED_NOTIFY_DONE, 0, 0);
    }

    // Lines come from the server: one that is not coded text is dropped.
    bool AddLine(const char16_t *coded, uint32_t flags) {
        const FrameId list = FrameGetChild(ThisFrame(), GM_BLURB_CHILD_LIST);
        if (!list)
            return false;
        if (!coded || !TextValidateCoded(coded)) {
            LogMsgA(1, "Blurb: line without coded text dropped");
            return false;
        }
        // Clearing happens only after the new line has passed validation, so a malformed line
        // cannot wipe the blurb or use up a pending clear.
        if ((m_flags & FLAG_CLEAR_NEXT) || (flags & GM_BLURB_LINE_NEW_BLURB)) {
            m_flags &= ~FLAG_CLEAR_NEXT;
            FrameDestroyChildren(list);
        }
        // Read after the clearing above: a line that starts a new blurb counts as first, so it
        // sounds and shows no bullet.
        const bool wasEmpty = CtlFrameListIsEmpty(list);
        if (wasEmpty)
            m_flags |= FLAG_SOUND;
        const LineCreate create{coded, flags, !wasEmpty};
        CtlFrameListAddItem(list, 0, m_nextLine++, LineProc, reinterpret_cast<uintptr_t>(&create));
        return true;
    }

    uint32_t m_flags = 0;
    // Code of the next line frame. It keeps counting when the list is cleared, so codes are not
    // reused between blurbs.
    int32_t m_nextLine = 0;
};

}  // namespace

int32_t GmBlurbProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_POPUP;
        return 0;
    // The queue's messages can arrive before an instance exists, hence the check of the instance
    // word.
    case UI_QUEUED_MSG_ACTIVATED:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CGmBlurb>(hdr)->Show();
        return 0;
    case UI_QUEUED_MSG_REMOVING:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CGmBlurb>(hdr)->Hide();
        if (out)
            *static_cast<int32_t *>(out) = 0;
        return 0;
    default:
        break;
    }
    return UiCtlInstanceBroadcastProc<CGmBlurb>(hdr, msg, out);
}

// Extends the general frame queue: its create message is passed on with the blurb priority as
// parameter, and the item is added on FRAME_MSG_CREATED, once the queue has handled its own
// creation.
int32_t GmBlurbQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const uintptr_t priority = QUEUE_PRIORITY;
        return UiFrameQueueProc(hdr, &priority, out);
    }
    if (hdr->msgId == FRAME_MSG_CREATED) {
        const UiPlacementChildCreate item{0, 0, GmBlurbProc, 0};
        FrameSendMsg(hdr->frameId, UI_FRAME_QUEUE_MSG_ADD, &item, nullptr);
    }
    return UiFrameQueueProc(hdr, msg, out);
}
