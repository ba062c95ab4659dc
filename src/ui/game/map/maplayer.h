// The map window's camera and the interface of its layers. A map window
// (mapwindow.h) owns one camera and a stack of layers; the camera turns map
// units into the frame's view, the layers draw and take input on top of it.
//
// Map units: 96 world units each, x east, y south. Points and sizes are
// float[2] {x, y}; rectangles in map units are uint32_t[4] {x0, y0, x1, y1}.
#pragma once
#include <cstdint>

#include "base/rtl/rtlmath.h"
#include "engine/frame/frmsg.h"
#include "ui/game/map/mappos.h"

inline constexpr float MAP_ZOOM_MIN = 1.0f;
inline constexpr float MAP_ZOOM_MAX = 3.5f;

class CMapCamera {
public:
    CMapCamera(FrameId frameId, uint32_t world, const uint32_t missionRect[4], const uint32_t clamp[4]);
    virtual ~CMapCamera();

    // Shrinks (size) and moves (centre) the view to the part of the frame
    // that shows on screen; both in/out.
    virtual void AdjustVisible(float size[2], float centre[2]) const = 0;
    // UI units per map unit.
    virtual float GetZoom() const = 0;
    virtual uint32_t IsZoomable() const = 0;
    // Target := clamped point; the shown centre jumps there too when immediate.
    virtual void SetCentre(const float point[2], bool immediate) = 0;

    // Stores the zoom clamped to MAP_ZOOM_MIN..MAP_ZOOM_MAX in the game-UI
    // context and re-clamps the view.
    void SetZoom(float zoom);
    void Clamp(float out[2], const float point[2]) const;
    // Normalised mouse position (-1..1, y up) to map units.
    void MouseToMap(float out[2], const float mouse[2]) const;
    void MapToWorld(float out[2], const float map[2]) const;
    // World units to map units on the mission rectangle (the origin when it is empty).
    void WorldToMap(float out[2], const float world[2]) const;
    // Sets view and projection of the visible map area; map points are drawn at (mx, -my).
    void ApplyProjection() const;
    // The controlled agent, else the camera-focus marker, else the last value.
    void GetFollowedPosition(float out[2]);
    // Visible size (width / zoom, height / zoom) in map units.
    void GetViewSize(float out[2]) const;
    bool MissionRectIsEmpty() const;

    float followed[2];
    FrameId frameId;
    float width = 0.0f;
    float height = 0.0f;
    SmoothDamp2 smoothing;  // current = centre shown, target = where it glides to
    uint32_t clamp[4];
    uint32_t world;
    uint32_t missionRect[4];
};

class CMapCameraZoomable : public CMapCamera {
public:
    using CMapCamera::CMapCamera;
    void AdjustVisible(float size[2], float centre[2]) const override;
    float GetZoom() const override;
    uint32_t IsZoomable() const override;
    void SetCentre(const float point[2], bool immediate) override;
};

// Scale 1, always centred on the mission rectangle (the world map screen's local panel).
class CMapCameraFixed : public CMapCamera {
public:
    using CMapCamera::CMapCamera;
    void AdjustVisible(float size[2], float centre[2]) const override;
    float GetZoom() const override;
    uint32_t IsZoomable() const override;
    void SetCentre(const float point[2], bool immediate) override;
};

// Base of every map layer. The window calls the operations in list order
// (first created = bottom), except OnMouseDown which goes from the top down
// until a layer takes the press.
class CMapLayer {
public:
    explicit CMapLayer(CMapCamera *camera) : m_camera(camera) {}
    virtual ~CMapLayer() = default;
    CMapLayer(const CMapLayer &) = delete;
    CMapLayer &operator=(const CMapLayer &) = delete;

    // Every frame, after the window's follow logic.
    virtual void Update(float elapsedSeconds) { (void)elapsedSeconds; }
    // Non-zero takes the press (no drag starts).
    virtual uint32_t OnMouseDown(const FrameMsgMouse &mouse) {
        (void)mouse;
        return 0;
    }
    // Mouse moves while the window is not dragging.
    virtual void OnMouseMove(const FrameMsgMouse &mouse) { (void)mouse; }
    // UI notifications 0x10000000..0x10000166 the window's frame receives.
    virtual void OnNotify(uint32_t code, const void *data) {
        (void)code;
        (void)data;
    }
    // After a zoom change.
    virtual void OnViewChanged() {}
    virtual void Render() {}
    // After every layer's Render.
    virtual void RenderOverlay() {}

protected:
    CMapCamera *m_camera;
};
