// What the map loop hands the builder (goes with the builder's stand-in).
#include "engine/map/path/pathtemp_c.h"

#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/testsupport/maplogtest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Varying y tells the segments of one map apart; the tests read back only the map index.
PathSegment Seg(uint16_t map, double y) {
    return {0, y, 10, y - 10, 10, -10, map, PATH_PORTAL_NONE};
}
// The pairId marks which portal arrived in a run; the remaining fields stay zero.
PathPortalInput Portal(uint16_t map, uint16_t pairId) {
    PathPortalInput p{};
    p.map = map;
    p.pairId = pairId;
    return p;
}

}  // namespace

TEST(PathMapsBuildRuns, EachMapIndexGetsItsOwnRunsAndProgressShare) {
    // The inputs are grouped by ascending map index, so each map's share is one continuous run:
    // two, one and two segments.
    const PathSegment segs[] = {Seg(0, 1), Seg(0, 2), Seg(1, 3), Seg(2, 4), Seg(2, 5)};
    // Map 1 has no portal and no seed; seeds of map 5 come after the last map.
    const PathPortalInput portals[] = {Portal(0, 1), Portal(2, 2), Portal(2, 3)};
    const PathSeed seeds[] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 2}, {4, 4, 5}};
    // The recorded calls and the failing index are shared by the whole process, so each test sets
    // both before it builds.
    PathTempBuildCalls().clear();
    PathTempBuildFailAt(UINT32_MAX);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    ASSERT_TRUE(PathMapsBuild(MAP_STAGE_BLOAT, 3, 5, segs, 3, portals, 4, seeds, &progress, &out));
    const std::vector<PathTempBuildCall> &calls = PathTempBuildCalls();
    ASSERT_EQ(calls.size(), 3u);
    // The seed counts add up to three of the four seeds, because the seed of map 5 belongs to no
    // built map.
    const size_t segCounts[] = {2, 1, 2}, portalCounts[] = {1, 0, 2}, seedCounts[] = {2, 0, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].stage, uint32_t(MAP_STAGE_BLOAT));
        EXPECT_EQ(calls[i].map, i);
        EXPECT_EQ(calls[i].segments.size(), segCounts[i]);
        EXPECT_EQ(calls[i].portals.size(), portalCounts[i]);
        EXPECT_EQ(calls[i].seeds.size(), seedCounts[i]);
        for (const PathSegment &s : calls[i].segments)
            EXPECT_EQ(s.map, i);
        // One extents table for the whole run; the ground takes all the progress.
        EXPECT_EQ(calls[i].extents, calls[0].extents);
        EXPECT_EQ(calls[i].progressSpan, i ? 0.0f : 1.0f);
    }
    // Checks that the run for map 2 keeps its order: pair 2 first, then pair 3.
    EXPECT_EQ(calls[2].portals[1].pairId, 3u);
    EXPECT_EQ(progress.m_tasks.size(), 1u);
    uint32_t count = 0;
    // The output begins with the number of maps built, in four bytes.
    std::memcpy(&count, out.Ptr(), 4);
    EXPECT_EQ(count, 3u);
}

TEST(PathMapsBuildRuns, AFailedMapStopsTheBuild) {
    const PathSegment segs[] = {Seg(0, 1), Seg(1, 2), Seg(2, 3)};
    PathTempBuildCalls().clear();
    PathTempBuildFailAt(1);
    // The queue must exist before the build to catch its message, and is read before it is
    // destroyed.
    HLogQueue log = LogQueueCreate(0);
    TArray<uint8_t> out;
    EXPECT_FALSE(PathMapsBuild(MAP_STAGE_BLOAT, 3, 3, segs, 0, nullptr, 0, nullptr, nullptr, &out));
    // Put back at once, so the failure does not carry over into a later test.
    PathTempBuildFailAt(UINT32_MAX);
    const std::vector<std::string> lines = MapLogTestLines(log);
    LogQueueDestroy(log);
    // Maps 0 and 1 were tried; map 2 was not.
    EXPECT_EQ(PathTempBuildCalls().size(), 2u);
    EXPECT_EQ(lines, (std::vector<std::string>{"2 Failed to build path map for map index 1"}));
    uint32_t count = 0;
    std::memcpy(&count, out.Ptr(), 4);
    // The count covers just the finished maps, so it is 1 although the build returned false.
    EXPECT_EQ(count, 1u);
}
