/*
 * Keeps a cyclic device buffer filled: a block cursor kept here chases the block the device plays,
 * and each block in between goes through lock, mix and unlock in FillBlock. The polled pass can
 * trail by extra blocks and signals a semaphore at its end; the timer tick runs under a lock and a
 * running flag. In both, a failing block ends the round without moving the cursor, so the next
 * round starts with that same block.
 */
#include "Sono/src/sono_output_feed.h"

#include "Sono/src/sono_format.h"

namespace {

constexpr int32_t kTimeCritical = 3;

SonoResult PolledRoutine(void *user) {
    return PolledOutputPass(static_cast<PolledOutput *>(user));
}

SonoResult TimerRoutine(void *user) {
    auto *feed = static_cast<OutputTimerFeed *>(user);
    if (!feed->lock)
        return SONO_RESULT_OK;
    SonoCritEnter(feed->lock);
    OutputTimerTick(feed);  // errors end the tick; the next one catches up
    SonoCritLeave(feed->lock);
    return SONO_RESULT_OK;
}

// Locks, mixes and unlocks one block at byte offset.
SonoResult FillBlock(const SonoFeedDevice *d, uint32_t offset) {
    const uint32_t blockBytes = SonoFeedBytes(d, d->blockLength);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    if (d->lockRange) {
        const SonoResult r = d->lockRange(d->state, offset, blockBytes, &p1, &p2, &l1, &l2);
        if (r != SONO_RESULT_OK)
            return r;
    }
    uint32_t samples = 0;
    // Without a first pointer, a mix slot or at least one whole frame the mix is skipped, but the
    // range is still unlocked.
    if (p1 && d->mix && SonoBytesToSamples(l1, &samples, d->channels, d->format) == SONO_RESULT_OK && samples) {
        const SonoResult r = d->mix(d->mixer, p1, samples);
        if (r != SONO_RESULT_OK)
            return r;
    }
    if (d->unlockRange)
        return d->unlockRange(d->state, p1, p2, l1, l2);
    return SONO_RESULT_OK;
}

// Asks the platform's audio-task service, when the feed names one, to treat
// the tick thread as audio work. Linux has no such library, so by default
// the tick runs at the thread's own priority.
void RaiseTaskPriority(OutputTimerFeed *feed) {
    if (!feed->priorityLibrary || !feed->prioritySymbol)
        return;
    void *library = nullptr;
    if (SonoLibraryOpen(feed->priorityLibrary, &library) != SONO_RESULT_OK)
        return;
    void *proc = nullptr;
    if (SonoLibraryGetProc(library, feed->prioritySymbol, &proc) == SONO_RESULT_OK) {
        uint32_t taskIndex = 0;
        reinterpret_cast<void *(*)(const char *, uint32_t *)>(proc)("Pro Audio", &taskIndex);
    }
    SonoLibraryClose(library);
}

}  // namespace

// A failed conversion comes back as 0 bytes and a negative channel count is passed on as 0, so
// callers get no error from here. Sixteen mono float frames give 64.
uint32_t SonoFeedBytes(const SonoFeedDevice *device, uint32_t frames) {
    uint32_t bytes = 0;
    if (SonoSamplesToBytes(frames, &bytes, device->channels > 0 ? device->channels : 0, device->format) !=
        SONO_RESULT_OK)
        return 0;
    return bytes;
}

float SonoFeedPeriodMs(uint32_t blockLength, int32_t rate) {
    if (rate <= 0)
        return 10.0f;
    const float t = float(blockLength) * 1000.0f / float(rate);
    if (t >= 20.0f)
        return 10.0f;
    const float p = t * 0.33333334f;
    return p < 1.0f ? 1.0f : p;
}

SonoResult PolledOutputStart(PolledOutput *output, uint32_t initFlags) {
    if (!output)
        return SONO_RESULT_BAD_ARGUMENT;
    // The flag can only turn signalled mode on; an output that arrives with signalled set keeps
    // it.
    if (initFlags & SONO_INIT_MIXER_SIGNALLED)
        output->signalled = true;
    if (output->signalled) {
        // Has to exist before the thread starts, because the pass signals it from there.
        SonoResult r = SonoSemaphoreCreate(&output->passDone);
        if (r != SONO_RESULT_OK)
            return r;
        r = SonoThreadStart(&output->thread, "Sono mixer thread", PolledRoutine, output, kTimeCritical, 0, 0, true, 0);
        if (r != SONO_RESULT_OK) {
            SonoSemaphoreDelete(output->passDone);
            output->passDone = nullptr;
        }
        return r;
    }
    // The cast cuts the fraction, 3.56 to 3; the 1 ms floor keeps the result from becoming 0.
    const uint32_t period = uint32_t(SonoFeedPeriodMs(output->device.blockLength, output->device.rate));
    return SonoThreadStart(&output->thread, "Sono mixer thread", PolledRoutine, output, kTimeCritical, 0, 0, false,
                           period);
}

SonoResult PolledOutputStop(PolledOutput *output) {
    if (!output)
        return SONO_RESULT_BAD_ARGUMENT;
    // The thread ends before the semaphore goes, since a running pass would still signal it. The
    // first error is the one returned.
    SonoResult r = SonoThreadStop(&output->thread);
    if (output->passDone) {
        const SonoResult d = SonoSemaphoreDelete(output->passDone);
        if (r == SONO_RESULT_OK)
            r = d;
        output->passDone = nullptr;
    }
    return r;
}

SonoResult PolledOutputPass(PolledOutput *output) {
    const SonoFeedDevice *d = &output->device;
    SonoResult r = SONO_RESULT_OK;
    const uint32_t total = d->blockCount + d->extraBlocks;
    if (d->blockLength == 0 || total == 0)
        r = SONO_RESULT_BAD_ARGUMENT;
    uint32_t position = 0;
    if (r == SONO_RESULT_OK && d->playCursor)
        r = d->playCursor(d->state, &position);
    if (r == SONO_RESULT_OK) {
        // With 16-sample blocks and a total of 4, position 37 is in block 2.
        const int32_t current = int32_t(position / d->blockLength % total);
        while (output->blockCursor != current) {
            // Steps back by the extra blocks: with a total of 5 and one extra block, cursor 0
            // writes block 4 and cursor 1 writes block 0. One correction is enough, as total
            // includes extraBlocks.
            int32_t target = output->blockCursor - int32_t(d->extraBlocks);
            if (target < 0)
                target += int32_t(total);
            r = FillBlock(d, SonoFeedBytes(d, uint32_t(target) * d->blockLength));
            if (r != SONO_RESULT_OK)
                break;
            if (++output->blockCursor >= int32_t(total))
                output->blockCursor = 0;
        }
    }
    // Signalled after a failed pass too, so that a waiter is not left hanging.
    if (output->passDone)
        SonoSemaphoreSignal(output->passDone);
    return r;
}

SonoResult OutputTimerStart(OutputTimerFeed *feed) {
    if (!feed)
        return SONO_RESULT_BAD_ARGUMENT;
    feed->periodMs = SonoFeedPeriodMs(feed->device.blockLength, feed->device.rate);
    feed->running.store(true, std::memory_order_release);
    // Created before the thread, whose routine does nothing while the lock is null.
    SonoResult r = SonoCritCreate(&feed->lock, 0);
    if (r != SONO_RESULT_OK)
        return r;
    feed->priorityDone = false;
    r = SonoThreadStart(&feed->timer, "Sono output timer", TimerRoutine, feed, kTimeCritical, 0, 0, false,
                        uint32_t(feed->periodMs));
    if (r != SONO_RESULT_OK) {
        feed->running.store(false, std::memory_order_release);
        SonoCritDestroy(feed->lock);
        feed->lock = nullptr;
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    }
    return SONO_RESULT_OK;
}

SonoResult OutputTimerStop(OutputTimerFeed *feed) {
    if (!feed)
        return SONO_RESULT_BAD_ARGUMENT;
    // Cleared first, so that a tick starting from now on returns before it touches the device.
    feed->running.store(false, std::memory_order_release);
    SonoThreadStop(&feed->timer);  // waits for a tick in progress
    if (feed->lock) {
        // Passing through the lock once lets a holder outside the timer thread finish before the
        // lock is destroyed.
        SonoCritEnter(feed->lock);
        SonoCritLeave(feed->lock);
        SonoCritDestroy(feed->lock);
        feed->lock = nullptr;
    }
    return SONO_RESULT_OK;
}

SonoResult OutputTimerTick(OutputTimerFeed *feed) {
    if (!feed->running.load(std::memory_order_acquire))
        return SONO_RESULT_OK;
    if (!feed->priorityDone) {
        RaiseTaskPriority(feed);
        feed->priorityDone = true;  // tried once, whether or not it worked
    }
    const SonoFeedDevice *d = &feed->device;
    if (d->blockLength == 0 || d->blockCount == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t position = 0;
    if (d->playCursor) {
        const SonoResult r = d->playCursor(d->state, &position);
        if (r != SONO_RESULT_OK)
            return r;
    }
    // Here the ring is blockCount alone. With four blocks, currentBlock 2 and the device in block
    // 1, the loop renders 2, 3 and 0 and stops at 1, the block still playing.
    const int32_t target = int32_t(position / d->blockLength % d->blockCount);
    while (feed->currentBlock != target) {
        const SonoResult r = FillBlock(d, SonoFeedBytes(d, uint32_t(feed->currentBlock) * d->blockLength));
        if (r != SONO_RESULT_OK)
            return r;
        if (++feed->currentBlock >= int32_t(d->blockCount))
            feed->currentBlock = 0;
    }
    return SONO_RESULT_OK;
}
