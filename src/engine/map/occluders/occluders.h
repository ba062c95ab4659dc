// Invisible polygons placed in a map so that the renderer can skip what lies
// behind them. They are kept in a small ball tree of their centres; each pass
// asks for those within OCCLUDERS_RANGE of the viewpoint.
#pragma once

#include "base/rtl/rtlarray.h"
#include "engine/map/mapapi.h"

#include <cstdint>

inline constexpr uint32_t OCCLUDERS_MAGIC = 0x46554342;  // "BCUF"
inline constexpr uint32_t OCCLUDERS_VERSION = 1;
inline constexpr float OCCLUDERS_RANGE = 20000.0f;

struct OccluderPoint {
    float x, y, z;
};

struct Occluder {
    uint32_t id;  // as stored
    TArray<OccluderPoint> points{21};
    OccluderPoint centre;  // the mean of the points
    HGrModel debugModel = nullptr;  // never made in this build
};

// Child i holds what was nearer to pivot i than to the other when inserted;
// radius i reaches every occluder below child i.
struct OccluderNode {
    Occluder *planes[2] = {nullptr, nullptr};
    float radius[2] = {0, 0};
    OccluderNode *child[2] = {nullptr, nullptr};
};

struct COccluders {
    TArray<Occluder *> occluders{64};
    OccluderNode root;
    uint32_t dirty = 1;
    uint32_t debugRendering = 0;  // nothing in this build sets it
    uint32_t rebuilds = 0;        // how often the tree was built (tests)
};

COccluders *OccludersCreate();
// deps: the chunk's dependency names (unused).
COccluders *OccludersImport(uint32_t bytes, const void *data, const char16_t *deps);
void OccludersDestroy(COccluders *occluders);  // null is ignored
// Rebuilds the tree when dirty; appends the points of every occluder found,
// occluder after occluder, and sets *count to the number found.
void OccludersQuery(COccluders *occluders, const MathVec3 &viewpoint, TArray<OccluderPoint> *points,
                    uint32_t *count);
// The same, as the quads the renderer culls against: each occluder found
// with four points or more gives its first four, one after the other.
void OccludersQueryQuads(COccluders *occluders, const MathVec3 &viewpoint, TArray<float> *quads,
                         uint32_t *count);
void OccludersGetDebugModels(COccluders *occluders, TArray<HGrModel> *models);
void OccludersToggleDebug();
