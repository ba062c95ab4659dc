/*
 * Shows a drop button while the controlled agent carries a bundle, fading it in and out. The
 * starting state is read from the agent at creation, and afterwards the picked-up and dropped
 * notices drive Show and Fade. A click only requests the drop; the button fades when the notice
 * arrives. m_item records what is shown and prevents repeated fades.
 */
#include "ui/game/hud/gmbundle.h"

#include <algorithm>

#include "char/cli/charcliagent.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlsmall.h"

namespace {

constexpr uint32_t BUTTON_STYLES = 0x20380;
constexpr uint32_t TEXT_DROP_BUNDLE = 762;

class CGmBundle : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId frame = ThisFrame();
        FrameSetMouseFlags(frame, 0, ~0u);
        const FrameId button = FrameCreate(frame, BUTTON_STYLES, GM_BUNDLE_CHILD_BUTTON, UiCtlFramedBtnProc, 0, nullptr);
        if (button) {
            FrameSendMsg(button, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(TEXT_DROP_BUNDLE), nullptr);
            // Starts disabled and transparent, so without a bundle Show has nothing to undo.
            FrameEnable(button, 0);
            FrameSetOpacity(button, 0);
        }
        Show(CharCliAgentGetBundle(CharCliAgentGetControlled()));
        FrameRegisterMsg(frame, UI_MSG_BUNDLE_PICKED_UP);
        FrameRegisterMsg(frame, UI_MSG_BUNDLE_DROPPED);
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId button = Button();
        const FrameSize size = button ? FrameGetPreferredSize(button, m->maxWidth, m->maxHeight) : FrameSize{0, 0};
        // Claims at least the full width offered, which gives OnLayout room to centre the button.
        m->size[0] = std::max(m->maxWidth, size.w);
        m->size[1] = size.h;
    }

    // The button keeps its own width, centred in the row.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId button = Button();
        if (!button)
            return;
        const FrameSize preferred = FrameGetPreferredSize(button, size->width, size->height);
        // In a row 200 wide, a button preferring 120 is placed at 40; one preferring 300 is cut to
        // 200 and placed at 0.
        const float w = std::min(preferred.w, size->width);
        FrameSetRect(button, {(size->width - w) / 2, 0}, {w, size->height});
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == GM_BUNDLE_CHILD_BUTTON && n->notifyCode == CTLBTN_NOTIFY_CLICK)
            CharCliBundleDrop();
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        const auto *words = static_cast<const uint32_t *>(msg);
        // Ignores notices about other agents, and agent 0, which would otherwise match when
        // nothing is controlled.
        if (!words || words[0] != CharCliAgentGetControlled() || !words[0])
            return;
        if (msgId == UI_MSG_BUNDLE_PICKED_UP)
            Show(words[1]);
        else if (msgId == UI_MSG_BUNDLE_DROPPED && m_item)
            Fade(false);
    }

private:
    FrameId Button() const { return FrameGetChild(ThisFrame(), GM_BUNDLE_CHILD_BUTTON); }

    // Fades only between none and some: going from item 5 to item 9 just replaces m_item.
    void Show(uint32_t item) {
        if (!m_item && item)
            Fade(true);
        else if (m_item && !item)
            Fade(false);
        m_item = item;
    }

    void Fade(bool in) {
        // Cleared even without a button, so a later pickup counts as new.
        if (!in)
            m_item = 0;
        const FrameId button = Button();
        if (!button)
            return;
        FrameEnable(button, in ? 1 : 0);
        // Each fade starts from a fixed opacity, so fading out a hidden button would make it
        // flash; callers check m_item first.
        FrameFade(button, in ? 0.0f : 1.0f, in ? 1.0f : 0.0f, GM_BUNDLE_FADE_SECONDS, 0);
    }

    uint32_t m_item = 0;  // the bundle shown, 0 for none
};

}  // namespace

int32_t GmBundleProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceBroadcastProc<CGmBundle>(hdr, msg, out);
}
