// Hints drawn by the running frame system into the OpenGL device and read
// back: the picture a hint carries beside its (empty) text, on the side
// towards the screen's middle, over the hint skin's panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "char/cli/charclirelay.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/game/chat/gmhint.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t CLEAR = 0xFF000000;
constexpr uint32_t HINT_PANEL_ART = 151817;

// Compares red, green and blue with a tolerance of 3 steps each and ignores alpha. Frame y grows
// upward while the read-back counts rows from the top, so y = 0 asks for row SCREEN_H - 1.
void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmHintPixelTest : public UiPixelTestBase {
protected:
    // Makes a hint directly under the root. No queue shows it, so its opacity is set by hand and
    // its 3000 ms never start to run.
    FrameId Make(int32_t code, FramePoint at) {
        FrameId hint = 0;
        InContext([&] {
            FrameSetClearColor(CLEAR);
            const UiHint record{uintptr_t(code), nullptr, DATA_SHELL_HINT_PICTURE_FILE, 3000, GM_HINT_KIND_DEFAULT};
            hint = FrameCreate(FrameGetRoot(), 0, code, GmHintProc, reinterpret_cast<uintptr_t>(&record), nullptr);
            m_made.push_back(hint);
            FrameSetRect(hint, at, {300, 140});
            FrameSetOpacity(hint, 1);  // as after its fade-in
        });
        return hint;
    }
    FrameRect Client(FrameId frame) {
        FrameRect r{};
        InContext([&] { r = FrameGetClientRect(frame); });
        return r;
    }
};

TEST_F(GmHintPixelTest, ThePictureStandsOnTheSideTowardsTheMiddleOverThePanel) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // At a width of 300 the centres lie at 60 + 150 = 210 and 660 + 150 = 810, one in each half of
    // the screen.
    const FrameId left = Make(1, {60, 400});
    const FrameId right = Make(2, {660, 200});
    ASSERT_TRUE(left && right);
    Render();
    Render();  // the placement seen on the first layout flips the right one

    // Blended over black because CLEAR, the colour behind the hints, is black.
    const uint32_t panel = UiPixelArtOverBlack(HINT_PANEL_ART, 0.5f, 0.5f);
    // Half of 96: a probe 48 in from both edges hits the middle of the picture.
    const float half = GM_HINT_PICTURE_SIDE / 2;
    const FrameRect l = Client(left), r = Client(right);
    ExpectPixel(l.x0 + half, l.y1 - half, DATA_SHELL_HINT_PICTURE_COLOUR, "left hint's picture");
    ExpectPixel(l.x1 - 20, l.y1 - half, panel, "right of the left hint's picture");
    ExpectPixel(r.x1 - half, r.y1 - half, DATA_SHELL_HINT_PICTURE_COLOUR, "right hint's picture");
    ExpectPixel(r.x0 + 20, r.y1 - half, panel, "left of the right hint's picture");
    // Outside the frame the clear colour must remain, which shows that the panel belongs to the
    // hint.
    ExpectPixel(l.x0 - 40, l.y1 - half, CLEAR, "beside the left hint");
}

}  // namespace
