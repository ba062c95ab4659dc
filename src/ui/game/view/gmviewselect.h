// The game view's select-and-interact rule and its drops on the world.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Select notices: {selectFlags, agent} (or {selectFlags, player} for the
// player's agent).
inline constexpr uint32_t GM_UI_MSG_SELECT_AGENT = 0x100000b1;
inline constexpr uint32_t GM_UI_MSG_SELECT_PLAYER = 0x100000b2;
inline constexpr uint32_t GM_SELECT_DBL_CLICK = 0x1;  // always with GM_SELECT_DUE_TO_CLICK
inline constexpr uint32_t GM_SELECT_DUE_TO_CLICK = 0x2;
inline constexpr uint32_t GM_SELECT_NO_INTERACT = 0x4;
struct UiMsgGameSelect {
    uint32_t selectFlags;
    uint32_t id;  // the agent, or the player for GM_UI_MSG_SELECT_PLAYER
};

// Makes the agent the manual target and asks the server for the focus of
// the player (or else the agent) unless actions are suppressed.
void GmViewSelect(uint32_t agent, uint32_t player);
// Runs the world action a click (or a key, with `interact` for the
// interact key) means for the agent.
void GmViewSelectInteract(uint32_t agent, bool interact, uint32_t selectFlags);
// The player confirmed dropping a single item on the ground.
void GmViewItemDropConfirmed(uint32_t item);

// FRAME_MSG_DRAG_OVER and FRAME_MSG_DROP on the world.
void GmViewDragOver(FrameId frame, const FrameMsgDrag &drag);
void GmViewDrop(FrameId frame, const FrameMsgDrag &drag);
