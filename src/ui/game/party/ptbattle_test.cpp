/*
 * Drives the battle guide through a fake party world and checks what it lists, which children it
 * shows or enables, what it sends and what it logs. Each test adds battles to the party fixture,
 * opens the guide, then selects list items or raises child notifications by hand in place of real
 * input. Results are read back from the frames, the game context, the sent messages and the
 * world's log. Sent messages build up between reads, so a test calls Sent() just before the step
 * it wants to examine.
 */
#include "ui/game/party/ptbattle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclimsg.h"
#include "party/cli/pycliguide.h"
#include "ui/game/gmcontext.h"
#include "ui/game/testsupport/gmtestparty.h"

namespace {

constexpr uint32_t JOIN_MSG = 172;
constexpr uint32_t GUIDE_CLOSE_MSG = 161;

class PtBattleTest : public CtlTest {
protected:
    // The party world exists before the game context is created, and TearDown undoes the two in
    // reverse. Mission type 4 makes this a battle outpost, which the guide expects when it opens.
    void SetUp() override {
        CtlTest::SetUp();
        party = std::make_unique<GmTestParty>();
        GmContextCreate();
        GmTestParty::Outpost();
        party->SetMission(4, 0);
        party->OwnParty(5, {1});
        // Tournament battles show only for tournaments the party client knows.
        // Tournament 10 has a team of ours, so its team battle (7) shows.
        static const PartyTournamentProcs procs = {[](uint32_t) { return true; },
                                                   [](uint32_t id) { return id == 10 ? 1u : 0u; }};
        // The table is static, so the pointer handed over stays good until TearDown replaces it
        // with null.
        PartyCliSetTournamentProcs(&procs);
    }
    void TearDown() override {
        // A join or cancel destroys the guide during the test, so the id may be stale by now.
        if (guide && FrameIsValid(guide))
            FrameDestroy(guide);
        PartyCliSetTournamentProcs(nullptr);
        GmContextDestroy();
        party.reset();
        CtlTest::TearDown();
    }
    FrameId Open() {
        // Overwrites the previous id, so a test that reopens the guide must have closed the
        // earlier one first.
        guide = Make(PartyBattleProc, 0, {0, 0, 400, 500});
        return guide;
    }
    // The list child is a view; the items are children of its page, not of the view itself.
    FrameId List() const { return CtlViewGetPage(FrameGetChild(guide, PT_BATTLE_CHILD_LIST)); }
    FrameId Child(int32_t code) const { return FrameGetChild(guide, code); }
    // The listed battles' types, top to bottom.
    std::vector<uint32_t> Types() const {
        std::vector<uint32_t> types;
        const FrameId list = List();
        // An item's child code is its battle index, which is looked up to get the type. Frame id 0
        // ends the walk.
        for (FrameId c = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, c))
            types.push_back(PartyCliBattleGet(uint32_t(FrameGetChildCode(c)))->type);
        return types;
    }
    bool Logged(const std::string &part) {
        for (const std::string &line : party->world->TakeLog())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        // The first word of a sent message is its id.
        for (const CharTestWords &w : party->Sent())
            ids.push_back(w[0]);
        return ids;
    }
    // Makes a tournament known by encoding a mission message and dispatching it as if received, so
    // the normal handler stores it.
    static void Tournament(uint32_t id) {
        CharTestRecord record = CharTestEncodeRecv(
            g_missionRecvDefs, 375, {id, 1, 1, 1, 0, 2, 3, 100, 4, 5, 6, 0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0});
        MissionCliMsgDispatch(record.data(), nullptr);
    }

    std::unique_ptr<GmTestParty> party;
    FrameId guide = 0;
};

TEST_F(PtBattleTest, BattlesRunInSortOrderAndTypesEightAndNineNeverShow) {
    // Index is type + 1, which keeps indices non-zero. Type 6 gets tournament 9, where we have no
    // team, and type 7 gets tournament 10, where we have one.
    for (uint32_t type = 0; type < 10; ++type)
        party->AddBattle(type + 1, type, u"Arena", 0, type == 6 ? 9 : type == 7 ? 10 : 0);
    Open();
    EXPECT_EQ(Types(), (std::vector<uint32_t>{6, 7, 0, 1, 3, 2, 5, 4}));
    // Types 6 and 7 without their tournament are logged and left blank.
    std::string log;
    for (const std::string &line : party->world->TakeLog())
        log += line + "\n";
    EXPECT_NE(log.find("has no tournament 9"), std::string::npos);
    EXPECT_NE(log.find("has no tournament 10"), std::string::npos);

    // A type past the sort table logs, sorts first and gets no texts.
    party->AddBattle(20, 12);
    party->BattlesShown();
    log.clear();
    for (const std::string &line : party->world->TakeLog())
        log += line + "\n";
    EXPECT_NE(log.find("Battle type 12 is not being handled"), std::string::npos);
    EXPECT_NE(log.find("has type 12, which has no texts"), std::string::npos);
    // The eight battles listed before plus the one of type 12.
    EXPECT_EQ(Types().size(), 9u);
    EXPECT_EQ(BattleTypeToSortCodeLut(12), 0u);
    // Code 7 agrees with type 4 standing last of the eight listed above, counting from 0.
    EXPECT_EQ(BattleTypeToSortCodeLut(4), 7u);

    // Removed battles leave the list; the selection survives a refill.
    CtlFrameListSelectItem(List(), 1);
    // Index 2 is the battle of type 1; the selected index 1 is the battle of type 0 and stays.
    party->RemoveBattle(2);
    party->BattlesShown();
    int32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(List(), &selected));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(), 2), 0u);
}

TEST_F(PtBattleTest, ANamedBattleWaitsForItsNameAndEnterJoins) {
    party->OpenGuideAsLeader();
    party->AddBattle(1, 0);
    party->AddBattle(3, 3, u"Named");
    Open();
    const FrameId action = Child(PT_BATTLE_CHILD_ACTION);
    EXPECT_FALSE(FrameIsEnabled(action));  // nothing chosen
    EXPECT_FALSE(FrameIsShown(Child(PT_BATTLE_CHILD_NAME)));

    CtlFrameListSelectItem(List(), 3);
    EXPECT_TRUE(FrameIsShown(Child(PT_BATTLE_CHILD_NAME)));
    EXPECT_TRUE(FrameIsShown(Child(PT_BATTLE_CHILD_LABEL)));
    EXPECT_FALSE(FrameIsEnabled(action));
    // The context remembers the type, while the list selects by index; battle 3 has type 3, so
    // both read 3 in this test.
    EXPECT_EQ(GmContextGet()->partyBattleKind, 3u);

    CtlEditSetText(Child(PT_BATTLE_CHILD_NAME), u"Crew");
    // The guide reacts to the edit's notification, so the test raises it after setting the text.
    FrameNotifyParent(Child(PT_BATTLE_CHILD_NAME), CTL_EDIT_NOTIFY_TEXT, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(action));
    EXPECT_EQ(std::u16string(GmContextGet()->nameStorage2.Ptr()), u"Crew");
    party->Sent();
    FrameNotifyParent(Child(PT_BATTLE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    // Only the first message is checked, which leaves room for others sent as the guide closes.
    EXPECT_EQ(SentIds().front(), JOIN_MSG);
    EXPECT_FALSE(FrameIsValid(guide));

    // Reopened, the guide chooses the remembered type and keeps the name.
    Open();
    int32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(List(), &selected));
    EXPECT_EQ(selected, 3);
    // Room for the longest name limit, 32 characters, and its terminator.
    char16_t name[40] = {};
    CtlEditGetText(Child(PT_BATTLE_CHILD_NAME), name, 40);
    EXPECT_EQ(std::u16string(name), u"Crew");
}

TEST_F(PtBattleTest, ATournamentAsksFirstAndItsConfirmationLeavesWithIt) {
    party->OpenGuideAsLeader();
    Tournament(10);
    party->AddBattle(4, 7, u"Cup", 0, 10);
    party->BattlesShown();
    Open();
    CtlFrameListSelectItem(List(), 4);
    EXPECT_TRUE(FrameIsShown(Child(PT_BATTLE_CHILD_TOURNAMENT)));
    party->Sent();
    FrameNotifyParent(Child(PT_BATTLE_CHILD_ACTION), CTLBTN_NOTIFY_CLICK, 0, 0);
    // The click on a tournament battle only opens the confirmation; no join goes out yet.
    EXPECT_TRUE(SentIds().empty());
    const FrameId confirm = Child(PT_BATTLE_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    // The confirmation carries the tournament id, 10, and not the battle index, 4.
    EXPECT_EQ(FrameGetUserData(confirm), 10);

    party->RemoveBattle(4);
    party->BattlesShown();
    // With its battle gone the confirmation is removed too, and the action button is disabled as
    // nothing is chosen.
    EXPECT_EQ(Child(PT_BATTLE_CHILD_CONFIRM), 0u);
    EXPECT_FALSE(FrameIsEnabled(Child(PT_BATTLE_CHILD_ACTION)));

    // Confirmed while still offered: joined with no name.
    party->AddBattle(4, 7, u"Cup", 0, 10);
    party->BattlesShown();
    CtlFrameListSelectItem(List(), 4);
    FrameNotifyParent(Child(PT_BATTLE_CHILD_ACTION), CTLBTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(Child(PT_BATTLE_CHILD_CONFIRM));
    party->Sent();
    FrameNotifyParent(Child(PT_BATTLE_CHILD_CONFIRM), 11, 0, 0);
    EXPECT_EQ(SentIds().front(), JOIN_MSG);
}

TEST_F(PtBattleTest, CancelAndClosingLetTheGuideGoWithoutAnOwnPartyToo) {
    party->OpenGuideAsLeader();
    Open();
    party->Sent();
    FrameNotifyParent(Child(PT_BATTLE_CHILD_CANCEL), CTLBTN_NOTIFY_CLICK, 0, 0);
    // Comparing the whole list proves that cancelling sends the close message once and nothing
    // else.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{GUIDE_CLOSE_MSG}));
    EXPECT_FALSE(FrameIsValid(guide));
    Open();
    // Starts at 1 so that reading 0 proves the guide wrote the answer.
    int32_t breakClose = 1;
    Send(guide, FRAME_MSG_QUERY_CLOSE, nullptr, &breakClose);
    EXPECT_EQ(breakClose, 0);
    Send(guide, FRAME_MSG_QUERY_CLOSE, nullptr, nullptr);
    EXPECT_TRUE(Logged("close asked without an answer"));

    // Off a battle outpost the guide still opens, logged, without a title.
    FrameDestroy(guide);
    // Type 7 is neither 4 nor 15, the two battle outpost types.
    party->SetMission(7, 0);
    Open();
    EXPECT_TRUE(Logged("outside a battle outpost"));
}

}  // namespace
