// The observer match list drawn into the OpenGL device and read back: its
// category view wears the panel skin's middle, and the page shows beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/observe/obgamelist.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t PAGE = 0xFF204060;

// Takes y counted from the top and flips it, since OpenGL reads rows from the bottom. The three
// colour channels may each differ by 3 to absorb rounding; the top byte is ignored.
void ExpectPixel(float x, float y, uint32_t want, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
}

class ObGameListPixelTest : public UiPixelTestBase {};

// Draws the list over a page of a known colour, then samples one point inside the category view
// and one beside the list.
TEST_F(ObGameListPixelTest, TheCategoryViewWearsThePanel) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId list = 0;
    InContext([&] {
        FrameSetClearColor(PAGE);
        list = FrameCreate(FrameGetRoot(), 0, 26, ObGameListProc, 0, nullptr);
        m_made.push_back(list);
        FrameSetRect(list, {100, 100}, {400, 500});
    });
    ASSERT_TRUE(list);
    Render();
    FrameRect view{};
    // Reads the view's rectangle back, so the sample point follows the layout instead of fixed
    // numbers.
    InContext([&] { view = FrameGetFrameRect(FrameGetChild(list, OB_LIST_CHILD_VIEW)); });
    // Makes sure the view has real height, so that a point a quarter of the way down lies well
    // inside its edges.
    ASSERT_GT(view.y1 - view.y0, 100);
    const uint32_t panel = UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_MIDDLE);
    const float x = (view.x0 + view.x1) / 2;
    ExpectPixel(x, view.y0 + (view.y1 - view.y0) / 4, panel, "the category view");
    // The list starts at x = 100, so x = 90 must still show the clear colour.
    ExpectPixel(90, 300, PAGE, "left of the list");
}

}  // namespace
