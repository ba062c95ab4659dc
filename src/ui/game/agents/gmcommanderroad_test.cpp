// The hero commanders over loopback: the test game server puts the player
// and a hero on the map, the party takes the hero in and lets it go, and
// the commander panel's buttons send their commands to the server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avselect.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charcliserver.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/programmer/constkey.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "net/msg/msgconn.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/game/agents/gmcommander.h"
#include "ui/game/gmcontext.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/agents/gmherocommander.h"
#include "ui/game/view/gmview.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptrowplayer.h"

namespace {

// ME and HERO_AGENT are agent ids, while PLAYER and HERO number the records behind them. The
// values all differ, so an id passed in the wrong place can't match by luck.
constexpr uint32_t ME = 7, PLAYER = 3, TEAM = 0x51, OWN_PARTY = 5;
constexpr uint32_t HERO = 12, HERO_AGENT = 20, FOE = 9, BUNDLE = 500;
using Words = std::vector<uint32_t>;

// Character state reaches the client through the loopback server, but the party messages are
// handed straight to the PartyCliRecv functions. A party step therefore needs no wait, while a
// server record does.
class GmCommanderRoadTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The world comes before the test item and the server, and TearDown releases it after the
        // server.
        world = std::make_unique<CharCliTestWorld>();
        // Window preferences outlive a test, so a panel's state from an earlier one could leak in.
        // Rows whose pref is not below DLG_PREF_NONE have nothing to reset. TearDown runs the same
        // loop for the tests that follow.
        for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row)
            if (DialogGetInfo(row).pref < DLG_PREF_NONE)
                PrefResetWindow(DialogGetInfo(row).pref);
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmcommanderroad");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        FrameKeySetRemapTable(CONST_KEY_DEFAULT_BINDINGS, ConstKeyGetDefaultBindings());
        CharCliTestAddItem(BUNDLE, CHAR_ITEM_TYPE_BUNDLE);

        CharCliSetSendProc(nullptr);  // sends go on the game connection
        server = std::make_unique<CharCliTestServer>();
        ASSERT_TRUE(server->Connect());
        MissionCliContextGet()->playerId = PLAYER;
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        server->Send(CharTestRecv(243, {TEAM}));
        server->Send(CharTestRecv(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa"}));
        // ME's word is the player base plus 3, which ties the agent to the player record sent just
        // before. The other two are monsters of the same kind, told apart by their team token: the
        // hero carries TEAM, the foe 0x99.
        for (const auto &[agent, word, team] : {std::tuple{ME, CHAR_CLASS_PLAYER_BASE + PLAYER, TEAM},
                                                {HERO_AGENT, CHAR_CLASS_MONSTER_BASE + 4, TEAM},
                                                {FOE, CHAR_CLASS_MONSTER_BASE + 4, 0x99u}}) {
            AgentTestEnter enter;
            enter.agent = agent;
            enter.serverWord = word;
            enter.teamToken = team;
            server->Send(AgentTestEnterRecord(enter));
        }
        server->Send(AgentTestMessage(35, {ME, 1}));
        // The hero's record, then the hero on its agent.
        server->Send(CharTestRecv(115, {HERO, 15, 1, 2, 0x500, 0x600, 9, 0}));
        // Only this last message waits. The stream keeps its order, so once it is handled the
        // earlier ones are too, and the asserts below can read the client's state.
        ASSERT_TRUE(server->SendAndWait(CharTestRecv(114, {HERO, HERO_AGENT, 0, 0})));
        ASSERT_EQ(CharCliAgentGetControlled(), ME);
        ASSERT_NE(CharCliHeroGetByAgent(HERO_AGENT), nullptr);

        // The context is made before the view, and TearDown destroys them in the reverse order.
        GmContextCreate();
        view = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
        FrameSetRect(view, {0, 0}, {1024, 768});
        FrameLayoutUpdate();
        // Word 0 is the message id and word 1 the party. Start and commit come before the message
        // that marks party 5 as the player's own.
        const uint32_t start[2] = {472, OWN_PARTY}, commit[2] = {473, OWN_PARTY}, own[3] = {440, OWN_PARTY, 0};
        PartyCliRecvBuildStart(start, nullptr);
        PartyCliRecvBuildCommit(commit, nullptr);
        PartyCliRecvParty(own, nullptr);
    }
    void TearDown() override {
        // The manual target is global state, so it is cleared while the world still stands.
        AvSelectSetManualTarget(0);
        // A fatal assert in SetUp skips the test body but still runs TearDown, so view may be 0
        // here.
        if (view && FrameIsValid(view))
            FrameDestroy(view);
        for (uint32_t row = 0; row < GM_DIALOG_ROWS; ++row)
            if (DialogGetInfo(row).pref < DLG_PREF_NONE)
                PrefResetWindow(DialogGetInfo(row).pref);
        GmContextDestroy();
        server.reset();
        world.reset();
        FrameFormReset();
        // The path is narrowed one unit at a time for std::remove, which holds for ASCII paths.
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        CtlTest::TearDown();
    }
    // Flushes the client's connection first, because a queued command would otherwise not reach
    // the peer while this waits. On success words holds the whole record with the message id as
    // word 0; on failure it is left as it was.
    bool Arrived(uint32_t id, Words *words) {
        MsgConnFlush(server->Client().Conn());
        MsgTestPeer::Message m;
        if (!server->Peer().WaitForMessage(id, &m))
            return false;
        words->assign(m.record.size() / 4, 0);
        std::memcpy(words->data(), m.record.data(), words->size() * 4);
        return true;
    }
    // The hero commands that reached the server so far.
    std::vector<Words> Commands() {
        std::vector<Words> all;
        for (const MsgTestPeer::Message &m : server->Peer().Received()) {
            Words words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            // Ids 23 to 25 are kept and other traffic is skipped. The empty test has to come
            // first, as a record shorter than four bytes has no word 0.
            if (!words.empty() && words[0] >= 23 && words[0] <= 25)
                all.push_back(words);
        }
        return all;
    }
    // Sends a mouse-down with no release, so the buttons pressed this way must act on the press
    // itself.
    static void Press(FrameId button) {
        const FrameMsgMouse mouse{0, 0, 1, 1, 1, 1, 0};
        IFrameSend(FrameLookup(button), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }

    // Members are destroyed in reverse, so the server goes before the world even without TearDown.
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharCliTestServer> server;
    std::u16string m_formPath;
    FrameId view = 0;
};

TEST_F(GmCommanderRoadTest, TheHerosPanelCommandsItUntilItLeavesTheParty) {
    // The join names the hero by agent (word 3) and by hero number (word 4). The removal further
    // down names the agent alone.
    const uint32_t joined[6] = {456, 0, PLAYER, HERO_AGENT, HERO, 0};
    PartyCliRecvHeroAdd(joined, nullptr);
    const GmHeroCommander *record = GmHeroCommanderFind(HERO);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->slot, 0u);
    // The player's row in the party window, with the hero's row in it.
    const uint32_t me[4] = {465, 0, PLAYER, 1};
    PartyCliRecvPlayerAdd(me, nullptr);
    const PtRosterEntryMsg entry{0, PartyCliPartyGetPlayer(0, 0)};
    const FrameId row = FrameCreate(0, 0, int32_t(PLAYER), PtPlayerRowProc, reinterpret_cast<uintptr_t>(&entry), nullptr);
    // The hero's row is keyed by its agent id, 20, plus the row base, not by hero number 12.
    const FrameId heroRow = FrameGetChild(row, int32_t(HERO_AGENT) + PT_PLAYER_ROW_HERO_BASE);
    const FrameId commander = FrameGetChild(heroRow, PT_HERO_ROW_COMMANDER);
    ASSERT_NE(commander, 0u);
    const uint32_t hero = HERO;
    FrameBroadcastMsg(GM_HERO_COMMANDER_MSG_OPEN, &hero, nullptr);
    // The hero took slot 0, and its panel is found as dialog 0 of the view.
    const FrameId panel = DialogGetFrame(view, 0);
    ASSERT_NE(panel, 0u);
    // The row's commander button is pushed while the panel is open.
    uint32_t pushed = 0;
    FrameSendMsg(commander, CTLBTN_MSG_IS_CHECKED, nullptr, &pushed);
    EXPECT_EQ(pushed, 1u);

    // Presses in order; the stream keeps it, so once the last command is
    // in the ones before it are too.
    for (uint32_t mode : {2u, 0u})
        Press(FrameGetChild(panel, GM_COMMANDER_CHILD_MODE_FIRST + int32_t(mode)));
    // A hostile character targeted: the lock takes it.
    ASSERT_NE(AvCharFind(FOE), nullptr);
    AvCharFind(FOE)->m_allegiance = 2;
    AvSelectSetManualTarget(FOE);
    const FrameId lock = FrameGetChild(panel, GM_COMMANDER_CHILD_LOCK);
    Press(lock);
    Words words;
    ASSERT_TRUE(Arrived(24, &words));
    // A mode button sends its offset from the first one, so offsets 2 and 0 give {23, 20, 2} and
    // {23, 20, 0}. Comparing the whole list also catches an extra or misplaced command.
    EXPECT_EQ(Commands(), (std::vector<Words>{{23, HERO_AGENT, 2}, {23, HERO_AGENT, 0}, {24, HERO_AGENT, FOE}}));
    // The hero takes up a bundle: the lock drops it.
    ASSERT_TRUE(server->SendAndWait(CharTestRecv(111, {HERO_AGENT, 0, BUNDLE})));
    EXPECT_EQ(GmCommanderButtonGetImage(lock), GM_COMMANDER_LOCK_IMAGE_BUNDLE);
    Press(lock);
    ASSERT_TRUE(Arrived(25, &words));
    // The same button now sends 25 with the agent alone, where it sent 24 with a target before.
    EXPECT_EQ(words, (Words{25, HERO_AGENT}));

    // Leaving the party closes the panel and frees the slot.
    const uint32_t left[4] = {457, 0, PLAYER, HERO_AGENT};
    PartyCliRecvHeroRemove(left, nullptr);
    EXPECT_EQ(DialogGetFrame(view, 0), 0u);
    EXPECT_EQ(GmHeroCommanderFind(HERO), nullptr);
    EXPECT_EQ(GmContextGet()->heroCommanderSlot[0], 0u);
    // The hero's row went with it.
    EXPECT_EQ(FrameGetChild(row, int32_t(HERO_AGENT) + PT_PLAYER_ROW_HERO_BASE), 0u);
    // The row was created with parent 0, so destroying the view in TearDown would not take it
    // along.
    FrameDestroy(row);
}

// Nothing here waits on the server: the panel is looked up right after each click, so it must open
// and close within the send.
TEST_F(GmCommanderRoadTest, TheHeroRowsButtonOpensAndClosesThePanel) {
    const uint32_t joined[6] = {456, 0, PLAYER, HERO_AGENT, HERO, 0};
    PartyCliRecvHeroAdd(joined, nullptr);
    const uint32_t me[4] = {465, 0, PLAYER, 1};
    PartyCliRecvPlayerAdd(me, nullptr);
    const PtRosterEntryMsg entry{0, PartyCliPartyGetPlayer(0, 0)};
    const FrameId row = FrameCreate(0, 0, int32_t(PLAYER), PtPlayerRowProc, reinterpret_cast<uintptr_t>(&entry), nullptr);
    const FrameId commander =
        FrameGetChild(FrameGetChild(row, int32_t(HERO_AGENT) + PT_PLAYER_ROW_HERO_BASE), PT_HERO_ROW_COMMANDER);
    ASSERT_NE(commander, 0u);
    FrameSendMsg(commander, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_NE(DialogGetFrame(view, 0), 0u);
    FrameSendMsg(commander, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(DialogGetFrame(view, 0), 0u);
    FrameDestroy(row);
}

}  // namespace
