// Stand-ins for the frame modules that are not built yet: hooks of content
// layers, the render cache and the perspective, kept beside the real modules. Each does the least
// its callers rely on and records what it was told, so tests can check it.
// They are replaced one by one as the real modules land.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"

// Content layers: a rectangle change of a frame (kind 0 client resized, 1
// client moved, 2 frame resized, 3 frame moved).
void FrameNbContentRectChanged(FrameId frameId, int32_t kind);
// Content, keyboard and mouse listeners of a state change.
void FrameNbStateChanged(FrameId frameId, uint32_t oldState, uint32_t newState);
// The render cache is rebuilt and the mouse re-tested at the next render.
void FrameNbRenderCacheInvalidate();
// The perspective projection of a frame's three-dimensional content.
void FrameNbSetPerspective(float fov, float zFar, float aspect, uint32_t type);

// What the stand-ins saw, one line per call, and what they answer.
struct FrameNbSettings {
    bool record = true;  // benchmarks turn recording off
};
FrameNbSettings &FrameNbGetSettings();
std::vector<std::string> FrameNbRecords();
void FrameNbReset();
