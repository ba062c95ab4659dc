// Agent status frames: one agent's (or one party player's) name label,
// health and/or energy bar, status dots and optionally a core-action
// button. They make the HUD's energy and health bars, the Target frame's
// body, the commander panels' bars and the party window's rows, and follow
// the agent view, the selection and the party through UI notifications.
// The status dots are a small strip of condition icons and the combo state.
// UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

struct AvCharStat;

// Frame styles of the status frame.
inline constexpr uint32_t GM_AGENT_STATUS_STYLE_NO_DOTS = 0x1000;      // and label style 0x1100
inline constexpr uint32_t GM_AGENT_STATUS_STYLE_HUD_SIZE = 0x2000;     // bars 0x18100; HUD measure
inline constexpr uint32_t GM_AGENT_STATUS_STYLE_ACTION = 0x4000;       // child 0, the core-action button
inline constexpr uint32_t GM_AGENT_STATUS_STYLE_HIGHLIGHT = 0x8000;    // hover/target highlights, target colour
inline constexpr uint32_t AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000; // child 4
inline constexpr uint32_t AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000; // child 3
inline constexpr uint32_t GM_AGENT_STATUS_STYLE_TRACK = 0x40000;       // flag GONE while the view is gone
inline constexpr uint32_t GM_AGENT_STATUS_STYLE_HUD = 0x80000;         // points, regeneration, report clicks
inline constexpr uint32_t GM_AGENT_STATUS_STYLE_TEAM_COLOR = 0x100000; // health bar by colour index
inline constexpr uint32_t GM_AGENT_STATUS_STYLE_NO_FADE = 0x200000;    // bars 0x20000, label 0x4000
inline constexpr uint32_t GM_AGENT_STATUS_STYLE_FULL = 0x400000;       // full bar without data, label left

// Messages.
inline constexpr uint32_t GM_AGENT_STATUS_MSG_SET_AGENT = 70;   // value: agent id (0 none)
inline constexpr uint32_t GM_AGENT_STATUS_MSG_ENABLE = 71;      // value: enabled flag
inline constexpr uint32_t GM_AGENT_STATUS_MSG_SET_PLAYER = 72;  // value: party player id
inline constexpr uint32_t GM_AGENT_STATUS_MSG_SELECT = 73;      // value: row selected flag
inline constexpr uint32_t GM_AGENT_STATUS_MSG_LABEL_75 = 74;    // value: passed to the label's 75
inline constexpr uint32_t GM_AGENT_STATUS_MSG_LABEL_76 = 75;    // value: passed to the label's 76
inline constexpr uint32_t GM_AGENT_STATUS_MSG_GET_FLAGS = 76;   // out u32: the state flags

// Children.
inline constexpr int32_t GM_AGENT_STATUS_CHILD_ACTION = 0;
inline constexpr int32_t GM_AGENT_STATUS_CHILD_PARTY_FLAG = 1;
inline constexpr int32_t GM_AGENT_STATUS_CHILD_LABEL = 2;
inline constexpr int32_t GM_AGENT_STATUS_CHILD_HEALTH = 3;
inline constexpr int32_t GM_AGENT_STATUS_CHILD_ENERGY = 4;
inline constexpr int32_t GM_AGENT_STATUS_CHILD_DOTS = 5;

// Notification to the parent (parameter 1): a click or the target in an
// outpost; the parent keeps the row selection there.
inline constexpr int32_t GM_AGENT_STATUS_NOTIFY_SELECT = 6;

// State flags.
inline constexpr uint32_t GM_AGENT_STATUS_FLAG_DEAD = 1;
inline constexpr uint32_t GM_AGENT_STATUS_FLAG_DISABLED = 2;
inline constexpr uint32_t GM_AGENT_STATUS_FLAG_HOVER = 4;
inline constexpr uint32_t GM_AGENT_STATUS_FLAG_GONE = 8;
inline constexpr uint32_t GM_AGENT_STATUS_FLAG_TARGET = 0x10;

// Name label colours; the first of disabled, dead, gone, target wins.
inline constexpr uint32_t GM_AGENT_STATUS_COLOR_NORMAL = 0xFFFFFFFF;
inline constexpr uint32_t GM_AGENT_STATUS_COLOR_DISABLED = 0xFF808080;
inline constexpr uint32_t GM_AGENT_STATUS_COLOR_DEAD = 0xFFA0A0A0;
inline constexpr uint32_t GM_AGENT_STATUS_COLOR_GONE = 0xFFC0C0C0;
inline constexpr uint32_t GM_AGENT_STATUS_COLOR_TARGET = 0xFFFFEB46;

// The bars' scale.
inline constexpr uint32_t GM_AGENT_STATUS_BAR_MAX = 2048;

// What a bar shows for a stat record: value (stat bar value), level
// (second fill), points and regeneration arrows (HUD bars only).
struct GmAgentStatusBar {
    uint32_t value;
    uint32_t level;
    uint32_t points;
    int32_t regeneration;
};
// cap <= 0: none. hud: points and regeneration are computed; dead: 0 points.
GmAgentStatusBar GmAgentStatusBarCompute(const AvCharStat &stat, float regenDivisor, uint32_t minPoints, float cap,
                                         bool hud, bool dead);

// The status frame; create parameter: agent id or 0.
int32_t GmAgentStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The state flags of a status frame (0 for another frame).
uint32_t GmAgentStatusGetFlags(FrameId frameId);
// The party flag icon of a player row (child 1).
int32_t GmAgentStatusPartyFlagProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ----------------------------------------------------------- status dots
inline constexpr uint32_t GM_AGENT_STATUS_DOT_MSG_SET_AGENT = 70;  // value: agent id
// Children: 0 the combo icon, 1-4 the condition dots.
inline constexpr int32_t GM_AGENT_STATUS_DOT_CHILD_COMBO = 0;
inline constexpr uint32_t GM_AGENT_STATUS_DOTS = 4;
// The status flag behind each dot 1-4.
inline constexpr uint32_t GM_AGENT_STATUS_DOT_FLAGS[GM_AGENT_STATUS_DOTS] = {0x80, 0x2, 0x800, 0x8000};
inline constexpr uint32_t GM_AGENT_STATUS_DOT_FLAG_MASK = 0x8882;
// Combo states 1-3 show an icon; 0 hides it; others are refused.
inline constexpr uint32_t CHAR_COMBO_STATE_NONE = 0;
inline constexpr uint32_t CHAR_COMBO_STATES = 4;
inline constexpr uint32_t GM_AGENT_STATUS_DOT_SIZE = 16;

// Notifications the status frames follow.
inline constexpr uint32_t GM_STATUS_MSG_STATUS_CHANGED = 0x10000009;  // AvCharStatusNotice
inline constexpr uint32_t GM_STATUS_MSG_COMBO_CHANGED = 0x1000000a;   // GmComboNotice
inline constexpr uint32_t GM_STATUS_MSG_TARGET_CHANGED = 0x10000020;  // the selection record
inline constexpr uint32_t GM_STATUS_MSG_PARTY_FLAG = 0x10000127;      // GmPartyFlagNotice
struct GmComboNotice {
    uint32_t agentId;
    uint32_t state;
};
struct GmPartyFlagNotice {
    uint32_t partyIndex;
    uint32_t playerId;
};

int32_t GmAgentStatusDotProc(const FrameMsgHdr *hdr, const void *msg, void *out);
