#include "ui/uicontext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/testsupport/frfixture.h"
#include "main/testsupport/nbrecord.h"
#include "net/cli/gcevent.h"
#include "net/cli/gctrans.h"
#include "ui/game/guild/guildwindow.h"
#include "ui/uidefs.h"

namespace {
constexpr uint32_t MSG_RUN = 0xFFFF;

struct Sent {
    uint32_t mission, key;
};
std::vector<Sent> s_sent;
std::function<void()> s_run;

void OnExit(const EventInfo *, const void *) {
    UiContextDestroy();
}
// Test steps run on the context, on its clock.
void OnMessage(const EventInfo *, const void *eventData) {
    EventMessageHeader head;
    GcEventMessage(eventData, &head);
    if (head.code == MSG_RUN && s_run)
        s_run();
}
void OnCreate(const EventInfo *, const void *) {
    GcEventSetContext(EventContextGetActive());
    EventRegister(EVENT_EXIT, OnExit, 0);
    EventRegister(EVENT_MESSAGE, OnMessage, 0);
    UiContextCreate();
}

// The UI context in an event context of its own on the fake clock (which
// starts near the millisecond wrap); requests are kept instead of sent.
class UiContextTest : public testing::Test {
protected:
    void SetUp() override {
        s_sent.clear();
        DistrictCountsTestSetSender([](uint32_t, uint32_t mission, uint32_t key) { s_sent.push_back({mission, key}); });
        NbRecordsClear();
        EvtFakeInstall();
        EventSchedulerReset();
        EventContextCreate(OnCreate, 0, nullptr, nullptr);
        EvtFakeIdle();
    }
    void TearDown() override {
        EvtFakeQuitAndDrain();
        GcEventSetContext(nullptr);
        PropContextSet(nullptr);
        EventSchedulerReset();
        EvtFakeRemove();
        DistrictCountsTestSetSender(nullptr);
        FrameTestResetAll();
        s_run = nullptr;
    }
    // Runs fn on the context after ms more milliseconds.
    static void Do(uint32_t ms, std::function<void()> fn) {
        s_run = std::move(fn);
        EvtFakeAdvanceMs(ms);
        ASSERT_TRUE(GcEventPost(0, MSG_RUN, nullptr, 0));
        EvtFakeIdle();
        s_run = nullptr;
    }
    static uint32_t Now() {
        uint32_t now = 0;
        Do(0, [&] { now = TimeGetMs(); });
        return now;
    }
    // The login server's answer, as the login client posts it.
    static void Answer(uint32_t mission, uint32_t key, uint32_t error, uint32_t firstCount) {
        GcDistrictResult result{};
        result.error = error;
        result.values[0] = 1;
        result.values[1] = mission;
        result.values[2] = key;
        for (uint32_t i = 0; i < DISTRICT_LANGUAGES; ++i)
            result.counts[i] = firstCount + i;
        ASSERT_TRUE(GcEventPost(0, GC_MSG_DISTRICT_COUNTS, &result, sizeof(result)));
        EvtFakeIdle();
    }
    static uint32_t Status(uint32_t mission, uint32_t key, uint32_t ms = 0) {
        uint32_t status = 99;
        Do(ms, [&] { status = DistrictCountsGetStatus(mission, key); });
        return status;
    }
    static void Request(uint32_t mission, uint32_t key, uint32_t ms = 0) {
        Do(ms, [&] { DistrictCountsRequest(mission, key); });
    }
};

TEST_F(UiContextTest, AnswersAreKeptAndAskedAgainOnlyWhenStale) {
    FrameTestRecorder recorder({UI_MSG_DISTRICT_COUNTS});
    EXPECT_EQ(Status(5, 1), DISTRICT_COUNTS_NONE);
    Request(5, 1);
    EXPECT_EQ(Status(5, 1), DISTRICT_COUNTS_CURRENT);  // pending
    Request(5, 1);                                     // still on its way
    Answer(5, 1, 0, 100);
    Do(0, [] {
        EXPECT_EQ(DistrictCountsGetCount(5, 1, 0), 100u);
        EXPECT_EQ(DistrictCountsGetCount(5, 1, 10), 110u);
    });
    ASSERT_EQ(recorder.Ids(), std::vector<uint32_t>{UI_MSG_DISTRICT_COUNTS});
    uint32_t said[2];
    std::memcpy(said, recorder.notices[0].bytes.data(), sizeof(said));
    EXPECT_EQ(said[0], 5u);
    EXPECT_EQ(said[1], 1u);
    // Fresh for 31 s (across the millisecond wrap).
    Request(5, 1, 30999);
    EXPECT_EQ(Status(5, 1), DISTRICT_COUNTS_CURRENT);
    EXPECT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(Status(5, 1, 1), DISTRICT_COUNTS_STALE);
    Request(5, 1);
    EXPECT_EQ(s_sent.size(), 2u);
    // An answer for a query nobody made is ignored.
    Answer(6, 1, 0, 7);
    EXPECT_EQ(Status(6, 1), DISTRICT_COUNTS_NONE);
}

// A failed answer ends the wait: the next request goes out at once instead
// of being refused until a purge.
TEST_F(UiContextTest, FailedAnswerClearsPending) {
    Request(5, 2);
    Answer(5, 2, 7, 0);
    EXPECT_EQ(Status(5, 2), DISTRICT_COUNTS_CURRENT);
    Request(5, 2);
    EXPECT_EQ(s_sent.size(), 2u);
    Answer(5, 2, 0, 3);
    Do(0, [] { EXPECT_EQ(DistrictCountsGetCount(5, 2, 0), 3u); });
}

TEST_F(UiContextTest, PurgeDropsRecordsOlderThanFiveMinutes) {
    Request(5, 1);  // never answered: its age is the tick count + 1
    Request(7, 1);
    const uint32_t toTick = 10000 - Now();
    Do(toTick, [] {});
    Answer(7, 1, 0, 1);
    Do(300998 - 10000, [] { DistrictCountsPurge(); });
    EXPECT_EQ(Status(5, 1), DISTRICT_COUNTS_CURRENT);
    Do(1, [] { DistrictCountsPurge(); });
    EXPECT_EQ(Status(5, 1), DISTRICT_COUNTS_NONE);
    EXPECT_NE(Status(7, 1), DISTRICT_COUNTS_NONE);  // answered 291 s ago
}

TEST_F(UiContextTest, AnotherAccountResetsTheSession) {
    const uint8_t keyA[16] = {1};
    const uint8_t keyB[16] = {2};
    uint32_t start = 0, reset = 0;
    Do(0, [&] { start = UiContextGet()->startMinutes; });
    Request(5, 1);
    Do(180000, [&] {
        UiContextReset(keyA);
        reset = TimeGetMinutes();
        EXPECT_EQ(DistrictCountsGetStatus(5, 1), DISTRICT_COUNTS_NONE);
        EXPECT_EQ(UiContextGet()->startMinutes, reset);
        EXPECT_EQ(UiContextGet()->lastNoticeMinutes, reset);
        DistrictCountsRequest(5, 1);
    });
    EXPECT_GE(reset - start, 2u);  // three minutes on, wherever the minute began
    Do(60000, [&] {
        GuildContext *guild = GuildContextGet();
        ASSERT_NE(guild, nullptr);
        guild->lastPage = 3;
        UiContextReset(keyA);  // the same account: nothing changes
        EXPECT_EQ(DistrictCountsGetStatus(5, 1), DISTRICT_COUNTS_CURRENT);
        EXPECT_EQ(UiContextGet()->startMinutes, reset);
        EXPECT_EQ(guild->lastPage, 3u);
        UiContextReset(keyB);
        // The game-UI context resets its windows' sub-contexts.
        EXPECT_EQ(guild->lastPage, 0u);
        EXPECT_EQ(UiContextGet()->startMinutes, TimeGetMinutes());
    });
}

TEST_F(UiContextTest, CallerErrorsAssert) {
    Request(9, 9);
    Do(0, [] {
        EXPECT_DEATH(DistrictCountsGetCount(9, 8, 0), "queryRecord");
        EXPECT_DEATH(DistrictCountsGetCount(9, 9, DISTRICT_LANGUAGES), "language < marrsize");
        EXPECT_DEATH(UiContextCreate(), "!s_context");
    });
}
}  // namespace
