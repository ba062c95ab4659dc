// Temporary definitions of the environment and water calls the map's frame
// makes, until the environment modules land (deleted at merge).
#include "engine/map/maptemp_env.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"

#include <cstdio>
#include <cstring>

namespace {
// The answers given by the getters below. Tests change them through MapTempEnvGet.
MapTempEnv s_env;
std::vector<std::string> s_calls;
// Not part of MapTempEnv, so MapTempEnvReset leaves it as it is.
float s_fogScale = 1.0f;

// Copies the text, so callers may pass a local buffer.
void Call(const char *text) {
    s_calls.emplace_back(text);
}
}  // namespace

// Returns the live object: a write through the reference changes the answers until the next reset.
MapTempEnv &MapTempEnvGet() {
    return s_env;
}

// Returns a copy, which later calls do not change.
std::vector<std::string> MapTempEnvCalls() {
    return s_calls;
}

void MapTempEnvReset() {
    s_env = MapTempEnv{};
    s_calls.clear();
}

void EnvFade(CEnvironment *, uint32_t, uint32_t toTag, float) {
    Call("EnvFade");
    // No environments are kept here, so every fade logs that its target was not found.
    LogMsgA(2, "EnvFade() could not find tagged environment %u", toTag);
}

void EnvFireworksStart(CEnvironment *, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                       const char16_t *, const char16_t *, uint32_t) {
    Call("EnvFireworksStart");
}

void EnvFireworksStop(CEnvironment *) {
    Call("EnvFireworksStop");
}

void EnvRender(CEnvironment *, const MathVec3 &, TArray<HGrModel> *list) {
    Call("EnvRender");
    // The call is recorded even without a sky model, but a null model is not put in the list.
    if (s_env.skyModel)
        list->Add(s_env.skyModel);
}

uint32_t EnvGetWaterType(const CEnvironment *) {
    return 0;
}

uint32_t EnvGetWaterFlags(const CEnvironment *) {
    return s_env.waterFlags;
}

void EnvGetFogColor(const CEnvironment *, uint8_t out[3]) {
    memcpy(out, s_env.fogColor, 3);
}

void EnvGetLightColors(const CEnvironment *, EnvLightColors *out) {
    *out = EnvLightColors{{0x40, 0x40, 0x40, 0}, 0.5f, {0xFF, 0xFF, 0xFF, 0}, 1.0f, 0.8f};
}

// Gives the same colours as the current kind.
void EnvGetGlobalLightColors(const CEnvironment *env, EnvLightColors *out) {
    EnvGetLightColors(env, out);
}

const MathVec3 *EnvGetSunDirection(const CEnvironment *) {
    // Points into the shared state, so the pointer stays valid but its value follows later changes
    // and resets.
    return &s_env.sunDirection;
}

float EnvGetWindStrength(const CEnvironment *) {
    return s_env.windStrength;
}

uint32_t EnvGetWaterReflects(const CEnvironment *) {
    return s_env.waterReflects;
}

float EnvGetFarDistance(const CEnvironment *) {
    return s_env.farDistance;
}

void EnvSelectLightZone(CEnvironment *, uint32_t zone) {
    // The name and space take 19 characters, a 32-bit number up to 10 and the terminator 1: 30 of
    // the 32 bytes.
    char text[32];
    snprintf(text, sizeof text, "EnvSelectLightZone %u", zone);
    Call(text);
}

void EnvSetFogScale(float scale) {
    s_fogScale = scale;
}

float EnvGetFogScale() {
    return s_fogScale;
}

void EnvUpdate(CEnvironment *, CMapWater *, float, const MathVec3 &, const MathVec3 &) {
    Call("EnvUpdate");
}

float WaterGetHeight(const CMapWater *) {
    return s_env.waterHeight;
}

void WaterRender(CMapWater *, TArray<HGrModel> *) {
    Call("WaterRender");
}

void WaterRenderReflection(CMapWater *, const HGrModel *, uint32_t count) {
    // The longest text needs 22 + 10 + 1 = 33 bytes.
    char text[48];
    snprintf(text, sizeof text, "WaterRenderReflection %u", count);
    Call(text);
}
