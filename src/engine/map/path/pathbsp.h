// Segment intersection tree of one path map's build: a binary space partition
// over the segments inserted so far. Each insertion cuts the new segment where
// it meets earlier ones and leaves out the parts lying on earlier collinear
// segments, then files what is left.
#pragma once

#include "engine/map/path/pathint.h"

#include <cstdint>

// A cut point: parameter along the new segment and whether it makes a new
// vertex (0 when it is an end point of an earlier segment).
struct PathBspCut {
    double t;
    uint32_t newVertex;
};

struct PathBspNode {
    double startX, startY;
    double endX, endY;
    double vectorX, vectorY;
    uint32_t portal;  // 1 when the segment is a portal
    PathBspNode *front;  // side < 0 at both ends
    PathBspNode *back;   // side > 0 at both ends
};

struct PathBspRange {
    double lo, hi;
    PathBspRange *next;
};

struct PathBsp {
    uint32_t map = 0;
    PathBspNode *root = nullptr;
    PathBspRange *ranges = nullptr;  // sorted by lo, disjoint
    SparePool nodePool{};
    SparePool rangePool{};
    TArray<PathBspNode **> slots;  // empty child slots the current segment reaches
    TArray<PathBspNode *> stack;
    TArray<PathBspCut> candidates;
};

PathBsp *PathBspCreate(uint32_t map);
void PathBspFree(PathBsp *tree);
// Appends the cut list of segment (t ascending) to cuts and fills clipped with
// the segment between its first and last cut. An empty list means the segment
// lies wholly on earlier ones and was not filed.
void PathBspInsert(PathBsp *tree, const PathSegment &segment, PathSegment *clipped, TArray<PathBspCut> *cuts);
