// Path search: a best-first search over trapezoids entered at crossing
// points, through shared edges and portals into other planes, then a funnel
// pass that pulls the chain of trapezoids taut into corner points. When the
// goal cannot be reached the path leads to the reachable trapezoid nearest
// it, or the walker heads straight for it.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtapi.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Caps the passes of the loop in s_Assemble. Each corner can send the walk back to an earlier
// trapezoid, so the length of the chain alone does not bound it.
constexpr uint32_t FIND_STEP_LIMIT = 3000;
// The weights 0.9 and 1 − 0.9 in single precision.
constexpr float CROSS_WEIGHT_NEAR = 0.8999999761581421f;
constexpr float CROSS_WEIGHT_FAR = 0.10000002384185791f;

// ---------------------------------------------------------------------------
// The open queue: a binary heap of nodes, largest key on top.

void s_QueueSet(TArray<PathNode *> &queue, uint32_t index, PathNode *node) {
    queue[index] = node;
    // The node mirrors its slot number, which lets PathQueueRemove find it without a search. Heap
    // moves therefore go through this function.
    node->queueIndex = index;
}

// Sifts a node towards the root by moving smaller parents down and writing the node once at the
// end. Equal keys stop the climb. The result tells PathQueueRemove whether a sift down is still
// needed.
bool s_QueueUp(TArray<PathNode *> &queue, uint32_t index) {
    PathNode *node = queue[index];
    bool moved = false;
    while (index > 0) {
        const uint32_t parent = (index - 1) / 2;
        if (!(queue[parent]->key < node->key))
            break;
        s_QueueSet(queue, index, queue[parent]);
        index = parent;
        moved = true;
    }
    s_QueueSet(queue, index, node);
    return moved;
}

// Sifts a node towards the leaves, lifting the larger child each time, the left one on a tie. A
// child with an equal key is lifted too.
void s_QueueDown(TArray<PathNode *> &queue, uint32_t index) {
    PathNode *node = queue[index];
    const uint32_t count = queue.Count();
    for (;;) {
        const uint32_t left = 2 * index + 1;
        if (left >= count)
            break;
        uint32_t child = left;
        if (left + 1 < count && queue[left + 1]->key > queue[left]->key)
            child = left + 1;
        if (queue[child]->key < node->key)
            break;
        s_QueueSet(queue, index, queue[child]);
        index = child;
    }
    s_QueueSet(queue, index, node);
}

// ---------------------------------------------------------------------------
// The search.

struct FindPoint {
    float x, y;
    uint32_t plane;
    // The trapezoid entered through the window this point came from. When the point becomes a
    // corner, the walk resumes at this trapezoid's node.
    PathTrapezoid *trapezoid;
    // Length of path->crossings when the point was recorded, its own window's portal included.
    // s_TakeCorner cuts the list back to this length.
    uint32_t crossingCount;
    MathVec2 dir;  // from the apex
};

struct FindState {
    CPath *path;
    MapPoint start;
    // Read only by s_LogAssembly; the search and its distances use target.
    MapPoint goal;  // as the caller gave it
    MathVec2 target;  // the goal moved into the walkable area
    float maxLength;
    PathTrapezoid *startTrapezoid;
    uint32_t maxCount;
    uint32_t count;
    MapPathPoint *out;
    // Funnel.
    FindPoint apex, left, right;
    // Plane the funnel walk is in. s_Window moves it on at a portal and s_TakeCorner sets it back
    // to the corner's plane.
    uint32_t plane;
    // The last point offered to s_Put, kept even when the output was already full.
    float lastX, lastY;
    uint32_t lastPlane;
};

// The raw bits let a logged coordinate be reproduced exactly, which rounded decimals would not.
uint32_t s_Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// Null means the trapezoid was not reached in this search, or its serial lies outside the table.
PathNode *s_Node(const CPath *path, const PathTrapezoid *t) {
    return t->serial < path->nodeTable.Count() ? path->nodeTable[t->serial] : nullptr;
}

bool s_Closed(const CPath *path, const PathTrapezoid *t) {
    const PathNode *node = s_Node(path, t);
    return node && node->closed;
}

float s_Clamp(float v, float lower, float upper) {
    v = v < lower ? lower : v;
    return v > upper ? upper : v;
}

// Offers t as the next step after from, entered at entry. The cost g adds the straight distance
// between the two entry points, and h estimates the rest from t's horizontal edges. Callers skip
// closed trapezoids beforehand, because this function would open them again.
void s_Relax(FindState *s, PathNode *from, const MapPathPoint &entry, PathTrapezoid *t) {
    CPath *path = s->path;
    if (t->serial >= path->nodeTable.Count())
        return;
    const MapPathPoint &p = from->entry;
    float step = (p.x - entry.x) * (p.x - entry.x) + (p.y - entry.y) * (p.y - entry.y);
    MathSqrt(&step);
    const float g = from->g + step;

    const MathVec2 goal = s->target;
    // Clamping goal.x to the edge gives the edge's point nearest the goal; the bottom edge is
    // treated the same way below.
    const float topX = goal.x > t->topXRight ? t->topXRight : goal.x;
    const float clampTop = t->topXLeft > topX ? t->topXLeft : topX;
    const float bottomX = goal.x > t->bottomXRight ? t->bottomXRight : goal.x;
    const float clampBottom = t->bottomXLeft > bottomX ? t->bottomXLeft : bottomX;
    float dTop = (goal.x - clampTop) * (goal.x - clampTop) + (goal.y - t->topY) * (goal.y - t->topY);
    float dBottom = (goal.x - clampBottom) * (goal.x - clampBottom) + (goal.y - t->bottomY) * (goal.y - t->bottomY);
    MathSqrt(&dTop);
    MathSqrt(&dBottom);
    float h = dTop < dBottom ? dTop : dBottom;
    // A trapezoid that spans the goal's height gets a slight preference. With the goal at (30, 50)
    // and a trapezoid covering x 0 to 100 and y 0 to 100, both edges are 50 away and h becomes
    // 49.99. So h is not 0 for a goal inside.
    if (t->bottomY <= goal.y && goal.y <= t->topY)
        h -= 0.01f;

    // Written as a negated less-than so that a NaN cost is refused as well. A cost equal to
    // maxLength is also refused.
    if (!(g < s->maxLength))
        return;
    // The queue keeps the largest key on top, so the negated sum brings out the cheapest estimate
    // first: totals of 80 and 120 become -80 and -120, and -80 leaves first.
    const float key = -(g + h);
    PathNode *node = path->nodeTable[t->serial];
    if (!node) {
        node = static_cast<PathNode *>(SparePoolAlloc(&path->nodePool, sizeof(PathNode), "PathNode"));
        *node = PathNode{};
        node->queueIndex = PATH_INDEX_NONE;
        node->trapezoid = t;
        path->nodeTable[t->serial] = node;
        // s_CleanUp frees nodes and clears their table slots from this list, so a node missing
        // here would leak and leave a stale entry for the next search.
        path->allocatedNodes.Add(node);
    } else {
        // An open node keeps its earlier route if that one is better; on equal keys the newer
        // route replaces it.
        if (key < node->key)
            return;
        // The node must leave the heap before its key changes, since the heap order rests on the
        // key and PathQueueInsert asserts that the node is unlinked.
        if (node->queueIndex != PATH_INDEX_NONE)
            PathQueueRemove(&path->openQueue, node);
    }
    node->parent = from;
    node->entry = entry;
    node->g = g;
    node->key = key;
    node->closed = 0;
    PathQueueInsert(&path->openQueue, node);
}

// Entry x on a horizontal window [a, b]: where the line towards the goal
// meets it, else a point weighted towards the current one.
float s_CrossHorizontal(const MapPathPoint &p, const MathVec2 &goal, float a, float b, float y) {
    // Stays negative when the current point and the goal share a height, which selects the
    // weighted point at the end.
    float t = -1;
    if (p.y != goal.y) {
        float reciprocal = goal.y - p.y;
        MathFastReciprocal(&reciprocal);
        // Fraction of the way to the goal at which the line reaches the window's height. From (0,
        // 0) to (100, 200) with the window at y 100, t is about 0.5 and x about 50; a window of
        // [60, 80] then clamps x to 60. Values above 1 extend the line past the goal.
        t = (y - p.y) * reciprocal;
    }
    if (t >= 0)
        return s_Clamp(p.x + t * (goal.x - p.x), a, b);
    // Reached when the window lies away from the goal. With p.x 10, goal.x 110 and a window of [0,
    // 100], the result is about 0.9 * 10 + 0.1 * 100 = 19.
    return CROSS_WEIGHT_NEAR * s_Clamp(p.x, a, b) + CROSS_WEIGHT_FAR * s_Clamp(goal.x, a, b);
}

// Offers the trapezoids on the other side of one portal to s_Relax. With leftSide the shared edge
// is m's left side and the neighbours' right side, otherwise the reverse. The index is looked up
// in the table of the plane the node was entered in.
void s_ExpandPortal(FindState *s, PathNode *node, uint16_t index, bool leftSide) {
    CPath *path = s->path;
    const MapPathPoint &p = node->entry;
    const PathTrapezoid *m = node->trapezoid;
    if (index == PATH_PORTAL_NONE || p.plane >= path->staticData->map.Count())
        return;
    const PathMap &map = path->staticData->map[p.plane];
    if (index >= map.portalCount)
        return;
    const PathPortal &portal = map.portals[index];
    if (portal.flags & PORTAL_FLAG_CLOSED)
        return;
    // The plane behind the portal can be closed as a whole, independently of the portal's own
    // flag.
    if (portal.target >= path->planeFlags.Count() || (path->planeFlags[portal.target] & PATH_PLANE_CLOSED))
        return;
    const PathPortal *pair = portal.pair;
    if (!pair)
        return;
    const MathVec2 goal = s->target;
    for (uint32_t i = 0; i < pair->trapezoidCount; ++i) {
        PathTrapezoid *t = pair->trapezoids[i];
        if (s_Closed(path, t))
            continue;
        MathVec2 a, b;
        if (leftSide) {
            // The passage runs from the lower of the two tops (a) down to the higher of the two
            // bottoms (b). s_Window must choose the same ends, or the funnel would use another
            // opening than the search did.
            a = t->topY > m->topY ? MathVec2{m->topXLeft, m->topY} : MathVec2{t->topXRight, t->topY};
            b = t->bottomY >= m->bottomY ? MathVec2{t->bottomXRight, t->bottomY} : MathVec2{m->bottomXLeft, m->bottomY};
        } else {
            a = t->topY > m->topY ? MathVec2{m->topXRight, m->topY} : MathVec2{t->topXLeft, t->topY};
            b = t->bottomY >= m->bottomY ? MathVec2{t->bottomXLeft, t->bottomY} : MathVec2{m->bottomXRight, m->bottomY};
        }
        // No common height. If m spans y 0 to 100 and t spans 120 to 180, a lies at 100 and b at
        // 120, so t is skipped; with t from 60 to 180, b lies at 60 and the passage is 40 high.
        if (b.y > a.y)
            continue;
        const MathVec2 w{b.x - a.x, b.y - a.y};
        float along, across;
        MathVec2 point;
        if (MathLineIntersect2d(MathVec2{p.x, p.y}, MathVec2{goal.x - p.x, goal.y - p.y}, a, w, &along, &across) &&
            across >= 0) {
            // A crossing beyond the lower end is pulled back to b. One before the upper end does
            // not get here and takes the projection below.
            const float u = across < 1 ? across : 1;
            point = MathVec2{a.x + u * w.x, a.y + u * w.y};
        } else {
            float reciprocal = w.x * w.x + w.y * w.y;
            MathFastReciprocal(&reciprocal);
            // Positions of the current point and the goal projected onto the edge, 0 at a and 1 at
            // b. With 0.2 and 1 the entry lies at about 0.9 * 0.2 + 0.1 * 1 = 0.28.
            const float uP = s_Clamp(((p.x - a.x) * w.x + (p.y - a.y) * w.y) * reciprocal, 0, 1);
            const float uG = s_Clamp(((goal.x - a.x) * w.x + (goal.y - a.y) * w.y) * reciprocal, 0, 1);
            const float u = CROSS_WEIGHT_NEAR * uP + CROSS_WEIGHT_FAR * uG;
            point = MathVec2{a.x + u * w.x, a.y + u * w.y};
        }
        // The entry carries the plane of the paired portal, so expanding this node later reads
        // portals from that plane's table.
        s_Relax(s, node, MapPathPoint{point.x, point.y, pair->map, t->serial}, t);
    }
}

void s_Expand(FindState *s, PathNode *node) {
    CPath *path = s->path;
    const PathTrapezoid *m = node->trapezoid;
    const MapPathPoint &p = node->entry;
    for (PathTrapezoid *n : m->above) {
        if (!n || s_Closed(path, n))
            continue;
        // The opening is the overlap of m's top edge and n's bottom edge: 0 to 100 against 40 to
        // 160 leaves 40 to 100.
        const float a = m->topXLeft > n->bottomXLeft ? m->topXLeft : n->bottomXLeft;
        const float b = m->topXRight < n->bottomXRight ? m->topXRight : n->bottomXRight;
        const float x = s_CrossHorizontal(p, s->target, a, b, n->bottomY);
        s_Relax(s, node, MapPathPoint{x, n->bottomY, p.plane, n->serial}, n);
    }
    for (PathTrapezoid *n : m->below) {
        if (!n || s_Closed(path, n))
            continue;
        const float a = m->bottomXLeft > n->topXLeft ? m->bottomXLeft : n->topXLeft;
        const float b = m->bottomXRight < n->topXRight ? m->bottomXRight : n->topXRight;
        const float x = s_CrossHorizontal(p, s->target, a, b, n->topY);
        s_Relax(s, node, MapPathPoint{x, n->topY, p.plane, n->serial}, n);
    }
    s_ExpandPortal(s, node, m->portalLeft, true);
    s_ExpandPortal(s, node, m->portalRight, false);
}

// ---------------------------------------------------------------------------
// The funnel.

float s_Turn(const MathVec2 &a, const MathVec2 &b) {
    // A zero vector counts as no turn. A fresh funnel has zero sides, so this is what lets it
    // accept its first window on both sides.
    if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0))
        return 0;
    // Positive when b lies counterclockwise of a, negative when clockwise.
    const float c = a.x * b.y - b.x * a.y;
    if (std::fabs(c) < 0.01f)
        return 0;
    if (std::fabs(c) >= 1)
        return c;
    const float la = std::sqrt(a.x * a.x + a.y * a.y);
    const float lb = std::sqrt(b.x * b.x + b.y * b.y);
    // Mid-sized products are judged by the sine of the angle, so that short vectors are not taken
    // for parallel. (10, 0) and (10, 0.05) give 0.5 but a sine near 0.005, hence 0; (1, 0) and
    // (0.5, 0.5) also give 0.5 but a sine near 0.71, so 0.5 is returned.
    const float cn = (a.x / la) * (b.y / lb) - (b.x / lb) * (a.y / la);
    return std::fabs(cn) >= 0.01f ? c : 0;
}

void s_Put(FindState *s, float x, float y, uint32_t plane, const PathTrapezoid *t) {
    if (x == s->lastX && y == s->lastY && plane == s->lastPlane)
        return;
    s->lastX = x;
    s->lastY = y;
    s->lastPlane = plane;
    // A full output drops further points silently; the ones already stored remain.
    if (s->count >= s->maxCount)
        return;
    const MapPathPoint point{x, y, plane, t ? t->serial : PATH_INDEX_NONE};
    // The same position in another plane replaces the stored point instead of adding one: (10, 20)
    // in plane 1 followed by (10, 20) in plane 2 leaves a single point in plane 2.
    if (s->count && s->out[s->count - 1].x == x && s->out[s->count - 1].y == y) {
        s->out[s->count - 1] = point;
        return;
    }
    s->out[s->count++] = point;
}

// The portal crossings on the way from the apex to a corner, then the corner.
void s_EmitCorner(FindState *s, const FindPoint &corner) {
    TArray<PathCrossing> &crossings = s->path->crossings;
    const MathVec2 apex{s->apex.x, s->apex.y};
    const MathVec2 toCorner{corner.x - apex.x, corner.y - apex.y};
    for (uint32_t i = 0; i < crossings.Count() && s->count < s->maxCount; ++i) {
        const PathCrossing &c = crossings[i];
        MathVec2 point = c.start;
        // A portal edge without length has one possible crossing point, its start.
        if (c.direction.x != 0 || c.direction.y != 0) {
            float along, u;
            if (!MathLineIntersect2d(apex, toCorner, c.start, c.direction, &along, &u))
                u = 0;
            // Up to 0.01 of overshoot is accepted at either end of the edge. So u = 1.005 is used
            // as it is, u = 1.2 gives the far end, and u = -0.3 leaves the point at c.start.
            if (u > 1.01f)
                point = MathVec2{c.start.x + c.direction.x, c.start.y + c.direction.y};
            else if (u >= -0.01f)
                point = MathVec2{c.start.x + u * c.direction.x, c.start.y + u * c.direction.y};
        }
        s_Put(s, point.x, point.y, c.plane, c.trapezoid);
    }
    s_Put(s, corner.x, corner.y, corner.plane, corner.trapezoid);
    // These crossings belong to the leg just written; keeping them would emit them again before
    // the next corner.
    crossings.Clear();
}

void s_TakeCorner(FindState *s, const FindPoint &corner) {
    CPath *path = s->path;
    // Crossings recorded after the corner do not lie on the way to it. With a corner count of 1
    // and 3 recorded, the last two are dropped and added again when the walk resumes from the
    // corner.
    if (corner.crossingCount < path->crossings.Count())
        path->crossings.Reduce(corner.crossingCount);
    s_EmitCorner(s, corner);
    s->apex = corner;
    s->plane = corner.plane;
    // Zero directions mark the funnel as not yet open, so the next window is taken whole as seen
    // from the new apex.
    s->left.dir = MathVec2{0, 0};
    s->right.dir = MathVec2{0, 0};
}

void s_LogAssembly(const FindState &s) {
    if (EventContextIsPlayback())
        return;
    LogMsgA(1, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", int(PathMapFrameId()), s_Bits(s.start.x),
            s_Bits(s.start.y), int(s.start.plane), s_Bits(s.goal.x), s_Bits(s.goal.y), int(s.goal.plane));
}

// The window (left end, right end seen walking from m into o), recording a
// portal crossing and the plane change; false when o is not next to m.
bool s_Window(FindState *s, const PathTrapezoid *m, PathTrapezoid *o, MathVec2 *l, MathVec2 *r) {
    if (o == m->above[0] || o == m->above[1]) {
        *l = MathVec2{m->topXLeft > o->bottomXLeft ? m->topXLeft : o->bottomXLeft, m->topY};
        *r = MathVec2{m->topXRight < o->bottomXRight ? m->topXRight : o->bottomXRight, m->topY};
        return true;
    }
    // Walking down, the left hand points to larger x, so the ends are the reverse of those for
    // walking up.
    if (o == m->below[0] || o == m->below[1]) {
        *l = MathVec2{m->bottomXRight < o->topXRight ? m->bottomXRight : o->topXRight, m->bottomY};
        *r = MathVec2{m->bottomXLeft > o->topXLeft ? m->bottomXLeft : o->topXLeft, m->bottomY};
        return true;
    }
    CPath *path = s->path;
    if (s->plane >= path->staticData->map.Count())
        return false;
    // Portal indices on m refer to the plane the walk is in now, which is why s->plane has to be
    // kept in step with the node.
    const PathMap &map = path->staticData->map[s->plane];
    for (uint32_t leftSide = 0; leftSide < 2; ++leftSide) {
        const uint16_t index = leftSide ? m->portalLeft : m->portalRight;
        if (index == PATH_PORTAL_NONE || index >= map.portalCount)
            continue;
        const PathPortal &portal = map.portals[index];
        const PathPortal *pair = portal.pair;
        if (!pair)
            continue;
        bool found = false;
        for (uint32_t i = 0; i < pair->trapezoidCount && !found; ++i)
            found = pair->trapezoids[i] == o;
        if (!found)
            continue;
        // Through the left side the walker's left hand points down, so the bottom end becomes the
        // left end of the window; through the right side it is the top end.
        MathVec2 top, bottom;
        if (leftSide) {
            top = m->topY < o->topY ? MathVec2{m->topXLeft, m->topY} : MathVec2{o->topXRight, o->topY};
            bottom = o->bottomY < m->bottomY ? MathVec2{m->bottomXLeft, m->bottomY} : MathVec2{o->bottomXRight, o->bottomY};
        } else {
            top = m->topY < o->topY ? MathVec2{m->topXRight, m->topY} : MathVec2{o->topXLeft, o->topY};
            bottom = o->bottomY < m->bottomY ? MathVec2{m->bottomXRight, m->bottomY} : MathVec2{o->bottomXLeft, o->bottomY};
        }
        path->crossings.Add(PathCrossing{top, MathVec2{bottom.x - top.x, bottom.y - top.y}, portal.target, o});
        // Changed together with the recorded crossing, so that the corner candidates from this
        // window and the lookups after it use the new plane.
        s->plane = portal.target;
        *l = leftSide ? bottom : top;
        *r = leftSide ? top : bottom;
        return true;
    }
    return false;
}

// Walks the next links from startNode to endNode, narrowing a funnel from the apex window by
// window. When the sides cross, one becomes a corner and the new apex, and the walk resumes from
// there. Leaving early keeps the points written so far, and the caller reports them.
void s_Assemble(FindState *s, PathNode *startNode, PathNode *endNode, const FindPoint &end) {
    CPath *path = s->path;
    const FindPoint start{s->start.x, s->start.y, s->start.plane, s->startTrapezoid, 0, {0, 0}};
    s->apex = s->left = s->right = start;
    s->plane = s->start.plane;
    // Values no real point has, so s_Put does not take the first point for a repeat.
    s->lastX = s->lastY = std::numeric_limits<float>::infinity();
    s->lastPlane = 0xFFFFFFFF;
    path->crossings.Clear();

    PathNode *node = startNode;
    for (uint32_t steps = 0;; ++steps) {
        if (steps >= FIND_STEP_LIMIT) {
            s_LogAssembly(*s);
            return;
        }
        const MathVec2 apex{s->apex.x, s->apex.y};
        if (node != endNode && node->next) {
            PathTrapezoid *o = node->next->trapezoid;
            MathVec2 l, r;
            if (!s_Window(s, node->trapezoid, o, &l, &r)) {
                if (!EventContextIsPlayback())
                    LogMsgA(1, "Next pathing trapezoid not found");
                return;
            }
            const MathVec2 vL{l.x - apex.x, l.y - apex.y};
            const MathVec2 vR{r.x - apex.x, r.y - apex.y};
            // Read after s_Window, so a point on a portal window counts that portal's own crossing
            // and keeps it when it becomes a corner.
            const uint32_t crossingCount = path->crossings.Count();
            // A side moves only when the new end lies on it or inside it. With left.dir (-10, 10)
            // and vL (-5, 10) the turn is 50, so the left side narrows; an end farther out leaves
            // it in place.
            const bool leftChanged = s_Turn(vL, s->left.dir) >= 0;
            const bool rightChanged = s_Turn(vR, s->right.dir) <= 0;
            const FindPoint candLeft = leftChanged ? FindPoint{l.x, l.y, s->plane, o, crossingCount, vL} : s->left;
            const FindPoint candRight = rightChanged ? FindPoint{r.x, r.y, s->plane, o, crossingCount, vR} : s->right;
            const bool open = s->left.dir.x != 0 || s->left.dir.y != 0;
            // The right side has passed the left one: left (5, 10) and right (-5, 10) give 100.
            // Sides that merely touch give 0 and the funnel goes on.
            if (!(open && s_Turn(candLeft.dir, candRight.dir) > 0)) {
                s->left = candLeft;
                s->right = candRight;
                node = node->next;
                continue;
            }
            // The funnel closed: its nearer side becomes a corner.
            FindPoint corner;
            // By default the same window is tried again, now seen from the new apex.
            PathNode *restart = node;
            // The left side held while the right one swung across it, so the path bends at the
            // left point. The next branch mirrors this.
            if (!leftChanged) {
                corner = s->left;
                s->right = corner;
                restart = s_Node(path, corner.trapezoid);
            } else if (!rightChanged) {
                corner = s->right;
                s->left = corner;
                restart = s_Node(path, corner.trapezoid);
            } else {
                const float dl = (candLeft.x - apex.x) * (candLeft.x - apex.x) + (candLeft.y - apex.y) * (candLeft.y - apex.y);
                const float dr = (candRight.x - apex.x) * (candRight.x - apex.x) + (candRight.y - apex.y) * (candRight.y - apex.y);
                // Both ends moved past each other. The nearer new end picks the side, the right
                // one on a tie, but the corner is that side's previous point.
                corner = dr <= dl ? s->right : s->left;
                // Crossings recorded after the corner are cut below: walk
                // them again from the corner so none is lost.
                if (corner.crossingCount < path->crossings.Count())
                    restart = s_Node(path, corner.trapezoid);
            }
            s_TakeCorner(s, corner);
            if (!restart)
                return;
            node = restart;
            continue;
        }
        const MathVec2 vE{end.x - apex.x, end.y - apex.y};
        // The end lies outside the funnel, so one more bend is needed. With left.dir (0, 10) and
        // vE (-5, 10) the turn is -50 and the left point becomes the corner; the walk then repeats
        // until the end is in view.
        if (s_Turn(vE, s->left.dir) < 0 || s_Turn(vE, s->right.dir) > 0) {
            const FindPoint corner = s_Turn(vE, s->left.dir) < 0 ? s->left : s->right;
            s->left = s->right = corner;
            s_TakeCorner(s, corner);
            node = s_Node(path, corner.trapezoid);
            if (!node)
                return;
            continue;
        }
        s_EmitCorner(s, end);
        return;
    }
}

// The pool, node table and lists live in CPath and outlast a search. Resetting just the slots of
// allocated nodes avoids clearing the whole table.
void s_CleanUp(CPath *path) {
    for (uint32_t i = 0; i < path->openQueue.Count(); ++i)
        path->openQueue[i]->queueIndex = PATH_INDEX_NONE;
    path->openQueue.Clear();
    for (uint32_t i = 0; i < path->allocatedNodes.Count(); ++i) {
        PathNode *node = path->allocatedNodes[i];
        // Must come before the free, since the slot is found through the node.
        path->nodeTable[node->trapezoid->serial] = nullptr;
        SparePoolFree(&path->nodePool, node);
    }
    path->allocatedNodes.Clear();
    path->crossings.Clear();
}

}  // namespace

// The key must be set before the call, as the node is placed by it.
void PathQueueInsert(TArray<PathNode *> *queue, PathNode *node) {
    ASSERTMSG(node->queueIndex == PATH_INDEX_NONE, "!priority->IsLinked()");
    s_QueueSet(*queue, queue->Add(node), node);
    s_QueueUp(*queue, node->queueIndex);
}

void PathQueueRemove(TArray<PathNode *> *queue, PathNode *node) {
    const uint32_t index = node->queueIndex;
    ASSERT(index < queue->Count() && (*queue)[index] == node);
    // The last node fills the gap, which keeps the array dense. If the removed node was itself
    // last, nothing else moves.
    PathNode *last = queue->Pop();
    node->queueIndex = PATH_INDEX_NONE;
    if (last == node)
        return;
    s_QueueSet(*queue, index, last);
    // The filler may come from another branch and outrank its new parent. In the keys -1, -10, -2,
    // -11, -12, -3, removing -11 puts -3 beneath -10, so it has to rise. Only a node that did not
    // rise can need to sink.
    if (!s_QueueUp(*queue, index))
        s_QueueDown(*queue, index);
}

void PathFindPath(CPath *path, const MapPoint &start, const MapPoint &goal, float maxLength, uint32_t maxCount,
                  uint32_t *pathCount, MapPathPoint *pathArray) {
    // The single-trapezoid case below writes pathArray[0] without a capacity check, so there must
    // be room for one point.
    ASSERTMSG(maxCount, "maxCount");
    *pathCount = 0;
    if (!path || !path->staticData)
        return;
    PathTrapezoid *startTrapezoid = PathFindBufferTrapezoid(path, start);
    if (!startTrapezoid || startTrapezoid->serial >= path->nodeTable.Count())
        return;
    MapPoint moved;
    PathTrapezoid *goalTrapezoid = PathFindNearestPoint(path, goal, &moved);
    // Start and goal share a trapezoid, so the goal point alone is the path; the start is not
    // written.
    if (startTrapezoid == goalTrapezoid) {
        pathArray[0] = MapPathPoint{moved.x, moved.y, moved.plane, goalTrapezoid->serial};
        *pathCount = 1;
        return;
    }

    FindState s{};
    s.path = path;
    s.start = start;
    s.goal = goal;
    s.target = MathVec2{moved.x, moved.y};
    s.maxLength = maxLength;
    s.startTrapezoid = startTrapezoid;
    s.maxCount = maxCount;
    s.out = pathArray;

    PathNode *startNode = static_cast<PathNode *>(SparePoolAlloc(&path->nodePool, sizeof(PathNode), "PathNode"));
    *startNode = PathNode{};
    startNode->queueIndex = PATH_INDEX_NONE;
    startNode->entry = MapPathPoint{start.x, start.y, start.plane, startTrapezoid->serial};
    startNode->trapezoid = startTrapezoid;
    path->nodeTable[startTrapezoid->serial] = startNode;
    path->allocatedNodes.Add(startNode);
    // The start needs no key, because the queue is empty here and it comes out first regardless.
    PathQueueInsert(&path->openQueue, startNode);

    PathNode *endNode = nullptr;
    PathTrapezoid *nearest = nullptr;
    uint32_t nearestPlane = 0;
    float nearestDist = std::numeric_limits<float>::infinity();
    while (path->openQueue.Count()) {
        PathNode *node = path->openQueue[0];
        PathQueueRemove(&path->openQueue, node);
        node->closed = 1;
        // Tested when a node leaves the queue and not when it enters, so a better entry into the
        // goal's trapezoid can still replace the first one found.
        if (node->trapezoid == goalTrapezoid) {
            endNode = node;
            break;
        }
        // Tracks the closest trapezoid reached, the earliest on a tie. It is used below only if
        // its distance is exactly 0.
        const float d = PathTrapezoidDistance(s.target, node->trapezoid);
        if (d < nearestDist) {
            nearestDist = d;
            nearest = node->trapezoid;
            nearestPlane = node->entry.plane;
        }
        s_Expand(&s, node);
    }

    FindPoint end{};
    if (endNode) {
        end = FindPoint{moved.x, moved.y, moved.plane, goalTrapezoid, 0, {0, 0}};
    } else if (nearest && nearestDist == 0) {
        // The goal's (x, y) lies in a reachable trapezoid of another plane.
        endNode = s_Node(path, nearest);
        end = FindPoint{moved.x, moved.y, nearestPlane, nearest, 0, {0, 0}};
    }
    if (endNode) {
        endNode->next = nullptr;
        // Parent links lead from the end back to the start; the funnel walks forward, so the chain
        // is reversed into next links.
        for (PathNode *n = endNode; n->parent; n = n->parent)
            n->parent->next = n;
        s_Assemble(&s, startNode, endNode, end);
        *pathCount = s.count;
    }
    // Has to follow s_Assemble, which looks up restart nodes in the table. The nodes are freed
    // here, so endNode may afterwards be compared with null but not followed.
    s_CleanUp(path);
    if (!endNode) {
        // Without a route the walker heads for the goal as given, not the moved one. An offset of
        // (30, 40) scales to a direction of about (0.6, 0.8).
        MathVec2 dir{goal.x - start.x, goal.y - start.y};
        float inv = dir.x * dir.x + dir.y * dir.y;
        MathFastInvSqrt(&inv);
        dir = MathVec2{dir.x * inv, dir.y * inv};
        PathMoveDir(path, start, dir, maxLength, 1, maxCount, pathCount, pathArray);
    }
}
