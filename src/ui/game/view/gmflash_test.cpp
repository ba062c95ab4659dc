/*
 * Steps a flash through its fade by hand and checks its opacity, its end, its replacement by a
 * newer one and the log line for a missing colour.
 */
#include "ui/game/view/gmflash.h"

#include <gtest/gtest.h>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"

namespace {

using GmFlashTest = CtlTest;

TEST_F(GmFlashTest, AFlashStartsAtHalfAndIsGoneAfterAQuarterSecond) {
    const FrameId view = Make(FrameTestBoxProc, 0, {0, 0, 1024, 768});
    const uint32_t red = 0xFFFF0000;
    const FrameId flash = GmOverlayShow(view, &red);
    ASSERT_TRUE(flash);
    EXPECT_FLOAT_EQ(FrameGetOpacity(flash), 0.5f);
    FrameContentUpdate(0.125f);
    // Half of the 0.25 second fade has passed, so 0.5 has fallen to 0.25.
    EXPECT_NEAR(FrameGetOpacity(flash), 0.25f, 1e-5f);
    // A second flash replaces the first.
    const FrameId again = GmOverlayShow(view, &red);
    EXPECT_FALSE(FrameIsValid(flash));
    EXPECT_FLOAT_EQ(FrameGetOpacity(again), 0.5f);
    FrameContentUpdate(0.25f);
    // A further update of zero length, so the finished fade's destroy has taken place before the
    // check.
    FrameContentUpdate(0);
    EXPECT_FALSE(FrameIsValid(again));
    // Without its colour it is logged and shows nothing.
    EXPECT_TRUE(GmOverlayShow(view, nullptr));
    EXPECT_TRUE(text->LogHas("created without a colour"));
}

}  // namespace
