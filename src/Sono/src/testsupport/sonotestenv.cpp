#include "Sono/src/testsupport/sonotestenv.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "Sono/src/sono_async.h"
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
        out.resize(bytes / 2);
        out.resize(std::fread(out.data(), 2, out.size(), f));
    }
    std::fclose(f);
    return out;
}

int32_t SonoTestSettled(SonoSound *sound) {
    int32_t state = SONO_OPENSTATE_LOADING;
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
