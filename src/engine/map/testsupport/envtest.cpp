/*
 * Puts fog scale, wind clock and post-processing back to a known state before each test, and
 * gathers log output in a queue that lives from SetUp to TearDown.
 */
#include "engine/map/testsupport/envtest.h"

#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/services/postproc/postproc.h"

#include <cstring>
#include <utility>

void EnvTest::SetUp() {
    GrDeviceTest::SetUp();
    EnvSetFogScale(1.0f);
    EnvResetWindClock();
    PostProcReset();
    m_log = LogQueueCreate(0);
}

void EnvTest::TearDown() {
    LogQueueDestroy(m_log);
    // A test has to destroy what it got from Load before this point, or the names still held keep
    // the count above zero.
    EXPECT_EQ(EnvFileTableCount(), 0u);
    EnvSetFogScale(1.0f);
    GrDeviceTest::TearDown();
}

CEnvironment *EnvTest::Load(EnvTestBuilder build, CMapWater *water, CTerrain *terrain) {
    return EnvTestMake(ENV_TEST_RECT, std::move(build), terrain, water);
}

EnvTest::Fog EnvTest::DeviceFog() const {
    Fog f{};
    GrDeviceGetFog(m_device, &f.color, f.fog, f.haze);
    return f;
}

std::vector<std::string> EnvTest::LogLines() {
    std::vector<std::string> out;
    int severity;
    // Reading uses the lines up. Severity 2 with the text fog comes out as "2 fog".
    while (const char16_t *line = LogQueueRead(m_log, &severity)) {
        std::string s = std::to_string(severity) + " ";
        for (const char16_t *c = line; *c; ++c)
            s += char(*c);
        out.push_back(s);
    }
    return out;
}
