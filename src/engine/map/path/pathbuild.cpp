// PathMapBuilder of one path map: an incremental trapezoidal map of the map index's
// segments, with zero-height pieces collapsed, unreachable ones pruned,
// portal sides gathered, and the result written as the map's ten sub-chunks.
// The bytes are checksummed, so the insertion order, the tolerance and every
// tie-break below are part of the format.
//
// Freed trapezoids and nodes stay in their pools, flagged dead, until the
// build ends: a link left behind by degenerate input then points at a record
// the build can recognise and refuse instead of at reused memory.
#include "base/rtl/rtllog.h"
#include "engine/map/path/pathbsp.h"
#include "engine/map/path/pathint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Heights and widths that differ by no more than this count as equal in the crossing, linking and
// portal run tests. The collapse test compares heights exactly instead.
constexpr double EPS = 0.01;
constexpr double INF = std::numeric_limits<double>::infinity();
// Marks a side of a trapezoid that no segment bounds. s_LineX then places that side at infinity.
constexpr uint32_t SEG_NONE = 0xFFFFFFFF;
constexpr uint32_t SIDE_LEFT = 0;
constexpr uint32_t SIDE_RIGHT = 1;
// s_Write refuses a portal whose run has this many trapezoids or more.
constexpr uint32_t PORTAL_RUN_LIMIT = 1024;
constexpr uint32_t OUTPUT_CHUNK = 0x20000;
// Inputs beyond this would not survive the written floats.
constexpr double COORD_LIMIT = 1.0e7;

// Node flag bits.
constexpr uint8_t NODE_REACHABLE = 0x1;
constexpr uint8_t NODE_DEAD = 0x2;
// Each walk that sets this flag clears it again through nodeList, so the next walk finds no node
// marked.
constexpr uint8_t NODE_VISITED = 0x4;
constexpr uint8_t NODE_NUMBERED = 0x8;
constexpr uint8_t NODE_QUEUED = 0x10;
constexpr uint8_t NODE_FREED = 0x20;

constexpr const char *NODE_TAG = "IPath::IBuild::QueryNodeContainer";
constexpr const char *TRAPEZOID_TAG = "IPath::IBuild::Trapezoid";
constexpr const char *TAG_TAG = "IPath::IBuild::TrapezoidTag";
constexpr const char *VERTEX_TAG = "IPath::CVertex";
constexpr const char *EXTENT_TAG = "PortalExtent";

// The horizontal line that bounds a trapezoid above or below. The vertex need not lie between left
// and right. Its x also settles ties: of two points at one height, the one with the larger x
// counts as the higher.
struct Edge {
    double left, right;  // where the boundary segments cross the line
    double vx, vy;       // the vertex that defines the line
};

struct Node;
// A region between two horizontal lines and two boundary segments. Up to two neighbours touch it
// above and two below, and a lone neighbour sits in slot 0. Where s_Thread links two pieces to one
// neighbour, slot 0 takes the left one.
struct Trap {
    uint32_t id;
    uint32_t index;
    Trap *above[2];
    Trap *below[2];
    uint16_t portalLeft, portalRight;
    uint32_t leftSeg, rightSeg;  // subsegment indices or SEG_NONE
    Edge top, bottom;
    Node *sink;
    Trap *prev, *next;  // the builder's list, in creation order
    uint32_t dead;
};

// A node of the search graph. Its type selects the fields in use: X nodes test a segment, Y nodes
// a horizontal line, and sinks hold a trapezoid. A sink can have several parents once s_Thread
// merges pieces, so this is not a strict tree and the walks need their flags.
struct Node {
    uint8_t type;
    uint8_t flags;
    uint32_t id;
    // The whole clipped segment rather than one cut piece, so its two ends are what s_Write looks
    // up as vertices.
    PathSegment seg;     // X
    double x, y;         // Y
    Node *left, *right;  // X: left for cross > 0
    Node *above, *below;
    Trap *trap;  // sink
};

struct TrapTag {
    Trap *trap;
    TrapTag *next;
};

// The trapezoids on one side of a portal. While tagging, count is the length of chain. After
// s_Gather the chain is gone, and first and count describe a run in portalRefs.
struct SideList {
    uint32_t count;
    TrapTag *chain;  // while tagging
    uint32_t first;  // once gathered
};

struct PortalDef {
    uint16_t target;
    uint16_t pairId;
    uint8_t flags;
    SideList list[2];
};

// The hash covers the raw bytes while equality compares values, so a key has to pass through
// s_Key, which turns negative zero into zero.
struct VertexKey {
    double x = 0, y = 0;
    uint32_t GetHash() const {
        double bytes[2] = {x, y};
        return HashBytes(bytes, sizeof bytes);
    }
    bool Equals(const VertexKey &other) const { return x == other.x && y == other.y; }
};
struct Vertex : VertexKey {
    THashLink link;
    uint32_t index = 0;
};

// One trapezoid the new segment passes through and its two replacements: low has the segment as
// its right boundary, high as its left.
struct Crossed {
    Trap *orig, *low, *high;
};

}  // namespace

// The top and bottom ends of a portal run as found in its own map, keyed by map number in the
// upper 16 bits and pair id in the lower.
struct PortalExtent : THashKeyVal {
    THashLink link;
    double topX = 0, topY = 0, bottomX = 0, bottomY = 0;
};
// Outlives a single build. A build files the extents of its portals to other maps and clips its
// own portals to those already filed, so the order in which maps are built affects the result.
struct PortalExtents {
    SparePool pool{};
    THashTable<PortalExtent, THashKeyVal> hash{LIST_LINK_OFFSET(PortalExtent, link)};
};

namespace {

struct PathMapBuilder {
    // Stays set once raised. The stages and their loops check it and stop, and PathMapBuild then
    // discards the output.
    uint32_t error = 0;
    uint32_t map = 0;
    uint32_t stage = 0;
    PortalExtents *extents = nullptr;
    TArray<PathSeed> seeds;
    TArray<PortalDef> portals;
    TArray<Trap *> portalRefs;
    Node *root = nullptr;
    uint32_t nodeCounter = 0;
    uint32_t trapCounter = 0;
    uint32_t liveTraps = 0;
    SparePool nodePool{}, trapPool{}, tagPool{}, vertexPool{};
    Trap *head = nullptr, *tail = nullptr;
    THashTable<Vertex, VertexKey> vertices{LIST_LINK_OFFSET(Vertex, link)};
    uint32_t vertexCount = 0;
    TArray<PathBspCut> cuts;
    TArray<Crossed> crossed;
    TArray<Node *> stack, nodeList, deleteQueue;
    TArray<Trap *> trapStack;
    // Trapezoids refer to these by index, not by address, because the array can move when it
    // grows.
    TArray<PathSegment> subsegments;  // the cut pieces; grows when cuts need more
    PathBsp *bsp = nullptr;
    bool boundsLogged = false;
};

void s_Fail(PathMapBuilder *b) {
    b->error = 1;
}

// ---------------------------------------------------------------------------
// Records.

Trap *s_TrapNew(PathMapBuilder *b) {
    // Trapezoids join the list at its tail with rising ids. s_TagPortals relies on that to find
    // the pieces a split has just appended.
    auto *t = static_cast<Trap *>(SparePoolAlloc(&b->trapPool, sizeof(Trap), TRAPEZOID_TAG));
    std::memset(t, 0, sizeof *t);
    t->id = ++b->trapCounter;
    t->portalLeft = t->portalRight = PATH_PORTAL_NONE;
    t->leftSeg = t->rightSeg = SEG_NONE;
    t->prev = b->tail;
    if (b->tail)
        b->tail->next = t;
    else
        b->head = t;
    b->tail = t;
    ++b->liveTraps;
    return t;
}

// Takes the trapezoid out of the list but leaves its neighbour links and its memory alone. The
// dead flag makes a second call do nothing, which keeps liveTraps right.
void s_TrapFree(PathMapBuilder *b, Trap *t) {
    if (t->dead)
        return;
    (t->prev ? t->prev->next : b->head) = t->next;
    (t->next ? t->next->prev : b->tail) = t->prev;
    t->prev = t->next = nullptr;
    t->dead = 1;
    --b->liveTraps;
}

Node *s_NodeNew(PathMapBuilder *b, uint8_t type) {
    auto *n = static_cast<Node *>(SparePoolAlloc(&b->nodePool, sizeof(Node), NODE_TAG));
    std::memset(n, 0, sizeof *n);
    n->type = type;
    n->id = ++b->nodeCounter;
    return n;
}

Node *s_SinkNew(PathMapBuilder *b, Trap *t) {
    Node *n = s_NodeNew(b, uint8_t(SINK_NODE));
    n->trap = t;
    t->sink = n;
    return n;
}

// Truncates towards zero, so 0.019 becomes 0.01 and both -0.004 and 0.004 become 0. Points that
// share a key become one vertex, and the key itself is what gets written.
double s_Key(double v) {
    return std::trunc(v / 0.01) * 0.01 + 0.0;  // + 0.0: −0 and 0 are one key
}

// Points that truncate to a known key add nothing, so vertexCount equals the number of records
// s_Write emits. The index stays 0 until s_Write numbers the vertices.
void s_VertexAdd(PathMapBuilder *b, double x, double y) {
    VertexKey key;
    key.x = s_Key(x);
    key.y = s_Key(y);
    if (b->vertices.Find(key))
        return;
    auto *v = new (SparePoolAlloc(&b->vertexPool, sizeof(Vertex), VERTEX_TAG)) Vertex;
    v->x = key.x;
    v->y = key.y;
    b->vertices.Add(v);
    ++b->vertexCount;
}

// The result has meaning only after s_Write has numbered the vertices. A point that was never
// added gives PATH_INDEX_NONE, which the callers treat as a failure.
uint32_t s_VertexIndex(PathMapBuilder *b, double x, double y) {
    VertexKey key;
    key.x = s_Key(x);
    key.y = s_Key(y);
    const Vertex *v = b->vertices.Find(key);
    return v ? v->index : PATH_INDEX_NONE;
}

// Keeps two rules for neighbour pairs: slot 0 is filled first, and no neighbour appears twice. If
// a merge turns {a, c} into {c, c}, the result is {c, null}.
void s_PairNormalise(Trap *pair[2]) {
    if (!pair[0]) {
        pair[0] = pair[1];
        pair[1] = nullptr;
    }
    if (pair[0] && pair[0] == pair[1])
        pair[1] = nullptr;
}

// A null replacement removes the link, and a neighbour left in slot 1 moves to slot 0.
void s_PairReplace(Trap *pair[2], const Trap *old, Trap *with) {
    for (int i = 0; i < 2; ++i)
        if (pair[i] == old)
            pair[i] = with;
    s_PairNormalise(pair);
}

void s_PairSet(Trap *pair[2], Trap *a, Trap *b) {
    pair[0] = a;
    pair[1] = b;
}

// ---------------------------------------------------------------------------
// Geometry.

double s_Cross(const PathSegment &s, double px, double py) {
    // Positive means the side of larger x for a segment running down: from (0, 10) to (0, 0), the
    // point (3, 5) gives 30. For a horizontal segment, which runs towards smaller x, positive is
    // below it.
    return (py - s.startY) * s.vectorX - (px - s.startX) * s.vectorY;
}

// The ends are returned as stored, so a line through an end gets its exact x. This also avoids the
// division by zero for a horizontal segment asked at its own height.
double s_XAt(const PathSegment &s, double y) {
    if (y == s.startY)
        return s.startX;
    if (y == s.endY)
        return s.endX;
    return s.startX + (y - s.startY) / s.vectorY * s.vectorX;
}

// A nearly horizontal segment has no useful x at a given height, so the x of the vertex that
// defines the line stands in for it.
double s_LineX(const PathMapBuilder *b, uint32_t seg, bool left, double vx, double vy) {
    if (seg == SEG_NONE)
        return left ? -INF : INF;
    const PathSegment &s = b->subsegments.Ptr()[seg];
    if (std::abs(s.endY - s.startY) <= EPS)
        return vx;
    return s_XAt(s, vy);
}

Edge s_EdgeMake(const PathMapBuilder *b, uint32_t leftSeg, uint32_t rightSeg, double vx, double vy) {
    return {s_LineX(b, leftSeg, true, vx, vy), s_LineX(b, rightSeg, false, vx, vy), vx, vy};
}

bool s_Within(double x, double lo, double hi) {
    if (x < lo)
        return std::abs(x - lo) <= EPS;
    if (x > hi)
        return std::abs(x - hi) <= EPS;
    return true;
}

// The segment must start above the bottom line and end below it, with near-equal heights decided
// by x, and then meet the line between its two sides. Nearly horizontal segments never qualify.
bool s_CrossesBottom(const PathSegment &s, const Trap *t) {
    if (std::abs(s.endY - s.startY) <= EPS)
        return false;
    const Edge &l = t->bottom;
    if (std::abs(s.startY - l.vy) > EPS ? !(s.startY >= l.vy) : !(s.startX > l.vx))
        return false;
    if (std::abs(s.endY - l.vy) > EPS ? !(s.endY <= l.vy) : !(s.endX < l.vx))
        return false;
    return s_Within(s_XAt(s, l.vy), l.left, l.right);
}

// Not the mirror of the bottom test: each tolerance picks the other end's comparison.
bool s_CrossesTop(const PathSegment &s, const Trap *t) {
    if (std::abs(s.endY - s.startY) <= EPS)
        return false;
    const Edge &h = t->top;
    if (std::abs(s.endY - h.vy) > EPS ? !(s.startY >= h.vy) : !(s.endX < h.vx))
        return false;
    if (std::abs(s.startY - h.vy) > EPS ? !(s.endY <= h.vy) : !(s.endX > h.vx))
        return false;
    return s_Within(s_XAt(s, h.vy), h.left, h.right);
}

bool s_Contains(const PathMapBuilder *b, const Trap *t, double px, double py) {
    if (!(py < t->top.vy))
        return false;
    if (std::abs(py - t->bottom.vy) > EPS ? !(py >= t->bottom.vy) : !(px >= t->bottom.vx))
        return false;
    if (t->leftSeg != SEG_NONE && !(s_Cross(b->subsegments.Ptr()[t->leftSeg], px, py) >= 0))
        return false;
    if (t->rightSeg != SEG_NONE && !(s_Cross(b->subsegments.Ptr()[t->rightSeg], px, py) <= 0))
        return false;
    return true;
}

// Descends from the root to the trapezoid holding the point. A point level with a Y node goes
// above if its x is not smaller, and a point exactly on an X node's segment goes to the right
// child. Reaching a dead trapezoid fails the build.
Trap *s_Locate(PathMapBuilder *b, double px, double py) {
    for (Node *n = b->root; n;) {
        switch (n->type) {
        case X_NODE:
            n = s_Cross(n->seg, px, py) > 0 ? n->left : n->right;
            break;
        case Y_NODE:
            n = (py > n->y || (py == n->y && px >= n->x)) ? n->above : n->below;
            break;
        case SINK_NODE:
            if (n->trap->dead) {
                s_Fail(b);
                return nullptr;
            }
            return n->trap;
        default:
            s_Fail(b);
            return nullptr;
        }
    }
    // An empty slot, as collapsing leaves behind, is not an error in itself: s_Prune passes over
    // such a seed, while s_InsertSubsegment fails on a null result.
    return nullptr;
}

// ---------------------------------------------------------------------------
// Insertion.

// Splits t on the horizontal line through (vx, vy); t's sink becomes a Y node.
void s_SplitHorizontal(PathMapBuilder *b, Trap *t, double vx, double vy, Trap **upperOut, Trap **lowerOut) {
    Trap *upper = s_TrapNew(b);
    Trap *lower = s_TrapNew(b);
    for (Trap *piece : {upper, lower}) {
        piece->leftSeg = t->leftSeg;
        piece->rightSeg = t->rightSeg;
    }
    upper->top = t->top;
    // The new line ends where t's boundary segments cross it. Both halves get the same edge, so
    // they agree exactly on where they meet.
    upper->bottom = s_EdgeMake(b, t->leftSeg, t->rightSeg, vx, vy);
    lower->top = upper->bottom;
    lower->bottom = t->bottom;
    s_PairSet(upper->above, t->above[0], t->above[1]);
    s_PairSet(upper->below, lower, nullptr);
    s_PairSet(lower->above, upper, nullptr);
    s_PairSet(lower->below, t->below[0], t->below[1]);
    for (Trap *n : t->above)
        if (n)
            s_PairReplace(n->below, t, upper);
    for (Trap *n : t->below)
        if (n)
            s_PairReplace(n->above, t, lower);
    s_SinkNew(b, upper);
    s_SinkNew(b, lower);
    // The old sink is rewritten in place, so whatever parents point at it reach the two halves
    // without being updated.
    Node *node = t->sink;
    node->type = uint8_t(Y_NODE);
    node->x = vx;
    node->y = vy;
    node->above = upper->sink;
    node->below = lower->sink;
    node->trap = nullptr;
    s_TrapFree(b, t);
    if (upperOut)
        *upperOut = upper;
    if (lowerOut)
        *lowerOut = lower;
}

// The bottom of the lowest crossed trapezoid linked to what lies below it.
bool s_LinkBottomEnd(const Crossed &c) {
    Trap *orig = c.orig, *l = c.low, *r = c.high;
    // A piece with no width at the bottom, because the new segment meets that boundary there, gets
    // no neighbour below.
    const bool ln = std::abs(l->bottom.left - l->bottom.right) <= EPS;
    const bool rn = std::abs(r->bottom.left - r->bottom.right) <= EPS;
    Trap *b0 = orig->below[0], *b1 = orig->below[1];
    s_PairSet(l->below, nullptr, nullptr);
    s_PairSet(r->below, nullptr, nullptr);
    if (ln && rn) {
    } else if (ln) {
        s_PairSet(r->below, b0, b1);
    } else if (rn) {
        s_PairSet(l->below, b0, b1);
    } else {
        // With two trapezoids below, each piece takes the one on its side. With one, both pieces
        // lie on it.
        s_PairSet(l->below, b0, nullptr);
        s_PairSet(r->below, b1 ? b1 : b0, nullptr);
    }
    // Two neighbours below means that orig was above both, so each piece simply takes slot 0 of
    // the neighbours it was just given.
    if (b1) {
        for (Trap *piece : {l, r})
            for (Trap *n : piece->below)
                if (n)
                    n->above[0] = piece;
    } else if (b0) {
        // A single neighbour below can also have another trapezoid above it next to orig. If orig
        // was alone, both pieces that have width move in. Otherwise only the outer piece takes
        // orig's slot: l when orig was the left one, r when it was the right. A neighbour that
        // does not link back to orig makes the call fail.
        Trap *n = b0;
        if (!n->above[0])
            return false;
        if (!n->above[1]) {
            if (ln)
                s_PairSet(n->above, rn ? nullptr : r, nullptr);
            else
                s_PairSet(n->above, l, rn ? nullptr : r);
        } else if (n->above[0] == orig) {
            if (!ln)
                n->above[0] = l;
            else
                s_PairSet(n->above, n->above[1], nullptr);
        } else {
            if (n->above[1] != orig)
                return false;
            n->above[1] = rn ? nullptr : r;
        }
    }
    return true;
}

// The same for the top of the highest crossed trapezoid.
bool s_LinkTopEnd(const Crossed &c) {
    Trap *orig = c.orig, *l = c.low, *r = c.high;
    const bool ln = std::abs(l->top.left - l->top.right) <= EPS;
    const bool rn = std::abs(r->top.left - r->top.right) <= EPS;
    Trap *a0 = orig->above[0], *a1 = orig->above[1];
    s_PairSet(l->above, nullptr, nullptr);
    s_PairSet(r->above, nullptr, nullptr);
    if (ln && rn) {
    } else if (ln) {
        s_PairSet(r->above, a0, a1);
    } else if (rn) {
        s_PairSet(l->above, a0, a1);
    } else {
        s_PairSet(l->above, a0, nullptr);
        s_PairSet(r->above, a1 ? a1 : a0, nullptr);
    }
    if (a1) {
        for (Trap *piece : {l, r})
            for (Trap *n : piece->above)
                if (n)
                    n->below[0] = piece;
    } else if (a0) {
        Trap *n = a0;
        if (!n->below[0])
            return false;
        if (!n->below[1]) {
            if (ln)
                s_PairSet(n->below, rn ? nullptr : r, nullptr);
            else
                s_PairSet(n->below, l, rn ? nullptr : r);
        } else if (n->below[0] == orig) {
            if (!ln)
                n->below[0] = l;
            else
                s_PairSet(n->below, n->below[1], nullptr);
        } else {
            if (n->below[1] != orig)
                return false;
            n->below[1] = rn ? nullptr : r;
        }
    }
    return true;
}

// absorbed lies on cur's top with the same boundary segments: cur grows over it.
void s_MergeUp(PathMapBuilder *b, Trap *cur, Trap *absorbed) {
    // Back links are moved before the pair itself is copied. A neighbour above that had both
    // trapezoids below it ends up with one link, since s_PairReplace drops the duplicate.
    for (Trap *n : absorbed->above)
        if (n)
            s_PairReplace(n->below, absorbed, cur);
    for (Trap *n : absorbed->below)
        if (n && n != cur)
            s_PairReplace(n->above, absorbed, cur);
    s_PairSet(cur->above, absorbed->above[0], absorbed->above[1]);
    cur->top = absorbed->top;
    // This sink was made for the piece moments ago and no X node points at it yet. It can be
    // dropped without touching the search graph.
    absorbed->sink->flags |= NODE_FREED;
    s_TrapFree(b, absorbed);
}

// Threads subsegment seg from the trapezoid t holding its end up to its start.
void s_Thread(PathMapBuilder *b, Trap *t, uint32_t seg, const PathSegment &clipped) {
    // Works in passes: collect the crossed trapezoids from the bottom up with two new pieces each,
    // give the pieces boundaries and sinks, link them, then turn the old sinks into X nodes and
    // merge pieces that need no line between them. The originals are freed only in the last pass,
    // because the linking reads their neighbour links.
    const PathSegment s = b->subsegments.Ptr()[seg];
    b->crossed.Clear();
    // The climb visits only trapezoids that existed before it, so it cannot take more steps than
    // there were live ones. Running out means the links form a loop.
    for (uint32_t guard = b->liveTraps + 1;; --guard) {
        if (!guard || t->dead) {
            s_Fail(b);
            return;
        }
        b->crossed.Add({t, s_TrapNew(b), s_TrapNew(b)});
        // The start lies on this trapezoid's top line, so the climb ends here.
        if (std::abs(t->top.vy - s.startY) <= EPS && s.startX <= t->top.vx)
            break;
        Trap *next = t->above[0];
        if (!next) {
            s_Fail(b);
            return;
        }
        // Slot 0 is taken when the segment crosses its bottom line, otherwise slot 1. If that one
        // is empty, the climb ends at the current trapezoid.
        if (!s_CrossesBottom(s, next))
            next = t->above[1];
        if (!next)
            break;
        t = next;
    }

    const uint32_t n = b->crossed.Count();
    Crossed *list = b->crossed.Ptr();
    for (uint32_t i = 0; i < n; ++i) {
        Trap *orig = list[i].orig, *l = list[i].low, *r = list[i].high;
        l->leftSeg = orig->leftSeg;
        l->rightSeg = seg;
        r->leftSeg = seg;
        r->rightSeg = orig->rightSeg;
        for (Trap *piece : {l, r}) {
            // The lines keep the vertices that defined them. Only their ends are computed again,
            // because the new segment now bounds one side of each piece.
            piece->top = s_EdgeMake(b, piece->leftSeg, piece->rightSeg, orig->top.vx, orig->top.vy);
            piece->bottom = s_EdgeMake(b, piece->leftSeg, piece->rightSeg, orig->bottom.vx, orig->bottom.vy);
            s_SinkNew(b, piece);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        Trap *orig = list[i].orig, *l = list[i].low, *r = list[i].high;
        if (i == 0) {
            if (!s_LinkBottomEnd(list[i])) {
                s_Fail(b);
                return;
            }
        } else {
            const Crossed &prev = list[i - 1];
            // When the previous trapezoid was in slot 0, a second neighbour below lies to the
            // right of the segment and belongs to r alone. In the other case the extra neighbour
            // is in slot 0, on the left, and belongs to l.
            if (orig->below[0] == prev.orig) {
                s_PairSet(l->below, prev.low, nullptr);
                s_PairSet(r->below, prev.high, orig->below[1]);
                if (orig->below[1])
                    orig->below[1]->above[0] = r;
            } else {
                // If the trapezoid just climbed from is in neither slot, the links contradict each
                // other and the build fails.
                if (orig->below[1] != prev.orig) {
                    s_Fail(b);
                    return;
                }
                s_PairSet(l->below, orig->below[0], prev.low);
                s_PairSet(r->below, prev.high, nullptr);
                if (orig->below[0])
                    orig->below[0]->above[0] = l;
            }
        }
        if (i == n - 1) {
            if (!s_LinkTopEnd(list[i])) {
                s_Fail(b);
                return;
            }
        } else {
            const Crossed &next = list[i + 1];
            // The same choice upwards: the neighbour the segment does not enter goes to r if it is
            // in slot 1 and to l if it is in slot 0.
            if (orig->above[0] == next.orig) {
                s_PairSet(l->above, next.low, nullptr);
                s_PairSet(r->above, next.high, orig->above[1]);
                if (orig->above[1])
                    orig->above[1]->below[0] = r;
            } else {
                if (orig->above[1] != next.orig) {
                    s_Fail(b);
                    return;
                }
                s_PairSet(l->above, orig->above[0], next.low);
                s_PairSet(r->above, next.high, nullptr);
                if (orig->above[0])
                    orig->above[0]->below[0] = l;
            }
        }
    }

    // A horizontal line needs to continue on one side of the segment only if the boundaries change
    // there. curLow and curHigh therefore grow upwards while the next piece has the same two
    // boundary segments.
    Trap *curLow = list[0].low, *curHigh = list[0].high;
    for (uint32_t i = 0; i < n; ++i) {
        // The old sink becomes the X node in place. Left is the side where s_Cross is positive,
        // which is the high piece. After a merge, several X nodes share one sink.
        Node *x = list[i].orig->sink;
        x->type = uint8_t(X_NODE);
        x->seg = clipped;
        x->right = curLow->sink;
        x->left = curHigh->sink;
        x->trap = nullptr;
        s_TrapFree(b, list[i].orig);
        if (i + 1 == n)
            break;
        Trap *nextLow = list[i + 1].low, *nextHigh = list[i + 1].high;
        if (nextLow->leftSeg == curLow->leftSeg && nextLow->rightSeg == curLow->rightSeg)
            s_MergeUp(b, curLow, nextLow);
        else
            curLow = nextLow;
        if (nextHigh->leftSeg == curHigh->leftSeg && nextHigh->rightSeg == curHigh->rightSeg)
            s_MergeUp(b, curHigh, nextHigh);
        else
            curHigh = nextHigh;
    }
}

// Strict comparison with ties settled by x: a start exactly on the vertex of the bottom line is
// not above it, so the climb in s_InsertSubsegment stops below that line.
bool s_StartAbove(const PathSegment &s, const Trap *a) {
    if (std::abs(s.startY - a->bottom.vy) <= EPS)
        return s.startX > a->bottom.vx;
    return s.startY > a->bottom.vy;
}

// The downward counterpart: an end exactly on the vertex of the top line does not lead into the
// trapezoid below.
bool s_EndBelow(const PathSegment &s, const Trap *bt) {
    if (std::abs(s.endY - bt->top.vy) <= EPS)
        return s.endX < bt->top.vx;
    return s.endY < bt->top.vy;
}

using TrapTest = bool (*)(const PathMapBuilder *, const PathSegment &, const Trap *);
bool s_TestTop(const PathMapBuilder *, const PathSegment &s, const Trap *t) {
    return s_CrossesTop(s, t);
}
bool s_TestBottom(const PathMapBuilder *, const PathSegment &s, const Trap *t) {
    return s_CrossesBottom(s, t);
}
bool s_TestStart(const PathMapBuilder *b, const PathSegment &s, const Trap *t) {
    return s_Contains(b, t, s.startX, s.startY);
}

// The neighbour of a pair the subsegment continues into: with one, the first
// of the tests it passes; with two, each test tried on both in turn.
Trap *s_PickNeighbour(const PathMapBuilder *b, const PathSegment &s, Trap *const pair[2], const TrapTest tests[3]) {
    if (!pair[0])
        return nullptr;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 2; ++i)
            if (pair[i] && tests[k](b, s, pair[i]))
                return pair[i];
    return nullptr;
}

// Makes both ends of the piece lie on horizontal lines and then threads it through the trapezoids
// between them. After this, no trapezoid holds an end of the piece strictly inside.
void s_InsertSubsegment(PathMapBuilder *b, uint32_t seg, const PathSegment &clipped) {
    const PathSegment s = b->subsegments.Ptr()[seg];
    static constexpr TrapTest UP_ONE[3] = {s_TestTop, s_TestBottom, s_TestStart};
    static constexpr TrapTest UP_TWO[3] = {s_TestBottom, s_TestTop, s_TestStart};
    static constexpr TrapTest DOWN[3] = {s_TestTop, s_TestBottom, s_TestStart};

    // Looks up a point a tenth of the way in, since many segments can meet at the end itself. For
    // a piece from (0, 10) to (0, 0) that is (0, 9). The loop then climbs through the neighbours
    // to the trapezoid that really holds the start.
    Trap *t = s_Locate(b, s.startX + 0.1 * s.vectorX, s.startY + 0.1 * s.vectorY);
    for (uint32_t guard = b->liveTraps + 1; t; --guard) {
        if (!guard) {
            t = nullptr;
            break;
        }
        Trap *a = s_PickNeighbour(b, s, t->above, t->above[1] ? UP_TWO : UP_ONE);
        if (!a)
            break;
        if (a->dead) {
            t = nullptr;
            break;
        }
        if (!s_StartAbove(s, a))
            break;
        t = a;
    }
    if (!t) {
        s_Fail(b);
        return;
    }
    // No split is needed if the top line already belongs to this very vertex. The comparison is
    // exact because pieces sharing a vertex can have a line there already.
    if (s.startX != t->top.vx || s.startY != t->top.vy)
        s_SplitHorizontal(b, t, s.startX, s.startY, nullptr, nullptr);

    // Searched afresh, because the split above may have retired the trapezoid found for the start.
    t = s_Locate(b, s.endX - 0.1 * s.vectorX, s.endY - 0.1 * s.vectorY);
    for (uint32_t guard = b->liveTraps + 1; t; --guard) {
        if (!guard) {
            t = nullptr;
            break;
        }
        Trap *below = s_PickNeighbour(b, s, t->below, DOWN);
        if (!below)
            break;
        if (below->dead) {
            t = nullptr;
            break;
        }
        if (!s_EndBelow(s, below))
            break;
        t = below;
    }
    if (!t) {
        s_Fail(b);
        return;
    }
    // The upper half is kept, since the piece lies above its own end. s_Thread starts its climb
    // from there.
    if (s.endX != t->bottom.vx || s.endY != t->bottom.vy)
        s_SplitHorizontal(b, t, s.endX, s.endY, &t, nullptr);
    s_Thread(b, t, seg, clipped);
}

// n cuts give n - 1 pieces. A segment from (-5, 6) to (5, 4) cut at 0, 0.5 and 1 is inserted as
// (-5, 6) to (0, 5) and then (0, 5) to (5, 4).
void s_InsertSegment(PathMapBuilder *b, const PathSegment &segment) {
    b->cuts.Clear();
    PathSegment clipped;
    PathBspInsert(b->bsp, segment, &clipped, &b->cuts);
    const uint32_t count = b->cuts.Count();
    if (!count)
        return;  // wholly on earlier segments
    const PathBspCut *cuts = b->cuts.Ptr();
    // Uses the same formula as the piece ends below, so both arrive at the same key. Cuts without
    // newVertex lie on an end point of an earlier segment and add nothing.
    for (uint32_t i = 0; i < count; ++i)
        if (cuts[i].newVertex)
            s_VertexAdd(b, segment.startX + cuts[i].t * segment.vectorX, segment.startY + cuts[i].t * segment.vectorY);
    for (uint32_t i = 0; i + 1 < count && !b->error; ++i) {
        PathSegment piece;
        piece.startX = segment.startX + cuts[i].t * segment.vectorX;
        piece.startY = segment.startY + cuts[i].t * segment.vectorY;
        piece.endX = segment.startX + cuts[i + 1].t * segment.vectorX;
        piece.endY = segment.startY + cuts[i + 1].t * segment.vectorY;
        piece.vectorX = piece.endX - piece.startX;
        piece.vectorY = piece.endY - piece.startY;
        piece.map = segment.map;
        piece.portal = segment.portal;
        if (piece.vectorX == 0 && piece.vectorY == 0)
            continue;  // cut points closer than a double resolves
        const uint32_t index = b->subsegments.Add(piece);
        s_InsertSubsegment(b, index, clipped);
    }
}

void s_InsertAll(PathMapBuilder *b, uint32_t count, const PathSegment *segments, MsProgress *progress) {
    b->nodeCounter = 0;
    b->trapCounter = 0;
    // The map starts as one trapezoid that covers the whole plane. Any trapezoid that still
    // reaches infinity when written fails the build, so the area reachable from the seeds has to
    // be enclosed.
    Trap *all = s_TrapNew(b);
    all->top = {-INF, INF, INF, INF};
    all->bottom = {-INF, INF, -INF, -INF};
    b->root = s_SinkNew(b, all);
    b->bsp = PathBspCreate(b->map);
    b->subsegments.Reserve(2 * count);
    for (uint32_t k = 0; k < count && !b->error; ++k) {
        s_InsertSegment(b, segments[k]);
        if (progress)
            MsProgressSetFraction(progress, float(k + 1) / float(count));
    }
    // Reached after an error too, since the loop above merely stops. The pointer is cleared so
    // that s_BuilderRelease does not free the tree again.
    PathBspFree(b->bsp);
    b->bsp = nullptr;
}

// ---------------------------------------------------------------------------
// Collapse and prune.

bool s_Collapsible(const PathMapBuilder *b, const Node *n) {
    if (n->type != SINK_NODE)
        return false;
    const Trap *t = n->trap;
    // Only an exact zero height counts, with at most one neighbour above and one below, so that
    // removal can join those two directly. Trapezoids beside a portal stay, because s_Gather needs
    // an unbroken run of them.
    if (t->top.vy != t->bottom.vy || t->above[1] || t->below[1])
        return false;
    for (uint32_t seg : {t->leftSeg, t->rightSeg})
        if (seg != SEG_NONE && b->subsegments.Ptr()[seg].portal != PATH_PORTAL_NONE)
            return false;
    return true;
}

// The flag is set when the node is pushed, so a sink with several parents is entered once.
// nodeList remembers the nodes whose flag must be cleared.
void s_Visit(PathMapBuilder *b, Node *n) {
    if (n->flags & NODE_VISITED)
        return;
    n->flags |= NODE_VISITED;
    b->nodeList.Add(n);
    b->stack.Add(n);
}

void s_Queue(PathMapBuilder *b, Node *n) {
    if (n->flags & NODE_QUEUED)
        return;
    n->flags |= NODE_QUEUED;
    b->deleteQueue.Add(n);
}

// The first trapezoid from t on (following slot 0 of above or below) that is
// not collapsible.
Node *s_FirstSolid(PathMapBuilder *b, Trap *t, bool up) {
    // Gives null when the chain ends without a solid trapezoid, which leaves the Y node's slot
    // empty.
    for (uint32_t guard = b->liveTraps + 1; t; --guard) {
        if (!guard || t->dead) {
            s_Fail(b);
            return nullptr;
        }
        if (!s_Collapsible(b, t->sink))
            return t->sink;
        t = up ? t->above[0] : t->below[0];
    }
    return nullptr;
}

// Runs in two halves. The walk detaches collapsible sinks from the search graph and only queues
// them, because s_FirstSolid still follows their neighbour links. The trapezoids are unlinked
// afterwards. Returns true if it removed something.
bool s_CollapsePass(PathMapBuilder *b) {
    b->nodeList.Clear();
    b->stack.Clear();
    b->deleteQueue.Clear();
    s_Visit(b, b->root);
    while (b->stack.Count()) {
        Node *n = b->stack.Pop();
        if (n->type == X_NODE) {
            for (Node **slot : {&n->left, &n->right}) {
                if (!*slot)
                    continue;
                if (s_Collapsible(b, *slot)) {
                    s_Queue(b, *slot);
                    *slot = nullptr;
                } else {
                    s_Visit(b, *slot);
                }
            }
        } else if (n->type == Y_NODE) {
            if (n->above) {
                if (s_Collapsible(b, n->above)) {
                    Node *c = n->above;
                    s_Queue(b, c);
                    // The empty region above the line gives way to the nearest solid trapezoid
                    // downwards. The slot below the line is treated the opposite way and looks
                    // upwards.
                    n->above = s_FirstSolid(b, c->trap->below[0], false);
                } else {
                    s_Visit(b, n->above);
                }
            }
            if (n->below) {
                if (s_Collapsible(b, n->below)) {
                    Node *c = n->below;
                    s_Queue(b, c);
                    n->below = s_FirstSolid(b, c->trap->above[0], true);
                } else {
                    s_Visit(b, n->below);
                }
            }
        }
    }
    for (uint32_t i = 0; i < b->nodeList.Count(); ++i)
        b->nodeList[i]->flags &= uint8_t(~NODE_VISITED);
    for (uint32_t i = 0; i < b->deleteQueue.Count(); ++i) {
        Node *q = b->deleteQueue[i];
        q->flags &= uint8_t(~NODE_QUEUED);
        if (q == b->root)
            continue;
        Trap *t = q->trap;
        // Joins the neighbours above and below to each other; slot 0 is enough because
        // s_Collapsible demands an empty slot 1. With A over t over B, A ends up directly over B.
        // If one side is missing, the link to t is just removed.
        if (t->above[0])
            s_PairReplace(t->above[0]->below, t, t->below[0]);
        if (t->below[0])
            s_PairReplace(t->below[0]->above, t, t->above[0]);
        q->flags |= NODE_FREED;
        s_TrapFree(b, t);
    }
    // Removing pieces can leave other trapezoids with a single neighbour and so make them
    // collapsible. The caller repeats the pass until nothing is found.
    return b->deleteQueue.Count() != 0;
}

// Spreads only through the links above and below, never across a boundary segment, which is what
// makes segments block the way. A sink is marked when pushed, so overlapping floods from several
// seeds do no work twice.
void s_Flood(PathMapBuilder *b, Trap *start) {
    b->trapStack.Clear();
    if (start->sink->flags & NODE_REACHABLE)
        return;
    start->sink->flags |= NODE_REACHABLE;
    b->trapStack.Add(start);
    while (b->trapStack.Count()) {
        Trap *t = b->trapStack.Pop();
        for (Trap *n : {t->above[0], t->above[1], t->below[0], t->below[1]}) {
            if (!n)
                continue;
            if (n->dead) {
                s_Fail(b);
                return;
            }
            if (!(n->sink->flags & NODE_REACHABLE)) {
                n->sink->flags |= NODE_REACHABLE;
                b->trapStack.Add(n);
            }
        }
    }
}

// Keeps what the seeds can reach. With no seed in any trapezoid everything dies and the root
// becomes null, which s_Write stores as empty node lists.
void s_Prune(PathMapBuilder *b) {
    for (uint32_t i = 0; i < b->seeds.Count() && !b->error; ++i)
        if (Trap *t = s_Locate(b, b->seeds[i].x, b->seeds[i].y))
            s_Flood(b, t);
    if (b->error)
        return;

    // Dead bottom-up, children before parents (kept iterative: deep trees of
    // ordered prop outlines must not run out of stack).
    b->nodeList.Clear();
    b->stack.Clear();
    b->stack.Add(b->root);
    while (b->stack.Count()) {
        // A node stays on the stack until both children are done. A node pushed by two parents is
        // found visited the second time and dropped.
        Node *n = *b->stack.Top();
        if (n->flags & NODE_VISITED) {
            b->stack.Pop();
            continue;
        }
        if (n->type == SINK_NODE) {
            if (!(n->flags & NODE_REACHABLE))
                n->flags |= NODE_DEAD;
        } else {
            Node *c0 = n->type == X_NODE ? n->left : n->above;
            Node *c1 = n->type == X_NODE ? n->right : n->below;
            bool pending = false;
            for (Node *c : {c0, c1})
                if (c && !(c->flags & NODE_VISITED)) {
                    b->stack.Add(c);
                    pending = true;
                }
            if (pending)
                continue;
            // An inner node dies only if both sides are empty or dead. With one live side it stays
            // and keeps its test.
            if ((!c0 || (c0->flags & NODE_DEAD)) && (!c1 || (c1->flags & NODE_DEAD)))
                n->flags |= NODE_DEAD;
        }
        n->flags |= NODE_VISITED;
        b->nodeList.Add(n);
        b->stack.Pop();
    }

    b->deleteQueue.Clear();
    for (uint32_t i = 0; i < b->nodeList.Count(); ++i) {
        Node *n = b->nodeList[i];
        n->flags &= uint8_t(~NODE_VISITED);
        // Every visited node drops its dead children here, before any trapezoid is freed, so the
        // graph that remains refers only to live nodes.
        for (Node **slot : {&n->left, &n->right, &n->above, &n->below})
            if (*slot && ((*slot)->flags & NODE_DEAD))
                *slot = nullptr;
        if (n->flags & NODE_DEAD)
            b->deleteQueue.Add(n);
    }
    for (uint32_t i = 0; i < b->deleteQueue.Count(); ++i) {
        Node *n = b->deleteQueue[i];
        n->flags |= NODE_FREED;
        if (n->type == SINK_NODE)
            s_TrapFree(b, n->trap);
    }
    if (b->root->flags & NODE_DEAD)
        b->root = nullptr;
}

// ---------------------------------------------------------------------------
// Portals.

PortalExtent *s_ExtentFind(const PortalExtents *extents, uint32_t key) {
    THashKeyVal k;
    k.m_value = key;
    return extents ? extents->hash.Find(k) : nullptr;
}

// Clips t's side (left or right) to the extent its portal has in the map it
// leads to, splitting off the parts beyond it; returns the piece that stays.
Trap *s_ClipPortalSide(PathMapBuilder *b, Trap *t, bool left) {
    const uint32_t seg = left ? t->leftSeg : t->rightSeg;
    if (seg == SEG_NONE)
        return t;
    const uint16_t p = b->subsegments.Ptr()[seg].portal;
    if (p == PATH_PORTAL_NONE)
        return t;
    if (p >= b->portals.Count()) {
        s_Fail(b);
        return t;
    }
    const PortalDef &def = b->portals[p];
    // The key has the layout s_Gather files under, but with the target map in the upper half:
    // target 3 and pair 7 look up 0x30007.
    const PortalExtent *ext = s_ExtentFind(b->extents, (uint32_t(def.target) << 16) | def.pairId);
    // Without an extent, for instance because the target map is not built yet, the whole side
    // stays a portal.
    if (!ext)
        return t;
    const double top = std::min(t->top.vy, ext->topY);
    const double bottom = std::max(ext->bottomY, t->bottom.vy);
    // No common height at all: the side stops being a portal and is left without a segment.
    if (top < bottom) {
        (left ? t->leftSeg : t->rightSeg) = SEG_NONE;
        return t;
    }
    // For a side from 10 to 0 and an extent from 8 to 2, this splits off 10 to 8 and the next
    // block 2 to 0. Both lose their portal side, and the piece from 8 to 2 is returned.
    if (top != t->top.vy) {
        Trap *upper, *lower;
        // The split creates a Y node at this point, and s_Write fails if it cannot find a vertex
        // for one.
        s_VertexAdd(b, ext->topX, ext->topY);
        s_SplitHorizontal(b, t, ext->topX, ext->topY, &upper, &lower);
        (left ? upper->leftSeg : upper->rightSeg) = SEG_NONE;
        t = lower;
    }
    if (bottom != t->bottom.vy) {
        Trap *upper, *lower;
        s_VertexAdd(b, ext->bottomX, ext->bottomY);
        s_SplitHorizontal(b, t, ext->bottomX, ext->bottomY, &upper, &lower);
        (left ? lower->leftSeg : lower->rightSeg) = SEG_NONE;
        t = upper;
    }
    return t;
}

void s_TagFile(PathMapBuilder *b, uint32_t p, uint32_t side, Trap *t) {
    auto *tag = static_cast<TrapTag *>(SparePoolAlloc(&b->tagPool, sizeof(TrapTag), TAG_TAG));
    SideList &list = b->portals[p].list[side];
    tag->trap = t;
    tag->next = list.chain;
    list.chain = tag;
    ++list.count;
}

void s_SideFree(PathMapBuilder *b, SideList *list) {
    for (TrapTag *tag = list->chain; tag;) {
        TrapTag *next = tag->next;
        SparePoolFree(&b->tagPool, tag);
        tag = next;
    }
    list->chain = nullptr;
    list->count = 0;
    list->first = 0;
}

// Turns one side's chain into a run in portalRefs, ordered from top to bottom. For a portal to
// another map it also files the run's extent, which later builds use for clipping.
void s_Gather(PathMapBuilder *b, uint32_t p, uint32_t side) {
    SideList &list = b->portals[p].list[side];
    if (!list.count) {
        s_Fail(b);
        return;
    }
    const uint32_t start = b->portalRefs.Count();
    const uint32_t count = list.count;
    for (TrapTag *tag = list.chain; tag;) {
        TrapTag *next = tag->next;
        b->portalRefs.Add(tag->trap);
        SparePoolFree(&b->tagPool, tag);
        tag = next;
    }
    list.chain = nullptr;
    uint32_t run = count;
    if (count >= 2) {
        Trap **refs = b->portalRefs.Ptr() + start;
        // Trapezoids equal in both keys keep their chain order, so the written list depends only
        // on the input.
        std::stable_sort(refs, refs + count, [](const Trap *x, const Trap *y) {
            if (x->top.vy != y->top.vy)
                return x->top.vy > y->top.vy;
            return x->top.vx > y->top.vx;
        });
        run = 1;
        // The run ends at the first gap and what lies beyond is cut off. Pieces covering 10 to 6,
        // 6 to 4 and 3 to 0 give a run of two.
        while (run < count && std::abs(refs[run]->top.vy - refs[run - 1]->bottom.vy) <= EPS)
            ++run;
        b->portalRefs.Reduce(start + run);
    }
    list.count = run;
    list.first = start;
    const PortalDef &def = b->portals[p];
    if (def.target == b->map || !b->extents)
        return;
    const Trap *first = b->portalRefs[start];
    const Trap *last = b->portalRefs[start + run - 1];
    auto *ext = new (SparePoolAlloc(&b->extents->pool, sizeof(PortalExtent), EXTENT_TAG)) PortalExtent;
    ext->m_value = uint32_t(def.pairId) | (b->map << 16);
    // Trapezoids on the right side of a portal touch it with their left boundary, so the portal's
    // x is the left end of their lines.
    ext->topX = side == SIDE_RIGHT ? first->top.left : first->top.right;
    ext->topY = first->top.vy;
    ext->bottomX = side == SIDE_RIGHT ? last->bottom.left : last->bottom.right;
    ext->bottomY = last->bottom.vy;
    b->extents->hash.Add(ext);
}

// Works in three steps: clip portal sides to the extents filed by other maps, file each trapezoid
// under the portals it touches, then gather each portal's run. Clipping comes first because it
// creates and retires trapezoids.
void s_TagPortals(PathMapBuilder *b) {
    if (b->map != 0) {
        // Pieces split off are appended and visited in turn.
        for (Trap *t = b->head; t && !b->error;) {
            // Read before clipping, since a split frees t and clears its list links. If t was the
            // tail, the walk back from the new tail finds the first piece with an id above lastId.
            // Pieces visited again already match the extent and are not split further.
            Trap *next = t->next;
            const uint32_t lastId = b->tail->id;
            const bool wasTail = !next;
            t = s_ClipPortalSide(b, t, true);
            t = s_ClipPortalSide(b, t, false);
            if (wasTail) {
                next = nullptr;
                for (Trap *u = b->tail; u && u->id > lastId; u = u->prev)
                    next = u;
            }
            t = next;
        }
    }
    for (Trap *t = b->head; t && !b->error; t = t->next) {
        t->portalLeft = t->leftSeg != SEG_NONE ? b->subsegments.Ptr()[t->leftSeg].portal : PATH_PORTAL_NONE;
        t->portalRight = t->rightSeg != SEG_NONE ? b->subsegments.Ptr()[t->rightSeg].portal : PATH_PORTAL_NONE;
        // A portal on the left boundary has this trapezoid on its right, hence the swapped side.
        if (t->portalLeft != PATH_PORTAL_NONE) {
            if (t->portalLeft >= b->portals.Count())
                s_Fail(b);
            else
                s_TagFile(b, t->portalLeft, SIDE_RIGHT, t);
        }
        if (t->portalRight != PATH_PORTAL_NONE) {
            if (t->portalRight >= b->portals.Count())
                s_Fail(b);
            else
                s_TagFile(b, t->portalRight, SIDE_LEFT, t);
        }
    }
    // The index advances inside the body, because a portal that is divided in two has to be looked
    // at again with one side left.
    for (uint32_t p = 0; p < b->portals.Count();) {
        PortalDef &def = b->portals[p];
        // After an error the chains are still released, and no run is gathered.
        if (b->error) {
            s_SideFree(b, &def.list[SIDE_LEFT]);
            s_SideFree(b, &def.list[SIDE_RIGHT]);
            ++p;
            continue;
        }
        if (def.list[SIDE_LEFT].count && def.list[SIDE_RIGHT].count) {
            if (def.target == b->map && b->portals.Count() < PATH_PORTAL_NONE) {
                // Two one-sided portals of this map, each closed on the side
                // its one-way bit shuts.
                PortalDef copy = def;
                copy.list[SIDE_LEFT] = {0, nullptr, 0};
                def.list[SIDE_RIGHT] = {0, nullptr, 0};
                const uint16_t index = uint16_t(b->portals.Count());
                // The copy keeps the right side and the original the left. Trapezoids on the right
                // must name the new portal before the copy is appended.
                for (TrapTag *tag = copy.list[SIDE_RIGHT].chain; tag; tag = tag->next)
                    tag->trap->portalLeft = index;
                // Bit 1 closes the copy and bit 2 the original. With both bits or neither, the two
                // portals keep their flags unchanged.
                const uint8_t bits = def.flags & 3;
                if (bits == 1 || bits == 2) {
                    if (bits & 1)
                        copy.flags = PORTAL_FLAG_CLOSED;
                    if (bits & 2)
                        def.flags = PORTAL_FLAG_CLOSED;
                }
                // Appending can move the array, so def must not be used after this. The loop
                // fetches it again, and reaches the copy later because it rereads the count.
                b->portals.Add(copy);
            } else {
                const Trap *first = def.list[SIDE_RIGHT].chain->trap;
                LogMsg(2, u"Failure: Dual-sided portal singleton at (%f, %f)", first->top.left, first->top.vy);
                s_Fail(b);
            }
            continue;  // the same portal again
        }
        if (def.list[SIDE_LEFT].count)
            s_Gather(b, p, SIDE_LEFT);
        else if (def.list[SIDE_RIGHT].count)
            s_Gather(b, p, SIDE_RIGHT);
        ++p;
    }
}

// ---------------------------------------------------------------------------
// Writing.

void s_WriteTrapezoids(PathMapBuilder *b, TArray<uint8_t> *out, uint32_t *count) {
    // All trapezoids are numbered before the first is written, since a link can point to one
    // further down the list.
    uint32_t n = 0;
    for (Trap *t = b->head; t; t = t->next)
        t->index = n++;
    *count = n;
    MsChunkWrite(b->stage, PATH_TAG_TRAPEZOIDS, n * PATH_TRAPEZOID_RECORD_BYTES, nullptr, out);
    for (Trap *t = b->head; t; t = t->next) {
        for (Trap *link : {t->above[0], t->above[1], t->below[0], t->below[1]}) {
            if (link && link->dead)
                s_Fail(b);
            MsPut<uint32_t>(out, link && !link->dead ? link->index : PATH_INDEX_NONE);
        }
        MsPut<uint16_t>(out, t->portalLeft);
        MsPut<uint16_t>(out, t->portalRight);
        // Taking the larger value keeps the top from falling below the bottom, and a right end
        // from falling left of its left end, where the two cross slightly.
        const double topY = std::max(t->top.vy, t->bottom.vy);
        const double topRight = std::max(t->top.right, t->top.left);
        const double bottomRight = std::max(t->bottom.right, t->bottom.left);
        const float v[6] = {float(topY), float(t->bottom.vy), float(t->top.left),
                            float(topRight), float(t->bottom.left), float(bottomRight)};
        bool finite = true;
        for (float f : v) {
            finite = finite && std::isfinite(f);
            MsPut<float>(out, f);
        }
        if (!finite) {
            if (!b->boundsLogged)
                LogMsg(2, u"Failure: Infinite trapezoid bounds");
            b->boundsLogged = true;
            s_Fail(b);
        }
    }
}

uint32_t s_NodeRef(const Node *n) {
    return n ? n->id : PATH_INDEX_NONE;
}

// The order of the sections matters: vertices and trapezoids receive their indices while being
// written, and the nodes and portal lists refer to those indices. The counts go out as zeros first
// and are filled in at the end.
void s_Write(PathMapBuilder *b, uint32_t seedCount, TArray<uint8_t> *out) {
    uint32_t counts[8] = {};
    MsChunkWrite(b->stage, PATH_TAG_COUNTS, sizeof counts, nullptr, out);
    // An offset rather than a pointer, because out can move while it grows.
    const uint32_t countsAt = out->Count();
    out->AddRange(reinterpret_cast<const uint8_t *>(counts), sizeof counts);

    counts[0] = seedCount;
    MsChunkWrite(b->stage, PATH_TAG_SEEDS, seedCount * 16, nullptr, out);
    for (uint32_t i = 0; i < seedCount; ++i) {
        MsPut<float>(out, float(b->seeds[i].x));
        MsPut<float>(out, float(b->seeds[i].y));
    }

    counts[1] = b->vertexCount;
    MsChunkWrite(b->stage, PATH_TAG_VERTICES, b->vertexCount * 8, nullptr, out);
    uint32_t vi = 0;
    for (Vertex *v = b->vertices.Head(); v; v = b->vertices.Next(v)) {
        v->index = vi++;
        MsPut<float>(out, float(v->x));
        MsPut<float>(out, float(v->y));
    }

    s_WriteTrapezoids(b, out, &counts[2]);

    MsChunkWrite(b->stage, PATH_TAG_ROOT, 1, nullptr, out);
    MsPut<uint8_t>(out, b->root ? b->root->type : uint8_t(SINK_NODE));
    TArray<Node *> order[3];
    b->stack.Clear();
    if (b->root)
        b->stack.Add(b->root);
    // Replaces the creation ids with a range start per node type plus the position in that type's
    // list. This has to finish before any node is written, as a child can be numbered after its
    // parent. A shared sink is numbered once.
    while (b->stack.Count()) {
        Node *n = b->stack.Pop();
        if (n->flags & NODE_NUMBERED)
            continue;
        n->flags |= NODE_NUMBERED;
        if (n->type == X_NODE) {
            n->id = FIRST_X_NODE_INDEX + order[0].Add(n);
            // The stack reverses the order, so left is numbered before right, and below before
            // above for Y nodes. Changing it would change the written bytes.
            for (Node *c : {n->right, n->left})
                if (c)
                    b->stack.Add(c);
        } else if (n->type == Y_NODE) {
            n->id = FIRST_Y_NODE_INDEX + order[1].Add(n);
            for (Node *c : {n->above, n->below})
                if (c)
                    b->stack.Add(c);
        } else {
            n->id = FIRST_SINK_NODE_INDEX + order[2].Add(n);
        }
    }
    counts[3] = order[0].Count();
    counts[4] = order[1].Count();
    counts[5] = order[2].Count();

    MsChunkWrite(b->stage, PATH_TAG_X_NODES, counts[3] * 16, nullptr, out);
    for (uint32_t i = 0; i < counts[3]; ++i) {
        const Node *n = order[0][i];
        const uint32_t v0 = s_VertexIndex(b, n->seg.startX, n->seg.startY);
        const uint32_t v1 = s_VertexIndex(b, n->seg.endX, n->seg.endY);
        if (v0 == PATH_INDEX_NONE || v1 == PATH_INDEX_NONE)
            s_Fail(b);
        MsPut<uint32_t>(out, v0);
        MsPut<uint32_t>(out, v1);
        MsPut<uint32_t>(out, s_NodeRef(n->right));
        MsPut<uint32_t>(out, s_NodeRef(n->left));
    }
    MsChunkWrite(b->stage, PATH_TAG_Y_NODES, counts[4] * 12, nullptr, out);
    for (uint32_t i = 0; i < counts[4]; ++i) {
        const Node *n = order[1][i];
        const uint32_t v = s_VertexIndex(b, n->x, n->y);
        if (v == PATH_INDEX_NONE)
            s_Fail(b);
        MsPut<uint32_t>(out, v);
        MsPut<uint32_t>(out, s_NodeRef(n->above));
        MsPut<uint32_t>(out, s_NodeRef(n->below));
    }
    MsChunkWrite(b->stage, PATH_TAG_SINK_NODES, counts[5] * 4, nullptr, out);
    for (uint32_t i = 0; i < counts[5]; ++i) {
        const Trap *t = order[2][i]->trap;
        if (t->dead)
            s_Fail(b);
        MsPut<uint32_t>(out, t->dead ? PATH_INDEX_NONE : t->index);
    }

    counts[7] = b->portalRefs.Count();
    MsChunkWrite(b->stage, PATH_TAG_PORTAL_LIST, counts[7] * 4, nullptr, out);
    for (uint32_t i = 0; i < counts[7]; ++i) {
        const Trap *t = b->portalRefs[i];
        if (t->dead)
            s_Fail(b);
        MsPut<uint32_t>(out, t->dead ? PATH_INDEX_NONE : t->index);
    }

    counts[6] = b->portals.Count();
    MsChunkWrite(b->stage, PATH_TAG_PORTALS, counts[6] * PATH_PORTAL_RECORD_BYTES, nullptr, out);
    for (uint32_t i = 0; i < counts[6]; ++i) {
        const PortalDef &def = b->portals[i];
        // A portal without trapezoids is still written, with count and first zero, so the portal
        // numbers stored in the trapezoids stay valid.
        const SideList *side = nullptr;
        if (def.list[SIDE_LEFT].count && def.list[SIDE_RIGHT].count)
            s_Fail(b);  // tagging leaves one side; a second one cannot be stored
        else if (def.list[SIDE_LEFT].count)
            side = &def.list[SIDE_LEFT];
        else if (def.list[SIDE_RIGHT].count)
            side = &def.list[SIDE_RIGHT];
        // first is stored in 16 bits, so a larger value fails the build instead of being cut
        // short.
        if (side && (side->count >= PORTAL_RUN_LIMIT || side->first > 0xFFFF))
            s_Fail(b);
        MsPut<uint16_t>(out, side ? uint16_t(side->count) : uint16_t(0));
        MsPut<uint16_t>(out, side ? uint16_t(side->first) : uint16_t(0));
        MsPut<uint16_t>(out, def.target);
        MsPut<uint16_t>(out, def.pairId);
        MsPut<uint8_t>(out, def.flags);
    }

    std::memcpy(out->Ptr() + countsAt, counts, sizeof counts);
}

bool s_Usable(double v) {
    return std::isfinite(v) && std::abs(v) <= COORD_LIMIT;
}

bool s_InputUsable(uint32_t mapIndex, uint32_t segmentCount, const PathSegment *segments, uint32_t portalCount,
                   uint32_t seedCount, const PathSeed *seeds) {
    // Portal numbers must stay below PATH_PORTAL_NONE, which itself means that there is no portal.
    if (portalCount >= PATH_PORTAL_NONE) {
        LogMsgA(2, "Path map %u: %u portals are more than a map can hold", mapIndex, portalCount);
        return false;
    }
    for (uint32_t i = 0; i < segmentCount; ++i) {
        const PathSegment &s = segments[i];
        // A segment needs a direction and must run from its higher end to its lower one, or from
        // larger to smaller x at equal height. The crossing tests and the sign of s_Cross depend
        // on that order.
        const bool usable = s_Usable(s.startX) && s_Usable(s.startY) && s_Usable(s.endX) && s_Usable(s.endY) &&
                            s_Usable(s.vectorX) && s_Usable(s.vectorY) && (s.vectorX != 0 || s.vectorY != 0) &&
                            (s.startY > s.endY || (s.startY == s.endY && s.startX > s.endX));
        if (!usable) {
            LogMsgA(2, "Path map %u: segment %u (%f, %f) to (%f, %f) cannot be built", mapIndex, i, s.startX, s.startY,
                    s.endX, s.endY);
            return false;
        }
    }
    for (uint32_t i = 0; i < seedCount; ++i)
        if (!s_Usable(seeds[i].x) || !s_Usable(seeds[i].y)) {
            LogMsgA(2, "Path map %u: seed %u is not a usable point", mapIndex, i);
            return false;
        }
    return true;
}

void s_BuilderRelease(PathMapBuilder *b) {
    if (b->bsp)
        PathBspFree(b->bsp);
    // The vertices live in vertexPool, so the table lets go of them before the pool is freed.
    HashDestroy(&b->vertices);
    SparePoolFreeAll(&b->nodePool);
    SparePoolFreeAll(&b->trapPool);
    SparePoolFreeAll(&b->tagPool);
    SparePoolFreeAll(&b->vertexPool);
    delete b;
}

}  // namespace

PortalExtents *PortalExtentsCreate() {
    auto *extents = new PortalExtents;
    SparePoolInit(&extents->pool);
    return extents;
}

void PortalExtentsDestroy(PortalExtents *extents) {
    if (!extents)
        return;
    HashDestroy(&extents->hash);
    SparePoolFreeAll(&extents->pool);
    delete extents;
}

// Inserts the segments, collapses and prunes, tags the portals, then writes. Each stage is skipped
// once an error is set, and the builder is released on success and failure alike.
bool PathMapBuild(uint32_t stage, uint32_t mapIndex, uint32_t segmentCount, const PathSegment *segments,
                  uint32_t portalCount, const PathPortalInput *portals, uint32_t seedCount, const PathSeed *seeds,
                  MsProgress *progress, PortalExtents *extents, TArray<uint8_t> *out) {
    out->SetChunk(OUTPUT_CHUNK);
    // Bad input is turned away before anything is allocated, so this exit has nothing to release.
    if (!s_InputUsable(mapIndex, segmentCount, segments, portalCount, seedCount, seeds))
        return false;

    auto *b = new PathMapBuilder;
    SparePoolInit(&b->nodePool);
    SparePoolInit(&b->trapPool);
    SparePoolInit(&b->tagPool);
    SparePoolInit(&b->vertexPool);
    b->vertices.m_slotLimit = 1u << 20;  // lookups stay short on large maps
    b->map = mapIndex;
    b->stage = stage;
    b->extents = extents;

    if (progress)
        MsProgressPush(progress, 0.8f);
    s_InsertAll(b, segmentCount, segments, progress);
    if (progress)
        MsProgressPop(progress);

    if (progress)
        MsProgressPush(progress, 0.1f);
    b->seeds.AddRange(seeds, seedCount);
    // Repeats until a pass removes nothing. Pruning comes afterwards, so seeds are located in the
    // collapsed graph.
    while (!b->error && s_CollapsePass(b)) {
    }
    if (!b->error)
        s_Prune(b);
    if (progress)
        MsProgressPop(progress);

    if (progress)
        MsProgressPush(progress, 0.1f);
    for (uint32_t i = 0; i < portalCount; ++i) {
        // Zero initialisation leaves both side lists empty, which s_TagPortals needs before it
        // starts filing trapezoids.
        PortalDef def{};
        def.target = portals[i].target;
        def.pairId = portals[i].pairId;
        def.flags = portals[i].sideFlags;
        b->portals.Add(def);
    }
    if (!b->error)
        s_TagPortals(b);
    if (progress)
        MsProgressPop(progress);

    // Writing itself can still raise the error, for example on an infinite trapezoid. The length
    // is kept so that the output can be cut back to what the caller had before.
    const uint32_t outStart = out->Count();
    if (!b->error)
        s_Write(b, seedCount, out);
    const bool ok = !b->error;
    if (!ok)
        out->Reduce(outStart);  // a failed map leaves nothing half written
    s_BuilderRelease(b);
    return ok;
}
