/*
 * Tests the vote dialog on two levels: GmVoteTest inspects the controls and the messages caught on
 * a test wire, and GmVoteRoadTest sends one vote over a connection to a test server. The tests
 * that send a vote follow the same path: set or click a reason, press the vote button and compare
 * message 200 with a record built by VoteRecord. The preference outlives each dialog, so both
 * fixtures set it back to 0 in TearDown.
 */
#include "ui/game/dialogs/gmvote.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charcliagent.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charcliserver.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "net/msg/msgconn.h"
#include "pref/prapi.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

// Builds the expected message with the client's own send definitions, so the tests compare whole
// encoded records; 200 is the message number that Votes() filters by.
CharTestRecord VoteRecord(const char16_t *name, uint32_t reason) {
    return CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, 200, {name, reason});
}

class GmVoteTest : public GmTestSkDlg {
protected:
    void TearDown() override {
        PrefSetValue(GM_VOTE_PREF_REASON, 0);
        GmTestSkDlg::TearDown();
    }
    // The create record is a local that ends with this call, so whatever the dialog needs at a
    // later click it must have taken during FrameCreate. A failed ASSERT_TRUE leaves only this
    // helper, and the calling test goes on.
    void Open(uintptr_t leech, const char16_t *name = u"Ilsa") {
        const GmVoteCreate create{leech, name};
        dialog = FrameCreate(parent, 0, 74, GmVoteProc, reinterpret_cast<uintptr_t>(&create), u"Vote");
        ASSERT_TRUE(dialog);
        FrameSetRect(dialog, {100, 100}, {500, 400});
    }
    // The checked reason buttons.
    std::vector<int32_t> Checked() const {
        // Gathers all checked buttons instead of stopping at the first, so a check mark left over
        // from an earlier choice fails the comparison.
        std::vector<int32_t> out;
        for (int32_t b = 0; b < int32_t(GM_VOTE_REASONS); ++b) {
            uint32_t checked = 0;
            FrameSendMsg(Child(b), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
            if (checked)
                out.push_back(b);
        }
        return out;
    }
    std::u16string Description() const {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(Child(GM_VOTE_CHILD_DESCRIPTION), &coded);
        std::u16string s(coded.Ptr());
        // Frees the array by hand, after its text has been copied into s.
        coded.Free();
        return s;
    }
    // The votes sent since the last call.
    std::vector<CharTestRecord> Votes() {
        std::vector<CharTestRecord> out;
        const std::vector<CharTestWire::Message> all = wire->Received();
        // Received() is read as the full history and m_seen marks where the last call stopped:
        // with 3 messages seen and 5 present, only indexes 3 and 4 are looked at.
        for (size_t i = m_seen; i < all.size(); ++i)
            if (all[i].id == 200)
                out.push_back(all[i].record);
        // Moves past messages with other numbers too, so they are not looked at again.
        m_seen = all.size();
        return out;
    }
    size_t m_seen = 0;
};

TEST_F(GmVoteTest, TheStoredReasonIsCheckedAndTheLeechButtonOnlyWhereAllowed) {
    // stored is a reason number while button is a position in GM_VOTE_BUTTONS, so the two columns
    // seldom match: reason 0 sits on button 3.
    struct Case {
        uint32_t stored;
        uintptr_t leech;
        int32_t button;  // checked
        bool logged;
    };
    const Case cases[] = {
        {0, 0, 3, false}, {1, 0, 1, false}, {2, 0, 0, false}, {4, 1, 2, false}, {5, 0, 4, false},
        {3, 1, 5, false},  // the leech reason where it is offered
        {3, 0, 0, false},  // and where it is not: reason 2
        {6, 1, 0, true},   // beyond the buttons: reason 2, logged
        {0xffffffff, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " leech " << c.leech);
        PrefSetValue(GM_VOTE_PREF_REASON, c.stored);
        Log();
        Open(c.leech);
        EXPECT_EQ(Checked(), (std::vector<int32_t>{c.button}));
        EXPECT_EQ(Description(), std::u16string(TextEncodeId(GM_VOTE_BUTTONS[c.button].description)));
        const FrameId leech = Child(GM_VOTE_CHILD_LEECH);
        EXPECT_EQ(FrameIsEnabled(leech) != 0, c.leech != 0);
        // The tooltip belongs to the disabled state, so it is expected exactly where the button is
        // not enabled.
        EXPECT_EQ(FrameHasTooltip(leech) != 0, c.leech == 0);
        bool logged = false;
        for (const std::string &line : Log())
            logged |= line.find("Vote: stored reason") != std::string::npos;
        EXPECT_EQ(logged, c.logged);
        // The vote sends the reason shown.
        Click(GM_VOTE_CHILD_VOTE, CTLBTN_NOTIFY_CLICK);
        EXPECT_FALSE(FrameIsValid(dialog));
        // Exactly one vote per case, carrying the reason shown and not the one stored: stored 3
        // without leech sends 2, and stored 6 sends 2 as well.
        EXPECT_EQ(Votes(), (std::vector<CharTestRecord>{VoteRecord(u"Ilsa", GM_VOTE_BUTTONS[c.button].reason)}));
    }
}

TEST_F(GmVoteTest, TheChosenReasonSurvivesReopeningAndCancelSendsNothing) {
    Open(1);
    Click(2, CTLBTN_NOTIFY_CLICK);
    // Button 2 carries reason 4; the preference holds the reason, while Checked() reports the
    // button.
    EXPECT_EQ(PrefGetValue(GM_VOTE_PREF_REASON), 4u);
    EXPECT_EQ(Checked(), (std::vector<int32_t>{2}));
    EXPECT_EQ(Description(), std::u16string(TextEncodeId(77618)));
    Click(GM_VOTE_CHILD_CANCEL, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(Votes().empty());

    // Leech is off this time, which must not disturb the stored reason 4, as its button 2 stays
    // enabled.
    Open(0, u"Bran");
    EXPECT_EQ(Checked(), (std::vector<int32_t>{2}));
    // The name is the dialog's own copy.
    std::u16string name = u"Bran";
    Click(GM_VOTE_CHILD_VOTE, CTLBTN_NOTIFY_CLICK);
    EXPECT_EQ(Votes(), (std::vector<CharTestRecord>{VoteRecord(name.c_str(), 4)}));
}

TEST_F(GmVoteTest, ThePictureSitsLeftOfTheReasonsAndTheButtonsBottomRight) {
    Open(0);
    FrameLayoutUpdate();
    FrameLayoutUpdate();
    const FrameRect client = FrameGetClientRect(dialog);
    const FrameRect picture = FrameGetFrameRect(Child(GM_VOTE_CHILD_PICTURE));
    const FrameRect cancel = FrameGetFrameRect(Child(GM_VOTE_CHILD_CANCEL));
    const FrameRect vote = FrameGetFrameRect(Child(GM_VOTE_CHILD_VOTE));
    const FrameRect heading = FrameGetFrameRect(Child(GM_VOTE_CHILD_HEADING));
    const FrameRect description = FrameGetFrameRect(Child(GM_VOTE_CHILD_DESCRIPTION));
    EXPECT_EQ(picture.x0, client.x0);
    EXPECT_EQ(picture.x1 - picture.x0, GM_VOTE_PICTURE_SIDE);
    EXPECT_EQ(picture.y1 - picture.y0, GM_VOTE_PICTURE_SIDE);
    EXPECT_EQ(cancel.x1, client.x1);
    // The y axis runs upward, so y0 is a lower edge: the button row rests on the bottom of the
    // client area.
    EXPECT_EQ(cancel.y0, client.y0);
    // Strictly less, because the layout leaves half a font height between the two buttons.
    EXPECT_LT(vote.x1, cancel.x0);
    EXPECT_EQ(vote.y0, cancel.y0);
    EXPECT_GT(heading.x0, picture.x1);
    // Top to bottom: heading, the six buttons, the description above the
    // button row.
    float above = heading.y0;
    for (int32_t b = 0; b < int32_t(GM_VOTE_REASONS); ++b) {
        const FrameRect r = FrameGetFrameRect(Child(b));
        // With y upward, each button's top may not rise above the bottom of the one before it; the
        // chain starts at the heading's lower edge.
        EXPECT_LE(r.y1, above) << b;
        EXPECT_EQ(r.x0, heading.x0) << b;
        above = r.y0;
    }
    EXPECT_LE(description.y1, above);
    EXPECT_GT(description.y0, cancel.y1);
    // At least 450 wide, and room for an 80-high description.
    const FrameSize size = FrameGetPreferredSize(dialog, 100, 2000);
    const FrameRect insets = FrameGetInsets(dialog);
    // The preferred size includes the frame's insets, so they come off before comparing with the
    // minimum for the client area. The offered width of 100 is below that minimum and has to be
    // raised to 450.
    EXPECT_GE(size.w - insets.x0 - insets.x1, GM_VOTE_MIN_WIDTH);
    // A loose lower bound of 80 + 64 = 144; the column also counts the heading and the six
    // buttons.
    EXPECT_GE(size.h - insets.y0 - insets.y1, GM_VOTE_MIN_DESCRIPTION_HEIGHT + GM_VOTE_PICTURE_SIDE);
}

// The vote over loopback: the test game server puts the player on the map
// and receives the character message.
class GmVoteRoadTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
    }
    // Takes things down in reverse order of creation: dialog, server, world. A sent vote has
    // already destroyed the dialog, hence the FrameIsValid check.
    void TearDown() override {
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        PrefSetValue(GM_VOTE_PREF_REASON, 0);
        server.reset();
        world.reset();
        CtlTest::TearDown();
    }
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharCliTestServer> server;
    FrameId dialog = 0;
};

TEST_F(GmVoteRoadTest, TheVoteWithTheStoredReasonReachesTheServer) {
    constexpr uint32_t ME = 7, PLAYER = 3, TEAM = 0x51;
    CharCliSetSendProc(nullptr);  // sends go on the game connection
    server = std::make_unique<CharCliTestServer>();
    ASSERT_TRUE(server->Connect());
    MissionCliContextGet()->playerId = PLAYER;
    server->Send(CharTestRecv(243, {TEAM}));
    server->Send(CharTestRecv(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa"}));
    AgentTestEnter me;
    me.agent = ME;
    // Ties agent 7 to player 3 by adding the player number to the class base.
    me.serverWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
    me.teamToken = TEAM;
    server->Send(AgentTestEnterRecord(me));
    ASSERT_TRUE(server->SendAndWait(AgentTestMessage(35, {ME, 1})));
    // Confirms that the client controls agent 7 before the dialog is opened.
    ASSERT_EQ(CharCliAgentGetControlled(), ME);

    // Reason 5 sits on button 4, so switching leech off below does not replace it by the default.
    PrefSetValue(GM_VOTE_PREF_REASON, 5);
    const GmVoteCreate create{0, u"Bran"};
    dialog = FrameCreate(parent, 0, 74, GmVoteProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    // The click is handed to the dialog as a notification record, as the button would report it.
    const FrameMsgNotify n{FrameGetChild(dialog, GM_VOTE_CHILD_VOTE), GM_VOTE_CHILD_VOTE, CTLBTN_NOTIFY_CLICK, 0, 0};
    Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    // Pushes out a vote still waiting in the connection's send buffer, before the wait for it on
    // the peer.
    MsgConnFlush(server->Client().Conn());
    MsgTestPeer::Message m;
    ASSERT_TRUE(server->Peer().WaitForMessage(200, &m));
    EXPECT_EQ(m.record, VoteRecord(u"Bran", 5));
}

}  // namespace
