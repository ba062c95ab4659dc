/*
 * Answers map queries from circles and rectangles kept in one settings object, and notes each
 * query as a line of text while recording is on. A test fills the settings through the reference
 * it is given, runs the agent code, reads the lines and resets both. The settings and the lines
 * are shared by the whole process without a lock. The path search calls the distance query, so one
 * path request can leave two lines.
 */
#include "engine/agent/neighbours/agnbmap.h"

#include <cmath>
#include <cstdio>

namespace {

MapNbSettings s_settings;
std::vector<std::string> s_records;

void Record(const char *format, float a, float b) {
    if (!s_settings.record)
        return;
    char line[96];
    snprintf(line, sizeof(line), format, double(a), double(b));
    s_records.emplace_back(line);
}

}  // namespace

MapNbSettings &MapNbGetSettings() {
    return s_settings;
}

std::vector<std::string> MapNbRecords() {
    return s_records;
}

void MapNbReset() {
    // Fresh settings also switch recording off and put the path factor back to 1.
    s_settings = MapNbSettings{};
    s_records.clear();
}

int MapTestPoint(const AgentPoint &point) {
    Record("test %.1f,%.1f", point.x, point.y);
    for (const MapNbHole &h : s_settings.holes) {
        // The edges belong to the hole, so a point exactly on x0 or y1 is refused.
        if (point.x >= h.x0 && point.x <= h.x1 && point.y >= h.y0 && point.y <= h.y1)
            return 0;
    }
    return 1;
}

float MapTimeToObstacle(const AgentPoint &point, const float velocity[2], float radius, const float area[4],
                        float centre[2], float *obstacleRadius) {
    Record("obstacle %.1f,%.1f", point.x, point.y);
    float best = INFINITY;
    for (const MapNbObstacle &o : s_settings.obstacles) {
        if (o.x + o.radius < area[0] || o.x - o.radius > area[2] || o.y + o.radius < area[1] ||
            o.y - o.radius > area[3])
            continue;
        // Smallest t >= 0 with |p + v t - c| <= r + R.
        float dx = point.x - o.x, dy = point.y - o.y;
        // Growing the obstacle by the moving circle's radius leaves a point against a circle. c is
        // negative on overlap and b is negative on approach. With dx = -100, radii 10 and 20 and a
        // speed of 50 along x, c is 9100, a is 2500 and b is -5000, so t = (5000 - 1500) / 2500 =
        // 1.4 s.
        float r = radius + o.radius;
        float c = dx * dx + dy * dy - r * r;
        float a = velocity[0] * velocity[0] + velocity[1] * velocity[1];
        float b = dx * velocity[0] + dy * velocity[1];
        float t;
        // Touching counts only while moving further in.
        if (a == 0 || b >= 0)
            continue;
        if (c <= 0) {
            t = 0;
        } else {
            float disc = b * b - a * c;
            if (disc < 0)
                continue;
            t = (-b - std::sqrt(disc)) / a;
            if (t < 0)
                t = 0;
        }
        // On a tie the obstacle placed first wins. With no hit, centre and obstacleRadius are left
        // unwritten.
        if (t < best) {
            best = t;
            centre[0] = o.x;
            centre[1] = o.y;
            *obstacleRadius = o.radius;
        }
    }
    return best;
}

void MapLineQuery(const AgentPoint &start, const float vector[2], uint32_t, uint32_t maxCount, uint32_t *count,
                  AgentPoint *points) {
    Record("line %.1f,%.1f", vector[0], vector[1]);
    *count = 0;
    if (!maxCount)
        return;
    points[(*count)++] = start;
    if (maxCount > 1) {
        AgentPoint end{start.x + vector[0], start.y + vector[1],
                       s_settings.linePlane ? s_settings.linePlane : start.plane, 0};
        points[(*count)++] = end;
    }
}

float MapGetPathDistance(const AgentPoint &from, const AgentPoint &to, float max, bool straight) {
    Record("distance %.1f,%.1f", to.x - from.x, to.y - from.y);
    float d = std::hypot(to.x - from.x, to.y - from.y);
    if (!straight)
        d *= s_settings.pathFactor;
    // The cap stays above max so that a caller can still see the limit was passed: with max 500, a
    // distance of 800 comes back as 501.
    return std::fmin(d, max + 1);
}

void MapFindShortPath(const AgentPoint &from, const AgentPoint &to, float limit, uint32_t maxCount,
                      uint32_t *count, AgentPoint *points) {
    Record("path %.1f,%.1f", to.x - from.x, to.y - from.y);
    *count = 0;
    // Zero capacity returns before the distance query, so only the path line is recorded. A found
    // path holds just the destination, not the start.
    if (!maxCount || MapGetPathDistance(from, to, limit, false) > limit)
        return;
    points[(*count)++] = to;
}
