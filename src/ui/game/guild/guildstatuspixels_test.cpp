// The guild status page on the OpenGL back-end with the test art: the
// message-of-the-day and history panels draw the panel skin where the form
// puts them, one above the other.
#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictlbtn.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/guild/testsupport/guildtestpages.h"
#include "ui/game/guild/guildstatus.h"

namespace {

class GuildStatusPixelTest : public UiPixelTestBase {};

DlgPixelProbe PanelEdge(const char *what, FrameId panel) {
    const FrameRect r = FrameGetFrameRect(panel);
    return DlgPixelAt(what, panel, 2, (r.y1 - r.y0) / 2, UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_EDGE));
}

TEST_F(GuildStatusPixelTest, BothPanelsDrawTheirSkinWhereTheFormPutsThem) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId page = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        GuildTestStandOnMission(2);
        page = FrameCreate(FrameGetRoot(), 0, 40, GuildStatusPageProc, 0, nullptr);
        m_made.push_back(page);
        FrameSetRect(page, {200, 100}, {400, 440});
    });
    ASSERT_TRUE(page);
    Render();
    const FrameId motd = FrameGetChild(page, GUILD_STATUS_MOTD), history = FrameGetChild(page, GUILD_STATUS_HISTORY);
    const FrameRect m = FrameGetFrameRect(motd), h = FrameGetFrameRect(history);
    EXPECT_GT(m.y0, h.y0);  // the message above the history
    DlgPixelCheck({PanelEdge("message of the day panel", motd), PanelEdge("history panel", history)});
}

}  // namespace
