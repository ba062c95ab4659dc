/*
 * Checks the performance line without a running event loop: a fake scheduler writes each timer
 * call into a list, and the tests call the refresh themselves. Fixed clocks keep the counters the
 * same between the code's reading and the test's own. The displays are destroyed inside each test,
 * while the fake scheduler is still in place.
 */
#include "ui/game/view/gmperf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grperf.h"
#include "engine/text/textapi.h"
#include "net/msg/msgchannel.h"
#include "net/cli/gcapi.h"

namespace {

// The refresh timer as the tests' scheduler keeps it.
std::vector<std::string> s_timer;
// Whole milliseconds make the entries easy to compare: 0 gives "add 0" and the one second refresh
// "add 1000".
void FakeAdd(float seconds, EventTimerHandler, uint32_t) {
    s_timer.push_back("add " + std::to_string(int(seconds * 1000)));
}
void FakeRemove(EventTimerHandler, uint32_t) {
    s_timer.push_back("remove");
}

class GmPerfTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_timer.clear();
        GmPerfSetScheduler(FakeAdd, FakeRemove);
        // The clock stands still, so the expected text can read the same counters after the
        // refresh and find them unchanged.
        GrPerfSetClock([] { return 1000u; });
        GrPerfReset();
        TimeSetContext(1, 1000);
        // A clock long after any traffic other tests made: none is recent.
        MsgPerfSetClock([] { return 0x40000000u; });
    }
    void TearDown() override {
        // Null puts back the normal clocks and event timers, and the server load returns to 0, so
        // nothing set here reaches other tests.
        GrPerfSetClock(nullptr);
        MsgPerfSetClock(nullptr);
        GcApiSetServerLoad(0);
        GmPerfSetScheduler(nullptr, nullptr);
        CtlTest::TearDown();
    }
};

// Needs no fixture, since the formatting touches no display, timer or clock.
TEST(GmPerfLoadTest, TheServerLoadIsAPercentageWithTwoDecimals) {
    const struct {
        float fraction;
        const char16_t *shown;
    } cases[] = {{0.1234f, u"12.34%"}, {0, u"0.00%"}, {1, u"100.00%"}};
    for (const auto &c : cases) {
        char16_t out[GM_PERF_LOAD_CHARS];
        GmPerfFormatLoad(c.fraction, out);
        EXPECT_EQ(std::u16string(out), c.shown) << c.fraction;
    }
}

TEST_F(GmPerfTest, TheRefreshRunsWhileADisplayLivesAndRestartsAtOnce) {
    const FrameId a = Make(GmPerfProc, 0, {0, 0, 400, 20}, 0, GM_PERF_CHILD);
    EXPECT_EQ(s_timer, std::vector<std::string>{"add 0"});
    EXPECT_TRUE(GmPerfIsRunning());
    const FrameId b = Make(GmPerfProc, 0, {0, 30, 400, 50}, 0, GM_PERF_CHILD + 1);
    FrameDestroy(a);
    // The second display neither added a timer of its own nor lost the shared one when the first
    // went.
    EXPECT_EQ(s_timer, std::vector<std::string>{"add 0"});
    FrameDestroy(b);
    EXPECT_EQ(s_timer, (std::vector<std::string>{"add 0", "remove"}));
    EXPECT_FALSE(GmPerfIsRunning());
    // A display made after a full stop must start the timer again, at once and not a second later.
    const FrameId c = Make(GmPerfProc, 0, {0, 0, 400, 20}, 0, GM_PERF_CHILD);
    EXPECT_EQ(s_timer.back(), "add 0");
    FrameDestroy(c);
}

TEST_F(GmPerfTest, EachRefreshGivesEveryDisplayTheFiguresAndTheServerLoad) {
    const FrameId a = Make(GmPerfProc, 0, {0, 0, 400, 20}, 0, GM_PERF_CHILD);
    const FrameId b = Make(GmPerfProc, 0, {0, 30, 400, 50}, 0, GM_PERF_CHILD + 1);
    GcApiSetServerLoad(0.1234f);
    // Drops the "add 0" from creating the displays, leaving just what the refresh schedules.
    s_timer.clear();
    GmPerfRefresh(nullptr, nullptr);
    // No traffic in a test: parameter 3 is 0.
    std::u16string expect = TextEncode(GM_PERF_TEXT_FIGURES, TEXT_PARAM_NUM1, GrPerfGetCounter(12, 2),
                                       TEXT_PARAM_NUM1 + 1, GrPerfGetCounter(4, 3), TEXT_PARAM_NUM1 + 2, 0u,
                                       TEXT_PARAM_NONE);
    expect = TextConcat(expect.c_str(), GM_PERF_TEXT_SERVER, TEXT_PARAM_STR1, u" SrvCpu", TEXT_PARAM_STR1 + 1,
                        u"12.34%", TEXT_PARAM_NONE);
    // Both displays must hold the same text, as the figures are encoded once per refresh.
    EXPECT_EQ(GmPerfGetCodedText(a), expect);
    EXPECT_EQ(GmPerfGetCodedText(b), expect);
    EXPECT_EQ(s_timer, std::vector<std::string>{"add 1000"});
    // The decoded text is what the display draws.
    Decoded(a, 0, u"Frames 60");
    Update();
    // Two displays live, but decoded text was delivered to the first alone, and one without text
    // draws nothing.
    EXPECT_EQ(TakeTextDraws().size(), 1u);
    FrameDestroy(a);
    FrameDestroy(b);
}

}  // namespace
