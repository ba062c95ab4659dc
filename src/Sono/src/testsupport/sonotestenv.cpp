#include "Sono/src/testsupport/sonotestenv.h"

#include <atomic>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"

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
