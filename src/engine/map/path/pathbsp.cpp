/*
 * Cuts each new segment against the earlier ones held in a binary space partition. An insertion
 * walks the tree from its root with an explicit stack and gathers candidate cuts, the stretches
 * covered by collinear segments and the empty child slots it reaches. After the walk the
 * candidates are sorted, those strictly inside a covered stretch are dropped, and the rest become
 * the caller's cuts. Only then is the clipped segment filed, once per slot. The work lists belong
 * to the tree and are reset during an insertion, so two insertions on one tree must not overlap.
 */
#include "engine/map/path/pathbsp.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char *NODE_TAG = "IPath::BspNode";
constexpr const char *RANGE_TAG = "IPath::RangeEntry";

PathBspNode *s_NodeNew(PathBsp *tree, const PathSegment &seg) {
    auto *node = static_cast<PathBspNode *>(SparePoolAlloc(&tree->nodePool, sizeof(PathBspNode), NODE_TAG));
    node->startX = seg.startX;
    node->startY = seg.startY;
    node->endX = seg.endX;
    node->endY = seg.endY;
    node->vectorX = seg.vectorX;
    node->vectorY = seg.vectorY;
    node->portal = seg.portal != PATH_PORTAL_NONE ? 1 : 0;
    node->front = nullptr;
    node->back = nullptr;
    return node;
}

void s_RangesClear(PathBsp *tree) {
    for (PathBspRange *r = tree->ranges; r;) {
        PathBspRange *next = r->next;
        SparePoolFree(&tree->rangePool, r);
        r = next;
    }
    tree->ranges = nullptr;
}

// Keeps the list sorted and disjoint, and joins ranges that merely touch. With [0, 0.2] and [0.5,
// 0.6] filed, merging [0.1, 0.5] grows the first to [0, 0.5], then swallows the second and leaves
// [0, 0.6].
void s_RangeMerge(PathBsp *tree, double lo, double hi) {
    PathBspRange **link = &tree->ranges;
    while (*link && lo > (*link)->hi)
        link = &(*link)->next;
    PathBspRange *r = *link;
    if (r && r->lo <= hi) {
        r->lo = std::min(lo, r->lo);
        r->hi = std::max(hi, r->hi);
        while (r->next && r->next->lo <= hi) {
            PathBspRange *s = r->next;
            r->hi = std::max(s->hi, hi);
            r->next = s->next;
            SparePoolFree(&tree->rangePool, s);
        }
        return;
    }
    auto *added = static_cast<PathBspRange *>(SparePoolAlloc(&tree->rangePool, sizeof(PathBspRange), RANGE_TAG));
    added->lo = lo;
    added->hi = hi;
    added->next = r;
    *link = added;
}

// Crossings that involve a portal are of interest only to a debugger.
void s_ReportCrossing(uint32_t kind, uint32_t map, float x, float y) {
    (void)kind;
    (void)map;
    (void)x;
    (void)y;
}

// An empty child is remembered by the address of its pointer and filled after the walk, so the new
// segment is never tested against itself.
void s_VisitBoth(PathBsp *tree, PathBspNode *node) {
    if (node->front)
        tree->stack.Add(node->front);
    else
        tree->slots.Add(&node->front);
    if (node->back)
        tree->stack.Add(node->back);
    else
        tree->slots.Add(&node->back);
}

}  // namespace

PathBsp *PathBspCreate(uint32_t map) {
    auto *tree = new PathBsp;
    tree->map = map;
    SparePoolInit(&tree->nodePool);
    SparePoolInit(&tree->rangePool);
    return tree;
}

void PathBspFree(PathBsp *tree) {
    if (!tree)
        return;
    // Every object lives in the two pools.
    SparePoolFreeAll(&tree->nodePool);
    SparePoolFreeAll(&tree->rangePool);
    delete tree;
}

void PathBspInsert(PathBsp *tree, const PathSegment &segment, PathSegment *clipped, TArray<PathBspCut> *cuts) {
    *clipped = segment;
    // With nothing to meet, both ends are new vertices and clipped stays the whole segment.
    if (!tree->root) {
        tree->root = s_NodeNew(tree, segment);
        cuts->Add({0.0, 1});
        cuts->Add({1.0, 1});
        return;
    }
    const double sx = segment.startX, sy = segment.startY;
    const double ex = segment.endX, ey = segment.endY;
    const double vx = segment.vectorX, vy = segment.vectorY;

    s_RangesClear(tree);
    tree->slots.Clear();
    tree->stack.Clear();
    tree->candidates.Clear();
    // The start and the end must stay at positions 0 and 1 until the sort, because the walk clears
    // their newVertex flags by position.
    tree->candidates.Add({0.0, 1});
    tree->candidates.Add({1.0, 1});

    tree->stack.Add(tree->root);
    while (tree->stack.Count()) {
        PathBspNode *node = tree->stack.Pop();
        const double ax = node->startX, ay = node->startY;
        const double wx = node->vectorX, wy = node->vectorY;
        const double den = vx * wy - vy * wx;
        if (den == 0) {
            if ((node->endX - sx) * vy == vx * (node->endY - sy)) {
                if ((node->startX == sx && node->startY == sy) || (node->endX == sx && node->endY == sy))
                    tree->candidates[0].newVertex = 0;
                if ((node->startX == ex && node->startY == ey) || (node->endX == ex && node->endY == ey))
                    tree->candidates[1].newVertex = 0;
                double ta, tb;
                // Dividing by the larger component avoids a zero divisor on vertical and
                // horizontal segments. For a new segment from y 10 to 0 and an earlier one from 7
                // to 4, this gives -3 / -10 = 0.3 and -6 / -10 = 0.6.
                if (std::abs(vx) <= std::abs(vy)) {
                    ta = (node->startY - sy) / vy;
                    tb = (node->endY - sy) / vy;
                } else {
                    ta = (node->startX - sx) / vx;
                    tb = (node->endX - sx) / vx;
                }
                const double t0 = std::min(ta, tb), t1 = std::max(ta, tb);
                if (t0 > 0 && t0 < 1)
                    tree->candidates.Add({t0, 0});
                if (t1 > 0) {
                    if (t1 < 1)
                        tree->candidates.Add({t1, 0});
                    if (t0 < 1)
                        s_RangeMerge(tree, t0, t1);
                }
            }
        } else {
            // t runs along the new segment and u along the node's. A segment from (-5, 6) to (5,
            // 4) against a node from (0, 10) to (0, 0) has den -100 and gives t = 0.5, u = 0.5.
            const double t = ((sy - ay) * wx - wy * (sx - ax)) / den;
            const double u = (vx * (sy - ay) - vy * (sx - ax)) / den;
            if (t == 0 && (u == 0 || u == 1)) {
                tree->candidates[0].newVertex = 0;
            } else if (t == 1 && (u == 0 || u == 1)) {
                tree->candidates[1].newVertex = 0;
            } else if (t > 0 && t < 1) {
                if (u == 0 || u == 1) {
                    tree->candidates.Add({t, 0});
                } else if (u > 0 && u < 1) {
                    tree->candidates.Add({t, 1});
                    if (segment.portal != PATH_PORTAL_NONE || node->portal)
                        s_ReportCrossing(segment.portal != PATH_PORTAL_NONE ? 1 : 2, tree->map, float(sx),
                                         float(sy));
                }
                // The segment passes through the node's line here, even when u lies outside the
                // node's own segment, so both sides have to be searched.
                s_VisitBoth(tree, node);
                continue;
            }
        }
        // Which side of the node's line the new segment lies on.
        const double d1 = (sx - ax) * wy - (sy - ay) * wx;
        const double d2 = (ex - ax) * wy - (ey - ay) * wx;
        if (d1 < 0 && d2 < 0) {
            if (node->front)
                tree->stack.Add(node->front);
            else
                tree->slots.Add(&node->front);
        } else if (d1 > 0 && d2 > 0) {
            if (node->back)
                tree->stack.Add(node->back);
            else
                tree->slots.Add(&node->back);
        } else {
            s_VisitBoth(tree, node);
        }
    }

    const PathBspRange *range = tree->ranges;
    while (range && range->hi < 0)
        range = range->next;
    if (range && range->hi >= 1 && range->lo <= 0)
        return;  // wholly on earlier segments

    PathBspCut *cand = tree->candidates.Ptr();
    // The sort need not be stable: candidates with equal t are merged below by a symmetric AND, so
    // their order does not matter.
    std::sort(cand, cand + tree->candidates.Count(),
              [](const PathBspCut &a, const PathBspCut &b) { return a.t < b.t; });

    const uint32_t first = cuts->Count();
    range = tree->ranges;
    for (uint32_t i = 0; i < tree->candidates.Count(); ++i) {
        const PathBspCut c = cand[i];
        while (range && range->hi <= c.t)
            range = range->next;
        // The comparisons are strict, so a cut on the border of a covered range survives. With
        // [-0.4, 0.4] covered, the cut at 0 is dropped and those at 0.4 and 1 remain.
        if (range && range->lo < c.t && c.t < range->hi)
            continue;
        // Several nodes can report the same point. It counts as a new vertex only if none of them
        // has an end point there.
        if (cuts->Count() > first && (*cuts)[cuts->Count() - 1].t == c.t) {
            (*cuts)[cuts->Count() - 1].newVertex &= c.newVertex;
            continue;
        }
        cuts->Add(c);
    }
    if (cuts->Count() == first)
        return;  // cannot happen with the end points in the list, but file nothing then

    const double t0 = (*cuts)[first].t, t1 = (*cuts)[cuts->Count() - 1].t;
    clipped->startX = sx + vx * t0;
    clipped->startY = sy + vy * t0;
    clipped->endX = sx + vx * t1;
    clipped->endY = sy + vy * t1;
    clipped->vectorX = clipped->endX - clipped->startX;
    clipped->vectorY = clipped->endY - clipped->startY;

    for (uint32_t i = 0; i < tree->slots.Count(); ++i)
        *tree->slots[i] = s_NodeNew(tree, *clipped);
}
