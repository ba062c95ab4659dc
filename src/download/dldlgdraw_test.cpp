#include "download/dldlgdraw.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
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

// Each character names the colour expected at that pixel; '.' is the
// untouched background.
void ExpectMap(const Canvas &c, const std::vector<std::string> &rows, const std::map<char, uint32_t> &colors,
               const char *what) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            EXPECT_EQ(c.At(int32_t(x), int32_t(y)), colors.at(rows[y][x])) << what << " at " << x << "," << y;
}

TEST(DownloadDlgDraw, BevelBandsShadowAndUntouchedCorners) {
    const std::map<char, uint32_t> colors = {
        {'.', 0x111111}, {'L', 0xC0C0C0}, {'F', 0x808080}, {'D', 0x404040}, {'S', 0x202020}, {'d', 0x404040}};
    struct Case {
        int32_t w, h, light, dark, lightDelta;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // Raised: light 1, dark 2; the bottom-left pixel is left alone.
        {6, 5, 1, 2, 64, {"LLLLDS", "LFFFDS", "LFFFDS", "LDDDDS", ".SSSSS"}},
        // Two-pixel light bands leave the right band's first row alone.
        {6, 6, 2, 2, 64, {"LLLL..", "LLLLDS", "LLFFDS", "LLFFDS", "LLDDDS", "..SSSS"}},
        // One-pixel bands, no shadow.
        {4, 3, 1, 1, -64, {"DDDD", "DFFD", "DDDD"}},
    };
    for (const Case &c : cases) {
        Canvas canvas(c.w, c.h, 0x11);
        DownloadDlgBevel(canvas.surface, {0, 0, c.w, c.h}, 0xFF808080, c.light, c.dark, c.lightDelta, -64);
        std::map<char, uint32_t> map = colors;
        if (c.lightDelta < 0)
            map['L'] = 0x404040;
        ExpectMap(canvas, c.rows, map, "bevel");
    }
    // Deltas clamp per channel, and the face's alpha blends every band.
    Canvas clamp(4, 4, 0);
    DownloadDlgBevel(clamp.surface, {0, 0, 4, 4}, 0x80F01008, 1, 1, 64, -64);
    EXPECT_EQ(clamp.At(0, 0), 0x802824u);  // light (255, 80, 72) at half strength
    EXPECT_EQ(clamp.At(3, 3), 0x580000u);  // dark (176, 0, 0) at half strength
}

TEST(DownloadDlgDraw, ButtonFaceStatesAndFocusDots) {
    Canvas tiny(4, 4, 0x11);
    EXPECT_FALSE(DownloadDlgButtonFace(tiny.surface, {0, 0, 1, 4}, 0xFF808080, 0));
    EXPECT_EQ(tiny.At(0, 0), 0x111111u);

    struct Case {
        uint32_t flags;
        uint32_t corner, inner, lastInner;
    };
    const Case cases[] = {
        {0, 0xC0C0C0, 0x808080, 0x404040},                                 // raised
        {DLGCTL_HIGHLIGHT, 0x000000, 0xC0C0C0, 0x202020},                   // framed, bevel inset
        {DLGCTL_PRESSED, 0x404040, 0x404040, 0x404040},                     // sunken, two-pixel bands
        {DLGCTL_PRESSED | DLGCTL_HIGHLIGHT, 0x000000, 0x404040, 0x404040},  // sunken, one-pixel bands
    };
    for (const Case &c : cases) {
        Canvas canvas(8, 8, 0x11);
        EXPECT_TRUE(DownloadDlgButtonFace(canvas.surface, {0, 0, 8, 8}, 0xFF808080, c.flags));
        EXPECT_EQ(canvas.At(0, 0), c.corner) << c.flags;
        EXPECT_EQ(canvas.At(1, 1), c.inner) << c.flags;
        EXPECT_EQ(canvas.At(6, 6), c.lastInner) << c.flags;
    }

    Canvas dots(7, 5, 0x11);
    DownloadDlgFocusDots(dots.surface, {0, 0, 7, 5});
    ExpectMap(dots, {".X.X.X.", "X.....X", ".......", "X.....X", ".X.X.X."}, {{'.', 0x111111}, {'X', 0}}, "dots");
}

TEST(DownloadDlgDraw, ShineBrightensOnlyTheGreysInsideItsBand) {
    Canvas canvas(64, 64, 0x50);
    canvas.bits[(size_t(36) * 64 + 0) * 3] = 0x80;  // one channel above the high colour at x + y = 36
    DownloadDlgShine(canvas.surface, {0, 0, 64, 64}, 0, 0xFFE0E0E0, 0xFF6A6A6A, 0xFF404040);
    EXPECT_EQ(canvas.At(0, 0), 0x505050u);  // position 0 draws nothing
    DownloadDlgShine(canvas.surface, {0, 0, 64, 64}, 100, 0xFFE0E0E0, 0xFF6A6A6A, 0xFF404040);
    const struct {
        int32_t x, y;
        uint32_t color;
    } cases[] = {
        {36, 0, 0xC6C6C6},   // the band's peak: the full (peak - high)
        {20, 16, 0xC6C6C6},  // the same diagonal
        {0, 0, 0x828282},    // 36 from the peak: 118 * 27 / 63
        {50, 49, 0x505050},  // the band's far edge adds nothing
        {60, 40, 0x505050},  // past the position
        {0, 36, 0x505080},   // a pixel outside the colour range stays
    };
    for (const auto &c : cases)
        EXPECT_EQ(canvas.At(c.x, c.y), c.color) << c.x << "," << c.y;
}

}  // namespace
