// The score history drawn on the OpenGL back-end: the translucent
// background, a level line and a team's ribbon at values 255 and 0, at the
// rows the chart's value scale gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "ui/game/score/scorehistory.h"
#include "ui/game/score/testsupport/scoretestfeed.h"

namespace {

// The frame and the render target have the same size, so one chart unit is one pixel and chart
// positions can be used as pixel columns and rows.
constexpr uint32_t W = 512, H = 256;
constexpr uint32_t CLEAR = 0xFF2040FF;
constexpr uint32_t TEAM = 1;

// Source-over blending per 8-bit channel, with 127 added to round to nearest and the result made
// opaque. The background 0xC0000000 over CLEAR has alpha 192, so 255 becomes 63, 64 becomes 16 and
// 32 becomes 8, giving 0xFF08103F.
uint32_t Over(uint32_t src, uint32_t dst) {
    const uint32_t a = src >> 24;
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// Allows each colour channel to differ by 4 steps, for rounding on the device. Alpha is not
// compared.
bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 4)
            return false;
    return true;
}

class ScoreHistoryPixelTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        feed = std::make_unique<ScoreTestFeed>();
        device = GrTestGlDeviceCreate(W, H, true);
        if (!device)
            FAIL() << "no OpenGL device";
    }
    // Runs even when SetUp failed for want of a device, hence the checks. The frame goes first,
    // then queued device work and file tasks are finished before the device itself is destroyed.
    void TearDown() override {
        if (history)
            FrameDestroy(history);
        if (device)
            GrDeviceFlush(device);
        ExeFileTaskDrain();
        GrTestGlDeviceDestroy(device);
        feed.reset();
        world.reset();
        CtlTest::TearDown();
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<ScoreTestFeed> feed;
    HGrDevice device = nullptr;
    FrameId history = 0;
};

TEST_F(ScoreHistoryPixelTest, BackgroundLevelLineAndARibbonAtTheTopAndBottomValues) {
    ASSERT_NE(device, nullptr);
    // Team 1: value 255 for the first 100 slices, then 0.
    std::vector<uint32_t> values(256, 0);
    // The drop falls between x = 198 and x = 200, well away from the columns probed at 100 and
    // 400.
    for (uint32_t i = 0; i < 100; ++i)
        values[i] = 255;
    // Team 0 has no samples, so the ribbon must take its colour from the team number and not from
    // its position among the series.
    ASSERT_TRUE(feed->History({{}, values}));
    history = Make(ScoreHistoryProc, 0, {0, 0, float(W), float(H)}, 2);
    Update();
    const FrameMsgRenderBegin begin{0};
    // The ribbon is built on this message, so it has to come before the wait on the models and
    // before the render.
    Send(history, FRAME_MSG_RENDER_BEGIN, &begin);
    ASSERT_TRUE(GrTestGlWaitForMaterials(ScoreHistoryGetModels(history)));
    const FrameMsgRender render{{0, 0, 1, 1}, 0};
    const std::vector<uint32_t> frame =
        GrTestGlFrame(device, W, H, CLEAR, [&] { Send(history, FRAME_MSG_RENDER, &render); });
    // Chart y is up from the bottom row.
    const auto at = [&](uint32_t x, float y) { return frame[size_t(H - 1 - uint32_t(std::floor(y))) * W + x]; };
    const uint32_t background = Over(SCORE_HISTORY_BACKGROUND, CLEAR);
    // The team colour's own alpha is replaced by the series alpha, and the blend goes over the
    // already blended background, in drawing order.
    const uint32_t series = Over((ConstColorGetTeamColor(TEAM) & 0xFFFFFF) | SCORE_HISTORY_SERIES_ALPHA, background);
    EXPECT_TRUE(Near(at(300, 200), background)) << std::hex << at(300, 200);
    // The lowest level line, a dash from x = 0 to 4 of every 8 units.
    const float level = 12 + (H - 12) * 0.25f;
    EXPECT_TRUE(Near(at(402, level), Over(SCORE_HISTORY_LEVEL_COLOR, background))) << std::hex << at(402, level);
    EXPECT_TRUE(Near(at(406, level), background)) << std::hex << at(406, level);
    // Value 255 at the top row, value 0 at y = 12; nothing between them.
    EXPECT_TRUE(Near(at(100, ScoreHistoryValueY(255, H) - 1), series)) << std::hex << at(100, 255);
    EXPECT_TRUE(Near(at(400, ScoreHistoryValueY(0, H)), series)) << std::hex << at(400, 12);
    // Three units up is beyond the ribbon's half thickness of 1.5, so only background may show.
    EXPECT_TRUE(Near(at(400, ScoreHistoryValueY(0, H) + 3), background));
    EXPECT_TRUE(Near(at(100, 128), background));
}

}  // namespace
