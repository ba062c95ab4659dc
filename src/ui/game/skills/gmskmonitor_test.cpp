/*
 * Drives the skill monitor with broadcast notices and checks the frames it makes: which exist,
 * under which child code, where and how opaque. The fixture makes one monitor of 200 x 100, and
 * small helpers send the target, activation and use notices. Time is moved by hand on two separate
 * clocks, one for timers and one for fades, so a test has to advance the one it means. The last
 * test uses the real selection, a wire and the help guide instead of bare notices.
 */
#include "ui/game/skills/gmskmonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "agentview/avselect.h"
#include "char/cli/charclichar.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlskprogress.h"
#include "ui/game/dialogs/gmhelp.h"
#include "ui/game/testsupport/gmtestkeys.h"

namespace {

constexpr uint32_t ME = 7, FOE = 9, OTHER = 12;
constexpr uint32_t SKILL = 21;

class GmSkMonitorTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        // The notices need no agent views; the report test turns them on for the real selection.
        world->SetMakesViews(false);
        world->EnterControlled(ME, 3);
        world->Skill(SKILL).iconFileId = 265559;
        // The image cache is held from before the monitor is made until after it is destroyed.
        GmCtlSkillImageCacheAcquire();
        monitor = Make(GmSkillMonitorProc, 0, {0, 0, 200, 100}, 0, 102);
        ASSERT_TRUE(monitor);
    }
    void TearDown() override {
        if (FrameIsValid(monitor))
            FrameDestroy(monitor);
        GmCtlSkillImageCacheRelease();
        AvSelectSetManualTarget(0);  // the selection outlives the world
        world.reset();
        CtlTest::TearDown();
    }
    // Only tells the monitor, which reads the manual target from the fifth word. The selection
    // itself is unchanged, so code that asks AvSelectGetManualTarget doesn't see this target.
    static void Target(uint32_t manual) {
        const AvTargetNotice notice{manual, 1, 0, 0, manual, 1};
        FrameBroadcastMsg(GM_SK_MSG_TARGET_CHANGED, &notice, nullptr);
    }
    static void Activate(uint32_t agent, float seconds, uint32_t skill = SKILL) {
        const GmSkActivationNotice n{agent, skill, seconds};
        FrameBroadcastMsg(GM_SK_MSG_ACTIVATION, &n, nullptr);
    }
    static void Use(uint32_t msgId, uint32_t agent, uint32_t skill = SKILL) {
        const GmSkUseNotice n{agent, skill};
        FrameBroadcastMsg(msgId, &n, nullptr);
    }
    // Gives 0 until the agent has used a skill, since its monitor is made on first use.
    FrameId Agent(uint32_t agent) const { return FrameGetChild(monitor, CHILD_MONITOR_FIRST + int32_t(agent)); }
    static uint32_t SkillOf(FrameId entry) {
        uint32_t skill = 0;
        FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
        return skill;
    }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId monitor = 0;
};

TEST_F(GmSkMonitorTest, RetargetingCrossFadesAndAnUnselectedAgentsMonitorStartsInvisible) {
    // No monitor exists for the foe yet; the target is remembered and applied when the activation
    // makes one.
    Target(FOE);
    Activate(FOE, 2);
    Activate(OTHER, 2);
    const FrameId foe = Agent(FOE), other = Agent(OTHER);
    ASSERT_TRUE(foe);
    ASSERT_TRUE(other);
    // Longer than the 0.1 second fades, so a monitor wrongly fading in would show by now.
    FrameContentUpdate(0.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(foe), 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(other), 0);
    // The first notification made the entry; the monitor's own registration
    // does not repeat it.
    EXPECT_TRUE(FrameGetChild(other, CHILD_WARMUP_FIRST));
    EXPECT_FALSE(FrameGetChild(other, CHILD_WARMUP_FIRST + 1));

    Target(OTHER);
    // Halfway through the cross-fade, 0.05 of 0.1 seconds, both monitors are at half opacity.
    FrameContentUpdate(GM_SK_MONITOR_SWITCH_SECONDS / 2);
    EXPECT_NEAR(FrameGetOpacity(foe), 0.5f, 0.01f);
    EXPECT_NEAR(FrameGetOpacity(other), 0.5f, 0.01f);
    FrameContentUpdate(GM_SK_MONITOR_SWITCH_SECONDS / 2);
    EXPECT_FLOAT_EQ(FrameGetOpacity(foe), 0);
    EXPECT_FLOAT_EQ(FrameGetOpacity(other), 1);
    EXPECT_TRUE(FrameIsValid(foe));  // kept for when it is targeted again

    // Later notifications reach the agent's monitor through its own
    // registration; a gone agent takes its monitor along.
    Activate(FOE, 3);
    // The first entry is still there, so this activation takes the next code.
    EXPECT_TRUE(FrameGetChild(foe, CHILD_WARMUP_FIRST + 1));
    // The payload is just the agent id, so the constant's address will do.
    FrameBroadcastMsg(GM_SK_MSG_AGENT_GONE, &FOE, nullptr);
    EXPECT_FALSE(FrameIsValid(foe));
    EXPECT_TRUE(FrameIsValid(other));
}

TEST_F(GmSkMonitorTest, AgentIdsPastTheChildSpanAreRefusedWithALogLine) {
    // Unchecked, 0xFFFFFFFF would wrap to child code 0xFFFFFF, just below the monitors' range.
    for (uint32_t agent : {0u, GM_SK_MONITOR_AGENT_TERM, 0xFFFFFFFFu}) {
        Activate(agent, 2);
        Use(GM_SK_MSG_INSTANT_USED, agent);
        Target(agent);
    }
    EXPECT_FALSE(FrameGetRelation(monitor, FRAME_RELATION_FIRST_CHILD, 0));
    // The highest id accepted, 0xFFFFFE, with child code 0x1FFFFFE.
    Activate(GM_SK_MONITOR_AGENT_TERM - 1, 2);
    EXPECT_TRUE(Agent(GM_SK_MONITOR_AGENT_TERM - 1));
}

TEST_F(GmSkMonitorTest, EntriesFadeInAndOutOverOneSecondFiveSecondsAfterTheirDuration) {
    Target(FOE);
    struct Case {
        uint32_t msgId;
        float seconds;  // activation, 0 for an instant skill
        int32_t code;
    };
    const Case cases[] = {
        {GM_SK_MSG_ACTIVATION, 2, CHILD_WARMUP_FIRST},
        {GM_SK_MSG_INSTANT_USED, 0, CHILD_FAST_BOOST_FIRST},
        // No number: shown like an instant skill. The first entry is gone,
        // so its code is free again.
        {GM_SK_MSG_ACTIVATION, std::nanf(""), CHILD_WARMUP_FIRST},
    };
    for (const Case &c : cases) {
        // The row's index, found by pointer difference, names the row in a failure.
        const std::string what = std::to_string(&c - cases);
        if (c.msgId == GM_SK_MSG_ACTIVATION)
            Activate(FOE, c.seconds);
        else
            Use(c.msgId, FOE);
        const FrameId entry = FrameGetChild(Agent(FOE), c.code);
        ASSERT_TRUE(entry) << what;
        EXPECT_EQ(SkillOf(entry), SKILL) << what;
        EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 0) << what;
        FrameContentUpdate(GM_SK_MONITOR_ENTRY_IN_SECONDS);
        EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 1) << what;
        // NaN counts as 0 here, since NaN + 5 would stay NaN. The rows stay for 7, 5 and 5
        // seconds.
        const float shown = (std::isnan(c.seconds) ? 0 : c.seconds) + GM_SK_MONITOR_ENTRY_LINGER_SECONDS;
        FrameTimersAdvance(shown - 0.05f);
        // Half a second of fade time would show in the opacity if the timer had fired too early.
        FrameContentUpdate(0.5f);
        EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 1) << what;
        // These last 0.05 seconds fire the timer, which only starts the fade; opacity changes with
        // the content updates.
        FrameTimersAdvance(0.05f);
        FrameContentUpdate(GM_SK_MONITOR_ENTRY_OUT_SECONDS / 2);
        EXPECT_NEAR(FrameGetOpacity(entry), 0.5f, 0.01f) << what;
        FrameContentUpdate(GM_SK_MONITOR_ENTRY_OUT_SECONDS / 2);
        // One more update of no length after the fade has run out, before the entry is checked for
        // removal.
        FrameContentUpdate(0);
        EXPECT_FALSE(FrameIsValid(entry)) << what;
    }
}

TEST_F(GmSkMonitorTest, AFinishOrInterruptAdvancesTheWarmupCodeSoTheNextActivationGetsANewEntry) {
    Target(FOE);
    Activate(FOE, 2);
    const FrameId agent = Agent(FOE);
    // No finish came for the first use, so its entry is kept.
    Activate(FOE, 2);  // the running one stays; the new one takes the next code
    EXPECT_TRUE(FrameGetChild(agent, CHILD_WARMUP_FIRST));
    EXPECT_TRUE(FrameGetChild(agent, CHILD_WARMUP_FIRST + 1));
    Use(GM_SK_MSG_USE_FINISHED, FOE);
    Use(GM_SK_MSG_USE_INTERRUPTED, FOE);  // nothing at +2: only advances
    Use(GM_SK_MSG_USE_FINISHED, FOE, 0);  // skill 0: ignored
    // The second activation used +1, the finish moved the code to +2 and the interrupt to +3,
    // where this entry lands.
    Activate(FOE, 2);
    EXPECT_FALSE(FrameGetChild(agent, CHILD_WARMUP_FIRST + 2));
    EXPECT_TRUE(FrameGetChild(agent, CHILD_WARMUP_FIRST + 3));
    // Another agent's notices leave this monitor alone.
    Use(GM_SK_MSG_INSTANT_USED, OTHER);
    EXPECT_FALSE(FrameGetChild(agent, CHILD_FAST_BOOST_FIRST));
}

TEST_F(GmSkMonitorTest, FastBoostEntriesSitHalfTheShortSideRightAndDownWarmupsAtTheOrigin) {
    Target(FOE);
    Activate(FOE, 2);
    Use(GM_SK_MSG_INSTANT_USED, FOE);
    // New entries only mark the layout as out of date; they are placed during this update.
    Update();
    const FrameId agent = Agent(FOE);
    const FrameRect client = FrameGetClientRect(agent);
    const FrameRect warm = FrameGetFrameRect(FrameGetChild(agent, CHILD_WARMUP_FIRST));
    const FrameRect fast = FrameGetFrameRect(FrameGetChild(agent, CHILD_FAST_BOOST_FIRST));
    EXPECT_FLOAT_EQ(warm.x0 - client.x0, 0);
    EXPECT_FLOAT_EQ(warm.y0 - client.y0, 0);
    EXPECT_FLOAT_EQ(warm.x1 - warm.x0, 200);
    EXPECT_FLOAT_EQ(warm.y1 - warm.y0, 100);
    // Half of the shorter side: min(200, 100) / 2 = 50, added to x and taken from y.
    EXPECT_FLOAT_EQ(fast.x0 - client.x0, 50);
    EXPECT_FLOAT_EQ(fast.y0 - client.y0, -50);
    EXPECT_FLOAT_EQ(fast.x1 - fast.x0, 200);
}

TEST_F(GmSkMonitorTest, AReportClickTellsTheServerAndTheTargetsSkillsReachTheHelpGuide) {
    CharTestWire wire;
    // The guide has to exist before the first use that is to be noted.
    GmHelpGuideContextCreate();
    world->SetMakesViews(true);  // the selection wants the agent's view
    world->Enter(FOE, CHAR_CLASS_MONSTER_BASE + 4);
    // The agent's monitor compares its id with the real selection, so the Target helper would not
    // be enough here.
    AvSelectSetManualTarget(FOE);  // the selection tells the monitor too
    Use(GM_SK_MSG_INSTANT_USED, FOE);
    Use(GM_SK_MSG_INSTANT_USED, OTHER, SKILL + 1);  // not the target: not noted
    const uint32_t *recent = nullptr;
    const uint32_t noted = GmHelpGuideGetRecentSkills(&recent);
    ASSERT_EQ(noted, 1u);
    EXPECT_EQ(recent[0], SKILL);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Agent(FOE)), 1);

    const FrameId entry = FrameGetChild(Agent(FOE), CHILD_FAST_BOOST_FIRST);
    // Built as the entry would send it, with param1 0, the only value that counts as a report.
    const FrameMsgNotify click{entry, CHILD_FAST_BOOST_FIRST, GM_SK_MONITOR_NOTIFY_REPORT, 0, 0};
    Send(Agent(FOE), FRAME_MSG_CHILD_NOTIFY, &click);  // the key is up: nothing
    GmTestSetReportKey(true);
    Send(Agent(FOE), FRAME_MSG_CHILD_NOTIFY, &click);
    GmTestSetReportKey(false);
    const std::vector<CharTestWire::Message> sent = wire.Received();
    // Two clicks but one message: the one with the key up sent nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 43u);
    const std::vector<uint8_t> &record = sent[0].record;
    // Three 32-bit words, with the agent at byte 4 and the skill at byte 8. Both ids are below
    // 256, so the first byte of each little-endian word holds the whole value.
    ASSERT_EQ(record.size(), 12u);
    EXPECT_EQ(record[4], FOE);
    EXPECT_EQ(record[8], SKILL);
    GmHelpGuideContextDestroy();
}

}  // namespace
