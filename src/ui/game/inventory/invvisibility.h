// The costume visibility control: a drop menu choosing how the controlled
// character shows its cape, helm and two costume pieces, each kept as two
// bits of the character's display-flags word. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t INV_VIS_CONTROLS = 4;  // cape, helm, costume 1, costume 2
inline constexpr uint32_t INV_VIS_OPTIONS = 4;
inline constexpr uint32_t INV_VIS_STATE_NONE = 7;
inline constexpr float INV_VIS_SIDE = 24;
inline constexpr int32_t INV_VIS_CHILD_MENU = 0;
inline constexpr uint32_t INV_VIS_MSG_GET_STATE = 70;  // out u32: the current state

struct InvVisOption {
    uint32_t state;
    uint32_t bits;
};
struct InvVisIndex {
    uint32_t mask;
    InvVisOption options[INV_VIS_OPTIONS];
    uint32_t titleText;
};
extern const InvVisIndex INV_VIS_INDEXES[INV_VIS_CONTROLS];
// Text ids of states 0-6.
extern const uint32_t INV_VIS_STATE_TEXTS[INV_VIS_STATE_NONE];

// The state the flags give control `index`: its first option whose bits
// equal the flags within its mask; 7 when none (or no such index).
uint32_t InvVisibilityStateOf(uint32_t index, uint32_t flags);
// The icon picture of a state in the menu entries.
uint32_t InvVisibilityIconOf(uint32_t state);

// Create param: the index 0-3.
int32_t InvVisibilityProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The entries' leading picture; create param: const uint32_t * state.
int32_t InvVisibilityDrawProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The control's current state (7 none).
uint32_t InvVisibilityGetState(FrameId control);
