// Keyboard routing: the focus frame, key and character registrations with
// their priority rules, captured key presses, the modal stack and the key
// remap table; input-method events go to the focus frame.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t FRAME_KEYS = 117;

inline constexpr uint32_t FRAME_KEY_BEATS_FOCUS = 0x1;
inline constexpr uint32_t FRAME_KEY_ALT = 0x2;
inline constexpr uint32_t FRAME_KEY_ANY_MODIFIERS = 0x4;
inline constexpr uint32_t FRAME_KEY_CTRL = 0x8;
inline constexpr uint32_t FRAME_KEY_REPEAT = 0x10;
inline constexpr uint32_t FRAME_KEY_SHIFT = 0x20;
inline constexpr uint32_t FRAME_KEY_REGISTERED = 0x40;

int32_t FrameSetFocus(FrameId frameId);
FrameId FrameGetFocus();
void FrameRegisterKey(FrameId frameId, uint32_t key, uint32_t flags);
void FrameUnregisterKey(FrameId frameId, uint32_t key, uint32_t flags);
void FrameUnregisterKeys(FrameId frameId);
void FrameRegisterCharInput(FrameId frameId, uint32_t flags);
void FrameUnregisterCharInput(FrameId frameId);
void FrameKeyGetRemapTable(uint32_t count, uint32_t *table);
int32_t FrameKeyFindOsKey(uint32_t key, uint32_t *enumIndex, uint32_t *osKey);
int32_t FrameIsKeyDown(uint32_t key);
// Copies the 117-entry table the frame system routes by and tells every
// frame registered for FRAME_MSG_KEY_REMAP.
void FrameKeySetRemapTable(uint32_t count, const uint32_t *table);
uint32_t FrameKeyGetImeState();
