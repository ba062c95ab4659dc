// Temporary: what the environment and water answer until their modules land
// (deleted with maptemp_env.cpp at merge).
#pragma once

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

#include <cstdint>
#include <string>
#include <vector>

HANDLE_DECLARE(HGrModel);

struct MapTempEnv {
    uint32_t waterReflects = 0;
    uint32_t waterFlags = 0;
    uint8_t fogColor[3] = {0x30, 0x20, 0x10};
    float farDistance = 33941.0f;
    float windStrength = 0.25f;
    float waterHeight = 0;
    MathVec3 sunDirection{0, 0, 1};
    HGrModel skyModel = nullptr;  // what EnvRender appends (the test keeps it)
};
MapTempEnv &MapTempEnvGet();
// "EnvUpdate", "EnvRender", "WaterRender", "WaterRenderReflection <count>",
// "EnvSelectLightZone <zone>" since the last reset.
std::vector<std::string> MapTempEnvCalls();
void MapTempEnvReset();
