// The game view "GmView": the frame that is the game screen while the
// player is in a map (child 6 of the Game frame). It renders the world,
// owns the HUD windows and floating dialogs as its children, and turns the
// player's keys and clicks on the world into game commands.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Create parameter bit: start in the start-up cinematic mode.
inline constexpr uintptr_t GM_VIEW_CREATE_CINEMATIC = 0x1;

// Child codes below this name one HUD window or dialog each.
inline constexpr int32_t CONTROL_DIRECTLY_MAPPED_TERM = 134;
inline constexpr int32_t CONTROL_PARTY_SPAWNED = 134;
inline constexpr int32_t CONTROL_PARTY_MAIN = 89;
inline constexpr uint32_t SHOW_TYPES = 4;

// Reasons a HUD child is hidden (bits of its hidden byte).
inline constexpr uint32_t GM_SHOW_TYPE_VIEW = 0;
inline constexpr uint32_t GM_SHOW_TYPE_INTERFACE = 1;
inline constexpr uint32_t GM_SHOW_TYPE_WORLD_MAP = 2;
inline constexpr uint32_t GM_SHOW_TYPE_CUSTOMIZE = 3;

// Ranges of the agent text floaters and party floaters.
inline constexpr uint32_t GM_VIEW_RANGE_FLOATER_1 = 0x1000000;
inline constexpr uint32_t GM_VIEW_RANGE_FLOATER_2 = 0x2000000;
inline constexpr uint32_t GM_VIEW_RANGE_FLOATER_3 = 0x3000000;
inline constexpr uint32_t GM_VIEW_RANGE_PARTY_FLOATER = 0x4000000;

int32_t GmViewProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr FrameProc CONTROL_GAME_VIEW = GmViewProc;

// Clears (show) or sets (hide) the reason bit of a child's hidden byte and
// shows the child only when no reason is left.
void GmViewHudSetShown(FrameId frame, int32_t code, bool show, uint32_t showType);
// The whole HUD for the interface (1) or world map (2) reason.
void GmViewHudShowAll(FrameId frame, uint32_t showType, bool show);

// The HUD customisation record: the windows the player may place and hide.
// Broadcast UI_MSG_WINDOW_QUERY with a zeroed record as the out record: the
// game view fills it.
inline constexpr uint32_t UI_MSG_WINDOW_QUERY = 0x10000169;
struct GmViewHudCustomize {
    FrameId frame;
    uint32_t count;
    const int32_t *codes;
    const uint8_t *forced;  // shown whatever the preference says
    const uint32_t *prefs;  // window preferences
    uint32_t codeTerm;
};
void GmViewHudCustomizeGet(FrameId frame, GmViewHudCustomize *out);
void GmViewHudApplyCustomize(FrameId frame, uint32_t index);
// Destroys every child of code rangeStart + value, then creates the new one.
FrameId GmViewCreateChild(FrameId frame, uint32_t rangeStart, uint32_t value, FrameProc proc, uintptr_t param);

// Places the game camera after a map load.
void GmViewPlaceCamera(const float point[2], float facing);
