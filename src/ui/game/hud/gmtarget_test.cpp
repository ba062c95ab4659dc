/*
 * Drives the target panel through the selection functions and checks what its children show, which
 * tint it stores and how large it asks to be. The fixture enters four characters that differ in
 * class and team token on a game map. Changing the selection is what makes the panel update, so a
 * test makes the panel first, then sets targets and reads the result.
 */
#include "ui/game/hud/gmtarget.h"

#include <gtest/gtest.h>

#include <memory>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/hud/gmstatus.h"

namespace {

constexpr uint32_t FOE = 21, FRIEND = 22, NEUTRAL = 23, NOBODY = 24;
constexpr uint32_t TEAM = 0x1234, TEAM_NONE_C = 0x6E6F6E63, TEAM_NONE_N = 0x6E6F6E6E;

class GmTargetTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        world->Enter(FOE, CHAR_CLASS_MONSTER_BASE + 4, TEAM);
        world->Enter(FRIEND, CHAR_CLASS_PLAYER_BASE + 2, TEAM);
        world->Enter(NEUTRAL, CHAR_CLASS_MONSTER_BASE + 4, TEAM_NONE_C);
        world->Enter(NOBODY, CHAR_CLASS_MONSTER_BASE + 4, TEAM_NONE_N);
    }
    void TearDown() override {
        // The selection is cleared while the characters it names still exist; the world goes after
        // it.
        SelectSetTargets(0, 0);
        world.reset();
        CtlTest::TearDown();
    }
    static bool Shown(FrameId target, int32_t code) { return FrameIsShown(FrameGetChild(target, code)) != 0; }
    std::unique_ptr<CharCliTestWorld> world;
};

TEST_F(GmTargetTest, TheFrameShowsOnlyAChosenTargetAndItsButtonClearsIt) {
    const FrameId target = Make(GmTargetProc, 0, {0, 0, 300, 60});
    // No target has been set yet, so the children must already be hidden by the update done at
    // creation.
    for (int32_t code : {GM_TARGET_CHILD_STATUS, GM_TARGET_CHILD_BACKGROUND, GM_TARGET_CHILD_CLEAR})
        EXPECT_FALSE(Shown(target, code)) << code;
    // An automatic target alone leaves it hidden.
    SelectSetTargets(0, FRIEND);
    ASSERT_EQ(AvSelectGetTarget(), FRIEND);
    EXPECT_FALSE(Shown(target, GM_TARGET_CHILD_STATUS));
    // A chosen one shows it, and the status frame follows it.
    SelectSetTargets(FOE, FRIEND);
    for (int32_t code : {GM_TARGET_CHILD_STATUS, GM_TARGET_CHILD_BACKGROUND, GM_TARGET_CHILD_CLEAR})
        EXPECT_TRUE(Shown(target, code)) << code;
    EXPECT_TRUE(GmAgentStatusGetFlags(FrameGetChild(target, GM_TARGET_CHILD_STATUS)) & GM_AGENT_STATUS_FLAG_TARGET);
    // The button clears the chosen target, and the frame hides.
    FrameSendMsg(FrameGetChild(target, GM_TARGET_CHILD_CLEAR), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // Only the chosen target was cleared, so the panel has to hide although FRIEND was set as the
    // automatic one.
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    EXPECT_FALSE(Shown(target, GM_TARGET_CHILD_STATUS));
    EXPECT_FALSE(Shown(target, GM_TARGET_CHILD_CLEAR));
}

TEST_F(GmTargetTest, TheTintIsTheNameColourAtHalfAlphaOnGameMapsForTeamedCharacters) {
    const FrameId target = Make(GmTargetProc, 0, {0, 0, 300, 60});
    // Built from the same name colour call as the panel's tint, so this checks the alpha and the
    // conditions, not the colour itself.
    const auto tinted = [](uint32_t agent) { return (AvCharGetNameColour(agent, false) & 0xFFFFFFu) | 0x80000000u; };
    struct Case {
        const char *what;
        uint32_t map, agent;
        bool tint;
    } const cases[] = {
        {"a foe on a game map", MISSION_MAP_GAME, FOE, true},
        {"a friend on a game map", MISSION_MAP_GAME, FRIEND, true},
        {"team token 'nonc'", MISSION_MAP_GAME, NEUTRAL, false},
        {"team token 'nonn'", MISSION_MAP_GAME, NOBODY, false},
        {"an outpost", MISSION_MAP_OUTPOST, FOE, false},
        {"no map", MISSION_MAPS, FOE, false},
    };
    for (const Case &c : cases) {
        MissionCliContextGet()->map = c.map;
        // Changing the map does not update the tint; a target change does. Clearing first makes
        // the next call a real change even when two cases in a row use FOE, as the last two do,
        // and it resets the stored tint so an old one cannot pass.
        SelectSetTargets(0, 0);
        SelectSetTargets(c.agent, 0);
        EXPECT_EQ(GmTargetGetTint(target), c.tint ? tinted(c.agent) : 0u) << c.what;
    }
}

TEST_F(GmTargetTest, TheFrameMeasuresAFifthOfItsWidth) {
    const FrameId target = Make(GmTargetProc, 0, {0, 0, 300, 60});
    const FrameSize wide = FrameGetPreferredSize(target, 300, 100);
    const FrameRect insets = FrameGetInsets(target);
    // The preferred size includes the insets, so they are taken off before comparing: what remains
    // is 300 wide and 0.2 * 300 = 60 high, which fits under the limit of 100.
    EXPECT_FLOAT_EQ(wide.w - insets.x0 - insets.x1, 300);
    EXPECT_FLOAT_EQ(wide.h - insets.y0 - insets.y1, 60);
    // A low limit caps the height (the limit counts the insets).
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(target, 300, 40).h, 40);
}

}  // namespace
