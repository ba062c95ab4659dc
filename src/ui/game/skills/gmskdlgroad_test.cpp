// The skill dialogs' answers over loopback: the test game server puts the
// player on a map, the dialogs are answered as a player would, and their
// messages arrive at the server (the character connection for capture and
// place, the item connection for the tome).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "account/cli/acctcliunlock.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charcliserver.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "item/cli/testsupport/itclitestserver.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/skills/gmskcapture.h"
#include "ui/game/skills/gmskplace.h"
#include "ui/game/skills/gmsktome.h"

namespace {

constexpr uint32_t ME = 7, PLAYER = 3, BOSS = 9, TEAM = 0x51;
// SKILL has to stay below 32, because the tome test marks it as unlocked with a single bit in a
// one-word mask.
constexpr uint32_t SKILL = 12, TOME = 300, PROF = 2;
using Words = std::vector<uint32_t>;

// Copies the raw record into 32-bit words, the first being the message id, so a record of 8 bytes
// gives two words such as {98, 12}. Bytes beyond a multiple of four are dropped.
Words WordsOf(const MsgTestPeer::Message &m) {
    Words words(m.record.size() / 4);
    std::memcpy(words.data(), m.record.data(), words.size() * 4);
    return words;
}

// Packs an id into the pointer argument of a frame message; the result must not be dereferenced.
const void *Value(uintptr_t v) {
    return reinterpret_cast<const void *>(v);
}

// Holds the client world and, as a test needs them, a character server or an item server. A dialog
// is created with the real procedures, answered through Notify, and its message is then awaited on
// the server's end of the connection.
class GmSkDlgRoadTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        // TITLES is one past the last title and means that the skill has none.
        world->Skill(SKILL).title = TITLES;
        // The same profession is handed to the tome dialog, so the skill fits the tome.
        world->Skill(SKILL).profession = PROF;
        // Paired with the release in TearDown, which comes after the dialog is destroyed so that
        // its skill images still have their cache.
        GmCtlSkillImageCacheAcquire();
    }
    void TearDown() override {
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        GmCtlSkillImageCacheRelease();
        // The servers go before the world they feed, and the world before the base fixture.
        charServer.reset();
        itemServer.reset();
        world.reset();
        CtlTest::TearDown();
    }
    // The server puts the player's character on the map.
    void EnterOverCharacterConnection() {
        CharCliSetSendProc(nullptr);  // sends go on the game connection
        charServer = std::make_unique<CharCliTestServer>();
        ASSERT_TRUE(charServer->Connect());
        // Set before the player record is sent, so that player 3 is already known as the local one
        // when it arrives.
        MissionCliContextGet()->playerId = PLAYER;
        charServer->Send(CharTestRecv(243, {TEAM}));
        charServer->Send(CharTestRecv(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa"}));
        AgentTestEnter me;
        me.agent = ME;
        // The agent is tied to its player by adding the player number to the class base, here base
        // + 3.
        me.serverWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
        me.teamToken = TEAM;
        charServer->Send(AgentTestEnterRecord(me));
        // Only this last record is waited for; the ones before it travel ahead on the same
        // connection.
        ASSERT_TRUE(charServer->SendAndWait(AgentTestMessage(35, {ME, 1})));
        ASSERT_EQ(CharCliAgentGetControlled(), ME);
    }
    bool Arrived(uint32_t id, Words *words) {
        // Sends may still sit in the client's buffer, so they are flushed before the server waits.
        // On a timeout the caller's words are left untouched.
        MsgConnFlush(charServer->Client().Conn());
        MsgTestPeer::Message m;
        if (!charServer->Peer().WaitForMessage(id, &m))
            return false;
        *words = WordsOf(m);
        return true;
    }
    // Sends the dialog the notification its child would send. It goes straight to the dialog, so
    // it does not depend on whether the button is enabled.
    void Notify(int32_t child, int32_t code) {
        const FrameMsgNotify n{FrameGetChild(dialog, child), child, code, 0, 0};
        Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharCliTestServer> charServer;
    std::unique_ptr<ItemCliTestServer> itemServer;
    FrameId dialog = 0;
};

TEST_F(GmSkDlgRoadTest, CaptureAndPlaceAnswersReachTheServer) {
    EnterOverCharacterConnection();
    const uint32_t bosses[1] = {BOSS}, skills[1] = {SKILL};
    const GmSkCaptureCreate offer{1, bosses, 1, skills};
    dialog = FrameCreate(parent, 0, 43, GmSkillCaptureProc, reinterpret_cast<uintptr_t>(&offer), nullptr);
    FrameSendMsg(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_SKILLS), GM_CTL_SKILL_LIST_MSG_SELECT, Value(SKILL),
                 nullptr);
    Notify(GM_SK_CAPTURE_CHILD_CAPTURE, CTLBTN_NOTIFY_CLICK);
    Words words;
    ASSERT_TRUE(Arrived(98, &words));
    EXPECT_EQ(words, (Words{98, SKILL}));

    // Capturing ended the first dialog, so a second one is opened on the same offer to see the
    // decline that closing sends.
    dialog = FrameCreate(parent, 0, 43, GmSkillCaptureProc, reinterpret_cast<uintptr_t>(&offer), nullptr);
    FrameClose(dialog);
    ASSERT_TRUE(Arrived(97, &words));
    EXPECT_EQ(words, (Words{97}));

    const GmSkPlaceCreate place{SKILL, 0, 1};
    dialog = FrameCreate(parent, 0, 44, GmSkillPlaceProc, reinterpret_cast<uintptr_t>(&place), nullptr);
    // Slots count from 0: the child at FIRST + 3 is reported to the server as slot 3. The click
    // only picks the slot, and the equip button sends it.
    Notify(GM_SK_PLACE_CHILD_SLOT_FIRST + 3, FRAME_NOTIFY_CLICK);
    Notify(GM_SK_PLACE_CHILD_EQUIP, CTLBTN_NOTIFY_CLICK);
    ASSERT_TRUE(Arrived(67, &words));
    EXPECT_EQ(words, (Words{67, 3}));
}

TEST_F(GmSkDlgRoadTest, TheTomesUseReachesTheServerOnTheItemConnection) {
    itemServer = std::make_unique<ItemCliTestServer>();
    ASSERT_TRUE(itemServer->Connect());
    world->EnterControlled(ME, PLAYER);
    itemServer->Send(CharTestEncodeRecv(g_itemRecvDefs, 354, {TOME, 0x3000, 10, 0, 0, 0, 0, 0, 1}));
    // The client must know the item before a dialog is opened on it, so the test pumps until the
    // record has been handled.
    ASSERT_TRUE(itemServer->PumpUntil([] { return ItemCliValidate(TOME); }));
    // One bit per skill: skill 12 is bit 12 of the first word, 0x1000.
    const uint32_t unlocked[1] = {1u << SKILL};
    AccountCliOnSkillsReplace(unlocked, 1);

    const GmSkTomeCreate tome{TOME, PROF, 0};
    dialog = FrameCreate(parent, 0, 45, GmSkillTomeProc, reinterpret_cast<uintptr_t>(&tome), nullptr);
    FrameSendMsg(FrameGetChild(dialog, GM_SK_TOME_CHILD_SKILLS), GM_CTL_SKILL_LIST_MSG_SELECT, Value(SKILL), nullptr);
    Notify(GM_SK_TOME_CHILD_LEARN, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameIsValid(dialog));
    // The tome is used over the game connection to the item server, so that one is flushed rather
    // than the character server's.
    MsgConnFlush(GcGetGameConn());
    MsgTestPeer::Message used;
    ASSERT_TRUE(itemServer->Peer().WaitForMessage(116, &used));
    // The item id comes before the skill: {116, 300, 12}.
    EXPECT_EQ(WordsOf(used), (Words{116, TOME, SKILL}));
}

}  // namespace
