// The mercenary roster and the deck builder over loopback: the test game
// server puts the player in an outpost, the windows are answered as a
// player would, and their messages arrive at the server.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charcliserver.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "net/msg/msgconn.h"
#include "ui/game/gmcontext.h"
#include "ui/game/skills/gmdeck.h"
#include "ui/game/agents/gmroster.h"
#include "ui/game/testsupport/gmtestroster.h"

namespace {

// TEAM goes into both message 243 and the agent's enter record.
constexpr uint32_t ME = 7, PLAYER = 3, TEAM = 0x51;
constexpr uint32_t LOOK = 0x01020304;
using Words = std::vector<uint32_t>;

// Views a received record as 32-bit words, the first being the message id, so an expectation reads
// {93, hero, 4}. The copy avoids reading the bytes through a misaligned pointer, and a tail
// shorter than four bytes is dropped.
Words WordsOf(const MsgTestPeer::Message &m) {
    Words words(m.record.size() / 4);
    std::memcpy(words.data(), m.record.data(), words.size() * 4);
    return words;
}

// Runs the windows against a test server on a real connection, so the checks see what was sent
// rather than what a hook caught. Each test calls EnterOutpost first, as Arrived and ArrivedIds
// need the server it creates.
class GmRosterRoadTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        GmContextCreate();
    }
    // The dialog is destroyed while the game context, the server and the world still exist. It may
    // be unset or already closed, so both are checked.
    void TearDown() override {
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        GmContextDestroy();
        charServer.reset();
        world.reset();
        CtlTest::TearDown();
    }
    // The server puts the player's character in an outpost.
    void EnterOutpost() {
        CharCliSetSendProc(nullptr);  // sends go on the game connection
        charServer = std::make_unique<CharCliTestServer>();
        ASSERT_TRUE(charServer->Connect());
        MissionCliContextGet()->playerId = PLAYER;
        charServer->Send(CharTestRecv(243, {TEAM}));
        charServer->Send(CharTestRecv(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa"}));
        AgentTestEnter me;
        me.agent = ME;
        // The class base plus the player number ties the entering agent to PLAYER.
        me.serverWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
        me.teamToken = TEAM;
        charServer->Send(AgentTestEnterRecord(me));
        // Only the last message is waited for. The connection keeps their order, so the earlier
        // ones have come through by then.
        ASSERT_TRUE(charServer->SendAndWait(AgentTestMessage(35, {ME, 1})));
        ASSERT_EQ(CharCliAgentGetControlled(), ME);
        MissionCliContextGet()->map = 0;
        MissionCliContextGet()->missionId = GmTestPlainMission();
    }
    // Every mercenary slot's hero in the pool; the given slot already serves.
    static void FillPool(uint32_t servingSlot) {
        for (uint32_t slot = 0; slot < GM_MERC_SLOTS; ++slot) {
            const uint32_t values[8] = {GmMercSlotHero(slot), 20, 1, 2, 0, 0, 0, 0};
            CharCliHeroDataAdd(values, slot == servingSlot ? LOOK : 0, nullptr, nullptr, u"Ilsa Vane");
        }
    }
    // Every message of an id the server has, once the last one asked for came.
    std::vector<Words> Arrived(uint32_t id) {
        // Pushes out what the client has queued; otherwise the wait below could run out with the
        // message still unsent.
        MsgConnFlush(charServer->Client().Conn());
        std::vector<Words> all;
        // If the message does not come, the empty list makes the caller's comparison fail.
        if (!charServer->Peer().WaitForMessage(id))
            return all;
        for (const MsgTestPeer::Message &m : charServer->Peer().Received())
            if (m.id == id)
                all.push_back(WordsOf(m));
        return all;
    }
    // Does not wait, so call it after Arrived has seen the messages whose order matters.
    std::vector<uint32_t> ArrivedIds() {
        std::vector<uint32_t> ids;
        for (const MsgTestPeer::Message &m : charServer->Peer().Received())
            ids.push_back(m.id);
        return ids;
    }
    // Stands in for a child control; param1 carries the slot or list index where the notice has
    // one.
    void Notify(FrameId to, int32_t child, int32_t code, intptr_t param1 = 0) {
        const FrameMsgNotify n{FrameGetChild(to, child), child, code, param1, 0};
        Send(to, FRAME_MSG_CHILD_NOTIFY, &n);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharCliTestServer> charServer;
    FrameId dialog = 0;
};

TEST_F(GmRosterRoadTest, AMercenaryIsMadeWithTheChosenVoice) {
    EnterOutpost();
    FillPool(GM_MERC_SLOTS);  // none serves
    dialog = FrameCreate(parent, 0, 24, GmMercenaryRosterProc, 0, nullptr);
    Notify(dialog, GM_MERC_CHILD_PICKER, GM_MERC_PICKER_NOTIFY_CLICK, 2);
    // Three steps down take the voice from 0 to 3.
    for (int i = 0; i < 3; ++i)
        Notify(dialog, GM_MERC_CHILD_SPINNER, CTL_SCROLL_NOTIFY_STEP_DOWN);
    Notify(dialog, GM_MERC_CHILD_RANDOM, CTLBTN_NOTIFY_CLICK);
    const uint32_t hero = GmMercSlotHero(2);
    EXPECT_EQ(hero, 30u);
    // The voice is sent one higher than its index, 3 as 4, which keeps it apart from the 0 that a
    // dismissal sends.
    EXPECT_EQ(Arrived(93), (std::vector<Words>{{93, hero, 4}}));
    // In an outpost the hero leaves the party first.
    EXPECT_EQ(Arrived(34), (std::vector<Words>{{34, hero}}));
    const std::vector<uint32_t> ids = ArrivedIds();
    // If 34 were absent, its search would give the end of the list and the comparison would fail,
    // so this checks presence as well as order.
    EXPECT_LT(std::find(ids.begin(), ids.end(), 34u), std::find(ids.begin(), ids.end(), 93u));
}

TEST_F(GmRosterRoadTest, AMercenaryIsDismissedOnlyAfterItsExactNameIsTyped) {
    EnterOutpost();
    FillPool(1);
    dialog = FrameCreate(parent, 0, 24, GmMercenaryRosterProc, 0, nullptr);
    Notify(dialog, GM_MERC_CHILD_PICKER, GM_MERC_PICKER_NOTIFY_CLICK, 1);
    Notify(dialog, GM_MERC_CHILD_APPLY, CTLBTN_NOTIFY_CLICK);
    const FrameId confirm = FrameGetChild(dialog, GM_MERC_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    const FrameId edit = FrameGetChild(confirm, GM_MERC_CONFIRM_CHILD_EDIT);
    // Setting the text and sending the notice are separate steps, as the box judges the name when
    // the notice arrives.
    auto type = [&](const char16_t *text) {
        CtlEditSetText(edit, text);
        Notify(confirm, GM_MERC_CONFIRM_CHILD_EDIT, CTL_EDIT_NOTIFY_TEXT);
    };
    type(u"Ilsa Van");
    // One letter is missing, so the box must stay open and send nothing.
    Notify(confirm, GM_MERC_CONFIRM_CHILD_OK, CTLBTN_NOTIFY_CLICK);
    EXPECT_TRUE(FrameIsValid(confirm));
    // Lower case is accepted; the spelling is what counts.
    type(u"ilsa vane");
    Notify(confirm, GM_MERC_CONFIRM_CHILD_OK, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameIsValid(confirm));
    const uint32_t hero = GmMercSlotHero(1);
    // One release only: the refused press sent nothing.
    EXPECT_EQ(Arrived(93), (std::vector<Words>{{93, hero, 0}}));
    EXPECT_EQ(Arrived(34), (std::vector<Words>{{34, hero}}));
    // The test sends no reply from the server, yet the hero no longer serves in the client's pool.
    EXPECT_EQ(CharCliHeroDataGet(hero)->mercenary, 0u);
}

TEST_F(GmRosterRoadTest, TheDeckBuilderAsksForTheChosenSecondaryProfession) {
    EnterOutpost();
    constexpr uint32_t PRIMARY = 2, SECONDARY = 0, WANTED = 5;
    CharCliProfessionSet(ME, PRIMARY, SECONDARY, 0);
    // Bits 1, 2 and 5 are set, one per profession number. The primary, 2, is left out of the list
    // and the entry for no secondary comes first, which gives 0, 1, 5.
    CharCliProfessionSetBits(ME, (1u << 1) | (1u << PRIMARY) | (1u << WANTED));
    dialog = FrameCreate(parent, 0, 10, GmDeckBuilderProc, 0, nullptr);
    const FrameId list = FrameGetChild(dialog, GM_DECK_CHILD_PROFESSION);
    // No secondary, then the unlocked ones but the primary.
    ASSERT_EQ(CtlDropListGetCount(list), 3u);
    EXPECT_EQ(CtlDropListGetItemData(list, 0), 0u);
    EXPECT_EQ(CtlDropListGetItemData(list, 1), 1u);
    EXPECT_EQ(CtlDropListGetItemData(list, 2), WANTED);
    // Index 0 is the entry for no secondary, matching the profession set above.
    EXPECT_EQ(CtlDropListGetSelection(list), 0);
    EXPECT_TRUE(FrameIsEnabled(list));
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(2)), nullptr);
    Notify(dialog, GM_DECK_CHILD_PROFESSION, CTL_DROPLIST_NOTIFY_SELECTED, 2);
    // The message carries the item's data, profession 5, and not its list index 2.
    EXPECT_EQ(Arrived(72), (std::vector<Words>{{72, ME, WANTED}}));
}

}  // namespace
