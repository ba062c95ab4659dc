// The guild alliance page on the OpenGL back-end with the test art, for a
// player without an alliance: the list panel fills the page above the
// button row, and the travel button, with nothing selected, sits disabled
// at the bottom right.
#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictlbtn.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/guild/testsupport/guildtestpages.h"
#include "ui/game/guild/guildalliance.h"

namespace {

class GuildAlliancePixelTest : public UiPixelTestBase {};

TEST_F(GuildAlliancePixelTest, ListPanelAndTravelButtonStandWhereThePageLaysThemOut) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId page = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        GuildTestStandOnMission(2);
        page = FrameCreate(FrameGetRoot(), 0, 40, GuildAlliancePageProc, 0, nullptr);
        m_made.push_back(page);
        FrameSetRect(page, {200, 100}, {400, 440});
    });
    ASSERT_TRUE(page);
    Render();
    const FrameId travel = FrameGetChild(page, GUILD_ALLIANCE_BTN_TRAVEL);
    ASSERT_TRUE(travel);
    EXPECT_FALSE(FrameIsEnabled(travel));
    const FrameRect p = FrameGetFrameRect(page), t = FrameGetFrameRect(travel);
    EXPECT_FLOAT_EQ(t.x1, p.x1);
    EXPECT_FLOAT_EQ(t.y0, p.y0);
    EXPECT_FLOAT_EQ(t.x1 - t.x0, 150);
    const FrameId view = FrameGetChild(FrameGetChild(page, GUILD_ALLIANCE_LIST), 0);
    const FrameRect v = FrameGetFrameRect(view);
    EXPECT_FLOAT_EQ(v.y0, t.y1);
    DlgPixelCheck({
        DlgPixelButton("travel", travel),
        DlgPixelAt("list panel", view, 2, (v.y1 - v.y0) / 2, UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_EDGE)),
    });
}

}  // namespace
