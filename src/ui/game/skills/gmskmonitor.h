// The skill monitor: for the agent the player has targeted, the skills that
// agent is using, one fading progress icon per use. Every agent seen using
// a skill gets a per-agent monitor of its own (child code
// CHILD_MONITOR_FIRST + agent id); only the targeted agent's is
// visible, so retargeting is a cross-fade rather than a rebuild.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Skill-use notifications of the character client; each payload starts
// with the agent id.
inline constexpr uint32_t GM_SK_MSG_USE_FINISHED = 0x10000024;     // GmSkUseNotice
inline constexpr uint32_t GM_SK_MSG_INSTANT_USED = 0x10000025;     // GmSkUseNotice
inline constexpr uint32_t GM_SK_MSG_USE_INTERRUPTED = 0x10000026;  // GmSkUseNotice
inline constexpr uint32_t GM_SK_MSG_ACTIVATION = 0x10000027;       // GmSkActivationNotice
inline constexpr uint32_t GM_SK_MSG_AGENT_GONE = 0x10000008;       // the agent id
inline constexpr uint32_t GM_SK_MSG_TARGET_CHANGED = 0x10000020;   // the selection record

struct GmSkUseNotice {
    uint32_t agentId;
    uint32_t skillId;
};
struct GmSkActivationNotice {
    uint32_t agentId;
    uint32_t skillId;
    float seconds;
};

// Per-agent monitors: agent ids at or past the span are refused (logged).
inline constexpr int32_t CHILD_MONITOR_FIRST = 0x1000000;
inline constexpr int32_t CHILD_MONITOR_TERM = 0x1FFFFFF;
inline constexpr uint32_t GM_SK_MONITOR_AGENT_TERM = uint32_t(CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST);
inline constexpr uint32_t GM_SK_MONITOR_AGENT_STYLE = 0x80;

// Entries of a per-agent monitor: instant skills (fast boost) and skills
// with an activation time (warm-up) count up in ranges of their own and
// wrap to the first code after the last.
inline constexpr int32_t CHILD_FAST_BOOST_FIRST = 0x1000000;
inline constexpr int32_t CHILD_FAST_BOOST_LAST = 0x1FFFFFE;
inline constexpr int32_t CHILD_WARMUP_FIRST = 0x2000000;
inline constexpr int32_t CHILD_WARMUP_LAST = 0x2FFFFFE;
inline constexpr uint32_t GM_SK_MONITOR_ENTRY_STYLE = 0x100;

inline constexpr float GM_SK_MONITOR_SWITCH_SECONDS = 0.1f;  // retarget cross-fade
inline constexpr float GM_SK_MONITOR_ENTRY_IN_SECONDS = 0.1f;
inline constexpr float GM_SK_MONITOR_ENTRY_OUT_SECONDS = 1.0f;
// An entry stays this long after its use would have ended.
inline constexpr float GM_SK_MONITOR_ENTRY_LINGER_SECONDS = 5.0f;

// Notification of an entry that reports its skill while the report key is
// held.
inline constexpr int32_t GM_SK_MONITOR_NOTIFY_REPORT = 7;

int32_t GmSkillMonitorProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// One agent's monitor; the create parameter is the agent id.
int32_t GmSkillMonitorAgentProc(const FrameMsgHdr *hdr, const void *msg, void *out);
