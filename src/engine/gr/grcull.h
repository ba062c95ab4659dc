// Ground footprint of the current view frustum on a grid of cells in the
// horizontal XY plane (Z up): per grid row, the span of columns the camera
// can see, and the rectangle of cells around the whole footprint.
#pragma once
#include <cstdint>

struct GrCullStep {
    float x, y;
};
struct GrCullRange {
    int32_t min, max;  // rows min to max - 1
};
struct GrCullSpan {
    int32_t first, end;  // columns first to end - 1; {0, 0} for a row out of sight
    bool operator==(const GrCullSpan &) const = default;
};
struct GrCullBounds {
    int32_t x0, y0, x1, y1;
};
// A line {a, b, c} with a^2 + b^2 = 1; footprint points have a x + b y + c <= 0.
struct GrCullLine {
    float a, b, c;
};

inline constexpr uint32_t GR_CULL_MAX_LINE_COUNT = 5;

// horzLineData holds one span per row of horzLineRange (row i at i - min);
// either output may be null, not both.
void GrCullGridRows(const GrCullStep &gridStep, const GrCullRange &horzLineRange, GrCullSpan *horzLineData,
                    GrCullBounds *overallBounds);
// The same footprint on a grid placed at origin (world x, y of cell (0, 0)'s
// corner); with rowsSouth, rows count from origin.y towards smaller y (row r
// covers y from origin.y - step.y (r + 1) to origin.y - step.y r).
void GrCullFrustumRows(const GrCullStep &gridStep, const GrCullRange &rows, GrCullSpan *spans,
                       GrCullBounds *overallBounds, const GrCullStep &origin, bool rowsSouth);
// Adds the outline line of one frustum edge (row of the edge table) when the
// edge bounds the footprint seen from above.
void GrCullAddSilhouetteLine(uint32_t *lineCount, GrCullLine *lines, const float (*planes)[4],
                             const float (*points)[3], uint32_t edgeRow);
