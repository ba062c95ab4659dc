/*
 * Runs each test on a clock that moves only when the test sets it, and checks afterwards that the
 * test left nothing allocated. SetUp installs the clock and records the bytes in use. Create and
 * NewSound list what they hand out, and TearDown destroys those lists before comparing the count.
 * The free functions stand apart from the fixture: they make PCM input, wait for a sound to finish
 * loading, list outputs and read back a written wav.
 */
#include "Sono/src/testsupport/sonotestenv.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <thread>

#include "Sono/src/sono_async.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_os.h"
#include "Sono/src/sono_pluginfactory.h"

namespace {

// Read by library threads while a test moves it.
std::atomic<uint64_t> s_now{0};

uint64_t TestClock() {
    return s_now.load();
}

}  // namespace

void SonoTest::SetUp() {
    s_now = 1000000;
    SonoOsSetClock(TestClock);
    bytesAtStart = SonoGetGlobals()->memory->bytesInUse[0];
}

void SonoTest::TearDown() {
    // NewSound builds these with placement new in SONO_CALLOC memory, so the destructor is called
    // by hand and the block goes back through SONO_FREE.
    for (SonoSound *s : newSounds) {
        s->~SonoSound();
        SONO_FREE(s);
    }
    newSounds.clear();
    // A test that releases a system from Create itself must also take it out of this list, or it
    // is released a second time here.
    for (HSonoSystem system : systems)
        EXPECT_EQ(SonoSystemRelease(system), SONO_RESULT_OK);
    systems.clear();
    SonoOsSetClock(nullptr);
    SonoGetGlobals()->notify = nullptr;
    EXPECT_EQ(SonoGetGlobals()->initialisedSystems, 0);
    EXPECT_EQ(SonoGetGlobals()->memory->bytesInUse[0], bytesAtStart);
}

HSonoSystem SonoTest::Create() {
    HSonoSystem system = nullptr;
    EXPECT_EQ(SonoSystemCreate(&system), SONO_RESULT_OK);
    if (system)
        systems.push_back(system);
    return system;
}

SonoSound *SonoTest::NewSound(int32_t format, int32_t channels, float rate, uint32_t length) {
    void *memory = SONO_CALLOC(sizeof(SonoSound));
    EXPECT_NE(memory, nullptr);
    auto *sound = new (memory) SonoSound();
    sound->format = format;
    sound->channels = channels;
    sound->defaultFrequency = rate;
    sound->length = length;
    newSounds.push_back(sound);
    return sound;
}

void SonoTest::SetMicroseconds(uint64_t now) {
    s_now = now;
}

std::vector<int16_t> SonoTestReadWrittenSamples(const std::string &path) {
    std::vector<int16_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t header[68];
    if (std::fread(header, 1, sizeof(header), f) == sizeof(header)) {
        const uint32_t bytes = uint32_t(header[64]) | uint32_t(header[65]) << 8 | uint32_t(header[66]) << 16 |
                               uint32_t(header[67]) << 24;
        // Sized from the header first, then cut to what fread delivered: a header promising 2000
        // bytes with only 1200 present yields 600 samples, not 1000 with a silent tail.
        out.resize(bytes / 2);
        out.resize(std::fread(out.data(), 2, out.size(), f));
    }
    std::fclose(f);
    return out;
}

int32_t SonoTestSettled(SonoSound *sound) {
    int32_t state = SONO_OPENSTATE_LOADING;
    // A failing GetOpenState also ends the loop. There is no time limit, so a sound that stays in
    // loading or seeking blocks the test.
    while (sound->GetOpenState(&state, nullptr, nullptr) == SONO_RESULT_OK &&
           (state == SONO_OPENSTATE_LOADING || state == SONO_OPENSTATE_SEEKING))
        std::this_thread::yield();
    return state;
}

std::vector<SonoTestOffered> SonoTestOfferedOutputs(SonoSystem *system) {
    std::vector<SonoTestOffered> out;
    if (system->SetUpPlugins() != SONO_RESULT_OK)
        return out;
    int32_t count = 0;
    system->pluginFactory->GetNumOutputs(&count);
    for (int32_t i = 0; i < count; ++i) {
        SonoOutputDescription *d = nullptr;
        if (system->pluginFactory->GetOutput(i, &d) == SONO_RESULT_OK)
            out.push_back({d->name, d->outputType});
    }
    return out;
}

std::vector<int16_t> SonoTestRampPcm() {
    std::vector<int16_t> pcm(1000);
    // Runs from -9000 to 999 * 37 - 9000 = 27963, so no value wraps in 16 bits.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(i * 37 - 9000);
    return pcm;
}

SonoResult SonoTestCreatePcmSound(HSonoSystem system, const std::vector<int16_t> &pcm, uint32_t mode,
                                  HSonoSound *sound) {
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    // The length is in bytes: 1000 samples give 2000.
    info.length = uint32_t(pcm.size() * sizeof(int16_t));
    info.channels = 1;
    info.defaultFrequency = 44100;
    info.format = SONO_FORMAT_PCM16;
    return SonoSystemCreateSound(system, reinterpret_cast<const char *>(pcm.data()),
                                 mode | SONO_MODE_OPEN_RAW | SONO_MODE_OPEN_MEMORY, &info, sound);
}
