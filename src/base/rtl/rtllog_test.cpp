/*
 * Exercises the log through its public calls: each test opens queues, logs lines, reads them back
 * and compares text, order and severity. The held lines are shared by the queues open at the same
 * time, so each test destroys the queues it made, or its leftovers would show up in a later test
 * that reads from the start. Two helpers turn the raw read call into strings that can be compared.
 */
#include "base/rtl/rtllog.h"

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string ReadOne(HLogQueue queue, int *severity = nullptr) {
    int sev = -1;
    const char16_t *text = LogQueueRead(queue, &sev);
    if (severity)
        *severity = sev;
    return text ? std::u16string(text) : std::u16string(u"<none>");
}

// Stops at the first null, so with writers still running it returns what it could reach, not a
// final total.
std::vector<std::u16string> ReadAll(HLogQueue queue) {
    std::vector<std::u16string> out;
    while (const char16_t *text = LogQueueRead(queue, nullptr))
        out.emplace_back(text);
    return out;
}

}  // namespace

// Depends on no queue being open when the line is logged: asking for the start afterwards must not
// bring it back.
TEST(Log, NothingStoredWithoutAQueue) {
    LogMsg(0, u"lost %d", 1);
    HLogQueue queue = LogQueueCreate(LOG_QUEUE_FROM_START);
    int severity = -1;
    EXPECT_EQ(LogQueueRead(queue, &severity), nullptr);
    EXPECT_EQ(severity, 4);
    LogQueueDestroy(queue);
}

TEST(Log, ReadersReadIndependently) {
    HLogQueue keeper = LogQueueCreate(0);  // holds every line, like the start-up queue
    LogMsg(1, u"one %s", u"wide");
    // In a narrow format %s takes narrow text and %S wide text.
    LogMsgA(2, "two %s %S", "narrow", u"wide");
    LogMsg(3, u"three");
    // Created after three lines but placed before them, because keeper has not read them yet;
    // fromNow starts behind them and first sees "four".
    HLogQueue fromStart = LogQueueCreate(LOG_QUEUE_FROM_START);
    HLogQueue fromNow = LogQueueCreate(0);
    int severity;
    EXPECT_EQ(ReadOne(fromStart, &severity), u"one wide");
    EXPECT_EQ(severity, 1);
    LogMsg(0, u"four");
    EXPECT_EQ(ReadOne(fromNow, &severity), u"four");
    EXPECT_EQ(severity, 0);
    EXPECT_EQ(ReadOne(fromStart, &severity), u"two narrow wide");
    EXPECT_EQ(severity, 2);
    EXPECT_EQ(ReadAll(fromStart), (std::vector<std::u16string>{u"three", u"four"}));
    EXPECT_EQ(ReadOne(fromNow), u"<none>");
    EXPECT_EQ(ReadAll(keeper), (std::vector<std::u16string>{u"one wide", u"two narrow wide", u"three", u"four"}));
    LogQueueDestroy(fromStart);
    LogQueueDestroy(fromNow);
    // The other two queues are gone and keeper has read four lines, so just the new one may turn
    // up.
    LogMsg(0, u"five");
    EXPECT_EQ(ReadAll(keeper), (std::vector<std::u16string>{u"five"}));
    LogQueueDestroy(keeper);
}

TEST(Log, LinesPrunedOnlyAfterEveryReader) {
    HLogQueue a = LogQueueCreate(0);
    HLogQueue b = LogQueueCreate(0);
    LogMsg(0, u"x");
    LogMsg(0, u"y");
    EXPECT_EQ(ReadAll(a).size(), 2u);
    LogQueueDestroy(a);
    // b has not read: both lines are still there for a reader from the start.
    HLogQueue c = LogQueueCreate(LOG_QUEUE_FROM_START);
    EXPECT_EQ(ReadAll(c), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_EQ(ReadAll(b), (std::vector<std::u16string>{u"x", u"y"}));
    LogQueueDestroy(c);
    LogQueueDestroy(b);
    // With a, b and c destroyed nobody holds x and y, so even a reader from the start finds
    // nothing.
    HLogQueue d = LogQueueCreate(LOG_QUEUE_FROM_START);
    EXPECT_EQ(ReadOne(d), u"<none>");
    LogQueueDestroy(d);
}

TEST(Log, LongMessageIsCut) {
    HLogQueue queue = LogQueueCreate(0);
    std::string longText(2000, 'q');
    LogMsgA(0, "%s", longText.c_str());
    std::u16string line = ReadOne(queue);
    // One less than LOG_MAX_CHARS: 2000 characters go in, 1023 come out.
    EXPECT_EQ(line.size(), 1023u);
    EXPECT_EQ(line, std::u16string(1023, u'q'));
    LogQueueDestroy(queue);
}

TEST(Log, ThrottledRepeatsWithinTenSeconds) {
    // Drive the clock through a context's own time record.
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetModeContext();
    // The tick count starts 0x1000 = 4096 ms below the 32-bit wrap, so the elapsed time must be an
    // unsigned difference to come out right.
    TimeSetContext(TimeSecondsToFileTime(1000), 0xFFFFF000);  // ten seconds cross the wrap
    HLogQueue queue = LogQueueCreate(0);

    static const char kFile[] = "caller.cpp";
    for (int i = 0; i < 3; ++i)
        LogMsgThrottled(1, kFile, 10, u"busy %d", 7);
    LogMsgThrottled(1, kFile, 11, u"busy %d", 7);   // another line: at once
    LogMsgThrottledA(1, kFile, 10, "busy %d", 8);    // another text: at once
    EXPECT_EQ(ReadAll(queue), (std::vector<std::u16string>{u"busy 7", u"busy 7", u"busy 8"}));
    TimeAdvanceContext(9999);
    LogMsgThrottled(1, kFile, 10, u"busy %d", 7);
    EXPECT_TRUE(ReadAll(queue).empty());
    // Total 10000 ms since the line that got through. The repeat dropped at 9999 ms did not
    // restart the wait.
    TimeAdvanceContext(1);
    LogMsgThrottled(1, kFile, 10, u"busy %d", 7);
    EXPECT_EQ(ReadAll(queue), (std::vector<std::u16string>{u"busy 7"}));
    LogMsgThrottled(1, kFile, 10, u"busy %d", 7);
    EXPECT_TRUE(ReadAll(queue).empty());

    LogQueueDestroy(queue);
    // Leave the context clock before detaching and destroying the context that holds its time.
    TimeSetModeSystem();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(Log, ThreadsLogWhileAReaderReads) {
    HLogQueue keeper = LogQueueCreate(0);
    HLogQueue reader = LogQueueCreate(0);
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                LogMsgA(0, "t%d line %d", t, i);
        });
    }
    // How many lines these rounds catch depends on timing; only the sum with the read after the
    // joins is fixed, at 4 * 200 = 800.
    size_t readWhileRunning = 0;
    for (int i = 0; i < 100; ++i)
        readWhileRunning += ReadAll(reader).size();
    for (std::thread &thread : threads)
        thread.join();
    readWhileRunning += ReadAll(reader).size();
    EXPECT_EQ(readWhileRunning, size_t(kThreads * kLines));
    std::vector<std::u16string> all = ReadAll(keeper);
    ASSERT_EQ(all.size(), size_t(kThreads * kLines));
    // Each thread's lines keep their order.
    int next[kThreads] = {};
    for (const std::u16string &line : all) {
        // The thread number is the single character after 't', which holds while kThreads is at
        // most 10.
        int t = line[1] - u'0';
        char16_t expected[32];
        StrPrintf(expected, 32, u"t%d line %d", t, next[t]++);
        EXPECT_EQ(line, expected);
    }
    LogQueueDestroy(reader);
    LogQueueDestroy(keeper);
}

TEST(LogDeath, BadArguments) {
    // Severities run from 0 to 3, so 4 is the first one refused.
    EXPECT_DEATH(LogMsg(4, u"x"), "severity >= 0");
    EXPECT_DEATH(LogMsgA(0, nullptr), "format");
    EXPECT_DEATH(LogQueueDestroy(nullptr), "logQ");
}
