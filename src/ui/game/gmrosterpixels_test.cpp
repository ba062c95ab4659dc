// The mercenary roster's portrait picker on the OpenGL back-end: the
// selected portrait's border stands outside its rectangle, the others wear
// their frame art inside theirs, and nothing is drawn beyond the row. The
// portraits stand where the icon list put them; the expected colours come
// from the packed art.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/gmroster.h"
#include "ui/game/gmstylistoptions.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t CLEAR = 0xFF000000;

// The frame's y runs upwards, so it is flipped before the pixel is read: y = 0 reads row SCREEN_H
// - 1. Each of the three low colour bytes may differ by up to 3, which leaves room for rounding;
// the top byte is not compared.
void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmRosterPixelTest : public UiPixelTestBase {};

TEST_F(GmRosterPixelTest, SelectedPortraitIsFramedOutsideAndTheOthersInside) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId picker = 0;
    InContext([&] {
        FrameSetClearColor(CLEAR);
        MissionCliContextGet()->map = 0;
        picker = FrameCreate(FrameGetRoot(), 0, 1, GmMercPickerProc, 0, nullptr);
        m_made.push_back(picker);
        FrameSetRect(picker, {100, 400}, {900, 140});
        // The count, like the selection after it, travels as a number cast to a pointer, not as an
        // address to read from.
        FrameSendMsg(picker, GM_MERC_PICKER_MSG_COUNT, reinterpret_cast<const void *>(uintptr_t(GM_MERC_SLOTS)),
                     nullptr);
        // Selecting portrait 0 makes icons[0] the framed one and leaves 1 to 3 as the unselected
        // ones to compare with.
        FrameSendMsg(picker, GM_MERC_PICKER_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    });
    ASSERT_TRUE(picker);
    Render();

    struct Spot {
        float x0, y0, x1, y1;
    };
    // Filled in after Render, so the probes below follow the layout the picker really produced
    // instead of assumed positions.
    Spot icons[4] = {};
    InContext([&] {
        const FrameId list = CtlViewGetPage(FrameGetChild(picker, GM_STYLIST_OPTIONS_CHILD_ICONS));
        for (uint32_t i = 0; i < 4; ++i) {
            const FrameId icon = CtlFrameListGetItemFrameId(list, int32_t(i));
            const FrameRect r = FrameGetClientRect(icon);
            // The client rectangle is in the icon's own coordinates. Only its first corner is
            // mapped to the root; the width and height are added to that, which holds as long as
            // the two frames share one scale.
            const FramePoint at = FrameMapPoint(icon, {r.x0, r.y0}, FrameGetRoot());
            icons[i] = {at.x, at.y, at.x + (r.x1 - r.x0), at.y + (r.y1 - r.y0)};
        }
    });
    const uint32_t edge = DATA_SHELL_STYLIST_SELECTED_EDGE;
    const uint32_t frame = DATA_SHELL_ROSTER_PORTRAIT_FRAME;
    const Spot &s = icons[0];
    // A portrait that was never laid out would have no width, and the probes at its edges and
    // middle would fall together and prove nothing.
    ASSERT_GT(s.x1 - s.x0, 40.0f);
    const float midY = (s.y0 + s.y1) / 2;
    // The selected border is grown by 4 units round the portrait.
    ExpectPixel(s.x0 - 2, midY, edge, "left of the selected portrait");
    // Above means a larger y here, so the probe lies past y1 and not before y0.
    ExpectPixel((s.x0 + s.x1) / 2, s.y1 + 2, edge, "above the selected portrait");
    // Eight units out is beyond the 4-unit border, so the clear colour must show again.
    ExpectPixel(s.x0 - 8, midY, CLEAR, "beyond the selected border");
    for (uint32_t i = 1; i < 4; ++i) {
        const Spot &o = icons[i];
        const float y = (o.y0 + o.y1) / 2;
        ExpectPixel(o.x0 + 2, y, frame, "inside the left edge of portrait " + std::to_string(i));
        ExpectPixel(o.x1 - 3, y, frame, "inside the right edge of portrait " + std::to_string(i));
        // Three units out would fall within the 4-unit border if this portrait were drawn as
        // selected, so the clear colour shows that it has none.
        ExpectPixel((o.x0 + o.x1) / 2, o.y1 + 3, CLEAR, "above portrait " + std::to_string(i));
    }
}

}  // namespace
