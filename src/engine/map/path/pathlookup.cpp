// Point lookups in a plane's trapezoidal map: the exact descent of the query
// tree, the buffered search for the nearest trapezoid within 50 units, and
// the move of an outside point onto that trapezoid's boundary.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/path/pathint.h"

#include <cmath>
#include <limits>

namespace {

// Shared by both lookups. The counter is raised before the test, so 49999 nodes are examined and
// the next one ends the walk.
constexpr uint32_t LOOKUP_NODE_LIMIT = 49999;
constexpr float BUFFER_DISTANCE = 50.0f;
// Must stay the square of BUFFER_DISTANCE: that one prunes tree branches, this one judges the
// squared distances found at the sinks.
constexpr float BUFFER_DISTANCE_SQ = 2500.0f;
constexpr float SIDE_INSET = 0.01f;

// Null for a null path, a path without data or a plane past the last map; both tree lookups turn
// that into "nothing found".
const PathMap *s_PlaneMap(const CPath *path, uint32_t plane) {
    if (!path || !path->staticData || plane >= path->staticData->map.Count())
        return nullptr;
    return &path->staticData->map[plane];
}

float s_DistSq(float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    return dx * dx + dy * dy;
}

// Squared distance from p to the segment s + [0, 1]·w, the parameter from the
// table reciprocal.
float s_SegmentDistSq(const MathVec2 &p, float sx, float sy, float wx, float wy) {
    float lengthSq = wx * wx + wy * wy;
    // The reciprocal replaces lengthSq in place. An error in it only slides the chosen point along
    // the segment, so the squared distance can come out somewhat large but, rounding aside, not
    // too small.
    MathFastReciprocal(&lengthSq);
    float t = ((p.x - sx) * wx + (p.y - sy) * wy) * lengthSq;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return s_DistSq(p.x, p.y, sx + t * wx, sy + t * wy);
}

}  // namespace

// Returns a squared distance, or 0 for a point strictly between bottom and top and on or within
// both sides. Other points get the least of the four edge distances.
float PathTrapezoidDistance(const MathVec2 &p, const PathTrapezoid *t) {
    if (p.y > t->bottomY && p.y < t->topY) {
        // On or right of the left side (bottom-left to top-left) and of the
        // right side (top-right to bottom-right).
        const float leftCross =
            (t->topXLeft - t->bottomXLeft) * (p.y - t->bottomY) - (t->topY - t->bottomY) * (p.x - t->bottomXLeft);
        const float rightCross =
            (t->bottomXRight - t->topXRight) * (p.y - t->topY) - (t->bottomY - t->topY) * (p.x - t->topXRight);
        // With y 100..200, the bottom x 0..150 and the top x 0..100, the point (50, 150) gives
        // leftCross -5000 and rightCross -7500, so it counts as inside.
        if (leftCross <= 0 && rightCross <= 0)
            return 0;
    }
    float best = s_SegmentDistSq(p, t->topXLeft, t->topY, t->topXRight - t->topXLeft, 0);
    float d = s_SegmentDistSq(p, t->topXRight, t->topY, t->bottomXRight - t->topXRight, t->bottomY - t->topY);
    best = d < best ? d : best;
    d = s_SegmentDistSq(p, t->bottomXRight, t->bottomY, t->bottomXLeft - t->bottomXRight, 0);
    best = d < best ? d : best;
    d = s_SegmentDistSq(p, t->bottomXLeft, t->bottomY, t->topXLeft - t->bottomXLeft, t->topY - t->bottomY);
    best = d < best ? d : best;
    return best;
}

// Depth-first descent that returns the trapezoid of the first sink it pops. The pending nodes live
// in path->walkStack, which the buffered lookup uses too, so the two cannot be interleaved on one
// path.
PathTrapezoid *PathFindTrapezoid(CPath *path, const MapPoint &point) {
    const PathMap *map = s_PlaneMap(path, point.plane);
    if (!map)
        return nullptr;
    TArray<const PathQueryNode *> &stack = path->walkStack;
    stack.Clear();
    stack.Add(map->root);
    uint32_t examined = 0;
    while (stack.Count()) {
        const PathQueryNode *node = stack.Pop();
        // A null child means no trapezoid on that branch; skipping it lets a branch left waiting
        // by an earlier tie be tried.
        if (!node)
            continue;
        // Visited nodes are not remembered here, so ties at successive levels can walk a shared
        // node repeatedly. Twenty levels that each double would need about a million visits, and
        // this limit cuts that off.
        if (++examined > LOOKUP_NODE_LIMIT) {
            LogMsgA(1, "Path: FindTrapezoid loop count exceeded");
            break;
        }
        if (node->type == SINK_NODE) {
            stack.Clear();
            return static_cast<const PathSinkNode *>(node)->trapezoid;
        }
        if (node->type == Y_NODE) {
            const PathYNode *y = static_cast<const PathYNode *>(node);
            // Points are ordered by y and then by x: at equal y, the point with the larger x
            // counts as above the node.
            if (point.y > y->y || (point.y == y->y && point.x > y->x)) {
                stack.Add(y->above);
            } else if (point.y < y->y || point.x < y->x) {
                stack.Add(y->below);
            } else {
                // The point coincides with the node's. Above is pushed last, so it is popped first
                // and below remains as the fallback.
                stack.Add(y->below);
                stack.Add(y->above);
            }
        } else if (node->type == X_NODE) {
            const PathXNode *x = static_cast<const PathXNode *>(node);
            // Cross product of the node's direction with the offset to the point. For direction
            // (0, 1) and a point 3 to the left it is 0 - 1 * -3 = 3, hence positive means left.
            const float c = x->dx * (point.y - x->y) - x->dy * (point.x - x->x);
            if (c > 0) {
                stack.Add(x->left);
            } else if (c < 0) {
                stack.Add(x->right);
            } else {
                // On the line itself left is tried first, and right only if left leads to no sink.
                stack.Add(x->right);
                stack.Add(x->left);
            }
        }
    }
    stack.Clear();
    return nullptr;
}

// Follows each branch whose side of a split comes within 50 units of the point and keeps the
// nearest trapezoid among the sinks reached.
PathTrapezoid *PathFindBufferTrapezoid(CPath *path, const MapPoint &point) {
    const PathMap *map = s_PlaneMap(path, point.plane);
    if (!map)
        return nullptr;
    // Ids left over from another walk would make their nodes look visited and hide whole branches
    // from this one.
    ASSERTMSG(!path->nodeCache.count, "nodeCache.IsEmpty()");
    const MathVec2 p{point.x, point.y};
    TArray<const PathQueryNode *> &stack = path->walkStack;
    stack.Clear();
    stack.Add(map->root);
    PathTrapezoid *best = nullptr;
    float bestDist = std::numeric_limits<float>::infinity();
    uint32_t examined = 0;
    while (stack.Count()) {
        const PathQueryNode *node = stack.Pop();
        // The tree is a graph: one node can be reached along several branches.
        if (!node || IdCacheContains(&path->nodeCache, node->id))
            continue;
        if (++examined > LOOKUP_NODE_LIMIT) {
            // A cut-off walk may have missed a nearer trapezoid, so its partial best is discarded;
            // the break still passes through the cleanup below.
            LogMsgA(1, "Path: FindBufferTrapezoid loop count exceeded");
            best = nullptr;
            break;
        }
        IdCacheAddArray(&path->nodeCache, 1, &node->id);
        if (node->type == Y_NODE) {
            const PathYNode *y = static_cast<const PathYNode *>(node);
            // Signed height over the split: above 50 only the upper branch matters, below -50 only
            // the lower, and between them both. A point at y 480 over a split at 450 has d = 30
            // and follows both.
            const float d = p.y - y->y;
            if (d > BUFFER_DISTANCE) {
                stack.Add(y->above);
            } else {
                stack.Add(y->below);
                if (d >= -BUFFER_DISTANCE)
                    stack.Add(y->above);
            }
        } else if (node->type == X_NODE) {
            const PathXNode *x = static_cast<const PathXNode *>(node);
            float inv = x->dx * x->dx + x->dy * x->dy;
            // Scales the cross product by the inverse length of the direction, which turns it into
            // a signed distance in map units that can be held against BUFFER_DISTANCE.
            MathFastInvSqrt(&inv);
            const float e = (x->dx * (p.y - x->y) - x->dy * (p.x - x->x)) * inv;
            if (e > BUFFER_DISTANCE) {
                stack.Add(x->left);
            } else {
                stack.Add(x->right);
                if (e >= -BUFFER_DISTANCE)
                    stack.Add(x->left);
            }
        } else if (node->type == SINK_NODE) {
            PathTrapezoid *trapezoid = static_cast<const PathSinkNode *>(node)->trapezoid;
            const float d = PathTrapezoidDistance(p, trapezoid);
            if (d == 0) {
                best = trapezoid;
                break;
            }
            // Both tests are strict: a trapezoid at 2500 squared, exactly 50 away, is refused, and
            // among equals the first one reached stays.
            if (d < bestDist && d < BUFFER_DISTANCE_SQ) {
                bestDist = d;
                best = trapezoid;
            }
        } else {
            // The loader admits only the three node types.
            best = nullptr;
            break;
        }
    }
    stack.Clear();
    // Has to run however the loop ends, since the next buffered lookup asserts an empty cache.
    IdCacheClear(&path->nodeCache);
    return best;
}

// A point already in a trapezoid, or with none near, comes back unchanged in moved. Otherwise x
// and y are replaced and the plane is kept.
PathTrapezoid *PathFindNearestPoint(CPath *path, const MapPoint &point, MapPoint *moved) {
    *moved = point;
    PathTrapezoid *t = PathFindTrapezoid(path, point);
    if (t)
        return t;
    t = PathFindBufferTrapezoid(path, point);
    if (!t)
        return nullptr;
    const MathVec2 p{point.x, point.y};
    float best = std::numeric_limits<float>::infinity();
    MathVec2 nearest = p;
    // Both lambdas update best and nearest only on a strictly smaller distance, so the order of
    // the calls below settles ties.
    auto horizontal = [&](float xLeft, float xRight, float y) {
        const float x = p.x < xLeft ? xLeft : (p.x > xRight ? xRight : p.x);
        const float d = s_DistSq(p.x, p.y, x, y);
        if (d < best) {
            best = d;
            nearest = MathVec2{x, y};
        }
    };
    auto side = [&](MathVec2 a, MathVec2 b) {
        const float wx = b.x - a.x;
        const float wy = b.y - a.y;
        const float lengthSq = wx * wx + wy * wy;
        // Divides exactly instead of using the table reciprocal, because the resulting point is
        // handed back. A side of zero length yields its first end.
        float u = lengthSq > 0 ? ((p.x - a.x) * wx + (p.y - a.y) * wy) / lengthSq : 0;
        u = u < 0 ? 0 : (u > 1 ? 1 : u);
        float x = a.x + u * wx;
        float y = a.y + u * wy;
        const float yLow = a.y < b.y ? a.y : b.y;
        const float yHigh = a.y < b.y ? b.y : a.y;
        // Rounding in a.y + u * wy could step just past an end; the clamp keeps the point within
        // the trapezoid's height.
        y = y < yLow ? yLow : (y > yHigh ? yHigh : y);
        const float d = s_DistSq(p.x, p.y, x, y);
        if (d < best) {
            best = d;
            nearest = MathVec2{x, y};
        }
    };
    MathVec2 tl{t->topXLeft, t->topY}, tr{t->topXRight, t->topY};
    MathVec2 bl{t->bottomXLeft, t->bottomY}, br{t->bottomXRight, t->bottomY};
    // Runs before the corners are inset, so the top and bottom edges keep their full width: (-20,
    // -20) beside a corner at (0, 0) moves exactly onto that corner.
    horizontal(tl.x, tr.x, tl.y);
    horizontal(bl.x, br.x, bl.y);
    // The sides' ends move 0.01 inwards so a point moved onto a side lies in
    // the trapezoid rather than on a neighbour's corner.
    if (tr.x - tl.x >= 2 * SIDE_INSET) {
        tl.x += SIDE_INSET;
        tr.x -= SIDE_INSET;
    }
    // An edge narrower than 0.02 keeps its ends, which would otherwise cross over.
    if (br.x - bl.x >= 2 * SIDE_INSET) {
        bl.x += SIDE_INSET;
        br.x -= SIDE_INSET;
    }
    side(tr, br);
    side(tl, bl);
    moved->x = nearest.x;
    moved->y = nearest.y;
    return t;
}

// Identifies the plane by address, so the pointer must point into a map's own trapezoid array; a
// copy gives PATH_INDEX_NONE. The path and its data must exist.
uint32_t PathTrapezoidPlane(const CPath *path, const PathTrapezoid *trapezoid) {
    const TArray<PathMap> &maps = path->staticData->map;
    for (uint32_t i = 0; i < maps.Count(); ++i) {
        const PathMap &map = maps[i];
        if (trapezoid >= map.trapezoids && trapezoid < map.trapezoids + map.trapezoidCount)
            return i;
    }
    return PATH_INDEX_NONE;
}
