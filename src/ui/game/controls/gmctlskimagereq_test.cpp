// The requirement overlay of a skill image against a scripted world: the
// controlled character, a foe and an ally as targets, and a weapon put in
// and out of the player's equipment by the item server's messages.
#include "ui/game/controls/gmctlskimage.h"

#include <gtest/gtest.h>

#include <memory>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avselect.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/controls/gmctlskimageeffect.h"

namespace {

constexpr uint32_t PLAYER = 3, ME = 7, TEAM = 0x51, FOE = 21, ALLY = 20;
constexpr uint32_t INV = 60, EQUIP = 61, PACK = 62, SWORD = 63;
constexpr uint32_t SKILL_COMBO = 30, SKILL_WEAPON = 31, SKILL_PROVIDES = 32;
constexpr uint32_t WARN = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
constexpr uint32_t COMBO_NONE = GM_CTL_SKILL_COMBO_NONE, WEAPON_NONE = SKILL_STIPULATIONS_WEAPON_TYPES;

class GmCtlSkillImageReqTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        ItemCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        world->EnterControlled(ME, PLAYER, TEAM);
        world->Enter(FOE, CHAR_CLASS_MONSTER_BASE + 4, 0x99);
        world->Enter(ALLY, CHAR_CLASS_PLAYER_BASE + 4, TEAM);
        AvCharFind(FOE)->m_allegiance = 3;
        AvCharFind(ALLY)->m_allegiance = 1;
        world->Skill(SKILL_COMBO).comboLink = 0x2;  // a target in combo state 1
        world->Skill(SKILL_WEAPON).attackCompat = 0x1;  // weapon type 2
        world->Skill(SKILL_PROVIDES).comboState = 1;
        // The player's inventory: a pack holding a sword and an empty equipment bag.
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{SWORD, 500, 2, 0, 0, 0, 0, 0, 1}));
        Item(327, {INV, 0});
        Item(322, {INV, 2, 0, EQUIP, 9, 0});
        Item(322, {INV, 1, 0, PACK, 5, 0});
        Item(321, {INV, SWORD, PACK, 0});
        ASSERT_EQ(ItemCliGetPlayerInventoryId(), INV);
    }
    void TearDown() override {
        AvSelectSetManualTarget(0);
        FrameDestroyChildren(parent);
        wire.reset();
        world.reset();
        CtlTest::TearDown();
    }
    void Item(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    }
    FrameId Image(uint32_t skill, uint32_t styles) {
        const FrameId f = Make(GmCtlSkillImageProc, styles, {0, 0, 56, 56});
        FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_AGENT, reinterpret_cast<const void *>(uintptr_t(ME)), nullptr);
        FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_SKILL, reinterpret_cast<const void *>(uintptr_t(skill)), nullptr);
        return f;
    }
    // The agent view takes the state and announces it once it runs.
    static void Combo(uint32_t agent, uint32_t state) {
        AvCharSetMarker(agent, state);
        AvUpdate(0.01f);
        ASSERT_EQ(AvCharGetComboState(agent), state);
    }
    // The overlay's values, or none when the overlay is not there: a record
    // equal to its own leaves it unchanged.
    static bool Shows(FrameId f, GmCtlSkillRequirements want) {
        const FrameId child = FrameGetChild(f, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
        if (!child)
            return false;
        uint32_t changed = 1;
        FrameSendMsg(child, GM_CTL_SKILL_REQUIREMENTS_MSG_SET, &want, &changed);
        return changed == 0;
    }
    static bool None(FrameId f) { return !FrameGetChild(f, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS); }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
};

TEST_F(GmCtlSkillImageReqTest, TheRequiredComboFailsUntilAHostileTargetIsInIt) {
    const FrameId f = Image(SKILL_COMBO, WARN);
    EXPECT_TRUE(Shows(f, {COMBO_NONE, 1, WEAPON_NONE, 1}));  // no target fails every required bit
    AvSelectSetManualTarget(FOE);
    EXPECT_TRUE(Shows(f, {COMBO_NONE, 1, WEAPON_NONE, 1}));  // a target, not in the combo
    Combo(FOE, 1);
    EXPECT_TRUE(None(f));
    AvSelectSetManualTarget(ALLY);  // an ally's combo does not count
    Combo(ALLY, 1);
    EXPECT_TRUE(Shows(f, {COMBO_NONE, 1, WEAPON_NONE, 1}));
    // Without the warning style the required icon always shows and nothing fails.
    const FrameId plain = Image(SKILL_COMBO, 0);
    EXPECT_TRUE(Shows(plain, {COMBO_NONE, 1, WEAPON_NONE, 0}));
    // Another agent than the controlled one judges no combo.
    FrameSendMsg(plain, GM_CTL_SKILL_IMAGE_MSG_AGENT, reinterpret_cast<const void *>(uintptr_t(FOE)), nullptr);
    EXPECT_TRUE(None(plain));
}

TEST_F(GmCtlSkillImageReqTest, TheWeaponFailsWithoutTheRightWeaponUnlessObserving) {
    const FrameId f = Image(SKILL_WEAPON, WARN);
    EXPECT_TRUE(Shows(f, {COMBO_NONE, COMBO_NONE, 0, 1}));  // nothing equipped fails: weapon value 0
    Item(334, {INV, SWORD, EQUIP, 0});                      // the sword into slot 0
    uint32_t visible = 0;
    ASSERT_EQ(ItemCliInventoryGetEquipSlot(INV, 0, &visible), SWORD);
    EXPECT_TRUE(None(f));
    // A weapon the skill cannot use.
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{SWORD, 500, 5, 0, 0, 0, 0, 0, 1}));
    FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_AGENT, nullptr, nullptr);
    FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_AGENT, reinterpret_cast<const void *>(uintptr_t(ME)), nullptr);
    EXPECT_TRUE(Shows(f, {COMBO_NONE, COMBO_NONE, 0, 1}));
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_AGENT, nullptr, nullptr);
    FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_AGENT, reinterpret_cast<const void *>(uintptr_t(ME)), nullptr);
    EXPECT_TRUE(None(f));
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
}

TEST_F(GmCtlSkillImageReqTest, AProvidedComboShowsWithoutFailingAndAFailureHidesTheGlow) {
    const FrameId provides = Image(SKILL_PROVIDES, WARN);
    EXPECT_TRUE(Shows(provides, {1, COMBO_NONE, WEAPON_NONE, 0}));
    FrameSendMsg(provides, GM_CTL_SKILL_IMAGE_MSG_USABLE, reinterpret_cast<const void *>(1), nullptr);
    EXPECT_TRUE(FrameGetChild(provides, GM_CTL_SKILL_IMAGE_CHILD_USABLE));
    const FrameId fails = Image(SKILL_COMBO, WARN);
    FrameSendMsg(fails, GM_CTL_SKILL_IMAGE_MSG_USABLE, reinterpret_cast<const void *>(1), nullptr);
    EXPECT_FALSE(FrameGetChild(fails, GM_CTL_SKILL_IMAGE_CHILD_USABLE));
    AvSelectSetManualTarget(FOE);
    Combo(FOE, 1);
    EXPECT_TRUE(FrameGetChild(fails, GM_CTL_SKILL_IMAGE_CHILD_USABLE));
}

}  // namespace
