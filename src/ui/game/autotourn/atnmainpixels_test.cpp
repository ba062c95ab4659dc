// The tournament window without tournaments drawn into the OpenGL device and
// read back: the empty list wears the panel skin's middle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/autotourn/atncontext.h"
#include "ui/game/autotourn/atnmain.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t PAGE = 0xFF402010;

// Compares the three low bytes, each within 3, and ignores the top one. Against 0x402010, a pixel
// 0x43200D passes and 0x442010 fails.
void ExpectPixel(float x, float y, uint32_t want, const std::string &what) {
    // Frame y and the rows of At() count from opposite edges, so y = 0 reads row H - 1.
    const uint32_t got = UiPixelTestBase::At(int(x), H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
}

class AtnMainPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        // A run that stops at the StartGl() check has made no context to destroy.
        if (AtnContextExists())
            AtnContextDestroy();
    }
};

TEST_F(AtnMainPixelTest, AnEmptyListShowsThePanel) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // Declared outside the lambdas because the later steps need the same frame.
    FrameId window = 0;
    InContext([&] {
        FrameSetClearColor(PAGE);
        AtnContextCreate();
        window = FrameCreate(FrameGetRoot(), 0, 9, AtnMainProc, 0, nullptr);
        m_made.push_back(window);
        FrameSetRect(window, {100, 100}, {500, 500});
    });
    ASSERT_TRUE(window);
    Render();
    FrameRect view{};
    InContext([&] {
        const FrameId list = FrameGetChild(FrameGetChild(window, ATN_MAIN_CHILD_LIST), ATN_LIST_CHILD_LIST);
        view = FrameGetFrameRect(FrameGetChild(list, ATN_TLIST_CHILD_VIEW));
    });
    // The middle of a collapsed view would say nothing about the panel, so the size is checked
    // before the pixel.
    ASSERT_GT(view.y1 - view.y0, 100);
    const uint32_t panel = UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_MIDDLE);
    ExpectPixel((view.x0 + view.x1) / 2, (view.y0 + view.y1) / 2, panel, "the empty list");
    // x = 90 lies 10 short of the window's left edge at 100, so the clear color has to show there.
    ExpectPixel(90, 300, PAGE, "left of the window");
}

}  // namespace
