// The zone list: polygons sharing one vertex, BSP node and coverage array,
// each naming a shared definition, filed in a partition for the population.
#include "engine/map/zones/znint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"

#include <cmath>
#include <new>

namespace {

// A bitmap wider or taller than this many squares (over 6 million units) is
// no map's: refused before anything is allocated.
constexpr int64_t s_boxLimit = 0x8000;

// The square holding a coordinate, rounded down or up; coordinates of no
// plausible map end on the last square the fast rounding can take.
int32_t SquareOf(float v, bool up) {
    // The limit is applied while the value is still a double, because converting one beyond
    // int32_t is undefined.
    constexpr double limit = 0x1FFFFF;
    const double q = double(v) / ZONE_SQUARE_SIZE;
    return int32_t(std::fmin(std::fmax(up ? std::ceil(q) : std::floor(q), -limit), limit));
}

// Gives the half-open range of squares under the bounds, low sides rounded down and high sides up.
// With squares of 192 units, 100 to 860 becomes 0 to 5, then 0 to 8 in x.
ZoneBox CoverageBox(const ZoneList *list, const ZoneRect &bounds) {
    // Both sides of the bounds are clamped to the map: a zone wholly beyond
    // one side of it has an empty box there.
    const ZoneRect &w = list->m_world;
    const auto clamp = [](float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); };
    const float x0 = clamp(bounds.x0, w.x0, w.x1), y0 = clamp(bounds.y0, w.y0, w.y1);
    const float x1 = clamp(bounds.x1, w.x0, w.x1), y1 = clamp(bounds.y1, w.y0, w.y1);
    ZoneBox box;
    box.x0 = SquareOf(x0, false);
    box.y0 = SquareOf(y0, false);
    box.x1 = SquareOf(x1, true);
    box.y1 = SquareOf(y1, true);
    // A zone wholly off the map keeps an empty box.
    if (box.x1 < box.x0)
        box.x1 = box.x0;
    if (box.y1 < box.y0)
        box.y1 = box.y0;
    // A square takes 2 bits, so the width grows to a multiple of 4 and each row fills whole bytes.
    // Rows are not padded, and an empty width stays 0.
    box.x1 = box.x0 + (box.x1 - box.x0 + 3) / 4 * 4;
    return box;
}

// Appends the zone's bitmap to the shared array and classifies each square by its four sides. The
// zone's vertices and BSP must be in place, since the segment and point tests are asked about this
// zone.
void BuildCoverage(ZoneList *list, IZones::Zone *zone, const ZoneBox &box) {
    uint32_t rowBytes = uint32_t(box.x1 - box.x0) / 4;
    uint32_t rows = uint32_t(box.y1 - box.y0);
    zone->box = box;
    zone->coverageOffset = list->m_coverage.Count();
    list->m_coverage.Resize(zone->coverageOffset + rowBytes * rows, zone->coverageOffset + rowBytes * rows);
    uint8_t *bits = list->m_coverage.Ptr() + zone->coverageOffset;
    // The squares are ORed in below, so the bytes have to start at zero.
    for (uint32_t i = 0; i < rowBytes * rows; ++i)
        bits[i] = 0;
    const float side = ZONE_SQUARE_SIZE;
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t col = 0; col < rowBytes * 4; ++col) {
            float x = float(box.x0 + int32_t(col)) * side;
            float y = float(box.y0 + int32_t(row)) * side;
            // Each side is a start and a direction: bottom, top, left and right, the last two
            // running downwards.
            const MathVec2 edges[4][2] = {{{x, y}, {side, 0}},
                                          {{x, y + side}, {side, 0}},
                                          {{x, y + side}, {0, -side}},
                                          {{x + side, y + side}, {0, -side}}};
            // This value stays when no side meets the zone and the corner is not in it. A small
            // zone lying within one square therefore leaves it marked outside, and
            // ZoneContainsPoint still finds the zone.
            uint32_t value = ZONE_COVER_OUTSIDE;
            bool edge = false, allInside = true;
            for (const auto &e : edges) {
                ZoneSegmentResult r = ZoneSegmentTest(list, zone, e[0], e[1]);
                // One side partly inside settles the square. The loop may stop with allInside
                // still true, which is why edge is tested first below.
                if (r.anyInside && !r.allInside) {
                    edge = true;
                    break;
                }
                allInside = allInside && r.allInside;
            }
            if (edge)
                value = ZONE_COVER_EDGE;
            else if (allInside)
                value = ZONE_COVER_INSIDE;
            else if (ZoneContainsPoint(list, zone, MathVec2{x, y}))
                value = ZONE_COVER_EDGE;
            // The first square of a byte sits in its top two bits: column 5 goes to byte 1 of the
            // row with a shift of 4.
            list->m_coverage.Ptr()[zone->coverageOffset + row * rowBytes + col / 4] |=
                uint8_t(value << (6 - 2 * (col % 4)));
        }
    }
}

}  // namespace

// The definitions are borrowed and must outlive the list, which still purges and releases them
// when it is cleared. Without levels no partition is made, and ZoneInsertPartition does nothing.
void ZoneListInit(ZoneList *list, ZoneDefs *defs, const ZoneRect &world, bool withLevels) {
    list->m_defs = defs;
    list->m_world = world;
    list->m_coverage.SetChunk(0x4000);
    list->m_nodes.SetChunk(0x4000);
    list->m_vertices.SetChunk(0x4000);
    SparePoolInit(&list->m_zonePool);
    PartitionInit(&list->m_partition);
    list->m_partitioned = withLevels;
    if (withLevels)
        PartitionCreate(&list->m_partition, PartitionRect{world.x0, world.y0, world.x1, world.y1}, 16);
}

// Clearing comes first because it takes the zones out of the partition and hands them back to the
// pool, so both must still exist.
void ZoneListDestroy(ZoneList *list) {
    ZoneListClear(list);
    if (list->m_partitioned) {
        PartitionClear(&list->m_partition);
        PartitionFree(&list->m_partition);
        list->m_partitioned = false;
    }
    list->m_coverage.Free();
    list->m_nodes.Free();
    list->m_queryStack.Free();
    list->m_buildStack.Free();
    list->m_vertices.Free();
    list->m_zones.Free();
    SparePoolFreeAll(&list->m_zonePool);
}

// Every check runs before the first allocation or append, so a refused zone leaves the list as it
// was. With ZONE_COVERAGE_COMPUTE the box argument is ignored and the bitmap is built here; any
// other offset is kept with the given box, and no bytes are added. Filing in the partition is a
// separate call.
IZones::Zone *ZoneAdd(ZoneList *list, uint32_t defId, uint32_t vertexCount, const MathVec2 *vertices, uint32_t seed,
                      float refHeight, uint32_t coverageOffset, const ZoneBox &box) {
    // Map data: every refusal is a log line, not an assertion.
    if (vertexCount < 3 || vertexCount > ZONE_VERTEX_LIMIT) {
        LogMsg(2, u"Zones: zone of %u vertices refused", vertexCount);
        return nullptr;
    }
    // The bounds would not reveal a NaN, because fmin and fmax pass over it; each coordinate is
    // tested instead.
    for (uint32_t i = 0; i < vertexCount; ++i)
        if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y)) {
            LogMsg(2, u"Zones: zone with a vertex off the map refused");
            return nullptr;
        }
    ZoneDef *def = nullptr;
    // Id 0 means a zone without a definition. The reference is taken only once the zone exists.
    if (defId) {
        def = ZoneDefsFind(list->m_defs, defId);
        if (!def) {
            LogMsg(2, u"Zones: zone names the missing definition #%u", defId);
            return nullptr;
        }
    }
    ZoneBox computed{};
    if (coverageOffset == ZONE_COVERAGE_COMPUTE) {
        computed = CoverageBox(list, ZoneBounds(vertexCount, vertices));
        if (int64_t(computed.x1) - computed.x0 > s_boxLimit || int64_t(computed.y1) - computed.y0 > s_boxLimit) {
            LogMsg(2, u"Zones: zone too large for its coverage refused");
            return nullptr;
        }
    }

    void *memory = SparePoolAlloc(&list->m_zonePool, sizeof(IZones::Zone), "IZones::Zone");
    auto *zone = new (memory) IZones::Zone{};
    zone->coverageOffset = coverageOffset;
    zone->box = box;
    zone->bspRoot = -1;
    zone->def = nullptr;
    zone->partition.object = zone;
    zone->queryStamp = 0xFFFFFFFF;
    zone->seed = seed;
    zone->refHeight = refHeight;
    zone->vertexCount = vertexCount;
    zone->firstVertex = list->m_vertices.AddRange(vertices, vertexCount);
    // The tree is built from the vertices just added, and the coverage then queries the finished
    // zone.
    ZoneBuildBsp(list, zone);
    if (coverageOffset == ZONE_COVERAGE_COMPUTE)
        BuildCoverage(list, zone, computed);
    if (def) {
        zone->def = def;
        ZoneDefAddRef(def);
    }
    list->m_zones.Add(zone);
    return zone;
}

// Files the zone under its full bounds, which are not clamped to the map. The vertices are reached
// by index because the shared array can move as it grows.
void ZoneInsertPartition(ZoneList *list, IZones::Zone *zone) {
    if (!list->m_partitioned)
        return;
    ZoneRect r = ZoneBounds(zone->vertexCount, list->m_vertices.Ptr() + zone->firstVertex);
    PartitionInsertRect(&list->m_partition, &zone->partition, PartitionRect{r.x0, r.y0, r.x1, r.y1});
}

// The purge runs while the zones still hold their references, so definitions used here survive
// this call with a count of 0 and go at the next purge.
void ZoneListClear(ZoneList *list) {
    if (list->m_defs)
        ZoneDefsPurge(list->m_defs);
    for (uint32_t i = 0; i < list->m_zones.Count(); ++i) {
        IZones::Zone *zone = list->m_zones[i];
        if (zone->def)
            ZoneDefRelease(zone->def);
        // The partition link lies inside the zone, so it is undone before the zone's memory
        // returns to the pool.
        if (list->m_partitioned)
            PartitionRemove(&list->m_partition, &zone->partition);
        SparePoolFree(&list->m_zonePool, zone);
    }
    list->m_zones.Clear();
}

// Drops the spare capacity of the shared arrays. Zones refer to them by index, so they stay valid,
// but pointers fetched earlier may not.
void ZoneListCompact(ZoneList *list) {
    list->m_nodes.ResizeExact(list->m_nodes.Count(), list->m_nodes.Count());
    list->m_coverage.ResizeExact(list->m_coverage.Count(), list->m_coverage.Count());
    list->m_vertices.ResizeExact(list->m_vertices.Count(), list->m_vertices.Count());
}

// Replaces the bytes of all zones at once; the offsets passed to ZoneAdd for stored coverage index
// this data. Coverage computed later is appended behind it.
void ZoneSetCoverageBytes(ZoneList *list, uint32_t bytes, const uint8_t *data) {
    list->m_coverage.Clear();
    list->m_coverage.AddRange(data, bytes);
}

const uint8_t *ZoneGetCoverageBytes(const ZoneList *list, uint32_t *bytes) {
    *bytes = list->m_coverage.Count();
    return list->m_coverage.Ptr();
}

const MathVec2 *ZoneGetVertices(const ZoneList *list, uint32_t *count) {
    *count = list->m_vertices.Count();
    return list->m_vertices.Ptr();
}

// Needs at least one vertex, as the first one seeds all four sides; ZoneAdd has made sure of
// three.
ZoneRect ZoneBounds(uint32_t vertexCount, const MathVec2 *vertices) {
    ASSERTMSG(vertexCount, "vertexCount");
    ZoneRect r{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (uint32_t i = 1; i < vertexCount; ++i) {
        r.x0 = std::fmin(r.x0, vertices[i].x);
        r.y0 = std::fmin(r.y0, vertices[i].y);
        r.x1 = std::fmax(r.x1, vertices[i].x);
        r.y1 = std::fmax(r.y1, vertices[i].y);
    }
    return r;
}

// Reads one square's 2-bit value; beyond the box it is outside. In a box 8 wide a row is 2 bytes,
// so square (4, 2) of a box at the origin is the top two bits of byte 5 after the zone's offset.
uint32_t ZoneGetCoverage(const ZoneList *list, const IZones::Zone *zone, int32_t sx, int32_t sy) {
    const ZoneBox &b = zone->box;
    if (sx < b.x0 || sx >= b.x1 || sy < b.y0 || sy >= b.y1)
        return ZONE_COVER_OUTSIDE;
    uint64_t rowBytes = uint64_t(int64_t(b.x1) - b.x0) / 4;
    // Worked out in 64 bits so that a large stored offset cannot wrap round and pass the check
    // below.
    uint64_t at = zone->coverageOffset + uint64_t(sy - b.y0) * rowBytes + uint64_t(sx - b.x0) / 4;
    // A stored offset and box need not match the bytes loaded; squares past the end count as
    // outside.
    if (at >= list->m_coverage.Count())
        return ZONE_COVER_OUTSIDE;
    return (list->m_coverage.Ptr()[at] >> (6 - 2 * ((sx - b.x0) % 4))) & 3;
}
