/*
 * Drives the formation panel from both sides and checks what comes out. The fixture points the
 * mission table at its own copy and runs the party client over a loopback wire, so a test shapes
 * the mission record, opens the panel, then acts as the user through child notifications and as
 * the server through Server or Broadcast. Results are read from the frames' shown and enabled
 * state, the notices to the window, the log and the messages the client sent. Sent, Log and
 * TakeNotices hand over what gathered since their last call, so a test empties them before the
 * step it measures.
 */
#include "ui/game/party/ptformation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avselect.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constmission.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"
#include "ui/game/party/ptcommands.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr uint32_t MISSION = 40;
constexpr uint32_t PLAYER = 3, ME = 7, PARTY = 5;

// An outpost of the mission above, whose record each test shapes, with the
// game server on loopback driving the party client: the own party of the
// local player, led by it.
class PtFormationTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        TimeSetModeContext();
        missions.resize(MISSIONS);
        // The whole table is copied so that other mission ids keep their normal records while a
        // test edits the one at MISSION. The vector must not be resized after its pointer is
        // handed over below, as edits through Mission() have to show up in the table in use.
        for (uint32_t m = 0; m < MISSIONS; ++m)
            missions[m] = ConstMissionGetClientData(m);
        // Clearing the record first means a test depends only on the fields set here and in its
        // own body, not on what the real record holds.
        Mission() = {};
        Mission().maxPartySize = 8;
        Mission().secondPartyLimit = 8;
        Mission().nameId = 1207;
        ConstMissionUseTable(missions.data());
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        m_log = LogQueueCreate(0);
        PartyCliMsgRegister();
        party = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_partyRecvDefs, PARTY_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_partySendDefs, PARTY_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        // A clock about to wrap: the throttle counts differences.
        TimeAdvanceContext(0xFFFFFE00u - TimeGetMs());
        MissionCliContextGet()->missionId = MISSION;
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        // These messages build the own party with PLAYER as its one member. The second value of
        // 440 switches the right to lead: 1 here, and 0 in the last test, where the invite and
        // enter buttons disappear.
        Server(472, {PARTY});
        Server(465, {PARTY, PLAYER, 0});
        Server(473, {PARTY});
        Server(440, {PARTY, 1});
        // Discards whatever the setup made the client send, and the next line does the same for
        // the log, so a test starts with both empty.
        Sent();
        RtlTestLogTake(m_log);
    }
    void TearDown() override {
        // A test may never open a panel, as the caption test does. An open one goes first, while
        // the party client and the world it works with still exist.
        if (FrameIsValid(panel))
            FrameDestroy(panel);
        party.reset();
        LogQueueDestroy(m_log);
        world.reset();
        // The table in use lies in this fixture's vector, so it is given back before the fixture
        // is destroyed.
        ConstMissionUseTable(nullptr);
        TimeSetModeSystem();
        CtlTest::TearDown();
    }
    ConstMission &Mission() { return missions[MISSION]; }
    void Server(uint32_t id, std::initializer_list<CharTestValue> values) {
        // A failed ASSERT returns from this helper only; the calling test is marked failed but
        // runs on.
        ASSERT_TRUE(party->Send(CharTestEncodeRecv(g_partyRecvDefs, id, values)));
    }
    // The party messages sent since the last call, as words (id first).
    std::vector<Words> Sent() {
        std::vector<Words> all;
        for (const auto &m : party->Received()) {
            Words w(m.record.size() / 4);
            std::memcpy(w.data(), m.record.data(), w.size() * 4);
            all.push_back(w);
        }
        // The wire keeps its full history, and m_seen is the number of messages already handed
        // out. With three received and two seen, only the third is returned. The min keeps the
        // start within the range should the history ever be shorter than m_seen.
        std::vector<Words> fresh(all.begin() + std::min(all.size(), m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const Words &w : Sent())
            ids.push_back(w.empty() ? 0 : w[0]);
        return ids;
    }
    FrameId Open() {
        // Only the latest panel is remembered, and TearDown destroys only that one, so a test that
        // opens a second panel destroys the first itself.
        panel = Make(PtFormationProc, 0x380, {0, 0, 200, 400});
        Update();
        return panel;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(panel, code); }
    FrameId Area(int32_t code) const { return FrameGetChild(Child(PT_FORMATION_CHILD_INVITE_AREA), code); }
    uint32_t Placement() const {
        // Zero is none of the placement kinds, so a panel that leaves the message unanswered fails
        // the comparison.
        uint32_t kind = 0;
        FrameSendMsg(panel, PT_FORMATION_MSG_PLACEMENT, nullptr, &kind);
        return kind;
    }
    // Notifies the panel directly instead of going through the mouse, so the click arrives even
    // when the button is hidden or disabled. The locking test relies on this to click a hidden
    // button.
    void ClickEnter() { FrameNotifyParent(Child(PT_FORMATION_CHILD_ENTER), CTLBTN_NOTIFY_CLICK, 0, 0); }
    void Confirm(int32_t dialog) { FrameNotifyParent(Child(dialog), DLG_MSG_NOTIFY_BTN_6, 0, 0); }
    void ClickInvite() { FrameNotifyParent(Area(PT_INVITE_CHILD_BUTTON), PT_BUTTON_NOTIFY_CLICKED, 0, 0); }
    static void Broadcast(uint32_t code, std::initializer_list<uintptr_t> words) {
        // The words are pointer sized so that a text pointer can travel beside plain numbers. They
        // live only until this call returns.
        std::vector<uintptr_t> data(words);
        FrameBroadcastMsg(code, data.data(), nullptr);
    }
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }

    std::vector<ConstMission> missions;
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> party;
    HLogQueue m_log = nullptr;
    size_t m_seen = 0;
    FrameId panel = 0;
};

TEST_F(PtFormationTest, TheEnterCaptionFollowsTheMission) {
    struct Case {
        uint32_t type, flags, map, text;
    };
    // Type 15 appears three times to show the precedence: its lock caption needs an outpost map, a
    // game map gives the plain caption, and flag 0x100000 wins over the type.
    const Case cases[] = {
        {15, 0, MISSION_MAP_OUTPOST, PT_FORMATION_TEXT_LOCK_15},
        {4, 0, MISSION_MAP_OUTPOST, PT_FORMATION_TEXT_LOCK_4},
        {15, 0, MISSION_MAP_GAME, PT_FORMATION_TEXT_ENTER},
        {9, 0, MISSION_MAP_OUTPOST, PT_FORMATION_TEXT_ENTER_9},
        {0, 0, MISSION_MAP_OUTPOST, PT_FORMATION_TEXT_ENTER},
        {0, 0x40000, MISSION_MAP_OUTPOST, PT_FORMATION_TEXT_ENTER_RESTRICTED},
        {15, 0x100000, MISSION_MAP_OUTPOST, PT_FORMATION_TEXT_CHOOSE},
    };
    for (const Case &c : cases) {
        Mission().type = c.type;
        Mission().flags = c.flags;
        MissionCliContextGet()->map = c.map;
        EXPECT_EQ(PtFormationEnterTextId(), c.text) << c.type << " " << c.flags << " " << c.map;
    }
}

TEST_F(PtFormationTest, ALockingOutpostLocksAndUnlocksThroughTheEnterButton) {
    Mission().type = 15;
    Open();
    const FrameId enter = Child(PT_FORMATION_CHILD_ENTER);
    ASSERT_TRUE(enter);
    EXPECT_TRUE(FrameIsShown(enter));
    EXPECT_EQ(Placement(), PT_PLACEMENT_FORMATION);
    ClickEnter();
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{160}));
    // The request in flight disables the button until the server answers;
    // a refusal releases it.
    EXPECT_FALSE(FrameIsEnabled(enter));
    Server(450, {PARTY_RESULT_STATE});
    EXPECT_TRUE(FrameIsEnabled(enter));
    // The party client still waits for its answer and refuses a second
    // request itself, which releases the button again.
    ClickEnter();
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(FrameIsEnabled(enter));
    // Locked: the lock holds the party client, the button hides; clicked
    // anyway it asks for the unlock.
    Server(447, {});
    EXPECT_TRUE(PartyCliHasFlag40());
    EXPECT_FALSE(FrameIsShown(enter));
    ClickEnter();
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{161}));
    Server(448, {});
    EXPECT_TRUE(FrameIsShown(enter));
    EXPECT_TRUE(FrameIsEnabled(enter));
}

TEST_F(PtFormationTest, EnteringAndChoosingMissions) {
    Mission().type = 0;
    Open();
    const FrameId enter = Child(PT_FORMATION_CHILD_ENTER);
    ClickEnter();
    EXPECT_EQ(Sent(), (std::vector<Words>{{173, 1}}));
    Server(479, {0, 0, u""});  // the travel ends
    EXPECT_FALSE(FrameIsEnabled(enter));
    // The end of the travel alone leaves the button disabled; it is this error notice that
    // releases it.
    Broadcast(UI_MSG_PARTY_ERROR, {PARTY_RESULT_STATE, 0});
    EXPECT_TRUE(FrameIsEnabled(enter));
    // A mission picked in the selection starts with its value.
    FrameSendMsg(panel, PT_FORMATION_MSG_HOLD, FrameMsgFromValue(1), nullptr);
    EXPECT_FALSE(FrameIsEnabled(enter));
    const PtMissionChoice choice{12, 3};
    FrameSendMsg(panel, PT_FORMATION_MSG_START_MISSION, &choice, nullptr);
    // The choice {12, 3} travels in the same order after the id. Starting a mission works while
    // the button is held, and the button stays disabled afterwards.
    EXPECT_EQ(Sent(), (std::vector<Words>{{174, 12, 3, 0}}));
    EXPECT_FALSE(FrameIsEnabled(enter));
    // Where the missions come from a list, the button asks for it and
    // hands it to the window.
    Server(479, {0, 0, u""});
    Broadcast(UI_MSG_PARTY_ERROR, {PARTY_RESULT_STATE, 0});
    Mission().flags = 0x100000;
    TakeNotices();
    ClickEnter();
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{162}));
    Broadcast(UI_MSG_PARTY_OPTION_LIST, {0, 0, 0, 0});
    bool relayed = false;
    // Other notices may arrive too, so one match anywhere in the list is enough. The record
    // pointer must not be null, since the window opens the selection from it.
    for (const auto &[code, param] : TakeNotices())
        relayed = relayed || (code == PT_FORMATION_NOTIFY_MISSION_LIST && param);
    EXPECT_TRUE(relayed);
    EXPECT_FALSE(FrameIsEnabled(enter));
    FrameSendMsg(panel, PT_FORMATION_MSG_HOLD, FrameMsgFromValue(0), nullptr);
    EXPECT_TRUE(FrameIsEnabled(enter));
}

TEST_F(PtFormationTest, ASmallPartyIsAskedFirstAndConfirmsWithOne) {
    Mission().type = 0;
    Mission().flags = 0x100;
    // The party has one member, so with 1 against a required 4 the click opens the dialog and
    // sends nothing until it is confirmed.
    Mission().requiredPartySize = 4;
    Open();
    ClickEnter();
    EXPECT_TRUE(Child(PT_FORMATION_CHILD_DLG_CONFIRM));
    EXPECT_TRUE(Sent().empty());
    Confirm(PT_FORMATION_CHILD_DLG_CONFIRM);
    EXPECT_EQ(Sent(), (std::vector<Words>{{173, 1}}));
}

TEST_F(PtFormationTest, FailedRequestsAskAgainUnlessSilentOrWithoutText) {
    Mission().type = 0;
    Open();
    // Kind 8 was posted by the party client already; an empty text is bad
    // data from the party client: logged, no dialog.
    Broadcast(UI_MSG_PARTY_TRAVEL_RESULT, {42, 8, reinterpret_cast<uintptr_t>(u"\x108")});
    EXPECT_FALSE(Child(PT_FORMATION_CHILD_DLG_FAILED));
    // Empties the log so that the two entries counted below belong to the next two broadcasts, one
    // for the empty text and one for the null pointer.
    Log();
    Broadcast(UI_MSG_PARTY_TRAVEL_RESULT, {42, 3, reinterpret_cast<uintptr_t>(u"")});
    Broadcast(UI_MSG_PARTY_TRAVEL_RESULT, {42, 3, 0});
    EXPECT_FALSE(Child(PT_FORMATION_CHILD_DLG_FAILED));
    EXPECT_EQ(Log().size(), 2u);
    Broadcast(UI_MSG_PARTY_TRAVEL_RESULT, {42, 3, reinterpret_cast<uintptr_t>(u"\x108")});
    ASSERT_TRUE(Child(PT_FORMATION_CHILD_DLG_FAILED));
    Confirm(PT_FORMATION_CHILD_DLG_FAILED);
    // The repeat carries 0 in its second word, where a first click and a confirmed small party
    // carry 1.
    EXPECT_EQ(Sent(), (std::vector<Words>{{173, 0}}));
}

TEST_F(PtFormationTest, WithoutFormationOnlyTheEnterButtonStands) {
    Mission().type = 0;
    Mission().flags = 0x80000;
    Open();
    EXPECT_TRUE(Child(PT_FORMATION_CHILD_ENTER));
    // These children must not exist at all, which is stricter than being hidden.
    for (const int32_t code : {PT_FORMATION_CHILD_INVITE_AREA, PT_FORMATION_CHILD_REMOVE, PT_FORMATION_CHILD_LEAVE,
                               PT_FORMATION_CHILD_JOIN, PT_FORMATION_CHILD_SEPARATOR})
        EXPECT_FALSE(Child(code)) << code;
    EXPECT_EQ(Placement(), PT_PLACEMENT_SMALL);
    // Type 2 has no enter button.
    FrameDestroy(panel);
    Mission().type = 2;
    Open();
    EXPECT_FALSE(Child(PT_FORMATION_CHILD_ENTER));
}

TEST_F(PtFormationTest, TheJoinPanelShowsWithInvitationsAndHidesWithTheLast) {
    Open();
    const FrameId join = Child(PT_FORMATION_CHILD_JOIN), gap = Child(PT_FORMATION_CHILD_SEPARATOR);
    ASSERT_TRUE(join && gap);
    EXPECT_FALSE(FrameIsShown(join) || FrameIsShown(gap));
    TakeNotices();
    FrameNotifyParent(join, PT_JOIN_NOTIFY_INVITATIONS, 1, 0);
    EXPECT_TRUE(FrameIsShown(join) && FrameIsShown(gap));
    EXPECT_EQ(Placement(), PT_PLACEMENT_FORMATION_JOIN);
    FrameNotifyParent(join, PT_JOIN_NOTIFY_INVITATIONS, 1, 0);  // no change: no notice
    FrameNotifyParent(join, PT_JOIN_NOTIFY_INVITATIONS, 0, 0);
    EXPECT_FALSE(FrameIsShown(join) || FrameIsShown(gap));
    EXPECT_EQ(Placement(), PT_PLACEMENT_FORMATION);
    uint32_t shownNotices = 0;
    for (const auto &notice : TakeNotices())
        shownNotices += notice.first == PT_FORMATION_NOTIFY_JOIN_SHOWN;
    // The values 1, 1, 0 make two changes, one showing and one hiding, so the repeated 1 must add
    // no notice.
    EXPECT_EQ(shownNotices, 2u);
}

TEST_F(PtFormationTest, InvitesByNameAtMostOnceASecond) {
    Mission().type = 0;
    Open();
    const FrameId name = Area(PT_INVITE_CHILD_NAME), button = Area(PT_INVITE_CHILD_BUTTON);
    ASSERT_TRUE(name && button);
    EXPECT_TRUE(FrameIsShown(name) && FrameIsShown(button));
    EXPECT_FALSE(FrameIsEnabled(button));  // no name, no target
    CtlEditSetText(name, u"Ilsa Vane");
    FrameNotifyParent(name, CTL_EDIT_NOTIFY_TEXT, 0, 0);  // as typing does
    EXPECT_TRUE(FrameIsEnabled(button));
    ClickInvite();
    const std::vector<Words> first = Sent();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0][0], 169u);
    // Counted from the starting clock of 0xFFFFFE00, 999 ms later reads 487, past the wrap.
    // Comparing absolute times would go wrong here; the unsigned difference is still 999, below
    // the limit of 1000, and the click is dropped.
    TimeAdvanceContext(999);
    ClickInvite();
    EXPECT_TRUE(Sent().empty());
    // At exactly 1000 ms the invite goes out. This also shows that the dropped click did not
    // restart the wait, or only 1 ms would have passed.
    TimeAdvanceContext(1);
    ClickInvite();
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{169}));
    // A new target starts the throttle afresh.
    TimeAdvanceContext(10);
    AvTargetNotice target{};
    FrameBroadcastMsg(AV_MSG_TARGET_CHANGE, &target, nullptr);
    ClickInvite();
    // Only 10 ms have passed since the last invite, so without the target change this one would be
    // dropped.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{169}));
}

TEST_F(PtFormationTest, AFullPartyOrAFollowerCannotInvite) {
    Mission().type = 0;
    // The own member alone fills a party of at most one, so there is no room to invite.
    Mission().maxPartySize = 1;
    Open();
    EXPECT_FALSE(FrameIsShown(Area(PT_INVITE_CHILD_BUTTON)));
    EXPECT_FALSE(FrameIsShown(Area(PT_INVITE_CHILD_NAME)));
    FrameDestroy(panel);
    Mission().maxPartySize = 8;
    Server(440, {PARTY, 0});
    Open();
    EXPECT_FALSE(FrameIsShown(Area(PT_INVITE_CHILD_BUTTON)));
    EXPECT_FALSE(FrameIsShown(Child(PT_FORMATION_CHILD_ENTER)));
    // The panel stays open here: a change of leader has to bring the buttons back without
    // reopening it.
    Server(440, {PARTY, 1});
    EXPECT_TRUE(FrameIsShown(Area(PT_INVITE_CHILD_BUTTON)));
    EXPECT_TRUE(FrameIsShown(Child(PT_FORMATION_CHILD_ENTER)));
}

}  // namespace
