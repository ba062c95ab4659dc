// Movement steered by direction: straight legs through trapezoids and
// portals, and slides along the walls they stop at, until the distance is
// used up. The result has the same form as a searched path.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtapi.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Edges are numbered clockwise from the top, so the opposite edge is two further on. The edges
// array and s_traceNext are indexed by these values.
constexpr uint32_t EDGE_TOP = 0;
constexpr uint32_t EDGE_RIGHT = 1;
constexpr uint32_t EDGE_BOTTOM = 2;
constexpr uint32_t EDGE_LEFT = 3;
constexpr uint32_t EDGE_NONE = 4;

// Bounds on the loops below. Going past one fails the whole move instead of returning part of a
// path.
constexpr uint32_t DIR_STEP_LIMIT = 500;
constexpr uint32_t DIR_TRACE_LIMIT = 20;
constexpr float DIR_AXIS_MIN = 0.001f;
// A direction along an axis is tilted so no leg runs exactly along an edge.
constexpr float DIR_AXIS_MAJOR = 0.9999989867210388f;
constexpr float DIR_AXIS_MINOR = 0.0010000000474974513f;
constexpr float DIR_RECT_MARGIN = 1024.0f;
constexpr float DIR_CROSS_SLACK = 0.01f;

// Next edge to trace after an edge, by slide side.
constexpr uint32_t s_traceNext[2][4] = {
    {EDGE_LEFT, EDGE_TOP, EDGE_RIGHT, EDGE_BOTTOM},
    {EDGE_RIGHT, EDGE_BOTTOM, EDGE_LEFT, EDGE_TOP},
};

// Set by the first limit message, so s_LogLimit writes one line at most however often limits are
// met.
bool s_limitLogged = false;
bool s_frameSet = false;
PathMapFrame s_frame{};

uint32_t s_Opposite(uint32_t edge) {
    return edge == EDGE_NONE ? EDGE_NONE : (edge + 2) & 3;
}

struct DirEdge {
    MathVec2 start;
    MathVec2 vector;
};

// A stretch of boundary to slide along. a to b follows the trapezoid clockwise, so the walkable
// area lies to the right of d, and s_Slide's test for leaving the wall relies on this. Side 1
// slides from b to a. plane and trapezoid say whose edge it is, which can differ from the walker's
// until the slide takes them over.
struct DirWall {
    uint32_t side;  // 0: the slide runs from a to b
    MathVec2 a, b, d;
    uint32_t edge;
    uint32_t plane;
    PathTrapezoid *trapezoid;
};

struct DirSpan {
    float left, right;
};

// The state one move carries through its legs and slides. edges caches the outline of trapezoid,
// so s_RefreshEdges must run after trapezoid changes and before the next s_ExitAndMove. dir has to
// be of unit length, since ray parameters are compared with remaining as distances. remaining is
// exactly 0 once the move is over, and the callers test for that value.
struct DirWalker {
    CPath *path;
    MapPoint start;
    MathVec2 dir;
    float remaining;
    DirWall wall;
    DirEdge edges[4];
    uint32_t lastExit;
    uint32_t plane;
    MapPathPoint *out;
    uint32_t count;
    uint32_t maxCount;
    MathVec2 pos;
    PathTrapezoid *trapezoid;
};

uint32_t s_Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

void s_LogFrame(const DirWalker &w) {
    if (EventContextIsPlayback())
        return;
    LogMsgA(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", int(PathMapFrameId()), s_Bits(w.start.x),
            s_Bits(w.start.y), int(w.start.plane), s_Bits(w.dir.x), s_Bits(w.dir.y));
}

void s_LogLimit(const DirWalker &w, uint32_t limit) {
    if (s_limitLogged || EventContextIsPlayback())
        return;
    s_limitLogged = true;
    LogMsgA(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", int(PathMapFrameId()),
            s_Bits(w.start.x), s_Bits(w.start.y), int(w.start.plane), s_Bits(w.dir.x), s_Bits(w.dir.y), int(limit));
}

// Points past maxCount are dropped without an error while the walk goes on, so a full array holds
// the beginning of the path. A point at the last one's exact position is not added; if the plane
// differs it replaces the last, so the newest plane is kept.
void s_Emit(DirWalker *w) {
    if (w->count >= w->maxCount)
        return;
    const MapPathPoint point{w->pos.x, w->pos.y, w->plane, w->trapezoid ? w->trapezoid->serial : PATH_INDEX_NONE};
    if (w->count) {
        MapPathPoint &last = w->out[w->count - 1];
        if (last.x == point.x && last.y == point.y) {
            if (last.plane != point.plane)
                last = point;
            return;
        }
    }
    w->out[w->count++] = point;
}

void s_RefreshEdges(DirWalker *w) {
    const PathTrapezoid *t = w->trapezoid;
    w->edges[EDGE_TOP] = {{t->topXLeft, t->topY}, {t->topXRight - t->topXLeft, 0}};
    w->edges[EDGE_RIGHT] = {{t->topXRight, t->topY}, {t->bottomXRight - t->topXRight, t->bottomY - t->topY}};
    w->edges[EDGE_BOTTOM] = {{t->bottomXRight, t->bottomY}, {t->bottomXLeft - t->bottomXRight, 0}};
    w->edges[EDGE_LEFT] = {{t->bottomXLeft, t->bottomY}, {t->topXLeft - t->bottomXLeft, t->topY - t->bottomY}};
}

bool s_PlaneOpen(const CPath *path, uint32_t plane) {
    return plane < path->planeFlags.Count() && !(path->planeFlags[plane] & PATH_PLANE_CLOSED);
}

// The portal of a trapezoid side in the given plane, when it leads into an
// open plane and has a pair; else null (the side is a wall).
const PathPortal *s_OpenPortal(const CPath *path, uint32_t plane, uint16_t index) {
    if (index == PATH_PORTAL_NONE || plane >= path->staticData->map.Count())
        return nullptr;
    const PathMap &map = path->staticData->map[plane];
    if (index >= map.portalCount)
        return nullptr;
    const PathPortal *portal = &map.portals[index];
    if (!portal->pair || !s_PlaneOpen(path, portal->target))
        return nullptr;
    // This is the far side's portal: its map is the plane entered and its trapezoids are the ones
    // across.
    return portal->pair;
}

// Overlap of a top edge with the bottom edge of the neighbour above (or a
// bottom edge with the top of the one below).
DirSpan s_Overlap(const DirWalker &w, float xLeft, float xRight, float y, float otherLeft, float otherRight,
                  float otherY) {
    // A difference in height is only logged, and the overlap is still taken in x. A top from 0 to
    // 100 and a bottom from 20 to 140 share 20 to 100. Spans that do not meet give a left greater
    // than the right.
    if (std::fabs(y - otherY) >= 0.01f)
        s_LogFrame(w);
    return DirSpan{xLeft > otherLeft ? xLeft : otherLeft, xRight < otherRight ? xRight : otherRight};
}

// Makes this piece the current wall and picks the side from the sign of the direction along it.
// For a wall from (0, 90) to (100, 90) and the direction (0.6, 0.8) the product is about 0.6, so
// side 0, towards b. A direction square to the wall gives 0 and takes side 1.
void s_SetWall(DirWalker *w, MathVec2 a, MathVec2 b, uint32_t edge) {
    DirWall &wall = w->wall;
    wall.a = a;
    wall.b = b;
    wall.d = MathVec2{b.x - a.x, b.y - a.y};
    wall.edge = edge;
    wall.plane = w->plane;
    wall.trapezoid = w->trapezoid;
    float inv = wall.d.x * wall.d.x + wall.d.y * wall.d.y;
    MathFastInvSqrt(&inv);
    wall.side = (wall.d.x * inv * w->dir.x + wall.d.y * inv * w->dir.y) > 0 ? 0 : 1;
}

// Whether a top (or bottom) edge crossed at x leads into a neighbour.
bool s_LeadsOn(PathTrapezoid *const next[2], bool top, float x) {
    for (uint32_t i = 0; i < 2 && next[i]; ++i) {
        const float left = top ? next[i]->bottomXLeft : next[i]->topXLeft;
        const float right = top ? next[i]->bottomXRight : next[i]->topXRight;
        if (x >= left - DIR_CROSS_SLACK && x <= right + DIR_CROSS_SLACK)
            return true;
    }
    return false;
}

// Picks the edge the ray leaves the current trapezoid through and moves to
// it, or by the remaining distance when that ends first.
bool s_ExitAndMove(DirWalker *w) {
    const PathTrapezoid *t = w->trapezoid;
    // The edge just come in through is left out, as the position lies on it and rounding could
    // send the ray straight back. At the start of a leg nothing is left out.
    const uint32_t entered = s_Opposite(w->lastExit);
    // Only the horizontal edge the ray heads for can be its exit. dir.y is not 0 here, as
    // PathMoveDir tilts level directions.
    const uint32_t order[3] = {w->dir.y > 0 ? EDGE_TOP : EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};
    float bestT = -std::numeric_limits<float>::infinity();
    uint32_t chosen = EDGE_NONE;
    uint32_t tiedCount = 0;
    bool tied[4] = {};
    float edgeT[4] = {};
    float bestMiss = std::numeric_limits<float>::infinity();
    uint32_t missEdge = EDGE_NONE;
    float missT = 0;
    for (uint32_t edge : order) {
        if (edge == entered)
            continue;
        float u, tRay;
        if (!MathLineIntersect2d(w->edges[edge].start, w->edges[edge].vector, w->pos, w->dir, &u, &tRay))
            continue;
        // u is the place along the edge. Outside 0 to 1, with 0.001 to spare, the ray passes the
        // edge by. The nearest such miss is kept in case rounding makes the ray miss all of them:
        // u = 1.005 is a miss of 0.004.
        if (u < -0.001f || u > 1.001f) {
            const float miss = u < -0.001f ? -0.001f - u : u - 1.001f;
            if (miss < bestMiss) {
                bestMiss = miss;
                missEdge = edge;
                missT = tRay;
            }
            continue;
        }
        edgeT[edge] = tRay;
        // The ray's line cuts the convex outline once behind and once ahead, so the exit is the
        // hit with the largest tRay. Hits within 0.01 of the best are ties, which happens close to
        // a corner.
        if (tRay > bestT + 0.01f) {
            bestT = tRay;
            chosen = edge;
            tiedCount = 1;
            for (bool &flag : tied)
                flag = false;
            tied[edge] = true;
        } else if (tRay >= bestT - 0.01f) {
            tied[edge] = true;
            ++tiedCount;
        }
    }
    float tRay = bestT;
    // No edge was hit within the tolerance, so the closest miss serves. The clamp further down
    // brings the point back onto the edge.
    if (chosen == EDGE_NONE) {
        if (missEdge == EDGE_NONE)
            return false;
        chosen = missEdge;
        tRay = missT;
    } else if (tiedCount > 1) {
        // Near a corner: leave along the edge that runs most with the ray.
        const bool useTop = t->topY - w->pos.y < w->pos.y - t->bottomY;
        const float cornerY = useTop ? t->topY : t->bottomY;
        const float xLeft = useTop ? t->topXLeft : t->bottomXLeft;
        const float xRight = useTop ? t->topXRight : t->bottomXRight;
        const float cornerX = std::fabs(w->pos.x - xLeft) < std::fabs(w->pos.x - xRight) ? xLeft : xRight;
        const bool flat = t->topY == t->bottomY;
        // Each tied edge is turned to point away from the corner, and the greatest dot product
        // wins. In a box from 0 to 100, from (92, 94) along (0.8, 0.6), top and right are both 10
        // away. The top scores about -0.8 and the right about -0.6, so the right side is taken.
        float bestDot = -std::numeric_limits<float>::infinity();
        for (uint32_t edge = 0; edge < 4; ++edge) {
            if (!tied[edge] || edge == entered || (flat && (edge == EDGE_LEFT || edge == EDGE_RIGHT)))
                continue;
            MathVec2 v = w->edges[edge].vector;
            const MathVec2 s = w->edges[edge].start;
            if (!(std::fabs(s.x - cornerX) <= 0.01f && std::fabs(s.y - cornerY) <= 0.01f))
                v = MathVec2{-v.x, -v.y};
            float inv = v.x * v.x + v.y * v.y;
            MathFastInvSqrt(&inv);
            const float dot = v.x * inv * w->dir.x + v.y * inv * w->dir.y;
            if (dot > bestDot) {
                bestDot = dot;
                chosen = edge;
            }
        }
        // Through the corner itself: a side that is a wall loses to a tied
        // top or bottom edge with a neighbour there, where the ray goes on.
        if ((chosen == EDGE_LEFT || chosen == EDGE_RIGHT) &&
            !s_OpenPortal(w->path, w->plane, chosen == EDGE_LEFT ? t->portalLeft : t->portalRight)) {
            for (uint32_t edge : {EDGE_TOP, EDGE_BOTTOM}) {
                if (tied[edge] && edge != entered &&
                    s_LeadsOn(edge == EDGE_TOP ? t->above : t->below, edge == EDGE_TOP,
                              w->pos.x + edgeT[edge] * w->dir.x)) {
                    chosen = edge;
                    break;
                }
            }
        }
        tRay = edgeT[chosen];
    }
    // A side hit within the tolerance past its top or bottom end means the ray
    // crossed that horizontal edge first: leave through it, so a leg along a
    // top or bottom edge goes on into the neighbour there.
    if (chosen == EDGE_LEFT || chosen == EDGE_RIGHT) {
        const float y = w->pos.y + tRay * w->dir.y;
        if (y > t->topY && w->dir.y > 0 && entered != EDGE_TOP) {
            chosen = EDGE_TOP;
            tRay = (t->topY - w->pos.y) / w->dir.y;
        } else if (y < t->bottomY && w->dir.y < 0 && entered != EDGE_BOTTOM) {
            chosen = EDGE_BOTTOM;
            tRay = (t->bottomY - w->pos.y) / w->dir.y;
        }
    }

    MathVec2 exit;
    // The tolerances above can put the exit a little past the edge's end. It is then pulled back
    // to the corner and the distance is measured anew, because tRay no longer describes that
    // point.
    bool clamped = false;
    if (chosen == EDGE_TOP || chosen == EDGE_BOTTOM) {
        const float xLeft = chosen == EDGE_TOP ? t->topXLeft : t->bottomXLeft;
        const float xRight = chosen == EDGE_TOP ? t->topXRight : t->bottomXRight;
        exit = MathVec2{w->pos.x + tRay * w->dir.x, chosen == EDGE_TOP ? t->topY : t->bottomY};
        if (exit.x < xLeft) {
            exit.x = xLeft;
            clamped = true;
        } else if (exit.x > xRight) {
            exit.x = xRight;
            clamped = true;
        }
    } else {
        exit = MathVec2{w->pos.x + tRay * w->dir.x, w->pos.y + tRay * w->dir.y};
        if (exit.y > t->topY) {
            exit = MathVec2{chosen == EDGE_LEFT ? t->topXLeft : t->topXRight, t->topY};
            clamped = true;
        } else if (exit.y < t->bottomY) {
            exit = MathVec2{chosen == EDGE_LEFT ? t->bottomXLeft : t->bottomXRight, t->bottomY};
            clamped = true;
        }
    }
    float distance;
    if (clamped) {
        const float dx = exit.x - w->pos.x;
        const float dy = exit.y - w->pos.y;
        distance = std::sqrt(dx * dx + dy * dy);
    } else {
        // A position slightly past the edge gives a negative tRay, which must not add to the
        // distance left.
        distance = tRay > 0 ? tRay : 0;
    }
    w->lastExit = chosen;
    // An exit exactly at the remaining distance takes the other branch: the move ends on the edge
    // with 0 left, and s_Leg does not cross it.
    if (distance > w->remaining) {
        w->pos.x += w->dir.x * w->remaining;
        w->pos.y += w->dir.y * w->remaining;
        w->remaining = 0;
    } else {
        w->pos = exit;
        w->remaining -= distance;
    }
    return true;
}

enum DirCross { DIR_CROSS_FAIL, DIR_CROSS_INTO, DIR_CROSS_WALL };

// Crosses the side through a portal of the current plane into the paired
// run's trapezoid whose facing side the position projects onto.
bool s_CrossPortal(DirWalker *w, uint16_t index, bool leftSide) {
    const PathPortal *pair = s_OpenPortal(w->path, w->plane, index);
    if (!pair)
        return false;
    // Projects the position onto each facing side in turn, and the first that holds it wins, even
    // at a shared corner. For a side from (100, 90) to (100, 30) and the position (100, 45), u is
    // 45 * 60 / 3600 = 0.75. If none fits, s_CrossExit makes the side a wall.
    for (uint32_t i = 0; i < pair->trapezoidCount; ++i) {
        PathTrapezoid *t = pair->trapezoids[i];
        // Our left side meets their right side, and the reverse.
        const MathVec2 a = leftSide ? MathVec2{t->topXRight, t->topY} : MathVec2{t->bottomXLeft, t->bottomY};
        const MathVec2 b = leftSide ? MathVec2{t->bottomXRight, t->bottomY} : MathVec2{t->topXLeft, t->topY};
        const float wx = b.x - a.x;
        const float wy = b.y - a.y;
        const float lengthSq = wx * wx + wy * wy;
        if (lengthSq <= 0)
            continue;
        const float u = ((w->pos.x - a.x) * wx + (w->pos.y - a.y) * wy) / lengthSq;
        if (u >= -0.01f && u <= 1.01f) {
            // Plane and trapezoid change before the point is emitted, so the point carries the
            // plane being entered.
            w->plane = pair->map;
            w->trapezoid = t;
            s_Emit(w);
            return true;
        }
    }
    return false;
}

// Crossing a top edge (tl to tr, neighbours above) or a bottom edge (bl to
// br, neighbours below): the neighbour the position passes into, or null
// with the wall set. A position within 0.01 of an overlap's end counts as in
// it, as the funnel lets a path graze a corner that closely.
PathTrapezoid *s_CrossHorizontal(DirWalker *w, PathTrapezoid *const next[2], MathVec2 left, MathVec2 right,
                                 bool top) {
    const float x = w->pos.x;
    const float y = left.y;
    const uint32_t edge = top ? EDGE_TOP : EDGE_BOTTOM;
    // Walls on a top edge run left to right, on a bottom edge right to left.
    auto wall = [&](float x0, float x1) {
        if (top)
            s_SetWall(w, MathVec2{x0, y}, MathVec2{x1, y}, edge);
        else
            s_SetWall(w, MathVec2{x1, y}, MathVec2{x0, y}, edge);
    };
    if (!next[0]) {
        wall(left.x, right.x);
        return nullptr;
    }
    DirSpan o[2];
    for (uint32_t i = 0; i < 2 && next[i]; ++i) {
        const PathTrapezoid *n = next[i];
        o[i] = top ? s_Overlap(*w, left.x, right.x, y, n->bottomXLeft, n->bottomXRight, n->bottomY)
                   : s_Overlap(*w, left.x, right.x, y, n->topXLeft, n->topXRight, n->topY);
    }
    if (!next[1]) {
        if (x < o[0].left - DIR_CROSS_SLACK)
            wall(left.x, o[0].left);
        else if (x > o[0].right + DIR_CROSS_SLACK)
            wall(o[0].right, right.x);
        else
            return next[0];
        return nullptr;
    }
    // Each flag checks only the end facing the gap, so the outer ends have to be tested first. If
    // both hold, the neighbours meet here and the direction picks one. With spans 0 to 40 and 60
    // to 100, x = 50 satisfies neither and the wall is 40 to 60.
    const bool inFirst = x <= o[0].right + DIR_CROSS_SLACK;
    const bool inSecond = x >= o[1].left - DIR_CROSS_SLACK;
    if (x < o[0].left - DIR_CROSS_SLACK)
        wall(left.x, o[0].left);
    else if (x > o[1].right + DIR_CROSS_SLACK)
        wall(o[1].right, right.x);
    else if (inFirst && inSecond)
        return w->dir.x > 0 ? next[1] : next[0];
    else if (inFirst)
        return next[0];
    else if (inSecond)
        return next[1];
    else
        wall(o[0].right, o[1].left);
    return nullptr;
}

DirCross s_CrossExit(DirWalker *w) {
    PathTrapezoid *t = w->trapezoid;
    if (!t) {
        s_LogFrame(*w);
        return DIR_CROSS_FAIL;
    }
    const MathVec2 tl{t->topXLeft, t->topY}, tr{t->topXRight, t->topY};
    const MathVec2 bl{t->bottomXLeft, t->bottomY}, br{t->bottomXRight, t->bottomY};
    PathTrapezoid *into = nullptr;
    // The plane stays the same through a top or bottom edge, so only a portal crossing emits a
    // point. Walls are set with their ends in clockwise order, as DirWall needs.
    switch (w->lastExit) {
    case EDGE_TOP:
        into = s_CrossHorizontal(w, t->above, tl, tr, true);
        break;
    case EDGE_BOTTOM:
        into = s_CrossHorizontal(w, t->below, bl, br, false);
        break;
    case EDGE_LEFT:
        if (s_CrossPortal(w, t->portalLeft, true))
            return DIR_CROSS_INTO;
        s_SetWall(w, bl, tl, EDGE_LEFT);
        break;
    case EDGE_RIGHT:
        if (s_CrossPortal(w, t->portalRight, false))
            return DIR_CROSS_INTO;
        s_SetWall(w, tr, br, EDGE_RIGHT);
        break;
    default:
        return DIR_CROSS_FAIL;
    }
    if (into) {
        w->trapezoid = into;
        return DIR_CROSS_INTO;
    }
    return DIR_CROSS_WALL;
}

bool s_InFrame(const MathVec2 &p) {
    MapRect rect;
    if (!PathMapFrameRect(&rect))
        return true;
    return p.x >= rect.x0 - DIR_RECT_MARGIN && p.x < rect.x1 + DIR_RECT_MARGIN && p.y >= rect.y0 - DIR_RECT_MARGIN &&
           p.y < rect.y1 + DIR_RECT_MARGIN;
}

// One straight leg: through trapezoids and portals until the distance is
// used up or a wall stops it (the wall becomes the current one).
bool s_Leg(DirWalker *w) {
    w->lastExit = EDGE_NONE;
    for (uint32_t crossings = 0;;) {
        if (!s_ExitAndMove(w))
            return false;
        if (w->remaining == 0) {
            // An end outside the widened map rectangle is left out of the path, yet the leg still
            // counts as finished.
            if (s_InFrame(w->pos))
                s_Emit(w);
            return true;
        }
        switch (s_CrossExit(w)) {
        case DIR_CROSS_FAIL:
            return false;
        case DIR_CROSS_WALL:
            s_Emit(w);
            return true;
        case DIR_CROSS_INTO:
            break;
        }
        if (++crossings > DIR_STEP_LIMIT) {
            s_LogLimit(*w, DIR_STEP_LIMIT);
            return false;
        }
        s_RefreshEdges(w);
    }
}

bool s_Near(const MathVec2 &p, float x, float y) {
    return std::fabs(p.x - x) <= 0.01f && std::fabs(p.y - y) <= 0.01f;
}

// The trapezoid across a side portal from the position at a corner: the
// first of the paired run below the position, or the first not above it when
// takeFirst; when only level ones qualify, the last of those.
PathTrapezoid *s_TraceAcross(const PathPortal *pair, float y, bool takeFirst) {
    // Takes the run in its stored order. With bottoms at 60, 30 and 0 and y = 30, the first lies
    // above and is skipped. takeFirst returns the one at 30; without it the search goes on to the
    // one at 0, which reaches below the position.
    PathTrapezoid *level = nullptr;
    for (uint32_t i = 0; i < pair->trapezoidCount; ++i) {
        PathTrapezoid *t = pair->trapezoids[i];
        if (t->bottomY > y)
            continue;
        if (t->bottomY < y || takeFirst)
            return t;
        level = t;
    }
    return level;
}

// From the current wall at its end, the next wall segment along the walkable
// area's boundary on the slide's side.
bool s_NextWall(DirWalker *w, const DirWall &from, DirWall *next) {
    // The search turns round the position without moving it: it tries an edge, and if that edge is
    // open there, goes into the neighbour and tries another. Only next is filled in. The walker
    // keeps its plane and trapezoid until s_Slide takes over the new ones.
    PathTrapezoid *t = from.trapezoid;
    uint32_t plane = from.plane;
    const uint32_t side = from.side;
    if (!t) {
        s_LogFrame(*w);
        return false;
    }
    // An edge with no width and no neighbour is only a corner point, and the trace goes over it to
    // the opposite side.
    const bool hasBottom = t->below[0] || t->bottomXRight != t->bottomXLeft;
    const bool hasTop = t->above[0] || t->topXRight != t->topXLeft;
    uint32_t edge;
    switch (from.edge) {
    case EDGE_TOP:
        edge = side == 0 ? EDGE_RIGHT : EDGE_LEFT;
        break;
    case EDGE_BOTTOM:
        edge = side == 0 ? EDGE_LEFT : EDGE_RIGHT;
        break;
    case EDGE_RIGHT:
        edge = side == 0 ? (hasBottom ? EDGE_BOTTOM : EDGE_LEFT) : (hasTop ? EDGE_TOP : EDGE_LEFT);
        break;
    default:
        edge = side == 0 ? (hasTop ? EDGE_TOP : EDGE_RIGHT) : (hasBottom ? EDGE_BOTTOM : EDGE_RIGHT);
        break;
    }
    const MathVec2 p = w->pos;
    auto wall = [&](MathVec2 a, MathVec2 b) {
        *next = DirWall{side, a, b, MathVec2{b.x - a.x, b.y - a.y}, edge, plane, t};
    };
    for (uint32_t steps = 0;; ++steps) {
        if (steps > DIR_TRACE_LIMIT) {
            s_LogLimit(*w, DIR_TRACE_LIMIT);
            return false;
        }
        if (!t) {
            s_LogFrame(*w);
            return false;
        }
        const MathVec2 tl{t->topXLeft, t->topY}, tr{t->topXRight, t->topY};
        const MathVec2 bl{t->bottomXLeft, t->bottomY}, br{t->bottomXRight, t->bottomY};
        PathTrapezoid *into = nullptr;
        switch (edge) {
        case EDGE_TOP:
            if (!t->above[0]) {
                wall(tl, tr);
                return true;
            } else {
                const PathTrapezoid *n0 = t->above[0];
                const PathTrapezoid *n1 = t->above[1] ? t->above[1] : n0;
                const DirSpan o0 = s_Overlap(*w, tl.x, tr.x, tl.y, n0->bottomXLeft, n0->bottomXRight, n0->bottomY);
                const DirSpan o1 = s_Overlap(*w, tl.x, tr.x, tl.y, n1->bottomXLeft, n1->bottomXRight, n1->bottomY);
                // At the exact end of an overlap the side decides. With a top from 0 to 100, a
                // neighbour from 20 to 80 and p.x = 20, side 1 moves left and gets the wall 0 to
                // 20, while side 0 goes up into the neighbour.
                if (p.x < o0.left || (p.x == o0.left && side == 1 && o0.left > tl.x)) {
                    wall(tl, MathVec2{o0.left, tl.y});
                    return true;
                }
                if (p.x > o1.right || (p.x == o1.right && side == 0 && o1.right < tr.x)) {
                    wall(MathVec2{o1.right, tl.y}, tr);
                    return true;
                }
                if (!t->above[1] || p.x < o0.right || (p.x == o0.right && side == 1)) {
                    into = t->above[0];
                } else if (p.x <= o1.left && !(p.x == o1.left && side == 0)) {
                    wall(MathVec2{o0.right, tl.y}, MathVec2{o1.left, tl.y});
                    return true;
                } else {
                    into = t->above[1];
                }
            }
            break;
        case EDGE_BOTTOM:
            // Walls run right to left; below[1] is met first along them.
            if (!t->below[0]) {
                wall(br, bl);
                return true;
            } else {
                const PathTrapezoid *n0 = t->below[0];
                const PathTrapezoid *n1 = t->below[1] ? t->below[1] : n0;
                const DirSpan o0 = s_Overlap(*w, bl.x, br.x, bl.y, n0->topXLeft, n0->topXRight, n0->topY);
                const DirSpan o1 = s_Overlap(*w, bl.x, br.x, bl.y, n1->topXLeft, n1->topXRight, n1->topY);
                // Mirrors the top case with the sides swapped: walls on a bottom edge run right to
                // left, so the right end is where side 0 begins.
                if (p.x > o1.right || (p.x == o1.right && side == 1 && o1.right < br.x)) {
                    wall(br, MathVec2{o1.right, bl.y});
                    return true;
                }
                if (p.x < o0.left || (p.x == o0.left && side == 0 && o0.left > bl.x)) {
                    wall(MathVec2{o0.left, bl.y}, bl);
                    return true;
                }
                if (!t->below[1] || p.x > o1.left || (p.x == o1.left && side == 1)) {
                    into = t->below[1] ? t->below[1] : t->below[0];
                } else if (p.x >= o0.right && !(p.x == o0.right && side == 0)) {
                    wall(MathVec2{o1.left, bl.y}, MathVec2{o0.right, bl.y});
                    return true;
                } else {
                    into = t->below[0];
                }
            }
            break;
        case EDGE_LEFT:
            if (!s_Near(p, tl.x, tl.y) && !s_Near(p, bl.x, bl.y)) {
                edge = s_traceNext[side][edge];
                continue;
            }
            if (const PathPortal *pair = s_OpenPortal(w->path, plane, t->portalLeft)) {
                if (PathTrapezoid *across = s_TraceAcross(pair, p.y, side == 1)) {
                    // edge stays EDGE_LEFT. If the trapezoid across has width here, the corner
                    // test above fails next time and s_traceNext gives its bottom for side 0 or
                    // its top for side 1. One with no width has its left corner at the position
                    // too and is crossed in the same way.
                    t = across;
                    plane = pair->map;
                    continue;
                }
            }
            wall(bl, tl);
            return true;
        default:
            // The position is at neither end when the last wall was only part of an edge. After a
            // top piece from 0 to 20 in a top of 0 to 100, side 0 tries the right edge, is not
            // near it, and s_traceNext leads back to the top, where x = 20 now goes into the
            // neighbour.
            if (!s_Near(p, tr.x, tr.y) && !s_Near(p, br.x, br.y)) {
                edge = s_traceNext[side][edge];
                continue;
            }
            if (const PathPortal *pair = s_OpenPortal(w->path, plane, t->portalRight)) {
                if (PathTrapezoid *across = s_TraceAcross(pair, p.y, side == 0)) {
                    t = across;
                    plane = pair->map;
                    continue;
                }
            }
            wall(tr, br);
            return true;
        }
        t = into;
        // After a horizontal edge the trace goes on with a side of the neighbour: up through the
        // top, side 0 tries its left and side 1 its right.
        edge = s_traceNext[side][edge];
    }
}

// Slides along the current wall and the ones after it until the distance is
// used up, the boundary turns against the direction, or the direction leads
// away from the wall into the walkable area.
bool s_Slide(DirWalker *w) {
    for (uint32_t segments = 0;;) {
        if (++segments > DIR_STEP_LIMIT) {
            s_LogLimit(*w, DIR_STEP_LIMIT);
            return false;
        }
        DirWall &wall = w->wall;
        const MathVec2 end = wall.side == 0 ? wall.b : wall.a;
        if (wall.edge == EDGE_TOP || wall.edge == EDGE_BOTTOM) {
            const float dx = end.x - w->pos.x;
            const float distance = std::fabs(dx);
            if (distance <= w->remaining) {
                w->pos.x = end.x;
                w->remaining -= distance;
            } else {
                w->pos.x += dx > 0 ? w->remaining : -w->remaining;
                w->remaining = 0;
            }
        } else {
            const float dx = end.x - w->pos.x;
            const float dy = end.y - w->pos.y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance <= w->remaining) {
                w->pos = end;
                w->remaining -= distance;
            } else {
                const float f = w->remaining / distance;
                w->pos.x += dx * f;
                w->pos.y += dy * f;
                w->remaining = 0;
            }
        }
        if (w->remaining == 0) {
            s_Emit(w);
            return true;
        }

        DirWall next;
        // Walls of no length are stepped over: each becomes the current wall and the search runs
        // again from the same position.
        for (uint32_t zero = 0;;) {
            if (!s_NextWall(w, wall, &next))
                return false;
            if (next.d.x != 0 || next.d.y != 0)
                break;
            if (!next.trapezoid) {
                s_Emit(w);
                w->remaining = 0;
                return true;
            }
            if (++zero > DIR_STEP_LIMIT) {
                s_LogLimit(*w, DIR_STEP_LIMIT);
                return false;
            }
            wall = next;
        }

        bool leave = false;
        bool stop = false;
        // Walls shorter than 0.01 give no dependable direction, so they do not decide whether to
        // leave or stop.
        if (next.d.x * next.d.x + next.d.y * next.d.y >= 0.0001f) {
            // Signs only: the unit vector's length does not matter.
            if (next.d.x * w->dir.y - next.d.y * w->dir.x < 0) {
                // A negative cross product puts the direction to the right of the wall, where the
                // walkable area lies. A left side running up, (0, 60), with the direction (1, 0)
                // gives 0 * 0 - 60 * 1 = -60, so the move leaves it.
                leave = true;
            } else {
                float along = next.d.x * w->dir.x + next.d.y * w->dir.y;
                if (next.side == 1)
                    along = -along;
                // Following this wall would run against the direction, as in a corner that closes
                // ahead, so the move ends here.
                stop = along < 0;
            }
        }
        // A change of plane also ends the slide, so that a new leg starts in the plane just
        // reached.
        if (!leave && !stop && next.plane != w->plane)
            leave = true;
        if (leave || stop) {
            // Taken over before the point is emitted, so the point names the trapezoid the next
            // leg starts in. The outline is refreshed below for that leg.
            w->plane = next.plane;
            w->trapezoid = next.trapezoid;
            s_Emit(w);
            if (stop) {
                w->remaining = 0;
            } else {
                s_RefreshEdges(w);
            }
            return true;
        }
        // Two walls in one line need no point between them; one is added only where the slide
        // bends.
        const bool turns = wall.d.x * next.d.y - wall.d.y * next.d.x != 0;
        w->plane = next.plane;
        w->trapezoid = next.trapezoid;
        if (turns)
            s_Emit(w);
        wall = next;
    }
}

}  // namespace

// The frame is copied, so the caller's need not outlive the call. Null goes back to the loaded
// map.
void PathSetMapFrame(const PathMapFrame *frame) {
    s_frameSet = frame != nullptr;
    if (frame)
        s_frame = *frame;
}

uint32_t PathMapFrameId() {
    if (s_frameSet)
        return s_frame.id;
    return MapIsLoaded() ? MapGetId() : 0;
}

bool PathMapFrameRect(MapRect *rect) {
    if (s_frameSet) {
        *rect = s_frame.rect;
        return true;
    }
    if (!MapIsLoaded())
        return false;
    MapGetRect(rect);
    return true;
}

// pathCount stays 0 on every failure, even if points were already written to pathArray, so callers
// must go by the count. With singleLeg set the move ends at the first wall; otherwise slides and
// legs take turns.
void PathMoveDir(CPath *path, const MapPoint &start, const MathVec2 &direction, float distance, uint32_t singleLeg,
                 uint32_t maxCount, uint32_t *pathCount, MapPathPoint *pathArray) {
    *pathCount = 0;
    if (!path || !path->staticData)
        return;
    DirWalker w{};
    w.path = path;
    w.start = start;
    w.dir = direction;
    // A direction of (1, 0) becomes about (0.999999, 0.001), which is still of unit length to
    // within rounding. A zero direction falls into this first case and goes left.
    if (std::fabs(w.dir.y) < DIR_AXIS_MIN)
        w.dir = MathVec2{w.dir.x <= 0 ? -DIR_AXIS_MAJOR : DIR_AXIS_MAJOR, DIR_AXIS_MINOR};
    else if (std::fabs(w.dir.x) < DIR_AXIS_MIN)
        w.dir = MathVec2{DIR_AXIS_MINOR, w.dir.y < 0 ? -DIR_AXIS_MAJOR : DIR_AXIS_MAJOR};
    w.remaining = distance;
    w.out = pathArray;
    w.maxCount = maxCount;
    w.lastExit = EDGE_NONE;

    MapPoint moved;
    w.trapezoid = PathFindNearestPoint(path, start, &moved);
    if (!w.trapezoid)
        return;
    w.pos = MathVec2{moved.x, moved.y};
    w.plane = start.plane;
    s_RefreshEdges(&w);

    if (!s_Leg(&w))
        return;
    if (!singleLeg) {
        const PathTrapezoid *before = nullptr;
        for (uint32_t passes = 0; w.remaining != 0;) {
            // Back in the trapezoid the previous slide started from, going on could repeat the
            // same round, so the move ends early and keeps the points found so far.
            if (w.trapezoid == before)
                break;
            before = w.trapezoid;
            if (!s_Slide(&w))
                return;
            if (w.remaining == 0)
                break;
            if (++passes > DIR_STEP_LIMIT) {
                s_LogLimit(w, DIR_STEP_LIMIT);
                return;
            }
            if (!s_Leg(&w))
                return;
        }
    }
    *pathCount = w.count;
}
