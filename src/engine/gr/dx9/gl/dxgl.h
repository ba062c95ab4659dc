// The OpenGL back-end: executes the device interface on OpenGL 3.3 core.
// Headless (no display) it draws through EGL without a surface into an
// off-screen back buffer; with a display the presented frame is shown in
// the device window.
#pragma once
#include "engine/gr/dx9/dx9api.h"

// Null when no OpenGL 3.3 context can be had.
IDxSystem *DxGlCreateSystem();
// Why the last creation failed (empty after a success).
const char *DxGlGetError();
