// Each zone's edges as a 2-D BSP tree: front leaves are inside the polygon,
// back leaves outside. The edge order is shuffled from a fixed seed so the
// tree is balanced on average and the same on every load.
#include "engine/map/zones/znint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlrand.h"

#include <utility>

namespace {

// A piece of polygon edge as a start point and a full-length offset, so start plus offset is the
// end. Splitting at fraction t just scales the offset, and the direction, which picks the front
// side, is kept.
struct Seg {
    float x, y, dx, dy;
};

// A cross product scaled by the edge length, so callers use only its sign. For a node at (0,0)
// running (1,0), the point (0,-1) gives 1, which is front. Front is therefore the right-hand side
// with y up, and the vertices have to run clockwise in those axes for the interior to be front.
float Side(const ZoneBspNode &n, float px, float py) {
    return (px - n.x) * n.dy - (py - n.y) * n.dx;
}

// Both children start at -1, which marks a leaf on that side. Nodes of different zones share
// m_nodes and are linked by index.
int32_t NewNode(ZoneList *list, const Seg &s) {
    ZoneBspNode node{s.x, s.y, s.dx, s.dy, -1, -1};
    return int32_t(list->m_nodes.Add(node));
}

// Walks a segment down from the root until it reaches an empty child, where it becomes a node. A
// segment that crosses a node's line is cut, and the halves continue separately through
// m_buildStack instead of by recursion.
void Insert(ZoneList *list, int32_t root, const Seg &seg) {
    list->m_buildStack.Add(ZoneBspWork{root, seg.x, seg.y, seg.dx, seg.dy});
    while (list->m_buildStack.Count()) {
        ZoneBspWork w = list->m_buildStack.Pop();
        int32_t index = w.node;
        Seg s{w.x, w.y, w.dx, w.dy};
        for (;;) {
            // Taken as a copy because NewNode appends to this same array. The child link is then
            // written through a fresh lookup by index.
            const ZoneBspNode n = list->m_nodes[uint32_t(index)];
            float t, u;
            // Only t is bounded, so the node counts as an endless line. The margins stop edges
            // that merely touch it, such as neighbours sharing a vertex, from leaving slivers of
            // almost no length.
            if (MathLineIntersect2d({s.x, s.y}, {s.dx, s.dy}, {n.x, n.y}, {n.dx, n.dy}, &t, &u) && t > 0.0001f &&
                t < 0.9999f) {
                // An edge from (0,0) with offset (10,0) and t 0.3 becomes (0,0) with (3,0) and
                // (3,0) with (7,0).
                Seg first{s.x, s.y, s.dx * t, s.dy * t};
                Seg second{s.x + s.dx * t, s.y + s.dy * t, s.dx * (1 - t), s.dy * (1 - t)};
                bool firstFront = Side(n, s.x, s.y) > 0;
                const Seg &front = firstFront ? first : second;
                const Seg &back = firstFront ? second : first;
                if (n.front < 0) {
                    int32_t child = NewNode(list, front);
                    list->m_nodes[uint32_t(index)].front = child;
                } else {
                    list->m_buildStack.Add(ZoneBspWork{n.front, front.x, front.y, front.dx, front.dy});
                }
                if (n.back < 0) {
                    int32_t child = NewNode(list, back);
                    list->m_nodes[uint32_t(index)].back = child;
                } else {
                    list->m_buildStack.Add(ZoneBspWork{n.back, back.x, back.y, back.dx, back.dy});
                }
                break;
            }
            // The midpoint decides, since an end may lie on the line itself. An edge along the
            // line gives zero and goes to the back.
            if (Side(n, s.x + 0.5f * s.dx, s.y + 0.5f * s.dy) <= 0) {
                if (n.back < 0) {
                    int32_t child = NewNode(list, s);
                    list->m_nodes[uint32_t(index)].back = child;
                    break;
                }
                index = n.back;
            } else {
                if (n.front < 0) {
                    int32_t child = NewNode(list, s);
                    list->m_nodes[uint32_t(index)].front = child;
                    break;
                }
                index = n.front;
            }
        }
    }
}

}  // namespace

// Needs the zone's vertices stored in a row from firstVertex. Appends its nodes to the list and
// leaves their root in bspRoot, which the queries below start from.
void ZoneBuildBsp(ZoneList *list, IZones::Zone *zone) {
    uint32_t n = zone->vertexCount;
    ASSERTMSG(n > 2, "zone->vertexCount > 2");
    const MathVec2 *v = list->m_vertices.Ptr() + zone->firstVertex;
    Seg edges[ZONE_VERTEX_LIMIT + 1];
    ASSERT(n <= ZONE_VERTEX_LIMIT + 1);
    for (uint32_t i = 0; i < n; ++i) {
        const MathVec2 &a = v[i];
        // The last edge closes the polygon: with four vertices, edge 3 runs from vertex 3 to
        // vertex 0.
        const MathVec2 &b = v[i + 1 < n ? i + 1 : 0];
        edges[i] = Seg{a.x, a.y, b.x - a.x, b.y - a.y};
    }
    CRandom random(0);
    // The modulus is n - 1, so the closing edge keeps its place and is inserted last. Changing the
    // seed or this loop changes the shape of the trees.
    for (uint32_t i = 0; i + 1 < n; ++i)
        std::swap(edges[i], edges[random.Next() % (n - 1)]);
    int32_t root = NewNode(list, edges[0]);
    zone->bspRoot = root;
    for (uint32_t i = 1; i < n; ++i)
        Insert(list, root, edges[i]);
    list->m_buildStack.Clear();
}

// One walk with no scratch storage, so the list can be const. A point exactly on a line takes the
// back side, as in Insert.
bool ZoneContainsPoint(const ZoneList *list, const IZones::Zone *zone, const MathVec2 &p) {
    int32_t index = zone->bspRoot;
    if (index < 0)
        return false;
    for (;;) {
        const ZoneBspNode &n = list->m_nodes[uint32_t(index)];
        if (Side(n, p.x, p.y) > 0) {
            if (n.front < 0)
                return true;
            index = n.front;
        } else {
            if (n.back < 0)
                return false;
            index = n.back;
        }
    }
}

// True only if each leaf the disc reaches is a front leaf. A radius of zero never straddles a
// line, which leaves a plain point test.
bool ZoneContainsDisc(ZoneList *list, const IZones::Zone *zone, const MathVec2 &p, float r) {
    if (zone->bspRoot < 0)
        return false;
    TArray<uint32_t> &stack = list->m_queryStack;
    stack.Clear();
    stack.Add(uint32_t(zone->bspRoot));
    float r2 = r * r;
    while (stack.Count()) {
        int32_t index = int32_t(stack.Pop());
        for (;;) {
            const ZoneBspNode n = list->m_nodes[uint32_t(index)];
            float inv = n.dx * n.dx + n.dy * n.dy;
            MathFastReciprocal(&inv);
            // u places the foot of the perpendicular from the centre. For a node at (0,0) running
            // (4,0) and centre (2,-3), u is 0.5 and the squared distance 9, so radius 2 stays on
            // one side and radius 4 straddles.
            float u = ((p.x - n.x) * n.dx + (p.y - n.y) * n.dy) * inv;
            float fx = n.x + u * n.dx - p.x, fy = n.y + u * n.dy - p.y;
            if (fx * fx + fy * fy < r2) {
                if (n.front < 0 || n.back < 0) {
                    stack.Clear();
                    return false;
                }
                stack.Add(uint32_t(n.front));
                stack.Add(uint32_t(n.back));
                break;
            }
            if (Side(n, p.x, p.y) <= 0) {
                if (n.back < 0) {
                    stack.Clear();
                    return false;
                }
                index = n.back;
            } else {
                // This part of the disc is inside, but branches still on the stack may not be, so
                // only the inner loop ends.
                if (n.front < 0)
                    break;
                index = n.front;
            }
        }
    }
    return true;
}

ZoneSegmentResult ZoneSegmentTest(ZoneList *list, const IZones::Zone *zone, const MathVec2 &p, const MathVec2 &d) {
    // The flags move one way only: anyInside can only become true and allInside only false. A
    // segment crossing the border ends with true and false.
    ZoneSegmentResult result{false, true};
    if (zone->bspRoot < 0)
        return ZoneSegmentResult{false, false};
    // Borrows the stack that Insert uses, so the two must not overlap.
    TArray<ZoneBspWork> &stack = list->m_buildStack;
    stack.Clear();
    stack.Add(ZoneBspWork{zone->bspRoot, p.x, p.y, d.x, d.y});
    while (stack.Count()) {
        ZoneBspWork w = stack.Pop();
        const ZoneBspNode n = list->m_nodes[uint32_t(w.node)];
        float s0 = Side(n, w.x, w.y);
        float s1 = Side(n, w.x + w.dx, w.y + w.dy);
        float t, u;
        if (((s0 > 0 && s1 < 0) || (s0 < 0 && s1 > 0)) &&
            MathLineIntersect2d({w.x, w.y}, {w.dx, w.dy}, {n.x, n.y}, {n.dx, n.dy}, &t, &u)) {
            // The node 0 is a filler, replaced by the child's index before the piece is pushed.
            ZoneBspWork first{0, w.x, w.y, w.dx * t, w.dy * t};
            ZoneBspWork second{0, w.x + w.dx * t, w.y + w.dy * t, w.dx * (1 - t), w.dy * (1 - t)};
            ZoneBspWork front = s0 > 0 ? first : second;
            ZoneBspWork back = s0 > 0 ? second : first;
            if (n.front < 0) {
                result.anyInside = true;
            } else {
                front.node = n.front;
                stack.Add(front);
            }
            if (n.back < 0) {
                result.allInside = false;
            } else {
                back.node = n.back;
                stack.Add(back);
            }
        } else if (s0 <= 0) {
            if (n.back < 0) {
                result.allInside = false;
            } else {
                w.node = n.back;
                stack.Add(w);
            }
        } else {
            if (n.front < 0) {
                result.anyInside = true;
            } else {
                w.node = n.front;
                stack.Add(w);
            }
        }
    }
    return result;
}
