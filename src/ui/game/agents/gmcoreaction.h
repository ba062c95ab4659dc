// Core actions: what the player can do to an agent. The six world actions
// (attack, approach, talk, pick up, trade, use) and the report action; the
// default world action a click means, the ordered list a target offers, and
// the core-action menu that shows that list.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CORE_ACTIONS = 31;
inline constexpr uint32_t CORE_ACTION_REPORT = 3;
inline constexpr uint32_t CORE_ACTION_WORLD_FIRST = 24;
inline constexpr uint32_t CORE_ACTION_WORLD_TERM = 30;
// The list entry that says no action applies.
inline constexpr uint32_t CORE_ACTION_NONE = 31;

enum GmWorldAction : uint32_t {
    GM_WORLD_ACTION_ATTACK = 0,
    GM_WORLD_ACTION_APPROACH = 1,
    GM_WORLD_ACTION_TALK = 2,
    GM_WORLD_ACTION_PICK_UP = 3,
    GM_WORLD_ACTION_TRADE = 4,
    GM_WORLD_ACTION_USE = 5,
    GM_WORLD_ACTION_NONE = 6,
};
inline constexpr uint32_t WORLD_ACTIONS = 6;

// A trade with the agent (by value) is asked for.
inline constexpr uint32_t UI_MSG_TRADE_REQUEST = 0x100001a0;

// The longest list: every world action and the report.
inline constexpr uint32_t GM_CORE_ACTION_LIST_MAX = WORLD_ACTIONS + 1;

// Agent kinds of the agent view.
inline constexpr uint32_t GM_AGENT_CHARACTER = 219;
inline constexpr uint32_t GM_AGENT_GADGET = 512;
inline constexpr uint32_t GM_AGENT_ITEM = 1024;

// The menu's messages: the target as an agent, a decoded name (fewer than
// 20 characters) or one of two other ids.
inline constexpr uint32_t GM_CORE_ACTION_MSG_AGENT = 70;
inline constexpr uint32_t GM_CORE_ACTION_MSG_NAME = 71;
inline constexpr uint32_t GM_CORE_ACTION_MSG_ID_A = 72;
inline constexpr uint32_t GM_CORE_ACTION_MSG_ID_B = 73;
inline constexpr uint32_t GM_CORE_ACTION_NAME_CHARS = 20;

// Whether the player's weapon (equip slot 0) can attack and no bundle is
// carried.
bool GmCoreActionPlayerCanAttack();
// The world action a click on the agent means; GM_WORLD_ACTION_NONE for
// none. The agent must exist.
uint32_t GmCoreActionGetDefault(uint32_t agent);
// Sends a world action; `single` is a single click (which never reports).
void GmCoreActionRun(uint32_t worldAction, uint32_t agent, bool single);
// Reports the agent to the party.
void GmCoreActionReport(uint32_t agent);
// The target's core actions in display order; returns the count (at most
// GM_CORE_ACTION_LIST_MAX).
uint32_t GmCoreActionList(uint32_t target, uint32_t out[GM_CORE_ACTION_LIST_MAX]);
// The label text of a core action for the agent.
uint32_t GmCoreActionGetLabel(uint32_t coreAction, uint32_t agent);

int32_t GmCoreActionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
