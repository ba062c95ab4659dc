// The observer view's party switch drawn into the OpenGL device and read
// back: the spawn button wears its image and every party button draws a face.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/view/gmview.h"
#include "ui/game/party/ptobserve.h"
#include "ui/game/party/ptwindow.h"
#include "ui/game/testsupport/gmtestparty.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

// The device height as an int, because the row flips below mix it with int pixel coordinates.
constexpr int H = int(UI_PIXEL_TEST_HEIGHT);

// Samples the pixel at the centre of the frame and compares the three low colour bytes one by one.
// Each may differ by 3, so a wanted 100 accepts 97 to 103; the top byte is not compared.
void ExpectNear(FrameId f, uint32_t want, const std::string &what) {
    const FrameRect r = FrameGetFrameRect(f);
    // Frame y grows upwards while the sampled rows are counted the other way, hence the flip: a
    // frame from y 100 to 164 is read in row H - 1 - 132.
    const int x = int((r.x0 + r.x1) / 2), y = H - 1 - int((r.y0 + r.y1) / 2);
    const uint32_t got = UiPixelTestBase::At(x, y);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((got >> shift) & 0xff), int((want >> shift) & 0xff), 3)
            << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
}

class PtObservePixelTest : public UiPixelTestBase {};

TEST_F(PtObservePixelTest, TheSwitchDrawsItsButtons) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId sw = 0;
    InContext([&] {
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
        // The ids 4, 6 and 8 reappear below as child codes 5, 7 and 9, one higher each.
        GmTestParty::SetTeam(4, 2, u"Reds", 40);
        GmTestParty::SetTeam(6, 5, u"Blues", 60);
        GmTestParty::SetTeam(8, 0, u"Plain", 80);
        sw = FrameCreate(FrameGetRoot(), 0, 0, PtObserveSwitchProc, 0, nullptr);
        m_made.push_back(sw);
        FrameSetRect(sw, {100, 100}, {400, 64});
    });
    // This stands outside the lambda because a failed ASSERT returns only from the function it is
    // in.
    ASSERT_TRUE(sw);
    Render();
    ExpectNear(FrameGetChild(sw, PT_OBS_SPAWN_BUTTON), UiTestCtlArtColor(PT_OBS_ART_BUTTONS, UI_TEST_ART_IMAGE + 4),
               "spawn button");
    // Every party button has a face of its own and a frame around it.
    for (const int32_t code : {5, 7, 9})
        EXPECT_NE(UiPixelTestBase::At(int((FrameGetFrameRect(FrameGetChild(sw, code)).x0 +
                                          FrameGetFrameRect(FrameGetChild(sw, code)).x1) / 2),
                                      H - 1 - int((FrameGetFrameRect(FrameGetChild(sw, code)).y0 +
                                                   FrameGetFrameRect(FrameGetChild(sw, code)).y1) / 2)),
                  0xFF000000u)
            << code;
}

}  // namespace
