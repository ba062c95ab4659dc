/*
 * Drives the scheduler by hand through a fake executive: a test creates contexts, moves the fake
 * clock and calls the idle procedure, so each pass happens exactly when the test asks for it. A
 * create handler runs in the context's first pass and registers the handlers, timers and posts
 * that later passes dispatch. Handlers are plain function pointers without a user argument, so
 * they report through file-level lists, which the tests then compare with the expected order and
 * times. One test leaves the fake aside and checks the default executive's wait and wake with a
 * real thread.
 */
#include "engine/event/evtapi.h"

#include "base/os/osmem.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtint.h"
#include "engine/event/testsupport/evtfake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Filled in dispatch order by the handlers below. SetUp empties these three, while the lists
// declared further down are reset or overwritten by the tests that use them.
std::vector<std::string> s_log;
std::vector<uint32_t> s_tickElapsed;
std::vector<uint64_t> s_tickUs;

// The order in both methods matters. The fake goes in before the scheduler is reset, and TearDown
// drains the contexts first, because EventSchedulerReset expects none alive; the fake is removed
// last, since the drain still runs on it.
class EventTest : public testing::Test {
protected:
    void SetUp() override {
        EvtFakeInstall();
        EventSchedulerReset();
        EvtOsReset();
        s_log.clear();
        s_tickElapsed.clear();
        s_tickUs.clear();
    }
    void TearDown() override {
        // End whatever a test left running.
        EvtFakeQuitAndDrain();
        PropContextSet(nullptr);
        EventSchedulerReset();
        EvtFakeRemove();
    }
    // Runs the scheduler until n ticks were seen (or the context ended).
    void RunTicks(size_t n, uint32_t stepMs = 20) {
        // The count n is a total since SetUp, not a number of further ticks: RunTicks(2) followed
        // by RunTicks(8) runs six more. With stepMs 0 only the scheduler's own waits and clock
        // reads move the time. The guard turns a context that stops ticking into a failed
        // expectation instead of a hang.
        for (int guard = 0; s_tickElapsed.size() < n && g_evtFake.idle && guard < 10000; ++guard) {
            EvtFakeAdvanceMs(stepMs);
            EvtFakeIdle();
        }
    }
};

void OnTick(const EventInfo *info, const void *data) {
    uint32_t elapsed;
    memcpy(&elapsed, data, 4);
    EXPECT_EQ(info->bytes, 4u);
    s_tickElapsed.push_back(elapsed);
    s_tickUs.push_back(g_evtFake.preciseUs);
    s_log.push_back("tick");
}

void OnRender(const EventInfo *info, const void *) {
    auto *words = static_cast<uint32_t *>(info->extra);
    ASSERT_NE(words, nullptr);
    // Only the first word is set; the second stays 0, so the mismatch test below expects {7, 0}.
    words[0] = 7;
    s_log.push_back("render");
}

void OnMessage(const EventInfo *info, const void *data) {
    EventMessageHeader head;
    memcpy(&head, data, sizeof(head));
    // The event's size counts the header as well as the data, so a one-byte post arrives as 13
    // bytes.
    EXPECT_EQ(info->bytes, sizeof(head) + head.bytes);
    s_log.push_back("message " + std::to_string(head.code) + (info->flags & EVENT_FLAG_LIVE ? " live" : ""));
}

void OnTimer(const EventInfo *info, const EventTimerInfo *timer) {
    EXPECT_EQ(info->id, EVENT_TIMER);
    s_log.push_back("timer " + std::to_string(timer->key) + " " + std::to_string(int(timer->ms)));
}

void OnExit(const EventInfo *, const void *) {
    s_log.push_back("exit");
}

// The caller's create data starts after 16 leading bytes: "hello" arrives as 21 bytes and the text
// is bytes 16 to 20. A context created without data still gets the 16 bytes and logs an empty
// text. The post and both timers made here are not served in the create pass but in later ones.
void OnCreate(const EventInfo *info, const void *data) {
    EXPECT_EQ(info->id, EVENT_CREATE);
    EXPECT_GE(info->bytes, 16u);
    s_log.push_back("create " + std::string(static_cast<const char *>(data) + 16, info->bytes - 16));
    EventRegister(EVENT_TICK, OnTick, 0);
    EventRegister(EVENT_RENDER, OnRender, 0);
    EventRegister(EVENT_MESSAGE, OnMessage, 0);
    EventRegister(EVENT_EXIT, OnExit, 0);
    EventTimerAdd(0.0f, OnTimer, 1);
    EventTimerAdd(0.05f, OnTimer, 2);
    EXPECT_TRUE(EventPost(EventContextGetActive(), 3, 100, "x", 1));
}

TEST_F(EventTest, CreateThenTickPostedTimersRenderInOrder) {
    EventContext *context = EventContextCreate(OnCreate, 5, "hello", nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(g_evtFake.idle.load(), EventSchedulerIdle);
    EXPECT_EQ(EvtFakeIdle(), 0u);  // first run: only the create event
    EXPECT_EQ(s_log, (std::vector<std::string>{"create hello"}));
    EvtFakeAdvanceMs(30);
    EvtFakeIdle();
    // One pass dispatches the tick, then posted events, then due timers, then the render. Timer 1
    // asked for 0 ms but reports 30, the time that really passed since it was added.
    EXPECT_EQ(s_log, (std::vector<std::string>{"create hello", "tick", "message 100 live", "timer 1 30", "render"}));
    EXPECT_EQ(s_tickElapsed, (std::vector<uint32_t>{30}));
    EvtFakeAdvanceMs(30);
    EvtFakeIdle();
    EXPECT_EQ(s_log.back(), "render");
    // Timer 2 was added for 50 ms: the pass at 30 ms leaves it alone and the pass at 60 ms runs
    // it, reporting 60.
    EXPECT_EQ(s_log[s_log.size() - 2], "timer 2 60");
    EXPECT_TRUE(EventContextGetFlags(context) & EVENT_CONTEXT_STARTED);

    EventQuit();
    EvtFakeAdvanceMs(1);
    EvtFakeIdle();
    EXPECT_EQ(s_log.back(), "exit");
    EXPECT_EQ(g_evtFake.idle.load(), nullptr);  // the last context unregistered the scheduler
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 1u);
    // With no idle procedure registered the fake has nothing to call and answers with the largest
    // value.
    EXPECT_EQ(EvtFakeIdle(), 0xFFFFFFFFu);
}

// Two passes without a create event give two ticks: one with no time passed, reported as 0, and
// one after 700000 ms, reported as EVENT_LONGEST_WAIT_MS.
TEST_F(EventTest, ElapsedIsClampedAndQuitWithoutContextsShutsDown) {
    EventContextCreate(OnCreate, 0, nullptr, nullptr);
    EvtFakeIdle();
    EvtFakeAdvanceMs(0);
    EvtFakeIdle();
    EvtFakeAdvanceMs(700000);
    EvtFakeIdle();
    ASSERT_EQ(s_tickElapsed.size(), 2u);
    EXPECT_EQ(s_tickElapsed[0], 0u);
    EXPECT_EQ(s_tickElapsed[1], 600000u);
    EventQuit();
    EvtFakeIdle();
    // While a context lives, quitting only takes effect in a pass: the request to shut down comes
    // once the last context has ended.
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 1u);

    EventSchedulerReset();
    EventQuit();  // nothing alive: the executive is told at once
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 2u);
}

TEST_F(EventTest, PacedContextWaitsThenSpinsOnlyTheLastMoment) {
    EventContextCreate(OnCreate, 0, nullptr, nullptr);
    EventSetTickRate(60);
    EvtFakeIdle();
    // Gets past the create pass and the first ticks, so that the counters read next cover only
    // settled pacing.
    RunTicks(2, 0);
    uint32_t reads = g_evtFake.preciseReads;
    uint32_t waits = g_evtFake.waits;
    RunTicks(8, 0);
    ASSERT_EQ(s_tickUs.size(), 8u);
    for (size_t i = 1; i < s_tickUs.size(); ++i) {
        // At 60 ticks a second the period is 16666 us, and lateness is measured from the first
        // tick, not the previous one, so small delays cannot add up unseen. For i = 3 the tick is
        // expected 49998 us after the first.
        uint64_t late = s_tickUs[i] - s_tickUs[0] - i * 16666u;
        EXPECT_LT(late, 1000u) << i;  // never early (it would wrap), never a ms late
    }
    // One real wait per tick, then a spin over the last 250 us at most
    // (25 reads of the fake's 10 us steps) and a few reads around the run.
    EXPECT_EQ(g_evtFake.waits - waits, 6u);
    // Forty reads for each of the six ticks: 25 for the longest spin, the rest for the reads
    // around the run.
    EXPECT_LT(g_evtFake.preciseReads - reads, 6u * 40u);
    EXPECT_EQ(g_evtFake.sleeps.load(), 0u);
    // An interactive pass never returns a wait: the worker keeps the token.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(EvtFakeIdle(), 0u);
}

// A late tick does not move the later ones; a stall of more than a period
// starts a new schedule instead of a burst of ticks.
TEST_F(EventTest, PacedTicksKeepTheirScheduleAfterALateOne) {
    EventContextCreate(OnCreate, 0, nullptr, nullptr);
    EventSetTickRate(60);
    EvtFakeIdle();
    RunTicks(2, 0);
    // This is tick index 1, the base of the schedule that the late tick at index 2 must not shift.
    const uint64_t first = s_tickUs.back();
    EvtFakeAdvanceMs(2);  // the wait (already taken) overslept: this tick comes 1.75 ms late
    RunTicks(3, 0);
    RunTicks(4, 0);
    ASSERT_EQ(s_tickUs.size(), 4u);
    // Index 3 is two periods after the base, so it is due 33332 us later however late index 2
    // came.
    EXPECT_LT(s_tickUs[3] - first - 2 * 16666u, 1000u);
    EvtFakeAdvanceMs(100);  // a stall
    RunTicks(6, 0);
    ASSERT_EQ(s_tickUs.size(), 6u);
    // The stall of 100 ms covers about six periods. Index 4 is the first tick after it, and a
    // scheduler catching up would run index 5 right behind it instead of a full period later.
    EXPECT_GE(s_tickUs[5] - s_tickUs[4], 16666u);
}

std::vector<uint64_t> s_timerUs;
void OnBackgroundTimer(const EventInfo *, const EventTimerInfo *) {
    s_timerUs.push_back(g_evtFake.preciseUs);
}
void OnTimedBackgroundCreate(const EventInfo *, const void *) {
    EventTimerAdd(0.005f, OnBackgroundTimer, 1);
}

// The paced worker's wait ends when another context falls due first.
TEST_F(EventTest, PacedWaitEndsForAnEarlierBackgroundContext) {
    EventContextCreate(OnCreate, 0, nullptr, nullptr);
    EventSetTickRate(60);
    EvtFakeIdle();
    RunTicks(1, 0);
    uint64_t created = g_evtFake.preciseUs;
    s_timerUs.clear();
    EventContextCreateBackground(OnTimedBackgroundCreate, 0, nullptr);
    for (int guard = 0; s_timerUs.empty() && guard < 1000; ++guard)
        EvtFakeIdle();
    ASSERT_EQ(s_timerUs.size(), 1u);
    EXPECT_GE(s_timerUs[0] - created, 5000u);
    EXPECT_LT(s_timerUs[0] - created, 5000u + 1500u);
}

// The default executive's wait: a wake that came first ends the next wait at
// once, and a wake from another thread ends a long wait. (A broken wake makes
// these hang, never pass.)
TEST(EventExecutiveTest, WakeEndsTheWait) {
    // Works without the fixture, as the fake would replace the very wait and wake under test.
    EventSetExecutive(nullptr);
    const EventExecutive exe = EventGetExecutive();
    ASSERT_TRUE(exe.wait && exe.wake);
    exe.wake();
    exe.wait(600000000);
    exe.wait(1);  // the wake was used up: this one times out
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        exe.wait(600000000);
        done = true;
    });
    // Keeps waking until the waiter reports back, so it does not matter whether the thread has
    // reached its wait yet.
    while (!done) {
        exe.wake();
        std::this_thread::yield();
    }
    waiter.join();
}

// The first pass ties the context to worker 1. Worker 2 comes when the context could run, gets no
// tick and is told to return in 1 ms; worker 1 then runs it.
TEST_F(EventTest, PinnedContextIsLeftToItsWorker) {
    EventContextCreate(OnCreate, 0, nullptr, nullptr);
    EvtFakeIdle(1);
    EvtFakeAdvanceMs(10);
    EXPECT_EQ(EvtFakeIdle(2), 1u);
    EXPECT_TRUE(s_tickElapsed.empty());
    EvtFakeIdle(1);
    EXPECT_EQ(s_tickElapsed.size(), 1u);
}

void OnBackgroundCreate(const EventInfo *, const void *) {
    EventRegister(EVENT_TICK, OnTick, 0);
    EventRegister(EVENT_MESSAGE, OnMessage, 0);
}

TEST_F(EventTest, IdleBackgroundContextWaitsForTimersPostsOrTheLongestWait) {
    EventContext *context = EventContextCreateBackground(OnBackgroundCreate, 0, nullptr);
    EvtFakeIdle();  // create; nothing else to do
    for (size_t ticks = 1; ticks <= 2; ++ticks) {
        // With no timer or post pending, the due time is the longest wait counted from the last
        // run. The second round shows that it is set anew after a tick: nothing at 599999 ms, a
        // tick at 600000.
        EXPECT_EQ(context->due - context->now, EVENT_LONGEST_WAIT_MS);
        EvtFakeAdvanceMs(EVENT_LONGEST_WAIT_MS - 1);
        EXPECT_GT(EvtFakeIdle(), 0u);
        EXPECT_EQ(s_tickElapsed.size(), ticks - 1);
        EvtFakeAdvanceMs(1);
        EvtFakeIdle();
        EXPECT_EQ(s_tickElapsed.size(), ticks);
    }

    // A post makes it due now; posting to an interactive context would not.
    EvtFakeAdvanceMs(5);
    EXPECT_TRUE(EventPost(context, 0, 9, nullptr, 0));
    EXPECT_EQ(context->due, EvtFakeMs());
    EvtFakeIdle();
    EXPECT_EQ(s_log.back(), "message 9 live");
}

std::atomic<uint32_t> s_received;
void CountMessage(const EventInfo *, const void *) {
    ++s_received;
}
void OnCountingCreate(const EventInfo *, const void *) {
    EventRegister(EVENT_MESSAGE, CountMessage, 0);
}

// A socket thread posts while the worker dispatches: both touch the context's
// flags (the poster reads the playback bit, the dispatch sets the live bit).
TEST_F(EventTest, PostsFromAnotherThreadMeetTheDispatchingContext) {
    s_received = 0;
    EventContext *context = EventContextCreateBackground(OnCountingCreate, 0, nullptr);
    ASSERT_NE(context, nullptr);
    EvtFakeIdle();
    constexpr uint32_t posts = 2000;
    std::thread poster([context] {
        for (uint32_t i = 0; i < posts; ++i)
            EXPECT_TRUE(EventPost(context, i & 1, i, nullptr, 0));
    });
    // The guard ends the loop if a post gets lost, so the count below fails instead of the test
    // hanging.
    for (int guard = 0; s_received < posts && guard < 1000000; ++guard) {
        EvtFakeAdvanceMs(1);
        EvtFakeIdle();
    }
    poster.join();
    EXPECT_EQ(s_received.load(), posts);
}

TEST_F(EventTest, PostingToInteractiveContextLeavesItsDueTime) {
    EventContext *context = EventContextCreate(OnCreate, 0, nullptr, nullptr);
    EventSetTickRate(60);
    EvtFakeIdle();
    uint32_t due = context->due;
    EvtFakeAdvanceMs(3);
    EventPost(context, 1, 5, nullptr, 0);
    // The message has to wait for the next paced tick; if posts moved the due time, they would
    // break the pacing.
    EXPECT_EQ(context->due, due);
}

std::vector<std::string> s_order;
void First(const EventInfo *, const void *) { s_order.push_back("first"); }
void Second(const EventInfo *, const void *) { s_order.push_back("second"); }
void Urgent(const EventInfo *, const void *) { s_order.push_back("urgent"); }
void Stopper(const EventInfo *info, const void *) {
    s_order.push_back("stopper");
    *info->stop = 1;
}
void SelfRemoving(const EventInfo *, const void *) {
    s_order.push_back("self");
    // Removing a handler while its own event is being dispatched must not make the loop skip the
    // next one: "second" still follows "self".
    EventUnregister(EVENT_MESSAGE, SelfRemoving);
    EventPost(EventContextGetActive(), 1, 2, nullptr, 0);  // lands in the next run
}

void OnOrderCreate(const EventInfo *, const void *) {
    EventRegister(EVENT_MESSAGE, First, 0);
    EventRegister(EVENT_MESSAGE, SelfRemoving, 0);
    EventRegister(EVENT_MESSAGE, Second, 0);
    EventRegister(EVENT_MESSAGE, Urgent, 1);
    EventRegister(EVENT_TICK, Stopper, 0);
    EventRegister(EVENT_TICK, First, 0);
    EventPost(EventContextGetActive(), 1, 1, nullptr, 0);
}

TEST_F(EventTest, HandlersRunByPriorityAndTheStopWordEndsDispatch) {
    s_order.clear();
    EventContextCreate(OnOrderCreate, 0, nullptr, nullptr);
    EvtFakeIdle();
    EvtFakeAdvanceMs(1);
    EvtFakeIdle();
    // Higher priority runs first, and equal priorities keep their order of registration. The stop
    // word ends only the tick's dispatch: First is also registered for the tick but appears once,
    // from the message, which is still delivered.
    EXPECT_EQ(s_order, (std::vector<std::string>{"stopper", "urgent", "first", "self", "second"}));
    s_order.clear();
    EvtFakeAdvanceMs(1);
    EvtFakeIdle();
    EXPECT_EQ(s_order, (std::vector<std::string>{"stopper", "urgent", "first", "second"}));
}

void OnExitPostCreate(const EventInfo *, const void *) {
    EventRegister(EVENT_EXIT, OnExit, 0);
    EventPostExit();
    // The exit is only queued here and runs in the next pass, but the queue refuses further posts
    // at once.
    EXPECT_FALSE(EventPost(EventContextGetActive(), 1, 3, nullptr, 0));
}

TEST_F(EventTest, PostedExitClosesTheQueueAndEndsTheContext) {
    uint32_t released = 0;
    // The release procedure is a plain function pointer, so the lambda cannot capture; it reaches
    // the local counter through this static pointer.
    static uint32_t *s_released;
    s_released = &released;
    EventContextCreate(OnExitPostCreate, 0, nullptr, nullptr);
    EventSetDeviceReleaseProc([] { ++*s_released; });
    EvtFakeIdle();
    EvtFakeAdvanceMs(1);
    EvtFakeIdle();
    EXPECT_EQ(s_log, (std::vector<std::string>{"exit"}));
    EXPECT_EQ(released, 1u);
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 1u);
}

std::vector<uint32_t> s_mismatch;
void OnMismatch(const EventInfo *info, const void *data) {
    ASSERT_EQ(info->bytes, 16u);
    const uint32_t *w = static_cast<const uint32_t *>(data);
    // The payload is the two posted words followed by the context's own two.
    s_mismatch.assign(w, w + 4);
}

void OnMismatchCreate(const EventInfo *, const void *) {
    EventRegister(EVENT_RENDER_MISMATCH, OnMismatch, 0);
    EventRegister(EVENT_RENDER, OnRender, 0);
}

TEST_F(EventTest, RenderWordsThatDifferRaiseMismatchOnce) {
    EventContext *context = EventContextCreate(OnMismatchCreate, 0, nullptr, nullptr);
    EvtFakeIdle();
    EvtFakeAdvanceMs(1);
    EvtFakeIdle();  // render sets the words to {7, 0}
    const uint32_t same[2] = {7, 0};
    const uint32_t other[2] = {1, 2};
    // Posted words are compared with the words of the previous render.
    EvtQueuePostLive(&context->posted, EVENT_RENDER_WORDS, 8, same, false);
    EvtQueuePostLive(&context->posted, EVENT_RENDER_WORDS, 8, other, false);
    EvtFakeAdvanceMs(1);
    EvtFakeIdle();
    EXPECT_EQ(s_mismatch, (std::vector<uint32_t>{1, 2, 7, 0}));
}

std::vector<std::string> s_timerLog;

void Chained(const EventInfo *, const EventTimerInfo *timer) {
    s_timerLog.push_back("timer " + std::to_string(timer->key));
    // The limit on the key ends the chain after timer 3.
    if (timer->key < 3)
        EventTimerAdd(0.0f, Chained, timer->key + 1);  // runs in the same tick
}

void OnTimerCreate(const EventInfo *, const void *) {
    EventRegister(EVENT_TICK, OnTick, 0);
    EventTimerAdd(2.0f, Chained, 1);
}

TEST_F(EventTest, BackgroundTimerWakesTheContextAndChainsInOneTick) {
    s_timerLog.clear();
    EventContext *context = EventContextCreateBackground(OnTimerCreate, 0, nullptr);
    EvtFakeIdle();
    EXPECT_EQ(context->due - context->now, 2000u);
    EvtFakeAdvanceMs(1999);
    EvtFakeIdle();
    EXPECT_TRUE(s_timerLog.empty());
    EvtFakeAdvanceMs(1);
    EvtFakeIdle();
    EXPECT_EQ(s_timerLog, (std::vector<std::string>{"timer 1", "timer 2", "timer 3"}));
    // A single tick of 2000 ms shows that the pass at 1999 ms did not run the context and that all
    // three timers shared one tick.
    EXPECT_EQ(s_tickElapsed, (std::vector<uint32_t>{2000}));
}

void Requeue(const EventInfo *, const void *) {
    EventPost(EventContextGetActive(), 1, 1, nullptr, 0);  // due again at once
}

void OnRequeueCreate(const EventInfo *, const void *) {
    EventRegister(EVENT_TICK, OnTick, 0);
    EventRegister(EVENT_MESSAGE, Requeue, 0);
    EventPost(EventContextGetActive(), 1, 1, nullptr, 0);
}

// Each message posts another, so the context is due again before its pass ends. Taking it up again
// in the same pass would never let the idle procedure return; instead each call gives one tick and
// asks to be called back in 0 ms.
TEST_F(EventTest, ContextQueuedDuringAPassWaitsForTheNextPass) {
    EventContextCreateBackground(OnRequeueCreate, 0, nullptr);
    EvtFakeIdle();
    for (int pass = 1; pass <= 3; ++pass) {
        EXPECT_EQ(EvtFakeIdle(), 0u);  // due now, but not again in this pass
        EXPECT_EQ(s_tickElapsed.size(), size_t(pass));
    }
}

TEST_F(EventTest, ContextCreatedAfterQuitIsDestroyedAtOnce) {
    EventContextCreate(OnCreate, 0, nullptr, nullptr);
    EventQuit();
    EXPECT_EQ(EventContextCreateBackground(OnBackgroundCreate, 0, nullptr), nullptr);
    // The first context has not run yet when the quit comes; this pass still ends it, and the
    // scheduler unregisters.
    EvtFakeIdle();
    EXPECT_EQ(g_evtFake.idle.load(), nullptr);
}

}  // namespace
