// Point-in-polygon and centroid tests on lists of 2-D points.
#pragma once
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"

// Nonzero winding number of the polygon (closed from its last corner back to
// its first) around the point. Computed in the coordinates' own precision, so
// a point a hair's breadth inside an edge is inside.
bool PolygonContainsPoint(const MathVec2 &point, const TArray<MathVec2> &polygon);
// Nonzero winding number of a closed outline (its last point repeats its
// first) around the point, with each edge's cross product truncated toward
// zero before its sign is tested: a point less than a unit of area off an
// edge's line does not count for that edge.
bool PointInPolygon2(const MathVec2 &point, const TArray<MathVec2> &closedPolygon);
// centre = the mean of the points; *radiusSq = the largest squared distance
// from it. An empty list gives a centre that is not a number.
void PointsCentroidRadius(const TArray<MathVec2> &points, MathVec2 *centre, float *radiusSq);
