// The sample world's world map, drawn by code in map units (x right, y
// down) and cut into the world's parchment and chunk tiles.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "const/constmission.h"
#include "ksworld/demoworld.h"

namespace {

constexpr float WORLD_UNITS_PER_MAP_UNIT = 96;  // as the world map places a map's points
constexpr uint32_t PARCHMENT_TEXELS = 256;
constexpr uint32_t CHUNK_TEXELS = 256;
constexpr float CHUNK_UNITS = 512;
constexpr uint32_t SATELLITE_UNITS = 8;
constexpr float ROAD_HALF_WIDTH = 2.5f;
constexpr float MARK_HALF = 7;
constexpr float OUTPOST_FEATHER = 8;

struct Point {
    float x, y;
};

struct Rgb {
    float r, g, b;
};

uint32_t Pack(Rgb c) {
    const auto v = [](float f) { return uint32_t(std::clamp(f, 0.0f, 255.0f)); };
    return 0xFF000000u | v(c.r) << 16 | v(c.g) << 8 | v(c.b);
}

Rgb Unpack(uint32_t c) {
    return {float(c >> 16 & 0xFF), float(c >> 8 & 0xFF), float(c & 0xFF)};
}

Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Smooth value noise in [0, 1] with a lattice of `cell` map units.
float Noise(float x, float y, float cell, uint32_t seed) {
    const auto hash = [seed](int32_t i, int32_t j) {
        uint32_t h = uint32_t(i) * 0x8DA6B343u ^ uint32_t(j) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
        h ^= h >> 13;
        h *= 0x5BD1E995u;
        h ^= h >> 15;
        return float(h & 0xFFFF) / 65535.0f;
    };
    const float fx = x / cell, fy = y / cell;
    const auto i = int32_t(std::floor(fx)), j = int32_t(std::floor(fy));
    const float tx = fx - float(i), ty = fy - float(j);
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float top = hash(i, j) + (hash(i + 1, j) - hash(i, j)) * sx;
    const float bottom = hash(i, j + 1) + (hash(i + 1, j + 1) - hash(i, j + 1)) * sx;
    return top + (bottom - top) * sy;
}

float SegmentDistance(Point p, Point a, Point b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

ConstRect PlaceRect(uint32_t mission) {
    return ConstMissionGetClientData(mission).mapRect;
}

Point Centre(const ConstRect &r) {
    return {float(r.left + r.right) / 2, float(r.top + r.bottom) / 2};
}

// The land's shape around the two places.
struct Land {
    ConstRect outpost, landing;
    Point outpostAt, landingAt;
    Point bay, mere;
    float width, height;
};

Land TheLand() {
    Land l;
    l.outpost = PlaceRect(DEMO_WORLD_MAP);
    l.landing = PlaceRect(DEMO_WORLD_SECOND_MAP);
    l.outpostAt = Centre(l.outpost);
    l.landingAt = Centre(l.landing);
    // The bay opens south-west of the landing, which stands on its shore.
    l.bay = {l.landingAt.x - 80, l.landingAt.y + 90};
    // The mere lies north-east of the outpost, past its map's own lake.
    l.mere = {l.outpostAt.x + 80, l.outpostAt.y - 80};
    const ConstWorld &w = ConstWorldGetData(ConstMissionGetClientData(DEMO_WORLD_MAP).world);
    l.width = float(w.width);
    l.height = float(w.height);
    return l;
}

const Land &TheLandOnce() {
    static const Land s_land = TheLand();
    return s_land;
}

// Below zero at sea, rising inland.
float Coast(const Land &l, Point p) {
    const float wobble = 24 * (Noise(p.x, p.y, 90, 1) - 0.5f);
    const float west = p.x - (l.width * 0.12f + 30 * std::sin(p.y / 97));
    const float south = (l.height * 0.88f + 30 * std::sin(p.x / 113)) - p.y;
    const float bay = std::hypot(p.x - l.bay.x, p.y - l.bay.y) - (110 + 14 * std::sin(3 * std::atan2(p.y - l.bay.y, p.x - l.bay.x)));
    // The bay's mouth opens to the sea in the south-west.
    const float mouth = SegmentDistance(p, l.bay, {l.bay.x - 300, l.bay.y + 300}) - 70;
    return std::min({west, south, bay, mouth}) + wobble;
}

// The roads: the outpost to the landing, north to the hills and east.
constexpr uint32_t ROAD_POINTS = 4;
struct Road {
    Point points[ROAD_POINTS];
};

float RoadDistance(const Land &l, Point p) {
    const Point o = l.outpostAt, a = l.landingAt;
    const Road roads[] = {
        {{o, {o.x - 60, o.y + 90}, {a.x + 70, a.y - 40}, a}},
        {{o, {o.x + 10, o.y - 140}, {o.x - 30, o.y - 300}, {o.x - 20, o.y - 460}}},
        {{o, {o.x + 150, o.y + 20}, {o.x + 380, o.y - 10}, {l.width, o.y + 60}}},
    };
    float best = 1e9f;
    for (const Road &r : roads)
        for (uint32_t i = 0; i + 1 < ROAD_POINTS; ++i)
            best = std::min(best, SegmentDistance(p, r.points[i], r.points[i + 1]));
    return best;
}

// A place's mark: a walled square with a red roof for the outpost, a
// round landing stage of planks for the landing.
bool Mark(const Land &l, Point p, Rgb *out) {
    const float ox = std::fabs(p.x - l.outpostAt.x), oy = std::fabs(p.y - l.outpostAt.y);
    if (std::max(ox, oy) < MARK_HALF) {
        *out = std::max(ox, oy) > MARK_HALF - 2 ? Rgb{70, 50, 36} : Rgb{178, 52, 40};
        return true;
    }
    const float d = std::hypot(p.x - l.landingAt.x, p.y - l.landingAt.y);
    if (d < MARK_HALF) {
        *out = d > MARK_HALF - 2 ? Rgb{70, 50, 36} : Rgb{196, 150, 90};
        return true;
    }
    return false;
}

Rgb Country(const Land &l, Point p);

Rgb Ground(const Land &l, Point p) {
    const Rgb road{150, 108, 60};
    Rgb c;
    if (Mark(l, p, &c))
        return c;
    // The outpost's own square is its map, as the map picture shows it,
    // blending into the land around it over its outer few units.
    const float edge = std::min({p.x - float(l.outpost.left), float(l.outpost.right) - p.x, p.y - float(l.outpost.top),
                                 float(l.outpost.bottom) - p.y});
    if (edge > 0) {
        const float half = float(l.outpost.right - l.outpost.left) * WORLD_UNITS_PER_MAP_UNIT / 2;
        const float wx = (p.x - float(l.outpost.left)) * WORLD_UNITS_PER_MAP_UNIT - half;
        const float wy = half - (p.y - float(l.outpost.top)) * WORLD_UNITS_PER_MAP_UNIT;
        // The roads end at the outpost's gates.
        const float gate = std::max(std::fabs(p.x - l.outpostAt.x), std::fabs(p.y - l.outpostAt.y));
        if (RoadDistance(l, p) < ROAD_HALF_WIDTH && gate > 2 * MARK_HALF)
            return road;
        const Rgb own = Unpack(DemoWorldGroundColour(wx, wy));
        return Mix(Country(l, p), own, std::clamp(edge / OUTPOST_FEATHER, 0.0f, 1.0f));
    }
    return Country(l, p);
}

// The land around the places.
Rgb Country(const Land &l, Point p) {
    const Rgb deep{24, 58, 118}, shallow{52, 104, 164}, sand{204, 186, 128}, grass{78, 140, 58},
        meadow{112, 160, 70}, wood{34, 88, 40}, rock{128, 114, 96}, marsh{104, 122, 72}, road{150, 108, 60};
    const float coast = Coast(l, p);
    if (coast < 0)
        return Mix(shallow, deep, std::clamp(-coast / 60, 0.0f, 1.0f));
    const float mere = std::hypot(p.x - l.mere.x, p.y - l.mere.y) - (38 + 10 * Noise(p.x, p.y, 30, 2));
    if (mere < 0)
        return Mix(shallow, deep, std::clamp(-mere / 25, 0.0f, 1.0f));
    if (RoadDistance(l, p) < ROAD_HALF_WIDTH)
        return road;
    if (coast < 10 || mere < 5)
        return sand;
    // Salt marsh around the landing: reeds with pools.
    const float marshReach = 90 - std::hypot(p.x - l.landingAt.x, p.y - l.landingAt.y);
    if (marshReach > 0) {
        if (Noise(p.x, p.y, 9, 3) > 0.72f)
            return shallow;
        return Mix(marsh, grass, 0.3f * Noise(p.x, p.y, 20, 4));
    }
    // Hills rise to the north.
    const float hill = Noise(p.x, p.y, 70, 5) * 0.6f + std::clamp((l.height * 0.3f - p.y) / (l.height * 0.3f), 0.0f, 1.0f);
    if (hill > 0.95f)
        return Mix(rock, Rgb{232, 232, 236}, std::clamp((hill - 1.25f) * 3, 0.0f, 1.0f));
    if (Noise(p.x, p.y, 38, 6) > 0.7f)
        return Mix(wood, grass, 0.25f * Noise(p.x, p.y, 8, 7));
    return Mix(grass, meadow, Noise(p.x, p.y, 40, 8));
}

uint32_t FileIdOf(const char16_t *path) {
    const uint32_t id = path ? ExtractArchiveFileId(path, nullptr) : 0;
    ASSERTMSG(id, "a world-map tile in the archive");
    return id;
}

}  // namespace

uint32_t DemoWorldMapColour(float x, float y) {
    return Pack(Ground(TheLandOnce(), {x, y}));
}

uint32_t DemoWorldMapParchmentColour(float x, float y) {
    const Rgb paper{226, 206, 160};
    return Pack(Mix(Unpack(DemoWorldMapColour(x, y)), paper, 0.35f));
}

std::vector<DemoWorldFile> DemoWorldMapFiles() {
    const uint32_t world = ConstMissionGetClientData(DEMO_WORLD_MAP).world;
    const ConstWorld &w = ConstWorldGetData(world);
    std::vector<DemoWorldFile> files;
    // Parchment tiles share their border texel with the next tile: each
    // spans (tileSize - 1) of the world's texels, its texture coordinates
    // running from half a tileSize texel inside one edge to the other.
    const float perTexel = float(w.chunkCX) * CHUNK_UNITS / (float(w.parchmentCX) * float(w.tileSize));
    const float span = perTexel * float(w.tileSize - 1);
    const float u0 = 0.5f / float(w.tileSize);
    const auto along = [&](uint32_t tile, uint32_t texel) {
        return span * (float(tile) + ((float(texel) + 0.5f) / float(PARCHMENT_TEXELS) - u0) / (1 - 2 * u0));
    };
    for (uint32_t ty = 0; ty < w.parchmentCY; ++ty)
        for (uint32_t tx = 0; tx < w.parchmentCX; ++tx)
            files.push_back({FileIdOf(ConstWorldMapGetParchmentFile(world, {tx, ty})),
                             DemoWorldDds(PARCHMENT_TEXELS, [&](uint32_t x, uint32_t y) {
                                 return DemoWorldMapParchmentColour(along(tx, x), along(ty, y));
                             })});
    // Chunks: 512 map units each, their texels' centres.
    for (uint32_t cy = 0; cy < w.chunkCY; ++cy)
        for (uint32_t cx = 0; cx < w.chunkCX; ++cx) {
            if (const char16_t *path = ConstWorldMapGetChunkFile(world, {cx, cy})) {
                const float step = CHUNK_UNITS / float(CHUNK_TEXELS);
                files.push_back({FileIdOf(path), DemoWorldDds(CHUNK_TEXELS, [&](uint32_t x, uint32_t y) {
                                     return DemoWorldMapColour(CHUNK_UNITS * float(cx) + step * (float(x) + 0.5f),
                                                               CHUNK_UNITS * float(cy) + step * (float(y) + 0.5f));
                                 })});
            }
        }
    // Satellite tiles: 8 map units a texel. A tile edge of no power of two
    // (192 texels on three chunks) fills the corner of the next power of
    // two, its last row and column repeated beyond, as the client reads it.
    const uint32_t satellite = w.satelliteCX ? w.chunkCX * uint32_t(CHUNK_UNITS) / SATELLITE_UNITS / w.satelliteCX : 0;
    uint32_t satelliteTexels = 4;
    while (satelliteTexels < satellite)
        satelliteTexels *= 2;
    for (uint32_t ty = 0; ty < w.satelliteCY && satellite; ++ty)
        for (uint32_t tx = 0; tx < w.satelliteCX; ++tx)
            if (const char16_t *path = ConstWorldMapGetSatelliteFile(world, {tx, ty}))
                files.push_back({FileIdOf(path), DemoWorldDds(satelliteTexels, [&](uint32_t x, uint32_t y) {
                                     const float u = float(tx * satellite + std::min(x, satellite - 1)) + 0.5f;
                                     const float v = float(ty * satellite + std::min(y, satellite - 1)) + 0.5f;
                                     return DemoWorldMapColour(float(SATELLITE_UNITS) * u, float(SATELLITE_UNITS) * v);
                                 })});
    return files;
}

std::vector<DemoWorldFile> DemoWorldPreviewFiles() {
    std::vector<DemoWorldFile> files;
    const float step = DEMO_WORLD_PREVIEW_UNITS / float(DEMO_WORLD_PREVIEW_SIDE);
    for (const uint32_t place : {DEMO_WORLD_MAP, DEMO_WORLD_SECOND_MAP, DEMO_WORLD_MISSION}) {
        const ConstMission &m = ConstMissionGetClientData(place);
        ASSERTMSG(m.previewFileId, "a preview picture of the sample place");
        const float x0 = float(m.mapX) - DEMO_WORLD_PREVIEW_UNITS / 2, y0 = float(m.mapY) - DEMO_WORLD_PREVIEW_UNITS / 2;
        files.push_back({m.previewFileId, DemoWorldDds(DEMO_WORLD_PREVIEW_SIDE, [&](uint32_t x, uint32_t y) {
                             return DemoWorldMapColour(x0 + step * (float(x) + 0.5f), y0 + step * (float(y) + 0.5f));
                         })});
    }
    return files;
}
