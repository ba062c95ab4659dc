// Mouse routing: hit tests down the drawn frames, the hover frame, buttons
// captured by the frame they went down on, the ephemeral frame, wheel turns
// and drag and drop between a source and drop targets.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t FRAME_MOUSE_BUTTON0 = 0x1;
inline constexpr uint32_t FRAME_MOUSE_BUTTON1 = 0x2;
inline constexpr uint32_t FRAME_MOUSE_BUTTON2 = 0x4;
inline constexpr uint32_t FRAME_MOUSE_DROP_TARGET = 0x8;
inline constexpr uint32_t FRAME_MOUSE_HOVER = 0x10;
inline constexpr uint32_t FRAME_MOUSE_WHEEL = 0x20;
inline constexpr uint32_t FRAME_MOUSE_DEFAULT = 0x11;

// A drag that goes on with its button up and drops at the next press.
inline constexpr uint32_t FRAME_DRAG_STICKY = 0x1;

// The event layer's mouse record (events 28-33).
struct FrameMouseEvent {
    uint32_t button;  // for the wheel the signed distance
    uint32_t flags;
    float x, y;       // 0..1 from the screen's bottom-left
    uint32_t buttonState;
    uint32_t modifiers;
};

uint32_t FrameSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear);
FrameId FrameGetMouseOver();
void FrameDragBegin(FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t kind, const void *data,
                    uint32_t bytes);
void FrameDragCancel();
// The event layer's asynchronous input state.
int32_t FrameIsButtonDown(uint32_t button);
// Only key 5 (Caps Lock) has a toggle state.
int32_t FrameIsKeyToggled(uint32_t key);
// Outside playback: captures the held button at system level; motion then
// arrives as relative motion until it is released.
void FrameCaptureMouseButton(uint32_t button);
