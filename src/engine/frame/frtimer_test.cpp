/*
 * Checks when timers fire, in which order, and what handlers may do while a walk is running. The
 * fixture hooks frame class 0, records its timer messages in fired and then runs the test's
 * onTimer, which may set or kill timers or destroy the frame. Time passes only through
 * FrameTimersAdvance, so each test picks its own steps.
 */
#include <cmath>

#include "engine/frame/frapi.h"

#include "engine/frame/testsupport/frfixture.h"

namespace {

struct Fired {
    FrameId frame;
    int32_t code;
    float elapsed;
};

class FrameTimerTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == FRAME_MSG_TIMER) {
                const auto *t = static_cast<const FrameMsgTimer *>(msg);
                // Recorded before onTimer runs, so a handler that destroys its frame still leaves
                // an entry.
                fired.push_back({hdr->frameId, t->code, t->elapsed});
                if (onTimer)
                    onTimer(hdr->frameId, t->code);
            }
            return FRAME_TEST_PASS;
        };
    }
    FrameId Make() { return FrameCreate(0, 0, 0, g_frameTestProcs[0], 0, nullptr); }
    std::vector<int32_t> Codes() {
        std::vector<int32_t> out;
        for (const Fired &f : fired)
            out.push_back(f.code);
        return out;
    }
    std::vector<Fired> fired;
    std::function<void(FrameId, int32_t)> onTimer;
};

TEST_F(FrameTimerTest, FiresWhenTheElapsedTimeReachesTheDelay) {
    const FrameId f = Make();
    FrameSetTimer(f, 7, 0.5f);
    FrameTimersAdvance(0.2f);
    FrameTimersAdvance(0.2f);
    EXPECT_TRUE(fired.empty());
    FrameTimersAdvance(0.2f);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].code, 7);
    EXPECT_NEAR(fired[0].elapsed, 0.6f, 1e-6);
    FrameTimersAdvance(1);
    EXPECT_EQ(fired.size(), 1u);  // one-shot

    // A zero delay is due even on a zero step, because 0 > 0 is false.
    FrameSetTimer(f, 1, 0);
    FrameTimersAdvance(0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{7, 1}));
}

TEST_F(FrameTimerTest, NewestFirstAndKillsFromHandlers) {
    const FrameId f = Make();
    FrameSetTimer(f, 3, 0);
    FrameSetTimer(f, 3, 0);
    FrameSetTimer(f, 4, 0);
    FrameKillTimer(f, 4);
    // The list now holds 3, 3. The first is freed before its message goes out, so the kill finds
    // only the second.
    onTimer = [](FrameId frame, int32_t code) {
        if (code == 3)
            FrameKillTimer(frame, 3);
    };
    FrameTimersAdvance(0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{3}));  // the first kills the second
    FrameKillTimer(f, 99);                          // none: no error
}

TEST_F(FrameTimerTest, TimersSetInAHandlerWaitForTheNextRender) {
    const FrameId f = Make();
    FrameSetTimer(f, 1, 0);
    // Code 2 is set during the walk that fires 1 and lands behind its marker. The second advance
    // fires 2, which sets 3 and leaves it pending.
    onTimer = [](FrameId frame, int32_t code) {
        if (code < 3)
            FrameSetTimer(frame, code + 1, 0);
    };
    FrameTimersAdvance(0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{1}));
    FrameTimersAdvance(0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{1, 2}));
}

TEST_F(FrameTimerTest, FrameDestroyedByItsTimerStopsOnlyItsOwnTimers) {
    const FrameId a = Make();
    const FrameId b = Make();
    FrameSetTimer(a, 1, 0);
    FrameSetTimer(b, 5, 0);
    FrameSetTimer(b, 6, 0);  // newest: fires first
    // Code 5 is still pending when 6 destroys b; teardown frees it unsent.
    onTimer = [](FrameId frame, int32_t code) {
        if (code == 6)
            FrameDestroy(frame);
    };
    FrameTimersAdvance(0.1f);
    // b was armed last, so it is served first; its destruction ends its
    // walk, and a's timer still fires.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{6, 1}));
    EXPECT_FALSE(FrameIsValid(b));
    fired.clear();
    // The timer of a was one-shot and those of b are freed, so even a long step finds nothing.
    FrameTimersAdvance(1);
    EXPECT_TRUE(fired.empty());
}

TEST_F(FrameTimerTest, BadDelaysAreAsserted) {
    const FrameId f = Make();
    EXPECT_DEATH(FrameSetTimer(f, 1, -1), "seconds >= 0");
    EXPECT_DEATH(FrameSetTimer(f, 1, INFINITY), "seconds <");
    EXPECT_DEATH(FrameSetTimer(f, 1, NAN), "seconds >= 0");
}

}  // namespace
