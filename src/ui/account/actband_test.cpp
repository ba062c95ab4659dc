/*
 * Checks the band in two parts: the functions that turn style bits into art and colours, called
 * directly, and the rectangle that a painted frame ends up with.
 */
#include "ui/account/actband.h"

#include <gtest/gtest.h>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"

namespace {

TEST(ActBandTest, StyleBitsChooseTheArtAndTheColourRow) {
    struct Case {
        uint32_t styles;
        uint32_t row;
        uint32_t art;
        float hue, saturation;
    };
    // The first six cases reach the six table rows; 12 and 13 set both tint bits.
    const Case cases[] = {
        {0, 0, ACT_BAND_ART, 0.0f, 1.0f},       {4, 1, ACT_BAND_ART, -3.0f, 1.0f},
        {8, 2, ACT_BAND_ART, -1.6f, 0.46f},     {1, 3, ACT_BAND_ART_ALT, 0.0f, 1.0f},
        {5, 4, ACT_BAND_ART_ALT, -3.0f, 1.0f},  {9, 5, ACT_BAND_ART_ALT, -2.5f, 1.0f},
        {12, 1, ACT_BAND_ART, -3.0f, 1.0f},     {13, 4, ACT_BAND_ART_ALT, -3.0f, 1.0f},  // bit 2 wins over bit 3
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.styles);
        EXPECT_EQ(AcctPanelBackgroundRow(c.styles), c.row);
        EXPECT_EQ(AcctPanelBackgroundArt(c.styles), c.art);
        EXPECT_FLOAT_EQ(AcctPanelBackgroundAdjust(c.styles).hueAngle, c.hue);
        EXPECT_FLOAT_EQ(AcctPanelBackgroundAdjust(c.styles).saturation, c.saturation);
    }
}

class ActBandFrameTest : public CtlTest {};

TEST_F(ActBandFrameTest, TheBandRunsAlongTheTopShortOfTheRightEdge) {
    // The page's own procedure only passes messages on, so the quad found below comes from the
    // pushed class.
    const FrameId page = Make(
        [](const FrameMsgHdr *hdr, const void *msg, void *out) { return FrameDefProc(hdr, msg, out); }, 0,
        {0, 0, 500, 450});
    // 9 is the alternative art with the muted colours.
    FramePushClass(page, AcctPanelBackgroundProc, 9);
    Update();
    const std::vector<FrameRect> quads = Quads(page, ACT_BAND_LAYER);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].x0, 0);
    EXPECT_FLOAT_EQ(quads[0].x1, 500 - ACT_BAND_RIGHT_MARGIN);
    EXPECT_FLOAT_EQ(quads[0].y1, 450);
    // 450 - 380 leaves the lower edge at 70, since y grows upwards.
    EXPECT_FLOAT_EQ(quads[0].y0, 450 - ACT_BAND_HEIGHT);
}

}  // namespace
