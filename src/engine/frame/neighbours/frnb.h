// Stand-ins for the frame modules that are not built yet: text styles and
// fonts, form files, content layers and the render cache, mouse and keyboard
// routing, and the graphics calls of the frame system. Each does the least
// its callers rely on and records what it was told, so tests can check it.
// They are replaced one by one as the real modules land.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"
#include "engine/gr/grdev.h"

// Font height in UI units of a text style (style 0 gives the layout gap).
float FrameNbGetTextStyleHeight(int32_t style);

// Content layers: a rectangle change of a frame (kind 0 client resized, 1
// client moved, 2 frame resized, 3 frame moved).
void FrameNbContentRectChanged(FrameId frameId, int32_t kind);
// Content, keyboard and mouse listeners of a state change.
void FrameNbStateChanged(FrameId frameId, uint32_t oldState, uint32_t newState);
// The render cache is rebuilt and the mouse re-tested at the next render.
void FrameNbRenderCacheInvalidate();
// Text layout of the fonts module: appends one model per laid-out line to
// models. The stand-in lays out nothing and records the call.
void FrameNbLayoutText(FrameId frameId, const char16_t *text, uint32_t length, const FrameRect *rect,
                       uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t argb, void *params,
                       TArray<HGrModel> *models);
// Colour of a text style (ARGB).
uint32_t FrameNbGetTextStyleColor(int32_t style);
// The perspective projection of a frame's three-dimensional content.
void FrameNbSetPerspective(float fov, float zFar, float aspect, uint32_t type);

// The event layer's graphics device and the screen size it last heard of.
void EventSetGrDevice(HGrDevice device);
void EventGetScreenSize(uint32_t size[2]);
void EventNbSetScreenSize(uint32_t w, uint32_t h);
HGrDevice EventNbGetGrDevice();

// Mouse, keyboard and cursor modules: the frame under the mouse re-tested,
// the cursor updated and drawn, input events routed, the focus frame told.
void FrameNbMouseRetest();
// Non-client module: the frame under the mouse for it, its end, and its
// share of presses (34), moves (42) and releases (44) with the hit result.
void FrameNbNonClientBegin(FrameId frameId);
void FrameNbNonClientEnd(FrameId frameId);
void FrameNbNonClientMouse(FrameId frameId, uint32_t msgId, int32_t result);
// Tooltips: the frame under the mouse (0 for none).
void FrameNbTooltipOffer(FrameId frameId);
// Cursor module: the drag frame goes.
void FrameNbCloseDragFrame();

void FrameNbCursorUpdate();
void FrameNbCursorRender(float seconds);
void FrameNbCursorScreenChanged();
void FrameNbShowCursor(int32_t show);
// Font module: UI scale step and factor, font language, font data, titles.
void FrameNbSetUiScale(int32_t step);
int32_t FrameNbGetUiScale();
float FrameNbGetUiScaleFactor();
void FrameNbSetFontLanguage(int32_t language);
void FrameNbFontsRelease();
void FrameNbDecodeTitles();

// What the stand-ins saw, one line per call, and what they answer.
struct FrameNbSettings {
    float textStyleHeight = 12.0f;
    bool record = true;  // benchmarks turn recording off
};
FrameNbSettings &FrameNbGetSettings();
std::vector<std::string> FrameNbRecords();
void FrameNbReset();
