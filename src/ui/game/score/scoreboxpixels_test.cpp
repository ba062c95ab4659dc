// A score box on the OpenGL back-end: its title and bottom line draw in the
// colours the record gives them, each inside the rectangle the box's layout
// gave it, the bottom line above the title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "mission/msnscore.h"
#include "ui/game/score/scorebox.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF000000;
// Red and green differ by 0xFF - 0x20 = 223 in these two, far more than the tolerance of 3 in
// CountColour, so a pixel cannot count for both.
constexpr uint32_t TITLE = 0xFFFF2020, BOTTOM = 0xFF20FF20;
// ScoreBoxIconImage gives -1 for 12, so no icon is drawn among the pixels counted.
constexpr uint32_t NO_ICON = 12;

// Counts the pixels of a frame rectangle that match a colour within 3 steps in each of blue, green
// and red; the alpha byte is not compared.
uint32_t CountColour(const FrameRect &r, uint32_t argb) {
    uint32_t n = 0;
    for (int y = int(r.y0); y < int(r.y1); ++y)
        for (int x = int(r.x0); x < int(r.x1); ++x) {
            // Frame rectangles have y running up while the rows read here run down, so row y is
            // read at height - 1 - y.
            const uint32_t got = UiPixelTestBase::At(x, int(UI_PIXEL_TEST_HEIGHT) - 1 - y);
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
            n += near;
        }
    return n;
}

using ScoreBoxPixelTest = UiPixelTestBase;

TEST_F(ScoreBoxPixelTest, TitleAndBottomLineDrawInTheirRecordColoursWhereTheyAreLaidOut) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const std::u16string text = u"MMMMMM";
    std::u16string title, bottom;
    FrameId box = 0;
    std::u16string sample;
    InContext([&] { sample = TextEncode(8, TEXT_PARAM_STR1, text.c_str(), TEXT_PARAM_NONE); });
    // Waits for the coded text to resolve first; otherwise the render could happen before there
    // are letters to count.
    ASSERT_NO_FATAL_FAILURE(WaitForStrings(sample.c_str()));
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        title = TextEncode(8, TEXT_PARAM_STR1, text.c_str(), TEXT_PARAM_NONE);
        bottom = TextEncode(8, TEXT_PARAM_STR1, text.c_str(), TEXT_PARAM_NONE);
        // The entry and the set live only inside this lambda, which is enough for the FrameCreate
        // call they are passed to. The strings are declared outside and last for the whole test.
        const MissionCliScoreEntry entry{0, 0, bottom.c_str(), BOTTOM, title.c_str(), TITLE, NO_ICON, 0, 0};
        const MissionCliScoreSet set{0, &entry};
        box = FrameCreate(FrameGetRoot(), 0x100, 1, ScoreBoxProc, reinterpret_cast<uintptr_t>(&set), nullptr);
        m_made.push_back(box);
        FrameSetRect(box, {400, 400}, {SCORE_BOX_SLOT_W, SCORE_BOX_SLOT_H});
    });
    ASSERT_TRUE(box);
    Render();
    FrameRect t{}, b{}, all{};
    InContext([&] {
        t = FrameGetFrameRect(FrameGetChild(box, SCORE_BOX_CHILD_TITLE));
        b = FrameGetFrameRect(FrameGetChild(box, SCORE_BOX_CHILD_BOTTOM));
        all = FrameGetFrameRect(box);
    });
    // With y running up, a bottom line above the title has its lower edge at or over the title's
    // upper edge.
    EXPECT_GE(b.y0, t.y1);
    EXPECT_GT(CountColour(t, TITLE), 10u);
    EXPECT_GT(CountColour(b, BOTTOM), 10u);
    EXPECT_EQ(CountColour(t, BOTTOM), 0u);
    EXPECT_EQ(CountColour(b, TITLE), 0u);
    // Nothing of either colour outside the box.
    const FrameRect below{all.x0, all.y0 - 40, all.x1, all.y0};
    EXPECT_EQ(CountColour(below, TITLE) + CountColour(below, BOTTOM), 0u);
}

}  // namespace
