// The agent commander panels: one floating dialog per hero commander slot
// (rows 0-6) from which the player commands a hero. A panel shows the
// hero's portrait, skill bar, health and energy bars, its effects and what
// it maintains, three AI mode buttons and a target-lock button; its title
// gives the hero's number among the player's heroes and its name.
// Commands go out only while the character client holds an active hero
// record for the agent. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Panel children.
inline constexpr int32_t GM_COMMANDER_CHILD_MODE_FIRST = 0;  // 0, 1, 2: AI modes 0, 1, 2
inline constexpr int32_t GM_COMMANDER_CHILD_DOLL = 3;
inline constexpr int32_t GM_COMMANDER_CHILD_EFFECTS = 4;
inline constexpr int32_t GM_COMMANDER_CHILD_SKILL_BAR = 5;
inline constexpr int32_t GM_COMMANDER_CHILD_ENERGY = 6;
inline constexpr int32_t GM_COMMANDER_CHILD_HEALTH = 7;
inline constexpr int32_t GM_COMMANDER_CHILD_LOCK = 8;
inline constexpr int32_t GM_COMMANDER_CHILD_UPKEEP = 9;

inline constexpr uint32_t GM_COMMANDER_BUTTON_STYLE = 0x100;
inline constexpr uint32_t GM_COMMANDER_SKILL_BAR_STYLE = 0x14100;
inline constexpr uint32_t GM_COMMANDER_SKILL_BAR_STYLE_OUTPOST = 0x16100;
inline constexpr uint32_t GM_COMMANDER_ENERGY_STYLE = 0x90100;
inline constexpr uint32_t GM_COMMANDER_HEALTH_STYLE = 0xA0100;
inline constexpr uint32_t GM_COMMANDER_DOLL_STYLE = 0x2000;

// Panel messages.
inline constexpr uint32_t GM_COMMANDER_MSG_SET_AGENT = 70;  // value: the hero's agent id
// Button messages.
inline constexpr uint32_t GM_COMMANDER_BUTTON_MSG_SET_AGENT = 70;  // value: agent id
inline constexpr uint32_t GM_COMMANDER_BUTTON_MSG_SET_MODE = 71;   // value: AI mode (mode buttons)
inline constexpr uint32_t GM_COMMANDER_BUTTON_MSG_GET_IMAGE = 72;  // out uint32_t: the image painted now

// Button art: pairs {plain, active} per AI mode; lock images below.
inline constexpr uint32_t GM_COMMANDER_ART_MODES = 265563;    // 128 x 64, six 32 x 32 images
inline constexpr uint32_t GM_COMMANDER_ART_LOCK = 265564;     // 128 x 32, four 32 x 32 images
inline constexpr uint32_t GM_COMMANDER_ART_HIGHLIGHT = 152636;
inline constexpr uint32_t GM_COMMANDER_LOCK_IMAGE_NONE = 0;
inline constexpr uint32_t GM_COMMANDER_LOCK_IMAGE_LOCKED = 1;
inline constexpr uint32_t GM_COMMANDER_LOCK_IMAGE_DISABLED = 2;
inline constexpr uint32_t GM_COMMANDER_LOCK_IMAGE_BUNDLE = 3;
inline constexpr float GM_COMMANDER_BUTTON_SIDE = 32.0f;

// Texts.
inline constexpr uint32_t GM_COMMANDER_TEXT_TITLE_HERO = 50497;  // {number, level and professions, name}
inline constexpr uint32_t GM_COMMANDER_TEXT_TITLE_AGENT = 44155; // {level and professions, name}
inline constexpr uint32_t GM_COMMANDER_TEXT_MODE_FIRST = 44156;  // 44156-44158: modes 0-2
inline constexpr uint32_t GM_COMMANDER_TEXT_LOCK_TARGET = 56285;  // {hero, target}
inline constexpr uint32_t GM_COMMANDER_TEXT_LOCKED = 56286;       // {hero, target}
inline constexpr uint32_t GM_COMMANDER_TEXT_NO_TARGET = 56287;    // {hero}
inline constexpr uint32_t GM_COMMANDER_TEXT_OUTPOST = 56288;      // {hero}
inline constexpr uint32_t GM_COMMANDER_TEXT_BUNDLE = 57912;       // {hero, item}
inline constexpr uint32_t GM_COMMANDER_TEXT_UNKNOWN = 704;

// Notifications the panel follows or raises.
inline constexpr uint32_t GM_COMMANDER_MSG_VIEW_VALUE = 0x10000014;    // {agent, value}
inline constexpr uint32_t GM_COMMANDER_MSG_PROFESSIONS = 0x1000001d;   // {agent, primary, secondary}
inline constexpr uint32_t GM_COMMANDER_MSG_NAME = 0x1000001e;          // {agent, name}
inline constexpr uint32_t GM_COMMANDER_MSG_CLOSED = 0x10000181;        // agent id
inline constexpr uint32_t GM_COMMANDER_MSG_IS_OPEN = 0x10000182;       // agent id, out flag
inline constexpr uint32_t GM_COMMANDER_MSG_OPENED = 0x10000183;        // agent id
inline constexpr uint32_t GM_COMMANDER_MSG_RENUMBER = 0x10000184;      // agent id
inline constexpr uint32_t GM_COMMANDER_MSG_SELECTION = 0x10000020;

int32_t GmAgentCommanderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmCommanderModeButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmCommanderLockButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The panel title for a hero's agent (coded, in the thread's text buffer).
const char16_t *GmAgentCommanderTitle(uint32_t agent);
// The image a mode or lock button paints now (layer 0).
uint32_t GmCommanderButtonGetImage(FrameId button);
