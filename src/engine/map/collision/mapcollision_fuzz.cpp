// Fuzz target over the collision outlines as the bloat runs them: the reader
// (every shape's vertices lie inside the vertex array, in order, and the
// shapes use them all), then the path bloat of a generated map walled off by
// the outlines read, whose portal flags pair up gates. The parser alone is a
// few dozen branches; the outlines' use as edges, portals and path-map walls
// is where a hostile chunk does harm. A bloat either fails leaving its output
// as it was or makes path data that loads.
#include <cstdlib>
#include <memory>

#include "engine/map/mapint.h"
#include "engine/map/path/pathint.h"
#include "engine/map/path/testsupport/pathmapgen.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/testsupport/mapwrite.h"
#include "engine/map/write/pathwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Outlines of more vertices than this are only read: a bloat costs time with
// every edge, and a few hundred edges meet every case the bloat has.
constexpr size_t BLOAT_BYTES = 4096;

// Made once: the bloat only reads the terrain and the props. A small map
// (3072 units a side around the start point) with a plateau and two props,
// one of them a walkable plane reached through a portal.
const PathGenMap &Map() {
    static const std::unique_ptr<PathGenMap> s_map = [] {
        PathGenOptions options;
        options.cells = 32;
        options.props = 2;
        options.plateaus = 1;
        options.lakes = 0;
        options.walls = 0;  // the input's outlines are the walls
        return PathGenMake(options);
    }();
    return *s_map;
}

FuzzInput Chunk(const std::vector<uint8_t> &shapeSizes) {
    std::vector<std::vector<MapwCollisionVertex>> shapes;
    for (uint8_t k : shapeSizes) {
        shapes.emplace_back();
        for (uint8_t i = 0; i < k; ++i)
            shapes.back().push_back({i * 50, -i * 25, i});
    }
    return MapwCollisionChunk(shapes);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Chunk({3, 0, 4}));
    seeds->push_back(Chunk({}));
    seeds->push_back(Chunk({1}));
    // Walls as maps have them, near the start point (10, -10): a zigzag with
    // a one-way gate on its middle edge, a closed pen, a two-way gate, a wall
    // through the start point, one running off the map and one whose last
    // point opens a gate that never closes.
    const std::vector<MapwCollisionVertex> zigzag = {{-600, 300, 0}, {-200, 900, 1}, {200, 300, 0}, {600, 900, 0}};
    const std::vector<MapwCollisionVertex> pen = {
        {400, -400, 0}, {1000, -400, 0}, {1000, -1000, 0}, {400, -1000, 0}, {400, -400, 0}};
    const std::vector<MapwCollisionVertex> twoWay = {{-1200, -200, 0}, {-900, -200, 3}, {-600, -200, 0}};
    const std::vector<MapwCollisionVertex> across = {{-300, -10, 0}, {300, -10, 0}};
    const std::vector<MapwCollisionVertex> offMap = {{-1000, 1200, 0}, {-1000, 4000, 2}, {2000000, 4000, 0}};
    const std::vector<MapwCollisionVertex> openGate = {{800, 200, 0}, {1100, 500, 1}};
    seeds->push_back(MapwCollisionChunk({zigzag, pen}));
    seeds->push_back(MapwCollisionChunk({twoWay, zigzag}));
    seeds->push_back(MapwCollisionChunk({across}));
    seeds->push_back(MapwCollisionChunk({pen, offMap, openGate}));
    // A ring of gates around the start point.
    std::vector<MapwCollisionVertex> ring;
    for (int32_t i = 0; i <= 12; ++i)
        ring.push_back({i % 2 ? 700 : -700, -700 + 100 * i, uint8_t(i % 3 == 0 ? 2 : 0)});
    seeds->push_back(MapwCollisionChunk({ring, pen}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    MapCollision *c = MapCollisionImport(uint32_t(size), data, true);
    if (!c)
        return 0;
    const MapCollisionVertex *next = c->vertices.data();
    for (uint32_t i = 0; i < c->shapes.size(); ++i) {
        const MapCollisionShape &s = c->shapes[i];
        if (s.index != i || s.first != next || s.one != 1)
            std::abort();
        next += s.count;
    }
    if (next != c->vertices.data() + c->vertices.size())
        std::abort();

    if (size <= BLOAT_BYTES) {
        const PathGenMap &map = Map();
        const PathBloatInput input{0, 0, map.rect, map.terrain, map.props, nullptr, c};
        const std::vector<uint8_t> stripped = PathwStripped(map.startPoints, 0);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> out;
        out.Add(0x5A);
        const bool ok = PathDataBloat(input, uint32_t(stripped.size()), stripped.data(), &progress, &out);
        Check(out.Count() >= 1 && out[0] == 0x5A);
        Check(ok || out.Count() == 1);
        if (ok) {
            const uint32_t guid[4] = {};
            CPath *path = PathDataLoad(guid, out.Count() - 1, out.Ptr() + 1, nullptr);
            Check(path != nullptr);
            PathObjectDestroy(path);
        }
    }
    MapCollisionFree(c);
    return 0;
}
