/*
 * Drives both feeds against a fake device whose play cursor the tests set by hand. The fake
 * records the offset of each lock and stamps the number of the mix call into the ring, so order
 * and content can both be checked. Two tests run real threads, which is why the fake's slots take
 * its mutex and its mix notifies a condition variable.
 */
#include "Sono/src/sono_output_feed.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "Sono/src/sono_sample.h"

namespace {

// A device ring of blocks of 16 mono float frames; the mix writes the number
// of the mix call into every frame so the test sees which block got which mix.
struct FakeDevice {
    // Frames per block; at 4 bytes for a float frame a block is 64 bytes, the divisor in Blocks.
    static constexpr uint32_t kBlock = 16;
    std::vector<float> ring;
    uint32_t cursor = 0;  // samples
    std::mutex m;
    std::condition_variable cv;
    int mixes = 0;
    std::vector<uint32_t> offsets;  // bytes locked, in order

    // The slots point back at this object, so it must outlive the feed and stay where it is.
    // unlockRange stays null, which FillBlock accepts.
    SonoFeedDevice Device(uint32_t blocks, uint32_t extra) {
        // The polled pass also writes into the extra blocks, so the ring has to hold them.
        ring.assign(size_t(kBlock) * (blocks + extra), 0.0f);
        SonoFeedDevice d{};
        d.state = this;
        d.mixer = this;
        d.blockLength = kBlock;
        d.blockCount = blocks;
        d.extraBlocks = extra;
        d.rate = 48000;
        d.channels = 1;
        d.format = 5;
        d.playCursor = [](void *s, uint32_t *out) {
            auto *f = static_cast<FakeDevice *>(s);
            std::lock_guard<std::mutex> l(f->m);
            *out = f->cursor;
            // The lambda converts to the slot's pointer type only if it returns exactly
            // SonoResult, hence the cast.
            return SonoResult(SONO_RESULT_OK);
        };
        d.lockRange = [](void *s, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                         uint32_t *l2) {
            auto *f = static_cast<FakeDevice *>(s);
            std::lock_guard<std::mutex> l(f->m);
            f->offsets.push_back(offset);
            *p1 = reinterpret_cast<uint8_t *>(f->ring.data()) + offset;
            *p2 = nullptr;
            *l1 = length;
            *l2 = 0;
            return SonoResult(SONO_RESULT_OK);
        };
        d.mix = [](void *s, void *buffer, uint32_t samples) {
            auto *f = static_cast<FakeDevice *>(s);
            std::lock_guard<std::mutex> l(f->m);
            // Numbers start at 1, so a frame that still holds 0 was not mixed.
            ++f->mixes;
            for (uint32_t i = 0; i < samples; ++i)
                static_cast<float *>(buffer)[i] = float(f->mixes);
            f->cv.notify_all();
            return SonoResult(SONO_RESULT_OK);
        };
        return d;
    }
    // Reads offsets without the mutex, so call it only when no feed thread is running.
    std::vector<uint32_t> Blocks() {
        std::vector<uint32_t> b;
        for (uint32_t o : offsets)
            b.push_back(o / (kBlock * 4));
        return b;
    }
};

TEST(OutputFeed, PeriodIsAThirdOfABlockBetweenOneAndTenMs) {
    struct Case {
        uint32_t block;
        int32_t rate;
        uint32_t wholeMs;
    } cases[] = {{1024, 48000, 10}, {512, 48000, 3}, {64, 48000, 1}, {1024, 44100, 10}, {512, 44100, 3},
                 {128, 44100, 1}};
    // Whole milliseconds are compared: 512 at 44100 gives 3.87, which counts as 3, and 128 at
    // 44100 gives 0.97, raised to 1.
    for (const Case &c : cases)
        EXPECT_EQ(uint32_t(SonoFeedPeriodMs(c.block, c.rate)), c.wholeMs) << c.block << "@" << c.rate;
}

TEST(OutputFeed, PolledPassFillsTheFinishedBlocksAndTrailsByTheExtraBlocks) {
    struct Case {
        uint32_t extra;
        int32_t cursorBlock;
        uint32_t playedBlock;
        std::vector<uint32_t> filled;
    } cases[] = {
        {0, 0, 2, {0, 1}},
        {0, 3, 1, {3, 0}},      // wraps at the total
        {1, 0, 2, {4, 0}},      // one block behind: total - 1 first
        {0, 2, 2, {}},          // the device has not moved
    };
    for (const Case &c : cases) {
        FakeDevice f;
        PolledOutput po{};
        po.device = f.Device(4, c.extra);
        po.blockCursor = c.cursorBlock;
        // The extra 5 samples put the cursor inside the block, so the division must round down to
        // find it.
        f.cursor = c.playedBlock * FakeDevice::kBlock + 5;
        EXPECT_EQ(PolledOutputPass(&po), SONO_RESULT_OK);
        EXPECT_EQ(f.Blocks(), c.filled) << c.extra << "/" << c.cursorBlock;
        EXPECT_EQ(po.blockCursor, int32_t(c.playedBlock));
    }
}

TEST(OutputFeed, SignalledMixerThreadFillsBlocksWhenWoken) {
    FakeDevice f;
    PolledOutput po{};
    po.device = f.Device(4, 0);
    f.cursor = 3 * FakeDevice::kBlock;
    ASSERT_EQ(PolledOutputStart(&po, SONO_INIT_MIXER_SIGNALLED), SONO_RESULT_OK);
    ASSERT_TRUE(po.signalled);
    po.thread.Wake();
    // Waiting for the pass before stopping matters: a stop straight after the wake could come
    // before any block was filled.
    ASSERT_EQ(SonoSemaphoreWait(po.passDone), SONO_RESULT_OK);
    ASSERT_EQ(PolledOutputStop(&po), SONO_RESULT_OK);
    EXPECT_EQ(f.Blocks(), (std::vector<uint32_t>{0, 1, 2}));
    for (uint32_t b = 0; b < 3; ++b)
        EXPECT_EQ(f.ring[b * FakeDevice::kBlock], float(b + 1));
    EXPECT_EQ(f.ring[3 * FakeDevice::kBlock], 0.0f);
}

TEST(OutputFeed, TimerTicksRenderConsumedBlocksInOrderAndStopEndsThem) {
    FakeDevice f;
    OutputTimerFeed feed{};
    feed.device = f.Device(4, 0);
    feed.currentBlock = 2;
    // Start still has to succeed and blocks still have to be mixed although this library cannot be
    // opened.
    feed.priorityLibrary = "libkestrune-no-such-audio-service.so";  // absent: normal priority, tried once
    feed.prioritySymbol = "SetTaskPriority";
    f.cursor = 1 * FakeDevice::kBlock;  // consumed 2, 3 and 0
    ASSERT_EQ(OutputTimerStart(&feed), SONO_RESULT_OK);
    {
        std::unique_lock<std::mutex> l(f.m);
        f.cv.wait(l, [&] { return f.mixes >= 3; });
    }
    // The third mix is announced before the tick has moved currentBlock on. Stop waits for that
    // tick, so the checks below see its final state.
    ASSERT_EQ(OutputTimerStop(&feed), SONO_RESULT_OK);
    EXPECT_EQ(f.Blocks(), (std::vector<uint32_t>{2, 3, 0}));
    EXPECT_EQ(feed.currentBlock, 1);
    EXPECT_TRUE(feed.priorityDone);
    // Stopped: a tick does nothing.
    f.cursor = 3 * FakeDevice::kBlock;
    EXPECT_EQ(OutputTimerTick(&feed), SONO_RESULT_OK);
    // From block 1 to block 3 a running feed would have mixed two more blocks.
    EXPECT_EQ(f.mixes, 3);
}

}  // namespace
