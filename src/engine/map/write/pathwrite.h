// Writers of the path element for tests, fuzz seeds and the local road: the
// Stripped form a map file holds and Bloated forms assembled record by
// record, plus a maker of whole path maps from a list of trapezoids.
#pragma once

#include "base/rtl/rtlmath.h"

#include <cstdint>
#include <string>
#include <vector>

struct PathwTrapezoid {
    uint32_t above[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t below[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    uint16_t portalLeft = 0xFFFF;
    uint16_t portalRight = 0xFFFF;
    float topY = 0, bottomY = 0;
    float topXLeft = 0, topXRight = 0;
    float bottomXLeft = 0, bottomXRight = 0;
};
struct PathwXNode {
    uint32_t vertex0, vertex1;  // the segment's first and second vertex
    uint32_t right, left;       // node references
};
struct PathwYNode {
    uint32_t vertex;
    uint32_t above, below;
};
struct PathwPortal {
    uint16_t count = 0;  // trapezoids along the portal
    uint16_t first = 0;  // their first entry in portalList
    uint16_t target = 0;
    uint16_t pairId = 0;
    uint8_t flags = 0;
};
struct PathwMap {
    std::vector<MathVec2> points;  // seeds
    std::vector<MathVec2> vertices;
    std::vector<PathwTrapezoid> trapezoids;
    uint8_t rootType = 2;
    std::vector<PathwXNode> xNodes;
    std::vector<PathwYNode> yNodes;
    std::vector<uint32_t> sinks;  // trapezoid index per sink node
    std::vector<uint32_t> portalList;
    std::vector<PathwPortal> portals;
};
struct PathwData {
    uint32_t sequence = 1;
    std::vector<MathVec2> startPoints;
    std::vector<PathwMap> maps;
    std::vector<uint16_t> propTable;  // entry per map index, entry 0 unused
    std::vector<uint8_t> obstacles;   // tag 13 payload; empty: a grid of 0 × 0
    uint32_t checksum = 0;
    uint8_t differs = 0;
};

// The Bloated element payload.
std::vector<uint8_t> PathwBloated(const PathwData &data);
// The ten per-map sub-chunks of one map (as inside tag 8).
std::vector<uint8_t> PathwMapChunks(const PathwMap &map);
// The Stripped element payload.
std::vector<uint8_t> PathwStripped(const std::vector<MathVec2> &startPoints, uint32_t checksum,
                                   uint32_t sequence = 1);

// The data check the bloat compares with the stored checksum, computed from a
// Bloated payload's path maps and obstacle grid.
uint32_t PathwChecksum(const std::vector<uint8_t> &bloated);
// The Stripped payload whose stored checksum is what bloating it over input
// builds, so the bloated data match; empty when the bloat fails.
struct PathBloatInput;
struct MapRect;
std::vector<uint8_t> PathwStrippedMatching(const PathBloatInput &input, const std::vector<MathVec2> &startPoints,
                                           uint32_t sequence = 1);
// The same over a map's own chunks: the bloated terrain and props (with the
// dependency names the map lists for them) and the collision chunk are made
// into the objects the map's bloat hands the path, as the loader makes them;
// flags are the map's version (top byte) and flags. Empty when one of them
// does not import or the bloat fails.
std::vector<uint8_t> PathwStrippedForChunks(const MapRect &rect, uint32_t flags, const std::vector<uint8_t> &terrain,
                                            const std::u16string &terrainDeps, const std::vector<uint8_t> &props,
                                            const std::u16string &propsDeps, const std::vector<uint8_t> &collision,
                                            const std::vector<MathVec2> &startPoints);

// A trapezoid from its bottom and top lines, and an axis-aligned box.
PathwTrapezoid PathwTrap(float bottomY, float topY, float bottomXLeft, float bottomXRight, float topXLeft,
                         float topXRight);
PathwTrapezoid PathwBox(float x0, float y0, float x1, float y1);

// A whole path map from trapezoids given by their edges (links, portals and
// the rest left as given): neighbour links are found where a top edge lies
// on a bottom edge, and a query tree (Y nodes on the bands' lines, X nodes on
// the trapezoids' left sides) is made so every point inside a trapezoid finds
// it and points in no trapezoid find none.
PathwMap PathwMapFromTrapezoids(const std::vector<PathwTrapezoid> &trapezoids);
