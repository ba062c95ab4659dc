// The key bindings page of the options window: the player picks an action,
// sees the keys bound to it, captures a key and assigns it, removes keys,
// restores the default bindings or undoes everything since the page opened.
// Every change is stored in the key map preference at once, which hands it
// to the frame system's key remapping. One page at a time.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Child codes.
inline constexpr int32_t DLG_KEY_HEADER = 0;
inline constexpr int32_t DLG_KEY_ACTIONS = 2;       // a view; its page is the frame list
inline constexpr int32_t DLG_KEY_DESCRIPTION = 3;
inline constexpr int32_t DLG_KEY_BOUND = 5;         // the keys bound to the action
inline constexpr int32_t DLG_KEY_CURRENT = 7;       // what the captured key does now
inline constexpr int32_t DLG_KEY_CAPTURE = 8;
inline constexpr int32_t DLG_KEY_ASSIGN = 9;
inline constexpr int32_t DLG_KEY_REMOVE = 10;
inline constexpr int32_t DLG_KEY_DEFAULTS = 11;
inline constexpr int32_t DLG_KEY_UNDO = 12;

// Texts of the current-binding line.
inline constexpr uint32_t DLG_KEY_TEXT_NO_KEY = 1;
inline constexpr uint32_t DLG_KEY_TEXT_CURRENT = 164;
inline constexpr uint32_t DLG_KEY_TEXT_UNBOUND = 165;

// The key that cannot be chosen here (taken keys that do nothing).
inline constexpr uint32_t DLG_KEY_RESERVED = 116;

int32_t DlgKeyProc(const FrameMsgHdr *hdr, const void *msg, void *out);
