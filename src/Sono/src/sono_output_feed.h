#pragma once
// Feeding a device that has a cyclic buffer of mixer blocks: ask the device
// where it plays, and mix every block it has finished with into place. Two
// drivers do this: the mixer thread of polled outputs (periodic or woken by
// signal) and the timer feed of outputs whose device never calls back.

#include <atomic>
#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_os.h"
#include "Sono/src/sono_thread.h"

inline constexpr SonoResult SONO_RESULT_OUTPUT_INIT_FAILED = 60;
// System init flag: the mixer thread runs when woken, not periodically.
inline constexpr uint32_t SONO_INIT_MIXER_SIGNALLED = 0x400000;

// The back-end slots and the system mix the feeds use; slots may be null.
struct SonoFeedDevice {
    void *state;  // handed to the slots
    SonoResult (*playCursor)(void *state, uint32_t *outSamples);
    SonoResult (*lockRange)(void *state, uint32_t offset, uint32_t length, void **ptr1, void **ptr2,
                            uint32_t *len1, uint32_t *len2);
    SonoResult (*unlockRange)(void *state, void *ptr1, void *ptr2, uint32_t len1, uint32_t len2);
    // The system mix: samples frames of the software format into buffer.
    SonoResult (*mix)(void *mixer, void *buffer, uint32_t samples);
    void *mixer;
    uint32_t blockLength;  // samples per block
    uint32_t blockCount;
    uint32_t extraBlocks;  // blocks the polled thread stays behind the cursor
    int32_t rate;
    int32_t channels;
    int32_t format;  // sample format of the device buffer
};

// Bytes of frames samples of channels x format.
uint32_t SonoFeedBytes(const SonoFeedDevice *device, uint32_t frames);

// Period of a thread that polls blocks of blockLength at rate: a third of a
// block, 10 ms for blocks of 20 ms or more, at least 1 ms.
float SonoFeedPeriodMs(uint32_t blockLength, int32_t rate);

// The mixer thread of an output whose description has the mixer pull.
struct PolledOutput {
    SonoFeedDevice device;
    SonoThread thread;
    int32_t blockCursor;
    bool signalled;
    HSonoSemaphore passDone;  // signalled mode only: released after every pass
};

SonoResult PolledOutputStart(PolledOutput *output, uint32_t initFlags);
SonoResult PolledOutputStop(PolledOutput *output);
// One pass of the thread: fills every block the device has finished with.
SonoResult PolledOutputPass(PolledOutput *output);

// The timer feed: a periodic tick (a periodic library thread stands in for
// the multimedia timer) that renders each consumed block.
struct OutputTimerFeed {
    SonoFeedDevice device;
    float periodMs;
    SonoThread timer;
    std::atomic<bool> running;
    bool priorityDone;
    // The platform's audio-task service (library and entry), tried on the
    // first tick; null on this platform.
    const char *priorityLibrary;
    const char *prioritySymbol;
    HSonoLock lock;
    int32_t currentBlock;
};

SonoResult OutputTimerStart(OutputTimerFeed *feed);
SonoResult OutputTimerStop(OutputTimerFeed *feed);
SonoResult OutputTimerTick(OutputTimerFeed *feed);
