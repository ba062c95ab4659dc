/*
 * Drives the guild window through server messages and checks which page, tab, texts and travel
 * button result. The helpers find the navigation page below the window and imitate the
 * notifications its controls would send, so the handlers in CGuildNav are exercised without mouse
 * input. Several tests destroy and reopen the window to show what the guild context keeps.
 */
#include "ui/game/guild/guildwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/textapi.h"
#include "ui/game/testsupport/gmtestguild.h"

namespace {

class GuildWindowTest : public GmTestGuild {
protected:
    // Gives 0 while the invitations page is up, so asserting on it also proves which page was
    // built.
    FrameId Nav() const { return FrameHasClass(Page(), GuildNavProc) ? Page() : 0; }
    FrameId Travel() const { return FrameGetChild(Nav(), GUILD_NAV_CHILD_TRAVEL); }
    int32_t SelectedTab() const {
        // Stays -1 if no control answers, which cannot be mistaken for a page code.
        int32_t code = -1;
        FrameSendMsg(FrameGetChild(Nav(), GUILD_NAV_CHILD_PAGES), CTL_PAGE_MSG_GET_SELECTED, nullptr, &code);
        return code;
    }
    void ChooseTab(int32_t code) {
        const FrameId pages = FrameGetChild(Nav(), GUILD_NAV_CHILD_PAGES);
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, FrameMsgFromValue(code), nullptr);
        // The navigation page stores the tab only when it is notified, so the notification is sent
        // by hand after the selection.
        const FrameMsgNotify n{pages, GUILD_NAV_CHILD_PAGES, CTL_PAGE_NOTIFY_SELECTED, code, 0};
        Send(Nav(), FRAME_MSG_CHILD_NOTIFY, &n);
    }
    void PressTravel() {
        // Goes straight to the page's handler and not through the button, so a press on a disabled
        // button still reaches the check in OnNotify.
        const FrameMsgNotify n{Travel(), GUILD_NAV_CHILD_TRAVEL, 6, 0, 0};
        Send(Nav(), FRAME_MSG_CHILD_NOTIFY, &n);
    }
};

TEST_F(GuildWindowTest, ThePageFollowsTheGuildData) {
    Open();
    EXPECT_FALSE(Page());  // nothing before the guild data
    Ready();
    ASSERT_TRUE(Page());
    EXPECT_TRUE(FrameHasClass(Page(), GuildInvitePageProc));
    for (int32_t code : {GUILD_INVITE_PAGE_CHILD_TITLE, GUILD_INVITE_PAGE_CHILD_TEXT, GUILD_INVITE_PAGE_CHILD_MEMBER,
                         GUILD_INVITE_PAGE_CHILD_GUEST})
        EXPECT_TRUE(FrameGetChild(Page(), code)) << code;
    Describe(GUILD, 45);
    // Joining rebuilds the page, now as the navigation page. The guild was described beforehand,
    // so its name and tag are known when the guild line is written.
    Server(283, {GUILD, Key(GUILD), 3});
    ASSERT_TRUE(Nav());
    const std::u16string line = TextEncode(510, TEXT_PARAM_STR1, u"Stone Wardens", TEXT_PARAM_STR1 + 1, u"STW", 0u);
    TArray<char16_t> coded;
    FrameSendMsg(FrameGetChild(Nav(), GUILD_NAV_CHILD_GUILD), CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
    EXPECT_EQ(std::u16string(coded.Ptr() ? coded.Ptr() : u""), line);
    coded.Free();
    Server(284, {});  // left: the invitations page again
    EXPECT_TRUE(FrameHasClass(Page(), GuildInvitePageProc));
    EXPECT_TRUE(FrameGetChild(Page(), GUILD_INVITE_PAGE_CHILD_MEMBER));
}

TEST_F(GuildWindowTest, TheLastTabIsRestoredUntilTheContextIsReset) {
    Join(3);
    Open();
    EXPECT_EQ(SelectedTab(), 0);
    ChooseTab(int32_t(GUILD_PAGE_STATUS));
    // Only the window goes; the context with the stored tab stays, and the next window reads it on
    // creation.
    FrameDestroy(window);
    Open();
    EXPECT_EQ(SelectedTab(), int32_t(GUILD_PAGE_STATUS));
    FrameDestroy(window);
    // Resetting sets lastPage back to 0, which is the roster.
    GuildContextReset();
    Open();
    EXPECT_EQ(SelectedTab(), 0);
    const GuildPageDef *pages = GuildNavGetPages();
    EXPECT_EQ(pages[GUILD_PAGE_ROSTER].tabText, 535u);
    EXPECT_EQ(pages[GUILD_PAGE_ALLIANCE].tabText, 533u);
}

TEST_F(GuildWindowTest, TheTravelButtonNeedsLevelFortyOutsideWorldOne) {
    struct Case {
        uint32_t world, level;
        bool shown;
    };
    // The first two cases sit on either side of the level limit; the third has a sufficient level,
    // so only the world can hide the button.
    for (const Case &c : {Case{2, 40, true}, Case{2, 39, false}, Case{1, 45, false}}) {
        SCOPED_TRACE(testing::Message() << c.world << " " << c.level);
        m_missions[MISSION].world = c.world;
        Join(3, c.level);
        Open();
        // The button must exist even when hidden, since the page only toggles its visibility.
        ASSERT_TRUE(Travel());
        EXPECT_EQ(FrameIsShown(Travel()) != 0, c.shown);
        FrameDestroy(window);
    }
    // The level notice moves it.
    m_missions[MISSION].world = 2;
    Join(3, 39);
    Open();
    EXPECT_FALSE(FrameIsShown(Travel()));
    // The window stays open here, so the change from 39 to 40 must come from the level carried by
    // the notice.
    Server(297, {GUILD, 40});
    EXPECT_TRUE(FrameIsShown(Travel()));
}

TEST_F(GuildWindowTest, PressingTravelTwiceTravelsOnce) {
    Join(3, 45);
    Open();
    // Drops what was heard during setup, so the count below covers the two presses alone.
    TakeHeard();
    PressTravel();
    PressTravel();
    const auto heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].msgId, UI_MSG_GUILD_HALL_TRAVEL);
    ASSERT_EQ(heard[0].key.size(), 16u);
    EXPECT_EQ(heard[0].key[0], GUILD);
    // The first press disabled the button, which is what made the second one silent.
    EXPECT_FALSE(FrameIsEnabled(Travel()));
}

TEST_F(GuildWindowTest, TheStatusLineNamesTheGuildsValues) {
    Join(3, 45);
    Open();
    TArray<char16_t> before;
    CtlTextMlGetCodedText(FrameGetChild(Nav(), GUILD_NAV_CHILD_STATUS), &before);
    // The notice itself carries no text; the page has to read the statistic from the client and
    // encode the line again for the comparison to differ.
    Server(296, {GUILD, 12});  // the first statistic
    TArray<char16_t> after;
    CtlTextMlGetCodedText(FrameGetChild(Nav(), GUILD_NAV_CHILD_STATUS), &after);
    EXPECT_NE(std::u16string(before.Ptr()), std::u16string(after.Ptr()));
    before.Free();
    after.Free();
}

}  // namespace
