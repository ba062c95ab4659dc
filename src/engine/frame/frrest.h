// A render whose screen would look as the last one left it keeps that frame:
// nothing is drawn or presented.
#pragma once
#include <cstdint>

// Makes the next render draw anyway, as a read of the screen at the
// render's end needs.
void FrameRequestRender();
// Renders in a row that kept the last frame (0 after one that drew).
uint32_t FrameGetRestingRenders();
// A render now would replay what the render cache last drew: its lists are
// as they were and none of the custom renders drew anything (a frame that
// draws a scene of its own is taken to move).
bool FrCacheIsUnchanged();
