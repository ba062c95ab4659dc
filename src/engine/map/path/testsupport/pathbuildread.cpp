/*
 * Reads a built path map back from its bytes and answers questions about it for tests.
 * PathbReadMap comes first: it steps through tagged chunks in a fixed order, with sizes taken from
 * the counts in the first one, and fills a PathwMap. The other functions only read that map. A
 * point can be located in two independent ways, by following the search nodes or by testing each
 * trapezoid, so the results can be held against each other. PathbCheck looks for broken links and
 * indices.
 */
#include "engine/map/path/testsupport/pathbuildread.h"

#include <cstring>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;

// Copies the bytes instead of casting the pointer, because the five-byte headers leave the values
// at unaligned addresses.
template <class T>
T s_Load(const uint8_t *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A sub-chunk header with this tag; *bytes receives its declared length.
bool s_Chunk(const uint8_t **cursor, const uint8_t *end, uint8_t tag, uint32_t *bytes) {
    // A header is one tag byte and a four-byte length. On a mismatch the cursor stays where it
    // was.
    if (end - *cursor < 5 || (*cursor)[0] != tag)
        return false;
    *bytes = s_Load<uint32_t>(*cursor + 1);
    *cursor += 5;
    return true;
}

// Succeeds only if the declared length is exactly the wanted one and that many bytes are left. The
// cursor then stands on the payload, and the caller has to step over it. The wanted size is 64
// bits wide, so a huge count times the record size cannot wrap to a small number.
bool s_Payload(const uint8_t **cursor, const uint8_t *end, uint8_t tag, uint64_t want) {
    uint32_t bytes;
    return s_Chunk(cursor, end, tag, &bytes) && bytes == want && uint64_t(end - *cursor) >= want;
}

// memcpy into a vector that may be empty (a null data pointer).
void s_Copy(void *to, const uint8_t *from, size_t bytes) {
    // Passing null to memcpy is undefined even for zero bytes.
    if (bytes)
        std::memcpy(to, from, bytes);
}

bool s_Side(const PathwTrapezoid &t, float x, float y, float margin) {
    if (y < t.bottomY - margin || y > t.topY + margin)
        return false;
    const float h = t.topY - t.bottomY;
    // A trapezoid without height would divide by zero, so the middle between its top and bottom
    // sides is used.
    const float f = h > 0 ? (y - t.bottomY) / h : 0.5f;
    const float left = t.bottomXLeft + (t.topXLeft - t.bottomXLeft) * f;
    const float right = t.bottomXRight + (t.topXRight - t.bottomXRight) * f;
    return x >= left - margin && x <= right + margin;
}

bool s_Has(const uint32_t pair[2], uint32_t index) {
    return pair[0] == index || pair[1] == index;
}

}  // namespace

// Works on a copy of the cursor and moves the caller's only after the last chunk, so a failed read
// can be tried again from the same place. The map is cleared first, but may be partly filled after
// a failure.
bool PathbReadMap(const uint8_t **cursor, const uint8_t *end, PathwMap *map) {
    *map = PathwMap{};
    const uint8_t *p = *cursor;
    if (!s_Payload(&p, end, 0, 32))
        return false;
    // Counts in order: points, vertices, trapezoids, x nodes, y nodes, sinks, portals, portal list
    // entries. The portal list is stored before the portals, so c[7] is used before c[6].
    uint32_t c[8];
    std::memcpy(c, p, sizeof c);
    p += 32;
    // Seeds: the length field says twice the payload.
    if (!s_Payload(&p, end, 11, uint64_t(c[0]) * 16))
        return false;
    map->points.resize(c[0]);
    s_Copy(map->points.data(), p, size_t(c[0]) * 8);
    // Only 8 bytes per point are stepped over: three points declare 48 bytes and take up 24.
    p += size_t(c[0]) * 8;
    if (!s_Payload(&p, end, 1, uint64_t(c[1]) * 8))
        return false;
    // Resized after the size check, so a damaged count cannot ask for more memory than the
    // remaining bytes justify.
    map->vertices.resize(c[1]);
    s_Copy(map->vertices.data(), p, size_t(c[1]) * 8);
    p += size_t(c[1]) * 8;
    if (!s_Payload(&p, end, 2, uint64_t(c[2]) * 44))
        return false;
    for (uint32_t i = 0; i < c[2]; ++i, p += 44) {
        // The 44 bytes are two pairs of links (16), two portal numbers (4) and six floats (24),
        // with both heights ahead of the x values.
        PathwTrapezoid t;
        std::memcpy(t.above, p, 8);
        std::memcpy(t.below, p + 8, 8);
        t.portalLeft = s_Load<uint16_t>(p + 16);
        t.portalRight = s_Load<uint16_t>(p + 18);
        float v[6];
        std::memcpy(v, p + 20, sizeof v);
        t.topY = v[0];
        t.bottomY = v[1];
        t.topXLeft = v[2];
        t.topXRight = v[3];
        t.bottomXLeft = v[4];
        t.bottomXRight = v[5];
        map->trapezoids.push_back(t);
    }
    if (!s_Payload(&p, end, 3, 1))
        return false;
    map->rootType = *p++;
    if (!s_Payload(&p, end, 4, uint64_t(c[3]) * 16))
        return false;
    map->xNodes.resize(c[3]);
    s_Copy(map->xNodes.data(), p, size_t(c[3]) * 16);
    p += size_t(c[3]) * 16;
    if (!s_Payload(&p, end, 5, uint64_t(c[4]) * 12))
        return false;
    map->yNodes.resize(c[4]);
    s_Copy(map->yNodes.data(), p, size_t(c[4]) * 12);
    p += size_t(c[4]) * 12;
    if (!s_Payload(&p, end, 6, uint64_t(c[5]) * 4))
        return false;
    map->sinks.resize(c[5]);
    s_Copy(map->sinks.data(), p, size_t(c[5]) * 4);
    p += size_t(c[5]) * 4;
    if (!s_Payload(&p, end, 10, uint64_t(c[7]) * 4))
        return false;
    map->portalList.resize(c[7]);
    s_Copy(map->portalList.data(), p, size_t(c[7]) * 4);
    p += size_t(c[7]) * 4;
    if (!s_Payload(&p, end, 9, uint64_t(c[6]) * 9))
        return false;
    for (uint32_t i = 0; i < c[6]; ++i, p += 9) {
        // A record is nine bytes, four 16-bit values and a flag byte, so it is read field by field
        // instead of copied as a struct.
        PathwPortal portal;
        portal.count = s_Load<uint16_t>(p);
        portal.first = s_Load<uint16_t>(p + 2);
        portal.target = s_Load<uint16_t>(p + 4);
        portal.pairId = s_Load<uint16_t>(p + 6);
        portal.flags = p[8];
        map->portals.push_back(portal);
    }
    *cursor = p;
    return true;
}

// Follows the search nodes to a trapezoid index, or NONE. A reference holds its kind in its range:
// below 0x40000000 an x node, from there a y node, from 0x80000000 a sink; 0x40000003 is y node 3.
// The root is entry 0 of the kind given by rootType.
uint32_t PathbLookup(const PathwMap &map, float x, float y) {
    if (map.rootType > 2)
        return NONE;
    uint32_t ref = map.rootType == 0 ? 0 : map.rootType == 1 ? 0x40000000 : 0x80000000;
    // A walk without a loop visits each node at most once, so running past this limit means the
    // references form a cycle, and the result is NONE.
    const size_t limit = map.xNodes.size() + map.yNodes.size() + map.sinks.size() + 1;
    for (size_t step = 0; step < limit && ref != NONE; ++step) {
        if (ref >= 0x80000000) {
            const uint32_t i = ref - 0x80000000;
            return i < map.sinks.size() ? map.sinks[i] : NONE;
        }
        if (ref >= 0x40000000) {
            const uint32_t i = ref - 0x40000000;
            if (i >= map.yNodes.size() || map.yNodes[i].vertex >= map.vertices.size())
                return NONE;
            const MathVec2 &v = map.vertices[map.yNodes[i].vertex];
            // Points at the vertex's height are ordered by x, and a point exactly on the vertex
            // goes below.
            ref = (y > v.y || (y == v.y && x > v.x)) ? map.yNodes[i].above : map.yNodes[i].below;
            continue;
        }
        if (ref >= map.xNodes.size())
            return NONE;
        const PathwXNode &n = map.xNodes[ref];
        if (n.vertex0 >= map.vertices.size() || n.vertex1 >= map.vertices.size())
            return NONE;
        const MathVec2 &a = map.vertices[n.vertex0], &b = map.vertices[n.vertex1];
        const float dx = b.x - a.x, dy = b.y - a.y;
        // Positive means left of the line from a to b. With a (0, 0) and b (0, 10), the point (-1,
        // 5) gives 10 and goes left; a point on the line gives 0 and goes right.
        ref = dx * (y - a.y) - dy * (x - a.x) > 0 ? n.left : n.right;
    }
    return NONE;
}

// The margin is negated, so a point must lie at least that far inside. With a positive margin, a
// point on a shared side is in neither neighbour.
std::vector<uint32_t> PathbContaining(const PathwMap &map, float x, float y, float margin) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < map.trapezoids.size(); ++i)
        if (s_Side(map.trapezoids[i], x, y, -margin))
            out.push_back(i);
    return out;
}

// The counterpart with the margin added outside: a point on a shared side returns both neighbours.
std::vector<uint32_t> PathbTouching(const PathwMap &map, float x, float y, float margin) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < map.trapezoids.size(); ++i)
        if (s_Side(map.trapezoids[i], x, y, margin))
            out.push_back(i);
    return out;
}

// Collects faults as text instead of stopping at the first; an empty string means none was found.
std::string PathbCheck(const PathwMap &map) {
    std::string faults;
    auto fault = [&faults](uint32_t i, const char *what) {
        faults += "trapezoid " + std::to_string(i) + ": " + what + "\n";
    };
    const uint32_t n = uint32_t(map.trapezoids.size());
    for (uint32_t i = 0; i < n; ++i) {
        const PathwTrapezoid &t = map.trapezoids[i];
        // Written as a negated comparison so that NaN is reported as well.
        if (!(t.topY >= t.bottomY))
            fault(i, "top below bottom");
        if (!(t.topXLeft <= t.topXRight) || !(t.bottomXLeft <= t.bottomXRight))
            fault(i, "left right of right");
        // A neighbour must name this trapezoid in one of its two opposite slots, in either order.
        // The range is tested first because the index is then used.
        for (uint32_t a : t.above) {
            if (a == NONE)
                continue;
            if (a >= n)
                fault(i, "above out of range");
            else if (!s_Has(map.trapezoids[a].below, i))
                fault(i, "above does not link back");
        }
        for (uint32_t b : t.below) {
            if (b == NONE)
                continue;
            if (b >= n)
                fault(i, "below out of range");
            else if (!s_Has(map.trapezoids[b].above, i))
                fault(i, "below does not link back");
        }
        for (uint16_t p : {t.portalLeft, t.portalRight})
            if (p != 0xFFFF && p >= map.portals.size())
                fault(i, "portal out of range");
    }
    // PathbLookup returns these entries unchecked, so this test is what makes its results usable
    // as trapezoid indices.
    for (uint32_t s : map.sinks)
        if (s >= n)
            faults += "sink out of range\n";
    for (uint32_t s : map.portalList)
        if (s >= n)
            faults += "portal list entry out of range\n";
    for (const PathwPortal &p : map.portals)
        if (size_t(p.first) + p.count > map.portalList.size())
            faults += "portal run beyond the list\n";
    return faults;
}
