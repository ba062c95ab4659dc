// The map window: the map of the area the player is in, with the position
// arrow and the layers above the map image (hero flags, markers, observed
// agents). One procedure serves the floating "MapWindow" dialog (zoomable,
// follows the player) and the world map screen's local panel (frame style
// MAP_WINDOW_STYLE_FIXED: scale 1, centred on the mission, with a callout
// wedge towards the anchor the screen sends). UI thread only.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"
#include "ui/game/map/maplayer.h"

HANDLE_DECLARE(HGrModel);

inline constexpr uint32_t MAP_WINDOW_STYLE_FIXED = 0x1000;
// Class message: the callout anchor {x, y} in the parent frame's coordinates.
inline constexpr uint32_t MAP_WINDOW_MSG_ANCHOR = 70;
// Raised to the parent with a pointer to the world point {x, y} of a drop
// inside the current map.
inline constexpr int32_t MAP_WINDOW_NOTIFY_DROP = 6;
inline constexpr uint32_t MAP_WINDOW_NOTIFY_FIRST = 0x10000000;
inline constexpr uint32_t MAP_WINDOW_NOTIFY_LAST = 0x10000166;

inline constexpr float MAP_WINDOW_WHEEL_ZOOM = 1.0f / 240.0f;  // zoom per wheel unit
inline constexpr float MAP_WINDOW_DRAG_ZOOM = 0.25f;           // zoom per normalised unit of a middle drag
inline constexpr float MAP_WINDOW_INSTANCE_ZOOM = 2.5f;
inline constexpr float MAP_WINDOW_HOLD_PLAYER = 1.0f;    // seconds the map stays after a drag
inline constexpr float MAP_WINDOW_HOLD_OBSERVER = 6.0f;
inline constexpr float MAP_WINDOW_MOVED_SQ = 0.0004f;    // squared map units counting as movement
inline constexpr float MAP_WINDOW_OBSERVER_MARGIN = 0.125f;

inline constexpr uint32_t MAP_WINDOW_TEXT_TITLE = 699;
inline constexpr uint32_t MAP_WINDOW_TEXT_TITLE_MISSION = 55784;
inline constexpr uint32_t MAP_WINDOW_FILE_ARROW = 23867;
inline constexpr uint32_t MAP_WINDOW_FILE_ARROW_OBSERVER = 158487;
inline constexpr uint32_t MAP_WINDOW_FILE_DRAG_CURSOR = 89821;
inline constexpr uint32_t MAP_WINDOW_CALLOUT_ARGB = 0x60000000;

class CMapWindow {
public:
    explicit CMapWindow(FrameId frame);
    ~CMapWindow();
    CMapWindow(const CMapWindow &) = delete;
    CMapWindow &operator=(const CMapWindow &) = delete;

    void OnCreate();
    void OnMouseDown(const FrameMsgMouse &mouse);
    void OnDrag(const FrameMsgMouse &mouse);
    void OnMouseUp();
    void OnWheel(int32_t delta);
    void OnRender();
    void OnSize(float w, float h);
    void Tick(float seconds);
    // The world point of a normalised mouse position; false outside the current map.
    bool MouseToWorldInMap(float out[2], const float mouse[2]) const;
    void BuildCallout(const FrameMsgPaint &paint);
    void UpdateArrow();
    void NotifyLayers(uint32_t code, const void *data);
    void ViewChanged();

    float width = 0.0f;
    float height = 0.0f;
    uint32_t dragging = 0;
    float dragPoint[2] = {};
    FrameId frameId;
    float lastFollowed[2] = {};
    TArray<CMapLayer *> layers{64};
    float arrowAlpha = 1.0f;
    HGrModel arrowModel = nullptr;
    float holdOff = 0.0f;
    CMapCamera *camera = nullptr;
    float anchor[2] = {};
};

int32_t MapWindowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The window object of a map window frame; null for other frames.
CMapWindow *MapWindowGet(FrameId frame);

// The map image layer at the bottom of the stack.
CMapLayer *MapWindowCreateImageLayer(CMapCamera *camera, bool instance);
