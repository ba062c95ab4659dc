// The formation panel drawn by the running frame system into the OpenGL
// device and read back: its button row at the bottom, each button 120 units
// wide and centred, wears the button art of its state (the enter button
// enabled, the remove button disabled without a selection), with nothing
// drawn beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/party/ptformation.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t CLEAR = 0xFF000000;
constexpr uint32_t MISSION = 40;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class PtFormationPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { ConstMissionUseTable(nullptr); }
    std::vector<ConstMission> missions;
};

TEST_F(PtFormationPixelTest, TheButtonRowIsCentredAtTheBottom) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    missions.resize(MISSIONS);
    for (uint32_t m = 0; m < MISSIONS; ++m)
        missions[m] = ConstMissionGetClientData(m);
    missions[MISSION] = {};
    missions[MISSION].maxPartySize = 8;
    missions[MISSION].secondPartyLimit = 8;
    ConstMissionUseTable(missions.data());
    FrameId panel = 0;
    InContext([&] {
        FrameSetClearColor(CLEAR);
        MissionCliContextGet()->missionId = MISSION;
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        // A player who leads: the enter button shows.
        PartyCliContextGet()->flags |= PARTY_CLI_LEADER;
        panel = FrameCreate(FrameGetRoot(), 0x300, 89, PtFormationProc, 0, nullptr);
        m_made.push_back(panel);
        FrameSetRect(panel, {200, 100}, {300, 400});
    });
    ASSERT_TRUE(panel);
    Render();
    FrameRect client{}, enter{}, remove{};
    bool enterEnabled = false, removeEnabled = false;
    InContext([&] {
        client = FrameGetClientRect(panel);
        const FrameId e = FrameGetChild(panel, PT_FORMATION_CHILD_ENTER);
        const FrameId r = FrameGetChild(panel, PT_FORMATION_CHILD_REMOVE);
        ASSERT_TRUE(e && r && FrameIsShown(e) && FrameIsShown(r));
        enter = FrameGetFrameRect(e);
        remove = FrameGetFrameRect(r);
        enterEnabled = FrameIsEnabled(e);
        removeEnabled = FrameIsEnabled(r);
    });
    // Enter sits above the bottom (search is not offered here), remove above it.
    const float centre = (client.x0 + client.x1) / 2;
    for (const FrameRect &b : {enter, remove}) {
        EXPECT_FLOAT_EQ(b.x1 - b.x0, 120);
        EXPECT_FLOAT_EQ((b.x0 + b.x1) / 2, centre);
    }
    EXPECT_NEAR(remove.y0, enter.y1, 0.5f);
    struct Row {
        FrameRect rect;
        uint32_t styles;
        bool enabled;
        const char *what;
    };
    for (const Row &row : {Row{enter, 0x20300, enterEnabled, "enter"}, Row{remove, 0x20300, removeEnabled, "remove"}}) {
        const uint32_t art = UiCtlBtnBackgroundArt(row.styles, 3, row.enabled, false);
        ASSERT_TRUE(art) << row.what;
        const float y = (row.rect.y0 + row.rect.y1) / 2;
        // A button one line tall is the art's edge band top and bottom, the
        // bands meeting across its middle.
        ExpectPixel(row.rect.x0 + 30, y, UiTestCtlArtColor(art, UI_TEST_ART_EDGE), row.what);
        ExpectPixel(row.rect.x0 - 10, y, CLEAR, std::string("left of ") + row.what);
        ExpectPixel(row.rect.x1 + 10, y, CLEAR, std::string("right of ") + row.what);
    }
}

}  // namespace
