/*
 * Builds 100 by 60 tips with each combination of colour and close flag under test, and compares
 * their insets and the bounds of the quads in each layer. Quads are read back in client
 * coordinates, so expected positions are frame positions less the left inset 7 and the bottom
 * inset 9. The layer numbers repeat those of the control and have to stay equal to them.
 */
#include "ui/controls/uictltip.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frnonclient.h"

namespace {

constexpr uint32_t LAYER_COLOR = 0, LAYER_ART = 1, LAYER_CLOSE = 2;

// A vector of floats can be compared and printed by the test macros as one value.
std::vector<float> Of(const FrameRect &r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

FrameRect Union(const std::vector<FrameRect> &quads) {
    // Starts from the first quad, since starting from a zero rectangle would stretch the bounds to
    // the origin. No quads give a zero rectangle.
    FrameRect r = quads.empty() ? FrameRect{} : quads.front();
    for (const FrameRect &q : quads)
        r = {std::min(r.x0, q.x0), std::min(r.y0, q.y0), std::max(r.x1, q.x1), std::max(r.y1, q.y1)};
    return r;
}

class UiCtlTipTest : public CtlTest {
protected:
    FrameId Tip(uint32_t classFlags, uint32_t color) {
        const FrameId tip = Make(UiCtlTipProc, 0, {0, 0, 100, 60});
        if (classFlags)
            FramePushClass(tip, UiCtlTipProc, classFlags);
        if (color)
            FrameSendMsg(tip, UI_CTL_TIP_MSG_SET_COLOR, &color, nullptr);
        // Runs after flags and colour are set, so the quads read later reflect both.
        Update();
        return tip;
    }
};

TEST_F(UiCtlTipTest, LayersAndInsetsFollowColourAndCloseBox) {
    struct Case {
        const char *name;
        uint32_t classFlags, color;
        bool colorLayer, closeLayer;
        std::vector<float> insets;
    } cases[] = {
        {"plain", 0, 0, false, false, {7, 9, 7, 9}},
        // A colour without alpha is no colour.
        {"transparent colour", 0, 0x00ff0000, false, false, {7, 9, 7, 9}},
        {"coloured", 0, 0x80ff0000, true, false, {7, 9, 7, 9}},
        {"close box", UI_CTL_TIP_FLAG_CLOSE, 0, false, true, {7, 9, 7, 20}},
        {"coloured with close box", UI_CTL_TIP_FLAG_CLOSE, 0xff00ff00, true, true, {7, 9, 7, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId tip = Tip(c.classFlags, c.color);
        EXPECT_EQ(Of(FrameGetInsets(tip)), c.insets);
        // Content sits in client space, 7 and 9 in from the frame's
        // bottom-left. The border art spans the whole frame; the colour sits
        // two units inside it; the close box is 16 square, 4 from the top
        // right.
        EXPECT_EQ(Of(Union(Quads(tip, LAYER_ART))), (std::vector<float>{-7, -9, 93, 51}));
        // Two units inside the frame, then moved to client space: left 2 - 7 = -5, bottom 2 - 9 =
        // -7, right 98 - 7 = 91, top 58 - 9 = 49.
        const std::vector<FrameRect> color = Quads(tip, LAYER_COLOR);
        if (c.colorLayer)
            EXPECT_EQ(Of(Union(color)), (std::vector<float>{-5, -7, 91, 49}));
        else
            EXPECT_TRUE(color.empty());
        // The button's frame square {80, 40, 96, 56} less 7 and 9 gives {73, 31, 89, 47}. The
        // larger top inset does not move it, as the client origin is at the bottom left.
        const std::vector<FrameRect> close = Quads(tip, LAYER_CLOSE);
        if (c.closeLayer)
            EXPECT_EQ(Of(Union(close)), (std::vector<float>{73, 31, 89, 47}));
        else
            EXPECT_TRUE(close.empty());
        FrameDestroy(tip);
    }
}

}  // namespace
