#pragma once
// Occlusion of 3-D sounds by geometry: objects made of planar polygons, each
// polygon with a direct and a reverb occlusion factor. The manager keeps an
// octree of objects in world space; each object keeps an octree of its
// polygons in its own space.

#include <cstdint>
#include <vector>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_octree.h"

struct SonoVector;
struct SonoGeometryManager;

enum : uint16_t {
    SONO_POLYGON_DOUBLE_SIDED = 0x1,
    SONO_POLYGON_DEGENERATE = 0x2,  // no area: never tested
};

inline constexpr float SONO_GEOMETRY_BOX_GROWTH = 0.01f;
inline constexpr float SONO_GEOMETRY_STOP_FACTOR = 0.05f;

struct SonoPolygon {
    OctreeNode node;  // its box is the polygon's bounds
    float d;          // plane: normal . p = d
    float normal[3];
    float directOcclusion, reverbOcclusion;
    uint16_t vertexCount, flags;
    float (*vertices)[3];  // local coordinates
    SonoPolygon *nextDirty;
    bool dirty;
    bool hit;  // crossed by the last occlusion query
    OctreeNode pool;
};

struct SonoGeometry {
    OctreeNode node;  // world bounds: the entry in the manager's octree
    SonoGeometryManager *manager;
    Octree polygonTree;
    SonoPolygon *polygons;
    int32_t polygonCount, maxPolygons;
    float (*vertexStore)[3];
    int32_t vertexCount, maxVertices;
    SonoPolygon *dirtyPolygons;
    float localBounds[6];
    float position[3];
    float rotation[12];  // rows of four, local to world; the fourth column unused
    float inverse[12];
    bool entered;  // in the manager's octree
    bool dirty;    // on the manager's dirty list
    SonoGeometry *nextDirty;
};

// The record a query carries through both octrees.
struct SonoGeometryLineTest {
    float start[3], end[3];
    float direct, reverb;  // transmissions, from 1.0 down
    SonoGeometry *object;
    std::vector<SonoPolygon *> *hits;
};

struct SonoGeometryManager {
    Octree tree;
    float maxWorldSize;
    std::vector<SonoGeometry *> objects;
    SonoGeometry *dirtyObjects;
    std::vector<SonoPolygon *> hits;
    bool changed = false;  // an object changed since the system's last update
    // Pool nodes of the world octree belong to the manager: an object that
    // goes away may have its node in use inside the tree.
    std::vector<OctreeNode *> poolBlocks;
};

// Coordinates are expected within [-maxWorldSize, maxWorldSize] on each axis.
SonoResult SonoGeometryManagerCreate(float maxWorldSize, SonoGeometryManager **out);
void SonoGeometryManagerRelease(SonoGeometryManager *manager);

SonoResult SonoGeometryCreate(SonoGeometryManager *manager, int32_t maxPolygons, int32_t maxVertices,
                              SonoGeometry **out);
SonoResult SonoGeometryRelease(SonoGeometry *geometry);
SonoResult SonoGeometryAddPolygon(SonoGeometry *geometry, float directOcclusion, float reverbOcclusion,
                                  bool doubleSided, int32_t vertexCount, const SonoVector *vertices,
                                  int32_t *outIndex);
SonoResult SonoGeometrySetPolygonVertex(SonoGeometry *geometry, int32_t polygon, int32_t vertex,
                                        const SonoVector *value);
SonoResult SonoGeometrySetPolygonAttributes(SonoGeometry *geometry, int32_t polygon, float directOcclusion,
                                            float reverbOcclusion, bool doubleSided);
SonoResult SonoGeometrySetPosition(SonoGeometry *geometry, const SonoVector *position);
// Forward and up need not be unit length but must not be parallel.
SonoResult SonoGeometrySetRotation(SonoGeometry *geometry, const SonoVector *forward, const SonoVector *up);

void GeometryFinalise(SonoGeometry *geometry);
void GeometryUpdateWorldBounds(SonoGeometry *geometry);
uint32_t GeometryLineTest(SonoGeometry *geometry, SonoGeometryLineTest *record);
bool GeometryPolygonHit(SonoPolygon *polygon, SonoGeometryLineTest *record);
void Mat3MulVec(const float *matrix, const float *v, float *out);
void Vec3Cross(const float *a, const float *b, float *out);

// Walks the manager's octree from `from` to `to`, calling `proc` for every object met.
uint32_t SonoGeometryRayCast(SonoGeometryManager *manager, OctreeLineProc proc, SonoGeometryLineTest *query,
                             const float from[3], const float to[3]);
bool SonoGeometryHitPolygon(SonoPolygon *polygon, SonoGeometryLineTest *query);
void SonoGeometryReleaseHit(SonoPolygon *polygon);
// Occlusion of the path between two points: 1 - transmission, direct and reverb; 0 without geometry.
SonoResult SonoGeometryGetOcclusion(SonoGeometryManager *manager, const SonoVector *from, const SonoVector *to,
                                    float *direct, float *reverb);
