#include "ui/game/view/gmworld.h"

#include <algorithm>

#include "agentview/avapi.h"
#include "base/rtl/rtlarray.h"
#include "engine/agent/agctx.h"
#include "engine/gr/grdev.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/services/postproc/postproc.h"
#include "ui/game/camera/gmcam.h"

namespace {

// The look-at's up: heights grow downwards.
const MathVec3 UP{0, 0, -1};

// The agent views hold the map's data: they start after it and stop first.
bool s_viewsStarted;
// Reused every frame: the scene, and the props drawn over the reflection.
TArray<HGrModel> s_models, s_reflective;
// The render's start gathered the agent views and drew the reflection.
bool s_gathered;

// The map's frame needs the graphics device: without one (a client without
// a display) the world is loaded but neither moves nor draws.
bool Runs() {
    return MapIsLoaded() && GrDeviceExists();
}

void StopViews() {
    if (!s_viewsStarted)
        return;
    s_viewsStarted = false;
    AvShutdown();
}

void SetModelView(const MathVec3 &eye, const MathVec3 &target) {
    MathVec3 dir = MathSub3(target, eye);
    if (dir.x || dir.y || dir.z)
        MathNormalize3Fast(&dir, dir);
    ModelSetView(eye.x, eye.y, eye.z, dir.x, dir.y, dir.z);
}

}  // namespace

bool GmWorldLoad(const char16_t *path) {
    if (!path)
        return false;
    StopViews();
    if (!MapLoad(path, nullptr, 0))
        return false;
    // The agents live within the map's bounds.
    MapRect rect;
    MapGetRect(&rect);
    AgentSetWorldRect(rect.x0, rect.y0, rect.x1, rect.y1);
    AvInitialize();
    s_viewsStarted = true;
    return true;
}

void GmWorldUnload() {
    StopViews();
    MapUnload();
    s_gathered = false;
    s_models.Free();
    s_reflective.Free();
}

bool GmWorldIsLoaded() {
    return MapIsLoaded();
}

void GmWorldPrepareAround(const float point[2], float facing) {
    if (!Runs())
        return;
    float eye[3], target[3];
    GmCamViewFromPoint(point, facing, eye, target);
    const MathVec3 e{eye[0], eye[1], eye[2]}, t{target[0], target[1], target[2]};
    MapUpdate(0, e, t, UP, nullptr);
    SetModelView(e, t);
}

void GmWorldUpdate(float seconds, const MathVec3 &eye, const MathVec3 &target) {
    if (!Runs())
        return;
    // The model clock moves once a frame, before any model of the frame is
    // updated: fades, sequences and free-running tracks read it.
    ModelTick(seconds);
    MapUpdate(seconds, eye, target, UP, nullptr);
    if (s_viewsStarted)
        AvUpdate(seconds);
    PostProcUpdate(seconds);
}

void GmWorldRenderBegin(float seconds, const MathVec3 &eye, const MathVec3 &target) {
    s_models.Clear();
    s_reflective.Clear();
    s_gathered = false;
    if (!Runs())
        return;
    // The agent views' models lead the scene: the map binds them to the
    // view with its own and the water reflects them.
    if (s_viewsStarted) {
        uint32_t first = 0, count = 0;
        AvRender(seconds, &s_models, &first, &count);
    }
    // The reflection draws into its own target and moves the models' view
    // to the mirrored camera.
    MapRenderReflection(seconds, s_models.Count(), s_models.Ptr());
    SetModelView(eye, target);
    s_gathered = true;
}

void GmWorldRender(float seconds) {
    if (!s_gathered || !Runs())
        return;
    s_gathered = false;
    uint32_t clear = 0, clearColour = 0;
    MapRenderScene(seconds, &s_models, &s_reflective, &clear, &clearColour);
    PostProcRenderFrame(s_models.Count(), s_models.Ptr(), s_reflective.Count(), s_reflective.Ptr(), clear != 0,
                        clearColour);
    s_models.Clear();
    s_reflective.Clear();
}

float GmWorldGetAltitude(float x, float y) {
    return MapIsLoaded() ? MapGetAltitude(MapPoint{x, y, 0}, 0) : 0.0f;
}

void GmWorldGetRect(float out[4]) {
    MapRect rect{0, 0, 0, 0};
    if (MapIsLoaded())
        MapGetRect(&rect);
    out[0] = rect.x0;
    out[1] = rect.y0;
    out[2] = rect.x1;
    out[3] = rect.y1;
}

bool GmWorldQuerySegment(const MathVec3 &from, const MathVec3 &to, uint32_t flags, float *fraction) {
    return MapIsLoaded() && MapSightTest(from, to, flags, fraction, 0);
}

void GmWorldGetTerrainLine(const MathVec2 &from, const MathVec2 &to, TArray<MathVec3> *points) {
    if (MapIsLoaded()) {
        MapGetTerrainLine(MathVec3{from.x, from.y, 0}, MathVec3{to.x, to.y, 0}, points);
        return;
    }
    points->Add(MathVec3{from.x, from.y, 0});
    points->Add(MathVec3{to.x, to.y, 0});
}

void GmWorldGridGetSize(uint32_t *columns, uint32_t *rows) {
    float rect[4];
    GmWorldGetRect(rect);
    *columns = uint32_t(std::max(0.0f, (rect[2] - rect[0]) / GM_WORLD_GRID_CELL));
    *rows = uint32_t(std::max(0.0f, (rect[3] - rect[1]) / GM_WORLD_GRID_CELL));
}

float GmWorldGridGetHeight(uint32_t column, uint32_t row) {
    if (!MapIsLoaded())
        return 0.0f;
    MapRect rect;
    MapGetRect(&rect);
    const MathVec2 corner{rect.x0 + float(column) * GM_WORLD_GRID_CELL, rect.y1 - float(row) * GM_WORLD_GRID_CELL};
    return MapGetTerrainAltitude(corner, 0);
}

void GmWorldSetTerrainBudget(uint32_t level) {
    if (MapIsLoaded())
        MapSetTerrainBudget(level);
}
