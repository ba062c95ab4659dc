// The state bar of character creation: a row of one button per creation
// state. The current state's button is drawn wide with its name, states
// already passed carry a completion mark, and a click jumps to that state.
// The bar also chooses the stage camera for the state. Create parameter:
// the CrContext.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CR_STATE_BUTTONS = 6;
// Button message: the current creation state (value).
inline constexpr uint32_t CR_STATE_BUTTON_MSG_SET_CURRENT = 70;
inline constexpr int32_t CR_STATE_BUTTON_CHILD_LABEL = 1;

inline constexpr uint32_t CR_STATE_SOUND = 175328;
inline constexpr uint32_t CR_STATE_BUTTON_ART = 144533;  // 64 x 64, four 32 x 32 images
inline constexpr uint32_t CR_STATE_BUTTON_WIDE_ART = 164424;
inline constexpr uint32_t CR_STATE_IMAGE_DONE = 1;
inline constexpr uint32_t CR_STATE_IMAGE_PLAIN = 2;
inline constexpr float CR_STATE_BUTTON_SIDE = 32;

struct CrStateButtonCreate {
    uint32_t index;
    uint32_t state;       // < CREATE_STATES
    uint32_t layoutType;  // < 3
};

int32_t CrStateBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CrStateButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
