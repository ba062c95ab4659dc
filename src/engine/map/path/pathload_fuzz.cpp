// Fuzz target over the path element's load: any bytes as Bloated data. A
// path that loads must hold only references inside its own arrays and query
// trees a lookup can walk to the end; it is destroyed again.
#include <cstdlib>
#include <vector>

#include "engine/map/path/pathint.h"
#include "engine/map/write/pathwrite.h"
#include "engine/map/services/msprogress.h"
#include "fuzz/fuzzseed.h"

namespace {

// Aborts instead of using assert, so a broken rule stops the run with NDEBUG set as well, and the
// fuzzer can keep the input.
void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Builds a prop map with one portal: list entry 0 names trapezoid 0, and that trapezoid's left
// side names portal 0. Both indexes have to be in range, or the load refuses the seed.
PathwMap Layer(uint16_t target, uint16_t pairId) {
    std::vector<PathwTrapezoid> t = {PathwTrap(0, 40, 0, 40, 0, 40), PathwTrap(40, 80, 0, 40, 10, 30)};
    t[0].portalLeft = 0;
    PathwMap map = PathwMapFromTrapezoids(t);
    map.points = {{20, 20}};
    map.portalList = {0};
    PathwPortal portal;
    portal.count = 1;
    portal.target = target;
    portal.pairId = pairId;
    map.portals = {portal};
    return map;
}

// Null passes because a missing neighbour is stored as null; a caller that needs a trapezoid has
// to test for null itself.
bool InMap(const PathMap &map, const PathTrapezoid *t) {
    return !t || (t >= map.trapezoids && t < map.trapezoids + map.trapezoidCount);
}

bool NodeInMap(const PathMap &map, const PathQueryNode *n) {
    if (!n)
        return true;
    const auto *x = static_cast<const PathXNode *>(n);
    const auto *y = static_cast<const PathYNode *>(n);
    const auto *s = static_cast<const PathSinkNode *>(n);
    // The type tag decides which array the node has to lie in, so of the three casts above only
    // the matching one is compared. An unknown tag fails.
    switch (n->type) {
        case X_NODE:
            return x >= map.xNodes && x < map.xNodes + map.xNodeCount;
        case Y_NODE:
            return y >= map.yNodes && y < map.yNodes + map.yNodeCount;
        case SINK_NODE:
            return s >= map.sinkNodes && s < map.sinkNodes + map.sinkNodeCount;
        default:
            return false;
    }
}

// Every path from the root down, once per node (the tree is acyclic).
void WalkAll(const PathMap &map) {
    std::vector<const PathQueryNode *> stack{map.root};
    // Indexed by id minus the map's first id, as ids run on through X, Y and sink nodes: with
    // first id 10, 2 X, 1 Y and 2 sink nodes, ids 10 to 14 use entries 0 to 4.
    std::vector<uint8_t> seen(map.xNodeCount + map.yNodeCount + map.sinkNodeCount + 1, 0);
    const uint32_t firstId = map.xNodeCount ? map.xNodes[0].id : map.yNodeCount ? map.yNodes[0].id
                                                                                 : map.sinkNodeCount ? map.sinkNodes[0].id
                                                                                                     : 1;
    while (!stack.empty()) {
        const PathQueryNode *n = stack.back();
        stack.pop_back();
        if (!n)
            continue;
        Check(NodeInMap(map, n));
        uint8_t &s = seen[n->id - firstId];
        // A node reached through several parents is expanded once, which keeps the walk linear in
        // the number of nodes.
        if (s)
            continue;
        s = 1;
        if (n->type == X_NODE) {
            stack.push_back(static_cast<const PathXNode *>(n)->left);
            stack.push_back(static_cast<const PathXNode *>(n)->right);
        } else if (n->type == Y_NODE) {
            stack.push_back(static_cast<const PathYNode *>(n)->above);
            stack.push_back(static_cast<const PathYNode *>(n)->below);
        } else {
            Check(InMap(map, static_cast<const PathSinkNode *>(n)->trapezoid));
        }
    }
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    PathwData data;
    data.startPoints = {{1, 2}};
    std::vector<PathwTrapezoid> ground = {PathwTrap(0, 100, 0, 200, 20, 180), PathwTrap(100, 200, 20, 80, 0, 80),
                                          PathwTrap(100, 200, 120, 180, 120, 200), PathwTrap(200, 300, 0, 200, 10, 190)};
    ground[3].portalRight = 0;
    // Gives two portal pairs: the ground portal (target 2, id 4) meets map 2, while maps 1 and 3
    // point at each other with id 9. Maps 1 and 2 both have prop 5 in the table below, so they
    // become its layers 0 and 1.
    data.maps = {PathwMapFromTrapezoids(ground), Layer(3, 9), Layer(0, 4), Layer(1, 9)};
    data.maps[0].portalList = {3};
    PathwPortal portal;
    portal.count = 1;
    portal.target = 2;
    portal.pairId = 4;
    data.maps[0].portals = {portal};
    data.propTable = {0, 5, 5, 6};
    data.obstacles = {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0x20, 0x41, 0, 0, 0x20, 0x41, 0, 0, 0x80, 0x3F};
    data.differs = 1;
    seeds->push_back(PathwBloated(data));
    data.maps.resize(1);
    data.maps[0].portals.clear();
    data.maps[0].portalList.clear();
    // With portal 0 gone the side has to stop naming it. The prop table shrinks too, since one
    // longer than the map list fails the load.
    data.maps[0].trapezoids[3].portalRight = 0xFFFF;
    data.propTable = {0};
    seeds->push_back(PathwBloated(data));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    const uint32_t guid[4] = {1, 2, 3, 4};
    CPath *path = PathDataLoad(guid, uint32_t(size), data, &progress);
    // Checked before the null return, so a failed load also has to leave exactly one task on the
    // progress.
    Check(progress.m_tasks.size() == 1);
    if (!path)
        return 0;
    const CPathStaticData *sd = path->staticData;
    // Runs on over the maps, so a serial is unique in the whole path and the final count can be
    // compared with the node table's size.
    uint32_t serial = 0;
    for (uint32_t m = 0; m < sd->map.Count(); ++m) {
        const PathMap &map = sd->map[m];
        Check(!map.vertices);
        for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
            const PathTrapezoid &t = map.trapezoids[i];
            Check(t.serial == serial++);
            for (const PathTrapezoid *n : {t.above[0], t.above[1], t.below[0], t.below[1]})
                Check(InMap(map, n));
            Check(t.portalLeft == PATH_PORTAL_NONE || t.portalLeft < map.portalCount);
            Check(t.portalRight == PATH_PORTAL_NONE || t.portalRight < map.portalCount);
        }
        for (uint32_t i = 0; i < map.portalCount; ++i) {
            const PathPortal &p = map.portals[i];
            Check(p.map == m && p.target < sd->map.Count());
            Check(p.trapezoids >= map.portalTrapezoids &&
                  p.trapezoids + p.trapezoidCount <= map.portalTrapezoids + map.portalTrapezoidCount);
            // A portal without a partner is valid; with one, the link has to lead back.
            Check(!p.pair || p.pair->pair == &p);
        }
        // InMap lets null through, so the list entries need the extra test.
        for (uint32_t i = 0; i < map.portalTrapezoidCount; ++i)
            Check(map.portalTrapezoids[i] && InMap(map, map.portalTrapezoids[i]));
        WalkAll(map);
    }
    Check(sd->trapezoidCount == serial);
    Check(path->nodeTable.Count() == serial && path->planeFlags.Count() == sd->map.Count());
    PathObjectDestroy(path);
    return 0;
}
