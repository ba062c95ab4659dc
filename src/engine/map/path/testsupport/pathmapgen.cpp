/*
 * Lays out a test map on a grid of slots and turns the layout into loaded terrain, prop and
 * collision objects. PathGenMake shuffles the slots that lie clear of the start points, then deals
 * them out in a fixed order to props, plateaus, lakes and walls, so a shortage hits the walls
 * first. Each feature is written as a bloated chunk and read back through the element's own
 * importer. The terrain is sampled from PathGenHeight, which reads the plateau and lake centres
 * stored in the map, so both lists must be complete before that step. One random stream drives
 * every choice, so adding or reordering a draw changes the rest of the layout.
 */
#include "engine/map/path/testsupport/pathmapgen.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlrand.h"
#include "engine/map/mapint.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/write/trnwrite.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/map/testsupport/mapwrite.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float SLOT = 1536.0f;  // features sit one to a slot of 16 × 16 cells
// Features must stay within 768 of their slot's centre to keep clear of the neighbours. The
// plateau and lake radii do, and so does the largest footprint: 150 of shift plus a half-diagonal
// of about 566 makes 716.
constexpr float PLATEAU_RADIUS = 500.0f;
constexpr float PLATEAU_RISE = 400.0f;
constexpr float LAKE_RADIUS = 650.0f;
constexpr float LAKE_DEPTH = 420.0f;

constexpr uint32_t POINT_SEED = 0x1;
// The same bits as PROP_PATH_FOOTPRINT_END, and below it PROP_PATH_LINKED, in prapi.h; they must
// stay equal to those.
constexpr uint32_t POINT_BREAK = 0x2;
constexpr uint32_t POINT_PORTAL = 0x4;

float s_Dist(float x, float y, const MathVec2 &c) {
    return std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y));
}

// A random value in [lo, hi].
float s_Range(CRandom *r, float lo, float hi) {
    return lo + (hi - lo) * r->GetFloat();
}

// Whole coordinates keep the later corner sums exact in float, so edges shared by two planes match
// exactly.
MathVec2 s_Round(float x, float y) {
    return {std::nearbyint(x), std::nearbyint(y)};
}

// The corners of a square of half-size s turned by angle about c, closed.
std::vector<MathVec2> s_Square(const MathVec2 &c, float s, float angle) {
    const float co = std::cos(angle), si = std::sin(angle);
    // The order matters to PathGenMake: at angle 0 the first edge is the one with the highest y
    // and the third is the one opposite. Half-size 300 about the origin gives (-300, 300), (300,
    // 300), (300, -300), (-300, -300).
    const float corners[4][2] = {{-s, s}, {s, s}, {s, -s}, {-s, -s}};
    std::vector<MathVec2> out;
    for (const auto &k : corners)
        out.push_back(s_Round(c.x + co * k[0] - si * k[1], c.y + si * k[0] + co * k[1]));
    out.push_back(out[0]);
    return out;
}

PropPathPoint s_Point(const MathVec2 &p, uint32_t plane, uint32_t flags = 0, uint16_t link = 0,
                      uint16_t linkedPlane = 0) {
    // With z pointing down, -200 puts the points of every plane but the ground above it.
    return PropPathPoint{p.x, p.y, plane ? -200.0f : 0.0f, plane, flags, link, linkedPlane};
}

// A closed outline; its first edge is a portal when link is not 0.
void s_Outline(std::vector<PropPathPoint> *out, const std::vector<MathVec2> &ring, uint32_t plane, uint16_t link,
               uint16_t linkedPlane) {
    for (size_t i = 0; i < ring.size(); ++i) {
        // The repeated first corner ends the ring, so the break goes there and not on the last
        // distinct corner.
        uint32_t flags = i + 1 == ring.size() ? POINT_BREAK : 0;
        if (!i && link)
            out->push_back(s_Point(ring[i], plane, flags | POINT_PORTAL, link, uint16_t(linkedPlane)));
        else
            out->push_back(s_Point(ring[i], plane, flags));
    }
}

}  // namespace

// The three objects are owned as raw pointers; one that was never made is still null and is
// skipped.
PathGenMap::~PathGenMap() {
    if (terrain)
        TerrainDestroy(terrain);
    if (props)
        PropsDestroy(props);
    if (collision)
        MapCollisionFree(collision);
}

float PathGenHeight(const PathGenOptions &options, const PathGenMap &map, float x, float y) {
    float h = -260.0f;
    // The waves add at most 210 either way, so open ground stays between -470 and -50.
    if (options.hills)
        h -= 150.0f * std::sin(x / 1500.0f) * std::cos(y / 1300.0f) + 60.0f * std::sin((x + y) / 700.0f);
    for (const MathVec2 &c : map.plateauCentres)
        if (s_Dist(x, y, c) < PLATEAU_RADIUS)
            h -= PLATEAU_RISE;
    for (const MathVec2 &c : map.lakeCentres) {
        const float d = s_Dist(x, y, c) / LAKE_RADIUS;
        // Positive is deeper. The bowl fades to nothing at its rim, so it leaves no cliff: halfway
        // out, d is 0.5 and the ground sinks by 420 * 0.75 = 315.
        if (d < 1.0f)
            h += LAKE_DEPTH * (1.0f - d * d);
    }
    return h;
}

std::unique_ptr<PathGenMap> PathGenMake(const PathGenOptions &options) {
    ASSERT(options.cells >= 32 && options.cells % 32 == 0);
    auto map = std::make_unique<PathGenMap>();
    // A cell is 96 units wide, so half a side is 48 per cell; 64 cells give a rect from -3072 to
    // 3072.
    const float half = float(options.cells) * 48.0f;
    map->rect = {-half, -half, half, half};

    map->startPoints.push_back({10.0f, -10.0f});
    if (options.cells >= 256)
        for (const float k : {-0.5f, 0.5f})
            map->startPoints.push_back({k * half, -k * half});

    // Slots away from every start point, in a shuffled order.
    CRandom random(options.seed);
    // 64 cells make 4 slots a side, with centres at -2304, -768, 768 and 2304.
    const uint32_t slotsPerSide = options.cells / 16;
    std::vector<MathVec2> slots;
    for (uint32_t j = 0; j < slotsPerSide; ++j)
        for (uint32_t i = 0; i < slotsPerSide; ++i) {
            const MathVec2 c{-half + SLOT * (float(i) + 0.5f), half - SLOT * (float(j) + 0.5f)};
            bool free = true;
            // The first start point lies near the corner shared by the four middle slots, whose
            // centres are at most about 1100 away, so all four drop out. That leaves 12 of 16
            // slots at 64 cells, and none at 32 cells, where the map gets no features.
            for (const MathVec2 &s : map->startPoints)
                free = free && s_Dist(c.x, c.y, s) > 1200.0f;
            if (free)
                slots.push_back(c);
        }
    // Fisher-Yates shuffle: each step swaps the last unsettled slot with one at or before it.
    for (size_t i = slots.size(); i > 1; --i)
        std::swap(slots[i - 1], slots[random.Next() % i]);
    size_t nextSlot = 0;
    auto takeSlot = [&](MathVec2 *c) {
        // Slots are handed out once each; when they run out the caller gets fewer features than
        // the options ask for.
        if (nextSlot == slots.size())
            return false;
        *c = slots[nextSlot++];
        return true;
    };

    // Props: a footprint on the ground; every other one a platform whose top
    // is a walkable plane reached through its footprint's first edge, and
    // every fourth one a second storey beyond the platform's third edge.
    std::vector<PropPathPoint> ground, planes;
    std::vector<MapwBloatedProp> records;
    // Link numbers start at 1 because s_Outline takes 0 to mean no portal.
    uint16_t link = 1;
    uint32_t plane = 0;
    map->planeCentres.push_back({0, 0});
    for (uint32_t k = 0; k < options.props; ++k) {
        MathVec2 c;
        if (!takeSlot(&c))
            break;
        c.x = std::nearbyint(c.x + s_Range(&random, -150, 150));
        c.y = std::nearbyint(c.y + s_Range(&random, -150, 150));
        const float size = s_Range(&random, 200, 400);
        // Every third prop stays square to the axes, which gives exactly horizontal and vertical
        // edges beside the slanted ones. It also makes one random draw fewer.
        const float angle = k % 3 ? s_Range(&random, 0, 1.5f) : 0.0f;
        const std::vector<MathVec2> ring = s_Square(c, size, angle);
        MapwBloatedProp record;
        record.position[0] = c.x;
        record.position[1] = c.y;
        records.push_back(record);
        if (k % 2) {
            s_Outline(&ground, ring, 0, 0, 0);
            continue;
        }
        const uint32_t top = ++plane;
        const uint16_t toTop = link++;
        // The ground and the platform carry the same link number on the same edge, each naming the
        // other's plane, which is what pairs the two sides.
        s_Outline(&ground, ring, 0, toTop, uint16_t(top));
        map->portalPoints.push_back({ring[0].x, ring[0].y});
        map->portalPoints.push_back({ring[1].x, ring[1].y});
        // Plane 0 is the ground, so a filler entry keeps the table indexed by plane. Five props
        // give 0, 0, 0, 2, 4, 4: planes 1 and 2 belong to prop 0, plane 3 to prop 2, and planes 4
        // and 5 to prop 4.
        if (map->planeTable.empty())
            map->planeTable.push_back(0);
        map->planeTable.push_back(uint16_t(k));
        map->planeCentres.push_back(c);
        // Only even k gets here, so this takes 2, 6, 10 and so on, the platforms without a second
        // storey.
        if (k % 4) {
            s_Outline(&planes, ring, top, toTop, 0);
            planes.push_back(s_Point(c, top, POINT_SEED));
            continue;
        }
        // A second storey beyond the platform's third edge, reached across it.
        const uint32_t upper = ++plane;
        const uint16_t toUpper = link++;
        // Written out by hand because s_Outline can mark only the first edge, and this ring has
        // portals on its first and third.
        planes.push_back(s_Point(ring[0], top, POINT_PORTAL, toTop, 0));
        planes.push_back(s_Point(ring[1], top));
        planes.push_back(s_Point(ring[2], top, POINT_PORTAL, toUpper, uint16_t(upper)));
        planes.push_back(s_Point(ring[3], top));
        planes.push_back(s_Point(ring[4], top, POINT_BREAK));
        planes.push_back(s_Point(c, top, POINT_SEED));
        // The platform's side vector, pointing away from its first edge. For half-size 300 about
        // the origin at angle 0 it is (0, -600), so the upper storey spans y -300 to -900 and its
        // centre comes out at (0, -600).
        const MathVec2 out{ring[2].x - ring[1].x, ring[2].y - ring[1].y};
        // Starting with ring[3] then ring[2] makes the shared edge the first one, where s_Outline
        // puts the portal, and keeps the same winding as the platform.
        const std::vector<MathVec2> beyond = {ring[3], ring[2], {ring[2].x + out.x, ring[2].y + out.y},
                                              {ring[3].x + out.x, ring[3].y + out.y}, ring[3]};
        s_Outline(&planes, beyond, upper, toUpper, uint16_t(top));
        const MathVec2 centre{(ring[2].x + ring[3].x + out.x) * 0.5f, (ring[2].y + ring[3].y + out.y) * 0.5f};
        planes.push_back(s_Point(centre, upper, POINT_SEED));
        map->planeCentres.push_back(centre);
        map->planeTable.push_back(uint16_t(k));
    }
    map->pathPoints = ground;
    map->pathPoints.insert(map->pathPoints.end(), planes.begin(), planes.end());

    for (uint32_t k = 0; k < options.plateaus; ++k) {
        MathVec2 c;
        if (takeSlot(&c))
            map->plateauCentres.push_back(c);
    }
    for (uint32_t k = 0; k < options.lakes; ++k) {
        MathVec2 c;
        if (takeSlot(&c))
            map->lakeCentres.push_back(c);
    }

    // Collision outlines: zigzag walls (the first with a one-way gate on its
    // middle edge) and closed pens nobody starts in.
    std::vector<std::vector<MapwCollisionVertex>> shapes;
    for (uint32_t k = 0; k < options.walls; ++k) {
        MathVec2 c;
        if (!takeSlot(&c))
            break;
        // Slot centres are odd multiples of 768, so the conversion loses nothing.
        const auto cx = int32_t(c.x), cy = int32_t(c.y);
        if (k % 2) {
            shapes.push_back({{cx - 500, cy + 500, 0},
                              {cx + 500, cy + 500, 0},
                              {cx + 500, cy - 500, 0},
                              {cx - 500, cy - 500, 0},
                              {cx - 500, cy + 500, 0}});
        } else {
            shapes.push_back({{cx - 600, cy - 300, 0},
                              {cx - 200, cy + 300, uint8_t(k ? 0 : 1)},
                              {cx + 200, cy - 300, 0},
                              {cx + 600, cy + 300, 0}});
        }
    }
    const MapwBytes collision = MapwCollisionChunk(shapes);
    map->collision = MapCollisionImport(uint32_t(collision.size()), collision.data(), true);
    ASSERT(map->collision);

    const PathGenMap &m = *map;
    // Heights come from the same function tests can call, so the terrain and PathGenHeight agree
    // on the layout.
    const TrnTestTerrain t = TrnTestTerrainFor(m.rect.x0, m.rect.y0, m.rect.x1, m.rect.y1,
                                               [&](float x, float y) { return PathGenHeight(options, m, x, y); });
    const std::vector<uint8_t> terrain = TrnTestWriteBloated(t);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    map->terrain = TerrainCreate(map->rect, 0, uint32_t(terrain.size()), terrain.data(), u"", &progress);
    ASSERT(map->terrain);

    MapwPropsTail tail;
    const MapwBytes props = MapwPropsBloated(records, tail, map->pathPoints, map->planeTable, map->portalPoints);
    const std::u16string deps = MapwDepNames({u"prop.mdl"});
    // The last argument is keepPathing; the path build needs the outlines kept.
    map->props = PropsImport(map->rect, uint32_t(props.size()), props.data(), deps.c_str(), 1);
    ASSERT(map->props);
    return map;
}
