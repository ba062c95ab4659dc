/*
 * Checks the counter periods against ended frames, and follows a performance graph from creation
 * through the recorded driver commands to its release. The tests run on the GrDeviceTest fixture;
 * those that depend on time set s_nowMs before ending a frame.
 */
#include "engine/gr/grperf.h"

#include "engine/gr/grddirec.h"
#include "engine/gr/grint.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

namespace {

using GrPerfTest = GrDeviceTest;

TEST_F(GrPerfTest, PeriodsBeforeAndAfterTheFirstFrame) {
    // No frame yet: no period to average over (this used to assert).
    for (uint32_t period = 0; period < GR_PERIODS; ++period)
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, period), 0u) << period;
    // Work added before a frame has ended shows in the current frame, while the average still has
    // no frames to divide by.
    GrPerfAdd(GR_COUNTER_TRIANGLES, 3);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, 1), 3u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, 0), 0u);
    s_nowMs = 16;
    GrPerfEndFrame();
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 3), 1u);
    GrPerfAdd(GR_COUNTER_TRIANGLES, 4);
    s_nowMs = 32;
    GrPerfEndFrame();
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, 0), 4u);  // 7 over 2 frames rounds to 4
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, 2), 4u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, 4), 7u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, 1), 0u);
}

TEST_F(GrPerfTest, SixtyFramesASecondGiveSixtyOrSixtyOne) {
    for (int i = 1; i <= 240; ++i) {
        // Integer division makes the steps 16 or 17 ms. Frame 180 ends at 3000 and frame 240 at
        // 4000, so frame 180 becomes the head and the difference is 60.
        s_nowMs = uint32_t(i * 1000 / 60);
        GrPerfEndFrame();
    }
    uint32_t fps = GrPerfGetCounter(GR_COUNTER_FRAMES, 3);
    EXPECT_TRUE(fps == 60 || fps == 61) << fps;
}

TEST_F(GrPerfTest, DriverAddsOnlyItsOwnCounters) {
    const DdiCallbackTable *cb = DdiRecGetCallbacks(GrDeviceGetId(m_device));
    cb->perfAddCounter(GR_COUNTER_DRAW_CALLS, 5);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 1), 5u);
    // The death statement runs in a child process, so the counters here stay as they were. The
    // pattern matches text of the failed condition.
    EXPECT_DEATH(GrPerfAddCounter(GR_COUNTER_FRAMES, 1), "GR_COUNTER_DRAW_CALLS");
}

TEST_F(GrPerfTest, GraphsCarryTheirValuesToTheDriver) {
    const char16_t *names[1] = {u"Load"};
    const uint32_t colors[1] = {0xFFFF0000};
    const float range[2] = {0, 1};
    std::vector<const char16_t *> toggles(33, u"t");
    // 33 toggles is one more than the toggle mask has bits.
    EXPECT_EQ(GrPerfGraphCreate(u"Graph", 1, names, colors, range, 33, toggles.data()), nullptr);
    HGrPerfGraph graph = GrPerfGraphCreate(u"Graph", 1, names, colors, range, 2, toggles.data());
    ASSERT_NE(graph, nullptr);
    const float value = 0.5f;
    GrPerfGraphAddValues(graph, &value);
    GrDeviceFlushQueues(nullptr);
    ASSERT_EQ(DdiRecGetLog().size(), 1u);
    uint32_t id = DdiRecGetLog()[0].Word(8);
    GrPerfGraphInfo info;
    GrPerfGraphQuery(id, &info);
    EXPECT_EQ(info.seriesCount, 1u);
    EXPECT_EQ(info.toggleCount, 2u);
    // All bits start set, including those beyond the two named toggles.
    EXPECT_EQ(info.toggles, 0xFFFFFFFFu);
    EXPECT_EQ(std::u16string(info.seriesNames[0]), u"Load");
    GrPerfGraphSetToggles(id, 1);
    GrPerfGraphQuery(id, &info);
    EXPECT_EQ(info.toggles, 1u);
    // With the id created on the driver's side, destroying the graph must leave one free command
    // in the next flush.
    DdiRecCreateObject(GrDeviceGetId(m_device), DDI_ID_PERF_GRAPH, id);
    GrPerfGraphDestroy(graph);
    GrPerfGraphQuery(id, &info);
    EXPECT_EQ(info.seriesCount, 0u);
    EXPECT_EQ(info.toggleCount, 0u);
    DdiRecClearLog();
    GrDeviceFlushQueues(nullptr);
    ASSERT_EQ(DdiRecGetLog().size(), 1u);
    EXPECT_EQ(DdiRecGetLog()[0].type, DDI_CMD_FREE);
}

}  // namespace
