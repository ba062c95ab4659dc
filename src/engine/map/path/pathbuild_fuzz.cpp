// Fuzz target over the path-map builder: segments, seeds and portals decoded
// from the input are built as map index 0 and then as map index 1 against the
// first one's portal extents. Each build must fail cleanly, leaving the
// output as it was, or write a map that reads back and loads.
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/map/mapint.h"
#include "engine/map/path/pathint.h"
#include "engine/map/path/testsupport/pathbuildread.h"
#include "engine/map/write/pathwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

// Input: u8 header {bits 0-2 seed count, bits 3-4 portal count}, then the
// seeds {i16 x, i16 y}, then segments {i16 x0, y0, x1, y1, u8 portal} in
// quarter units; a portal byte at or above the portal count is no portal.
constexpr size_t SEED_BYTES = 4;
constexpr size_t SEGMENT_BYTES = 9;
constexpr size_t SEGMENTS_MAX = 160;

int16_t s_I16(const uint8_t *p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void s_Check(bool ok) {
    if (!ok)
        std::abort();
}

struct Input {
    std::vector<PathSeed> seeds;
    std::vector<PathSegment> segments;
    uint32_t portals = 0;
};

Input s_Decode(const uint8_t *data, size_t size) {
    Input in;
    if (!size)
        return in;
    const uint32_t seedCount = data[0] & 7;
    in.portals = (data[0] >> 3) & 3;
    size_t at = 1;
    for (uint32_t i = 0; i < seedCount && size - at >= SEED_BYTES; ++i, at += SEED_BYTES)
        in.seeds.push_back({s_I16(data + at) / 4.0, s_I16(data + at + 2) / 4.0, 0});
    for (; size - at >= SEGMENT_BYTES && in.segments.size() < SEGMENTS_MAX; at += SEGMENT_BYTES) {
        double x0 = s_I16(data + at) / 4.0, y0 = s_I16(data + at + 2) / 4.0;
        double x1 = s_I16(data + at + 4) / 4.0, y1 = s_I16(data + at + 6) / 4.0;
        if (x0 == x1 && y0 == y1)
            continue;
        if (y1 > y0 || (y1 == y0 && x1 > x0)) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const uint8_t portal = data[at + 8];
        in.segments.push_back({x0, y0, x1, y1, x1 - x0, y1 - y0, 0,
                               portal < in.portals ? uint16_t(portal) : PATH_PORTAL_NONE});
    }
    return in;
}

// Builds one map index; on success the map must read back and load.
void s_BuildOne(const Input &in, uint32_t mapIndex, PortalExtents *extents) {
    std::vector<PathSegment> segments = in.segments;
    for (PathSegment &s : segments)
        s.map = uint16_t(mapIndex);
    std::vector<PathSeed> seeds = in.seeds;
    std::vector<PathPortalInput> portals(in.portals);
    for (uint32_t i = 0; i < in.portals; ++i) {
        portals[i] = {};
        portals[i].map = uint16_t(mapIndex);
        portals[i].target = uint16_t(i & 1 ? mapIndex : 1 - mapIndex);  // odd ones lead into their own map
        portals[i].pairId = uint16_t(i);  // a pair id each: the load pairs by it
        portals[i].sideFlags = uint8_t(i & 3);
    }
    TArray<uint8_t> out;
    out.Add(0x5A);
    const bool ok = PathMapBuild(MAP_STAGE_BLOAT, mapIndex, uint32_t(segments.size()), segments.data(),
                                 uint32_t(portals.size()), portals.data(), uint32_t(seeds.size()), seeds.data(),
                                 nullptr, extents, &out);
    if (!ok) {
        s_Check(out.Count() == 1);
        return;
    }
    const uint8_t *begin = out.Ptr() + 1;
    const uint8_t *end = out.Ptr() + out.Count();
    const uint8_t *cursor = begin;
    PathwMap map;
    s_Check(PathbReadMap(&cursor, end, &map) && cursor == end);
    s_Check(PathwMapChunks(map) == std::vector<uint8_t>(begin, end));
    // Both map indices present, so portals into the other one have a target.
    PathwData data;
    data.maps.resize(2);
    data.maps[mapIndex] = map;
    data.propTable = {0, 1};
    const std::vector<uint8_t> payload = PathwBloated(data);
    const uint32_t guid[4] = {};
    CPath *path = PathDataLoad(guid, uint32_t(payload.size()), payload.data(), nullptr);
    s_Check(path != nullptr);
    for (const PathSeed &s : seeds)
        PathbLookup(map, float(s.x), float(s.y));
    PathObjectDestroy(path);
}

FuzzInput s_Encode(uint8_t header, const std::vector<std::array<int16_t, 2>> &seeds,
                   const std::vector<std::array<int16_t, 5>> &segments) {
    FuzzInput in = {header};
    for (const auto &s : seeds)
        for (int16_t v : s)
            in.insert(in.end(), reinterpret_cast<const uint8_t *>(&v), reinterpret_cast<const uint8_t *>(&v) + 2);
    for (const auto &s : segments) {
        for (int k = 0; k < 4; ++k)
            in.insert(in.end(), reinterpret_cast<const uint8_t *>(&s[k]), reinterpret_cast<const uint8_t *>(&s[k]) + 2);
        in.push_back(uint8_t(s[4]));
    }
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // A square room.
    seeds->push_back(s_Encode(1, {{200, 200}}, {{0, 0, 0, 400, 9}, {0, 400, 400, 400, 9}, {400, 400, 400, 0, 9},
                                                {400, 0, 0, 0, 9}}));
    // A room split by a portal wall, seeded on both sides, with a pillar.
    seeds->push_back(s_Encode(2 | (2 << 3), {{100, 200}, {300, 200}},
                              {{0, 0, 0, 400, 9}, {0, 400, 400, 400, 9}, {400, 400, 400, 0, 9}, {400, 0, 0, 0, 9},
                               {200, 400, 200, 0, 1}, {40, 40, 80, 60, 9}, {80, 60, 60, 100, 9}, {60, 100, 40, 40, 9}}));
    // Crossing and collinear overlapping walls, a portal on the outline.
    seeds->push_back(s_Encode(3 | (1 << 3), {{10, 10}, {150, 90}, {-30, 250}},
                              {{-100, -100, -100, 500, 0}, {-100, 500, 500, 500, 9}, {500, 500, 500, -100, 9},
                               {500, -100, -100, -100, 9}, {0, 0, 300, 300, 9}, {0, 300, 300, 0, 9},
                               {0, 150, 300, 150, 9}, {100, 150, 200, 150, 9}, {-100, 100, -100, 300, 9}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Input in = s_Decode(data, size);
    PortalExtents *extents = PortalExtentsCreate();
    s_BuildOne(in, 0, extents);
    s_BuildOne(in, 1, extents);
    PortalExtentsDestroy(extents);
    return 0;
}
