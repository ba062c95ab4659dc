#include "download/dldlgdraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Canvas {
    std::vector<uint8_t> bits;
    DownloadDlgSurface surface;
    Canvas(int32_t w, int32_t h, uint8_t fill) : bits(size_t(w) * h * 3, fill), surface{bits.data(), w, w, h} {}
    uint32_t At(int32_t x, int32_t y) const {
        const uint8_t *p = &bits[(size_t(y) * surface.stride + x) * 3];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
};

TEST(DownloadDlgDraw, BlendRoundsPerChannel) {
    const struct {
        uint32_t color;
        uint8_t before;
        uint8_t blue, green, red;
    } cases[] = {
        {0xFF102030, 200, 0x30, 0x20, 0x10},  // opaque replaces
        {0x00102030, 200, 200, 200, 200},     // clear keeps
        {0x80FF0000, 0, 0, 0, 128},           // (255*128 + 128) / 255
        {0xF0804040, 255, 0x4B, 0x4B, 0x87},  // (0x40*240 + 255*15 + 128) / 255
    };
    for (const auto &c : cases) {
        uint8_t px[3] = {c.before, c.before, c.before};
        DownloadDlgBlend(px, c.color);
        EXPECT_EQ(px[0], c.blue) << std::hex << c.color;
        EXPECT_EQ(px[1], c.green) << std::hex << c.color;
        EXPECT_EQ(px[2], c.red) << std::hex << c.color;
    }
}

TEST(DownloadDlgDraw, PatternBarsAndBordersCoverExactlyTheirPixels) {
    Canvas canvas(16, 6, 0);
    const uint32_t stripes[4] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};
    DownloadDlgPattern(canvas.surface, {1, 0, 16, 2}, stripes, 4);
    for (int32_t x = 1; x < 16; ++x)
        EXPECT_EQ(canvas.At(x, 1), ((x - 1) / 2) % 2 ? 0x7D7D7Du : 0x737373u) << x;
    EXPECT_EQ(canvas.At(0, 0), 0u);

    DownloadDlgBar(canvas.surface, {0, 2, 15, 3}, 0xFFFFFFFF, 2048);  // 15 * 2048 >> 12 = 7
    for (int32_t x = 0; x < 15; ++x)
        EXPECT_EQ(canvas.At(x, 2), x < 7 ? 0xFFFFFFu : 0u) << x;
    DownloadDlgBar(canvas.surface, {0, 3, 16, 4}, 0xFFFFFFFF, 99999);  // capped at the full width
    EXPECT_EQ(canvas.At(15, 3), 0xFFFFFFu);

    Canvas frame(6, 6, 0);
    DownloadDlgBorder(frame.surface, {0, 0, 6, 6}, 2, 0xFF0000FF);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(frame.At(x, y), (x >= 2 && x < 4 && y >= 2 && y < 4) ? 0u : 0xFFu) << x << "," << y;
    // Rectangles past the surface are clipped, not written out of bounds.
    DownloadDlgFill(frame.surface, {-100, -100, 1000, 1000}, 0xFF00FF00);
    EXPECT_EQ(frame.At(5, 5), 0xFF00u);
}

TEST(DownloadDlgDraw, PercentBarFillsInsideItsFrame) {
    const struct {
        uint32_t percent;
        int32_t filledTo;  // first unfilled column of the inner row
    } cases[] = {{0, 2}, {50, 2 + 8}, {100, 18}, {250, 18}};
    for (const auto &c : cases) {
        Canvas canvas(20, 6, 0);
        DownloadDlgPercentBar(canvas.surface, {0, 0, 20, 6}, 0xFF808080, c.percent);
        for (int32_t x = 2; x < 18; ++x)
            EXPECT_EQ(canvas.At(x, 3), x < c.filledTo ? 0x808080u : 0u) << c.percent << " at " << x;
        EXPECT_EQ(canvas.At(19, 3), 0x808080u);  // the frame
    }
}

TEST(DownloadDlgDraw, FocusMovesAmongTabStopsAndTheDefaultButtonKeepsItsHighlight) {
    const uint32_t TEXT = 0, LINK = DLGCTL_TABSTOP | DLGCTL_HOVER, BUTTON = DLGCTL_PUSH | DLGCTL_TABSTOP,
                   DEF = BUTTON | DLGCTL_DEFAULT;
    // No tab stop at all: the default button is still highlighted.
    std::vector<uint32_t> flags = {TEXT, DLGCTL_DEFAULT | DLGCTL_PUSH};
    DownloadDlgFocusMove(&flags, 0);
    EXPECT_EQ(flags[1] & DLGCTL_HIGHLIGHT, DLGCTL_HIGHLIGHT);

    flags = {TEXT, LINK, DEF, BUTTON};
    DownloadDlgFocusMove(&flags, 0);  // initial focus: the first tab stop
    EXPECT_TRUE(flags[1] & DLGCTL_FOCUS);
    EXPECT_TRUE(flags[2] & DLGCTL_HIGHLIGHT);  // a focused link leaves the default highlighted
    DownloadDlgFocusMove(&flags, -1);          // Shift+Tab from the first wraps to the last
    EXPECT_EQ(flags[3] & (DLGCTL_FOCUS | DLGCTL_HIGHLIGHT), DLGCTL_FOCUS | DLGCTL_HIGHLIGHT);
    EXPECT_FALSE(flags[2] & DLGCTL_HIGHLIGHT);  // a focused push button takes it
    EXPECT_FALSE(flags[1] & DLGCTL_FOCUS);
    DownloadDlgFocusMove(&flags, 1);  // Tab from the last wraps to the first
    EXPECT_TRUE(flags[1] & DLGCTL_FOCUS);
    DownloadDlgFocusMove(&flags, 1);
    EXPECT_TRUE(flags[2] & DLGCTL_FOCUS);
    DownloadDlgFocusMove(&flags, -1);
    EXPECT_TRUE(flags[1] & DLGCTL_FOCUS);
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(flags[i] & DLGCTL_FOCUS, i == 1 ? DLGCTL_FOCUS : 0u) << i;
}

}  // namespace

namespace {

TEST(DownloadDlgDraw, Bc1BlocksExpandInFourAndThreeColourModes) {
    // Endpoints white (0xFFFF) and black (0x0000): four colours in thirds.
    const uint8_t four[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0x00, 0x00, 0x00};  // indices 0,1,2,3 then 0s
    uint32_t out[16];
    DownloadDlgExpandBc1(four, out);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFFAAAAAAu);
    EXPECT_EQ(out[3], 0xFF555555u);
    EXPECT_EQ(out[15], 0xFFFFFFFFu);
    // Swapped endpoints: half-way colour and a transparent fourth entry.
    const uint8_t three[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0x00, 0x00, 0x00};
    DownloadDlgExpandBc1(three, out);
    EXPECT_EQ(out[2], 0xFF7F7F7Fu);
    EXPECT_EQ(out[3] >> 24, 0u);
    // Pure red 5 bits widen by repeating their top bits.
    const uint8_t red[8] = {0x00, 0x80, 0x00, 0x00, 0, 0, 0, 0};  // r5 = 16
    DownloadDlgExpandBc1(red, out);
    EXPECT_EQ(out[0], 0xFF840000u);
}

TEST(DownloadDlgDraw, PicturesTileInWholeBlocksAndSkipTransparentPixels) {
    // A 4x4 picture: transparent fourth entry on pixel 3, white elsewhere.
    const uint8_t block[8] = {0x00, 0x00, 0xFF, 0xFF, 0x55, 0x55, 0x55, 0xD5};  // index 1 everywhere, 3 at 15
    Canvas canvas(10, 5, 0x20);
    DownloadDlgPicture(canvas.surface, {0, 0, 10, 5}, block, 4, 4, false);
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(7, 3), 0x202020u);  // transparent texel keeps the pixel
    EXPECT_EQ(canvas.At(6, 2), 0xFFFFFFu);  // second tile
    EXPECT_EQ(canvas.At(8, 0), 0x202020u);  // a block that would not fit is left out
    EXPECT_EQ(canvas.At(0, 4), 0x202020u);
    DownloadDlgPicture(canvas.surface, {0, 0, 4, 4}, block, 4, 4, true);  // white multiplies to itself
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFu);
}

}  // namespace

namespace {

DownloadDlgInput Window() {
    // A text, a hover link (id 1) and a default OK button (id 2).
    DownloadDlgInput in{};
    in.flags = {0, DLGCTL_TABSTOP | DLGCTL_HOVER, DLGCTL_PUSH | DLGCTL_TABSTOP | DLGCTL_DEFAULT};
    in.ids = {0, 1, 2};
    in.rects = {{0, 0, 100, 50}, {0, 50, 100, 60}, {40, 70, 80, 90}};
    DownloadDlgFocusMove(&in.flags, 0);
    return in;
}

TEST(DownloadDlgDraw, EnterPressesTheDefaultButtonWhenAPlainControlHasTheFocus) {
    DownloadDlgInput in = Window();
    ASSERT_TRUE(in.flags[1] & DLGCTL_FOCUS);
    EXPECT_EQ(DownloadDlgKeyDown(&in, DLGKEY_ENTER, false), 0u);
    EXPECT_TRUE(in.flags[2] & DLGCTL_PRESSED);
    DownloadDlgKeyDown(&in, DLGKEY_TAB, false);  // ignored while pressed
    EXPECT_TRUE(in.flags[1] & DLGCTL_FOCUS);
    EXPECT_EQ(DownloadDlgKeyUp(&in, DLGKEY_ENTER), 2u);
    EXPECT_FALSE(in.flags[2] & DLGCTL_PRESSED);
    // Space only presses a focused push button.
    DownloadDlgKeyDown(&in, DLGKEY_SPACE, false);
    EXPECT_EQ(DownloadDlgKeyUp(&in, DLGKEY_SPACE), 0u);
}

TEST(DownloadDlgDraw, ReleasingTheMouseOverAnotherControlRunsNothing) {
    DownloadDlgInput in = Window();
    DownloadDlgMouseDown(&in, 50, 80);
    EXPECT_TRUE(in.flags[2] & DLGCTL_PRESSED);
    EXPECT_EQ(DownloadDlgMouseUp(&in, 50, 55), 0u);
    for (uint32_t f : in.flags)
        EXPECT_FALSE(f & DLGCTL_PRESSED);
    DownloadDlgMouseDown(&in, 50, 80);
    EXPECT_EQ(DownloadDlgMouseUp(&in, 79, 89), 2u);
    DownloadDlgMouseDown(&in, 10, 10);  // passive text: no command
    EXPECT_EQ(DownloadDlgMouseUp(&in, 10, 10), 0u);
}

TEST(DownloadDlgDraw, HoveringMovesTheFocusWhenTheTimerFires) {
    DownloadDlgInput in = Window();
    DownloadDlgKeyDown(&in, DLGKEY_TAB, false);
    ASSERT_TRUE(in.flags[2] & DLGCTL_FOCUS);
    DownloadDlgMouseMove(&in, 50, 80);  // the button does not track hover
    EXPECT_FALSE(in.timer);
    DownloadDlgMouseMove(&in, 5, 55);
    EXPECT_TRUE(in.flags[1] & DLGCTL_HOT);
    EXPECT_TRUE(in.timer);
    DownloadDlgTimer(&in);
    EXPECT_TRUE(in.flags[1] & DLGCTL_FOCUS);
    EXPECT_FALSE(in.flags[2] & DLGCTL_FOCUS);
    DownloadDlgMouseMove(&in, 500, 500);
    EXPECT_FALSE(in.flags[1] & DLGCTL_HOT);
    EXPECT_FALSE(in.timer);
}

}  // namespace
