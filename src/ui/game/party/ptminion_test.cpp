/*
 * Runs the minion roster and its dialog against a test party, with four monsters whose class flags
 * cover both groups, no group, and the flagged case. Agents are added and removed through the
 * party helper, and the tests then look at the rows, the shown headers, the dirty mark and the
 * log. One test narrows the roster by style, and another checks that the dialog takes its size
 * from the roster.
 */
#include "ui/game/party/ptminion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/testsupport/gmtestparty.h"

namespace {

// The party fixture is built after the base fixture and released before it.
class PtMinionTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        party = std::make_unique<GmTestParty>();
        GmTestParty::GameMap();
        party->OwnParty(5, {1});
        GmTestMonster(*party->world, 70, 0x100);          // group 1
        // Carries both group bits, which must land in the second group alone.
        GmTestMonster(*party->world, 71, 0x4100);         // group 2
        GmTestMonster(*party->world, 72, 0);              // no minion
        GmTestMonster(*party->world, 73, 0x100 | 0x400);  // group 1, flagged
    }
    void TearDown() override {
        party.reset();
        CtlTest::TearDown();
    }
    bool Logged(const std::string &part) {
        for (const std::string &line : party->world->TakeLog())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    static bool Shown(FrameId roster, int32_t code) {
        const FrameId child = FrameGetChild(roster, code);
        return child && FrameIsShown(child);
    }
    // Also false when the list frame itself is missing.
    static bool Listed(FrameId roster, int32_t list, uint32_t agent) {
        const FrameId l = FrameGetChild(roster, list);
        return l && CtlFrameListGetItemFrameId(l, int32_t(agent));
    }
    // Asking clears the mark, so a call whose result is dropped serves as a reset.
    static uint32_t Dirty(FrameId roster) {
        uint32_t dirty = 0;
        FrameSendMsg(roster, PT_MINION_MSG_DIRTY, nullptr, &dirty);
        return dirty;
    }
    std::unique_ptr<GmTestParty> party;
};

TEST_F(PtMinionTest, MinionsFallIntoTwoGroupsWhoseHeadersFollowThem) {
    // Goes through the initial fill rather than the broadcast; its flags of 0 must keep it out
    // both ways.
    GmTestParty::AddTeamAgent(0, 72);  // present before the roster: no minion
    const FrameId roster = Make(PartyMinionRosterProc, 0, {0, 0, 200, 300});
    EXPECT_FALSE(Shown(roster, PT_MINION_HEADER_1));
    EXPECT_FALSE(Shown(roster, PT_MINION_HEADER_2));
    EXPECT_EQ(Dirty(roster), 0u);

    GmTestParty::AddTeamAgent(0, 70);
    EXPECT_TRUE(Listed(roster, PT_MINION_LIST_1, 70));
    EXPECT_TRUE(Shown(roster, PT_MINION_HEADER_1));
    EXPECT_FALSE(Shown(roster, PT_MINION_HEADER_2));
    EXPECT_EQ(Dirty(roster), 1u);
    EXPECT_EQ(Dirty(roster), 0u);  // read and cleared
    GmTestParty::AddTeamAgent(0, 71);
    EXPECT_TRUE(Listed(roster, PT_MINION_LIST_2, 71));
    EXPECT_TRUE(Shown(roster, PT_MINION_HEADER_2));
    EXPECT_FALSE(Listed(roster, PT_MINION_LIST_1, 72));
    EXPECT_FALSE(Listed(roster, PT_MINION_LIST_2, 72));
    // Agent 73 would fit the first group by its flags, so its absence can only come from the party
    // id.
    GmTestParty::AddTeamAgent(9, 73);  // another party's agent
    EXPECT_FALSE(Listed(roster, PT_MINION_LIST_1, 73));

    // The same agent announced again is logged, not listed twice.
    const uint32_t again = 70;
    const PtRosterEntryMsg twice{0, &again};
    // Sent directly rather than through the helper, so that the roster itself has to notice the
    // repeat.
    FrameBroadcastMsg(UI_MSG_PARTY_TEAM_AGENT_ADD, &twice, nullptr);
    EXPECT_TRUE(Logged("team agent 70 listed twice"));

    GmTestParty::RemoveTeamAgent(0, 71);
    EXPECT_FALSE(Listed(roster, PT_MINION_LIST_2, 71));
    EXPECT_FALSE(Shown(roster, PT_MINION_HEADER_2));
    EXPECT_TRUE(Shown(roster, PT_MINION_HEADER_1));

    // Collapsing a header hides its list and shrinks the roster.
    Update();
    // The height with the list open, kept for comparison after the collapse.
    const float open = FrameGetPreferredSize(roster, 200, 0).h;
    // Clears the mark left by the adds and the removal, so the 1 expected below belongs to the
    // collapse.
    Dirty(roster);
    // Speaks for the header: the first 0 after the code is param1, meaning closed.
    FrameNotifyParent(FrameGetChild(roster, PT_MINION_HEADER_1), UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(Shown(roster, PT_MINION_LIST_1));
    EXPECT_EQ(Dirty(roster), 1u);
    EXPECT_LT(FrameGetPreferredSize(roster, 200, 0).h, open);
}

TEST_F(PtMinionTest, StylesNarrowTheRoster) {
    GmTestParty::AddTeamAgent(0, 70);
    GmTestParty::AddTeamAgent(0, 73);
    const FrameId empty = Make(PartyMinionRosterProc, PT_MINION_STYLE_EMPTY, {0, 0, 200, 300});
    // With the empty style the list frames are not even created.
    EXPECT_EQ(FrameGetChild(empty, PT_MINION_LIST_1), 0u);
    GmTestParty::AddTeamAgent(0, 71);  // heard by nobody there
    EXPECT_EQ(FrameGetChild(empty, PT_MINION_LIST_2), 0u);

    const FrameId flagged = Make(PartyMinionRosterProc, PT_ROSTER_STYLE_FLAGGED_ONLY, {0, 0, 200, 300});
    // Agent 70 has 0x100 and lacks the 0x400 bit that lets 73 through.
    EXPECT_FALSE(Listed(flagged, PT_MINION_LIST_1, 70));
    EXPECT_TRUE(Listed(flagged, PT_MINION_LIST_1, 73));
    // Passing no place for the answer must end in a log line, not a write through null.
    FrameSendMsg(flagged, PT_MINION_MSG_SELECTION, nullptr, nullptr);
    EXPECT_TRUE(Logged("selection asked without an answer"));
}

TEST_F(PtMinionTest, TheDialogHostsTheRosterAndSizesItself) {
    GmTestParty::AddTeamAgent(0, 70);
    const FrameId dialog = Make(PartyMinionsProc, 0, {0, 0, 240, 300});
    const FrameId view = FrameGetChild(dialog, PT_MINIONS_CHILD_VIEW);
    ASSERT_TRUE(view);
    const FrameId roster = CtlViewGetPage(view);
    ASSERT_TRUE(roster);
    EXPECT_TRUE(Listed(roster, PT_MINION_LIST_1, 70));
    Update();
    uint32_t w = 0, h = 0;
    FrameGetDefaultSize(dialog, &w, &h);
    GmTestParty::AddTeamAgent(0, 71);
    // Speaks for the view, so that the dialog asks its page for the dirty mark just set by agent
    // 71.
    FrameNotifyParent(view, int32_t(0x7FFFFFFF), 0, 0);
    FrameGetDefaultSize(dialog, &w, &h);
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 50u);
}

}  // namespace
