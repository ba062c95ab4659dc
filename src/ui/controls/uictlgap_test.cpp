/*
 * Checks that the gap's preferred size stays zero wide and UI_CTL_GAP_HEIGHT tall, whether the
 * width offered is 0 or 150.
 */
#include "ui/controls/uictlgap.h"

#include <gtest/gtest.h>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"

namespace {

class UiCtlGapTest : public CtlTest {};

TEST_F(UiCtlGapTest, AsksForNoWidthAndAFixedHeight) {
    const FrameId gap = Make(UiCtlGapProc, 0, {0, 0, 100, 20});
    ASSERT_TRUE(gap);
    for (const float width : {0.0f, 150.0f}) {
        const FrameSize size = FrameGetPreferredSize(gap, width, 300);
        EXPECT_FLOAT_EQ(size.w, 0.0f);
        EXPECT_FLOAT_EQ(size.h, UI_CTL_GAP_HEIGHT);
    }
}

}  // namespace
