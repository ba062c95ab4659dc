// The interface shell's graphics device, standing in for the shell until it
// lands: the client's window is opened through the graphics device when the
// interface starts, drawn every tick and closed with the interface. Where no
// device can be had (no GL, no display) the client runs on without one.
#pragma once
#include <cstdint>

#include "engine/gr/grdev.h"

inline constexpr uint32_t NB_SCREEN_WIDTH = 1024;
inline constexpr uint32_t NB_SCREEN_HEIGHT = 768;
// The colour the empty screen is cleared to (ARGB).
inline constexpr uint32_t NB_SCREEN_COLOR = 0xFF101820;

// True when a device exists afterwards (opening twice keeps the first).
bool NbScreenOpen();
// One frame: clear and present. Nothing without a device.
void NbScreenDraw();
void NbScreenClose();
HGrDevice NbScreenGetDevice();
