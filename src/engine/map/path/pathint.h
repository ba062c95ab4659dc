// The path data of one map: per-plane trapezoidal maps with their query
// trees and portals, the static obstacle grid, the path object's working
// state, and the records the bloat-time builder works on.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlpool.h"
#include "base/services/idcache.h"
#include "engine/map/mapapi.h"

#include <cstdint>

struct MsProgress;
HANDLE_DECLARE(HGrModel);

inline constexpr uint32_t PATH_MAGIC = 0xEEFE704C;
inline constexpr uint32_t PATH_HEADER_SIZE = 12;
inline constexpr uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;
inline constexpr uint32_t PATH_INDEX_NONE = 0xFFFFFFFF;
inline constexpr uint16_t PATH_PORTAL_NONE = 0xFFFF;
inline constexpr uint8_t PORTAL_FLAG_CLOSED = 0x04;
inline constexpr uint32_t PATH_PLANE_CLOSED = 0x1;

// Query node types and the index ranges of stored node references.
inline constexpr uint32_t X_NODE = 0;
inline constexpr uint32_t Y_NODE = 1;
inline constexpr uint32_t SINK_NODE = 2;
inline constexpr uint32_t FIRST_X_NODE_INDEX = 0;
inline constexpr uint32_t FIRST_Y_NODE_INDEX = 0x40000000;
inline constexpr uint32_t FIRST_SINK_NODE_INDEX = 0x80000000;

// Sub-chunk tags of the path element (top level, then per map).
enum : uint8_t {
    PATH_TAG_COUNTS = 0,
    PATH_TAG_VERTICES = 1,
    PATH_TAG_TRAPEZOIDS = 2,
    PATH_TAG_ROOT = 3,
    PATH_TAG_X_NODES = 4,
    PATH_TAG_Y_NODES = 5,
    PATH_TAG_SINK_NODES = 6,
    PATH_TAG_START_POINTS = 7,
    PATH_TAG_MAPS = 8,
    PATH_TAG_PORTALS = 9,
    PATH_TAG_PORTAL_LIST = 10,
    PATH_TAG_SEEDS = 11,
    PATH_TAG_PROP_TABLE = 12,
    PATH_TAG_OBSTACLES = 13,
    PATH_TAG_CHECK = 14,
    PATH_TAG_END = 255,
};
inline constexpr uint32_t PATH_TRAPEZOID_RECORD_BYTES = 44;
inline constexpr uint32_t PATH_PORTAL_RECORD_BYTES = 9;

// ---------------------------------------------------------------------------
// Run-time records.

struct PathTrapezoid {
    uint32_t serial;  // over every path map of the data, in load order
    PathTrapezoid *above[2];
    PathTrapezoid *below[2];
    uint16_t portalLeft;
    uint16_t portalRight;
    float topXLeft, topXRight, topY;
    float bottomXLeft, bottomXRight, bottomY;
};

struct PathQueryNode {
    uint32_t type;
    uint32_t id;  // 1-based, unique over the data
};
struct PathXNode : PathQueryNode {
    float x, y, dx, dy;
    PathQueryNode *right;
    PathQueryNode *left;
};
struct PathYNode : PathQueryNode {
    float x, y;
    PathQueryNode *above;
    PathQueryNode *below;
};
struct PathSinkNode : PathQueryNode {
    PathTrapezoid *trapezoid;
};

struct PathPortal {
    uint16_t map;
    uint16_t target;
    uint8_t flags;
    PathPortal *pair;
    uint32_t trapezoidCount;
    PathTrapezoid **trapezoids;  // a run of the map's portal trapezoid list
};

struct PathMap {
    int32_t propIndex;
    int32_t layer;
    uint8_t *block;  // owns every array below
    uint32_t pointCount;
    MathVec2 *points;
    uint32_t trapezoidCount;
    PathTrapezoid *trapezoids;
    uint32_t xNodeCount;
    PathXNode *xNodes;
    uint32_t yNodeCount;
    PathYNode *yNodes;
    uint32_t sinkNodeCount;
    PathSinkNode *sinkNodes;
    uint32_t portalTrapezoidCount;
    PathTrapezoid **portalTrapezoids;
    uint32_t portalCount;
    PathPortal *portals;
    PathQueryNode *root;
    uint32_t vertexCount;
    MathVec2 *vertices;  // owned, only while the map is imported
};
// Frees the map's block and vertices and zeroes it.
void PathMapFree(PathMap *map);

// Static obstacles: circles filed in 1024-unit cells over the map rectangle.
inline constexpr float PATH_OBSTACLE_CELL = 1024.0f;
struct PathCircle {
    float x, y, radius;
};
struct PathObstacleCell {
    uint32_t count;
    const PathCircle *first;
};
struct PathObstacleGrid {
    uint32_t columns = 0;
    uint32_t rows = 0;
    TArray<PathObstacleCell> cells;  // row-major, row 0 at the top
    TArray<PathCircle> circles;
};

// Key (prop index << 16) | layer → map index.
struct PathPropKey : THashKeyVal {
    THashLink link;
    uint32_t mapIndex = 0;
};

struct CPathStaticData {
    uint32_t refCount = 0;
    uint32_t guid[4] = {};
    TArray<PathMap> map;
    PathObstacleGrid obstacles;
    TArray<PathPropKey *> propKeys;
    THashTable<PathPropKey, THashKeyVal> propHash{LIST_LINK_OFFSET(PathPropKey, link)};
    TArray<MathVec2> startPoints;
    uint32_t trapezoidCount = 0;
    uint32_t pathDataDiffers = 0;
};
CPathStaticData *PathStaticDataCreate(const uint32_t guid[4]);
void PathStaticDataDestroy(CPathStaticData *data);
// Enters map index mapIndex under (prop << 16) | layer.
void PathStaticDataAddPropKey(CPathStaticData *data, uint32_t key, uint32_t mapIndex);

// ---------------------------------------------------------------------------
// The path object: the map's static data plus per-object search state.

// A search node, one per trapezoid the current search touched.
struct PathNode {
    uint32_t queueIndex;  // slot in the open queue, PATH_INDEX_NONE when not queued
    PathNode *parent;
    PathNode *next;  // forward chain once the goal is found
    MapPathPoint entry;  // entry point with its plane and trapezoid serial
    PathTrapezoid *trapezoid;
    float g;
    float key;  // −(g + h): the open queue keeps the largest on top
    uint32_t closed;
};

// A portal crossed on the way to the next corner of an assembled path.
struct PathCrossing {
    MathVec2 start;
    MathVec2 direction;
    uint32_t plane;
    PathTrapezoid *trapezoid;
};

struct CPath {
    CPathStaticData *staticData = nullptr;
    TArray<uint32_t> planeFlags;    // bit 0: closed
    TArray<PathNode *> nodeTable;   // by trapezoid serial
    CIdCache nodeCache;             // query-node ids seen by one buffered lookup
    TArray<PathNode *> openQueue;   // binary heap on key, largest on top
    SparePool nodePool{};
    TArray<PathNode *> allocatedNodes;
    TArray<PathCrossing> crossings;
    TArray<const PathQueryNode *> walkStack;
    HGrModel debugModel = nullptr;
};
// A path object over data it takes ownership of; SizeArrays makes the
// per-trapezoid and per-plane arrays once the data is loaded.
CPath *PathObjectCreate(CPathStaticData *data);
void PathObjectSizeArrays(CPath *path);
// Frees the object, its data, its arrays, its node pool and its debug model.
void PathObjectDestroy(CPath *path);

// ---------------------------------------------------------------------------
// Point lookups and walking (search side).

// Trapezoid holding the point exactly (on an edge counts), or null.
PathTrapezoid *PathFindTrapezoid(CPath *path, const MapPoint &point);
// Trapezoid within 50 units of the point, or null.
PathTrapezoid *PathFindBufferTrapezoid(CPath *path, const MapPoint &point);
// Exact, else buffered with the point moved onto that trapezoid's boundary.
PathTrapezoid *PathFindNearestPoint(CPath *path, const MapPoint &point, MapPoint *moved);
// The map index (plane) a trapezoid belongs to.
uint32_t PathTrapezoidPlane(const CPath *path, const PathTrapezoid *trapezoid);

// ---------------------------------------------------------------------------
// Static obstacles.

struct PathObstacleInput {
    float x, y, radius;
};
// The finest zone level whose props stand in the way of movers.
inline constexpr uint32_t PATH_ZONE_MIN_LEVEL = 2;
// Builds the grid over rect from the placements and appends its stored form.
void PathObstacleBuildWrite(const MapRect &rect, const PathObstacleInput *placements, uint32_t count,
                            TArray<uint8_t> *out);
bool PathObstacleRead(PathObstacleGrid *grid, const uint8_t **cursor, const uint8_t *end);
bool PathObstacleTestPoint(const PathObstacleGrid *grid, const MapRect &rect, float x, float y);
float PathObstacleRayGrid(const PathObstacleGrid *grid, const MapRect &rect, const MathVec2 &start,
                          const MathVec2 &direction, float moverRadius, const MapRect &search, MathVec2 *obstacleCenter,
                          float *obstacleRadius);

// ---------------------------------------------------------------------------
// Bloat-time build inputs.

struct PathSegment {
    double startX, startY;
    double endX, endY;
    double vectorX, vectorY;
    uint16_t map;
    uint16_t portal;  // PATH_PORTAL_NONE or an index into the map's portal definitions
};
struct PathSeed {
    double x, y;
    uint32_t map;
};
struct PathPortalInput {
    uint16_t map;
    uint16_t target;
    uint16_t pairId;
    uint8_t sideFlags;
    uint8_t pad;
    uint32_t zero[2];
};
static_assert(sizeof(PathPortalInput) == 16);

// Extents of portals of already built map indices, keyed pair id | (map << 16).
struct PortalExtents;
PortalExtents *PortalExtentsCreate();
void PortalExtentsDestroy(PortalExtents *extents);

// Builds one map index and appends its ten sub-chunks.
bool PathMapBuild(uint32_t stage, uint32_t mapIndex, uint32_t segmentCount, const PathSegment *segments,
                  uint32_t portalCount, const PathPortalInput *portals, uint32_t seedCount, const PathSeed *seeds,
                  MsProgress *progress, PortalExtents *extents, TArray<uint8_t> *out);

// ---------------------------------------------------------------------------
// Ground flood and the gathering of every map index's segments.

struct CTerrain;
struct CProps;
struct MapCollision;
struct PropPathPoint;

// Appends the ground's outline segments (map index 0), shuffled.
void PathFloodTrace(uint32_t floodSetting, const uint32_t tileDims[2], const float *heights, const MathVec2 &corner,
                    uint32_t floodFlag, uint32_t startCount, const MathVec2 *startPoints, uint32_t portalPointCount,
                    const MathVec2 *portalPoints, TArray<PathSegment> *segments);
// Clears the byte of every 96-unit tile the ground path map covers.
void PathGroundTileMap(const CPath *path, const MathVec2 &origin, const uint32_t tileDims[2], uint8_t *tiles);

// Gathers segments, portal definitions, seeds and the plane table. False (with
// a log line) on data the build cannot take.
bool PathSegmentsCollect(uint32_t floodSetting, const MapRect &rect, uint32_t floodFlag, uint32_t startCount,
                         const MathVec2 *startPoints, const CTerrain *terrain, const CProps *props,
                         const MapCollision *collision, MsProgress *progress, TArray<PathSegment> *segments,
                         TArray<PathPortalInput> *portals, TArray<PathSeed> *seeds, TArray<uint16_t> *planeTable);
// Appends the map count and every built map index's sub-chunks.
bool PathMapsBuild(uint32_t stage, uint32_t planeCount, uint32_t segmentCount, const PathSegment *segments,
                   uint32_t portalCount, const PathPortalInput *portals, uint32_t seedCount, const PathSeed *seeds,
                   MsProgress *progress, TArray<uint8_t> *out);

// ---------------------------------------------------------------------------
// The stored element.

// Bloated payload → path object (null on bad data, with a log line).
CPath *PathDataLoad(const uint32_t guid[4], uint32_t bytes, const void *data, MsProgress *progress);
struct PathBloatInput {
    uint32_t floodSetting;  // top byte of the map record's flag word
    uint32_t floodFlag;     // the whole flag word
    MapRect rect;           // the map's world rectangle
    const CTerrain *terrain;
    const CProps *props;
    struct CZones *zones;  // the obstacles' source; collecting moves its windows
    const MapCollision *collision;
};
// Stripped payload → Bloated payload appended to out.
bool PathDataBloat(const PathBloatInput &input, uint32_t bytes, const void *data, MsProgress *progress,
                   TArray<uint8_t> *out);

// ---------------------------------------------------------------------------
// The search side.

// The map id and world rectangle the walker and the path messages use. With
// none set they come from the current map; with no current map either, the
// id is 0 and the rectangle unbounded. Tests and tools set their own.
struct PathMapFrame {
    uint32_t id;
    MapRect rect;
};
void PathSetMapFrame(const PathMapFrame *frame);
uint32_t PathMapFrameId();
// False when there is no bound.
bool PathMapFrameRect(MapRect *rect);
// The search's open queue: a binary heap on PathNode::key, largest on top.
// Insert moves a node up past parents with strictly smaller keys; Remove
// fills the hole with the last node and moves it up past strictly smaller
// parents, else down past children whose keys are not smaller (the right
// child only when strictly greater than the left).
void PathQueueInsert(TArray<PathNode *> *queue, PathNode *node);
void PathQueueRemove(TArray<PathNode *> *queue, PathNode *node);
// 0 when the point lies inside the trapezoid, else the squared distance to
// its nearest edge point.
float PathTrapezoidDistance(const MathVec2 &point, const PathTrapezoid *trapezoid);

// ---------------------------------------------------------------------------
// The debug model.

// The wall pieces of a path map, two points a piece: trapezoid sides without a
// portal and the edge pieces no neighbour covers.
void PathDebugWalls(const PathMap *map, TArray<MathVec2> *points);

// ---------------------------------------------------------------------------
// The data check.

// The bloat's data check folds in the payloads of tags 8 and 13 (from a check
// of 0): check XOR the CRC-32 of the payload.
uint32_t PathDataCheckAdd(uint32_t check, const uint8_t *payload, uint32_t bytes);
