/*
 * Runs the agent doll in a small client world holding the player's character, a hero and a
 * stranger. The fixture enters the agents, activates the hero, then fills the inventories by
 * feeding encoded item messages through the test wire. The tests drive a doll with frame messages,
 * drags and broadcasts, and read the outcome from the inner doll's fields, the accept code, the
 * recorded notices or the log. Dolls are listed in the fixture so that they can be destroyed
 * before the world they draw on.
 */
#include "ui/game/agents/gmagentdoll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "item/cli/itcliapi.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/chardata.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frfixture.h"
#include "item/cli/itclimsg.h"

namespace {

// ME, HERO_AGENT and STRANGER are agent ids. PLAYER is a player number, added to
// CHAR_CLASS_PLAYER_BASE, and HERO is the hero id that CharCliHeroActivate ties to HERO_AGENT.
constexpr uint32_t PLAYER = 3, ME = 7, HERO = 5, HERO_AGENT = 20, STRANGER = 21;
constexpr uint32_t INV = 60, EQUIP = 61, PACK = 62;
constexpr uint32_t HERO_INV = 70;
constexpr uint32_t SWORD = 900, ARMOUR = 901, SPARE_SWORD = 902, PEBBLE = 903;
// The drop cases rest on these types: the character takes the first two, a hero takes only the
// first, and neither takes the third.
constexpr uint8_t TYPE_SWORD = 2, TYPE_ARMOUR = 4, TYPE_OTHER = 10;
constexpr uint32_t ARMOUR_SLOT = 5;
constexpr uint32_t DRAG_GOLD = 4, DRAG_ITEM = 5;

class GmAgentDollTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        ItemCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        // The hero's agent carries the controlled player's number; the stranger carries 4, so he
        // belongs to another player and gets no inventory below.
        world->Enter(HERO_AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        world->Enter(STRANGER, CHAR_CLASS_PLAYER_BASE + 4);
        const uint32_t hero[8] = {HERO, 1, 1, 0, 0, 0, 0, 0};
        CharCliHeroDataAdd(hero, 0, nullptr, nullptr, u"Ash");
        // Activation links the hero to his agent and to HERO_INV, the inventory that the drop
        // tests need behind his doll.
        CharCliHeroActivate(HERO, HERO_AGENT, HERO_INV, 0);
        CharCliTestAddItem(SWORD, TYPE_SWORD);
        CharCliTestAddItem(ARMOUR, TYPE_ARMOUR);
        CharCliTestAddItem(SPARE_SWORD, TYPE_SWORD);
        CharCliTestAddItem(PEBBLE, TYPE_OTHER);
        for (uint32_t item : {SWORD, ARMOUR, SPARE_SWORD, PEBBLE})
            ASSERT_TRUE(ItemCliOnDetail(item, 0, 1, u"", nullptr, 0));
        // The player wears a sword and an armour piece.
        Item(327, {INV, 0});
        Item(322, {INV, 2, 0, EQUIP, 9, 0});
        Item(322, {INV, 1, 0, PACK, 5, 0});
        // Worn items go into PACK first and are then moved to EQUIP: the sword to slot 0, the
        // armour to slot 5. The spare sword and the pebble stay in PACK.
        Item(321, {INV, SWORD, PACK, 0});
        Item(334, {INV, SWORD, EQUIP, 0});
        Item(321, {INV, ARMOUR, PACK, 1});
        Item(334, {INV, ARMOUR, EQUIP, ARMOUR_SLOT});
        Item(321, {INV, SPARE_SWORD, PACK, 2});
        Item(321, {INV, PEBBLE, PACK, 3});
        Item(327, {HERO_INV, 1});
        // Drops whatever the setup logged, so that a test sees only lines of its own making.
        RtlTestLogTake(m_log);
    }
    void TearDown() override {
        // The dolls close their composites while the world's context lives.
        for (FrameId d : m_dolls)
            FrameDestroy(d);
        // The wire and the world go in the reverse of the order they were made, and the base
        // fixture goes last.
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        CtlTest::TearDown();
    }
    // Feeds one item message in as if it had been received. A failed ASSERT leaves only this
    // helper: the failure is recorded, but the calling test runs on.
    void Item(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    }
    // Makes a doll with no styles and gives it its agent; the id travels in the message pointer
    // itself. Listing the doll in m_dolls is what gets it destroyed in time.
    FrameId Doll(uint32_t agent) {
        const FrameId d = Make(GmAgentDollProc, 0, {0, 0, 100, 150});
        FrameSendMsg(d, GM_AGENT_DOLL_MSG_SET_AGENT, reinterpret_cast<const void *>(uintptr_t(agent)), nullptr);
        m_dolls.push_back(d);
        return d;
    }
    static const GmDoll *Inner(FrameId doll) { return GmDollGet(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL)); }
    // Sends one drag message and returns the accept code the doll wrote. The code starts at -1, so
    // an expected 0 proves that the doll refused, not merely that it left the value alone.
    static int32_t Query(FrameId doll, uint32_t msgId, uint32_t kind, uint32_t value) {
        int32_t accept = -1;
        FrameMsgDrag drag{};
        drag.kind = kind;
        drag.data = reinterpret_cast<const void *>(uintptr_t(value));
        drag.acceptOut = &accept;
        Send(doll, msgId, &drag);
        return accept;
    }
    // The doll's own log lines (the composites log missing model files).
    std::vector<std::string> Log() {
        std::vector<std::string> mine;
        for (const std::string &line : RtlTestLogTake(m_log))
            if (line.find("Agent doll") != std::string::npos)
                mine.push_back(line);
        return mine;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    std::vector<FrameId> m_dolls;
};

// Accept codes here are 6 for an item, 5 for gold and 0 for a refusal.
TEST_F(GmAgentDollTest, DropsAreAcceptedByTheRightDolls) {
    const FrameId mine = Doll(ME), hero = Doll(HERO_AGENT), stranger = Doll(STRANGER);
    struct Case {
        const char *what;
        FrameId doll;
        uint32_t kind, value;
        int32_t accept;
    } const cases[] = {
        {"a weapon on the character", mine, DRAG_ITEM, SPARE_SWORD, 6},
        {"armour on the character", mine, DRAG_ITEM, ARMOUR, 6},
        {"a weapon on a hero", hero, DRAG_ITEM, SPARE_SWORD, 6},
        {"armour on a hero", hero, DRAG_ITEM, ARMOUR, 0},
        {"an item that is not worn", mine, DRAG_ITEM, PEBBLE, 0},
        {"an unknown item", mine, DRAG_ITEM, 4444, 0},
        {"an agent without an inventory", stranger, DRAG_ITEM, SPARE_SWORD, 0},
        {"gold, nothing in storage", mine, DRAG_GOLD, 100, 0},
        {"another kind", mine, 9, SPARE_SWORD, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Query(c.doll, FRAME_MSG_DRAG_OVER, c.kind, c.value), c.accept) << c.what;
    Item(324, {INV, 500});  // 500 gold put into storage: there is gold to withdraw
    // The same 100 gold was refused in the table above, while storage was empty. The hero's doll
    // refuses it even now.
    EXPECT_EQ(Query(mine, FRAME_MSG_DRAG_OVER, DRAG_GOLD, 100), 5);
    EXPECT_EQ(Query(hero, FRAME_MSG_DRAG_OVER, DRAG_GOLD, 100), 0);
    // Only an accepted item drop is announced.
    FrameTestRecorder drops({GM_AGENT_DOLL_MSG_ITEM_DROPPED});
    // Both drops come before the count, so a single notice shows that the refused armour was not
    // announced.
    EXPECT_EQ(Query(hero, FRAME_MSG_DROP, DRAG_ITEM, ARMOUR), 0);
    EXPECT_EQ(Query(hero, FRAME_MSG_DROP, DRAG_ITEM, SPARE_SWORD), 6);
    ASSERT_EQ(drops.notices.size(), 1u);
    GmAgentDollItemDrop drop{};
    // The recorder keeps the payload as raw bytes, hence the copy into a struct before the fields
    // are read.
    std::memcpy(&drop, drops.notices[0].bytes.data(), sizeof(drop));
    EXPECT_EQ(drop.itemId, SPARE_SWORD);
    EXPECT_EQ(drop.agentId, HERO_AGENT);
}

// The hero's pool record names no model file (0): his doll composes no
// look from it and opens no file; he is shown as his figure in the world.
TEST_F(GmAgentDollTest, AHeroWhosePoolRecordNamesNoModelOpensNoFile) {
    RtlTestLogTake(m_log);
    Doll(HERO_AGENT);
    // Reads the raw log, since Log() keeps only lines with "Agent doll" in them and would hide a
    // file error from the composites.
    for (const std::string &line : RtlTestLogTake(m_log))
        EXPECT_EQ(line.find("could not be opened"), std::string::npos) << line;
}

// The cases share one doll and run in order, each starting from what the last one left: the armour
// is removed, shown again, then hidden.
TEST_F(GmAgentDollTest, EquipNoticesDressTheDollAndSlotsPastTheNinthAreIgnored) {
    const FrameId doll = Doll(ME);
    ASSERT_TRUE(Inner(doll));
    EXPECT_EQ(GmAgentDollGetAgent(doll), ME);
    EXPECT_EQ(Inner(doll)->items[0], SWORD);
    EXPECT_EQ(Inner(doll)->items[ARMOUR_SLOT], ARMOUR);
    struct Case {
        const char *what;
        uint32_t msgId;
        GmAgentDollEquipNotice notice;
        // The doll slot to look at and the item expected there, which need not match the notice.
        // The slot 9 cases look at slot 0, to show that the sword there is untouched.
        uint32_t slot, item;
        // Only a slot out of range is logged; a notice for another inventory is dropped silently.
        bool logged;
    } const cases[] = {
        {"removed", GM_AGENT_DOLL_MSG_EQUIP_REMOVED, {INV, ARMOUR, ARMOUR_SLOT, 0}, ARMOUR_SLOT, 0, false},
        {"shown", GM_AGENT_DOLL_MSG_EQUIP_SHOWN, {INV, ARMOUR, ARMOUR_SLOT, 1}, ARMOUR_SLOT, ARMOUR, false},
        {"hidden", GM_AGENT_DOLL_MSG_EQUIP_SHOWN, {INV, ARMOUR, ARMOUR_SLOT, 0}, ARMOUR_SLOT, 0, false},
        {"another inventory", GM_AGENT_DOLL_MSG_EQUIP_SHOWN, {HERO_INV, SWORD, 1, 1}, 1, 0, false},
        {"slot 9", GM_AGENT_DOLL_MSG_EQUIP_SHOWN, {INV, SWORD, 9, 1}, 0, SWORD, true},
        {"slot 9 removed", GM_AGENT_DOLL_MSG_EQUIP_REMOVED, {INV, SWORD, 9, 0}, 0, SWORD, true},
        {"a huge slot", GM_AGENT_DOLL_MSG_EQUIP_SHOWN, {INV, SWORD, 0xFFFFFFFF, 1}, 0, SWORD, true},
    };
    for (const Case &c : cases) {
        FrameBroadcastMsg(c.msgId, &c.notice, nullptr);
        EXPECT_EQ(Inner(doll)->items[c.slot], c.item) << c.what;
        EXPECT_EQ(!Log().empty(), c.logged) << c.what;
    }
}

TEST_F(GmAgentDollTest, AModelOverrideShowsOnlyTheWeaponSlots) {
    // Set before the doll gets its agent, so the first dressing already sees the override. The
    // armour is still worn in the inventory; only the doll leaves it out.
    CharCliOverrideGrow(ME)->modelOverride = 0x1234;
    const FrameId doll = Doll(ME);
    EXPECT_EQ(Inner(doll)->items[0], SWORD);
    EXPECT_EQ(Inner(doll)->items[ARMOUR_SLOT], 0u);
    // No agent: the inner doll hides.
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL)));
    EXPECT_EQ(GmAgentDollGetAgent(doll), 0u);
}

TEST_F(GmAgentDollTest, MessagesPassToTheInnerDollAndTheOverlay) {
    // Made without Doll(), because the test needs styles and a doll that has no agent yet. It must
    // therefore be added to m_dolls by hand.
    const FrameId doll = Make(GmAgentDollProc, GM_AGENT_DOLL_STYLE_ENABLE_BACKGROUND | GM_AGENT_DOLL_STYLE_PANEL,
                              {0, 0, 100, 150});
    m_dolls.push_back(doll);
    EXPECT_TRUE(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_PANEL));
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL), DOLL_STYLE_BACKGROUND));
    // A background without an agent shows the empty silhouette.
    const GmDollBackgroundColor colour{0xFF102030, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_BACKGROUND, &colour, nullptr);
    EXPECT_TRUE(Inner(doll)->backdrop);
    EXPECT_EQ(Inner(doll)->appearance, CharCliAppearanceSlotEncode(3, 1));
    // A set bit in partMask hides a part, so all bits set leaves no part showing.
    EXPECT_EQ(Inner(doll)->partMask, 0xFFFFFFFFu);
    // A snapped head close-up hides the parts the camera would cut.
    const GmDollCamera head{GM_DOLL_CAMERA_FIT_HEAD, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CAMERA, &head, nullptr);
    // The low byte 0x70 has bits 4 to 6 set, so only bits 0 to 3 and bit 7 are clear and those
    // parts stay visible.
    EXPECT_EQ(Inner(doll)->partMask, 0xFFFFFF70u);
    const GmDollCamera body{GM_DOLL_CAMERA_BODY, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CAMERA, &body, nullptr);
    EXPECT_EQ(Inner(doll)->partMask, 0u);
    // The overlay is made on first use.
    EXPECT_FALSE(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_OVERLAY));
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_HIGHLIGHT, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    EXPECT_TRUE(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_OVERLAY));
    // The inner doll's clicks reach the parent as the doll's own.
    TakeNotices();
    // Raised on the inner doll as if it had been clicked. The doll must swap the inner codes for
    // its own and keep the parameters 3 and 1.
    FrameNotifyParent(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL), GM_DOLL_NOTIFY_MOUSE_DOWN, 3, 0);
    FrameNotifyParent(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL), GM_DOLL_NOTIFY_MOUSE_OVER, 1, 0);
    EXPECT_EQ(TakeNotices(), (Notices{{GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN, 3}, {GM_AGENT_DOLL_NOTIFY_MOUSE_OVER, 1}}));
}

}  // namespace
