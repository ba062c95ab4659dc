// Test fixture of the environment: a recording device (fog and haze land in
// its fog stack), environments made in place by a
// builder, and a check that every shared file name is released at the end.
#pragma once

#include "base/rtl/rtllog.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/environment/env.h"
#include "engine/map/testsupport/envbuild.h"

#include <string>
#include <vector>

inline constexpr MapRect ENV_TEST_RECT{0, 0, 6144, 6144};  // 4 x 4 partition cells

class EnvTest : public GrDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The environment the builder fills, loaded over ENV_TEST_RECT; null when refused.
    CEnvironment *Load(EnvTestBuilder build, CMapWater *water = nullptr, CTerrain *terrain = nullptr);
    // {colour, fog start, fog end, haze start, haze end} on the device.
    struct Fog {
        uint32_t color;
        float fog[2];
        float haze[2];
    };
    Fog DeviceFog() const;
    // The log lines written since SetUp (or the last call).
    std::vector<std::string> LogLines();

private:
    HLogQueue m_log = nullptr;
};
