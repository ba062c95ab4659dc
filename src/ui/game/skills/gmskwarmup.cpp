/*
 * Shows the controlled character's skill activations as progress bars that fade in, run and fade
 * out. An activation notice moves on to the next child code and creates a bar there; a finish or
 * interrupt notice fades the bar at the current code and moves on again. Since codes move on, an
 * old bar can finish fading under its own code while a new one runs, and the fade itself destroys
 * it.
 */
#include "ui/game/skills/gmskwarmup.h"

#include <algorithm>

#include "char/cli/charcliplayer.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlskprogress.h"
#include "ui/game/skills/gmskmonitor.h"

namespace {

constexpr uint32_t FADE_IN_FLAGS = FRAME_FADE_FROM_SOURCE;
constexpr uint32_t FADE_OUT_FLAGS = FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY;
constexpr int32_t NOTIFY_BAR_DONE = 6;

class CGmSkWarmup : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, ~0u);
        for (uint32_t m : {GM_SK_MSG_USE_FINISHED, GM_SK_MSG_USE_INTERRUPTED, GM_SK_MSG_ACTIVATION})
            FrameRegisterMsg(id, m);
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        // The least height is applied last and wins over the height on offer. A width of 1000
        // gives 80, or 50 if only 50 is on offer, but 20 if only 10 is.
        m->size[1] = std::max(std::min(m->maxHeight, m->maxWidth * GM_SK_WARMUP_HEIGHT_RATIO), GM_SK_WARMUP_MIN_HEIGHT);
    }

    void OnLayout(const FrameMsgSize *size) override {
        // Bars share the whole area, so a new one lies over those still fading.
        for (FrameId c = FrameGetRelation(ThisFrame(), FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(ThisFrame(), FRAME_RELATION_NEXT_CHILD, c))
            FrameSetRect(c, {0, 0}, {size->width, size->height});
    }

    void OnNotify(const FrameMsgNotify *n) override {
        // Fades the bar that sent the notification, which need not be the one at m_code.
        if (n->notifyCode == NOTIFY_BAR_DONE)
            FrameFade(n->childId, 1, 0, GM_SK_WARMUP_FINISH_SECONDS, FADE_OUT_FLAGS);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        const uint32_t controlled = CharCliAgentGetControlled();
        // The agent id is the first word of each notice handled here, so it can be checked before
        // the message is told apart.
        if (!msg || !controlled || *static_cast<const uint32_t *>(msg) != controlled)
            return;
        const FrameId id = ThisFrame();
        if (msgId == GM_SK_MSG_ACTIVATION) {
            const auto *n = static_cast<const GmSkActivationNotice *>(msg);
            float seconds = n->seconds;
            // Also refuses a duration that is no number.
            if (!(seconds >= GM_SK_WARMUP_MIN_SECONDS))
                return;
            // Moves on before creating, so a bar still fading under the previous code is left
            // alone.
            Advance();
            // After the codes wrap, an old bar may still hold this one.
            if (const FrameId old = FrameGetChild(id, m_code))
                FrameDestroy(old);
            const FrameId entry =
                FrameCreate(id, GM_SK_WARMUP_ENTRY_STYLE, m_code, GmCtlSkillProgressProc, 0, nullptr);
            if (!entry)
                return;
            FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL,
                         reinterpret_cast<const void *>(uintptr_t(n->skillId)), nullptr);
            FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_RUN, &seconds, nullptr);
            FrameSetLayer(entry, int32_t(++m_layer));
            FrameFade(entry, 0, 1, GM_SK_WARMUP_FADE_IN_SECONDS, FADE_IN_FLAGS);
            FrameInvalidateLayout(id);
            return;
        }
        const bool finished = msgId == GM_SK_MSG_USE_FINISHED;
        if (!finished && msgId != GM_SK_MSG_USE_INTERRUPTED)
            return;
        if (const FrameId entry = FrameGetChild(id, m_code)) {
            FrameSendMsg(entry, finished ? GM_CTL_SKILL_PROGRESS_MSG_START : GM_CTL_SKILL_PROGRESS_MSG_END, nullptr,
                         nullptr);
            FrameFade(entry, 1, 0, finished ? GM_SK_WARMUP_FINISH_SECONDS : GM_SK_WARMUP_INTERRUPT_SECONDS,
                      FADE_OUT_FLAGS);
        }
        // Runs with or without a bar, so a second finish cannot find the bar that is already
        // fading.
        Advance();
    }

private:
    // The step comes before the creation, so the first bar gets the first code plus one.
    void Advance() { m_code = m_code >= GM_SK_WARMUP_CHILD_LAST ? GM_SK_WARMUP_CHILD_FIRST : m_code + 1; }

    int32_t m_code = GM_SK_WARMUP_CHILD_FIRST;
    uint32_t m_layer = 0;
};

}  // namespace

int32_t GmSkillWarmupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceBroadcastProc<CGmSkWarmup>(hdr, msg, out);
}
