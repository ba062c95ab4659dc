// The pet commander panels: floating dialogs (row 30 for the controlled
// character's pet, rows 31-37 for the pet of the hero in commander slot
// 0-6) that show a pet's portrait, health bar, effects and what it
// maintains, with three AI mode buttons. The first button also locks the
// pet onto the current target, or unlocks it. Pets take the heroes'
// commands. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Panel children.
inline constexpr int32_t GM_PET_CMD_CHILD_MODE_FIRST = 0;  // 0, 1, 2: AI modes 0, 1, 2
inline constexpr int32_t GM_PET_CMD_CHILD_DOLL = 4;
inline constexpr int32_t GM_PET_CMD_CHILD_EFFECTS = 5;
inline constexpr int32_t GM_PET_CMD_CHILD_HEALTH = 6;
inline constexpr int32_t GM_PET_CMD_CHILD_UPKEEP = 7;

// Panel messages: 70 answers the pet (out uint32_t).
inline constexpr uint32_t GM_PET_CMD_MSG_GET_PET = 70;
// Button messages: 70 presses it; 71 answers the image painted now (out).
inline constexpr uint32_t GM_PET_CMD_BUTTON_MSG_PRESS = 70;
inline constexpr uint32_t GM_PET_CMD_BUTTON_MSG_GET_IMAGE = 71;

// A button's questions to its panel: notification code, param1 an out
// uint32_t, param2 the question's parameter.
inline constexpr int32_t GM_PET_CMD_ASK_PET = 6;
inline constexpr int32_t GM_PET_CMD_ASK_MODE = 7;    // parameter 1: 0 while a target is locked
inline constexpr int32_t GM_PET_CMD_ASK_TARGET = 8;
inline constexpr int32_t GM_PET_CMD_SET_TARGET = 9;  // parameter: the locked target
// The mode answer when the pet has none the buttons can show.
inline constexpr uint32_t GM_PET_CMD_NO_MODE = 3;

// Art and texts.
inline constexpr uint32_t GM_PET_CMD_ART_MODES = 283999;  // 128 x 64, six 32 x 32 images
inline constexpr uint32_t GM_PET_CMD_ART_HIGHLIGHT = 152636;
inline constexpr uint32_t GM_PET_CMD_TEXT_TITLE = 63271;  // {number, name}
inline constexpr uint32_t GM_PET_CMD_TEXT_MODE_FIRST = 58774;  // 58774-58776: modes 0-2
inline constexpr uint32_t GM_PET_CMD_TEXT_LOCK_TARGET = 56285;
inline constexpr uint32_t GM_PET_CMD_TEXT_LOCKED = 56286;
inline constexpr uint32_t GM_PET_CMD_TEXT_NO_TARGET = 56287;
inline constexpr uint32_t GM_PET_CMD_TEXT_UNKNOWN = 704;

// Notifications the panel raises or answers (pet agent id first).
inline constexpr uint32_t GM_PET_CMD_MSG_ASK_NUMBER = 0x100001a4;  // out: the number in the title
inline constexpr uint32_t GM_PET_CMD_MSG_CLOSED = 0x100001ab;
inline constexpr uint32_t GM_PET_CMD_MSG_IS_OPEN = 0x100001ac;     // out flag
inline constexpr uint32_t GM_PET_CMD_MSG_BUILT = 0x100001ae;

// Create parameter: the pet agent id.
int32_t GmPetCommanderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create parameter: the button's AI mode.
int32_t GmPetCommanderButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
