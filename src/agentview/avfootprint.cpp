/*
 * Lays footprints on the terrain and keeps a separate grid of spots where feet have been.
 * AvFootprintAdd turns a step into a textured quad, cuts it along the terrain's grid lines so that
 * it follows the ground, and stores the pieces in a map chunk whose vertices are reused oldest
 * first. Chunks sit both in a hash map and in a recency list, which decides which one goes when
 * there are too many. AvFootprintCollect hands out the models around the view point.
 * AvFootprintInit has to run first, as no print is added without its material, and it sizes the
 * spot grid from the loaded map.
 */
#include "agentview/avfootprint.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "agentview/avprefs.h"
#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlrand.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"

MathVec3 AvGroundPoint(float x, float y, uint32_t plane) {
    return {x, y, MapGetAltitude(MapPoint{x, y, plane}, 0)};
}

// Up is negative z here, as the fallback normal (0, 0, -1) in AvFootprintAdd shows, so subtracting
// 1 lifts the point one unit off the terrain and keeps a print from lying in the same plane as the
// ground.
MathVec3 AvTerrainPoint(float x, float y) {
    return {x, y, MapGetTerrainAltitude(MathVec2{x, y}, 0) - 1.0f};
}

namespace {

constexpr uint32_t CAPS_METRIC = 19;
constexpr uint32_t CAPS_BUMP_MASK = 0x808200;
constexpr uint32_t CAPS_BUMP = 0x808000;
constexpr uint32_t TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL;
constexpr uint32_t LAYER_OP = 14;
constexpr uint32_t LAYER_FLAGS = 384;
constexpr uint32_t MATERIAL_FLAGS = 64;
constexpr uint32_t MATERIAL_SORT = 4;
constexpr uint32_t CATEGORY = 2;
constexpr float SPOT_NEAR_SQUARED = FOOTPRINT_SPOT_CELL * FOOTPRINT_SPOT_CELL;  // 1327104
// The largest value of a six-bit field, in which offsets within a spot cell are stored.
constexpr float SPOT_STEPS = 63.0f;

// Bump strength and texture row by surface kind / 4 with normal mapping.
constexpr float BUMP_STRENGTH[13] = {0.0f, 1.0f, 1.0f, 4.0f, 4.0f, 1.0f, 0.1f, 4.0f, 1.0f, 1.0f, 2.0f, 0.15f, 4.0f};
constexpr uint8_t BUMP_ROW[13] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

struct Vertex {
    float x, y, z, u, v;
};
using Polygon = std::vector<uint32_t>;
// A vertical plane, so a line seen from above. The normal need not have unit length: s_Split uses
// the sign and the ratio of distances, and the length just scales how wide the epsilon band is.
struct Plane {
    float a, b, d;  // a x + b y - d
};

// Owns the chunks. Each one here is also linked in s_recency, and s_DeleteChunk must take it out
// of both.
std::unordered_map<uint64_t, AvFootprintChunk *> s_chunks;
// Most recently used at the head; the tail is deleted when room is needed.
TList<AvFootprintChunk> s_recency(LIST_LINK_OFFSET(AvFootprintChunk, recency));
HGrMaterial s_material = nullptr;
bool s_bumped = false;
bool s_hasPrevious = false;
float s_previous[2] = {};
// Scratch buffers for the footprint being built. s_polygons and s_indices refer to s_vertices by
// position, so the three are cleared together.
std::vector<Vertex> s_vertices;
std::vector<uint16_t> s_indices;
std::vector<Polygon> s_polygons;
// Row by row, one value per cell; 0 means that the cell has no spot yet.
std::vector<uint16_t> s_spots;
uint32_t s_spotSize[2] = {};
MapRect s_spotRect{};

// The casts to 32 bits stop a negative y from spreading its sign into the upper half, where it
// would wipe out x: (1, -1) gives 0x00000001FFFFFFFF.
uint64_t s_Key(int32_t x, int32_t y) {
    return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
}

// Floor instead of plain truncation, or positions just either side of 0 would share chunk 0.
int32_t s_ChunkCoord(float v) {
    return int32_t(std::floor(v / FOOTPRINT_CHUNK));
}

void s_DeleteChunk(AvFootprintChunk *c) {
    s_chunks.erase(s_Key(c->x, c->y));
    s_recency.UnlinkNode(c);
    HandleCloseSafe(HandleToRec(c->model));
    HandleCloseSafe(HandleToRec(c->vertexSet));
    delete c;
}

// Finds or creates the chunk at a position and moves it to the head of the recency list. The
// returned pointer is good until a later call evicts that chunk.
AvFootprintChunk *s_Chunk(float x, float y) {
    const int32_t cx = s_ChunkCoord(x), cy = s_ChunkCoord(y);
    auto it = s_chunks.find(s_Key(cx, cy));
    AvFootprintChunk *c = it == s_chunks.end() ? nullptr : it->second;
    if (!c) {
        // Makes room before the new chunk is linked, so the one deleted is the least recently used
        // of the old ones.
        if (s_chunks.size() >= FOOTPRINT_CHUNKS_MAX)
            s_DeleteChunk(s_recency.Tail());
        c = new AvFootprintChunk();
        c->x = cx;
        c->y = cy;
        // An empty range, which the first footprint's min and max replace.
        c->zMin = HUGE_VALF;
        c->zMax = -HUGE_VALF;
        // The vertex format is fixed when the chunk is made and has to agree with the number of
        // floats AvFootprintAdd writes per vertex.
        c->vertexSet = GrDynasetCreate(s_bumped ? FOOTPRINT_FVF_BUMPED : FOOTPRINT_FVF, 0);
        HandleRec *geometry = HandleToRec(c->vertexSet);
        c->model = GrModelCreate(1, &geometry, &s_material, nullptr, nullptr);
        if (c->model) {
            // The vertices are already in map coordinates, so the model is set up under an
            // identity world transform; push and pop leave the caller's transform as it was.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(c->model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrModelSetCategory(c->model, CATEGORY);
        }
        s_chunks.emplace(s_Key(cx, cy), c);
        s_recency.LinkHead(c);
    } else {
        s_recency.UnlinkNode(c);
        s_recency.LinkHead(c);
    }
    return c;
}

MathVec3 s_Cross(const MathVec3 &a, const MathVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

MathVec3 s_Unit(const MathVec3 &v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by 0.
    return len > 0 ? MathVec3{v.x / len, v.y / len, v.z / len} : v;
}

float s_Distance(const Plane &p, const Vertex &v) {
    return p.a * v.x + p.b * v.y - p.d;
}

// Cuts every polygon by the plane: the front half replaces it and the back
// half joins the list.
void s_Split(const Plane &plane) {
    // Fixed before the loop, so that the back halves added on the way are not tested against the
    // same plane again.
    const size_t count = s_polygons.size();
    for (size_t k = 0; k < count; ++k) {
        const Polygon poly = s_polygons[k];
        bool front = false, back = false;
        std::vector<float> d(poly.size());
        for (size_t i = 0; i < poly.size(); ++i) {
            d[i] = s_Distance(plane, s_vertices[poly[i]]);
            front = front || d[i] > FOOTPRINT_SPLIT_EPSILON;
            back = back || d[i] < -FOOTPRINT_SPLIT_EPSILON;
        }
        // A polygon that merely touches the plane within the epsilon stays whole, which avoids
        // sliver pieces.
        if (!front || !back)
            continue;
        Polygon f, b;
        for (size_t i = 0; i < poly.size(); ++i) {
            const size_t j = (i + 1) % poly.size();
            const float d0 = d[i], d1 = d[j];
            // A corner on the plane belongs to both halves.
            const bool onPlane = d0 <= FOOTPRINT_SPLIT_EPSILON && d0 >= -FOOTPRINT_SPLIT_EPSILON;
            if (onPlane || d0 > FOOTPRINT_SPLIT_EPSILON)
                f.push_back(poly[i]);
            if (onPlane || d0 < -FOOTPRINT_SPLIT_EPSILON)
                b.push_back(poly[i]);
            if ((d0 > FOOTPRINT_SPLIT_EPSILON && d1 < -FOOTPRINT_SPLIT_EPSILON) ||
                (d0 < -FOOTPRINT_SPLIT_EPSILON && d1 > FOOTPRINT_SPLIT_EPSILON)) {
                // The share of the edge before the crossing: distances 3 and -1 give 0.75. The
                // signs differ, so the divisor is never 0.
                const float t = d0 / (d0 - d1);
                const Vertex &a = s_vertices[poly[i]], &c = s_vertices[poly[j]];
                // Complete before the push_back below, which may move s_vertices and leave a and c
                // dangling.
                Vertex n{a.x + (c.x - a.x) * t, a.y + (c.y - a.y) * t, 0, a.u + (c.u - a.u) * t,
                         a.v + (c.v - a.v) * t};
                // Height is sampled from the terrain, not interpolated along the edge; this is
                // what makes the print follow the ground.
                n.z = AvTerrainPoint(n.x, n.y).z;
                s_vertices.push_back(n);
                // The two halves share this vertex, but a neighbouring polygon cut at the same
                // point adds its own. The vertex count therefore grows faster than the number of
                // distinct points.
                const uint32_t index = uint32_t(s_vertices.size() - 1);
                f.push_back(index);
                b.push_back(index);
            }
        }
        s_polygons[k] = f;
        s_polygons.push_back(b);
    }
}

// Cuts the scratch polygons where the terrain bends: along grid columns, rows and the diagonals on
// which y - x is a whole number of cells. Lines that miss the print cost a test and change
// nothing.
void s_Cut(float minX, float minY, float maxX, float maxY) {
    const int32_t c0 = int32_t(std::floor(minX / FOOTPRINT_CELL)), c1 = int32_t(std::ceil(maxX / FOOTPRINT_CELL));
    const int32_t r0 = int32_t(std::floor(minY / FOOTPRINT_CELL)), r1 = int32_t(std::ceil(maxY / FOOTPRINT_CELL));
    if (c1 - c0 > 1 || r1 - r0 > 1) {
        for (int32_t k = c0; k <= c1; ++k)
            s_Split(Plane{1, 0, float(k) * FOOTPRINT_CELL});
        for (int32_t k = r0; k <= r1; ++k)
            s_Split(Plane{0, 1, float(k) * FOOTPRINT_CELL});
        // y - x is smallest at the corner with the lowest y and highest x, and largest at the
        // opposite one, so this range covers the box.
        const int32_t m0 = int32_t(std::floor((minY - maxX) / FOOTPRINT_CELL));
        const int32_t m1 = int32_t(std::ceil((maxY - minX) / FOOTPRINT_CELL));
        for (int32_t m = m0; m <= m1; ++m)
            s_Split(Plane{-1, 1, float(m) * FOOTPRINT_CELL});
    } else {
        // Inside a single cell just its own diagonal can cross the print. For column 5 and row 7
        // that is y - x = 2 cells, through corners (5, 7) and (6, 8).
        s_Split(Plane{-1, 1, float(r0 - c0) * FOOTPRINT_CELL});
    }
}

// Writes the new vertices and indices into the chunk, over its oldest
// footprints once it is full. False when they cannot fit at all.
bool s_Store(AvFootprintChunk *c, const std::vector<float> &vertices, uint32_t floats) {
    const uint32_t n = uint32_t(vertices.size() / floats);
    // Appending keeps the oldest footprint at the write position.
    if (c->vertexCount + n <= FOOTPRINT_CHUNK_VERTICES && c->freeAhead == 0 && c->vertexIndex == 0) {
        // s_indices counts from the footprint's own first vertex, so it is moved to where the
        // vertices are appended.
        for (uint16_t &i : s_indices)
            i = uint16_t(i + c->vertexCount);
        c->vertices.insert(c->vertices.end(), vertices.begin(), vertices.end());
        c->vertexCount += n;
        c->indices.insert(c->indices.end(), s_indices.begin(), s_indices.end());
        return true;
    }
    // A giant's footprint may be cut into more pieces than the ring holds.
    if (n >= c->vertexCount)
        return false;
    uint32_t dropped = 0;
    // Footprints are dropped whole, so no remaining triangle uses an overwritten vertex. With n =
    // 6 and two oldest prints of 4 vertices each, both go, freeAhead becomes 8 and 2 are left over
    // after the write.
    while (c->freeAhead < n && !c->footprints.empty()) {
        c->freeAhead += c->footprints.front().vertexCount;
        dropped += c->footprints.front().indexCount;
        c->footprints.pop_front();
    }
    // Indices are kept in the same order as the footprints, so those of the oldest ones form the
    // front of the list.
    c->indices.erase(c->indices.begin(), c->indices.begin() + dropped);
    for (uint32_t k = 0; k < n; ++k) {
        ASSERTMSG(c->vertexIndex < c->vertexCount, "chunk->vertexIndex < chunk->vertexCount");
        std::copy(vertices.begin() + size_t(k) * floats, vertices.begin() + size_t(k + 1) * floats,
                  c->vertices.begin() + size_t(c->vertexIndex) * floats);
        if (++c->vertexIndex == c->vertexCount)
            c->vertexIndex = 0;
    }
    // Steps back from the write position to the start of this print. With 100 vertices, n = 6 and
    // the position now at 2, that is (2 + 100 - 6) % 100 = 96.
    const uint32_t first = (c->vertexIndex + c->vertexCount - n) % c->vertexCount;
    // Each index wraps by itself, since a print may run across the end of the buffer.
    for (uint16_t i : s_indices)
        c->indices.push_back(uint16_t((first + i) % c->vertexCount));
    c->freeAhead -= n;
    return true;
}

// Sends the whole chunk again, not just the new print. The bounds are the chunk's square in x and
// y and its gathered height range.
void s_Upload(AvFootprintChunk *c, uint32_t floats) {
    const uint32_t n = c->vertexCount;
    auto *out = static_cast<float *>(GrDynasetLockVertices(c->vertexSet, n));
    if (out)
        std::copy(c->vertices.begin(), c->vertices.begin() + size_t(n) * floats, out);
    const float min[3] = {float(c->x) * FOOTPRINT_CHUNK, float(c->y) * FOOTPRINT_CHUNK, c->zMin};
    const float max[3] = {float(c->x + 1) * FOOTPRINT_CHUNK, float(c->y + 1) * FOOTPRINT_CHUNK, c->zMax};
    GrDynasetUnlockVertices(c->vertexSet, min, max);
    GrDynasetSetIndices(c->vertexSet, uint32_t(c->indices.size()), c->indices.data());
}

// The low six bits hold x and the next six y, in 63rds of a cell. Column 2 with a low field of 21
// lies 2 + 21 / 63, or about 2.33, cells from the left edge.
void s_SpotDecode(uint32_t cx, uint32_t cy, uint16_t spot, float *x, float *y) {
    *x = s_spotRect.x0 + (float(cx) + float(spot & 63) / SPOT_STEPS) * FOOTPRINT_SPOT_CELL;
    *y = s_spotRect.y0 + (float(cy) + float((spot >> 6) & 63) / SPOT_STEPS) * FOOTPRINT_SPOT_CELL;
}

}  // namespace

void AvFootprintInit() {
    // Without a device the value is 0, which selects the plain texture and vertex format.
    const uint32_t caps = GrDeviceExists() ? GrDeviceGetMetric(nullptr, CAPS_METRIC) : 0;
    // Requires bits 0x800000 and 0x8000 to be set and 0x200 to be clear.
    s_bumped = (caps & CAPS_BUMP_MASK) == CAPS_BUMP;
    char16_t path[3];
    BuildArchiveFilePath(s_bumped ? FOOTPRINT_TEXTURE_BUMPED : FOOTPRINT_TEXTURE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    // Releases the material of an earlier call. If the texture then fails to load the material
    // stays null, and AvFootprintAdd does nothing.
    HandleCloseSafe(HandleToRec(s_material));
    s_material = nullptr;
    if (texture) {
        // The bumped art goes through the same one-stage material: its
        // normal-mapping program is not ours to ship.
        const uint32_t op = LAYER_OP, flags = LAYER_FLAGS;
        s_material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS, MATERIAL_SORT);
        HandleClose(HandleToRec(texture));
    }
    s_vertices.reserve(16);
    s_indices.reserve(16);
    s_polygons.reserve(16);
    s_hasPrevious = false;
    s_spots.clear();
    s_spotSize[0] = s_spotSize[1] = 0;
    if (MapIsLoaded()) {
        MapGetRect(&s_spotRect);
        // The extra cell takes points on the far edge: a map exactly 2 cells wide gets 3, because
        // x1 itself falls in column 2. The max keeps a negative width from reaching the unsigned
        // cast.
        s_spotSize[0] = uint32_t(std::max(0.0f, std::floor((s_spotRect.x1 - s_spotRect.x0) / FOOTPRINT_SPOT_CELL))) + 1;
        s_spotSize[1] = uint32_t(std::max(0.0f, std::floor((s_spotRect.y1 - s_spotRect.y0) / FOOTPRINT_SPOT_CELL))) + 1;
        s_spots.assign(size_t(s_spotSize[0]) * s_spotSize[1], 0);
    }
}

void AvFootprintShutdown() {
    s_vertices = {};
    s_indices = {};
    s_polygons = {};
    // s_DeleteChunk unlinks the head, so the loop moves on and ends with the map and list both
    // empty.
    while (AvFootprintChunk *c = s_recency.Head())
        s_DeleteChunk(c);
    HandleCloseSafe(HandleToRec(s_material));
    s_material = nullptr;
    s_hasPrevious = false;
    s_spots = {};
    s_spotSize[0] = s_spotSize[1] = 0;
}

// The cheap rejections come first and the chunk is fetched after the last of them, so a step that
// leaves no print cannot evict a chunk. Bit 0 of kind mirrors the print, and kinds below 2 use the
// right half of the texture.
void AvFootprintAdd(const MapPoint &point, const float foot[3], const float facing[2], float scale, uint32_t kind) {
    if (!MapIsLoaded() || !s_material || kind > 3)
        return;
    MapRect rect;
    MapGetRect(&rect);
    const float reach = FOOTPRINT_HALF_LENGTH * scale;
    // Written as a negated test so that a position that is not a number is rejected too. Half the
    // length is used in both directions, as the print may face either way.
    if (!(foot[0] - reach >= rect.x0 && foot[0] + reach <= rect.x1 && foot[1] - reach >= rect.y0 &&
          foot[1] + reach <= rect.y1))
        return;
    // Measured from the last step that got past this test, not the last one tried, so many tiny
    // moves add up until a print is due.
    const float dx = foot[0] - s_previous[0], dy = foot[1] - s_previous[1];
    if (s_hasPrevious && dx * dx + dy * dy < FOOTPRINT_MIN_DISTANCE * FOOTPRINT_MIN_DISTANCE)
        return;
    // Remembered before the plane and surface checks, so a step that leaves no mark still counts
    // for the spacing.
    s_hasPrevious = true;
    s_previous[0] = foot[0];
    s_previous[1] = foot[1];
    // Print heights come from the terrain, which does not describe other planes.
    if (point.plane != 0)
        return;

    const uint32_t surface = MapGetSurfaceType(point);
    if (surface == 8 || surface == 12 || surface == 28 || surface == 40)
        return;
    float strength = 1.0f;
    uint32_t row;
    if (s_bumped) {
        const uint32_t k = surface / 4;
        // Surfaces past the end of the tables use row 0 at strength 1. Surface 44 has index 11,
        // which gives row 0 and strength 0.15.
        row = k < 13 ? BUMP_ROW[k] : 0;
        strength = k < 13 ? BUMP_STRENGTH[k] : 1.0f;
    } else {
        row = (surface == 24 || surface == 44 || surface == 48) ? 0 : 1;
    }
    const float vLow = row ? 0.5f : 0.0f, vHigh = row ? 1.0f : 0.5f;

    AvFootprintChunk *chunk = s_Chunk(point.x, point.y);

    MathVec3 n{0, 0, -1};
    MapGetGroundNormal(point, 0, &n);
    if (!(n.x != 0 || n.y != 0 || n.z != 0))
        n = MathVec3{0, 0, -1};
    const MathVec3 facingVec{facing[0], facing[1], 0};
    // n x (facing x n) removes the part of the facing that points along the normal, so the print
    // lies along the slope. On flat ground a facing of (1, 0, 0) stays (1, 0, 0), and the side
    // vector becomes (0, -1, 0).
    const MathVec3 f = s_Unit(s_Cross(n, s_Cross(facingVec, n)));
    const MathVec3 sideUnit = s_Unit(s_Cross(n, f));
    const float sw = FOOTPRINT_HALF_WIDTH * scale, al = FOOTPRINT_HALF_LENGTH * scale;
    const MathVec3 side{sideUnit.x * sw, sideUnit.y * sw, sideUnit.z * sw};
    const MathVec3 along{f.x * al, f.y * al, f.z * al};

    // The texture has four columns of 0.25, two for each pair of kinds, and a random bit picks one
    // of the two. Kind 1 with the bit set takes 0.75 to 1.0 and then swaps the ends.
    float u0 = kind < 2 ? 0.5f : 0.0f;
    if (RandomUnsigned() & 1)
        u0 += 0.25f;
    float u1 = u0 + 0.25f;
    const bool mirrored = (kind & 1) != 0;
    if (mirrored)
        std::swap(u0, u1);
    // Tangent and binormal follow the directions in which u and v grow across the quad, so the
    // tangent turns round with the mirrored u.
    MathVec3 tangent = mirrored ? MathVec3{-sideUnit.x, -sideUnit.y, -sideUnit.z} : sideUnit;
    MathVec3 binormal{-f.x, -f.y, -f.z};

    s_vertices.clear();
    s_indices.clear();
    s_polygons.clear();
    const float px = foot[0], py = foot[1];
    // Just x and y of the tilted axes are used here, since each corner takes its height from the
    // terrain below it.
    const float corners[4][4] = {{px - side.x + along.x, py - side.y + along.y, u0, vLow},
                                 {px + side.x + along.x, py + side.y + along.y, u1, vLow},
                                 {px + side.x - along.x, py + side.y - along.y, u1, vHigh},
                                 {px - side.x - along.x, py - side.y - along.y, u0, vHigh}};
    float minX = HUGE_VALF, minY = HUGE_VALF, maxX = -HUGE_VALF, maxY = -HUGE_VALF;
    Polygon quad;
    for (const auto &c : corners) {
        s_vertices.push_back(Vertex{c[0], c[1], AvTerrainPoint(c[0], c[1]).z, c[2], c[3]});
        quad.push_back(uint32_t(s_vertices.size() - 1));
        minX = std::min(minX, c[0]);
        maxX = std::max(maxX, c[0]);
        minY = std::min(minY, c[1]);
        maxY = std::max(maxY, c[1]);
    }
    s_polygons.push_back(quad);
    s_Cut(minX, minY, maxX, maxY);

    for (const Polygon &p : s_polygons)
        for (size_t i = 1; p.size() >= 3 && i + 1 < p.size(); ++i) {
            s_indices.push_back(uint16_t(p[0]));
            s_indices.push_back(uint16_t(p[i]));
            s_indices.push_back(uint16_t(p[i + 1]));
        }

    // Must equal what the loop below writes: 3 for position and 2 for texture, plus 9 for normal,
    // tangent and binormal when bumped. s_Store divides by it to count vertices.
    const uint32_t floats = s_bumped ? FOOTPRINT_FLOATS_BUMPED : FOOTPRINT_FLOATS;
    std::vector<float> out;
    out.reserve(s_vertices.size() * floats);
    float zMin = HUGE_VALF, zMax = -HUGE_VALF;
    for (const Vertex &v : s_vertices) {
        zMin = std::min(zMin, v.z);
        zMax = std::max(zMax, v.z);
        out.insert(out.end(), {v.x, v.y, v.z});
        if (s_bumped)
            out.insert(out.end(), {n.x, n.y, n.z, tangent.x * strength, tangent.y * strength, tangent.z * strength,
                                   binormal.x * strength, binormal.y * strength, binormal.z * strength});
        out.insert(out.end(), {v.u, v.v});
    }
    // The range only widens; prints that are overwritten later do not shrink it.
    chunk->zMin = std::min(chunk->zMin, zMin - FOOTPRINT_HALF_LENGTH);
    chunk->zMax = std::max(chunk->zMax, zMax + FOOTPRINT_HALF_LENGTH);
    if (!s_Store(chunk, out, floats)) {
        AvLogf(2, u"footprint of %u vertices does not fit its chunk", uint32_t(s_vertices.size()));
        return;
    }
    // Added after s_Store, which may drop records from the front, so the new print is not among
    // those it can drop.
    chunk->footprints.push_back(AvFootprintRecord{uint32_t(s_indices.size()), uint32_t(s_vertices.size())});
    s_Upload(chunk, floats);
}

// Adds the models of the 3 by 3 chunks around the view point, and moves those chunks to the head
// of the recency list so that they are the last to be evicted.
void AvFootprintCollect(TArray<HGrModel> *models) {
    const MathVec3 *eye = AvGetViewPoint();
    if (!eye || !models)
        return;
    const int32_t cx = s_ChunkCoord(eye->x), cy = s_ChunkCoord(eye->y);
    for (int32_t y = cy - 1; y <= cy + 1; ++y)
        for (int32_t x = cx - 1; x <= cx + 1; ++x) {
            auto it = s_chunks.find(s_Key(x, y));
            if (it == s_chunks.end())
                continue;
            AvFootprintChunk *c = it->second;
            if (c->model)
                models->Add(c->model);
            s_recency.UnlinkNode(c);
            s_recency.LinkHead(c);
        }
}

// Records at most one spot per cell, and none within one cell's length of an existing spot.
// Checking the 3 by 3 neighbourhood is enough, since anything nearer than a cell lies in an
// adjacent one.
void AvFootprintMarkSpot(float x, float y) {
    if (s_spots.empty())
        return;
    const float fx = (x - s_spotRect.x0) / FOOTPRINT_SPOT_CELL, fy = (y - s_spotRect.y0) / FOOTPRINT_SPOT_CELL;
    // Must come before the casts below, as converting a negative float to an unsigned integer is
    // undefined.
    if (!(x >= s_spotRect.x0 && x <= s_spotRect.x1 && y >= s_spotRect.y0 && y <= s_spotRect.y1))
        return;
    const uint32_t cx = uint32_t(fx), cy = uint32_t(fy);
    if (cx >= s_spotSize[0] || cy >= s_spotSize[1])
        return;
    if (s_spots[size_t(cy) * s_spotSize[0] + cx])
        return;
    // Signed, so that the row before row 0 is -1 and gets skipped instead of wrapping to a huge
    // number.
    for (int32_t j = int32_t(cy) - 1; j <= int32_t(cy) + 1; ++j)
        for (int32_t i = int32_t(cx) - 1; i <= int32_t(cx) + 1; ++i) {
            if (i < 0 || j < 0 || uint32_t(i) >= s_spotSize[0] || uint32_t(j) >= s_spotSize[1])
                continue;
            const uint16_t spot = s_spots[size_t(j) * s_spotSize[0] + uint32_t(i)];
            if (!spot)
                continue;
            float sx, sy;
            s_SpotDecode(uint32_t(i), uint32_t(j), spot, &sx, &sy);
            if ((sx - x) * (sx - x) + (sy - y) * (sy - y) < SPOT_NEAR_SQUARED)
                return;
        }
    const uint32_t xf = uint32_t((fx - float(cx)) * SPOT_STEPS), yf = uint32_t((fy - float(cy)) * SPOT_STEPS);
    // The set bit keeps a spot at offset (0, 0) from looking like an empty cell. Offsets are
    // truncated: 0.5 is stored as 31 and read back as about 0.49. The min holds each value within
    // its six bits.
    s_spots[size_t(cy) * s_spotSize[0] + cx] = uint16_t(FOOTPRINT_SPOT_SET | (std::min(yf, 63u) << 6) | std::min(xf, 63u));
}

// Either size pointer may be null. The array stays valid until AvFootprintInit or
// AvFootprintShutdown replaces it, and the result is null when there is no grid.
const uint16_t *AvGetFootprintSpotGrid(uint32_t *width, uint32_t *height) {
    if (width)
        *width = s_spotSize[0];
    if (height)
        *height = s_spotSize[1];
    return s_spots.empty() ? nullptr : s_spots.data();
}

bool AvFootprintIsBumped() { return s_bumped; }
uint32_t AvFootprintGetChunkCount() { return uint32_t(s_chunks.size()); }
// Looks without touching the recency order, so asking about a chunk does not keep it from being
// evicted.
const AvFootprintChunk *AvFootprintGetChunk(float x, float y) {
    auto it = s_chunks.find(s_Key(s_ChunkCoord(x), s_ChunkCoord(y)));
    return it == s_chunks.end() ? nullptr : it->second;
}
