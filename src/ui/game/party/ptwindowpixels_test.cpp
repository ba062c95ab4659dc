// The party window on the OpenGL back-end with the skins' test art: a party
// with a team colour wears the coloured body, one without the plain body.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/view/gmview.h"
#include "ui/game/party/ptwindow.h"
#include "ui/game/testsupport/gmtestparty.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

// Image height as a signed number, for turning frame heights into pixel rows.
constexpr int H = int(UI_PIXEL_TEST_HEIGHT);

class PtWindowPixelTest : public UiPixelTestBase {};

TEST_F(PtWindowPixelTest, ATeamColourPutsTheColouredBodyUnderTheObservedParty) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId tinted = 0, plain = 0;
    InContext([&] {
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
        GmTestParty::SetTeam(4, 2, u"Reds");
        GmTestParty::SetTeam(6, 0, u"Blues");
        // The two windows are siblings under the root and so take different child codes.
        for (FrameId *w : {&tinted, &plain}) {
            *w = FrameCreate(FrameGetRoot(), 0, w == &tinted ? CONTROL_PARTY_MAIN : CONTROL_PARTY_SPAWNED,
                             PtFrameProc, 0, u"Party");
            m_made.push_back(*w);
            // Code 6 from the observer child names the party shown, which lets the test choose a
            // party for each window without any input.
            FrameNotifyParent(FrameGetChild(*w, PT_CHILD_OBSERVER), 6, w == &tinted ? 4 : 6, 0);
        }
        // The windows lie side by side without overlap, so each middle pixel belongs to one
        // window.
        FrameSetRect(tinted, {100, 100}, {300, 400});
        FrameSetRect(plain, {500, 100}, {300, 400});
        ASSERT_NE(PtPartyGetTint(4) >> 24, 0u);
        ASSERT_EQ(PtPartyGetTint(6), 0u);
    });
    // A failed ASSERT inside the lambda leaves just the lambda, so the handles are checked again
    // out here.
    ASSERT_TRUE(tinted && plain);
    Render();
    struct Probe {
        FrameId window;
        uint32_t art;
    };
    for (const Probe p : {Probe{tinted, UI_CTL_DLG_ART_BODY_COLORED}, Probe{plain, UI_CTL_DLG_ART_BODY_RESIZE}}) {
        const FrameRect r = FrameGetFrameRect(p.window);
        // Frame heights and pixel rows count in opposite directions, so a middle at height 300 is
        // read from row H - 1 - 300.
        const int x = int((r.x0 + r.x1) / 2), y = H - 1 - int((r.y0 + r.y1) / 2);
        const uint32_t want = UiTestCtlArtColor(p.art, UI_TEST_ART_MIDDLE), got = At(x, y);
        // Compares the three colour bytes with a tolerance of 3 for rounding and leaves the top
        // byte out.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xff), int((want >> shift) & 0xff), 3)
                << "art " << p.art << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected "
                << want;
    }
}

}  // namespace
