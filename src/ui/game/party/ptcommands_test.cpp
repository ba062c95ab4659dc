/*
 * Tests the party window's command controls by sending them real frame messages on top of a party
 * client that is fed encoded server records. The fixture installs a zeroed mission table, a
 * mission context and a parent frame; a test then builds a party with OwnParty or Server, selects,
 * clicks or presses, and compares three results. These are the records the client sent, the
 * notification codes the parent collected, and the shown, enabled, tip or image state of the
 * control. Sent returns only what is new since its previous call, so its calls must follow the
 * order of the actions they check.
 */
#include "ui/game/party/ptcommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclihero.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constmission.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"
#include "ui/game/party/ptwindow.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr uint32_t MISSION = 7;
constexpr uint32_t PARTY = 5;
constexpr uint32_t LOCAL = 10;      // the local player
constexpr uint32_t OTHER = 11;      // another player of the party
constexpr uint32_t OWN_HERO = 100;  // the local player's hero agent
constexpr uint32_t HENCHMAN = 200;
constexpr uint32_t OTHER_HERO = 300;  // OTHER's hero agent

// Kept outside the fixture because ParentProc is a plain function with no fixture pointer. It
// outlives each test, so SetUp clears it, and tests clear it again just before the step they want
// to observe.
std::vector<int32_t> s_notified;

// The controls' parent: keeps the codes of its children's notifications.
int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Only the code is kept, in order of arrival, not the child it came from; two buttons
    // reporting the same change give two equal entries.
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && msg)
        s_notified.push_back(static_cast<const FrameMsgNotify *>(msg)->notifyCode);
    return FrameDefProc(hdr, msg, out);
}

class PtCommandsTest : public FrameTest {
protected:
    // TearDown undoes this setup roughly in reverse, so a new step here needs its counterpart
    // there.
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        PartyCliMsgRegister();
        wire = std::make_unique<CharTestWire>(std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{
                                                  {g_partyRecvDefs, PARTY_MSG_RECV_COUNT}},
                                              std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{
                                                  {g_partySendDefs, PARTY_MSG_SEND_COUNT}});
        NbRecordsClear();
        s_notified.clear();
        // Every mission starts as a value-initialized record, so results do not depend on real
        // mission data.
        missions.assign(MISSIONS, ConstMission{});
        ConstMissionUseTable(missions.data());
        MissionCliContext *mission = MissionCliContextGet();
        // The mission context outlives the fixture, so the three fields overwritten below are kept
        // for TearDown to put back.
        saved[0] = mission->missionId;
        saved[1] = mission->map;
        saved[2] = mission->playerId;
        mission->missionId = MISSION;
        mission->map = MISSION_MAP_OUTPOST;
        mission->playerId = LOCAL;
        parent = FrameCreate(root, 0, 3, ParentProc, 0, nullptr);
    }
    void TearDown() override {
        // The parent goes first, taking its child controls with it while the party client and the
        // mission table still exist. The validity check covers a parent that is already gone.
        if (parent && FrameIsValid(parent))
            FrameDestroy(parent);
        PartyCliReset();
        MissionCliContext *mission = MissionCliContextGet();
        mission->missionId = saved[0];
        mission->map = saved[1];
        mission->playerId = saved[2];
        // The table pointer has to be dropped here, because the vector behind it is freed with the
        // fixture right after TearDown.
        ConstMissionUseTable(nullptr);
        wire.reset();
        LogQueueDestroy(m_log);
        world.reset();
        FrameTest::TearDown();
    }
    // ASSERT_TRUE returns only from this helper when it fails; the calling test is marked failed
    // but keeps running.
    void Server(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_partyRecvDefs, id, values)));
    }
    // The party: the local player with a hero, another player with a hero,
    // a henchman; led by the local player when leader is 1.
    void OwnParty(uint32_t leader = 1, bool alone = false) {
        // The member records are sent between 472 and 473, and 440 follows with the leader value.
        // Tests later send 440 alone to change the leadership of the same party.
        Server(472, {PARTY});
        Server(465, {PARTY, LOCAL, 0});
        if (!alone) {
            Server(465, {PARTY, OTHER, 0});
            Server(456, {PARTY, LOCAL, OWN_HERO, 1, 0});
            Server(456, {PARTY, OTHER, OTHER_HERO, 2, 0});
            Server(453, {PARTY, HENCHMAN, u"Henchy", 1, 2});
        }
        Server(473, {PARTY});
        Server(440, {PARTY, leader});
    }
    // Party messages the client sent since the last call.
    std::vector<Words> Sent() {
        std::vector<Words> all;
        for (const auto &m : wire->Received()) {
            // A record becomes 32-bit words, the message number first and its fields after it, so
            // removing player 11 reads as {177, 11}. Bytes beyond the last full word are dropped.
            Words w(m.record.size() / 4);
            memcpy(w.data(), m.record.data(), w.size() * 4);
            all.push_back(w);
        }
        // The wire hands back everything received so far, and m_seen counts what earlier calls
        // have already returned. The min keeps the start inside the vector if the list is ever
        // shorter than that count.
        std::vector<Words> fresh(all.begin() + std::min(all.size(), m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }
    // The type is both the child code and the create parameter, so a test that needs a second
    // button of one type destroys the first.
    FrameId Button(uint32_t type) { return FrameCreate(parent, 0, int32_t(type), PtButtonProc, type, nullptr); }
    static uint32_t Tip(FrameId button) {
        // Stays 0 if the button does not answer, which matches none of the expected tips.
        uint32_t tip = 0;
        FrameSendMsg(button, PT_BUTTON_MSG_GET_TIP, nullptr, &tip);
        return tip;
    }
    static void Select(FrameId button, PtSelection selection) {
        FrameSendMsg(button, PT_BUTTON_MSG_SELECTION, &selection, nullptr);
    }
    // Hands the event to the given frame directly, so the test chooses the target itself instead
    // of relying on a cursor position.
    static void Mouse(FrameId frame, uint32_t msgId, const FrameMsgMouse &mouse) {
        IFrameSend(FrameLookup(frame), msgId, &mouse, nullptr);
    }
    static void Lock(uint32_t count) {
        // Writing the count tells no control about it, so the broadcast must follow; the buttons
        // update on that message.
        PartyCliContextGet()->m_membershipLockRefCount = count;
        const uint32_t flag = count ? 1 : 0;
        FrameBroadcastMsg(UI_MSG_PARTY_LOCK, &flag, nullptr);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    std::vector<ConstMission> missions;
    // In order: missionId, map, playerId.
    uint32_t saved[3]{};
    HLogQueue m_log = nullptr;
    FrameId parent = 0;
    // Number of received records already returned by Sent.
    size_t m_seen = 0;
};

TEST_F(PtCommandsTest, TheRemoveButtonFollowsTheSelectionAndTheLeadership) {
    struct Case {
        const char *what;
        uint32_t leader;
        PtSelection selection;
        bool enabled;
        uint32_t tip;
    };
    // A hero selection packs the owning player into the upper 16 bits and the hero's agent into
    // the lower ones: (10 << 16) | 100 is 655460. The owner half is what separates an own hero
    // from another player's.
    const uint32_t ownHero = (LOCAL << 16) | OWN_HERO, otherHero = (OTHER << 16) | OTHER_HERO;
    // Leadership decides for players and henchmen, ownership decides for heroes: a plain member
    // may remove his own hero, while even the leader may not remove another player's. The tip
    // changes with the reason, 51806 without leadership and 51805 for a foreign hero.
    const Case cases[] = {
        {"nothing selected", 1, {}, false, 1209},
        {"the leader selects himself", 1, {MEMBER_TYPE_PLAYER, 1, LOCAL}, false, 1209},
        {"a member selects himself", 0, {MEMBER_TYPE_PLAYER, 1, LOCAL}, false, 51806},
        {"the leader selects a player", 1, {MEMBER_TYPE_PLAYER, 1, OTHER}, true, 1209},
        {"a member selects a player", 0, {MEMBER_TYPE_PLAYER, 1, OTHER}, false, 51806},
        {"an own hero", 0, {MEMBER_TYPE_HERO, 1, ownHero}, true, 1209},
        {"another player's hero", 1, {MEMBER_TYPE_HERO, 1, otherHero}, false, 51805},
        {"the leader selects a henchman", 1, {MEMBER_TYPE_HENCHMAN, 1, HENCHMAN}, true, 1209},
        {"a member selects a henchman", 0, {MEMBER_TYPE_HENCHMAN, 1, HENCHMAN}, false, 51806},
        {"an outgoing invitation", 1, {MEMBER_TYPE_INVITE_OUT, 1, 8}, true, 1211},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty party client, and its button is created only after the
        // party stands and is destroyed before the next round.
        PartyCliReset();
        OwnParty(c.leader);
        const FrameId button = Button(PARTY_BUTTON_REMOVE);
        Select(button, c.selection);
        EXPECT_TRUE(FrameIsShown(button)) << c.what;
        EXPECT_EQ(FrameIsEnabled(button) != 0, c.enabled) << c.what;
        EXPECT_EQ(Tip(button), c.tip) << c.what;
        FrameDestroy(button);
    }
}

TEST_F(PtCommandsTest, RemovingSendsTheMembersCommandAndClearsTheSelection) {
    OwnParty();
    // A second party, number 8 with player 28, has to exist before the invitation to it can be
    // recorded.
    Server(472, {8});
    Server(465, {8, 28, 0});
    Server(473, {8});
    Server(458, {8});  // the own party invited party 8
    const FrameId button = Button(PARTY_BUTTON_REMOVE);
    struct Case {
        PtSelection selection;
        std::vector<Words> sent;
    };
    // Each member type has its own command: 177 with the player, 176 with the henchman's agent,
    // 165 with the invited party. The last case has no selection and must send nothing, yet the
    // click is still notified.
    const Case cases[] = {
        {{MEMBER_TYPE_PLAYER, 1, OTHER}, {{177, OTHER}}},
        {{MEMBER_TYPE_HENCHMAN, 1, HENCHMAN}, {{176, HENCHMAN}}},
        {{MEMBER_TYPE_INVITE_OUT, 1, 8}, {{165, 8}}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        Select(button, c.selection);
        // Cleared after the selection, so the first entry checked below comes from the click.
        s_notified.clear();
        FrameSendMsg(button, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
        EXPECT_EQ(Sent(), c.sent) << c.selection.memberType;
        // The same button serves all the cases, so a click has to drop its selection and leave the
        // button disabled for the next one.
        EXPECT_FALSE(FrameIsEnabled(button)) << c.selection.memberType;
        ASSERT_FALSE(s_notified.empty());
        EXPECT_EQ(s_notified.front(), PT_BUTTON_NOTIFY_CLICKED);
    }
}

// The clicks are sent as messages straight to the button, so they reach its handler even where the
// selection leaves it disabled, as with another player's hero. The handler therefore has to check
// the selection itself.
TEST_F(PtCommandsTest, BrokenSelectionsAreLoggedAndSendNothing) {
    OwnParty();
    const FrameId button = Button(PARTY_BUTTON_REMOVE);
    const PtSelection broken[] = {
        {MEMBER_TYPE_HENCHMAN, 1, 0},
        {MEMBER_TYPE_PLAYER, 1, 0},
        {MEMBER_TYPE_INVITE_OUT, 1, 0},
        {MEMBER_TYPE_HERO, 1, (OTHER << 16) | OTHER_HERO},  // not the local player's
        {MEMBER_TYPE_HERO, 1, (LOCAL << 16) | OWN_HERO},    // no hero record of the agent
        {7, 1, 1},
    };
    for (const PtSelection &s : broken) {
        Select(button, s);
        FrameSendMsg(button, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    }
    EXPECT_TRUE(Sent().empty());
    size_t logged = 0;
    // The comparison adds 0 or 1 per line, and the six broken selections must give exactly six log
    // lines.
    for (const std::string &line : RtlTestLogTake(m_log))
        logged += line.find("Party remove") != std::string::npos;
    EXPECT_EQ(logged, std::size(broken));
}

// Heroes count as members here: one player and one hero make two, which is enough for the leave
// button to be shown.
TEST_F(PtCommandsTest, LeavingATwoMemberPartySendsItsMessageAndDismissesTheHeroes) {
    Server(472, {PARTY});
    Server(465, {PARTY, LOCAL, 0});
    Server(456, {PARTY, LOCAL, OWN_HERO, 1, 0});
    Server(473, {PARTY});
    Server(440, {PARTY, 1});
    const FrameId leave = Button(PARTY_BUTTON_LEAVE);
    EXPECT_TRUE(FrameIsShown(leave));
    FrameSendMsg(leave, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    // The party message, then the character message dismissing every hero.
    EXPECT_EQ(Sent(), (std::vector<Words>{{170}, {34, HEROES}}));

    // The hero leaves: one member is left and the button goes.
    Server(457, {PARTY, LOCAL, OWN_HERO});
    EXPECT_FALSE(FrameIsShown(leave));
}

TEST_F(PtCommandsTest, PendingRequestsHideRemoveAndLeave) {
    OwnParty();
    const FrameId remove = Button(PARTY_BUTTON_REMOVE);
    const FrameId leave = Button(PARTY_BUTTON_LEAVE);
    EXPECT_TRUE(FrameIsShown(remove));
    EXPECT_TRUE(FrameIsShown(leave));
    s_notified.clear();
    Lock(1);
    EXPECT_FALSE(FrameIsShown(remove));
    EXPECT_FALSE(FrameIsShown(leave));
    // PT_BUTTON_NOTIFY_SHOWN reports a change of visibility in either direction; here both buttons
    // send it while being hidden.
    EXPECT_EQ(s_notified, (std::vector<int32_t>{PT_BUTTON_NOTIFY_SHOWN, PT_BUTTON_NOTIFY_SHOWN}));
    Lock(0);
    EXPECT_TRUE(FrameIsShown(remove));
    EXPECT_TRUE(FrameIsShown(leave));
}

TEST_F(PtCommandsTest, TheSearchButtonAsksTheGameViewAndAPressAndReleaseClicks) {
    OwnParty();
    // Records the broadcast of this one message, which is how the search button passes its click
    // on.
    FrameTestRecorder recorder({PT_UI_MSG_SEARCH_TOGGLE});
    const FrameId search = Button(PARTY_BUTTON_SEARCH);
    FrameMsgMouse mouse{0, 0, 5, 5, 1, 0, 0};
    Mouse(search, FRAME_MSG_MOUSE_DOWN, mouse);
    Mouse(search, FRAME_MSG_MOUSE_UP, mouse);
    EXPECT_EQ(recorder.Ids(), (std::vector<uint32_t>{PT_UI_MSG_SEARCH_TOGGLE}));
    // Released away from the button: no click.
    mouse.over = 0;
    Mouse(search, FRAME_MSG_MOUSE_DOWN, mouse);
    Mouse(search, FRAME_MSG_MOUSE_UP, mouse);
    EXPECT_EQ(recorder.Ids().size(), 1u);
    // Type 4 and above are refused and logged.
    EXPECT_NE(Button(PARTY_BUTTON_TYPES), 0u);
    size_t logged = 0;
    for (const std::string &line : RtlTestLogTake(m_log))
        logged += line.find("Party button: type 4") != std::string::npos;
    EXPECT_EQ(logged, 1u);
}

TEST_F(PtCommandsTest, ModeButtonsLightTheCurrentModeAndSendTheChosenOne) {
    OwnParty(0);
    const FrameId group = FrameCreate(parent, 0x300, 7, PtModeGroupProc, 0, nullptr);
    const FrameId mode1 = FrameGetChild(group, PT_MODE_CHILD_MODE_1);
    const FrameId mode0 = FrameGetChild(group, PT_MODE_CHILD_MODE_0);
    auto image = [](FrameId button) {
        // 99 is no valid image index, so a button that does not answer fails the comparison.
        uint32_t index = 99;
        FrameSendMsg(button, PT_MODE_BUTTON_MSG_GET_IMAGE, nullptr, &index);
        return index;
    };
    // Mode 0 is lit; without the may-manage flag the other is disabled.
    EXPECT_EQ(image(mode0), 1u);
    EXPECT_EQ(image(mode1), 3u + 2u);
    Server(440, {PARTY, 1});
    EXPECT_EQ(image(mode1), 3u + 0u);
    Lock(1);
    EXPECT_EQ(image(mode1), 3u + 2u);
    Lock(0);

    FrameMsgMouse press{0, 0, 5, 5, 1, 0, 0};
    // The press alone sends the mode, without a release. The lit image moves to mode 1 at once,
    // although no server record has confirmed it.
    Mouse(mode1, FRAME_MSG_MOUSE_DOWN, press);
    EXPECT_EQ(Sent(), (std::vector<Words>{{163, 1}}));
    EXPECT_EQ(image(mode1), 3u + 1u);
    EXPECT_EQ(image(mode0), 0u);
    FrameSendMsg(group, PT_MODE_GROUP_MSG_REFRESH, nullptr, nullptr);
    const FrameSize size = FrameGetPreferredSize(group, 400, 100);
    EXPECT_GE(size.w, 48.0f);
    EXPECT_GE(size.h, 24.0f);
}

TEST_F(PtCommandsTest, TheInviteButtonShowsItsStateAndRaisesItsClick) {
    const FrameId invite = FrameCreate(parent, 0x20100, 1, PtInviteButtonProc, 0, nullptr);
    auto image = [&] {
        uint32_t index = 99;
        FrameSendMsg(invite, PT_INVITE_BUTTON_MSG_GET_IMAGE, nullptr, &index);
        return index;
    };
    // The invite button's images follow the same scheme from 6: 6 is plain, 7 is pressed and 8 is
    // disabled.
    EXPECT_EQ(image(), 6u);
    FrameMsgMouse mouse{0, 0, 5, 5, 1, 0, 0};
    Mouse(invite, FRAME_MSG_MOUSE_DOWN, mouse);
    EXPECT_EQ(image(), 7u);
    s_notified.clear();
    Mouse(invite, FRAME_MSG_MOUSE_UP, mouse);
    FrameSendMsg(invite, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    // One entry comes from the mouse release and one from the click message, so both routes must
    // notify the parent.
    EXPECT_EQ(s_notified, (std::vector<int32_t>{PT_BUTTON_NOTIFY_CLICKED, PT_BUTTON_NOTIFY_CLICKED}));
    FrameEnable(invite, 0);
    EXPECT_EQ(image(), 8u);
}

TEST_F(PtCommandsTest, TheJoinPanelAnswersTheSelectedInvitationOnlyForTheLeader) {
    OwnParty(0);
    const FrameId join = FrameCreate(parent, 0, 9, PtJoinPanelProc, 0, nullptr);
    const FrameId accept = FrameGetChild(join, PT_JOIN_CHILD_ACCEPT);
    const FrameId decline = FrameGetChild(join, PT_JOIN_CHILD_DECLINE);
    ASSERT_NE(accept, 0u);
    ASSERT_NE(decline, 0u);
    EXPECT_FALSE(FrameIsShown(accept));

    // Party 8 invites the own party: the roster selects it and tells the
    // panel's parent that invitations exist; a member still sees no buttons.
    Server(472, {8});
    Server(465, {8, 28, 0});
    Server(473, {8});
    s_notified.clear();
    // 459 is the opposite direction of 458: party 8 invites the own party.
    Server(459, {8});
    EXPECT_NE(std::find(s_notified.begin(), s_notified.end(), PT_JOIN_NOTIFY_INVITATIONS), s_notified.end());
    EXPECT_FALSE(FrameIsShown(accept));
    EXPECT_FALSE(FrameIsShown(decline));

    Server(440, {PARTY, 1});
    EXPECT_TRUE(FrameIsShown(accept));
    EXPECT_TRUE(FrameIsEnabled(accept));
    FrameSendMsg(accept, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<Words>{{164, 8}}));
    EXPECT_FALSE(FrameIsEnabled(accept));
    EXPECT_FALSE(FrameIsEnabled(decline));

    // The buttons were disabled by the accept. The leader value is sent again before the second
    // click, and the answer 166 still names party 8 because no record has ended that invitation.
    Server(440, {PARTY, 1});
    FrameSendMsg(decline, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<Words>{{166, 8}}));

    // The invitation ends: nothing is selected, the buttons stay shown but
    // disabled.
    Server(461, {8});
    Server(440, {PARTY, 1});
    EXPECT_TRUE(FrameIsShown(decline));
    EXPECT_FALSE(FrameIsEnabled(decline));
}

TEST_F(PtCommandsTest, TheRedirectDialogLetsOnlyTheLeaderAccept) {
    OwnParty(0);
    PartyCliContextGet()->flags |= PARTY_CLI_REDIRECT;
    const FrameId dialog = FrameCreate(parent, 0, 90, PtRedirectProc, 0, u"DlgRedirect");
    const FrameId button = FrameGetChild(dialog, PT_REDIRECT_CHILD_BUTTON);
    EXPECT_TRUE(FrameIsShown(dialog));
    EXPECT_FALSE(FrameIsShown(button));
    Server(440, {PARTY, 1});
    // Set again after the leader record, so the check does not depend on the flag surviving it;
    // the broadcast then makes the dialog look at both.
    PartyCliContextGet()->flags |= PARTY_CLI_REDIRECT;
    FrameBroadcastMsg(UI_MSG_PARTY_LEADER, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(button));
    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    // Accepting sends message 175 with no fields.
    EXPECT_EQ(Sent(), (std::vector<Words>{{175}}));
    // A request is now pending: a second click sends nothing.
    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
