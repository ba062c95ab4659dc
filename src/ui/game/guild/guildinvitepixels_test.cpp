// A membership invitation list on the OpenGL back-end with the test art:
// its list panel and its two buttons, disabled while nothing is selected,
// where the form with both buttons puts them.
#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictlbtn.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/guild/testsupport/guildtestpages.h"
#include "ui/game/guild/guildinvite.h"
#include "ui/game/guild/guildtransact.h"

namespace {

class GuildInvitePixelTest : public UiPixelTestBase {};

TEST_F(GuildInvitePixelTest, MembershipListDrawsItsPanelAndBothButtons) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId list = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        GuildTestStandOnMission(2);
        list = FrameCreate(FrameGetRoot(), 0, 40, GuildInvitationListProc, GUILD_INVITE_MEMBER, nullptr);
        m_made.push_back(list);
        FrameSetRect(list, {200, 100}, {360, 200});
    });
    ASSERT_TRUE(list);
    Render();
    const FrameId accept = FrameGetChild(list, GUILD_INVITATION_LIST_ACCEPT);
    const FrameId decline = FrameGetChild(list, GUILD_INVITATION_LIST_DECLINE);
    const FrameId view = FrameGetChild(list, GUILD_INVITATION_LIST_INVITES);
    EXPECT_FALSE(FrameIsEnabled(accept));
    EXPECT_LT(FrameGetFrameRect(accept).x1, FrameGetFrameRect(decline).x0 + 1);  // accept, then decline
    const FrameRect v = FrameGetFrameRect(view);
    DlgPixelCheck({
        DlgPixelButton("accept", accept),
        DlgPixelButton("decline", decline),
        DlgPixelAt("list panel", view, 2, (v.y1 - v.y0) / 2, UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_EDGE)),
    });
}

}  // namespace
