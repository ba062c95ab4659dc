/*
 * Feeds quest and objective messages through a simulated server connection, opens the log as a
 * real frame and reads the result back through the class messages of its list, groups, entries and
 * pages. The fixture owns the client world, the wire and the current log frame. A test normally
 * adds its quests first, calls Open, then clicks or sends more messages and compares the shown
 * tag, the selected tag and the words sent to the server. Coded texts stand for group and quest
 * names, so nothing here depends on translated strings.
 */
#include "ui/game/quest/questlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "base/rtl/rtlstr.h"
#include "char/cli/charcliquest.h"
#include "char/cli/charclitext.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlgroupheader.h"

namespace {

using Words = std::vector<CharTestWords>;
// Equals the tag the mission page reports; the mission has no quest id of its own, so the id is
// all ones.
constexpr QuestTag MISSION_TAG = {QUEST_TYPE_MISSION, 0xFFFFFFFF};
// The bits of a 32-bit float's positive infinity, sent as both marker coordinates of a quest
// without a place.
constexpr uint32_t INF = 0x7F800000;

QuestTag Quest(uint32_t id) {
    return {QUEST_TYPE_CHALLENGE, id};
}

// Two different coded texts of one StrHash (ids found by a search over the
// encoder; the test checks they still collide).
std::pair<std::u16string, std::u16string> CollidingTexts() {
    return {TextEncodeId(32752), TextEncodeId(552704)};
}

// Coded texts short enough for the quest message's text fields.
std::u16string T(uint32_t id) {
    // Returned as a string object so that a temporary's c_str() stays valid until the AddQuest or
    // Objective call using it has ended.
    return TextEncodeId(id);
}

class QuestLogTest : public CtlTest {
protected:
    // Must be repeatable after TearDown, because one test runs the pair by hand for each of its
    // cases. The outpost map is the starting state in which a quest without restricting flags can
    // be abandoned. The remembered group states are cleared, as they outlive a log frame.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        CharCliQuestInstall();
        CharCliTextInstall();
        wire = std::make_unique<CharTestWire>();
        MissionCliContextGet()->missionId = MISSIONS;
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        QuestLogResetExpanded();
        FrameSetRect(parent, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        // The log goes before the wire and the world it was opened on. The validity check covers
        // an id whose frame has already been destroyed.
        if (log && FrameIsValid(log))
            FrameDestroy(log);
        wire.reset();
        world.reset();
        QuestLogResetExpanded();
        CtlTest::TearDown();
    }

    // A failed ASSERT here ends this helper alone; the calling test runs on with the failure
    // recorded.
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestRecv(id, values)));
    }
    // The server adds (or rewrites) a quest; without a place its marker is
    // at infinity. The character client makes it the active quest.
    void AddQuest(uint32_t id, const char16_t *group, const char16_t *name, uint32_t flags = 0, bool placed = true) {
        // The two values after the id are the marker position as float bits: 1 and 2 when placed,
        // infinity in both otherwise. The later texts are the group and then the name.
        Recv(73, {id, placed ? CharCliTestBits(1) : INF, placed ? CharCliTestBits(2) : INF, 0, 10, flags, group, name,
                  u"", MISSIONS});
    }
    // The default flags value 1 is the bit for which the mission page gives a line its bullet; bit
    // 2 would mark the objective as done.
    void Objective(uint32_t id, const char16_t *text, uint32_t flags = 1) { Recv(188, {id, flags, text}); }

    // Runs one Update before returning, and replaces the remembered frame id, so the accessors
    // below follow the log opened last.
    FrameId Open() {
        log = Make(QuestLogProc, 0, {0, 0, 400, 600});
        Update();
        return log;
    }
    // The list and detail children are views, so messages must go to the page inside the view and
    // not to the child itself.
    FrameId List() const { return CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_LIST)); }
    FrameId Groups() const { return FrameGetChild(List(), QUEST_LIST_CHILD_GROUPS); }
    FrameId Page() const { return CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_DETAIL)); }
    FrameId Button() const { return FrameGetChild(log, QUEST_LOG_CHILD_ABANDON); }
    QuestTag Shown() const {
        // Preset to the none tag, so a log without a detail page reads as showing nothing; the
        // case without quests and objectives relies on this.
        QuestTag tag = QUEST_TAG_NONE;
        if (const FrameId page = Page())
            FrameSendMsg(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &tag);
        return tag;
    }
    // Asks the list and not the page, so comparing it with Shown() checks that the highlighted
    // entry and the detail page agree.
    QuestTag Selected() const {
        QuestTag tag{};
        FrameSendMsg(List(), QUEST_LIST_MSG_GET, nullptr, &tag);
        return tag;
    }

    // Each group as its coded header and the tags of its entries, in order.
    struct Group {
        // The full coded text is kept rather than its hash, so two groups with colliding hashes
        // still compare as different.
        std::u16string header;
        uint32_t sort;
        std::vector<QuestTag> entries;
        bool operator==(const Group &) const = default;
    };
    // Walks a frame list by item code: the first call yields the first frame and its code, and
    // each later call asks for the item after that code. A lookup that leaves next at 0 ends the
    // walk.
    static std::vector<FrameId> Items(FrameId list) {
        std::vector<FrameId> out;
        FrameId at = 0;
        int32_t code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &at, &code);
        while (at) {
            out.push_back(at);
            FrameId next = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &next, &code);
            at = next;
        }
        return out;
    }
    std::vector<Group> Layout() const {
        std::vector<Group> out;
        for (FrameId g : Items(Groups())) {
            Group group;
            FrameSendMsg(g, QUEST_GROUP_MSG_GET_CODED, nullptr, &group.header);
            FrameSendMsg(g, QUEST_GROUP_MSG_GET_SORT, nullptr, &group.sort);
            for (FrameId e : Items(FrameGetChild(g, QUEST_GROUP_CHILD_ENTRIES))) {
                QuestTag tag{};
                FrameSendMsg(e, QUEST_ENTRY_MSG_GET_TAG, nullptr, &tag);
                group.entries.push_back(tag);
            }
            out.push_back(group);
        }
        return out;
    }
    // Yields 0 when no group holds the tag, which is also how the tests check that an entry is
    // gone.
    FrameId Entry(const QuestTag &tag) const {
        for (FrameId g : Items(Groups()))
            for (FrameId e : Items(FrameGetChild(g, QUEST_GROUP_CHILD_ENTRIES))) {
                QuestTag t{};
                FrameSendMsg(e, QUEST_ENTRY_MSG_GET_TAG, nullptr, &t);
                if (t == tag)
                    return e;
            }
        return 0;
    }
    void Click(const QuestTag &tag) {
        const FrameId entry = Entry(tag);
        ASSERT_TRUE(entry);
        // A press at (2, 2) inside the entry is enough to select it; no release is sent.
        Mouse(entry, FRAME_MSG_MOUSE_DOWN, 0, {2, 2}, entry, 1, 1);
    }
    // Builds the header expected for a group: the group's coded text goes as a parameter into the
    // given header text, such as 1125 for ordinary groups or 71288 for early ones.
    static std::u16string Header(uint32_t text, const char16_t *group) {
        return TextEncode(text, TEXT_PARAM_CODED1, group, TEXT_PARAM_NONE);
    }
    bool Logged(const std::string &part) {
        bool found = false;
        for (const std::string &line : world->TakeLog())
            found |= line.find(part) != std::string::npos;
        return found;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    FrameId log = 0;
};

TEST_F(QuestLogTest, QuestsJoinGroupsByHeaderAndSortCode) {
    // Two group texts of one hash: each keeps its own group.
    const auto [ha, hb] = CollidingTexts();
    const char16_t *a = ha.c_str(), *b = hb.c_str();
    // Without a real collision the test would pass even if groups were matched by hash alone, so
    // this is checked first.
    ASSERT_EQ(StrHash(a), StrHash(b));
    AddQuest(5, a, T(6000).c_str());
    AddQuest(6, b, T(6001).c_str(), QUEST_FLAG_EARLY_GROUP);
    AddQuest(7, a, T(6002).c_str());
    // The empty group text is accepted because the fixed group's header is text 1124 alone.
    AddQuest(8, u"", T(6003).c_str(), QUEST_FLAG_FIXED_GROUP);
    // Its group text is the same as that of quests 5 and 7, yet the flag puts it with the mission
    // objectives.
    AddQuest(9, a, T(6004).c_str(), QUEST_FLAG_MISSION_GROUP);
    AddQuest(10, b, T(6005).c_str());
    Objective(1, T(6100).c_str());
    Open();
    QuestGroupKey mission;
    ASSERT_TRUE(QuestLogGroupFor(MISSION_TAG, &mission));
    // Text b appears twice, since quest 6 is early and quest 10 is not: both header and sort code
    // differ. That makes five groups for six quests and the mission.
    const std::vector<Group> want = {
        {mission.header, QUEST_SORT_MISSION, {Quest(9), MISSION_TAG}},
        {TextEncodeId(1124), QUEST_SORT_FIXED, {Quest(8)}},
        {Header(71288, b), QUEST_SORT_EARLY, {Quest(6)}},
        {Header(1125, a), QUEST_SORT_OTHER, {Quest(5), Quest(7)}},
        {Header(1125, b), QUEST_SORT_OTHER, {Quest(10)}},
    };
    // The entries sort by decoded name; without string files they are
    // empty and keep their order of arrival, so compare as sets per group.
    std::vector<Group> got = Layout();
    // Orders each group by type and then id, to match the order written in the expected lists.
    for (Group &g : got)
        std::sort(g.entries.begin(), g.entries.end(),
                  [](const QuestTag &x, const QuestTag &y) { return x.type != y.type ? x.type < y.type : x.id < y.id; });
    // Equal size plus finding each of the distinct expected groups means there are no extra groups
    // either.
    EXPECT_EQ(got.size(), want.size());
    for (const Group &w : want)
        EXPECT_NE(std::find(got.begin(), got.end(), w), got.end()) << "missing a group of sort " << w.sort;
    // Sort codes ascend down the list.
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_LE(got[i - 1].sort, got[i].sort);

    // The last quest of a group leaving removes the group.
    Recv(82, {6});
    // Quest 6 was alone in the early group, so its removal takes the count from five to four.
    EXPECT_EQ(Layout().size(), want.size() - 1);
}

TEST_F(QuestLogTest, UnusableQuestsFromTheServerAreLoggedAndLeftOut) {
    AddQuest(4, T(6006).c_str(), u"raw");  // not a coded text
    AddQuest(5, T(6006).c_str(), u"");     // no name
    AddQuest(0x7FFFFFFF, T(6006).c_str(), T(6007).c_str());  // id in the entry code range
    AddQuest(6, T(6006).c_str(), T(6001).c_str());
    // Drops the lines logged while the quests arrived, so the check below concerns what opening
    // the log writes.
    world->TakeLog();
    Open();
    EXPECT_TRUE(Logged("without a name"));
    ASSERT_EQ(Layout().size(), 1u);
    EXPECT_EQ(Layout()[0].entries, (std::vector<QuestTag>{Quest(6)}));
    QuestGroupKey key;
    // A tag of type 3 has no group, so the call must report failure.
    EXPECT_FALSE(QuestLogGroupFor({3, 1}, &key));
}

TEST_F(QuestLogTest, SelectingEntriesSetsAndClearsTheActiveQuest) {
    AddQuest(5, T(6006).c_str(), T(6000).c_str());
    AddQuest(6, T(6006).c_str(), T(6001).c_str());
    Objective(1, T(6100).c_str());
    Open();
    // Discards what opening the log sent, so that the comparisons below hold just the words caused
    // by each step.
    world->TakeSent();
    // Quest 6 arrived last, is active and placed: the log opens on it.
    EXPECT_EQ(Shown(), Quest(6));
    EXPECT_EQ(Selected(), Quest(6));

    // A quest's page asks once for its description (19), then the quest
    // becomes the active one (22).
    Click(Quest(5));
    EXPECT_EQ(Shown(), Quest(5));
    EXPECT_EQ(world->TakeSent(), (Words{{19, 5}, {22, 5, 0}}));
    Click(MISSION_TAG);
    EXPECT_EQ(Shown(), MISSION_TAG);
    // The mission page makes no description request, so the message that clears the active quest
    // stands alone.
    EXPECT_EQ(world->TakeSent(), (Words{{20}}));
    // The server activating a quest shows it; no activation goes back.
    Recv(83, {6, CharCliTestBits(1), CharCliTestBits(1), 0, 10});
    EXPECT_EQ(Shown(), Quest(6));
    EXPECT_EQ(Selected(), Quest(6));
    // The page is built anew and no description has arrived in this test, so it asks for quest 6
    // again.
    EXPECT_EQ(world->TakeSent(), (Words{{19, 6}}));
    // A new quest is added to its group and shown.
    AddQuest(7, T(6008).c_str(), T(6002).c_str());
    EXPECT_EQ(Shown(), Quest(7));
    EXPECT_EQ(Selected(), Quest(7));
    EXPECT_EQ(world->TakeSent(), (Words{{19, 7}}));
}

TEST_F(QuestLogTest, InitialSelectionFollowsTheMarkerAndTheObjectives) {
    struct Case {
        bool quest, placed, objectives;
        QuestTag shown;
    };
    // A placed quest wins over objectives, an unplaced one gives way to them, and an unplaced
    // quest is still shown when there are no objectives. With neither, no page is shown.
    for (const Case c : {Case{true, true, true, Quest(5)}, Case{true, false, true, MISSION_TAG},
                         Case{true, false, false, Quest(5)}, Case{false, false, true, MISSION_TAG},
                         Case{false, false, false, QUEST_TAG_NONE}}) {
        SCOPED_TRACE(testing::Message() << c.quest << c.placed << c.objectives);
        // The framework has already run SetUp, so each case tears that state down first; the last
        // case's state is left for the framework's own TearDown.
        TearDown();
        SetUp();
        if (c.quest)
            AddQuest(5, T(6006).c_str(), T(6000).c_str(), 0, c.placed);
        if (c.objectives)
            Objective(1, T(6100).c_str());
        Open();
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(QuestLogTest, AbandonButtonFollowsFlagsAndMapAndAsksFirst) {
    AddQuest(5, T(6006).c_str(), T(6000).c_str());
    AddQuest(6, T(6006).c_str(), T(6001).c_str(), QUEST_FLAG_NO_ABANDON);
    AddQuest(7, T(6006).c_str(), T(6002).c_str(), QUEST_FLAG_MISSION_GROUP);
    Objective(1, T(6100).c_str());
    Open();
    struct Case {
        QuestTag tag;
        bool shown, enabled;
        uint32_t tip;
    };
    // Quest 5 comes last on purpose: it is the one that can be abandoned and must be the shown
    // quest when the button is used below.
    for (const Case c : {Case{Quest(7), false, false, 0}, Case{MISSION_TAG, false, false, 0},
                         Case{Quest(6), true, false, QUEST_TEXT_TIP_NO_ABANDON}, Case{Quest(5), true, true, 0}}) {
        Click(c.tag);
        EXPECT_EQ(bool(FrameIsShown(Button())), c.shown) << c.tag.id;
        if (c.shown) {
            EXPECT_EQ(bool(FrameIsEnabled(Button())), c.enabled) << c.tag.id;
        }
        EXPECT_EQ(QuestLogGetAbandonTip(log), c.tip) << c.tag.id;
    }
    // The clicks above sent description and activation messages; clearing them leaves the abandon
    // message to be checked alone.
    world->TakeSent();

    // Asking, then confirming, sends message 18; the server's removal closes
    // a dialog still asking about that quest.
    FrameNotifyParent(Button(), 6, 0, 0);
    FrameId box = FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    QuestTag asked{};
    FrameSendMsg(box, QUEST_CONFIRM_MSG_GET_TAG, nullptr, &asked);
    EXPECT_EQ(asked, Quest(5));
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_5, 0, 0);
    EXPECT_EQ(world->TakeSent(), (Words{{18, 5}}));
    Recv(82, {5});
    EXPECT_FALSE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));
    EXPECT_FALSE(Entry(Quest(5)));

    // Outside an outpost the button is disabled with its own tip.
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    Click(Quest(7));
    // The new quest becomes the shown one, so the button is judged again under the changed map.
    AddQuest(8, T(6006).c_str(), T(6003).c_str());
    EXPECT_FALSE(FrameIsEnabled(Button()));
    EXPECT_EQ(QuestLogGetAbandonTip(log), QUEST_TEXT_TIP_OUTPOST);
    // Notifies the log directly although the button is disabled, so the log itself has to refuse
    // to open the dialog.
    FrameNotifyParent(Button(), 6, 0, 0);
    EXPECT_FALSE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));
}

TEST_F(QuestLogTest, CollapsedGroupStaysCollapsedWhenTheLogReopens) {
    AddQuest(5, T(6006).c_str(), T(6000).c_str());
    Open();
    const FrameId group = Items(Groups()).at(0);
    // Sends the group the notification its header would give, which closes a group that starts out
    // open.
    FrameNotifyParent(FrameGetChild(group, QUEST_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(group, QUEST_GROUP_CHILD_ENTRIES)));
    FrameDestroy(log);
    Open();
    const FrameId again = Items(Groups()).at(0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(again, QUEST_GROUP_CHILD_ENTRIES)));
    // Starts at 1 so that a header that does not answer fails the check instead of passing as
    // closed.
    int32_t open = 1;
    FrameSendMsg(FrameGetChild(again, QUEST_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(open, 0);
}

TEST_F(QuestLogTest, SelectedEntryIsHighlighted) {
    AddQuest(5, T(6006).c_str(), T(6000).c_str());
    AddQuest(6, T(6006).c_str(), T(6001).c_str());
    Open();
    // Quest 6 arrived last and is therefore selected; quest 5 in the same group must keep the
    // ordinary color.
    for (const auto &[tag, color] : {std::pair{Quest(6), QUEST_LOG_ROW_COLOR_SELECTED}, std::pair{Quest(5), QUEST_LOG_ROW_COLOR}}) {
        uint32_t got = 0;
        FrameSendMsg(Entry(tag), QUEST_ENTRY_MSG_GET_COLOR, nullptr, &got);
        EXPECT_EQ(got, color) << tag.id;
    }
}

}  // namespace
