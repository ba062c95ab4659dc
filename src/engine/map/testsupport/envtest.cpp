#include "engine/map/testsupport/envtest.h"

#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbelem.h"
#include "engine/services/postproc/postproc.h"

#include <cstring>

void EnvTest::SetUp() {
    GrDeviceTest::SetUp();
    MapNbEnvReset();
    EnvSetFogScale(1.0f);
    EnvResetWindClock();
    PostProcReset();
    m_log = LogQueueCreate(0);
}

void EnvTest::TearDown() {
    LogQueueDestroy(m_log);
    EXPECT_EQ(EnvFileTableCount(), 0u);
    MapNbEnvReset();
    EnvSetFogScale(1.0f);
    GrDeviceTest::TearDown();
}

std::vector<uint8_t> EnvTestChunk() {
    std::vector<uint8_t> data(8, 0);
    const uint32_t tag = MAP_NB_CHUNK_TAG | MAP_ELEMENT_ENVIRONMENT;
    memcpy(data.data(), &tag, 4);
    return data;
}

CEnvironment *EnvTest::Load(MapNbEnvBuilder build, CMapWater *water, CTerrain *terrain) {
    MapNbEnvGetSettings().build = std::move(build);
    const std::vector<uint8_t> chunk = EnvTestChunk();
    CEnvironment *env = EnvLoad(ENV_TEST_RECT, uint32_t(chunk.size()), chunk.data(), nullptr, terrain, water);
    MapNbEnvGetSettings().build = nullptr;
    return env;
}

EnvTest::Fog EnvTest::DeviceFog() const {
    Fog f{};
    GrDeviceGetFog(m_device, &f.color, f.fog, f.haze);
    return f;
}

std::vector<std::string> EnvTest::LogLines() {
    std::vector<std::string> out;
    int severity;
    while (const char16_t *line = LogQueueRead(m_log, &severity)) {
        std::string s = std::to_string(severity) + " ";
        for (const char16_t *c = line; *c; ++c)
            s += char(*c);
        out.push_back(s);
    }
    return out;
}
