// The game view on the OpenGL back-end: its HUD windows stand where the
// "GmView" forms put them, each stand-in filling its rectangle with its own
// colour and the skill bar drawing its background and slots, over the black
// the view clears to.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/gmcontext.h"
#include "ui/game/view/gmview.h"
#include "ui/game/view/gmviewint.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000;

class GmViewPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        GmContextDestroy();
    }
};

TEST_F(GmViewPixelTest, HudWindowsFillTheirFormRectangles) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId view = 0;
    InContext([&] {
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        GmContextCreate();
        view = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, u"GmView");
        m_made.push_back(view);
    });
    ASSERT_TRUE(view);
    Render();
    const uint32_t EMPTY_SLOT = UiPixelArtOverBlack(GM_CTL_SKILL_IMAGE_ART_EMPTY, 0.5f, 0.5f);
    struct Probe {
        const char *what;
        int x, y;  // from the top left
        uint32_t argb;
    } probes[] = {
        {"skill bar's background under its slots", 512, 759, DATA_SHELL_SKILL_BAR_RIM_COLOURS[0]},
        {"skill bar's first slot", 337, 734, EMPTY_SLOT},
        {"left of the skill bar", 309, 734, BLACK}, {"mission progress without meters", 128, 38, BLACK},
        {"the damage monitor, empty", 108, 280, BLACK},
        {"below the compass", 940, 163, BLACK},
        {"the world", 600, 450, BLACK},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(At(p.x, p.y) | 0xFF000000, p.argb) << p.what << std::hex << " " << At(p.x, p.y);
}

}  // namespace
