/*
 * Tests the ribbon builder, the small value helpers and the history frame itself. The
 * ScoreRibbonTest and ScoreHistoryValuesTest cases call pure functions with hand-made samples and
 * check vertex positions, index counts and returned values. The ScoreHistoryTest cases feed slices
 * through ScoreTestFeed, open a frame 512 units wide and read its state back through the
 * ScoreHistoryGet functions. There, data arrival and rebuilding are separate steps: a slice marks
 * the series dirty, and the rebuild waits for RenderBegin.
 */
#include "ui/game/score/scorehistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "char/cli/charclimorale.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"
#include "ui/game/score/testsupport/scoretestfeed.h"

namespace {

struct RibbonCheck {
    uint32_t vertices;
    uint32_t indices;
};

// Five floats make one vertex, so the float count divided by 5 bounds the indices. An index at or
// past that bound would read outside the buffer, and an index count not divisible by 3 would leave
// a partial triangle.
RibbonCheck Check(const ScoreRibbon &r) {
    const auto count = uint32_t(r.vertices.size() / 5);
    for (uint16_t i : r.indices)
        EXPECT_LT(i, count);
    EXPECT_EQ(r.indices.size() % 3, 0u);
    return {count, uint32_t(r.indices.size())};
}

// The first sample used is scroll / 2. With 3 samples, scroll 4 leaves only sample 2, scroll 6
// leaves none, and scroll 100 starts far past the end, where an unsigned count minus first would
// wrap.
TEST(ScoreRibbonTest, FewerThanTwoSamplesAfterTheScrollGiveNothing) {
    const uint32_t samples[] = {10, 20, 30};
    const struct {
        uint32_t count;
        uint32_t scroll;
    } rows[] = {{0, 0}, {1, 0}, {3, 4}, {3, 6}, {3, 100}};
    for (const auto &row : rows) {
        ScoreRibbon r;
        ScoreHistoryBuildRibbon(samples, row.count, row.scroll, 512, 256, &r);
        EXPECT_TRUE(r.vertices.empty()) << row.count << " " << row.scroll;
        EXPECT_TRUE(r.indices.empty());
    }
    ScoreRibbon r;
    ScoreHistoryBuildRibbon(samples, 3, 2, 512, 256, &r);  // samples 1 and 2
    EXPECT_EQ(Check(r).vertices, 6u);
}

// Positions stay in chart units and are not shifted by the scroll: at scroll 130 the first sample
// is 65 and its x is 130.
TEST(ScoreRibbonTest, EachSliceIsTwoUnitsWhereverTheChartIsScrolled) {
    std::vector<uint32_t> samples(200, 128);
    for (uint32_t scroll : {0u, 2u, 64u, 130u}) {
        ScoreRibbon r;
        ScoreHistoryBuildRibbon(samples.data(), uint32_t(samples.size()), scroll, 512, 256, &r);
        const uint32_t first = scroll / 2;
        // A flat line: sample k sits at x = 2 (first + k), 1.5 units either side of its value.
        const float y = ScoreHistoryValueY(128, 256);
        // Vertex k * 3 + corner starts at float (k * 3 + corner) * 5, with x first and y second.
        // On a flat line the three vertices of a sample share one x.
        for (uint32_t k = 0; k < 5; ++k)
            for (uint32_t corner = 0; corner < 3; ++corner) {
                EXPECT_NEAR(r.vertices[(k * 3 + corner) * 5], 2.0f * float(first + k), 1e-4) << scroll;
                EXPECT_NEAR(std::fabs(r.vertices[(k * 3 + corner) * 5 + 1] - y), 1.5f, 1e-4);
            }
    }
}

TEST(ScoreRibbonTest, ZigzagsWithMitredCornersStayWithinWhatWasBuilt) {
    // Every corner turns by far more than the mitre threshold: each adds a
    // closing triangle beyond the two of its segment.
    std::vector<uint32_t> zigzag;
    for (uint32_t i = 0; i < 300; ++i)
        zigzag.push_back(i % 2 ? 255 : 0);
    ScoreRibbon r;
    // Width 1024 has room for 512 slices, so all 300 samples are built. They form 299 segments of
    // two triangles each, and the 298 inner samples are the corners that add one more triangle.
    ScoreHistoryBuildRibbon(zigzag.data(), uint32_t(zigzag.size()), 0, 1024, 256, &r);
    const RibbonCheck got = Check(r);
    EXPECT_EQ(got.vertices, 300u * 3);
    EXPECT_EQ(got.indices, 299u * 6 + 298u * 3);
    // A gentle slope joins its segments without closing triangles.
    std::vector<uint32_t> slope;
    for (uint32_t i = 0; i < 50; ++i)
        slope.push_back(i);
    // The zigzag's ribbon is passed in again, so the exact count of 49 x 6 indices also requires
    // the builder to replace old contents instead of appending.
    ScoreHistoryBuildRibbon(slope.data(), uint32_t(slope.size()), 0, 512, 256, &r);
    EXPECT_EQ(Check(r).indices, 49u * 6);
}

TEST(ScoreRibbonTest, OnlyTheVisibleSamplesAreBuilt) {
    std::vector<uint32_t> samples(3600, 40);
    ScoreRibbon r;
    ScoreHistoryBuildRibbon(samples.data(), uint32_t(samples.size()), 1000, 512, 256, &r);
    const RibbonCheck got = Check(r);
    // 512 units show 256 slices, and two more samples carry the ribbon past the right edge: 258
    // samples, 774 vertices. Scroll 1000 starts at sample 500, whose x is 1000.
    EXPECT_EQ(got.vertices, (512u / 2 + 2) * 3);
    EXPECT_NEAR(r.vertices[0], 1000, 1e-4);
}

TEST(ScoreHistoryValuesTest, RangeLabelsAndRows) {
    // 300 slices take 600 units, 88 more than the width. Ten slices take 20, which must clamp to 0
    // and not wrap below it. A width of 511.9 is floored to 511, giving 89.
    EXPECT_EQ(ScoreHistoryScrollRange(300, 512), 88u);
    EXPECT_EQ(ScoreHistoryScrollRange(256, 512), 0u);
    EXPECT_EQ(ScoreHistoryScrollRange(10, 512.9f), 0u);
    EXPECT_EQ(ScoreHistoryScrollRange(300, 511.9f), 89u);
    // The largest uint32_t is 1193046 hours with 1695 seconds over, which is 28:15. At 13
    // characters it still fits the limit of 16.
    const struct {
        uint32_t seconds;
        const char16_t *text;
    } labels[] = {{0, u"00:00"},     {30, u"00:30"},       {60, u"01:00"},           {3570, u"59:30"},
                  {3600, u"1:00:00"}, {3630, u"1:00:30"}, {4294967295u, u"1193046:28:15"}};
    for (const auto &row : labels)
        EXPECT_EQ(ScoreHistoryLabelText(row.seconds), row.text) << row.seconds;
    EXPECT_FLOAT_EQ(ScoreHistoryValueY(0, 256), 12);
    EXPECT_FLOAT_EQ(ScoreHistoryValueY(255, 256), 256);
}

class ScoreHistoryTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        feed = std::make_unique<ScoreTestFeed>();
    }
    // The frame is destroyed first, while the feed and the world it was opened with still exist.
    // Both were created after the base fixture, so both go before it.
    void TearDown() override {
        if (history)
            FrameDestroy(history);
        feed.reset();
        world.reset();
        CtlTest::TearDown();
    }
    // A history fed before this call is already there when the frame is created. One fed
    // afterwards reaches an open frame, so tests pick the path by their order of calls.
    void Open(float width = 512) {
        history = Make(ScoreHistoryProc, 0, {0, 0, width, 256}, 2);
        Update();
    }
    void RenderBegin() {
        const FrameMsgRenderBegin begin{0};
        Send(history, FRAME_MSG_RENDER_BEGIN, &begin);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<ScoreTestFeed> feed;
    FrameId history = 0;
};

TEST_F(ScoreHistoryTest, HistoryAndSlicesFromTheServerReloadAndReport) {
    ASSERT_TRUE(feed->History({{10, 20, 30}, {}, {200, 100, 50}}));
    Open();
    EXPECT_EQ(ScoreHistoryGetSeriesCount(history), 2u);  // team 1 has no samples
    uint32_t v = 0, i = 0;
    ScoreHistoryGetSeriesGeometry(history, 1, &v, &i);
    EXPECT_EQ(v, 9u);
    // Drops the notices left from opening, so the next comparison sees only those caused by the
    // new history.
    TakeNotices();
    // 300 slices on a chart 512 wide: a scroll range of 88.
    std::vector<uint32_t> many(300, 7);
    ASSERT_TRUE(feed->History({many, many}));
    Update();
    EXPECT_EQ(TakeNotices(), (Notices{{SCORE_HISTORY_NOTIFY_RANGE, 88}}));
    // The 301st slice widens the range by 2 units to 90, and the notice is expected without an
    // Update or a render in between.
    ASSERT_TRUE(feed->Slice({9, 9}));
    EXPECT_EQ(TakeNotices(), (Notices{{SCORE_HISTORY_NOTIFY_RANGE, 90}}));
    // The slice only marks the series dirty: they are rebuilt once at the next render.
    EXPECT_TRUE(ScoreHistoryIsDirty(history));
    // Two series are dirty, so the first RenderBegin adds 2 to the count. The second finds nothing
    // dirty and must add none.
    const uint32_t built = ScoreHistoryGetBuildCount(history);
    RenderBegin();
    RenderBegin();
    EXPECT_EQ(ScoreHistoryGetBuildCount(history), built + 2);
    EXPECT_FALSE(ScoreHistoryIsDirty(history));
}

TEST_F(ScoreHistoryTest, ScrollMovesLabelsAndKeepsEvenUnits) {
    Open();
    EXPECT_EQ(ScoreHistoryGetVisibleLabels(history).front(), 0u);
    // 512 / 32 gives 16 intervals, and counting the labels at both ends makes 17.
    EXPECT_EQ(ScoreHistoryGetVisibleLabels(history).size(), 17u);
    // An odd scroll is rounded down to a whole slice, 101 to 100. The first label is the one at or
    // before the scroll: 100 / 32 is 3, so x = 96 and 3 x 30 = 90 seconds.
    Send(history, SCORE_HISTORY_MSG_SET_SCROLL, FrameMsgFromValue(101));
    EXPECT_EQ(ScoreHistoryGetScroll(history), 100u);
    const std::vector<uint32_t> labels = ScoreHistoryGetVisibleLabels(history);
    EXPECT_EQ(labels.front(), 90u);  // x = 96
    EXPECT_EQ(labels[1], 120u);
}

TEST_F(ScoreHistoryTest, DisablingASeriesKeepsItsGeometry) {
    ASSERT_TRUE(feed->History({{10, 20, 30}, {40, 50, 60}}));
    Open();
    RenderBegin();
    const uint32_t built = ScoreHistoryGetBuildCount(history);
    // Turns series 1 off. Neither the build count nor its 9 vertices may change, so enabling it
    // again needs no rebuild.
    const ScoreHistoryEnable off{1, 0};
    Send(history, SCORE_HISTORY_MSG_ENABLE, &off);
    RenderBegin();
    EXPECT_EQ(ScoreHistoryGetBuildCount(history), built);
    uint32_t v = 0, i = 0;
    ScoreHistoryGetSeriesGeometry(history, 1, &v, &i);
    EXPECT_EQ(v, 9u);
    // A series that does not exist and a score type beyond the table are logged and ignored.
    world->TakeLog();
    const ScoreHistoryEnable bad{5, 0};
    Send(history, SCORE_HISTORY_MSG_ENABLE, &bad);
    Send(history, SCORE_HISTORY_MSG_SET_TYPE, FrameMsgFromValue(3));
    EXPECT_EQ(ScoreHistoryGetScoreType(history), 2u);
    EXPECT_EQ(world->TakeLog().size(), 2u);
}

}  // namespace
