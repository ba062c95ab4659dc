// Generated maps for the path build: a terrain of gentle hills with walled
// plateaus (cliffs) and lakes, props with footprints and walkable planes
// joined to the ground and to each other by portals, and collision outlines
// with a gate. Everything is laid out from a fixed seed, so a given set of
// options always makes the same map.
#pragma once

#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "engine/map/props/prapi.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CTerrain;
struct CProps;
struct MapCollision;

struct PathGenOptions {
    uint32_t cells = 64;   // terrain cells a side, a multiple of 32
    uint32_t props = 4;    // props with a footprint; every other one has a walkable plane
    uint32_t plateaus = 1; // raised discs ringed by cliffs
    uint32_t lakes = 1;    // hollows deep enough to count as water
    uint32_t walls = 2;    // collision outlines (the first one with a gate)
    bool hills = true;
    uint32_t seed = 1;
};

// The pieces of one generated map; the objects are destroyed with it.
struct PathGenMap {
    MapRect rect{};
    CTerrain *terrain = nullptr;
    CProps *props = nullptr;
    MapCollision *collision = nullptr;
    std::vector<MathVec2> startPoints;

    // What went into the props: pathing points (ground list, then planes),
    // plane table and portal points.
    std::vector<PropPathPoint> pathPoints;
    std::vector<uint16_t> planeTable;
    std::vector<PropPoint> portalPoints;
    // Centres of the walkable planes by map index (entry 0 unused), of the
    // plateaus and of the lakes.
    std::vector<MathVec2> planeCentres;
    std::vector<MathVec2> plateauCentres;
    std::vector<MathVec2> lakeCentres;

    PathGenMap() = default;
    PathGenMap(const PathGenMap &) = delete;
    PathGenMap &operator=(const PathGenMap &) = delete;
    ~PathGenMap();
};

std::unique_ptr<PathGenMap> PathGenMake(const PathGenOptions &options = {});

// The terrain's height at a world point of the generated map (z down).
float PathGenHeight(const PathGenOptions &options, const PathGenMap &map, float x, float y);
