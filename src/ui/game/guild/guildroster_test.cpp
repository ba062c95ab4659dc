/*
 * Checks the guild roster in two ways: the sorting and header functions are called directly, and
 * whole frames are built and then read back through their children. Fixture helpers such as Join,
 * Member and MemberStatus change the guild data, and the roster is expected to follow. Counts and
 * the set of categories are read straight after a change, while row order is read after Update,
 * since rows settle with the layout. Names sees only the rows that exist, which for a long rank is
 * a window on the members rather than the whole rank.
 */
#include "ui/game/guild/guildroster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/guild/guildmember.h"
#include "const/programmer/consttime.h"
#include "ui/game/testsupport/gmtestguild.h"

namespace {

// Builds a bare record for the comparison tests. u16string::copy writes no terminator, so the
// zeroed GuildMember supplies it, and the limit of GUILD_MEMBER_NAME_CHARS - 1 keeps the last zero
// in place when a name is too long.
GuildMember Record(const char16_t *name, uint32_t status, uint32_t minutesOffline, uint32_t receiptMs = 0) {
    GuildMember m{};
    std::u16string(name).copy(m.shownName, GUILD_MEMBER_NAME_CHARS - 1);
    std::u16string(name).copy(m.name, GUILD_MEMBER_NAME_CHARS - 1);
    m.valueA = minutesOffline;
    m.changeTime = receiptMs;
    m.valueC = status;
    return m;
}

TEST(GuildMemberOrder, OnlineFirstThenByCoarseTimeOfflineThenByName) {
    struct Case {
        GuildMember a, b;
        int expected;  // sign
        const char *why;
    };
    // Each case runs at time 0 with a receipt time of 0, so only valueA gives the time offline.
    // 180 and 234 minutes are both 3 whole hours; that pair appears with the names both ways
    // round, which proves that the name decides and not the argument order.
    const Case cases[] = {
        {Record(u"Zed", 1, 0), Record(u"Abe", 0, 5), -1, "online before offline"},
        {Record(u"Bea", 2, 0), Record(u"Abe", 3, 0), 1, "both online: by name"},
        {Record(u"Zed", 0, 5), Record(u"Abe", 0, 0), -1, "a known offline time before none"},
        {Record(u"Bea", 0, 0), Record(u"Abe", 0, 0), 1, "neither has a time: by name"},
        {Record(u"Abe", 0, 180), Record(u"Bea", 0, 234), -1, "3 and 3.9 hours tie: by name"},
        {Record(u"Bea", 0, 180), Record(u"Abe", 0, 234), 1, "3 and 3.9 hours tie: by name"},
        {Record(u"Abe", 0, 2 * 24 * 60), Record(u"Bea", 0, 5 * 60), 1, "days after hours"},
        {Record(u"Abe", 0, 5 * 60), Record(u"Bea", 0, 4 * 60), 1, "more hours after fewer"},
    };
    for (const Case &c : cases) {
        const int got = GuildMemberCompare(c.a, c.b, 0);
        // Only the sign of the comparison is promised, so it is reduced to -1, 0 or 1 before it is
        // checked.
        EXPECT_EQ(got < 0 ? -1 : got > 0 ? 1 : 0, c.expected) << c.why;
    }
    // The time since receipt counts as well: 59 minutes plus 2 minutes
    // waited is an hour, after 30 minutes.
    EXPECT_GT(GuildMemberCompare(Record(u"Abe", 0, 59, 0), Record(u"Bea", 0, 30, 0), 120000), 0);
    // 2 minutes offline at receipt are 120 seconds, and 31000 - 1000 ms of waiting adds 30, which
    // gives 150.
    EXPECT_EQ(GuildMemberOfflineSeconds(Record(u"Abe", 0, 2, 1000), 31000), 150u);
}

TEST(GuildRankOrder, HeadersCountByRank) {
    // The texts are held as strings so that the checks below compare characters and not pointers.
    const std::u16string officers = TextEncodeId(36699);
    const std::u16string invited = TextEncodeId(35881);
    EXPECT_EQ(std::u16string(GuildRankHeader(5, 1, 1)), std::u16string(TextEncodeId(36697)));  // no counts
    EXPECT_EQ(std::u16string(GuildRankHeader(4, 0, 0)), officers);                             // empty: bare
    // The online count goes into the first number slot and the total into the second, so this
    // header reads 1 of 2.
    EXPECT_EQ(std::u16string(GuildRankHeader(4, 1, 2)),
              std::u16string(TextEncode(35880, TEXT_PARAM_CODED1, officers.c_str(), TEXT_PARAM_NUM1, 1u,
                                        TEXT_PARAM_NUM1 + 1, 2u, 0u)));
    EXPECT_EQ(std::u16string(GuildRankHeader(1, 0, 3)),  // the invited: only the total
              std::u16string(TextEncode(33692, TEXT_PARAM_CODED1, invited.c_str(), TEXT_PARAM_NUM1, 3u, 0u)));
}

TEST(GuildRankOrder, SortKeysAndHeaderTexts) {
    // The position in the array is the expected key: rank 5 gives 0, rank 2 gives 4, and rank 0
    // stands for the ranks outside the fixed order, with 5.
    const uint32_t ranks[] = {5, 4, 3, 1, 2, 0};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(GuildRankSortKey(ranks[i]), i);
    EXPECT_EQ(GuildRankText(1), 35881u);
    EXPECT_EQ(GuildRankText(5), 36697u);
    // Rank 9 has no place in the order above; this pins the text used for such a rank.
    EXPECT_EQ(GuildRankText(9), 100298u);
}

class GuildRosterTest : public GmTestGuild {
protected:
    void OpenRoster() {
        // The height matters: rows are built only for members in view, so 500 units bound what
        // Names can return for a long rank.
        roster = Make(GuildRosterProc, 0, {0, 0, 400, 500});
        Update();
    }
    void TearDown() override {
        // A test may have destroyed the roster itself, which leaves an old id here, so the id is
        // checked first. The roster goes before the base fixture takes its own state down.
        if (roster && FrameIsValid(roster))
            FrameDestroy(roster);
        GmTestGuild::TearDown();
    }
    FrameId Members() const { return FrameGetChild(roster, GUILD_ROSTER_CHILD_MEMBERS); }
    // The category items are children of the view's page, not of the view. The lookup is made
    // afresh on each call because categories come and go during a test.
    FrameId Items() const { return CtlViewGetPage(FrameGetChild(Members(), GUILD_CATEGORY_LIST_CHILD_VIEW)); }
    FrameId Category(uint32_t rank) const { return CtlFrameListGetItemFrameId(Items(), int32_t(rank)); }
    // Ranks of the categories in list order.
    std::vector<uint32_t> Ranks() const {
        std::vector<uint32_t> ranks;
        // Follows the sibling order, which is the order on screen; the child code of a category
        // item is its rank.
        for (FrameId c = FrameGetRelation(Items(), FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(Items(), FRAME_RELATION_NEXT_CHILD, c))
            ranks.push_back(uint32_t(FrameGetChildCode(c)));
        return ranks;
    }
    // Shown names of a category's rows in order.
    std::vector<std::u16string> Names(uint32_t rank) const {
        std::vector<std::u16string> names;
        const FrameId list = FrameGetChild(Category(rank), GUILD_CATEGORY_CHILD_LIST);
        for (FrameId r = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); r;
             r = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, r)) {
            // Starts as null so that a row which hands back no record shows up as "?" in the
            // compared list instead of crashing the test.
            const GuildMember *m = nullptr;
            FrameSendMsg(r, GUILD_MEMBER_MSG_GET_RECORD, nullptr, &m);
            names.emplace_back(m ? m->shownName : u"?");
        }
        return names;
    }
    // {online, total} of a rank's category.
    std::pair<uint32_t, uint32_t> Counts(uint32_t rank) const {
        uint32_t online = 0;
        // The function returns the total and writes the online count through the pointer; the pair
        // turns them round, so {1, 2} reads as one online of two.
        const uint32_t total = GuildMemberCategoryGetCounts(Category(rank), &online);
        return {online, total};
    }
    FrameId roster = 0;
};

TEST_F(GuildRosterTest, MembersGroupByRankWithCountsAndFollowTheirChanges) {
    Join(5);
    Member(u"Me Myself", 5, 1);
    Member(u"Olga", 4, 1);
    Member(u"Oscar", 4, 0, 90);
    Member(u"Ann", 3, 1);
    OpenRoster();
    EXPECT_EQ(Ranks(), (std::vector<uint32_t>{5, 4, 3, 1, 2}));  // the leader keeps 1 and 2
    EXPECT_EQ(Counts(5), std::make_pair(1u, 1u));
    // Oscar is offline, so he adds to the total but not to the online count.
    EXPECT_EQ(Counts(4), std::make_pair(1u, 2u));
    EXPECT_EQ(Counts(1), std::make_pair(0u, 0u));

    Member(u"Bob", 3, 1);  // added
    Update();
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Ann", u"Bob"}));
    EXPECT_EQ(Counts(3), std::make_pair(2u, 2u));
    MemberStatus(u"Ann", 0, 10);  // gone offline: below the online members
    Update();
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Bob", u"Ann"}));
    EXPECT_EQ(Counts(3), std::make_pair(1u, 2u));
    MemberGone(u"Bob");
    // Read without Update: the counts must change with the message itself, not with the next
    // layout.
    EXPECT_EQ(Counts(3), std::make_pair(0u, 1u));
    MemberRank(u"Ann", 4);  // promoted: the rank 3 category goes with its last member
    Update();
    EXPECT_EQ(Ranks(), (std::vector<uint32_t>{5, 4, 1, 2}));
    // Olga is online and goes first. Ann has been offline for 10 minutes and Oscar for 90, so Ann
    // goes before him although she joined the category last.
    EXPECT_EQ(Names(4), (std::vector<std::u16string>{u"Olga", u"Ann", u"Oscar"}));
    EXPECT_EQ(Counts(4), std::make_pair(1u, 3u));
    Member(u"Ivy", 1, 0);
    // Ivy lands in the invitation category that stood empty until now, so its total goes from 0 to
    // 1.
    EXPECT_EQ(Counts(1), std::make_pair(0u, 1u));
}

TEST_F(GuildRosterTest, InviteCategoriesFollowThePlayersRankAndTheGuildLevel) {
    Join(3, 30);
    Member(u"Me Myself", 3, 1);
    OpenRoster();
    EXPECT_EQ(Ranks(), std::vector<uint32_t>{3});  // no empty invitation categories, no editors
    // No Update follows the rank change: the invitation categories have to appear and vanish while
    // the message is handled.
    Rank(4);
    EXPECT_EQ(Ranks(), (std::vector<uint32_t>{3, 1, 2}));
    EXPECT_TRUE(FrameGetChild(Category(1), GUILD_CATEGORY_CHILD_EDITOR));
    EXPECT_FALSE(FrameGetChild(Category(2), GUILD_CATEGORY_CHILD_EDITOR));  // level 30: no guests
    EXPECT_TRUE(FrameGetChild(Category(2), GUILD_CATEGORY_CHILD_HINT));
    // Between the two checks of the rank 2 editor only the guild level changes, from 30 to 40. The
    // test shows that 40 is enough and 30 is not, but does not pin the exact limit.
    Server(297, {GUILD, 40});
    EXPECT_TRUE(FrameGetChild(Category(2), GUILD_CATEGORY_CHILD_EDITOR));
    Rank(3);
    EXPECT_EQ(Ranks(), std::vector<uint32_t>{3});
}

TEST_F(GuildRosterTest, CollapsedCategoriesStayCollapsedAcrossRosters) {
    Join(3);
    Member(u"Ann", 3, 1);
    OpenRoster();
    // A notice written by hand as if the header had sent it: the fourth field is 0 for closed and
    // 1, further down, for opened.
    const FrameMsgNotify closed{FrameGetChild(Category(3), GUILD_CATEGORY_CHILD_HEADER), GUILD_CATEGORY_CHILD_HEADER,
                                UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0};
    Send(Category(3), FRAME_MSG_CHILD_NOTIFY, &closed);
    // Rank 3 owns bit 3, so the mask is 8. It lives in the guild context and not in the roster,
    // which is why it outlasts the FrameDestroy below.
    EXPECT_EQ(GuildContextGet()->rosterCollapsed, 1u << 3);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Category(3), GUILD_CATEGORY_CHILD_LIST)));
    FrameDestroy(roster);
    Member(u"Bob", 3, 1);  // listed while collapsed
    OpenRoster();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Category(3), GUILD_CATEGORY_CHILD_LIST)));
    const FrameMsgNotify opened{FrameGetChild(Category(3), GUILD_CATEGORY_CHILD_HEADER), GUILD_CATEGORY_CHILD_HEADER,
                                UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 1, 0};
    Send(Category(3), FRAME_MSG_CHILD_NOTIFY, &opened);
    Update();
    // Both rows must be there after opening, although the second member arrived while no roster
    // existed and was listed under a hidden list.
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Ann", u"Bob"}));
}

TEST_F(GuildRosterTest, RemovingTheSelectedMemberClearsTheSelection) {
    Join(5);
    Member(u"Ann", 3, 1);
    Member(u"Bob", 3, 1);
    // The list is made alone, without a category around it, so its notices reach the fixture and
    // can be read with TakeNotices.
    const FrameId list = Make(GuildMemberListProc, 0, {0, 0, 400, 500});
    // The cursor starts at 0 and is moved on by each call; a null member ends the walk.
    uint32_t cursor = 0;
    while (const GuildMember *m = GuildCliMemberNext(&cursor))
        FrameSendMsg(list, GUILD_MEMBER_LIST_MSG_ADD, m, nullptr);
    uint32_t selected = 0;
    FrameSendMsg(list, GUILD_MEMBER_LIST_MSG_SELECT_FIRST, nullptr, &selected);
    // Index 0 means no selection, so the rest of the test would prove nothing without this check.
    ASSERT_NE(selected, 0u);
    EXPECT_EQ(TakeNotices(), (Notices{{GUILD_LIST_NOTIFY_SELECT, intptr_t(selected)}}));
    // The member index travels in the message pointer itself, so there is no record behind it to
    // read.
    FrameSendMsg(list, GUILD_MEMBER_LIST_MSG_REMOVE, FrameMsgFromValue(int32_t(selected)), nullptr);
    EXPECT_EQ(TakeNotices(), (Notices{{GUILD_LIST_NOTIFY_SELECT, 0}}));
    FrameDestroy(list);
}

// The 60-second tick refreshes the offline times by the context clock.
TEST_F(GuildRosterTest, TheMinuteTickRewritesOfflineTimes) {
    Join(3);
    Member(u"Ann", 3, 0, 59);
    OpenRoster();
    const FrameId list = FrameGetChild(Category(3), GUILD_CATEGORY_CHILD_LIST);
    const FrameId status = FrameGetChild(FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0), GUILD_MEMBER_CHILD_STATUS);
    // The frame fills the array and the caller frees it, so the characters are copied into a
    // string first. An array without storage reads as an empty text.
    const auto text = [&] {
        TArray<char16_t> coded;
        FrameSendMsg(status, 70, nullptr, &coded);
        std::u16string s(coded.Ptr() ? coded.Ptr() : u"");
        coded.Free();
        return s;
    };
    const std::u16string before = text();
    // Two clocks have to move. The context clock gives the time offline and the frame timers fire
    // the tick; the context clock goes first so that the tick already sees 60 minutes.
    TimeAdvanceContext(60000);
    FrameTimersAdvance(60);
    EXPECT_NE(text(), before);  // 59 minutes became an hour
    EXPECT_EQ(text(), std::u16string(reinterpret_cast<const char16_t *>(ConstTimeFormatElapsedDesc({TIME_UNIT_HOURS, 1}))));
}

// The order is that of one moment, and each minute's tick orders again:
// 119 and 60 minutes are both an hour (by name), a minute later 2 hours is
// after 1.
TEST_F(GuildRosterTest, TheMinuteTickOrdersTheMembersAgain) {
    Join(3);
    Member(u"Abe", 3, 0, 119);
    Member(u"Bea", 3, 0, 60);
    OpenRoster();
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Abe", u"Bea"}));
    TimeAdvanceContext(60000);
    FrameTimersAdvance(60);
    Update();
    // After the minute Abe stands at 120 minutes, which is 2 hours, and Bea at 61, still 1 hour,
    // so the tie is gone and Bea leads.
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Bea", u"Abe"}));
    // A member filed between ticks is placed by the list's moment.
    Member(u"Cid", 3, 0, 90);
    Update();
    // Cid's 90 minutes are 1 whole hour, a tie with Bea that the name settles, and both stay ahead
    // of Abe at 2 hours.
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Bea", u"Cid", u"Abe"}));
}

// A long roster builds rows only for the members in view; scrolling hands
// those rows to the members that come into view, in roster order, and the
// selection stays with its member. (How the rows follow their view is the
// rows frame's own, tested with it.)
TEST_F(GuildRosterTest, ALongRosterBuildsOnlyTheRowsInViewAndReusesThemWhileScrolling) {
    Join(5);
    constexpr uint32_t COUNT = 300;
    std::vector<std::u16string> all;
    for (uint32_t i = 0; i < COUNT; ++i) {
        std::u16string name = u"Member ";
        // Inserts the digits of 1000 + i from the last to the first at position 7, right after
        // "Member ". The names run from 1000 to 1299 with equal width, so order by name is the
        // order in which they are made.
        for (uint32_t n = 1000 + i, k = 0; k < 4; ++k, n /= 10)
            name.insert(name.begin() + 7, char16_t(u'0' + n % 10));
        all.push_back(name);
        Member(name.c_str(), 3, 1);
    }
    OpenRoster();
    EXPECT_EQ(Counts(3), std::make_pair(COUNT, COUNT));
    const FrameId list = FrameGetChild(Category(3), GUILD_CATEGORY_CHILD_LIST);
    const std::vector<std::u16string> top = Names(3);
    // The row measurements below need at least one row, so the test stops here if there are none.
    ASSERT_GE(top.size(), 5u);
    EXPECT_LT(top.size(), 60u);  // a screenful, not the roster
    EXPECT_EQ(top, std::vector<std::u16string>(all.begin(), all.begin() + long(top.size())));
    // The page is as tall as the whole roster.
    const float rowH = FrameGetFrameRect(FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0)).y1 -
                       FrameGetFrameRect(FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0)).y0;
    // The list keeps the height of 300 rows although it holds only a screenful; the scroll range
    // depends on that.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(list).y1 - FrameGetFrameRect(list).y0, rowH * COUNT);

    const FrameId first = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0);
    const FrameMsgNotify press{first, FrameGetChildCode(first), GUILD_MEMBER_NOTIFY_SELECT, 0, 0};
    Send(list, FRAME_MSG_CHILD_NOTIFY, &press);
    int32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(Items(), &selected));
    // The selection among the items is a category code, so 3 is the rank and not a member index.
    EXPECT_EQ(selected, 3);

    std::vector<FrameId> before;
    for (FrameId r = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); r;
         r = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, r))
        before.push_back(r);
    const FrameId view = FrameGetChild(Members(), GUILD_CATEGORY_LIST_CHILD_VIEW);
    CtlViewSetVScrollPos(view, CtlViewGetVScrollData(view).max);
    Update();
    const std::vector<std::u16string> bottom = Names(3);
    ASSERT_FALSE(bottom.empty());
    EXPECT_LT(bottom.size(), 60u);
    EXPECT_EQ(bottom, std::vector<std::u16string>(all.end() - long(bottom.size()), all.end()));
    for (FrameId r = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); r;
         r = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, r))
        EXPECT_NE(std::find(before.begin(), before.end(), r), before.end()) << "a row made while scrolling";
    // Every row sits inside the view.
    const FrameRect seen = FrameGetVisibleRect(list);
    for (FrameId r = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); r;
         r = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, r)) {
        const FrameRect at = FrameGetFrameRect(r);
        // Tests for overlap: a row cut by the edge of the view passes, one that merely touches the
        // edge fails.
        EXPECT_TRUE(at.y1 > seen.y0 && at.y0 < seen.y1);
    }

    // A row handed to another member shows that member's tooltip.
    const FrameId last = FrameGetRelation(list, FRAME_RELATION_LAST_CHILD, 0);
    FrameTipSetActive(FrameLookup(last));
    const FrameId tip = FrameGetTooltipFrame();
    ASSERT_TRUE(tip);
    TArray<char16_t> coded;
    FrameSendMsg(FrameGetChild(tip, GUILD_MEMBER_TIP_CHILD_NAME), CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
    // The last row now belongs to Member 1299, so its tip must carry that name and not one the
    // same frame showed before scrolling.
    EXPECT_EQ(std::u16string(coded.Ptr() ? coded.Ptr() : u""),
              std::u16string(TextEncode(8, TEXT_PARAM_STR1, all.back().c_str(), 0u)));
    coded.Free();
    FrameTipSetActive(nullptr);

    CtlViewSetVScrollPos(view, 0);
    Update();
    EXPECT_EQ(Names(3), top);
    EXPECT_TRUE(CtlFrameListGetSelection(Items(), &selected));  // scrolling kept the selection
    // A member moving from the top to the bottom leaves the view, and one
    // comes in at the end of the rows.
    MemberStatus(all[0].c_str(), 0, 10);
    Update();
    // Member 1000 went offline and sorts behind the 299 who are online, so the window starts at
    // 1001 and keeps its length.
    EXPECT_EQ(Names(3), std::vector<std::u16string>(all.begin() + 1, all.begin() + 1 + long(top.size())));
    EXPECT_EQ(Counts(3), std::make_pair(COUNT - 1, COUNT));
}

}  // namespace
