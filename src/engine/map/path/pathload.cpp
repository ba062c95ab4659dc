// The path element's stored form: the load of Bloated data into path maps
// and the bloat of Stripped data into Bloated data. Every count, index and
// run in the data is checked before it is used: a map file is untrusted, and
// a bad index here would send later searches outside their arrays.
#include "engine/map/path/pathint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Eight u32 counts, in the order LoadCounts unpacks them.
constexpr uint32_t PATH_COUNTS_BYTES = 32;
constexpr uint32_t PATH_MAX_MAPS = 0x10000;  // map indices are stored as u16
// Keeps the low 30 bits of an X node reference. ResolveNode gets the index of a Y or sink node by
// subtracting the start of its range instead.
constexpr uint32_t PATH_NODE_INDEX_MASK = 0x3FFFFFFF;
// Smallest stored map: ten sub-chunk headers, the counts and the root byte.
constexpr uint32_t PATH_MIN_MAP_BYTES = 10 * 5 + PATH_COUNTS_BYTES + 1;

// ---------------------------------------------------------------------------
// Static data.

size_t AlignUp(size_t n) {
    // Rounds up to the next multiple of the strictest fundamental alignment, which is a power of
    // two, so the mask works. With an alignment of 16, 24 becomes (24 + 15) & ~15 = 32, while 32
    // stays 32 and 0 stays 0.
    return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

}  // namespace

// A null guid is accepted and leaves the field as the constructor set it. The caller receives the
// new object, to be released through PathStaticDataDestroy.
CPathStaticData *PathStaticDataCreate(const uint32_t guid[4]) {
    CPathStaticData *data = new CPathStaticData;
    if (guid)
        memcpy(data->guid, guid, sizeof data->guid);
    return data;
}

// Null is accepted. The reference count must already be zero, since the maps, the keys and the
// object itself are all released here.
void PathStaticDataDestroy(CPathStaticData *data) {
    if (!data)
        return;
    ASSERTMSG(!data->refCount, "!m_refCount");
    for (uint32_t i = 0; i < data->map.Count(); ++i)
        PathMapFree(&data->map[i]);
    // The hash holds the same records that propKeys owns, so it is taken down before the records
    // are deleted; the other order would leave it pointing at freed memory.
    HashDestroy(&data->propHash);
    for (uint32_t i = 0; i < data->propKeys.Count(); ++i)
        delete data->propKeys[i];
    delete data;
}

// One record goes into two containers: propKeys owns it and deletes it in PathStaticDataDestroy,
// while propHash refers to it for lookup by key. A record added to the hash alone would leak.
void PathStaticDataAddPropKey(CPathStaticData *data, uint32_t key, uint32_t mapIndex) {
    PathPropKey *record = new PathPropKey;
    record->m_value = key;
    record->mapIndex = mapIndex;
    data->propKeys.Add(record);
    data->propHash.Add(record);
}

// The points, trapezoids, nodes and portals all lie inside block, so one delete releases them
// together. Node destructors are not run, so the node types must not come to own anything. The
// reset drops the stale pointers into the block.
void PathMapFree(PathMap *map) {
    delete[] map->block;
    delete[] map->vertices;
    *map = PathMap{};
}

// ---------------------------------------------------------------------------
// Load.

namespace {

// State shared by the load steps. The trapezoid serial and the node id run on from one path map to
// the next and are not restarted; CheckQueryTree depends on the ids being consecutive.
struct LoadContext {
    CPathStaticData *data = nullptr;
    uint32_t mapIndex = 0;
    // Set only while LoadMaps is working through a path map. Fail uses it to decide whether the
    // message carries a map number.
    PathMap *map = nullptr;
    uint32_t trapezoidSerial = 0;
    uint32_t nodeId = 0;
    // Portals waiting for their partner, by (own map << 16) | pair id.
    std::unordered_map<uint32_t, PathPortal *> pairs;
};

// Returns false in every case, so a step can log and give up in one return statement.
bool Fail(const LoadContext *context, const char *what) {
    if (context->map)
        LogMsgA(2, "Path: load failed: map %u: %s.", context->mapIndex, what);
    else
        LogMsgA(2, "Path: load failed: %s.", what);
    return false;
}

// The sub-chunk of `tag` whose payload is exactly `needed` bytes; the cursor
// moves past it.
bool ReadExact(const uint8_t **cursor, const uint8_t *end, uint32_t tag, uint64_t needed, const uint8_t **payload) {
    uint32_t bytes = 0;
    // The sizes are compared in 64 bits because callers multiply a stored count by a record size;
    // a product cut to 32 bits could match a payload that is far too short. The payload handed
    // back points into the input and is not a copy.
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &bytes) || bytes != needed)
        return false;
    *payload = *cursor;
    *cursor += bytes;
    return true;
}

// PATH_INDEX_NONE succeeds with a null result, because a trapezoid may lack a neighbour. Callers
// that need a real trapezoid, such as the sink nodes and the portal list, must rule that value out
// themselves first.
bool ResolveTrapezoid(const PathMap *map, uint32_t index, PathTrapezoid **out) {
    if (index == PATH_INDEX_NONE) {
        *out = nullptr;
        return true;
    }
    if (index >= map->trapezoidCount)
        return false;
    *out = &map->trapezoids[index];
    return true;
}

// The range a reference falls in gives the node's kind, and the ranges are tested from the highest
// down, since a sink reference would also pass the test for Y nodes. Only the address is taken, so
// a node may refer to one that has not been filled in yet.
bool ResolveNode(const PathMap *map, uint32_t reference, PathQueryNode **out) {
    *out = nullptr;
    if (reference == PATH_INDEX_NONE)
        return true;
    if (reference >= FIRST_SINK_NODE_INDEX) {
        const uint32_t index = reference - FIRST_SINK_NODE_INDEX;
        if (index >= map->sinkNodeCount)
            return false;
        *out = &map->sinkNodes[index];
    } else if (reference >= FIRST_Y_NODE_INDEX) {
        const uint32_t index = reference - FIRST_Y_NODE_INDEX;
        if (index >= map->yNodeCount)
            return false;
        *out = &map->yNodes[index];
    } else {
        const uint32_t index = reference & PATH_NODE_INDEX_MASK;
        if (index >= map->xNodeCount)
            return false;
        *out = &map->xNodes[index];
    }
    return true;
}

// Allocates the storage that the later steps of this map fill. Every array has its final size and
// address from here on, which lets records point at each other in any order.
bool LoadCounts(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_COUNTS, PATH_COUNTS_BYTES, &p))
        return Fail(context, "bad counts");
    uint32_t counts[8];
    for (uint32_t i = 0; i < 8; ++i)
        counts[i] = MsLoad<uint32_t>(p + 4 * i);
    const uint32_t pointCount = counts[0], vertexCount = counts[1], trapezoidCount = counts[2];
    const uint32_t xCount = counts[3], yCount = counts[4], sinkCount = counts[5];
    const uint32_t portalCount = counts[6], portalListCount = counts[7];
    // Every counted record must be present before anything is allocated.
    const uint64_t needed = uint64_t(pointCount) * 8 + uint64_t(vertexCount) * 8 +
                            uint64_t(trapezoidCount) * PATH_TRAPEZOID_RECORD_BYTES + uint64_t(xCount) * 16 +
                            uint64_t(yCount) * 12 + uint64_t(sinkCount) * 4 + uint64_t(portalListCount) * 4 +
                            uint64_t(portalCount) * PATH_PORTAL_RECORD_BYTES;
    // The products and their sum are 64 bits wide, so huge counts cannot wrap to a small total.
    // Four vertices and two points alone, for example, need 4 * 8 + 2 * 8 = 48 bytes.
    if (needed > uint64_t(end - *cursor))
        return Fail(context, "counts beyond the data");
    // Trapezoids name their portals by a 16-bit index in which PATH_PORTAL_NONE means no portal.
    // With at most that many portals, the highest real index stays one below the marker.
    if (portalCount > PATH_PORTAL_NONE)
        return Fail(context, "too many portals");

    PathMap *map = context->map;
    size_t offsets[8];
    size_t size = 0;
    const size_t sizes[7] = {
        size_t(pointCount) * sizeof(MathVec2),     size_t(trapezoidCount) * sizeof(PathTrapezoid),
        size_t(xCount) * sizeof(PathXNode),        size_t(yCount) * sizeof(PathYNode),
        size_t(sinkCount) * sizeof(PathSinkNode),  size_t(portalListCount) * sizeof(PathTrapezoid *),
        size_t(portalCount) * sizeof(PathPortal),
    };
    // Each array starts at an aligned offset inside one block. With an alignment of 16, three
    // 8-byte points end at 24 and the trapezoids begin at 32.
    for (uint32_t i = 0; i < 7; ++i) {
        offsets[i] = size;
        size = AlignUp(size + sizes[i]);
    }
    offsets[7] = size;
    // The block is zeroed, so pointers in trapezoids and portals start out null. A map whose
    // counts are all zero still gets one byte.
    map->block = new uint8_t[size ? size : 1]();
    map->pointCount = pointCount;
    map->points = reinterpret_cast<MathVec2 *>(map->block + offsets[0]);
    map->trapezoidCount = trapezoidCount;
    map->trapezoids = reinterpret_cast<PathTrapezoid *>(map->block + offsets[1]);
    map->xNodeCount = xCount;
    map->xNodes = reinterpret_cast<PathXNode *>(map->block + offsets[2]);
    map->yNodeCount = yCount;
    map->yNodes = reinterpret_cast<PathYNode *>(map->block + offsets[3]);
    map->sinkNodeCount = sinkCount;
    map->sinkNodes = reinterpret_cast<PathSinkNode *>(map->block + offsets[4]);
    map->portalTrapezoidCount = portalListCount;
    map->portalTrapezoids = reinterpret_cast<PathTrapezoid **>(map->block + offsets[5]);
    map->portalCount = portalCount;
    map->portals = reinterpret_cast<PathPortal *>(map->block + offsets[6]);
    // The nodes are constructed in place, which applies whatever initial values their types
    // declare; the zeroed bytes alone would not.
    for (uint32_t i = 0; i < xCount; ++i)
        new (&map->xNodes[i]) PathXNode{};
    for (uint32_t i = 0; i < yCount; ++i)
        new (&map->yNodes[i]) PathYNode{};
    for (uint32_t i = 0; i < sinkCount; ++i)
        new (&map->sinkNodes[i]) PathSinkNode{};
    map->vertexCount = vertexCount;
    // The vertices get their own allocation because only the node steps need them; LoadMaps frees
    // them once the map is complete.
    map->vertices = new MathVec2[vertexCount ? vertexCount : 1]();
    return true;
}

// The seeds' length field holds twice their bytes (the bloat checksum covers
// it); the field is not trusted to lie within the data, only the seeds are.
bool LoadSeeds(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    PathMap *map = context->map;
    const uint64_t bytes = uint64_t(map->pointCount) * 8;
    // The chunk header is read by hand, one tag byte and a u32 length, because the length may
    // legitimately point past the data. The size test comes first so that neither the tag nor the
    // length is read beyond the end.
    if (end - *cursor < 5 || **cursor != PATH_TAG_SEEDS)
        return Fail(context, "bad seed points");
    const uint32_t declared = MsLoad<uint32_t>(*cursor + 1);
    // Three points take 24 bytes, so the field may say 48 or 24 and nothing else. What must really
    // be present is the 24 bytes after the 5-byte header.
    if ((declared != bytes * 2 && declared != bytes) || uint64_t(end - *cursor - 5) < bytes)
        return Fail(context, "bad seed points");
    *cursor += 5;
    memcpy(map->points, *cursor, size_t(bytes));
    *cursor += bytes;
    return true;
}

// Fills the temporary vertex array; it has to run before the X and Y nodes, whose records name
// vertices by index.
bool LoadVertices(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    PathMap *map = context->map;
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_VERTICES, uint64_t(map->vertexCount) * 8, &p))
        return Fail(context, "bad vertices");
    memcpy(map->vertices, p, size_t(map->vertexCount) * 8);
    return true;
}

// A record holds four neighbour indices, two 16-bit portal indices and six floats, 44 bytes of
// fields in all. Neighbours and portals are checked against the counts, so they may refer to
// records that are loaded later.
bool LoadTrapezoids(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    PathMap *map = context->map;
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_TRAPEZOIDS, uint64_t(map->trapezoidCount) * PATH_TRAPEZOID_RECORD_BYTES, &p))
        return Fail(context, "bad trapezoids");
    for (uint32_t i = 0; i < map->trapezoidCount; ++i, p += PATH_TRAPEZOID_RECORD_BYTES) {
        PathTrapezoid *t = &map->trapezoids[i];
        // Serials are unique across the whole path data. If map 0 has 10 trapezoids, the first one
        // of map 1 gets serial 10, and LoadMaps stores the final total as the trapezoid count.
        t->serial = context->trapezoidSerial++;
        if (!ResolveTrapezoid(map, MsLoad<uint32_t>(p + 0), &t->above[0]) ||
            !ResolveTrapezoid(map, MsLoad<uint32_t>(p + 4), &t->above[1]) ||
            !ResolveTrapezoid(map, MsLoad<uint32_t>(p + 8), &t->below[0]) ||
            !ResolveTrapezoid(map, MsLoad<uint32_t>(p + 12), &t->below[1]))
            return Fail(context, "trapezoid neighbour out of range");
        t->portalLeft = MsLoad<uint16_t>(p + 16);
        t->portalRight = MsLoad<uint16_t>(p + 18);
        if ((t->portalLeft != PATH_PORTAL_NONE && t->portalLeft >= map->portalCount) ||
            (t->portalRight != PATH_PORTAL_NONE && t->portalRight >= map->portalCount))
            return Fail(context, "trapezoid portal out of range");
        t->topY = MsLoad<float>(p + 20);
        t->bottomY = MsLoad<float>(p + 24);
        t->topXLeft = MsLoad<float>(p + 28);
        t->topXRight = MsLoad<float>(p + 32);
        t->bottomXLeft = MsLoad<float>(p + 36);
        t->bottomXRight = MsLoad<float>(p + 40);
        // The search and the walker rely on finite, upright trapezoids.
        const float v[6] = {t->topY, t->bottomY, t->topXLeft, t->topXRight, t->bottomXLeft, t->bottomXRight};
        // This has to come before the order test below: a comparison with NaN is false, so a NaN
        // edge would slip through it.
        for (float f : v)
            if (!std::isfinite(f))
                return Fail(context, "trapezoid edge not finite");
        // Y grows upwards here. Equal values pass, so a trapezoid may have no height, or a top or
        // bottom edge that shrinks to a point.
        if (t->topY < t->bottomY || t->topXLeft > t->topXRight || t->bottomXLeft > t->bottomXRight)
            return Fail(context, "trapezoid edges out of order");
    }
    return true;
}

// The byte gives only the kind of the root; the root itself is the first node of that kind's
// array. The nodes are still unfilled at this point, which does no harm because only the address
// is kept.
bool LoadRoot(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    PathMap *map = context->map;
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_ROOT, 1, &p))
        return Fail(context, "bad root");
    // A root of a kind the map has none of is no root: every lookup fails.
    switch (*p) {
        case X_NODE:
            map->root = map->xNodeCount ? map->xNodes : nullptr;
            return true;
        case Y_NODE:
            map->root = map->yNodeCount ? map->yNodes : nullptr;
            return true;
        case SINK_NODE:
            map->root = map->sinkNodeCount ? map->sinkNodes : nullptr;
            return true;
        default:
            return Fail(context, "bad root type");
    }
}

// Copies the vertex out, so that nodes keep no pointer into the array that is freed after the map
// has loaded. When the index is out of range, the output is left alone.
bool LoadVertex(const PathMap *map, uint32_t index, MathVec2 *out) {
    if (index >= map->vertexCount)
        return false;
    *out = map->vertices[index];
    return true;
}

// A record is two vertex indices followed by the right and then the left child.
bool LoadXNodes(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    PathMap *map = context->map;
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_X_NODES, uint64_t(map->xNodeCount) * 16, &p))
        return Fail(context, "bad X nodes");
    for (uint32_t i = 0; i < map->xNodeCount; ++i, p += 16) {
        PathXNode *node = &map->xNodes[i];
        node->type = X_NODE;
        // Ids start at 1 and are handed out without gaps over the X, Y and sink nodes of a map.
        // CheckQueryTree turns them back into array slots, so a new step must not take ids in
        // between.
        node->id = ++context->nodeId;
        MathVec2 a, b;
        if (!LoadVertex(map, MsLoad<uint32_t>(p), &a) || !LoadVertex(map, MsLoad<uint32_t>(p + 4), &b))
            return Fail(context, "X node vertex out of range");
        // The dividing line is kept as a start point and a direction rather than two end points.
        // Vertices (2, 1) and (5, 7) give x = 2, y = 1, dx = 3 and dy = 6.
        node->x = a.x;
        node->y = a.y;
        node->dx = b.x - a.x;
        node->dy = b.y - a.y;
        if (!ResolveNode(map, MsLoad<uint32_t>(p + 8), &node->right) ||
            !ResolveNode(map, MsLoad<uint32_t>(p + 12), &node->left))
            return Fail(context, "X node child out of range");
    }
    return true;
}

// A record is one vertex index, then the child above and the child below. A single point is enough
// here, where an X node needs two to describe its line.
bool LoadYNodes(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    PathMap *map = context->map;
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_Y_NODES, uint64_t(map->yNodeCount) * 12, &p))
        return Fail(context, "bad Y nodes");
    for (uint32_t i = 0; i < map->yNodeCount; ++i, p += 12) {
        PathYNode *node = &map->yNodes[i];
        node->type = Y_NODE;
        node->id = ++context->nodeId;
        MathVec2 v;
        if (!LoadVertex(map, MsLoad<uint32_t>(p), &v))
            return Fail(context, "Y node vertex out of range");
        node->x = v.x;
        node->y = v.y;
        if (!ResolveNode(map, MsLoad<uint32_t>(p + 4), &node->above) ||
            !ResolveNode(map, MsLoad<uint32_t>(p + 8), &node->below))
            return Fail(context, "Y node child out of range");
    }
    return true;
}

// Sinks are the leaves of the query structure, each naming the trapezoid in which a lookup ends.
bool LoadSinkNodes(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    PathMap *map = context->map;
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_SINK_NODES, uint64_t(map->sinkNodeCount) * 4, &p))
        return Fail(context, "bad sink nodes");
    for (uint32_t i = 0; i < map->sinkNodeCount; ++i, p += 4) {
        PathSinkNode *node = &map->sinkNodes[i];
        node->type = SINK_NODE;
        node->id = ++context->nodeId;
        const uint32_t index = MsLoad<uint32_t>(p);
        // ResolveTrapezoid would accept PATH_INDEX_NONE and give null, so it is refused first: a
        // sink without a trapezoid is an error.
        if (index == PATH_INDEX_NONE || !ResolveTrapezoid(map, index, &node->trapezoid))
            return Fail(context, "sink node trapezoid out of range");
    }
    return true;
}

// The query nodes must form a DAG below the root: lookups walk it until they
// reach a sink, and a cycle would never end.
bool CheckQueryTree(const LoadContext *context) {
    const PathMap *map = context->map;
    // Without a root there is nothing to walk, and the map is accepted.
    if (!map->root)
        return true;
    // This map's ids are the last `total` handed out.
    const uint32_t total = map->xNodeCount + map->yNodeCount + map->sinkNodeCount;
    // If the first map has 9 nodes and the second has 5, nodeId is 14 while the second is checked,
    // so firstId is 9 and ids 10 to 14 become slots 0 to 4. This holds only when the check runs
    // before the next map takes ids.
    const uint32_t firstId = context->nodeId - total;
    // 0 unvisited, 1 on the current path, 2 done.
    std::vector<uint8_t> state(total, 0);
    struct Entry {
        const PathQueryNode *node;
        uint32_t child;
    };
    // The walk is depth first with its own stack, since the depth comes from the data and
    // recursion could exhaust the call stack.
    std::vector<Entry> stack;
    auto slot = [&](const PathQueryNode *node) { return node->id - firstId - 1; };
    state[slot(map->root)] = 1;
    stack.push_back({map->root, 0});
    while (!stack.empty()) {
        Entry &top = stack.back();
        const PathQueryNode *child = nullptr;
        if (top.node->type == X_NODE) {
            const PathXNode *x = static_cast<const PathXNode *>(top.node);
            child = top.child == 0 ? x->right : top.child == 1 ? x->left : nullptr;
        } else if (top.node->type == Y_NODE) {
            const PathYNode *y = static_cast<const PathYNode *>(top.node);
            child = top.child == 0 ? y->above : top.child == 1 ? y->below : nullptr;
        }
        // Both children have been handled, or the node is a leaf. Marking it done takes it off the
        // current path, so another parent may reach it again without that counting as a cycle.
        if (top.child >= 2 || top.node->type == SINK_NODE) {
            state[slot(top.node)] = 2;
            stack.pop_back();
            continue;
        }
        // Advanced before the push below, because push_back may move the stack's storage and leave
        // `top` dangling. It must not be used after that push.
        ++top.child;
        if (!child)
            continue;
        uint8_t &s = state[slot(child)];
        // A child that is still on the current path leads back to one of its own ancestors. A
        // child already done is merely shared and is not walked a second time, so the work stays
        // proportional to the number of nodes.
        if (s == 1)
            return Fail(context, "query tree has a cycle");
        if (s == 0) {
            s = 1;
            stack.push_back({child, 0});
        }
    }
    return true;
}

// Loads the trapezoid pointers from which each portal later takes a run.
bool LoadPortalList(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    PathMap *map = context->map;
    // The nodes of all three kinds are loaded by now, so this is the first step at which the tree
    // can be checked. CheckQueryTree logs its own failure.
    if (!CheckQueryTree(context))
        return false;
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_PORTAL_LIST, uint64_t(map->portalTrapezoidCount) * 4, &p))
        return Fail(context, "bad portal list");
    for (uint32_t i = 0; i < map->portalTrapezoidCount; ++i, p += 4) {
        const uint32_t index = MsLoad<uint32_t>(p);
        if (index == PATH_INDEX_NONE || !ResolveTrapezoid(map, index, &map->portalTrapezoids[i]))
            return Fail(context, "portal list trapezoid out of range");
    }
    return true;
}

// Loads the portals and joins each to its partner, the portal leading back from the target map
// under the same pair id. A portal whose partner has not been loaded yet waits in the context's
// table; if none ever turns up, its pair stays null.
bool LoadPortals(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    PathMap *map = context->map;
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_PORTALS, uint64_t(map->portalCount) * PATH_PORTAL_RECORD_BYTES, &p))
        return Fail(context, "bad portals");
    for (uint32_t i = 0; i < map->portalCount; ++i, p += PATH_PORTAL_RECORD_BYTES) {
        PathPortal *portal = &map->portals[i];
        const uint32_t count = MsLoad<uint16_t>(p);
        const uint32_t first = MsLoad<uint16_t>(p + 2);
        const uint16_t target = MsLoad<uint16_t>(p + 4);
        const uint16_t pairId = MsLoad<uint16_t>(p + 6);
        // A run may end exactly at the end of the list. With 14 entries, first 10 and count 4
        // pass, while first 10 and count 5 fail.
        if (uint64_t(first) + count > map->portalTrapezoidCount)
            return Fail(context, "portal run beyond the portal list");
        // LoadMaps sizes the map array before it loads any map, so a portal may lead to a map that
        // comes later in the data.
        if (target >= context->data->map.Count())
            return Fail(context, "portal target out of range");
        portal->map = uint16_t(context->mapIndex);
        portal->target = target;
        portal->flags = p[8];
        portal->pair = nullptr;
        portal->trapezoidCount = count;
        portal->trapezoids = map->portalTrapezoids + first;
        // The partner filed itself under its own map, which is this portal's target. A portal of
        // map 2 leading to map 5 with pair id 7 is filed as 0x00020007; when map 5's portal back
        // to map 2 is read, it looks up that same key and both are linked.
        const auto found = context->pairs.find(uint32_t(target) << 16 | pairId);
        if (found != context->pairs.end()) {
            // A partner can be taken once. A third portal with the same pair id would otherwise
            // overwrite one side of a finished pair.
            if (found->second->pair)
                return Fail(context, "portal already paired");
            // The partner must lead back to this map, or the two portals would disagree about
            // where they go.
            if (found->second->target != context->mapIndex)
                return Fail(context, "portal paired with one leading elsewhere");
            found->second->pair = portal;
            portal->pair = found->second;
        }
        // Filed after the lookup, so a portal whose target is its own map cannot find itself. If
        // the key is already present, emplace keeps the earlier portal.
        context->pairs.emplace(context->mapIndex << 16 | pairId, portal);
    }
    return true;
}

using LoadProc = bool (*)(const uint8_t **cursor, const uint8_t *end, LoadContext *context);

// The steps for one map, in the order its sub-chunks are stored. The order also carries
// dependencies: the counts allocate the arrays, vertices precede the nodes that use them, all
// nodes precede the tree check in LoadPortalList, and the list precedes the portals that point
// into it.
const LoadProc s_mapSteps[] = {
    LoadCounts, LoadSeeds, LoadVertices, LoadTrapezoids, LoadRoot, LoadXNodes, LoadYNodes, LoadSinkNodes,
    LoadPortalList, LoadPortals,
};

// The bloated header is 12 bytes: magic, header size and sequence, each a u32.
bool LoadHeader(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    if (end - *cursor < 12 || MsLoad<uint32_t>(*cursor) != PATH_MAGIC ||
        MsLoad<uint32_t>(*cursor + 4) != PATH_HEADER_SIZE)
        return Fail(context, "bad header");
    // Fast-save data was never finished: its path maps cannot be trusted.
    if (MsLoad<uint32_t>(*cursor + 8) == PATH_SEQUENCE_FAST_SAVE)
        return Fail(context, "fast-save data cannot be loaded");
    *cursor += 12;
    return true;
}

// The start points are kept only by a path made without data.
bool LoadSkip(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    if (!MsChunkSkip(MAP_STAGE_BLOAT, cursor, end))
        return Fail(context, "bad start points");
    return true;
}

bool LoadMaps(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    uint32_t bytes = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, PATH_TAG_MAPS, &bytes) || bytes < 4)
        return Fail(context, "bad path maps");
    // The steps get this as their end instead of the end of the whole data, which keeps a map from
    // reading on into the chunks that follow.
    const uint8_t *mapsEnd = *cursor + bytes;
    const uint32_t count = MsLoad<uint32_t>(*cursor);
    *cursor += 4;
    // A map takes at least 50 + 32 + 1 = 83 bytes, so 100 maps need 8300 bytes after the count.
    // This bounds the array allocation by the size of the data.
    if (count > PATH_MAX_MAPS || uint64_t(count) * PATH_MIN_MAP_BYTES > uint64_t(mapsEnd - *cursor))
        return Fail(context, "map count beyond the data");
    CPathStaticData *data = context->data;
    // Sized once and not resized during the load, because the context keeps a pointer to the
    // current element and portal targets are checked against this count.
    data->map.SetCountExact(count);
    // All maps are reset before the first is loaded, so if a later step fails, the maps not
    // reached yet hold empty values when they are freed.
    for (uint32_t i = 0; i < count; ++i)
        data->map[i] = PathMap{};
    for (uint32_t i = 0; i < count; ++i) {
        context->mapIndex = i;
        context->map = &data->map[i];
        for (LoadProc step : s_mapSteps)
            if (!step(cursor, mapsEnd, context))
                return false;
        delete[] context->map->vertices;
        context->map->vertices = nullptr;
        context->map->vertexCount = 0;
    }
    // From here on failures concern the data as a whole, and Fail leaves out the map number.
    context->map = nullptr;
    data->trapezoidCount = context->trapezoidSerial;
    context->pairs.clear();
    // The maps must use up their chunk exactly; leftover bytes mean that the count and the
    // contents disagree.
    if (*cursor != mapsEnd)
        return Fail(context, "bytes after the path maps");
    return true;
}

// The table gives each map after the first the prop it belongs to, and the layer is derived from
// the position. It may be shorter than the map list but not longer, since the entries index the
// maps directly; maps beyond its end keep their initial values.
bool LoadPropTable(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    uint32_t bytes = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, PATH_TAG_PROP_TABLE, &bytes) || bytes < 2)
        return Fail(context, "bad prop table");
    const uint8_t *p = *cursor;
    const uint32_t count = MsLoad<uint16_t>(p);
    CPathStaticData *data = context->data;
    if (count > data->map.Count())
        return Fail(context, "prop table longer than the path maps");
    if (bytes != 2 + count * 2)
        return Fail(context, "bad prop table");
    *cursor += bytes;
    if (data->map.Count()) {
        // Map 0 belongs to no prop and gets no key. Its entry in the table counts towards the size
        // but is not used.
        data->map[0].propIndex = -1;
        data->map[0].layer = -1;
    }
    int32_t layer = 0;
    for (uint32_t i = 1; i < count; ++i) {
        const uint16_t prop = MsLoad<uint16_t>(p + 2 + 2 * i);
        // The layer counts up within a run of equal neighbouring entries and restarts at 0 when
        // the prop changes. Entries 7, 7, 9 for maps 1 to 3 give layers 0, 1, 0, and map 2 gets
        // the key 0x00070001. Map 1 is forced to 0 so that entry 0 cannot begin a run.
        layer = (i == 1 || prop != MsLoad<uint16_t>(p + 2 * i)) ? 0 : layer + 1;
        data->map[i].propIndex = prop;
        data->map[i].layer = layer;
        PathStaticDataAddPropKey(data, uint32_t(prop) << 16 | uint32_t(layer), i);
    }
    return true;
}

bool LoadObstacles(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    uint32_t bytes = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, PATH_TAG_OBSTACLES, &bytes))
        return Fail(context, "bad obstacle grid");
    // The reader is confined to this chunk, and the cursor is then set to the chunk's end
    // regardless of how much the reader used.
    const uint8_t *payloadEnd = *cursor + bytes;
    if (!PathObstacleRead(&context->data->obstacles, cursor, payloadEnd))
        return Fail(context, "bad obstacle grid");
    *cursor = payloadEnd;
    return true;
}

// The payload is the stored checksum followed by the flag that BloatCheck computed. Only the flag
// is used here, and a difference is recorded in the static data rather than failing the load.
bool LoadCheck(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    const uint8_t *p = nullptr;
    if (!ReadExact(cursor, end, PATH_TAG_CHECK, 5, &p))
        return Fail(context, "bad data check");
    if (p[4])
        context->data->pathDataDiffers = 1;
    return true;
}

bool LoadEnd(const uint8_t **cursor, const uint8_t *end, LoadContext *context) {
    const MapImportContext endContext{MAP_STAGE_BLOAT};
    if (!MapImportEnd(&endContext, cursor, end))
        return Fail(context, "no end tag");
    return true;
}

// A load step together with its share of the progress, as passed to MsProgressRun.
struct LoadStep {
    LoadProc proc;
    float cost;
};

// Chunk order of the bloated data. LoadMaps must precede LoadPropTable, which writes into the
// maps. The costs add up to 1.
const LoadStep s_loadSteps[] = {
    {LoadHeader, 0.0f}, {LoadSkip, 0.0f},  {LoadMaps, 0.9f}, {LoadPropTable, 0.1f},
    {LoadObstacles, 0.0f}, {LoadCheck, 0.0f}, {LoadEnd, 0.0f},
};

}  // namespace

// Returns a new path, or null when any step fails, in which case the partly loaded path is
// destroyed. The guid may be null.
CPath *PathDataLoad(const uint32_t guid[4], uint32_t bytes, const void *data, MsProgress *progress) {
    CPath *path = PathObjectCreate(PathStaticDataCreate(guid));
    LoadContext context;
    context.data = path->staticData;
    const uint8_t *cursor = static_cast<const uint8_t *>(data);
    const uint8_t *end = cursor + bytes;
    for (const LoadStep &step : s_loadSteps) {
        // The cursor test makes null data fail at the first step, before anything is read through
        // it.
        if (!MsProgressRun(progress, step.cost, [&] { return cursor && step.proc(&cursor, end, &context); })) {
            PathObjectDestroy(path);
            return nullptr;
        }
    }
    // Reached only after every step has succeeded.
    PathObjectSizeArrays(path);
    return path;
}

// ---------------------------------------------------------------------------
// Bloat.

namespace {

// Magic (4), header size in a single byte (1) and sequence (4). The bloated header stores the size
// as a u32, hence its 12 bytes.
constexpr uint32_t PATH_STRIPPED_HEADER_BYTES = 9;

// State passed between the bloat steps. BloatStartPoints fills the start points for BloatMaps,
// BloatMaps fills the plane table for BloatPropTable, and the checksum gathers the maps and the
// obstacles until BloatCheck compares it.
struct BloatContext {
    const PathBloatInput *input;
    MsProgress *progress;
    TArray<uint8_t> *out;
    TArray<MathVec2> startPoints;
    TArray<uint16_t> planeTable;
    uint32_t checksum = 0;  // CRCs of the built sub-chunks, XORed
};

bool BloatFail(const char *what) {
    LogMsgA(2, "Path: bloat failed: %s.", what);
    return false;
}

using BloatProc = bool (*)(const uint8_t **cursor, const uint8_t *end, BloatContext *context);

// Rewrites the 9-byte stripped header as the 12-byte one LoadHeader expects. The sequence is
// carried over as it is; refusing fast-save data is left to the load.
bool BloatHeader(const uint8_t **cursor, const uint8_t *end, BloatContext *context) {
    if (end - *cursor < PATH_STRIPPED_HEADER_BYTES || MsLoad<uint32_t>(*cursor) != PATH_MAGIC ||
        (*cursor)[4] != PATH_HEADER_SIZE)
        return BloatFail("bad header");
    const uint32_t sequence = MsLoad<uint32_t>(*cursor + 5);
    *cursor += PATH_STRIPPED_HEADER_BYTES;
    MsPut(context->out, PATH_MAGIC);
    MsPut(context->out, PATH_HEADER_SIZE);
    MsPut(context->out, sequence);
    return true;
}

bool BloatStartPoints(const uint8_t **cursor, const uint8_t *end, BloatContext *context) {
    // No length is asked for in the stripped form, so the extent follows from the u16 count: three
    // points take 2 + 3 * 8 = 26 bytes.
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, PATH_TAG_START_POINTS, nullptr) || end - *cursor < 2)
        return BloatFail("bad start points");
    const uint32_t count = MsLoad<uint16_t>(*cursor);
    if (uint64_t(end - *cursor - 2) < uint64_t(count) * 8)
        return BloatFail("start points beyond the data");
    const uint8_t *points = *cursor + 2;
    context->startPoints.SetCountExact(count);
    for (uint32_t i = 0; i < count; ++i)
        context->startPoints[i] = {MsLoad<float>(points + 8 * i), MsLoad<float>(points + 8 * i + 4)};
    uint32_t offset = 0;
    // The payload is copied byte for byte, and the end call completes the chunk begun at `offset`.
    MsChunkWrite(MAP_STAGE_BLOAT, PATH_TAG_START_POINTS, 0, &offset, context->out);
    context->out->AddRange(*cursor, 2 + count * 8);
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, context->out);
    *cursor += 2 + count * 8;
    return true;
}

// Reads nothing from the stripped data, so the cursor parameters are unnamed. The maps are rebuilt
// from the terrain, props, collision and start points in two stages, gathering the outlines and
// then building, which take 0.2 and 0.8 of this step's progress.
bool BloatMaps(const uint8_t **, const uint8_t *, BloatContext *context) {
    const PathBloatInput &in = *context->input;
    TArray<PathSegment> segments;
    TArray<PathPortalInput> portals;
    TArray<PathSeed> seeds;
    const bool collected = MsProgressRun(context->progress, 0.2f, [&] {
        return PathSegmentsCollect(in.floodSetting, in.rect, in.floodFlag, context->startPoints.Count(),
                                   context->startPoints.Ptr(), in.terrain, in.props, in.collision, context->progress,
                                   &segments, &portals, &seeds, &context->planeTable);
    });
    if (!collected)
        return BloatFail("the path maps' outlines could not be gathered");
    TArray<uint8_t> *out = context->out;
    uint32_t offset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, PATH_TAG_MAPS, 0, &offset, out);
    const bool built = MsProgressRun(context->progress, 0.8f, [&] {
        return PathMapsBuild(MAP_STAGE_BLOAT, context->planeTable.Count(), segments.Count(), segments.Ptr(),
                             portals.Count(), portals.Ptr(), seeds.Count(), seeds.Ptr(), context->progress, out);
    });
    if (!built)
        return BloatFail("the path maps could not be built");
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, out);
    // The payload begins 4 bytes after `offset`, behind the length field. With offset 100 and 350
    // bytes in the buffer, 246 bytes from position 104 are summed. The pointer is fetched only now
    // because writing may have moved the buffer.
    context->checksum = PathDataCheckAdd(context->checksum, out->Ptr() + offset + 4, out->Count() - offset - 4);
    return true;
}

// Writes the table that BloatMaps left in the context, so it must run after that step. Four planes
// give a payload of 2 + 4 * 2 = 10 bytes, and the table takes no part in the checksum.
bool BloatPropTable(const uint8_t **, const uint8_t *, BloatContext *context) {
    const uint32_t count = context->planeTable.Count();
    // The count is written as a u16, and a larger one would be cut off without notice.
    if (count > 0xFFFF)
        return BloatFail("too many path planes");
    uint32_t offset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, PATH_TAG_PROP_TABLE, 0, &offset, context->out);
    MsPut(context->out, uint16_t(count));
    for (uint32_t i = 0; i < count; ++i)
        MsPut(context->out, context->planeTable[i]);
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, context->out);
    return true;
}

// The zones' model props of levels 2 and up are the obstacles.
bool BloatObstacles(const uint8_t **, const uint8_t *, BloatContext *context) {
    std::vector<PathObstacleInput> obstacles;
    // Without zones the list stays empty, but the chunk is still written because LoadObstacles
    // requires it.
    if (context->input->zones) {
        TArray<ZonePlacement> placements(256);
        ZonesCollectPlacements(context->input->zones, PATH_ZONE_MIN_LEVEL, true, &placements);
        obstacles.reserve(placements.Count());
        for (uint32_t i = 0; i < placements.Count(); ++i) {
            const ZonePlacement &p = placements[i];
            // An obstacle is a circle on the ground plane; the height of the placement is dropped.
            obstacles.push_back({p.position.x, p.position.y, p.radius});
        }
    }
    TArray<uint8_t> *out = context->out;
    uint32_t offset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, PATH_TAG_OBSTACLES, 0, &offset, out);
    PathObstacleBuildWrite(context->input->rect, obstacles.data(), uint32_t(obstacles.size()), out);
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, out);
    // Covers the payload without its length field, as in BloatMaps.
    context->checksum = PathDataCheckAdd(context->checksum, out->Ptr() + offset + 4, out->Count() - offset - 4);
    return true;
}

// Must run after BloatMaps and BloatObstacles, since both add to the checksum compared here.
bool BloatCheck(const uint8_t **cursor, const uint8_t *end, BloatContext *context) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, PATH_TAG_CHECK, nullptr) || end - *cursor < 5)
        return BloatFail("bad data check");
    // The payload is 5 bytes, of which only the checksum is used; the byte behind it is skipped
    // and a new flag is computed below.
    const uint32_t stored = MsLoad<uint32_t>(*cursor);
    *cursor += 5;
    uint32_t offset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, PATH_TAG_CHECK, 0, &offset, context->out);
    MsPut(context->out, stored);
    // A mismatch does not stop the bloat. The flag becomes 1, and LoadCheck later turns it into
    // pathDataDiffers.
    MsPut(context->out, uint8_t(context->checksum != stored ? 1 : 0));
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, context->out);
    return true;
}

bool BloatEnd(const uint8_t **cursor, const uint8_t *end, BloatContext *context) {
    const MapImportContext endContext{MAP_STAGE_STRIP};
    if (!MapImportEnd(&endContext, cursor, end))
        return BloatFail("no end tag");
    // The end tag has no payload, so no offset is kept and no end call follows.
    MsChunkWrite(MAP_STAGE_BLOAT, PATH_TAG_END, 0, nullptr, context->out);
    return true;
}

struct BloatStep {
    BloatProc proc;
    float cost;
};

// The order serves both sides: it is the chunk order s_loadSteps expects in the output, and the
// steps that read the stripped data meet its header, start points, check and end tag in turn.
const BloatStep s_bloatSteps[] = {
    {BloatHeader, 0.0f},     {BloatStartPoints, 0.0f}, {BloatMaps, 1.0f}, {BloatPropTable, 0.0f},
    {BloatObstacles, 0.0f},  {BloatCheck, 0.0f},       {BloatEnd, 0.0f},
};

}  // namespace

// The CRCs are computed separately and XORed, so the order in which payloads are added does not
// matter. Adding the same payload twice would cancel it out.
uint32_t PathDataCheckAdd(uint32_t check, const uint8_t *payload, uint32_t bytes) {
    return check ^ CrcCompute(0, payload, bytes);
}

// Appends the bloated form to `out` and keeps whatever the buffer held before. Null data fails at
// the first step.
bool PathDataBloat(const PathBloatInput &input, uint32_t bytes, const void *data, MsProgress *progress,
                   TArray<uint8_t> *out) {
    ASSERTMSG(out, "buffer");
    BloatContext context;
    context.input = &input;
    context.progress = progress;
    context.out = out;
    const uint8_t *cursor = static_cast<const uint8_t *>(data);
    const uint8_t *end = cursor ? cursor + bytes : nullptr;
    // Remembered so that a failure can cut the buffer back to what the caller passed in.
    const uint32_t start = out->Count();
    for (const BloatStep &step : s_bloatSteps) {
        const bool ok = MsProgressRun(progress, step.cost, [&] { return cursor && step.proc(&cursor, end, &context); });
        if (!ok) {
            // Nothing half-written is left behind.
            out->SetCount(start);
            return false;
        }
    }
    return true;
}
