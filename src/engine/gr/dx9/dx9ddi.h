// The Direct3D 9 driver: the graphics core's request stream enters through
// DdiProc, bound to the first calling thread until the last device goes.
#pragma once
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/grddi.h"

#include <cstddef>
#include <cstdint>

uint32_t DdiProc(uint32_t device, size_t bytes, const void *buffer);

// Where the layer gets its device system from: the OpenGL back-end unless a
// test installs another (null restores it). A factory that answers null
// makes the library count as missing.
using DxSystemFactory = IDxSystem *(*)();
void DxSetSystemFactory(DxSystemFactory factory);
