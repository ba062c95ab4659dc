// Test writers of the path element. The Bloated writer stores exactly what it
// is given, bad indices included, so load tests can corrupt one field at a
// time; PathwMapFromTrapezoids makes consistent maps to start from.
#include "engine/map/write/pathwrite.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/terrain/terrain.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <utility>

namespace {

std::vector<uint8_t> ToVector(const TArray<uint8_t> &bytes) {
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

// Opens a chunk with length 0. The returned offset must go to Finish with the same buffer once the
// payload is complete.
uint32_t Begin(uint32_t tag, TArray<uint8_t> *out) {
    uint32_t offset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &offset, out);
    return offset;
}

void Finish(uint32_t offset, TArray<uint8_t> *out) {
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, out);
}

// Writes no count: where the format stores one, the caller puts it first.
void PutPoints(const std::vector<MathVec2> &points, TArray<uint8_t> *out) {
    for (const MathVec2 &p : points) {
        MsPut(out, p.x);
        MsPut(out, p.y);
    }
}

void WriteMapChunks(const PathwMap &map, TArray<uint8_t> *out) {
    uint32_t at = Begin(PATH_TAG_COUNTS, out);
    // The sizes come from the vectors, so they match the records that follow even when the fields
    // inside are bad. Portals are counted before the portal list here, though their chunks come in
    // the other order.
    const uint32_t counts[8] = {
        uint32_t(map.points.size()),     uint32_t(map.vertices.size()), uint32_t(map.trapezoids.size()),
        uint32_t(map.xNodes.size()),     uint32_t(map.yNodes.size()),   uint32_t(map.sinks.size()),
        uint32_t(map.portals.size()),    uint32_t(map.portalList.size()),
    };
    for (uint32_t c : counts)
        MsPut(out, c);
    Finish(at, out);

    // The stored length of the seeds is twice their bytes.
    MsChunkWrite(MAP_STAGE_BLOAT, PATH_TAG_SEEDS, uint32_t(map.points.size() * 16), nullptr, out);
    // Three seeds give a stored length of 48 with 24 bytes after it, so these sub-chunks can't be
    // walked by their lengths alone.
    PutPoints(map.points, out);

    at = Begin(PATH_TAG_VERTICES, out);
    PutPoints(map.vertices, out);
    Finish(at, out);

    at = Begin(PATH_TAG_TRAPEZOIDS, out);
    for (const PathwTrapezoid &t : map.trapezoids) {
        MsPut(out, t.above[0]);
        MsPut(out, t.above[1]);
        MsPut(out, t.below[0]);
        MsPut(out, t.below[1]);
        MsPut(out, t.portalLeft);
        MsPut(out, t.portalRight);
        MsPut(out, t.topY);
        MsPut(out, t.bottomY);
        MsPut(out, t.topXLeft);
        MsPut(out, t.topXRight);
        MsPut(out, t.bottomXLeft);
        MsPut(out, t.bottomXRight);
    }
    Finish(at, out);

    at = Begin(PATH_TAG_ROOT, out);
    // Only the root's kind is stored, not its index, so the root has to be the first node of that
    // kind. PathwMapFromTrapezoids numbers its nodes to keep this.
    MsPut(out, map.rootType);
    Finish(at, out);

    at = Begin(PATH_TAG_X_NODES, out);
    for (const PathwXNode &n : map.xNodes) {
        MsPut(out, n.vertex0);
        MsPut(out, n.vertex1);
        MsPut(out, n.right);
        MsPut(out, n.left);
    }
    Finish(at, out);

    at = Begin(PATH_TAG_Y_NODES, out);
    for (const PathwYNode &n : map.yNodes) {
        MsPut(out, n.vertex);
        MsPut(out, n.above);
        MsPut(out, n.below);
    }
    Finish(at, out);

    at = Begin(PATH_TAG_SINK_NODES, out);
    for (uint32_t s : map.sinks)
        MsPut(out, s);
    Finish(at, out);

    at = Begin(PATH_TAG_PORTAL_LIST, out);
    for (uint32_t t : map.portalList)
        MsPut(out, t);
    Finish(at, out);

    at = Begin(PATH_TAG_PORTALS, out);
    for (const PathwPortal &p : map.portals) {
        // Written field by field, 9 bytes a portal; copying the struct whole would bring its
        // padding byte along.
        MsPut(out, p.count);
        MsPut(out, p.first);
        MsPut(out, p.target);
        MsPut(out, p.pairId);
        MsPut(out, p.flags);
    }
    Finish(at, out);
}

}  // namespace

std::vector<uint8_t> PathwMapChunks(const PathwMap &map) {
    TArray<uint8_t> out;
    WriteMapChunks(map, &out);
    return ToVector(out);
}

std::vector<uint8_t> PathwBloated(const PathwData &data) {
    TArray<uint8_t> out;
    MsPut(&out, PATH_MAGIC);
    MsPut(&out, PATH_HEADER_SIZE);
    MsPut(&out, data.sequence);

    uint32_t at = Begin(PATH_TAG_START_POINTS, &out);
    // The count has 16 bits, so a list must stay below 65536 points; the map count further down
    // has 32.
    MsPut(&out, uint16_t(data.startPoints.size()));
    PutPoints(data.startPoints, &out);
    Finish(at, &out);

    at = Begin(PATH_TAG_MAPS, &out);
    MsPut(&out, uint32_t(data.maps.size()));
    for (const PathwMap &map : data.maps)
        WriteMapChunks(map, &out);
    Finish(at, &out);

    at = Begin(PATH_TAG_PROP_TABLE, &out);
    MsPut(&out, uint16_t(data.propTable.size()));
    for (uint16_t prop : data.propTable)
        MsPut(&out, prop);
    Finish(at, &out);

    at = Begin(PATH_TAG_OBSTACLES, &out);
    // An empty vector still yields a payload of six zero bytes, not an empty chunk, and
    // PathwChecksum includes those bytes.
    if (data.obstacles.empty()) {
        for (int i = 0; i < 3; ++i)
            MsPut(&out, uint16_t(0));
    } else {
        out.AddRange(data.obstacles.data(), uint32_t(data.obstacles.size()));
    }
    Finish(at, &out);

    at = Begin(PATH_TAG_CHECK, &out);
    // Stored as given, not computed here. For a value that agrees with the maps and obstacles, run
    // PathwChecksum over a finished payload.
    MsPut(&out, data.checksum);
    MsPut(&out, data.differs);
    Finish(at, &out);

    MsChunkWrite(MAP_STAGE_BLOAT, PATH_TAG_END, 0, nullptr, &out);
    return ToVector(out);
}

std::vector<uint8_t> PathwStripped(const std::vector<MathVec2> &startPoints, uint32_t checksum, uint32_t sequence) {
    TArray<uint8_t> out;
    MsPut(&out, PATH_MAGIC);
    MsPut(&out, uint8_t(PATH_HEADER_SIZE));
    MsPut(&out, sequence);
    // Chunks of this stage are opened without an offset and not passed to MsChunkWriteEnd. The
    // point list carries its own count, and the check is a fixed five bytes.
    MsChunkWrite(MAP_STAGE_STRIP, PATH_TAG_START_POINTS, 0, nullptr, &out);
    MsPut(&out, uint16_t(startPoints.size()));
    PutPoints(startPoints, &out);
    MsChunkWrite(MAP_STAGE_STRIP, PATH_TAG_CHECK, 0, nullptr, &out);
    MsPut(&out, checksum);
    MsPut(&out, uint8_t(0));
    MsChunkWrite(MAP_STAGE_STRIP, PATH_TAG_END, 0, nullptr, &out);
    return ToVector(out);
}

// Walks the top-level chunks after the header and chains the payloads of the maps and obstacle
// chunks through PathDataCheckAdd, starting from 0. Tags, lengths and the other chunks stay out of
// the sum, so the stored checksum doesn't influence its own value.
uint32_t PathwChecksum(const std::vector<uint8_t> &bloated) {
    const uint8_t *cursor = bloated.data() + PATH_HEADER_SIZE;
    const uint8_t *end = bloated.data() + bloated.size();
    ASSERTMSG(bloated.size() >= PATH_HEADER_SIZE, "a Bloated payload");
    uint32_t check = 0;
    // Five bytes are a chunk header, one of tag and four of length. The end tag has length 0 and
    // adds nothing.
    while (end - cursor >= 5) {
        const uint8_t tag = cursor[0];
        uint32_t bytes;
        // The length follows a single tag byte and may be unaligned, hence the copy.
        memcpy(&bytes, cursor + 1, 4);
        cursor += 5;
        ASSERTMSG(uint64_t(end - cursor) >= bytes, "a Bloated payload");
        if (tag == PATH_TAG_MAPS || tag == PATH_TAG_OBSTACLES)
            check = PathDataCheckAdd(check, cursor, bytes);
        cursor += bytes;
    }
    return check;
}

std::vector<uint8_t> PathwStrippedMatching(const PathBloatInput &input, const std::vector<MathVec2> &startPoints,
                                           uint32_t sequence) {
    // Two passes: a payload with checksum 0 is bloated, then the same payload is written again
    // with the sum of what came out. This relies on PathDataBloat building its data even though
    // the stored checksum doesn't match.
    const std::vector<uint8_t> unchecked = PathwStripped(startPoints, 0, sequence);
    TArray<uint8_t> bloated;
    if (!PathDataBloat(input, uint32_t(unchecked.size()), unchecked.data(), nullptr, &bloated))
        return {};
    return PathwStripped(startPoints, PathwChecksum(ToVector(bloated)), sequence);
}

// ---------------------------------------------------------------------------
// Whole maps from trapezoids.

namespace {

// Query nodes while the tree is made; children index `nodes`, -1 = none.
struct TreeNode {
    // Also indexes the three counters in `next` when the nodes are numbered, so the kinds must be
    // 0 to 2.
    uint32_t type;
    uint32_t a = 0, b = 0;  // X: vertices; Y: vertex; sink: trapezoid
    int first = -1;         // X: right; Y: above
    int second = -1;        // X: left; Y: below
};

// Builds the query tree in a fixed order: lines and sinks first, then the band trees from the
// bottom up, then Lines over all of them. The two pointers are borrowed from the map being made,
// whose trapezoids must not be resized meanwhile.
struct TreeBuilder {
    const std::vector<PathwTrapezoid> *trapezoids;
    PathwMap *map;
    std::vector<TreeNode> nodes;
    // Keyed by the bits of both floats, so only exactly equal corners share a vertex; 0.0 and -0.0
    // stay apart.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> vertexIndex;
    std::vector<float> lines;       // the distinct edge heights, ascending
    std::vector<int> sinks;         // per trapezoid
    std::vector<int> bandTrees;     // per band between lines[i] and lines[i + 1]

    uint32_t Vertex(float x, float y) {
        uint32_t bx, by;
        memcpy(&bx, &x, 4);
        memcpy(&by, &y, 4);
        const auto found = vertexIndex.find({bx, by});
        if (found != vertexIndex.end())
            return found->second;
        const uint32_t index = uint32_t(map->vertices.size());
        map->vertices.push_back({x, y});
        vertexIndex.emplace(std::make_pair(bx, by), index);
        return index;
    }
    // Returns an index because push_back can move the nodes, which would leave a pointer or
    // reference dangling.
    int Add(const TreeNode &node) {
        nodes.push_back(node);
        return int(nodes.size() - 1);
    }

    // A point that falls between the band's trapezoids: one lying on the
    // band's bottom line goes on to the band below, the others find nothing.
    int Gap(uint32_t band) {
        if (band == 0)
            return -1;
        TreeNode gate{Y_NODE};
        // The vertex lies right of everything, so a point on the line counts as below it. Take a
        // box over x 0 to 10, y 0 to 10 and another over x 0 to 5, y 10 to 20: Lines sends (8, 10)
        // to the upper band, it misses the box there, and this gate hands it to the lower band,
        // which finds the first box.
        gate.a = Vertex(FLT_MAX, lines[band]);
        gate.first = -1;
        // The lower tree is shared, not copied, so it must already exist, and a node can have
        // several parents.
        gate.second = bandTrees[band - 1];
        return Add(gate);
    }

    // Trapezoids [lo, hi] of one band, sorted by x: the left side of the
    // middle one, directed upwards, sends points strictly left of it to the
    // lower half; its right side, directed downwards, keeps points on or left
    // of it in the trapezoid and sends the others to the upper half.
    int Band(const std::vector<uint32_t> &order, int lo, int hi, int gap) {
        // Also the case of a band without trapezoids, whose whole tree is then the gap, possibly
        // -1.
        if (lo > hi)
            return gap;
        const int mid = (lo + hi) / 2;
        const PathwTrapezoid &t = (*trapezoids)[order[mid]];
        TreeNode right{X_NODE};
        // The full sides are used, not their cut at the band, so a trapezoid spanning several
        // bands reuses the same vertices in each. Going down, the right hand points to smaller x,
        // into the trapezoid, which is why `first` is the sink.
        right.a = Vertex(t.topXRight, t.topY);
        right.b = Vertex(t.bottomXRight, t.bottomY);
        right.first = sinks[order[mid]];
        right.second = Band(order, mid + 1, hi, gap);
        const int rightNode = Add(right);
        TreeNode left{X_NODE};
        left.a = Vertex(t.bottomXLeft, t.bottomY);
        left.b = Vertex(t.topXLeft, t.topY);
        left.first = rightNode;
        left.second = Band(order, lo, mid - 1, gap);
        return Add(left);
    }

    // Lines [lo, hi] split the bands between them; a point on a line goes
    // above first (the vertex lies left of everything).
    int Lines(int lo, int hi) {
        if (lo > hi) {
            if (lo >= 1 && lo <= int(bandTrees.size()))
                return bandTrees[lo - 1];
            // Above the top line: points on it belong to the band below.
            if (lo == int(lines.size()) && !bandTrees.empty())
                return Gap(uint32_t(lines.size() - 1));
            return -1;
        }
        const int mid = (lo + hi) / 2;
        TreeNode node{Y_NODE};
        node.a = Vertex(-FLT_MAX, lines[mid]);
        node.first = Lines(mid + 1, hi);
        node.second = Lines(lo, mid - 1);
        return Add(node);
    }
};

// Strict, so edges that only meet at a corner don't count: 0 to 5 and 5 to 10 share no stretch.
bool Overlap(float a0, float a1, float b0, float b1) {
    return std::min(a1, b1) > std::max(a0, b0);
}

}  // namespace

PathwMap PathwMapFromTrapezoids(const std::vector<PathwTrapezoid> &input) {
    PathwMap map;
    map.trapezoids = input;
    const uint32_t count = uint32_t(input.size());
    for (PathwTrapezoid &t : map.trapezoids) {
        // Links in the input are discarded and found afresh; the portals are kept.
        t.above[0] = t.above[1] = t.below[0] = t.below[1] = PATH_INDEX_NONE;
        ASSERTMSG(t.topY >= t.bottomY && t.topXLeft <= t.topXRight && t.bottomXLeft <= t.bottomXRight,
                  "trapezoid edges");
    }
    // Links: a top edge on another's bottom edge with a common stretch; at
    // most two a side, the left one first.
    for (uint32_t i = 0; i < count; ++i) {
        PathwTrapezoid &t = map.trapezoids[i];
        std::vector<uint32_t> above;
        for (uint32_t j = 0; j < count; ++j) {
            const PathwTrapezoid &u = map.trapezoids[j];
            // The heights must be exactly equal; edges that differ by a rounding error get no
            // link.
            if (j != i && u.bottomY == t.topY && Overlap(t.topXLeft, t.topXRight, u.bottomXLeft, u.bottomXRight))
                above.push_back(j);
        }
        ASSERTMSG(above.size() <= 2, "two trapezoids above at most");
        // The assertion above guards the two slots of t.above. Sorting by the left end puts the
        // left neighbour in slot 0.
        std::sort(above.begin(), above.end(), [&](uint32_t a, uint32_t b) {
            return map.trapezoids[a].bottomXLeft < map.trapezoids[b].bottomXLeft;
        });
        for (size_t k = 0; k < above.size(); ++k) {
            t.above[k] = above[k];
            PathwTrapezoid &u = map.trapezoids[above[k]];
            const uint32_t slot = u.below[0] == PATH_INDEX_NONE ? 0 : 1;
            ASSERTMSG(u.below[1] == PATH_INDEX_NONE, "two trapezoids below at most");
            u.below[slot] = i;
        }
    }
    // The lower links were filled in input order, not by x. If trapezoid 0 is the right one and 1
    // the left one under a common top, `below` holds {0, 1} and is swapped to {1, 0}.
    for (PathwTrapezoid &t : map.trapezoids)
        if (t.below[1] != PATH_INDEX_NONE &&
            map.trapezoids[t.below[1]].topXLeft < map.trapezoids[t.below[0]].topXLeft)
            std::swap(t.below[0], t.below[1]);

    // Without trapezoids there are no lines and no root node to read a kind from, so the map ends
    // here with a sink root and no sinks.
    if (!count) {
        map.rootType = SINK_NODE;
        return map;
    }
    TreeBuilder builder;
    builder.trapezoids = &map.trapezoids;
    builder.map = &map;
    for (const PathwTrapezoid &t : map.trapezoids) {
        builder.lines.push_back(t.topY);
        builder.lines.push_back(t.bottomY);
    }
    std::sort(builder.lines.begin(), builder.lines.end());
    // Dropping equal heights, which needs the sorted order, gives every band a height above zero.
    builder.lines.erase(std::unique(builder.lines.begin(), builder.lines.end()), builder.lines.end());
    for (uint32_t i = 0; i < count; ++i) {
        TreeNode sink{SINK_NODE};
        sink.a = i;
        builder.sinks.push_back(builder.Add(sink));
    }
    // Bands from the bottom up, so each gap can hand on to the band below.
    for (uint32_t band = 0; band + 1 < builder.lines.size(); ++band) {
        const float bottom = builder.lines[band], top = builder.lines[band + 1];
        // Neighbours can meet in a corner on either line of the band, where their x would tie, so
        // they are ordered by their left sides at half height.
        const float middle = bottom + (top - bottom) * 0.5f;
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < count; ++i)
            if (map.trapezoids[i].bottomY <= bottom && map.trapezoids[i].topY >= top)
                order.push_back(i);
        // A left side from (0, 0) to (10, 20) in the band 10 to 20 has middle 15, f = 0.75 and x =
        // 7.5. The divisor can't be zero, since a trapezoid in `order` spans the whole band.
        auto xAt = [&](uint32_t i) {
            const PathwTrapezoid &t = map.trapezoids[i];
            const float f = (middle - t.bottomY) / (t.topY - t.bottomY);
            return t.bottomXLeft + (t.topXLeft - t.bottomXLeft) * f;
        };
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return xAt(a) < xAt(b); });
        // One gap node serves all the empty stretches of the band, including both ends.
        const int gap = builder.Gap(band);
        builder.bandTrees.push_back(builder.Band(order, 0, int(order.size()) - 1, gap));
    }
    const int root = builder.Lines(0, int(builder.lines.size()) - 1);

    // Number the nodes by kind in first-visit order from the root, so the
    // root is the first of its kind.
    std::vector<uint32_t> reference(builder.nodes.size(), PATH_INDEX_NONE);
    std::vector<int> order;
    std::vector<int> stack{root};
    uint32_t next[3] = {FIRST_X_NODE_INDEX, FIRST_Y_NODE_INDEX, FIRST_SINK_NODE_INDEX};
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        // Shared subtrees are reached more than once and must keep their first number. A flat
        // trapezoid spans no band, so its sink isn't reached and gets no number.
        if (n < 0 || reference[n] != PATH_INDEX_NONE)
            continue;
        const TreeNode &node = builder.nodes[n];
        reference[n] = next[node.type]++;
        order.push_back(n);
        if (node.type != SINK_NODE) {
            stack.push_back(node.first);
            stack.push_back(node.second);
        }
    }
    auto ref = [&](int n) { return n < 0 ? PATH_INDEX_NONE : reference[n]; };
    map.rootType = uint8_t(builder.nodes[root].type);
    // Running through the same visit order puts each record at the position its reference stands
    // for: the k-th X node, counted from 0, has reference FIRST_X_NODE_INDEX + k.
    for (int n : order) {
        const TreeNode &node = builder.nodes[n];
        if (node.type == X_NODE)
            map.xNodes.push_back({node.a, node.b, ref(node.first), ref(node.second)});
        else if (node.type == Y_NODE)
            map.yNodes.push_back({node.a, ref(node.first), ref(node.second)});
        else
            map.sinks.push_back(node.a);
    }
    return map;
}

// The bottom edge comes before the top one in the arguments, the reverse of the struct's order.
// Links and portals keep their "none" defaults.
PathwTrapezoid PathwTrap(float bottomY, float topY, float bottomXLeft, float bottomXRight, float topXLeft,
                         float topXRight) {
    PathwTrapezoid t;
    t.bottomY = bottomY;
    t.topY = topY;
    t.bottomXLeft = bottomXLeft;
    t.bottomXRight = bottomXRight;
    t.topXLeft = topXLeft;
    t.topXRight = topXRight;
    return t;
}

// Needs x0 <= x1 and y0 <= y1, or PathwMapFromTrapezoids asserts.
PathwTrapezoid PathwBox(float x0, float y0, float x1, float y1) {
    return PathwTrap(y0, y1, x0, x1, x0, x1);
}

std::vector<uint8_t> PathwStrippedForChunks(const MapRect &rect, uint32_t flags, const std::vector<uint8_t> &terrain,
                                            const std::u16string &terrainDeps, const std::vector<uint8_t> &props,
                                            const std::u16string &propsDeps, const std::vector<uint8_t> &collision,
                                            const std::vector<MathVec2> &startPoints) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    CTerrain *trn = TerrainCreate(rect, flags, uint32_t(terrain.size()), terrain.data(), terrainDeps.c_str(), &progress);
    CProps *prp = PropsImport(rect, uint32_t(props.size()), props.data(), propsDeps.c_str(), 1);
    MapCollision *outlines = MapCollisionImport(uint32_t(collision.size()), collision.data(), true);
    std::vector<uint8_t> out;
    // All three imports are tried first; if one gives null, the result stays empty and the others
    // are still released below.
    if (trn && prp && outlines) {
        // The version is the top byte of the flags: 0x19000004 gives 0x19. The flags themselves
        // are passed on with that byte still in them.
        const PathBloatInput input{flags >> 24, flags, rect, trn, prp, nullptr, outlines};
        out = PathwStrippedMatching(input, startPoints);
    }
    // Released only after the bloat, because the input holds bare pointers to these objects.
    if (trn)
        TerrainDestroy(trn);
    if (prp)
        PropsDestroy(prp);
    if (outlines)
        MapCollisionFree(outlines);
    return out;
}
