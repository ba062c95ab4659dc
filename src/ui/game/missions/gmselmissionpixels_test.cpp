// The mission selection drawn by the running frame system into the OpenGL
// device and read back: the entries one under the other in the list's
// panel, each picture square at its entry's left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/missions/gmselmission.h"
#include "ui/controls/uictlbtn.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t CLEAR = 0xFF000000;
constexpr uint32_t MISSION = 5;
constexpr uint32_t OVERLAY_ART = 144524;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmSelMissionPixelTest : public UiPixelTestBase {};

TEST_F(GmSelMissionPixelTest, EachEntryShowsItsMissionsPictureAtItsLeft) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId dialog = 0;
    const uint32_t missions[1] = {MISSION};
    const GmSelMissionFoeOption foes[1] = {{1, 500, 510}};
    InContext([&] {
        FrameSetClearColor(CLEAR);
        const GmSelMissionCreate create{1, missions, 1, foes};
        dialog = FrameCreate(FrameGetRoot(), 0, 60, GmSelMissionProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        m_made.push_back(dialog);
        FrameSetRect(dialog, {100, 100}, {600, 600});
    });
    ASSERT_TRUE(dialog);
    Render();
    FrameRect random{}, mission{};
    InContext([&] {
        const FrameId list = CtlViewGetPage(FrameGetChild(dialog, GM_SEL_MISSION_CHILD_LIST));
        random = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, int32_t(GM_SEL_MISSION_RANDOM)));
        mission = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, int32_t(MISSION)));
    });
    ASSERT_EQ(random.y0, mission.y1);  // one under the other
    // Under the last entry the list's panel shows.
    const uint32_t panel = UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_MIDDLE);
    const float x = (random.x0 + random.x1) / 2 + 40;
    ExpectPixel(x, mission.y0 - 1, panel, "under the mission's entry");
    ExpectPixel(x, mission.y0 - 40, panel, "further down the list");
    // Each picture square sits at its entry's left under the mission
    // picture's framing overlay.
    const uint32_t overlay = UiTestCtlArtColor(OVERLAY_ART, UI_TEST_ART_MIDDLE);
    for (const FrameRect &entry : {random, mission})
        ExpectPixel(entry.x0 + GM_SEL_MISSION_ENTRY_HEIGHT / 2, (entry.y0 + entry.y1) / 2, overlay, "picture");
    ExpectPixel(90, 400, CLEAR, "left of the dialog");
}

}  // namespace
