// The map's line-of-sight element: convex solids of the props' models,
// placed by one world-to-model matrix each and sorted into a 2-D tree of
// axis splits, asked where a segment (or a sphere swept along it) first
// meets a solid of the classes a query selects.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"

#include <cstdint>
#include <unordered_map>

struct MsProgress;
struct CProps;
struct CZones;

inline constexpr uint32_t ST_MAGIC = 0x53474854;  // "THGS" in file order
inline constexpr uint32_t ST_VERSION = 2;
inline constexpr uint32_t ST_TAG_NODES = 0;
inline constexpr uint32_t ST_TAG_PLACEMENTS = 1;
inline constexpr uint32_t ST_TAG_MODELS = 2;
inline constexpr uint32_t ST_NO_ID = 0xFFFFFFFF;

// Solid flags: states that let a solid block, and the query classes.
inline constexpr uint32_t ST_SOLID_STATE1 = 0x1;
inline constexpr uint32_t ST_SOLID_STATE2 = 0x2;
inline constexpr uint32_t ST_SOLID_CLASS_CAMERA = 0x4;
inline constexpr uint32_t ST_SOLID_CLASS_DEFAULT = 0x8;
inline constexpr uint32_t ST_SOLID_CLASSES = 0xC;

// Deepest tree the build makes and the import accepts; the walks recurse
// at most this deep. Placements of no area are pushed into every node they
// straddle, so without a limit a few coinciding ones split without end and
// a few long thin ones fill a number of nodes that doubles with each level.
// 24 levels leave nodes of 1/4096 of the map's width.
inline constexpr uint32_t ST_MAX_DEPTH = 24;

// Stored records: a node is {u32 child0, u32 child1, f32 split, u32 count,
// count x u32 placement index} at a byte offset of `nodes` (root at 0, 0 =
// no child); a model record is {u32 solid count, count x u32 solid offset};
// a solid {u32 flags, u32 plane count, count x {nx, ny, nz, d}}, inside
// where n.p + d <= 0 for every plane.
struct StPlacement {
    uint32_t model;     // byte offset of the model record in `models`
    float matrix[12];   // world to model, three rows of four
    uint32_t id;        // ST_NO_ID for none
};
static_assert(sizeof(StPlacement) == 56);

struct StData {
    uint32_t refCount = 0;
    uint32_t paramBlock[4] = {};
    TArray<uint8_t> nodes;
    TArray<StPlacement> placements;
    TArray<uint8_t> models;
    MapRect mapRect{};
    std::unordered_map<uint32_t, uint32_t> ids;  // id -> first placement carrying it
    // World distance a solid grown by a query radius of 1 can reach past
    // the bounds the tree sorted it by (from the placements' scales).
    float reach = 0;
};

struct CSight {
    StData *data = nullptr;
    TArray<uint32_t> stamps;  // per placement: the query that last tested it
    TArray<uint32_t> states;  // per placement: 0 after loading
    uint32_t queryCounter = 0;
};

// Nothing to hit.
CSight *StCreateDefault(const uint32_t paramBlock[4], const MapRect &mapRect);
// From the Bloated element chunk; null when the data are damaged.
CSight *StCreate(const uint32_t paramBlock[4], const MapRect &mapRect, uint32_t bytes, const void *data);
void StDestroy(CSight *sight);
// Turns the Stripped chunk into the Bloated one, building the solids from
// the props (and zones: none yet). The parameter flags are not read.
bool StBloat(const MapRect &rect, uint32_t paramFlags, uint32_t bytes, const void *data, CProps *props,
             CZones *zones, MsProgress *progress, TArray<uint8_t> *buffer);
// True when the segment meets a solid of the mask's classes (0 means
// class 8) before its end; *fraction then holds where (0 at from, 1 at to).
bool StQueryLine(CSight *sight, const MathVec3 &from, const MathVec3 &to, uint32_t mask, float *fraction,
                 float radius);
void StSetState(CSight *sight, uint32_t id, uint32_t value);

// The three stored arrays built from the props' placements and the zones'
// model props of levels 1 and up (either may be null).
void StBuild(CProps *props, CZones *zones, const MapRect &rect, TArray<uint8_t> *nodes, TArray<uint8_t> *placements,
             TArray<uint8_t> *models);

// Tests one placed solid: the segment in model space, radius 0 for the
// thin test. Answers the hit fraction or a negative value for no hit.
float StSolidTest(const uint8_t *solid, const float p0[3], const float p1[3], float radius);
void StTransform(const float matrix[12], const MathVec3 &p, float out[3]);
