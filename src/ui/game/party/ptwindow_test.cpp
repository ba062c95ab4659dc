/*
 * Exercises the party window's shared helpers and the window frame itself. The fixture puts
 * recording content in place of the roster page and the formation panel, fills party and mission
 * data through GmTestParty, and opens the window on it. Tests then compare title, default size,
 * placement, forwarded notices and the recorded content calls. Map kind, mission flags and the
 * observer flag have to be set before Open, since the window picks its content child at creation.
 * The observer view is not replaced, so its test runs against the real one.
 */
#include "ui/game/party/ptwindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlview.h"
#include "char/cli/charclimsg.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "main/testsupport/nbrecord.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/view/gmview.h"
#include "ui/game/testsupport/gmtestptpages.h"
#include "ui/game/testsupport/gmtestparty.h"

namespace {

// Two different ids, so that a change in one party can be told from a change in the other.
constexpr uint32_t OWN = 5;
constexpr uint32_t OTHER = 9;

class PtWindowTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        party = std::make_unique<GmTestParty>();
        GmTestPtReset();
        // The frame alone: its content records and answers what the test says.
        PtFrameUseContentProcs(GmTestPtRosterProc, GmTestPtFormationProc);
        // Several tests compare the complete record list, so whatever was recorded before the test
        // body has to be gone.
        NbRecordsClear();
    }
    void TearDown() override {
        // A test may have destroyed its window already, and some never open one. The window goes
        // before the party data and the recording procedures it was built on.
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        party.reset();
        GmTestPtReset();
        // The choice of content procedures is not tied to a frame, so without this reset it would
        // carry over into later tests of the same process.
        PtFrameUseContentProcs(nullptr, nullptr);
        CtlTest::TearDown();
    }
    // Keeps only the latest window for TearDown: a test that opens a second one destroys the first
    // itself.
    FrameId Open(FrameRect rect = {0, 0, 0, 0}) {
        window = Make(PtFrameProc, 0, rect, 0, CONTROL_PARTY_MAIN);
        return window;
    }
    static std::u16string Title(FrameId frame) { return FrameGetTitleCoded(frame); }
    static std::u16string Text(const char16_t *coded) { return coded; }
    static FrameSize DefaultSize(FrameId frame) {
        uint32_t w = 0, h = 0;
        FrameGetDefaultSize(frame, &w, &h);
        return {float(w), float(h)};
    }
    // Matches part of a line, so a test names just the telling words of a log message.
    bool Logged(const std::string &part) {
        for (const std::string &line : party->world->TakeLog())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<GmTestParty> party;
    FrameId window = 0;
};

TEST_F(PtWindowTest, MemberIdsPackBothHalvesAndRefuseOversizedParts) {
    // 5 goes into the high half and 0x1234 into the low half, which gives 0x00051234.
    const uint32_t id = PtMemberIdPack(5, 0x1234);
    EXPECT_EQ(id >> 16, 5u);
    EXPECT_EQ(id & 0xFFFF, 0x1234u);
    uint32_t player = 0, hero = 0;
    PtMemberIdUnpack(id, &player, &hero);
    EXPECT_EQ(player, 5u);
    EXPECT_EQ(hero, 0x1234u);
    // 0xFFFE is the largest part accepted. The largest id is therefore 0xFFFEFFFE, which can never
    // be mistaken for PT_MEMBER_ID_NONE.
    PtMemberIdUnpack(PtMemberIdPack(0xFFFE, 0xFFFE), &player, nullptr);  // each part alone
    EXPECT_EQ(player, 0xFFFEu);
    PtMemberIdUnpack(0x00070008, nullptr, &hero);
    EXPECT_EQ(hero, 8u);

    // Server values of 0xFFFF or more are logged and give no id.
    struct Case {
        uint32_t player, hero;
    };
    // Each half is tried at the first refused value and beyond 16 bits. Packed blindly, hero
    // 0x12345 would spill into the player half and read back as player 1, hero 0x2345.
    for (const Case c : {Case{0xFFFF, 1}, Case{1, 0xFFFF}, Case{0x10000, 0}, Case{0, 0x12345}}) {
        EXPECT_EQ(PtMemberIdPack(c.player, c.hero), PT_MEMBER_ID_NONE) << c.player << "," << c.hero;
        EXPECT_TRUE(Logged("member id refused"));
    }
}

TEST_F(PtWindowTest, PartySizesCountPlayersHeroesHenchmenAndTheServersExtra) {
    party->OwnParty(OWN, {10, 11});
    party->AddHero(OWN, 10, 100);
    party->AddHenchman(OWN, 200);
    party->SetAdditional(OWN, 2);
    // 2 players + 1 hero + 1 henchman + 2 additional members make 6; leaving out the henchman
    // gives 5. Id 0 and the own party's real id must agree.
    EXPECT_EQ(PtPartyGetSize(0), 6u);
    EXPECT_EQ(PtPartyGetSizeWithoutHenchmen(0), 5u);
    EXPECT_EQ(PtPartyGetSize(OWN), 6u);

    // A party without a leader entry names none and says so in the log.
    party->world->TakeLog();
    EXPECT_EQ(Text(PtPartyGetLeaderName(77)), u"");
    EXPECT_TRUE(Logged("no leader"));
    // Party 77 was never set up: its size is 0 rather than an error.
    EXPECT_EQ(PtPartyGetSize(77), 0u);
}

TEST_F(PtWindowTest, PartyNotificationsAreTheEightPartyChanges) {
    for (uint32_t code : {0x10000119u, 0x1000011Au, 0x1000011Bu, 0x1000011Cu, 0x1000011Du, 0x10000121u, 0x10000126u,
                          0x10000130u})
        EXPECT_TRUE(PtIsPartyNotification(code)) << std::hex << code;
    // Near misses: the codes just below the first run, just above it and just below the player-add
    // code. They show that the eight codes are not one continuous range.
    for (uint32_t code : {0x10000118u, 0x1000011Eu, 0x10000120u, 0x10000139u, 0u})
        EXPECT_FALSE(PtIsPartyNotification(code)) << std::hex << code;
}

TEST_F(PtWindowTest, OutpostTestsFollowTheMissionTypeAndFlags) {
    struct Case {
        uint32_t map, type, flags;
        bool formation, locking, enter;
    };
    // The enter mask 0x9BF3 has bits 0, 1, 4 to 9, 11, 12 and 15 set, so types 2 and 10 fall out
    // while 12 passes and is stopped by its flag alone. Type 40 guards the shift: cut to five bits
    // it would become 8, which is in the mask.
    const Case cases[] = {
        {MISSION_MAP_OUTPOST, 1, 0, true, false, true},
        {MISSION_MAP_OUTPOST, 4, 0x80000, false, true, true},
        {MISSION_MAP_OUTPOST, 15, 0, true, true, true},
        {MISSION_MAP_GAME, 15, 0, true, false, true},         // locking only in outposts
        {MISSION_MAP_OUTPOST, 2, 0, true, false, false},      // type outside the enter mask
        {MISSION_MAP_OUTPOST, 10, 0, true, false, false},
        {MISSION_MAP_OUTPOST, 12, 0x1000000, true, false, false},  // the flag takes the button away
        {MISSION_MAP_OUTPOST, 40, 0, true, false, false},     // type beyond the mask
    };
    for (const Case &c : cases) {
        MissionCliContextGet()->map = c.map;
        // The third argument is the mission's maximum party size, read back as 6 below.
        party->SetMission(c.type, c.flags, 6);
        EXPECT_EQ(PtIsFormationAllowed(), c.formation) << c.type;
        EXPECT_EQ(PtIsLockingOutpost(), c.locking) << c.type;
        EXPECT_EQ(PtMapHasEnterButton(), c.enter) << c.type;
        EXPECT_EQ(PtMissionGetMaxPartySize(), 6u);
    }
}

TEST_F(PtWindowTest, AnOutpostWithoutFormationsGetsTheSmallWindowAndThePlainTitle) {
    GmTestParty::Outpost();
    // Flag 0x80000 is the one that forbids formations; it alone leads to the 150 x 50 window and
    // the title without counts.
    party->SetMission(1, 0x80000);
    const FrameId w = Open();
    ASSERT_TRUE(FrameGetChild(w, PT_CHILD_FORMATION));
    EXPECT_EQ(DefaultSize(w).w, 150.0f);
    EXPECT_EQ(DefaultSize(w).h, 50.0f);
    EXPECT_EQ(Title(w), Text(TextEncodeId(1207)));
    EXPECT_EQ(FrameGetChildCode(FrameGetChild(w, PT_CHILD_FORMATION)), PT_CHILD_FORMATION);
    // Comparing the complete list also shows that no roster content was created beside the
    // formation.
    EXPECT_EQ(NbRecords(), (std::vector<std::string>{"PtFormation create(0)"}));
}

TEST_F(PtWindowTest, AnOutpostTitleCountsTheOwnPartyAndFollowsOnlyItsChanges) {
    GmTestParty::Outpost();
    party->SetMission(1, 0, 8);
    party->OwnParty(OWN, {10});
    const FrameId w = Open({0, 0, 240, 300});
    // Number parameter 1 is the party's size and the next one the mission's maximum: 1 of 8 here.
    EXPECT_EQ(Title(w), Text(TextEncode(52068, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 8u, TEXT_PARAM_NONE)));

    // Another party changing re-sizes the window but keeps the title.
    GmTestPtSetPreferred(180, 150);
    // The content prefers 180 x 150, of which the list takes 40. The window gives the list 100
    // instead, so the height is 150 - 40 + 100 = 210, and the width becomes 200.
    GmTestPtSetListHeight(40);
    party->OtherParty(OTHER, {30});
    party->AddPlayer(OTHER, 31);
    EXPECT_EQ(Title(w), Text(TextEncode(52068, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 8u, TEXT_PARAM_NONE)));
    EXPECT_EQ(DefaultSize(w).w, 200.0f);
    EXPECT_EQ(DefaultSize(w).h, 150.0f - 40 + 100);

    // The own party growing rebuilds it.
    party->AddPlayer(OWN, 11);
    party->AddHero(OWN, 11, 111);
    // Two players and one hero now count as 3.
    EXPECT_EQ(Title(w), Text(TextEncode(52068, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_NUM1 + 1, 8u, TEXT_PARAM_NONE)));
}

TEST_F(PtWindowTest, TheFormationAnswersPlacementAndTheMissionMessages) {
    GmTestParty::Outpost();
    party->SetMission(1, 0);
    const FrameId w = Open({0, 0, 240, 300});
    // The formation may answer 2, 3 or 4; the window must hand that answer through instead of
    // using a fixed one, as it does for the other contents.
    GmTestPtSetPlacement(4);
    uint32_t placement = 0;
    FrameSendMsg(w, PT_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 4u);
    const PtMissionChoice choice{3, 1};
    FrameSendMsg(w, PT_MSG_START_MISSION, &choice, nullptr);
    FrameSendMsg(w, PT_MSG_HOLD_ENTER, FrameMsgFromValue(1), nullptr);
    const PtShowParty show{{0, 0, 1, 1}, 4};
    EXPECT_EQ(FrameSendMsg(w, PT_MSG_SHOW_PARTY, &show, nullptr), 0);  // no observer view here
    // Just the start and hold messages follow the creation, so the party to show never reached the
    // formation.
    EXPECT_EQ(NbRecords(), (std::vector<std::string>{"PtFormation create(0)", "PtFormation start(3, 1)",
                                                      "PtFormation hold(1)"}));

    // The formation's notifications: 6 goes on as 8, 7 and 8 re-size.
    TakeNotices();
    // From the window, code 6 means a close query, so the game view has to receive the mission
    // list as 8. The parameter goes through unchanged.
    FrameNotifyParent(FrameGetChild(w, PT_CHILD_FORMATION), 6, 0x1234, 0);
    EXPECT_EQ(TakeNotices(), (Notices{{8, 0x1234}}));
    GmTestPtSetPreferred(180, 200);
    GmTestPtSetListHeight(50);
    FrameNotifyParent(FrameGetChild(w, PT_CHILD_FORMATION), 7, 0, 0);
    // 200 - 50 + 100 = 250.
    EXPECT_EQ(DefaultSize(w).h, 250.0f);

    // The close query goes to the game view with the answer's address.
    uint32_t answer = 0;
    // The receiver writes its answer through param2, so the address must arrive unaltered; a
    // copy's address would lose the answer.
    Send(w, FRAME_MSG_QUERY_CLOSE, nullptr, &answer);
    const std::vector<CtlTestNotice> closed = {notices.back()};
    EXPECT_EQ(closed[0].code, 6);
    EXPECT_EQ(closed[0].param2, reinterpret_cast<intptr_t>(&answer));
}

TEST_F(PtWindowTest, AGameMapShowsTheOwnRosterTintedWithTheTeamColour) {
    GmTestParty::GameMap();
    party->OwnParty(OWN, {10});
    const FrameId w = Open({0, 0, 240, 300});
    const FrameId view = FrameGetChild(w, PT_CHILD_ROSTER_VIEW);
    ASSERT_TRUE(view);
    EXPECT_EQ(NbRecords(), (std::vector<std::string>{"PtRoster create(0)"}));
    EXPECT_TRUE(FrameHasClass(w, UiCtlDlgProc));
    EXPECT_EQ(Title(w), Text(TextEncodeId(1207)));
    // Starts at 7, so that the 0 expected below must have been written by the window.
    uint32_t placement = 7;
    FrameSendMsg(w, PT_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 0u);
    const PtMissionChoice choice{3, 1};
    EXPECT_EQ(FrameSendMsg(w, PT_MSG_START_MISSION, &choice, nullptr), 0);
    EXPECT_EQ(FrameSendMsg(w, PT_MSG_HOLD_ENTER, FrameMsgFromValue(1), nullptr), 0);
    // Still just the creation record: the two mission messages did not reach the roster.
    EXPECT_EQ(NbRecords().size(), 1u);

    // The roster view's size notice re-sizes only when the roster changed.
    FrameSetDefaultSize(w, 1, 1);
    // The 1 x 1 default set above serves as a mark. With the roster's changed flag clear the
    // notice must leave it alone.
    FrameNotifyParent(view, int32_t(PT_VIEW_NOTIFY_RESIZED), 0, 0);
    EXPECT_EQ(DefaultSize(w).w, 1.0f);
    // The window reads this flag through PT_ROSTER_MSG_CHANGED, and once it is set the same notice
    // fits the window again.
    GmTestPtSetChanged(1);
    FrameNotifyParent(view, int32_t(PT_VIEW_NOTIFY_RESIZED), 0, 0);
    EXPECT_EQ(DefaultSize(w).w, 200.0f);
    EXPECT_EQ(DefaultSize(w).h, 50.0f);

    // Tints: none without a team colour, else the colour at alpha 190.
    GmTestParty::SetTeam(OWN, 0);
    // Colour 0 means no team colour and gives a tint of 0, which also has alpha 0. The own party
    // is asked for both by its id and as 0.
    EXPECT_EQ(PtPartyGetTint(OWN), 0u);
    EXPECT_EQ(PtPartyGetTint(0), 0u);
    for (uint32_t color : {1u, 2u, 5u}) {
        GmTestParty::SetTeam(OWN, color);
        const uint32_t tint = PtPartyGetTint(OWN);
        EXPECT_EQ(tint >> 24, 190u) << color;
        EXPECT_EQ(tint & 0xFFFFFF, ConstColorGetTeamColor(color) & 0xFFFFFF) << color;
    }
}

TEST_F(PtWindowTest, AGameMapWithoutAnOwnPartyLogsAndStillShowsTheWindow) {
    GmTestParty::GameMap();
    // No own party is set up here. Earlier log lines are dropped first, so that the message found
    // below comes from opening the window.
    party->world->TakeLog();
    const FrameId w = Open({0, 0, 240, 300});
    EXPECT_TRUE(Logged("no own party"));
    EXPECT_TRUE(FrameGetChild(w, PT_CHILD_ROSTER_VIEW));
    EXPECT_EQ(Title(w), Text(TextEncodeId(1207)));
}

TEST_F(PtWindowTest, TheObserverViewChoosesThePartyTitleAndTint) {
    GmTestParty::GameMap();
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    const FrameId bare = Open({0, 0, 240, 300});  // no team yet: no party shown
    ASSERT_TRUE(FrameGetChild(bare, PT_CHILD_OBSERVER));
    EXPECT_EQ(Title(bare), Text(TextEncodeId(1207)));
    uint32_t placement = 0;
    FrameSendMsg(bare, PT_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 1u);
    // The fixture remembers one window, so this one has to go before the next Open replaces it.
    FrameDestroy(bare);

    GmTestParty::SetTeam(4, 2, u"Reds", 40);
    GmTestParty::SetTeam(6, 3, u"Blues", 60);
    const FrameId w = Open({0, 0, 240, 300});
    const FrameId observer = FrameGetChild(w, PT_CHILD_OBSERVER);
    ASSERT_TRUE(observer);
    // The observer frame's user data holds the id of the party it shows.
    EXPECT_EQ(FrameGetUserData(observer), 4);
    EXPECT_EQ(Title(w), Text(PtPartyGetName(4)));

    const PtShowParty show{{0, 0, 1, 1}, 6};
    FrameSendMsg(w, PT_MSG_SHOW_PARTY, &show, nullptr);
    EXPECT_EQ(FrameGetUserData(observer), 6);
    EXPECT_EQ(Title(w), Text(PtPartyGetName(6)));

    TakeNotices();
    FrameNotifyParent(observer, 7, 0x4321, 0);
    EXPECT_EQ(TakeNotices(), (Notices{{7, 0x4321}}));
    uint32_t list = 0;
    FrameSendMsg(observer, PT_OBS_MSG_LIST_HEIGHT, nullptr, &list);
    // The real observer decides its own sizes, so the expected height is worked out from its
    // answers with the usual rule: preferred height less the list part plus 100, rounded to whole
    // units.
    const float expected = std::round(FrameGetPreferredSize(observer, 0, 0).h - float(list) + 100);
    FrameNotifyParent(observer, 8, 0, 0);
    EXPECT_EQ(DefaultSize(w).h, expected);
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
}

TEST_F(PtWindowTest, AgentPanelStylesFollowTheRowStyles) {
    struct Case {
        uint32_t row, panel;
    };
    // 0x468000 is always present. Row bit 0x1000 stays where it is, 0x2000 becomes 0x100000 and
    // 0x4000 becomes 0x200000; all three together give 0x468000 + 0x301000 = 0x769000.
    for (const Case c : {Case{0, 0x468000}, Case{0x1000, 0x469000}, Case{0x2000, 0x568000}, Case{0x4000, 0x668000},
                         Case{0x7000, 0x769000}}) {
        const FrameId row = Make(FrameTestBoxProc, c.row, {0, 0, 10, 10});
        EXPECT_EQ(PtAgentPanelStyles(row), c.panel) << std::hex << c.row;
        FrameDestroy(row);
    }
}

}  // namespace

namespace {

TEST_F(PtWindowTest, PlayersMayBeInvitedOutsideTheOwnPartyAndTheInvitedParties) {
    party->OwnParty(OWN, {10});
    party->OtherParty(8, {12});
    party->InviteOut(8);
    struct Case {
        uint32_t agent, player;
        bool invitable;
    };
    const Case cases[] = {
        {50, 10, false},  // in the own party
        {51, 12, false},  // in a party the own party invited
        {52, 13, true},
    };
    for (const Case &c : cases) {
        // An agent's class carries its player: the base value plus the player id.
        party->world->Enter(c.agent, CHAR_CLASS_PLAYER_BASE + c.player);
        uint32_t player = 0;
        EXPECT_EQ(PtCanInviteAgent(c.agent, &player), c.invitable) << c.agent;
        // The player id is written even when the invitation is not possible.
        EXPECT_EQ(player, c.player) << c.agent;
    }
    // An agent the client does not know is no one to invite.
    uint32_t player = 7;
    EXPECT_FALSE(PtCanInviteAgent(99, &player));
    // The 7 set beforehand must be overwritten, so callers never keep an old player id after a
    // refusal.
    EXPECT_EQ(player, 0u);
}

}  // namespace
