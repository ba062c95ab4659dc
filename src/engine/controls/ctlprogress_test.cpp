/*
 * Checks the progress bar from outside, through its messages and what it leaves behind. Each test
 * builds a bar with its maximum and current value, lets a paint or some ticks run, and then reads
 * the filled model, the text quads, the label passed to a skin or the codes sent to the parent.
 * Class slot 3 of the test frames is shared state: a skin is installed there for the label test
 * and cleared again after each test.
 */
#include "engine/controls/ctlprogress.h"

#include <algorithm>
#include <string>

#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"
#include "engine/text/textapi.h"

namespace {

// The bounds of a model's vertices after its transform slot 0.
FrameRect PlacedBounds(HGrModel model) {
    // A rotated model can swap or negate its axes, so no single corner is known to stay the
    // minimum. All four corners are transformed and the extremes collected, starting from an
    // inverted box that any real corner replaces.
    const FrameRect r = FrameTestModelBounds(model);
    const GrMatrix *m = IGrModelGetWorldTransform(IGrModelFromHandle(model), 0);
    FrameRect out{1e9f, 1e9f, -1e9f, -1e9f};
    for (float x : {r.x0, r.x1}) {
        for (float y : {r.y0, r.y1}) {
            const float tx = m->m[0][0] * x + m->m[0][1] * y + m->m[0][3];
            const float ty = m->m[1][0] * x + m->m[1][1] * y + m->m[1][3];
            out = {std::min(out.x0, tx), std::min(out.y0, ty), std::max(out.x1, tx), std::max(out.y1, ty)};
        }
    }
    return out;
}

class CtlProgressTest : public CtlTest {
protected:
    // The hook in slot 3 captures this fixture, so it must be gone before the fixture is.
    void TearDown() override {
        FrameTestGetClass(3) = FrameTestClass{};
        CtlTest::TearDown();
    }
    // The maximum goes in first, so that the current value arrives with its limit already in
    // place.
    FrameId Bar(uint32_t styles, FrameRect rect, uint32_t current, uint32_t maximum,
                FrameProc proc = CtlProgressProc) {
        const FrameId f = Make(proc, styles, rect);
        CtlSendMsg74Arg(f, maximum);
        CtlSendMsg72Arg(f, current);
        return f;
    }
    // A skin that keeps the label of every drawing record it sees.
    FrameId SkinnedBar(uint32_t styles, FrameRect rect, uint32_t current, uint32_t maximum) {
        FrameTestGetClass(3).base = CtlProgressProc;
        // The hook only looks: it returns the pass code so that CtlProgressProc, set as the base,
        // still draws the bar and its text.
        FrameTestGetClass(3).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == CTL_PROGRESS_MSG_DRAW)
                labels.push_back(CtlTestNarrow(static_cast<const CtlProgressDraw *>(msg)->label));
            return FRAME_TEST_PASS;
        };
        return Bar(styles, rect, current, maximum, g_frameTestProcs[3]);
    }
    static uint32_t Current(FrameId f) { return CtlSendMsgGetWord(f, CTL_PROGRESS_MSG_GET_CURRENT); }
    static void Tick(float seconds) {
        FrameMsgTick tick{seconds, seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    std::vector<std::string> labels;
};

// A tall bar is drawn in horizontal form and turned back by a transform, so the bounds are
// compared after placement. With y growing upward, a fill of 0 to 30 in a bar 100 high stands at
// the bottom.
TEST_F(CtlProgressTest, FillFollowsTheFractionAndRisesFromTheBottomInATallBar) {
    struct Case {
        FrameRect rect;
        uint32_t current;
        uint32_t maximum;
        FrameRect fill;
    };
    const Case cases[] = {
        {{0, 0, 100, 20}, 30, 100, {0, 0, 30, 20}},
        {{0, 0, 20, 100}, 30, 100, {0, 0, 20, 30}},
        {{0, 0, 100, 20}, 5, 0, {0, 0, 0, 20}},        // a maximum of 0 is empty
        {{0, 0, 100, 20}, 500, 100, {0, 0, 100, 20}},  // never past the end
    };
    for (const Case &c : cases) {
        const FrameId f = Bar(0, c.rect, c.current, c.maximum);
        Update();
        const HGrModel *models = nullptr;
        // One model is expected even for the empty bar, where it has no width.
        ASSERT_EQ(FrameContentGetModels(f, CTL_LAYER_BOX, &models), 1u);
        const FrameRect got = PlacedBounds(models[0]);
        EXPECT_NEAR(got.x0, c.fill.x0, 0.01f) << c.current;
        EXPECT_NEAR(got.y0, c.fill.y0, 0.01f) << c.current;
        EXPECT_NEAR(got.x1, c.fill.x1, 0.01f) << c.current;
        EXPECT_NEAR(got.y1, c.fill.y1, 0.01f) << c.current;
        FrameDestroy(f);
    }
}

// Whole percent are cut, not rounded up, and percent wins when both style bits are set. In the
// last case 3000000000 * 100 does not fit in 32 bits, so a narrow product would give a wrong
// label.
TEST_F(CtlProgressTest, AutomaticLabelsSurviveAZeroMaximumAndLargeValues) {
    struct Case {
        uint32_t styles;
        uint32_t current;
        uint32_t maximum;
        const char *label;
    };
    const Case cases[] = {
        {CTL_PROGRESS_STYLE_PERCENT, 1, 3, "33%"},
        {CTL_PROGRESS_STYLE_FRACTION, 1, 3, "1 / 3"},
        {CTL_PROGRESS_AUTO_TEXT_STYLE_MASK, 1, 2, "50%"},
        {CTL_PROGRESS_STYLE_PERCENT, 7, 0, "0%"},
        {CTL_PROGRESS_STYLE_PERCENT, 3000000000u, 4000000000u, "75%"},
    };
    for (const Case &c : cases) {
        const FrameId f = SkinnedBar(c.styles, {0, 0, 200, 40}, c.current, c.maximum);
        // Drops what earlier cases or the setup recorded, so that the last entry comes from this
        // paint.
        labels.clear();
        Update();
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.back(), c.label);
        EXPECT_EQ(Quads(f, CTL_LAYER_TEXT).size(), 1u) << c.label;
        FrameDestroy(f);
    }
}

// A bar exactly as high as the font keeps its label and one at 0.8 of it does not. The 30 x 200
// bar has height to spare but is vertical, which alone rules the label out.
TEST_F(CtlProgressTest, LabelIsLeftOutOfLowAndVerticalBars) {
    const float font = FrameGetFontHeight(parent);
    struct Case {
        FrameRect rect;
        size_t texts;
    };
    const Case cases[] = {
        {{0, 0, 200, font}, 1},
        {{0, 0, 200, 0.8f * font}, 0},
        {{0, 0, 30, 200}, 0},
    };
    for (const Case &c : cases) {
        const FrameId f = Bar(CTL_PROGRESS_STYLE_PERCENT, c.rect, 1, 2);
        Update();
        EXPECT_EQ(Quads(f, CTL_LAYER_TEXT).size(), c.texts) << c.rect.y1;
        FrameDestroy(f);
    }
}

TEST_F(CtlProgressTest, CodedLabelDecodesOnceAndNullClearsIt) {
    const FrameId f = Bar(0, {0, 0, 200, 40}, 1, 2);
    const std::u16string coded = TextEncodeId(3);
    // Counted relative to this value, because other decodes may already be waiting.
    const uint32_t pending = FrameGetPendingTextDecodes();
    CtlSendMsg76Arg(f, coded.c_str());
    EXPECT_EQ(FrameGetPendingTextDecodes(), pending + 1);
    CtlSendMsg76Arg(f, coded.c_str());  // the same string asks for nothing
    EXPECT_EQ(FrameGetPendingTextDecodes(), pending + 1);
    Decoded(f, 0, u"Loading");
    Update();
    EXPECT_EQ(Quads(f, CTL_LAYER_TEXT).size(), 1u);
    CtlSendMsg76Arg(f, nullptr);
    Update();
    EXPECT_TRUE(Quads(f, CTL_LAYER_TEXT).empty());
    const FrameId autoBar = Bar(CTL_PROGRESS_STYLE_PERCENT, {0, 0, 200, 40}, 1, 2);
    // A bar that writes its own text refuses a label; the assertion text must name the style mask.
    EXPECT_DEATH(CtlSendMsg76Arg(autoBar, coded.c_str()), "CTL_PROGRESS_AUTO_TEXT_STYLE_MASK");
}

// At 10 per second, 0.25 s makes 2.5 steps. The half step is kept for the next tick, so 0.5 s
// gives 5, and a falling bar reads 98 rather than 97 after the first tick.
TEST_F(CtlProgressTest, MovementRunsInWholeStepsToEitherEndAndReportsOnce) {
    struct Case {
        float speed;
        uint32_t start;
        uint32_t end;
    };
    const Case cases[] = {{10, 0, 100}, {-10, 100, 0}};
    for (const Case &c : cases) {
        const FrameId f = Bar(0, {0, 0, 100, 20}, c.start, 100);
        CtlProgressSetSpeed(f, c.speed);
        Tick(0.25f);
        EXPECT_EQ(Current(f), c.speed > 0 ? 2u : 98u);  // 2.5 steps: two so far
        Tick(0.25f);
        EXPECT_EQ(Current(f), c.speed > 0 ? 5u : 95u);
        // 19 ticks of 0.5 s after the first 0.5 s make 10 s, just enough for 100 steps.
        for (int i = 0; i < 19; ++i)
            Tick(0.5f);
        EXPECT_EQ(Current(f), c.end);
        EXPECT_EQ(TakeCodes(), std::vector<int32_t>{CTL_PROGRESS_NOTIFY_DONE}) << c.speed;
        // The codes were taken above, so a second report from a finished movement would show here.
        Tick(1.0f);
        EXPECT_TRUE(Codes().empty());
        FrameDestroy(f);
    }
}

// 50 percent of 7 is 3.5 and becomes 3, while the maximum stays 7.
TEST_F(CtlProgressTest, PercentAndMaximumSetTheValueInWholeUnits) {
    const FrameId f = Bar(0, {0, 0, 100, 20}, 0, 7);
    CtlSendMsg75Arg(f, 50);
    EXPECT_EQ(Current(f), 3u);
    EXPECT_EQ(CtlProgressGetMax(f), 7u);
    CtlSendMsg74Arg(f, 4000000000u);
    CtlSendMsg75Arg(f, 100);  // 64-bit product: no wrap
    EXPECT_EQ(Current(f), 4000000000u);
}

}  // namespace
