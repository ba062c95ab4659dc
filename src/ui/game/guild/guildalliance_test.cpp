/*
 * Drives the alliance page through the guild test fixture: a test lists guilds in alliance
 * categories, opens the page, selects rows or presses buttons, and checks what is shown, sent to
 * the server or broadcast. Rows are found by category and guild id through the fixture's lookups,
 * which give 0 for an absent category. Requests go through a confirmation box whose button 6
 * notification the tests raise themselves. Messages collected during setup have to be drained
 * before the step under test, since the tests count exactly what that step sends.
 */
#include "ui/game/guild/guildalliance.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlframelist.h"
#include "engine/dialog/dlgmsg.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/guild/guildinvite.h"
#include "ui/game/guild/testsupport/guildtestpages.h"

namespace {

constexpr uint32_t MEMBER = 20, LOW = 21, INVITED = 30;

class GuildAllianceTest : public GuildTestPages {
protected:
    // The own guild leads an alliance with two member guilds (one below
    // level 40) and one invited guild.
    void LeadAlliance() {
        // The second argument of Alliance is the category: 3 leader, 2 member, 1 invited. Only
        // MEMBER gets a third value, which is why its row shows a join date and LOW's does not.
        Join(5);
        Describe(MEMBER, u"Bravo", u"BRV", 45);
        Describe(LOW, u"Alpha", u"ALP", 39);
        Describe(INVITED, u"Charlie", u"CHA", 45);
        Alliance(OWN, 3);
        Alliance(MEMBER, 2, 0x12345);
        Alliance(LOW, 2);
        Alliance(INVITED, 1);
    }
    FrameId Open() {
        page = Page(GuildAlliancePageProc);
        return page;
    }
    // Looks the category up afresh on each call, because categories come and go as guilds move.
    // The result is 0 when the list has no such category.
    FrameId Category(uint32_t category) const {
        return GuildAllianceListGetCategory(FrameGetChild(page, GUILD_ALLIANCE_LIST), category);
    }
    // Rows are keyed by guild id within their category, so the same guild gives 0 when asked for
    // under the wrong one. Tests use that to prove a move.
    FrameId Row(uint32_t category, uint32_t guildId) const {
        const FrameId c = Category(category);
        return c ? CtlFrameListGetItemFrameId(FrameGetChild(c, GUILD_ALLIANCE_CATEGORY_GUILDS), int32_t(guildId)) : 0;
    }
    void Select(uint32_t category, uint32_t guildId) { ClickOn(Row(category, guildId)); }
    FrameId Btn(int32_t code) const { return FrameGetChild(page, code); }
    // Buttons 3 remove, 4 leave, 6 cancel, 7 travel: 0 hidden, 1 shown
    // and disabled, 2 usable.
    std::vector<int> Offered() const {
        // The result follows the order of the loop, not the button codes: {2, 0, 0, 1} means
        // remove usable, leave and cancel hidden, travel shown but disabled. A button that was
        // never created counts as hidden.
        std::vector<int> state;
        for (int32_t code : {GUILD_ALLIANCE_BTN_REMOVE, GUILD_ALLIANCE_BTN_LEAVE, GUILD_ALLIANCE_BTN_CANCEL,
                             GUILD_ALLIANCE_BTN_TRAVEL}) {
            const FrameId b = Btn(code);
            state.push_back(!b || !FrameIsShown(b) ? 0 : FrameIsEnabled(b) ? 2 : 1);
        }
        return state;
    }

    FrameId page = 0;
    using V = std::vector<int>;
};

// Walks the selection through all three categories, so each check also proves that the buttons
// offered for the previous guild were taken back.
TEST_F(GuildAllianceTest, LeaderIsOfferedWhatTheSelectedGuildAllows) {
    LeadAlliance();
    Open();
    // The first guild of the first category is selected: the own guild,
    // which leads, so leaving is shown but refused.
    EXPECT_EQ(Offered(), (V{0, 1, 0, 2}));
    Select(2, MEMBER);
    EXPECT_EQ(Offered(), (V{2, 0, 0, 2}));
    Select(2, LOW);  // below level 40: no travel
    EXPECT_EQ(Offered(), (V{2, 0, 0, 1}));
    Select(1, INVITED);  // invited: only cancelling the invitation
    EXPECT_EQ(Offered(), (V{0, 0, 2, 1}));
    // One row at most is selected across the categories.
    EXPECT_FALSE(GmCtlSelectionGetState(FrameGetChild(Row(2, LOW), GUILD_ALLIANCE_MEMBER_SELECTION)) &
                 GM_CTL_SELECTION_SELECTED);
}

// Follows one removal from the press through the confirmation to the server's answer. The buttons
// have to stay visible while the request runs; only their enabled state changes.
TEST_F(GuildAllianceTest, RemovingAGuildSendsItsIdAndBlocksEveryButtonUntilTheResult) {
    LeadAlliance();
    Open();
    Select(2, MEMBER);
    Press(Btn(GUILD_ALLIANCE_BTN_REMOVE));
    const FrameId confirm = Btn(GUILD_ALLIANCE_CONFIRM);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(MlText(CtlViewGetPage(FrameGetChild(confirm, DLG_MSG_CODE_TEXT))),
              Coded(612, TEXT_PARAM_STR1, u"Bravo"));
    // Throws away what was sent so far, so the count below covers the confirmation alone.
    Sent();
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Word 0 is the message number, word 1 the request id that the result must repeat, and word 2
    // the guild id.
    EXPECT_EQ(sent[0][0], 193u);
    EXPECT_EQ(sent[0][2], MEMBER);
    EXPECT_EQ(Offered(), (V{1, 0, 0, 1}));
    // The result is matched by request id. The row is still listed afterwards because no removal
    // arrived, so its buttons become usable again.
    Result(sent[0][1], 13);
    EXPECT_EQ(Offered(), (V{2, 0, 0, 2}));
}

// Cancelling names the guild by text instead of id, unlike a removal: the name starts at word 3,
// after the kind in word 2.
TEST_F(GuildAllianceTest, CancellingAnInvitationSendsTheGuildName) {
    LeadAlliance();
    Open();
    Select(1, INVITED);
    Press(Btn(GUILD_ALLIANCE_BTN_CANCEL));
    const FrameId confirm = Btn(GUILD_ALLIANCE_CONFIRM);
    ASSERT_TRUE(confirm);
    Sent();
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 199u);
    EXPECT_EQ(sent[0][2], 0u);  // alliance kind
    EXPECT_EQ(SentName(sent[0], 3), u"Charlie");
}

// The own guild is an ordinary member here, so leaving is usable on its row, while Bravo's row
// offers travel only.
TEST_F(GuildAllianceTest, MemberGuildLeaderMayLeaveAndTravelsToOtherHalls) {
    Join(5);
    Describe(MEMBER, u"Bravo", u"BRV", 45);
    Alliance(MEMBER, 3);
    Alliance(OWN, 2);
    Open();
    // Watching has to start before the press, or the broadcast would go unheard.
    Watch(UI_MSG_GUILD_HALL_TRAVEL, 1);
    // Bravo leads and comes first.
    EXPECT_EQ(Offered(), (V{0, 0, 0, 2}));
    Press(Btn(GUILD_ALLIANCE_BTN_TRAVEL));
    const std::vector<Heard> heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    // Only the low byte of the first broadcast word is compared; it holds the guild's small test
    // number, here 20.
    EXPECT_EQ(heard[0].words[0] & 0xFF, MEMBER);
    Select(2, OWN);
    EXPECT_EQ(Offered(), (V{0, 2, 0, 2}));
    Press(Btn(GUILD_ALLIANCE_BTN_LEAVE));
    const FrameId confirm = Btn(GUILD_ALLIANCE_CONFIRM);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(MlText(CtlViewGetPage(FrameGetChild(confirm, DLG_MSG_CODE_TEXT))), TextId(597));
    Sent();
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 196u);
}

// Changes the alliance while the page is open, so rows have to move without the page being
// rebuilt.
TEST_F(GuildAllianceTest, GuildsMoveBetweenCategoriesAsTheListChanges) {
    LeadAlliance();
    Open();
    EXPECT_EQ(Shown(FrameGetChild(Row(2, MEMBER), GUILD_ALLIANCE_MEMBER_TITLE)),
              Coded(510, TEXT_PARAM_STR1, u"Bravo", TEXT_PARAM_STR1 + 1, u"BRV"));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(2, MEMBER), GUILD_ALLIANCE_MEMBER_DATE)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(2, LOW), GUILD_ALLIANCE_MEMBER_DATE)));
    // The invited guild joins: it moves to the members.
    Alliance(INVITED, 2);
    // Checking both categories shows that the row was moved and not merely added a second time.
    EXPECT_TRUE(Row(2, INVITED));
    EXPECT_FALSE(Row(1, INVITED));
    // The leader keeps the empty invited category (with its invite editor).
    ASSERT_TRUE(Category(1));
    EXPECT_TRUE(FrameGetChild(Category(1), GUILD_ALLIANCE_CATEGORY_EDITOR));
    AllianceRemove(LOW);
    EXPECT_FALSE(Row(2, LOW));
}

// A double press on a row has to obey the same limits as the travel button, including when that
// button does not exist at all.
TEST_F(GuildAllianceTest, DoublePressTravelsToTheGuildsHallAndWorldOneHasNoTravel) {
    LeadAlliance();
    Open();
    Watch(UI_MSG_GUILD_HALL_TRAVEL, 1);
    Select(2, MEMBER);
    // The second argument turns the click into a double press.
    ClickOn(Row(2, MEMBER), true);
    std::vector<Heard> heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].words[0] & 0xFF, MEMBER);
    // Below level 40 the travel button is disabled, and so is the double press.
    Select(2, LOW);
    ClickOn(Row(2, LOW), true);
    EXPECT_TRUE(TakeHeard().empty());
    // The page lays out the travel button at the bottom right, the list
    // above the button row (layout only: tabards draw through a device).
    FrameLayoutUpdate();
    const FrameRect p = FrameGetFrameRect(page), t = FrameGetFrameRect(Btn(GUILD_ALLIANCE_BTN_TRAVEL));
    EXPECT_FLOAT_EQ(t.x1, p.x1);
    EXPECT_FLOAT_EQ(t.x1 - t.x0, 150);
    // The y axis runs upward, so a list above the buttons has its lower edge y0 at or over the
    // button's upper edge y1.
    EXPECT_GE(FrameGetFrameRect(Btn(GUILD_ALLIANCE_LIST)).y0, t.y1);

    // The page is closed and opened again around the change of mission, since the check is that a
    // newly opened page has no travel button.
    FrameDestroy(page);
    StandOnMission(1, 0);
    Open();
    EXPECT_FALSE(Btn(GUILD_ALLIANCE_BTN_TRAVEL));
    ClickOn(Row(2, MEMBER), true);
    EXPECT_TRUE(TakeHeard().empty());
}

// The collapsed state has to outlive the page, so the test destroys and reopens it between
// collapsing and expanding.
TEST_F(GuildAllianceTest, CollapsedCategoriesAndTheLeadersTabardSurviveReopening) {
    LeadAlliance();
    Open();
    // The own guild (level 45) leads: its cape shows behind the list.
    EXPECT_TRUE(FrameIsShown(Btn(GUILD_ALLIANCE_TABARD)));
    // Raises the header's open notification with 0 for collapsed; 1 further down expands the
    // category again.
    Notify(Category(2), GUILD_ALLIANCE_CATEGORY_HEADER, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Category(2), GUILD_ALLIANCE_CATEGORY_GUILDS)));
    // The mask holds one bit per category number, so collapsing category 2 alone gives 1 << 2,
    // which is 4.
    EXPECT_EQ(GuildContextGet()->allianceCollapsed, 1u << 2);
    FrameDestroy(page);
    Open();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Category(2), GUILD_ALLIANCE_CATEGORY_GUILDS)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Category(1), GUILD_ALLIANCE_CATEGORY_GUILDS)));
    Notify(Category(2), GUILD_ALLIANCE_CATEGORY_HEADER, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 1);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Category(2), GUILD_ALLIANCE_CATEGORY_GUILDS)));
    EXPECT_EQ(GuildContextGet()->allianceCollapsed, 0u);
    // A leader below the cape level shows no tabard.
    Describe(OWN, u"Own Guild", u"OWN", 10);
    EXPECT_FALSE(FrameIsShown(Btn(GUILD_ALLIANCE_TABARD)));
}

// The alliance entry outlives the guild description here: resetting the map leaves a listed guild
// that cannot be named.
TEST_F(GuildAllianceTest, GuildWithoutNameOrTagShowsTheUnknownText) {
    Join(5);
    Describe(MEMBER, u"Bravo", u"BRV", 45);
    Alliance(MEMBER, 2);
    GuildCliMapReset();  // the guilds are described again later
    // Capturing starts before the page opens, because the complaint is logged while the row is
    // built.
    Log();
    Open();
    // With the map reset the row is found under guild id 0 instead of MEMBER.
    const FrameId row = Row(2, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(Shown(FrameGetChild(row, GUILD_ALLIANCE_MEMBER_TITLE)), TextId(3));
    EXPECT_TRUE(Logged("has no name"));
}

// The invitation list exists only while an alliance invitation does: the first one creates the
// child and removing the last one destroys it, so the child's absence is checked and not just its
// visibility.
TEST_F(GuildAllianceTest, AllianceInvitationsBringTheirListAndTakeItAway) {
    Join(5);
    Open();
    EXPECT_FALSE(Btn(GUILD_ALLIANCE_INVITES));
    Invite(40, GUILD_INVITE_ALLIANCE);
    const FrameId invites = Btn(GUILD_ALLIANCE_INVITES);
    ASSERT_TRUE(invites);
    EXPECT_FALSE(CtlFrameListIsEmpty(GuildInvitationListGetRows(invites)));
    ServerGuild(295, {Guid(40), GUILD_INVITE_ALLIANCE});
    EXPECT_FALSE(Btn(GUILD_ALLIANCE_INVITES));
}

}  // namespace
