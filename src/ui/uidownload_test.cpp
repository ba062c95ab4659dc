/*
 * Drives the latency and download indicator and the clock text with a fake file client, a fake
 * latency history and a fixed performance clock, then reads back what they show: icon level,
 * arrow, tooltip text and label. The download tests set m_files, which the fake client reaches
 * through s_files, tick the indicator, and compare its tooltip with text that Para builds on top
 * of Perf. SetUp installs the fakes after switching the indicator off, and TearDown switches it
 * off again while they are still in place.
 */
#include "ui/uidownload.h"

#include <map>
#include <string>
#include <vector>

#include "download/dlapi.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grperf.h"
#include "engine/text/textapi.h"
#include "base/rtl/rtltime.h"
#include "net/cli/gcapi.h"
#include "ui/uidefs.h"

namespace {

using Words = std::u16string;
constexpr uint32_t N1 = TEXT_PARAM_NUM1, N2 = N1 + 1;

// The file client under the download module: progress and task states as
// each test sets them; tracking shows as auto-commit turned off and on.
struct FakeFiles {
    FcProgress progress{};
    uint32_t state = FILECLI_STATE_CONNECTED;
    uint32_t tasks = 0;
    // One entry per switch, in call order, so a test can tell a repeated switch from a single one.
    std::vector<bool> autoCommits;
};
FakeFiles *s_files;

// The lambdas capture nothing and find the running test's state through s_files, so that pointer
// must be set for as long as this client is installed.
const DownloadFileClient s_client = {
    [](const uint32_t *, uint32_t, uint32_t) -> uint32_t { return ++s_files->tasks; },
    [](uint32_t) {},
    [](uint32_t) -> uint32_t { return FILECLI_STATE_CONNECTED; },
    [](FcProgress *p) -> uint32_t {
        *p = s_files->progress;
        return s_files->state;
    },
    [](uint32_t) {},
    []() { return true; },
    []() {},
    [](bool on) { s_files->autoCommits.push_back(on); },
    []() -> uint32_t { return 1000; },
    [](HArchive, uint32_t) {},
};

// Builds the expected tooltip: the given text, a blank line, then the text of textId with one or
// two numbers. UINT32_MAX means there is no second number; 0 is a real one, as in the "1, 0"
// expected for 1024 * 1000 bytes.
Words Para(const char16_t *text, uint32_t textId, uint32_t a, uint32_t b = UINT32_MAX) {
    const char16_t *joined = TextConcatLiteral(text, u"\n\n");
    return b == UINT32_MAX ? TextConcat(joined, textId, N1, a, 0u) : TextConcat(joined, textId, N1, a, N2, b, 0u);
}

class UiDownloadTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        UiDownloadStatusEnable(0);  // the root and Game frames of other tests turn it on
        s_files = &m_files;
        DownloadTestSetFileClient(&s_client);
        // A constant time keeps the counter that Perf reads from moving between the tooltip's text
        // and the expected one.
        GrPerfSetClock([]() -> uint32_t { return 5000; });
        TimeSetContext(133000000000000000ull, 0);  // the clock's local time
    }
    void TearDown() override {
        // Ending a running tracking calls the client's auto-commit switch, so this has to come
        // before the client is removed and s_files is cleared.
        UiDownloadStatusEnable(0);
        UiClockTextTestSetModeSource(nullptr);
        GcApiTestSetServerHistory(nullptr, 0);
        DownloadTestSetFileClient(nullptr);
        GrPerfSetClock(nullptr);
        s_files = nullptr;
        CtlTest::TearDown();
    }
    FrameId Indicator() {
        const FrameId f = FrameCreate(parent, 0, 1, UiDownloadStatusProc, 0, u"DnStat");
        FrameSetRect(f, {10, 10}, {16, 16});
        return f;
    }
    // Sends the tick straight to the frame, so a test controls the idle time exactly without
    // advancing the frame timers.
    static void Tick(FrameId f, float seconds) {
        const FrameMsgTick tick{seconds, seconds};
        Send(f, FRAME_MSG_TICK, &tick);
    }
    static bool ArrowShown(FrameId f) { return FrameIsShown(FrameGetChild(f, 0)); }
    // The coded text of the indicator's tooltip, as its tooltip frame shows it.
    static Words Tip(FrameId f) {
        FrameTipSetActive(FrameLookup(f));
        const FrameId tip = FrameGetTooltipFrame();
        EXPECT_NE(tip, 0u);
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(tip, 0), &coded);
        FrameTipSetActive(nullptr);
        // Drops a terminating zero if the array holds one, since the expected strings carry none;
        // the count is tested first because an empty array has no top element.
        return Words(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
    }
    static Words Perf() { return TextEncode(47357, N1, GrPerfGetCounter(4, 3), 0u); }
    void Request() {
        const uint32_t id = 5;
        DownloadRequestFiles(1, &id, 0);
    }
    void Arrived(uint32_t bytes) {
        m_files.progress = FcProgress{0, 0, 1, 0, 1, 1, bytes, 0};
        m_files.state = FILECLI_STATE_DONE;
    }
    FakeFiles m_files;
};

TEST_F(UiDownloadTest, NoLatencyIconBeforeTheFirstSampleThenLevelsByLatency) {
    const FrameId f = Indicator();
    EXPECT_EQ(UiDownloadStatusGetLevel(f), 3u);
    EXPECT_FALSE(ArrowShown(f));
    Update();
    EXPECT_TRUE(Quads(f, CTL_LAYER_IMAGE).empty());
    EXPECT_EQ(Tip(f), Perf());

    struct Case {
        uint32_t latency;
        uint32_t level;
    } cases[] = {{249, 0}, {250, 1}, {749, 1}, {750, 2}};
    // The cases sit on both sides of the limits 250 and 750. The first sample is the current
    // latency and the tooltip also gives the integer mean: 249 and 100 make 174.
    for (const Case &c : cases) {
        const uint32_t samples[2] = {c.latency, 100};
        GcApiTestSetServerHistory(samples, 2);
        FrameTimersAdvance(1.0f);
        EXPECT_EQ(UiDownloadStatusGetLevel(f), c.level) << c.latency;
        EXPECT_EQ(Tip(f), Para(Perf().c_str(), 47339, c.latency, (c.latency + 100) / 2)) << c.latency;
    }
    Update();
    EXPECT_EQ(Quads(f, CTL_LAYER_IMAGE).size(), 1u);
}

TEST_F(UiDownloadTest, DownloadedAmountInKilobytesBelowAThousandAndInTenthsAbove) {
    UiDownloadStatusEnable(1);
    const FrameId f = Indicator();
    // Bytes are divided by 1024 and cut, not rounded: 1024 * 1000 - 1 gives 999. From 1000 up the
    // value is split into thousands and tenths: 1536000 bytes are 1500, shown as 1 and 5, and
    // 0xFFFFFFFF bytes are 4194303, shown as 4194 and 3.
    struct Case {
        uint32_t bytes;
        Words line;
    } cases[] = {
        {1024, Para(Perf().c_str(), 47336, 1)},
        {1024 * 1000 - 1, Para(Perf().c_str(), 47336, 999)},
        {1024 * 1000, Para(Perf().c_str(), 47337, 1, 0)},
        {1024 * 1000 * 3 / 2, Para(Perf().c_str(), 47337, 1, 5)},
        {0xFFFFFFFF, Para(Perf().c_str(), 47337, 4194, 3)},
    };
    for (const Case &c : cases) {
        Arrived(c.bytes);
        Tick(f, 0.1f);
        EXPECT_EQ(Tip(f), c.line) << c.bytes;
    }
}

TEST_F(UiDownloadTest, ThreeIdleSecondsHideTheIconAndEndTheTracking) {
    const FrameId f = Indicator();
    Request();
    Tick(f, 0.1f);  // not enabled yet: nothing
    EXPECT_FALSE(ArrowShown(f));
    EXPECT_TRUE(m_files.autoCommits.empty());

    UiDownloadStatusEnable(1);
    Tick(f, 0.1f);
    EXPECT_TRUE(ArrowShown(f));
    EXPECT_EQ(m_files.autoCommits, std::vector<bool>{false});  // tracking
    Arrived(5000);
    Tick(f, 0.1f);
    // 5000 / 1024 is 4.88, cut to 4.
    EXPECT_EQ(Tip(f), Para(Perf().c_str(), 47336, 4));
    for (int i = 0; i < 3; ++i)
        Tick(f, 1.0f);
    EXPECT_TRUE(ArrowShown(f));  // exactly 3 s idle
    Tick(f, 0.01f);
    EXPECT_FALSE(ArrowShown(f));
    EXPECT_EQ(m_files.autoCommits, (std::vector<bool>{false, true}));
    // A long tick after the tracking ended must not switch auto-commit on a second time.
    Tick(f, 10.0f);
    EXPECT_EQ(m_files.autoCommits.size(), 2u);

    // The next request tracks anew from 0.
    m_files.progress.indexTotal = 2;
    // The fake still reports the 5000 bytes of the first download, yet the tooltip below has no
    // amount line: bytes from before this tracking do not count.
    Request();
    Tick(f, 0.1f);
    EXPECT_TRUE(ArrowShown(f));
    EXPECT_EQ(m_files.autoCommits, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Tip(f), Perf());

    // Disabling ends the tracking at once and hides the icon on the next tick.
    UiDownloadStatusEnable(0);
    EXPECT_EQ(m_files.autoCommits.back(), true);
    Tick(f, 0.1f);
    EXPECT_FALSE(ArrowShown(f));
}

TEST_F(UiDownloadTest, ClockModeZeroHidesAndSwitchingShowsAtOnce) {
    // Static so that the captureless lambda can read it; it is set again below because it keeps
    // its value if the test is repeated in one process.
    static uint32_t s_mode;
    s_mode = 0;
    UiClockTextTestSetModeSource([] { return s_mode; });
    const FrameId clock = FrameCreate(parent, 0, 2, UiClockTextProc, 0, nullptr);
    FramePushClass(clock, UiClockTextOnPref, 0);
    const FrameId label = FrameGetChild(clock, 0);
    FrameTimersAdvance(1.0f);
    EXPECT_FALSE(FrameIsShown(label));

    s_mode = 1;
    // Preference 39 is not the clock's 40, so this broadcast must not trigger a redraw although
    // the mode source already returns 1.
    const uint32_t other[2] = {39, 0};
    FrameBroadcastMsg(UI_MSG_PREF_VALUE_CHANGED, other, nullptr);
    FrameTimersAdvance(0.01f);
    EXPECT_FALSE(FrameIsShown(label));  // waits for its second
    const uint32_t clockMode[2] = {UI_CLOCK_PREF, 1};
    FrameBroadcastMsg(UI_MSG_PREF_VALUE_CHANGED, clockMode, nullptr);
    FrameTimersAdvance(0.01f);
    EXPECT_TRUE(FrameIsShown(label));
    TArray<char16_t> coded;
    FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
    EXPECT_GT(coded.Count(), 1u);

    // Without a broadcast a new mode is picked up at the next full second, in both directions.
    s_mode = 0;
    FrameTimersAdvance(1.0f);
    EXPECT_FALSE(FrameIsShown(label));
    s_mode = 2;
    FrameTimersAdvance(1.0f);
    EXPECT_TRUE(FrameIsShown(label));
}

}  // namespace
