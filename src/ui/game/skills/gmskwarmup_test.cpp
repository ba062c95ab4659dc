/*
 * Broadcasts activation, finish and interrupt notices at a warm-up frame and follows its bars by
 * child code and opacity. FrameContentUpdate moves the fades forward by a given time, so half a
 * fade can be checked as an opacity of 0.5. The tests count codes as the frame does: one step for
 * a shown activation and one for a finish or interrupt of the controlled character.
 */
#include "ui/game/skills/gmskwarmup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlskprogress.h"
#include "ui/game/skills/gmskmonitor.h"

namespace {

constexpr uint32_t ME = 7, FOE = 9;
constexpr uint32_t SKILL = 21;

// Sets up the controlled character and the skill image cache before the frame, and takes them down
// after it.
class GmSkWarmupTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        world->EnterControlled(ME, 3);
        GmCtlSkillImageCacheAcquire();
        warmup = Make(GmSkillWarmupProc, 0, {0, 0, 300, 24}, 0, 104);
        ASSERT_TRUE(warmup);
    }
    void TearDown() override {
        if (FrameIsValid(warmup))
            FrameDestroy(warmup);
        GmCtlSkillImageCacheRelease();
        world.reset();
        CtlTest::TearDown();
    }
    static void Activate(uint32_t agent, float seconds) {
        const GmSkActivationNotice n{agent, SKILL, seconds};
        FrameBroadcastMsg(GM_SK_MSG_ACTIVATION, &n, nullptr);
    }
    static void Use(uint32_t msgId, uint32_t agent) {
        const GmSkUseNotice n{agent, SKILL};
        FrameBroadcastMsg(msgId, &n, nullptr);
    }
    // Counts from the first code. The first bar is entry 1, because the frame steps its code
    // before creating.
    FrameId Entry(int32_t n) const { return FrameGetChild(warmup, GM_SK_WARMUP_CHILD_FIRST + n); }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId warmup = 0;
};

TEST_F(GmSkWarmupTest, OnlyTheControlledCharactersActivationsOfAtLeastOneAndAHalfSecondsShow) {
    struct Case {
        uint32_t agent;
        float seconds;
        bool shown;
    };
    // 1.5 is the shortest time shown. The case that is no number fails every comparison, so it
    // checks that the limit is written to refuse it.
    const Case cases[] = {{ME, 1.4f, false}, {ME, 1.5f, true},   {ME, std::nanf(""), false},
                          {FOE, 3, false},   {ME, -2, false},    {ME, 3, true}};
    int32_t next = 1;
    for (const Case &c : cases) {
        const std::string what = std::to_string(&c - cases);
        Activate(c.agent, c.seconds);
        // A refused activation must not use up a code: the bars for 1.5 and 3 seconds are entries
        // 1 and 2 despite the refusals between them.
        EXPECT_EQ(Entry(next) != 0, c.shown) << what;
        if (!c.shown)
            continue;
        const FrameId entry = Entry(next++);
        uint32_t skill = 0;
        FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
        EXPECT_EQ(skill, SKILL) << what;
        EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 0) << what;
        FrameContentUpdate(GM_SK_WARMUP_FADE_IN_SECONDS / 2);
        EXPECT_NEAR(FrameGetOpacity(entry), 0.5f, 0.01f) << what;
        FrameContentUpdate(GM_SK_WARMUP_FADE_IN_SECONDS / 2);
    }
}

TEST_F(GmSkWarmupTest, AFinishFadesTheBarOverOneSecondAnInterruptOverTwoAndWithoutABarOnlyAdvances) {
    struct Case {
        uint32_t msgId;
        float seconds;
    };
    const Case cases[] = {{GM_SK_MSG_USE_FINISHED, GM_SK_WARMUP_FINISH_SECONDS},
                          {GM_SK_MSG_USE_INTERRUPTED, GM_SK_WARMUP_INTERRUPT_SECONDS}};
    // Follows the frame's code: the first bar is 1 and its finish moves to 2, the second bar is 3
    // and its interrupt moves to 4.
    int32_t code = 0;
    for (const Case &c : cases) {
        const std::string what = std::to_string(&c - cases);
        Activate(ME, 2);
        const FrameId entry = Entry(++code);
        ASSERT_TRUE(entry) << what;
        FrameContentUpdate(GM_SK_WARMUP_FADE_IN_SECONDS);
        Use(c.msgId, FOE);  // not ours
        FrameContentUpdate(0.5f);
        EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 1) << what;
        Use(c.msgId, ME);
        FrameContentUpdate(c.seconds / 2);
        EXPECT_NEAR(FrameGetOpacity(entry), 0.5f, 0.01f) << what;
        FrameContentUpdate(c.seconds / 2);
        // One more update, of no length, runs before the faded bar is expected to be gone.
        FrameContentUpdate(0);
        EXPECT_FALSE(FrameIsValid(entry)) << what;
        ++code;  // the finish advanced the code
    }
    // A finish with nothing running moves the code on by one.
    Use(GM_SK_MSG_USE_FINISHED, ME);
    Activate(ME, 2);
    // From code 4 the lone finish moves to 5 and the activation to 6, so entry 5 stays empty.
    EXPECT_FALSE(Entry(code + 1));
    EXPECT_TRUE(Entry(code + 2));
}

TEST_F(GmSkWarmupTest, TheBarsEndFadesItOutAndTheRowIsEightHundredthsOfTheWidthAtLeastTwenty) {
    Activate(ME, 2);
    const FrameId entry = Entry(1);
    FrameContentUpdate(GM_SK_WARMUP_FADE_IN_SECONDS);
    // Sends the bar's own end notification, with no finish notice from the game.
    FrameNotifyParent(entry, 6, 0, 0);
    FrameContentUpdate(0.5f);
    EXPECT_NEAR(FrameGetOpacity(entry), 0.5f, 0.01f);

    struct Case {
        float maxW, maxH, h;
    };
    // 8 percent of 1000 is 80, which a limit of 50 cuts to 50. For a width of 100 it is 8, raised
    // to 20, and the least height also beats a limit of 10.
    const Case cases[] = {{1000, 500, 80}, {1000, 50, 50}, {100, 500, 20}, {1000, 10, 20}};
    for (const Case &c : cases) {
        const FrameSize size = FrameGetPreferredSize(warmup, c.maxW, c.maxH);
        EXPECT_FLOAT_EQ(size.w, c.maxW) << c.maxW << " " << c.maxH;
        EXPECT_FLOAT_EQ(size.h, c.h) << c.maxW << " " << c.maxH;
    }
}

}  // namespace
