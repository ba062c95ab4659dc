#pragma once
// Test fixture for the sound library: a controllable clock and the release
// of every system a test creates.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Sono/src/sono.h"
#include "Sono/src/sono_systemi.h"

class SonoSound;

class SonoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HSonoSystem Create();
    static SonoSystem *Object(HSonoSystem handle) { return reinterpret_cast<SonoSystem *>(handle); }
    static void SetMicroseconds(uint64_t now);
    // A bare sound record of that format, as an output's sample calls get
    // it; freed when the test ends.
    SonoSound *NewSound(int32_t format, int32_t channels, float rate, uint32_t length);

    std::vector<HSonoSystem> systems;
    std::vector<SonoSound *> newSounds;
    int32_t bytesAtStart = 0;
};

// The 16-bit interleaved samples of a file the wav writer finished (its
// 68-byte header says how many); empty when the file cannot be read.
std::vector<int16_t> SonoTestReadWrittenSamples(const std::string &path);

// The outputs a system offers, in the order it registers them: name and type.
struct SonoTestOffered {
    std::string name;
    int32_t type;
    bool operator==(const SonoTestOffered &) const = default;
};
std::vector<SonoTestOffered> SonoTestOfferedOutputs(SonoSystem *system);
inline void PrintTo(const SonoTestOffered &o, std::ostream *os) {
    *os << o.name << " (" << o.type << ")";
}

// 1,000 16-bit samples of a ramp, no two bytes alike in a row: what a
// buffer round-trip test writes and reads back.
std::vector<int16_t> SonoTestRampPcm();
// A raw 16-bit mono 44.1 kHz sound of `pcm` opened from memory in `mode`
// (with SONO_MODE_OPEN_RAW | SONO_MODE_OPEN_MEMORY added).
SonoResult SonoTestCreatePcmSound(HSonoSystem system, const std::vector<int16_t> &pcm, uint32_t mode,
                                  HSonoSound *sound);

class SonoSound;
// Waits for the loader to settle a non-blocking open or switch: the open
// state it ends in (ready or an error).
int32_t SonoTestSettled(SonoSound *sound);

// Devices run on their own clock: waits (at most 20 s) until done() holds;
// false when it never did.
template <typename F>
bool SonoTestWaitFor(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}
