// The agent doll: a portrait of one agent (the player's character, a hero,
// a pet, a mercenary or any character the agent view knows) over the doll
// frame, kept in step with the agent's appearance, equipment, cape and
// display options, and accepting dropped gold and items. Used by the
// commander panels, the rosters and the dialogue portraits. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/game/agents/gmdoll.h"

// Styles.
inline constexpr uint32_t GM_AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000;
inline constexpr uint32_t GM_AGENT_DOLL_STYLE_PANEL = 0x2000;
inline constexpr uint32_t GM_AGENT_DOLL_STYLE_TOOLTIP = 0x4000;

// Messages (70-83 are refused).
inline constexpr uint32_t GM_AGENT_DOLL_MSG_FIRST = 84;
inline constexpr uint32_t GM_AGENT_DOLL_MSG_SET_AGENT = 84;      // value: agent id (0 none)
inline constexpr uint32_t GM_AGENT_DOLL_MSG_SET_BACKGROUND = 85; // GmDollBackgroundColor; needs the style
inline constexpr uint32_t GM_AGENT_DOLL_MSG_HIGHLIGHT = 86;      // value: flag (overlay flag 1)
inline constexpr uint32_t GM_AGENT_DOLL_MSG_HIGHLIGHT_ALT = 87;  // value: flag (overlay flag 2)
inline constexpr uint32_t GM_AGENT_DOLL_MSG_SET_CONTROLS = 88;   // GmDollControls
inline constexpr uint32_t GM_AGENT_DOLL_MSG_SET_CAPE = 89;       // CompositeTabard or null (copied)
inline constexpr uint32_t GM_AGENT_DOLL_MSG_SET_CAMERA = 90;     // GmDollCamera
inline constexpr uint32_t GM_AGENT_DOLL_MSG_GET_AGENT = 91;      // out u32

// Children.
inline constexpr int32_t GM_AGENT_DOLL_CHILD_PANEL = 0;
inline constexpr int32_t GM_AGENT_DOLL_CHILD_DOLL = 1;
inline constexpr int32_t GM_AGENT_DOLL_CHILD_OVERLAY = 2;

// Notifications to the parent, the inner doll's 6 and 7 with their parameter.
inline constexpr int32_t GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN = 8;
inline constexpr int32_t GM_AGENT_DOLL_NOTIFY_MOUSE_OVER = 9;

// Broadcast when an item is dropped on a doll: GmAgentDollItemDrop.
inline constexpr uint32_t GM_AGENT_DOLL_MSG_ITEM_DROPPED = 0x1000019d;
struct GmAgentDollItemDrop {
    uint32_t itemId;
    uint32_t agentId;
};

// Inventory notices the doll follows.
inline constexpr uint32_t GM_AGENT_DOLL_MSG_EQUIP_SHOWN = 0x100000ed;    // GmAgentDollEquipNotice
inline constexpr uint32_t GM_AGENT_DOLL_MSG_EQUIP_REMOVED = 0x100000f0;  // GmAgentDollEquipNotice
struct GmAgentDollEquipNotice {
    uint32_t inventoryId;
    uint32_t itemId;
    uint32_t slot;
    uint32_t visible;  // GM_AGENT_DOLL_MSG_EQUIP_SHOWN only
};

int32_t GmAgentDollProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The highlight overlay (child 2): messages 70 and 71 set its two frames.
int32_t GmAgentDollOverlayProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The agent a doll shows (0 none or not a doll).
uint32_t GmAgentDollGetAgent(FrameId frameId);
