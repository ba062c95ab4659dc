/*
 * Shows the skills agents use as fading progress entries, in two levels of frames. The outer
 * monitor makes a child for an agent at its first instant use or activation and passes that one
 * message on; later ones reach the child through its own registration. The child makes one entry
 * per use, under a code that is both the entry's child code and its timer code, and the timer
 * fades the entry out. All agents' children stay alive, and opacity decides which one is seen.
 */
#include "ui/game/skills/gmskmonitor.h"

#include <algorithm>

#include "agentview/avselect.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlskprogress.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/dialogs/gmhelp.h"

namespace {

// Entries fade out with the destroy flag and are gone afterwards. The cross-fade between agents
// passes 0 instead, so a hidden monitor survives.
constexpr uint32_t FADE_IN_FLAGS = FRAME_FADE_FROM_SOURCE;
constexpr uint32_t FADE_OUT_FLAGS = FRAME_FADE_DESTROY;

// The manual target is the fifth word of the selection record.
constexpr uint32_t SELECTION_MANUAL_WORD = 4;

// The largest id let through is 0xFFFFFE, whose child code is 0x1FFFFFE. Agent 0 means no agent
// and is refused too.
bool AgentInRange(uint32_t agent, const char *what) {
    if (agent && agent < GM_SK_MONITOR_AGENT_TERM)
        return true;
    LogMsgA(2, "Skill monitor: %s agent %u out of range", what, agent);
    return false;
}

// Needs an id that has passed the range check. Agent 9 becomes 0x1000009.
int32_t AgentChild(uint32_t agent) {
    return CHILD_MONITOR_FIRST + int32_t(agent);
}

// The last code is itself used before the wrap: 0x2FFFFFE is followed by 0x2000000.
int32_t NextCode(int32_t code, int32_t first, int32_t last) {
    return code >= last ? first : code + 1;
}

bool InRange(int32_t code, int32_t first, int32_t last) {
    return code >= first && code <= last;
}

// ------------------------------------------------------------ per agent

class CGmSkMonitorAgent : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message points to the create parameter, a pointer-sized word in which the outer
        // monitor passed the agent id.
        m_agentId = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, ~0u);
        for (uint32_t m : {GM_SK_MSG_USE_FINISHED, GM_SK_MSG_INSTANT_USED, GM_SK_MSG_USE_INTERRUPTED,
                           GM_SK_MSG_ACTIVATION})
            FrameRegisterMsg(id, m);
    }

    void OnLayout(const FrameMsgSize *size) override {
        const float w = size->width, h = size->height;
        // Instant entries are shifted by half the short side so that they don't cover a warm-up:
        // in 200 x 100 they sit at x 50, y -50. Both kinds get the full size.
        const float m = std::min(w, h) / 2;
        for (FrameId c = FrameGetRelation(ThisFrame(), FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(ThisFrame(), FRAME_RELATION_NEXT_CHILD, c)) {
            const int32_t code = FrameGetChildCode(c);
            if (InRange(code, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_LAST))
                FrameSetRect(c, {m, -m}, {w, h});
            else if (InRange(code, CHILD_WARMUP_FIRST, CHILD_WARMUP_LAST))
                FrameSetRect(c, {0, 0}, {w, h});
        }
    }

    void OnTimer(const FrameMsgTimer *timer) override {
        // The two code ranges lie next to each other, so one test covers both kinds of entry. The
        // entry may already be gone, hence the lookup before the fade.
        if (!InRange(timer->code, CHILD_FAST_BOOST_FIRST, CHILD_WARMUP_LAST))
            return;
        if (const FrameId childFrameId = FrameGetChild(ThisFrame(), timer->code))
            FrameFade(childFrameId, 1, 0, GM_SK_MONITOR_ENTRY_OUT_SECONDS, FADE_OUT_FLAGS);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        // A click counts only with param1 0 and the report key down. The skill is asked of the
        // entry, as this class keeps no list of skills by code.
        if (n->notifyCode != GM_SK_MONITOR_NOTIFY_REPORT || n->param1 != 0 || !GmIsKey148Down())
            return;
        uint32_t skill = 0;
        FrameSendMsg(n->childId, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
        CharCliSkillMonitorSend43(m_agentId, skill);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // Every agent's monitor receives every agent's broadcasts; the first word of the payload
        // picks out its own.
        if (!msg || *static_cast<const uint32_t *>(msg) != m_agentId)
            return;
        const FrameId id = ThisFrame();
        uint32_t skill = 0;
        switch (msgId) {
        case GM_SK_MSG_INSTANT_USED: {
            skill = static_cast<const GmSkUseNotice *>(msg)->skillId;
            if (!skill) {
                LogMsgA(2, "Skill monitor: instant use of skill 0 by agent %u", m_agentId);
                return;
            }
            NewEntry(m_fastCode, skill, 0);
            // The code moves on at once, because no later message has to find an instant entry
            // again.
            m_fastCode = NextCode(m_fastCode, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_LAST);
            break;
        }
        case GM_SK_MSG_ACTIVATION: {
            const auto *n = static_cast<const GmSkActivationNotice *>(msg);
            skill = n->skillId;
            // The code stays on the new entry so that a finish or interrupt can find it. It moves
            // on here only if the last activation was never ended and its entry still exists.
            if (FrameGetChild(id, m_warmupCode))
                m_warmupCode = NextCode(m_warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_LAST);
            NewEntry(m_warmupCode, skill, n->seconds);
            break;
        }
        case GM_SK_MSG_USE_FINISHED:
        case GM_SK_MSG_USE_INTERRUPTED: {
            skill = static_cast<const GmSkUseNotice *>(msg)->skillId;
            if (!skill)
                return;
            // The entry is told how the use ended but not destroyed; its timer still removes it.
            if (const FrameId entry = FrameGetChild(id, m_warmupCode)) {
                const uint32_t end = msgId == GM_SK_MSG_USE_FINISHED ? GM_CTL_SKILL_PROGRESS_MSG_START
                                                                     : GM_CTL_SKILL_PROGRESS_MSG_END;
                FrameSendMsg(entry, end, nullptr, nullptr);
            }
            // Advances even without an entry, so the next activation starts on a new code.
            m_warmupCode = NextCode(m_warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_LAST);
            break;
        }
        default:
            return;
        }
        // The automatic target counts only when there is no manual one. Skills of other agents
        // don't reach the help guide.
        uint32_t target = AvSelectGetManualTarget();
        if (!target)
            target = AvSelectGetAutoTarget();
        if (skill && target == m_agentId)
            GmHelpGuideNoteSkill(skill);
    }

private:
    void NewEntry(int32_t code, uint32_t skill, float seconds) {
        const FrameId id = ThisFrame();
        // A code that came round again while its old entry still fades.
        if (const FrameId old = FrameGetChild(id, code))
            FrameDestroy(old);
        // A timer left over from the old entry has the same code and would fade the new one too
        // early.
        FrameKillTimer(id, code);
        const FrameId entry = FrameCreate(id, GM_SK_MONITOR_ENTRY_STYLE, code, GmCtlSkillProgressProc, 0, nullptr);
        if (!entry)
            return;
        // The id travels in the pointer value itself; there is nothing to dereference.
        FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, reinterpret_cast<const void *>(uintptr_t(skill)),
                     nullptr);
        // A duration that is no number or not above 0 runs no bar.
        if (seconds > 0 && seconds < 1e6f)
            FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_RUN, &seconds, nullptr);
        else
            FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_START_FULL, nullptr, nullptr);
        // Comparisons with NaN are false, so it ends up here along with values of 0 or less and
        // huge ones. Without the reset, -3 would leave the entry only 2 seconds instead of 5.
        if (!(seconds > 0 && seconds < 1e6f))
            seconds = 0;
        FrameFade(entry, 0, 1, GM_SK_MONITOR_ENTRY_IN_SECONDS, FADE_IN_FLAGS);
        FrameSetLayer(entry, int32_t(++m_layer));
        // An activation of 2 seconds starts its fade-out after 2 + 5 = 7 seconds.
        FrameSetTimer(id, code, seconds + GM_SK_MONITOR_ENTRY_LINGER_SECONDS);
        // The entry gets its rectangle in OnLayout, by its code.
        FrameInvalidateLayout(id);
    }

    uint32_t m_agentId = 0;
    // Code of the latest warm-up entry, or of the next one once that use has ended.
    int32_t m_warmupCode = CHILD_WARMUP_FIRST;
    // Always the code for the next instant entry.
    int32_t m_fastCode = CHILD_FAST_BOOST_FIRST;
    uint32_t m_layer = 0;
};

// ------------------------------------------------------------ monitor

class CGmSkMonitor : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, ~0u);
        // A target chosen before this frame existed sends no further notice, so it is read once
        // here.
        m_selected = AvSelectGetManualTarget();
        if (m_selected >= GM_SK_MONITOR_AGENT_TERM) {
            LogMsgA(2, "Skill monitor: target %u out of range", m_selected);
            m_selected = 0;
        }
        for (uint32_t m : {GM_SK_MSG_AGENT_GONE, GM_SK_MSG_TARGET_CHANGED, GM_SK_MSG_INSTANT_USED, GM_SK_MSG_ACTIVATION})
            FrameRegisterMsg(id, m);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (!msg)
            return;
        const FrameId id = ThisFrame();
        const auto *words = static_cast<const uint32_t *>(msg);
        switch (msgId) {
        case GM_SK_MSG_TARGET_CHANGED: {
            // Target 0 is valid and means none: the old monitor fades out and nothing fades in.
            const uint32_t target = words[SELECTION_MANUAL_WORD];
            if (target >= GM_SK_MONITOR_AGENT_TERM) {
                LogMsgA(2, "Skill monitor: target %u out of range", target);
                return;
            }
            // Without this test the same frame would be given a fade-out and a fade-in at once.
            if (target == m_selected)
                return;
            if (const FrameId old = Monitor(m_selected))
                FrameFade(old, 1, 0, GM_SK_MONITOR_SWITCH_SECONDS, 0);
            if (const FrameId now = Monitor(target)) {
                FrameFade(now, 0, 1, GM_SK_MONITOR_SWITCH_SECONDS, 0);
                FrameSetLayer(now, int32_t(++m_layer));
            }
            // Remembered even if the target has no monitor yet, so that one made later starts out
            // visible.
            m_selected = target;
            return;
        }
        case GM_SK_MSG_AGENT_GONE:
            if (const FrameId gone = Monitor(words[0]))
                FrameDestroy(gone);
            return;
        case GM_SK_MSG_INSTANT_USED:
        case GM_SK_MSG_ACTIVATION: {
            const uint32_t agent = words[0];
            // An existing monitor gets the broadcast itself; passing it on as well would make two
            // entries for one use.
            if (!AgentInRange(agent, "using") || Monitor(agent))
                return;
            const FrameId monitor = FrameCreate(id, GM_SK_MONITOR_AGENT_STYLE, AgentChild(agent),
                                                GmSkillMonitorAgentProc, uintptr_t(agent), nullptr);
            if (!monitor)
                return;
            // Sized right away, as the next layout of the parent may come later.
            const FrameRect client = FrameGetClientRect(id);
            FrameSetRect(monitor, {0, 0}, {client.x1 - client.x0, client.y1 - client.y0});
            if (agent == m_selected)
                FrameSetLayer(monitor, int32_t(++m_layer));
            else
                FrameSetOpacity(monitor, 0);
            // The child was created by this very broadcast and would otherwise miss it.
            FrameSendMsg(monitor, msgId, msg, nullptr);
            return;
        }
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        for (FrameId c = FrameGetRelation(ThisFrame(), FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(ThisFrame(), FRAME_RELATION_NEXT_CHILD, c))
            FrameSetRect(c, {0, 0}, {size->width, size->height});
    }

private:
    // Unlike AgentInRange this refuses silently, because having no selected agent is a normal
    // state.
    FrameId Monitor(uint32_t agent) const {
        if (!agent || agent >= GM_SK_MONITOR_AGENT_TERM)
            return 0;
        return FrameGetChild(ThisFrame(), AgentChild(agent));
    }

    uint32_t m_selected = 0;
    uint32_t m_layer = 0;
};

}  // namespace

int32_t GmSkillMonitorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // OnBroadcast is reached through the broadcast form of the instance procedure.
    return UiCtlInstanceBroadcastProc<CGmSkMonitor>(hdr, msg, out);
}

int32_t GmSkillMonitorAgentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceBroadcastProc<CGmSkMonitorAgent>(hdr, msg, out);
}
