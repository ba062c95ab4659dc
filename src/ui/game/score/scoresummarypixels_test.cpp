// The score summary banner on the OpenGL back-end: each team line draws its
// text in its team's text colour (lightened, so compared by hue) inside its
// own half and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "char/cli/charclirelay.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "ui/game/score/scoresummary.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF000000;

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

// Bright pixels of the colour's hue inside a frame rectangle (frame y up):
// the text is drawn lightened and blended at its edges, so each pixel is
// compared with the colour scaled to the same brightest channel.
uint32_t CountHue(const FrameRect &r, uint32_t argb) {
    const uint32_t top = std::max({Channel(argb, 0), Channel(argb, 8), Channel(argb, 16)});
    uint32_t n = 0;
    for (int y = int(r.y0); y < int(r.y1); ++y)
        for (int x = int(r.x0); x < int(r.x1); ++x) {
            const uint32_t got = UiPixelTestBase::At(x, int(UI_PIXEL_TEST_HEIGHT) - 1 - y);
            const uint32_t bright = std::max({Channel(got, 0), Channel(got, 8), Channel(got, 16)});
            if (bright < 0xC0 || !top)
                continue;
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near && std::abs(int(Channel(got, shift) * top) - int(Channel(argb, shift) * bright)) <=
                                   int(0x18 * top);
            n += near;
        }
    return n;
}

using ScoreSummaryPixelTest = UiPixelTestBase;

TEST_F(ScoreSummaryPixelTest, EachTeamLineDrawsInItsTeamTextColourInItsOwnHalf) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const std::u16string text = u"MMMMMMMM";
    std::u16string line1, line2;
    FrameId banner = 0;
    std::u16string sample;
    InContext([&] { sample = TextEncode(8, TEXT_PARAM_STR1, text.c_str(), TEXT_PARAM_NONE); });
    ASSERT_NO_FATAL_FAILURE(WaitForStrings(sample.c_str()));
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        line1 = TextEncode(8, TEXT_PARAM_STR1, text.c_str(), TEXT_PARAM_NONE);
        line2 = TextEncode(8, TEXT_PARAM_STR1, text.c_str(), TEXT_PARAM_NONE);
        const UiRecord158 teams{1, line1.c_str(), 2, line2.c_str(), 0};
        banner = FrameCreate(FrameGetRoot(), 0x100, 1, ScoreSummaryProc, reinterpret_cast<uintptr_t>(&teams), nullptr);
        m_made.push_back(banner);
        FrameSetRect(banner, {112, 500}, {800, 60});
    });
    ASSERT_TRUE(banner);
    Render();
    FrameRect one{}, two{};
    InContext([&] {
        one = FrameGetFrameRect(FrameGetChild(banner, SCORE_SUMMARY_CHILD_TEAM1));
        two = FrameGetFrameRect(FrameGetChild(banner, SCORE_SUMMARY_CHILD_TEAM2));
    });
    const uint32_t colour1 = ConstColorGetTeamTextColor(1), colour2 = ConstColorGetTeamTextColor(2);
    ASSERT_NE(colour1 & 0xFFFFFF, colour2 & 0xFFFFFF);
    EXPECT_GT(CountHue(one, colour1), 20u);
    EXPECT_GT(CountHue(two, colour2), 20u);
    EXPECT_EQ(CountHue(one, colour2), 0u);
    EXPECT_EQ(CountHue(two, colour1), 0u);
}

}  // namespace
