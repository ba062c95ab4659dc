/*
 * Holds the map point a map window is centred on and converts between mouse, map and world
 * coordinates. SetCentre passes a wanted point through Clamp into smoothing, whose current value
 * MouseToMap and ApplyProjection then read. The zoomable camera takes its zoom from the GmContext,
 * so cameras of that kind share one zoom; the fixed one stays at zoom 1 on the mission's centre.
 * Clamp, MouseToMap and ApplyProjection need width and height to be set, because the view size is
 * derived from them.
 */
#include <algorithm>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "char/cli/charclimarker.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grtrans.h"
#include "ui/game/gmcontext.h"
#include "ui/game/map/maplayer.h"

namespace {

ConstRect Rect(const uint32_t r[4]) {
    return {int32_t(r[0]), int32_t(r[1]), int32_t(r[2]), int32_t(r[3])};
}

// A range no larger than the view is centred in it. Otherwise the view's edges are kept inside the
// range: with lo 0, hi 100 and view 40, point 10 gives 20 and point 95 gives 80.
float ClampAxis(float point, uint32_t lo, uint32_t hi, float view) {
    if (float(hi) - float(lo) <= view)
        return (float(lo) + float(hi)) / 2;
    return std::max(float(lo) + view / 2, std::min(point, float(hi) - view / 2));
}

}  // namespace

CMapCamera::CMapCamera(FrameId frame, uint32_t worldIndex, const uint32_t mission[4], const uint32_t area[4])
    : frameId(frame), world(worldIndex) {
    std::copy(mission, mission + 4, missionRect);
    std::copy(area, area + 4, clamp);
    // The mission's centre is what GetFollowedPosition reports until it has found an agent or a
    // marker.
    followed[0] = (float(missionRect[0]) + float(missionRect[2])) / 2;
    followed[1] = (float(missionRect[1]) + float(missionRect[3])) / 2;
    smoothing = {1.0f, {followed[0], followed[1]}, {followed[0], followed[1]}, {0, 0}};
}

CMapCamera::~CMapCamera() = default;

void CMapCamera::SetZoom(float zoom) {
    if (GmContext *context = GmContextGet())
        context->mapZoom = std::clamp(zoom, MAP_ZOOM_MIN, MAP_ZOOM_MAX);
    // Clamp's limits depend on the zoom, so this follows the store. The immediate flag makes a
    // zoomable camera jump to its target instead of finishing a movement under the old limits.
    SetCentre(smoothing.target, true);
}

void CMapCamera::GetViewSize(float out[2]) const {
    const float zoom = GetZoom();
    out[0] = width / zoom;
    out[1] = height / zoom;
}

void CMapCamera::Clamp(float out[2], const float point[2]) const {
    float view[2];
    GetViewSize(view);
    // Both axes are computed before out is written, so out and point may be the same array.
    const float x = ClampAxis(point[0], clamp[0], clamp[2], view[0]);
    const float y = ClampAxis(point[1], clamp[1], clamp[3], view[1]);
    out[0] = x;
    out[1] = y;
}

void CMapCamera::MouseToMap(float out[2], const float mouse[2]) const {
    float view[2];
    GetViewSize(view);
    // Mouse coordinates run from -1 to 1 across the frame: with a view 512 wide, x 0.5 lies 128
    // map units right of the centre. Mouse y grows upwards and map y downwards, hence the minus
    // below.
    const float x = smoothing.current[0] + mouse[0] * view[0] / 2;
    const float y = smoothing.current[1] - mouse[1] * view[1] / 2;
    out[0] = x;
    out[1] = y;
}

void CMapCamera::MapToWorld(float out[2], const float map[2]) const {
    MapRect r;
    MapGetRect(&r);
    const float x = (map[0] - float(missionRect[0])) * MAP_WORLD_UNITS_PER_MAP_UNIT + r.x0;
    // World y grows upwards, so the top edge of the mission rectangle corresponds to y1 of the
    // world rectangle.
    const float y = r.y1 - (map[1] - float(missionRect[1])) * MAP_WORLD_UNITS_PER_MAP_UNIT;
    out[0] = x;
    out[1] = y;
}

void CMapCamera::WorldToMap(float out[2], const float worldPoint[2]) const {
    MathVec2 p;
    MapWorldToMap(&p, Rect(missionRect), {worldPoint[0], worldPoint[1]});
    out[0] = p.x;
    out[1] = p.y;
}

bool CMapCamera::MissionRectIsEmpty() const {
    return missionRect[0] >= missionRect[2] || missionRect[1] >= missionRect[3];
}

void CMapCamera::ApplyProjection() const {
    // A local copy, so that AdjustVisible can shift the drawn centre without moving the camera
    // itself.
    float size[2], centre[2] = {smoothing.current[0], smoothing.current[1]};
    GetViewSize(size);
    AdjustVisible(size, centre);
    // Puts the centre in the middle of the 0 to size projection. Adding centre y means geometry
    // has to be drawn at negated map y: a vertex at -centre[1] lands at half the height.
    const float view[3] = {size[0] / 2 - centre[0], centre[1] + size[1] / 2, 0};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, view);
    const float rect[4] = {0, 0, size[0], size[1]};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1);
}

void CMapCamera::GetFollowedPosition(float out[2]) {
    const uint32_t agent = AvGetControlledAgent();
    // A living agent id wins over the focus marker. If neither gives a position, followed keeps
    // its last value.
    if (agent && AvAgentExists(agent)) {
        float p[3];
        AvGetPosition(p, agent);
        WorldToMap(followed, p);
    } else if (const uint32_t markerId = AvGetFocusMarker()) {
        CharMarker marker;
        if (CharCliMarkerGet(markerId, &marker)) {
            const float p[2] = {marker.markerPos.x, marker.markerPos.y};
            WorldToMap(followed, p);
        }
    }
    out[0] = followed[0];
    out[1] = followed[1];
}

void CMapCameraZoomable::AdjustVisible(float size[2], float centre[2]) const {
    (void)size;
    (void)centre;
}

float CMapCameraZoomable::GetZoom() const {
    const GmContext *context = GmContextGet();
    return context ? context->mapZoom : MAP_ZOOM_MIN;
}

uint32_t CMapCameraZoomable::IsZoomable() const {
    return 1;
}

void CMapCameraZoomable::SetCentre(const float point[2], bool immediate) {
    float p[2];
    Clamp(p, point);
    smoothing.target[0] = p[0];
    smoothing.target[1] = p[1];
    // Without immediate only the target changes, and current stays where it was.
    if (immediate) {
        smoothing.current[0] = p[0];
        smoothing.current[1] = p[1];
    }
}

void CMapCameraFixed::AdjustVisible(float size[2], float centre[2]) const {
    const FrameRect visible = FrameGetVisibleRect(frameId);
    // A frame that is clipped away entirely gives 0, never a negative size.
    const float visibleW = std::max(0.0f, visible.x1 - visible.x0);
    const float visibleH = std::max(0.0f, visible.y1 - visible.y0);
    size[0] = visibleW;
    size[1] = visibleH;
    const float hiddenW = width - visibleW;
    const float hiddenH = height - visibleH;
    centre[0] += visible.x0 < 1 ? hiddenW / 2 : -hiddenW / 2;
    centre[1] += visible.y0 < 1 ? -hiddenH / 2 : hiddenH / 2;
}

float CMapCameraFixed::GetZoom() const {
    return 1.0f;
}

uint32_t CMapCameraFixed::IsZoomable() const {
    return 0;
}

void CMapCameraFixed::SetCentre(const float point[2], bool immediate) {
    (void)point;
    (void)immediate;
    // The requested point is ignored, so SetZoom and other callers can't move this camera. Setting
    // target and current alike leaves no movement to smooth.
    const float centre[2] = {(float(missionRect[0]) + float(missionRect[2])) / 2,
                             (float(missionRect[1]) + float(missionRect[3])) / 2};
    float p[2];
    Clamp(p, centre);
    smoothing.target[0] = smoothing.current[0] = p[0];
    smoothing.target[1] = smoothing.current[1] = p[1];
}
