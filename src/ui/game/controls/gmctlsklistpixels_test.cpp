// The skill list's menu icon drawn by the running frame system into the
// OpenGL device from the packed art, read back and probed where the icon's
// cells are of one colour.
#include <gtest/gtest.h>

#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/game/controls/gmctlsklistmenu.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t BACKGROUND = 0xFF000000;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((argb >> shift) & 0xFF), 3)
            << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmCtlSkListMenuPixelTest : public UiPixelTestBase {};

TEST_F(GmCtlSkListMenuPixelTest, TheIconShowsItsImageEnabledAndDisabled) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // Icons 3 (the elite sort) and 5 (the attribute sort), one of them
    // disabled: icon 3 draws image 9 enabled, image 6 disabled.
    static const uint32_t s_icons[] = {3, 3, 5};
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        for (uint32_t i = 0; i < std::size(s_icons); ++i) {
            const FrameId icon = FrameCreate(FrameGetRoot(), 0, int32_t(i), GmCtlSkListMenuIconProc,
                                             reinterpret_cast<uintptr_t>(&s_icons[i]), nullptr);
            m_made.push_back(icon);
            FrameSetRect(icon, {100.0f + 40 * float(i), 300}, {24, 24});
            if (i == 1)
                FrameEnable(icon, 0);
        }
    });
    Render();
    const uint32_t expected[] = {DataShellSkListIconColour(9), DataShellSkListIconColour(6),
                                 DataShellSkListIconColour(18)};
    for (uint32_t i = 0; i < std::size(s_icons); ++i) {
        const float x = 112.0f + 40 * float(i), y = 312;
        const std::string what = "icon " + std::to_string(i);
        ExpectPixel(x, y, expected[i], what);
        ExpectPixel(x - 8, y + 8, expected[i], what + ", off centre");
        ExpectPixel(x + 16, y, BACKGROUND, what + ", right of it");
    }
}

}  // namespace
