/*
 * Drives the slider through simulated mouse, key, timer and direct messages, then checks its
 * value, its thumb translation and the notices its parent received. Notices are pairs of code and
 * value, where 6 is press, 7 change and 8 release. Slider makes and paints a control, and most
 * distances are chosen for a 100-unit track so that positions read as percentages.
 */
#include "engine/controls/ctlslider.h"

#include <cmath>
#include <utility>

#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/gr/grmodel.h"

namespace {

class CtlSliderTest : public CtlTest {
protected:
    // Default metrics: a thumb 8 wide, so a 108-wide slider has a 100-unit
    // track.
    FrameId Slider(int32_t min, int32_t max, uint32_t styles = 0, FrameRect rect = {0, 0, 108, 16}) {
        // The slider copies the bounds while it is created, so a later call may overwrite this
        // member.
        range = {min, max};
        const FrameId f = Make(CtlSliderProc, styles, rect, reinterpret_cast<uintptr_t>(&range));
        // Track size and thumb model are set only by painting; without this, mouse points would
        // all map to fraction 0.
        Update();
        return f;
    }
    static int32_t Value(FrameId f) { return int32_t(CtlSendMsgGetWord(f, CTL_SLIDER_MSG_GET_VALUE)); }
    // Where the thumb stands: its translation along x and y.
    static FramePoint Thumb(FrameId f) {
        // The thumb must be the layer's single model. It is drawn at the start, so its translation
        // is the distance travelled, not its position in the frame.
        const HGrModel *models = nullptr;
        EXPECT_EQ(FrameContentGetModels(f, CTL_LAYER_IMAGE, &models), 1u);
        const GrMatrix *m = IGrModelGetWorldTransform(IGrModelFromHandle(models[0]), 0);
        return {m->m[0][3], m->m[1][3]};
    }
    CtlSliderRange range{};
};

TEST_F(CtlSliderTest, TrackAndThumbAreDrawnAcrossTheMiddleOfEitherOrientation) {
    struct Case {
        uint32_t styles;
        FrameRect rect;
        FrameRect track;
        FrameRect thumb;
    };
    // Both frames are 20 across, with the centre at 10: the track of 4 spans 8 to 12, the 16-high
    // thumb 2 to 18 and the 8-wide thumb of the vertical case 6 to 14.
    const Case cases[] = {
        {0, {0, 0, 108, 20}, {0, 8, 108, 12}, {0, 2, 8, 18}},
        {CTL_SLIDER_STYLE_VERTICAL, {0, 0, 20, 116}, {8, 0, 12, 116}, {6, 0, 14, 16}},
    };
    for (const Case &c : cases) {
        const FrameId f = Slider(0, 10, c.styles, c.rect);
        const std::vector<FrameRect> track = Quads(f, CTL_LAYER_BOX);
        const std::vector<FrameRect> thumb = Quads(f, CTL_LAYER_IMAGE);
        ASSERT_EQ(track.size(), 1u);
        ASSERT_EQ(thumb.size(), 1u);
        for (const auto &[got, want] : {std::pair{track[0], c.track}, std::pair{thumb[0], c.thumb}}) {
            EXPECT_FLOAT_EQ(got.x0, want.x0) << c.styles;
            EXPECT_FLOAT_EQ(got.y0, want.y0) << c.styles;
            EXPECT_FLOAT_EQ(got.x1, want.x1) << c.styles;
            EXPECT_FLOAT_EQ(got.y1, want.y1) << c.styles;
        }
        FrameDestroy(f);
    }
}

TEST_F(CtlSliderTest, DraggingNotifiesWholeStepChangesAndReleaseSnaps) {
    const FrameId f = Slider(0, 10);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {4, 8}, f, 1);  // on the thumb's centre
    // The first three points round to step 4 and 51 rounds to 5, so four moves send two change
    // notices.
    for (float x : {45.0f, 47.0f, 48.0f, 51.0f})       // fractions .41 .43 .44 .47
        Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, {x, 8}, f, 1);
    EXPECT_EQ(Value(f), 5);
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, {48, 8}, f, 1);
    EXPECT_EQ(Value(f), 4);
    EXPECT_FLOAT_EQ(Thumb(f).x, 40);  // 0.44 shows on step 4
    Mouse(f, FRAME_MSG_MOUSE_UP, 0, {48, 8}, f);
    // The move back to 48 adds the third change. Snapping from 0.44 to 0.4 on release adds none,
    // and the thumb stays at 40 because it already stood on the whole step.
    EXPECT_EQ(TakeNotices(), (Notices{{6, 0}, {7, 4}, {7, 5}, {7, 4}, {8, 4}}));
    EXPECT_EQ(Value(f), 4);
    EXPECT_FLOAT_EQ(Thumb(f).x, 40);
}

TEST_F(CtlSliderTest, PressBesideTheThumbStepsAtOnceThenRepeatsUntilThePoint) {
    const FrameId f = Slider(0, 10);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {64, 8}, f, 1);  // fraction 0.6
    EXPECT_EQ(Value(f), 1);
    FrameTimersAdvance(0.2f);
    EXPECT_EQ(Value(f), 1);  // the first wait is 0.25 s
    FrameTimersAdvance(0.05f);
    EXPECT_EQ(Value(f), 2);
    // Four of these advances take the value from 2 to 6; the other six show that the repeat has
    // stopped, since 0.7 would be farther from the target.
    for (int i = 0; i < 10; ++i)
        FrameTimersAdvance(0.1f);  // then one step each 1/range s
    EXPECT_EQ(Value(f), 6);
    Mouse(f, FRAME_MSG_MOUSE_UP, 0, {64, 8}, f);
    EXPECT_EQ(TakeNotices(), (Notices{{6, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}, {8, 6}}));
    EXPECT_FLOAT_EQ(Thumb(f).x, 60);
}

TEST_F(CtlSliderTest, ValueMessageAndKeysMoveTheThumbOnlyKeysNotify) {
    const FrameId f = Slider(-5, 5, CTL_SLIDER_STYLE_VERTICAL, {0, 0, 16, 116});
    // Message 71 sets the value. 2 lies 7 steps above -5, hence the offset of 70 below.
    CtlSendMsg71Arg(f, uintptr_t(2));
    EXPECT_EQ(Value(f), 2);
    EXPECT_FLOAT_EQ(Thumb(f).y, 70);  // step 7 of 10 on a 100-unit track
    EXPECT_FLOAT_EQ(Thumb(f).x, 0);
    EXPECT_TRUE(TakeNotices().empty());
    Key(f, FRAME_MSG_KEY_DOWN, CTL_KEY_UP);
    Key(f, FRAME_MSG_KEY_DOWN, CTL_KEY_UP);
    Key(f, FRAME_MSG_KEY_DOWN, CTL_KEY_RIGHT);
    EXPECT_EQ(Value(f), 1);
    EXPECT_EQ(TakeNotices(), (Notices{{7, 1}, {7, 0}, {7, 1}}));
    // The death test runs its statement in a child process, so the failed assertion does not end
    // this one.
    EXPECT_DEATH(CtlSendMsg71Arg(f, uintptr_t(6)), "value <= m_range.max");
}

TEST_F(CtlSliderTest, EmptyRangeKeepsTheThumbAtTheStart) {
    const FrameId f = Slider(5, 5);
    CtlSendMsg71Arg(f, uintptr_t(5));
    Key(f, FRAME_MSG_KEY_DOWN, CTL_KEY_RIGHT);
    // Takes the stepping path, where an empty range gives no step and starts no timer. The press
    // at 4 further down takes the drag path.
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {100, 8}, f, 1);  // beside the thumb
    FrameTimersAdvance(1.0f);
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, {90, 8}, f, 1);
    Mouse(f, FRAME_MSG_MOUSE_UP, 0, {90, 8}, f);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {4, 8}, f, 1);  // on the thumb, then dragged
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, {90, 8}, f, 1);
    Mouse(f, FRAME_MSG_MOUSE_UP, 0, {90, 8}, f);
    Update();
    EXPECT_EQ(Value(f), 5);
    const FramePoint at = Thumb(f);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    // Both gestures still report press and release with the value 5, but no change.
    EXPECT_EQ(TakeNotices(), (Notices{{6, 0}, {8, 5}, {6, 0}, {8, 5}}));
    EXPECT_EQ(FrameGetPreferredSize(f, 1000, 1000).w, 0);
}

TEST_F(CtlSliderTest, MeasureGrowsWithTheRangeAndRangeChangesKeepTheFraction) {
    struct Case {
        uint32_t styles;
        FrameSize size;
    };
    // Range 20 times half the cross size: 20 * 16 / 2 = 160 wide, and 20 * 8 / 2 = 80 high for the
    // vertical slider.
    const Case cases[] = {{0, {160, 16}}, {CTL_SLIDER_STYLE_VERTICAL, {8, 80}}};
    for (const Case &c : cases) {
        const FrameId f = Slider(0, 20, c.styles);
        const FrameSize size = FrameGetPreferredSize(f, 1000, 1000);
        EXPECT_FLOAT_EQ(size.w, c.size.w) << c.styles;
        EXPECT_FLOAT_EQ(size.h, c.size.h) << c.styles;
        FrameDestroy(f);
    }
    const FrameId f = Slider(0, 10);
    CtlSendMsg71Arg(f, uintptr_t(5));
    const CtlSliderRange wider{0, 100};
    FrameSendMsg(f, CTL_SLIDER_MSG_SET_RANGE, &wider, nullptr);
    EXPECT_EQ(Value(f), 50);
    // The new range takes effect on the value at once, but the thumb is redrawn and placed only by
    // the next paint.
    Update();
    EXPECT_FLOAT_EQ(Thumb(f).x, 50);
}

}  // namespace
