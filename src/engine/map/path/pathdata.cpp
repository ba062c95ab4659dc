// Gathers what bounds walkable area at bloat time (the ground's outline, the
// map's collision outlines, the props' footprints and walkable planes) into
// segments, portal definitions and seeds tagged with their map index, then
// builds the path maps one map index after the other.
#include "engine/map/path/pathint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"

#include <cstring>

namespace {

// Flags of a pathing point. A seed point stands alone, a break point ends a run of edges, and the
// portal and side bits describe the edge from the point to its successor.
constexpr uint32_t POINT_SEED = 0x1;
constexpr uint32_t POINT_BREAK = 0x2;
constexpr uint32_t POINT_PORTAL = 0x4;
constexpr uint32_t POINT_SIDE_A = 0x8;
constexpr uint32_t POINT_SIDE_B = 0x10;

constexpr uint8_t COLLISION_PORTAL_A = 0x1;
constexpr uint8_t COLLISION_PORTAL_B = 0x2;
constexpr uint16_t COLLISION_FIRST_PAIR = 0x8000;

// Start points become seeds on a grid of 4 units held in 16 bits.
constexpr float START_LIMIT = 131071.0f;

// The map's collision outlines as ground pathing points: each flagged point
// makes the edge to its successor a portal within the ground, and the pair
// of points goes to the portal point list for the flood.
void s_CollisionPoints(const MapCollision *collision, TArray<PropPathPoint> *points, TArray<MathVec2> *portalPoints) {
    if (!collision)
        return;
    uint16_t pairId = COLLISION_FIRST_PAIR;
    // Declared outside the shape loop, so an open pair carries over to the next outline that has
    // points and the list stays in twos.
    bool pairOpen = false;
    for (const MapCollisionShape &shape : collision->shapes) {
        for (uint32_t i = 0; i < shape.count; ++i) {
            const MapCollisionVertex &v = shape.first[i];
            PropPathPoint p{v.x, v.y, 0, 0, 0, 0, 0};
            // Comes before the flag test so that one point can close a pair and open the next:
            // flagged P and Q followed by R give the list P, Q, Q, R.
            if (pairOpen) {
                portalPoints->Add({v.x, v.y});
                pairOpen = false;
            }
            const uint8_t flags = uint8_t(v.value);
            if (flags & (COLLISION_PORTAL_A | COLLISION_PORTAL_B)) {
                p.flags = POINT_PORTAL;
                if (flags & COLLISION_PORTAL_A)
                    p.flags |= POINT_SIDE_A;
                if (flags & COLLISION_PORTAL_B)
                    p.flags |= POINT_SIDE_B;
                p.link = pairId++;
                portalPoints->Add({v.x, v.y});
                pairOpen = true;
            }
            points->Add(p);
        }
        // The break keeps s_SplitPoints from joining this outline to the next. An empty outline
        // has added no point of its own to mark.
        if (shape.count)
            points->Top()->flags |= POINT_BREAK;
    }
    if (pairOpen) {
        // A portal on the very last point has no second end: without this the
        // props' portal lines would pair up one point out of step.
        const MathVec2 lone = portalPoints->Pop();
        LogMsgA(1, "Path bloat: the collision outlines end on a portal point at (%g, %g); it is ignored",
                double(lone.x), double(lone.y));
    }
}

// portalBase is the length of the portal array when the current map index began. With 5 portals
// before it, the portal at position 6 has index 1 within its map.
struct SplitState {
    TArray<PathSegment> *segments;
    TArray<PathPortalInput> *portals;
    uint32_t portalBase;
};

// Stores the step from a to b as a segment, with a portal definition if a is a portal point; map
// index, pair and target come from a alone. False means the map index has run out of portal
// numbers.
bool s_AddEdge(SplitState *s, const PropPathPoint &a, const PropPathPoint &b) {
    // A stored segment starts at the end with the larger y, or the larger x where y is equal: (0,
    // 0) to (0, 10) is kept as (0, 10) with vector (0, -10).
    const bool reversed = a.y < b.y || (a.y == b.y && a.x <= b.x);
    const PropPathPoint &start = reversed ? b : a;
    const PropPathPoint &end = reversed ? a : b;
    PathSegment seg;
    seg.startX = start.x;
    seg.startY = start.y;
    seg.endX = end.x;
    seg.endY = end.y;
    seg.vectorX = seg.endX - seg.startX;
    seg.vectorY = seg.endY - seg.startY;
    // Tested before the portal is handled, so a dropped edge uses up no portal index and leaves no
    // definition behind.
    if (seg.vectorX == 0 && seg.vectorY == 0) {
        LogMsgA(0, "Degenerate pathing segment at (%g, %g)", seg.startX, seg.startY);
        return true;
    }
    seg.map = uint16_t(a.plane);
    seg.portal = PATH_PORTAL_NONE;
    if (a.flags & POINT_PORTAL) {
        const uint32_t index = s->portals->Count() - s->portalBase;
        // PATH_PORTAL_NONE marks a segment without a portal, so it can't be given out as an index.
        if (index >= PATH_PORTAL_NONE) {
            LogMsgA(2, "Path bloat: map index %u has more portals than a path map can hold", uint32_t(seg.map));
            return false;
        }
        seg.portal = uint16_t(index);
        // The sides are relative to the edge's direction, so they swap when the ends do: side A
        // gives 1 on an edge kept as it came and 2 on a reversed one.
        uint8_t sides = 0;
        if (a.flags & POINT_SIDE_A)
            sides |= reversed ? 2 : 1;
        if (a.flags & POINT_SIDE_B)
            sides |= reversed ? 1 : 2;
        PathPortalInput portal{};
        portal.map = seg.map;
        portal.target = a.linkedPlane;
        portal.pairId = a.link;
        portal.sideFlags = sides;
        s->portals->Add(portal);
    }
    s->segments->Add(seg);
    return true;
}

// Points of one plane must lie together, and the last one before a seed or another plane must
// carry POINT_BREAK: the successor's plane and flags aren't looked at when an edge is made.
bool s_SplitPoints(const TArray<PropPathPoint> &points, TArray<PathSegment> *segments,
                   TArray<PathPortalInput> *portals, TArray<PathSeed> *seeds) {
    SplitState s{segments, portals, 0};
    const uint32_t count = points.Count();
    for (uint32_t i = 0; i < count; ++i) {
        const PropPathPoint &p = points[i];
        const uint16_t map = uint16_t(p.plane);
        // A new plane starts its portal indices at 0 again.
        if (!i || map != uint16_t(points[i - 1].plane))
            s.portalBase = portals->Count();
        if (p.flags & POINT_SEED) {
            seeds->Add({p.x, p.y, map});
            continue;
        }
        if (p.flags & POINT_BREAK)
            continue;
        // Only a last point without POINT_BREAK gets here. Its edge is dropped, but the collection
        // still succeeds.
        if (i + 1 == count) {
            LogMsgA(1, "Path bloat: the last pathing point (%g, %g) opens an edge that never ends", double(p.x),
                    double(p.y));
            break;
        }
        if (!s_AddEdge(&s, p, points[i + 1]))
            return false;
    }
    return true;
}

}  // namespace

// Appends to the four output arrays in ascending map index, the order PathMapsBuild relies on.
// After a failure they may hold what was gathered up to then.
bool PathSegmentsCollect(uint32_t floodSetting, const MapRect &rect, uint32_t floodFlag, uint32_t startCount,
                         const MathVec2 *startPoints, const CTerrain *terrain, const CProps *props,
                         const MapCollision *collision, MsProgress *progress, TArray<PathSegment> *segments,
                         TArray<PathPortalInput> *portals, TArray<PathSeed> *seeds, TArray<uint16_t> *planeTable) {
    ASSERT(terrain && segments && portals && seeds && planeTable);
    (void)progress;
    // Checked before the flood, which is the long part; the outcome is the same.
    for (uint32_t i = 0; i < startCount; ++i) {
        const MathVec2 &p = startPoints[i];
        // Written as a negated "inside" test so that NaN, for which every comparison is false, is
        // refused too.
        if (!(p.x < START_LIMIT && p.x > -START_LIMIT && p.y < START_LIMIT && p.y > -START_LIMIT)) {
            LogMsgA(2, "Path bloat: start point %u at (%g, %g) lies outside +-131071", i, double(p.x), double(p.y));
            return false;
        }
    }

    uint32_t dims[2] = {};
    TArray<float> heights;
    TrnMapCopyHeights(terrain, dims, &heights);

    TArray<PropPathPoint> points;
    TArray<PropPoint> propPortals;
    TArray<MathVec2> portalPoints;
    // Collision points belong to map index 0, so they go in ahead of the props' points.
    s_CollisionPoints(collision, &points, &portalPoints);
    if (props) {
        PropsGetPathingPoints(props, &points, &propPortals);
        for (uint32_t i = 0; i < propPortals.Count(); ++i)
            portalPoints.Add({propPortals[i].x, propPortals[i].y});
    }

    const uint32_t before = segments->Count();
    PathFloodTrace(floodSetting, dims, heights.Ptr(), MathVec2{rect.x0, rect.y1}, floodFlag & 1, startCount,
                   startPoints, portalPoints.Count(), portalPoints.Ptr(), segments);
    // Has to be checked before s_SplitPoints adds edges of its own, which would hide an empty
    // flood.
    if (segments->Count() == before) {
        LogMsgA(2, "Path bloat: no walkable ground found from %u start points", startCount);
        return false;
    }

    // The start points' seeds are of map index 0 and must precede those s_SplitPoints adds for the
    // planes.
    for (uint32_t i = 0; i < startCount; ++i) {
        const MathVec2 &p = startPoints[i];
        // The division drops the remainder towards zero: 5.6 rounds to 6, gives 1 and becomes 4.
        // The largest accepted values give 32767, which just fits.
        const int16_t x = int16_t(MathRound(p.x) / 4);
        const int16_t y = int16_t(MathRound(p.y) / 4);
        seeds->Add({double(x * 4), double(y * 4), 0});
    }

    if (!s_SplitPoints(points, segments, portals, seeds))
        return false;

    if (props) {
        uint32_t count = 0;
        const uint16_t *table = PropsGetPlaneTable(props, &count);
        planeTable->AddRange(table, count);
    }
    return true;
}

namespace {

// Length of the run of records of map index `map` from `at`.
template <class T>
uint32_t s_RunLength(const T *records, uint32_t count, uint32_t at, uint32_t map) {
    // Gives 0 when the next record is of another index or none is left; with a count of 0 the
    // pointer isn't read.
    uint32_t end = at;
    while (end < count && records[end].map == map)
        ++end;
    return end - at;
}

void s_TooFewMaps(uint32_t planeCount, uint32_t built) {
    LogMsgA(2,
            "This map has %u pathable props but only %u pathing maps were built. This can happen when there are "
            "props that have nothing but degenerate pathing segments. Check for props that have been placed in ways "
            "that would invalidate their pathing.  For example a horizontal walkable plane that has been rotated "
            "making it vertical would cause this error.Check VivEvad.log for the locations of the degenerate "
            "pathing data.",
            planeCount, built);
}

}  // namespace

bool PathMapsBuild(uint32_t stage, uint32_t planeCount, uint32_t segmentCount, const PathSegment *segments,
                   uint32_t portalCount, const PathPortalInput *portals, uint32_t seedCount, const PathSeed *seeds,
                   MsProgress *progress, TArray<uint8_t> *out) {
    ASSERT(out);
    // Kept as an offset, not a pointer, because the array may move as the maps are appended. The
    // count is filled in after the loop.
    const uint32_t countAt = out->Count();
    const uint32_t zero = 0;
    out->AddRange(reinterpret_cast<const uint8_t *>(&zero), sizeof zero);
    PortalExtents *extents = PortalExtentsCreate();

    bool ok = true;
    uint32_t built = 0;
    uint32_t segmentAt = 0, portalAt = 0, seedAt = 0;
    for (uint32_t map = 0;; ++map) {
        const uint32_t segmentRun = s_RunLength(segments, segmentCount, segmentAt, map);
        const uint32_t portalRun = s_RunLength(portals, portalCount, portalAt, map);
        const uint32_t seedRun = s_RunLength(seeds, seedCount, seedAt, map);
        if (progress)
            MsProgressPush(progress, map ? 0.0f : 1.0f);
        const bool mapOk = PathMapBuild(stage, map, segmentRun, segments + segmentAt, portalRun, portals + portalAt,
                                        seedRun, seeds + seedAt, progress, extents, out);
        // Popped before the result is looked at, so a failed map leaves no task open.
        if (progress)
            MsProgressPop(progress);
        if (!mapOk) {
            LogMsgA(2, "Failed to build path map for map index %d", int(map));
            ok = false;
            break;
        }
        ++built;
        segmentAt += segmentRun;
        portalAt += portalRun;
        seedAt += seedRun;
        // The segments alone decide how many maps there are. Map index 0 is built even without
        // any.
        if (segmentAt == segmentCount)
            break;
        if (segments[segmentAt].map != map + 1) {
            // A map index without segments before one with them: the maps
            // after it would take the wrong prop's place.
            s_TooFewMaps(planeCount, built);
            ok = false;
            break;
        }
    }

    // Written on failure as well, with the number of maps finished.
    std::memcpy(out->Ptr() + countAt, &built, sizeof built);
    // Catches planes missing at the end, which the loop can't notice: indices 0 and 1 with a
    // planeCount of 3 leave built at 2. The ok test avoids a second message after a gap.
    if (ok && built < planeCount) {
        s_TooFewMaps(planeCount, built);
        ok = false;
    }
    PortalExtentsDestroy(extents);
    return ok;
}
