// The map's water: one large disc centred on the camera at the environment's
// water level, drawn with the best of five techniques the environment asks for
// and the device accepts, from one textured layer up to a two-pass shader with
// reflection, bump perturbation, fresnel ramp and sun highlight.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/environment/env.h"

#include <cstdint>

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrMaterialProgram);

inline constexpr uint32_t WATER_NOISE_LAYERS = 32;
inline constexpr uint32_t WATER_TECHNIQUES = 5;
inline constexpr uint32_t WATER_TECHNIQUE_NONE = 5;  // nothing built yet

// What the environment update hands the water each frame (60 bytes).
struct WaterParams {
    float waterLevel;
    float farDistance;
    float s[ENV_WATER_SCALARS];  // s1-s9 at s[0]-s[8]
    float windX;
    float windY;
    uint8_t waterColor0[4];  // b, g, r, a
    uint8_t waterColor1[4];
};
static_assert(sizeof(WaterParams) == 60);

struct CMapWater {
    uint32_t constantRegisters[4];  // waterAbsorption, waterFresnel, waterPattern, waterSpecularColor
    uint32_t techniqueAllowed[WATER_TECHNIQUES];
    uint8_t lastColor[4];
    float farDistance;
    HGrMaterial m_material[WATER_NOISE_LAYERS];
    HGrModel m_model;
    TArray<char16_t> noiseNames;
    TArray<char16_t> patternName;
    TArray<char16_t> perturbationName;
    HGrMaterialProgram pixelPrograms[2];
    uint32_t m_reflectQuality;
    float height;
    uint32_t m_technique;
    HGrTexture colorTexture;
    HGrTexture m_textureFresnel;
    HGrTexture m_textureNoise[WATER_NOISE_LAYERS];
    HGrTexture m_texturePattern;
    HGrTexture m_texturePerturbation;
    HGrTexture reflectionTarget;
    uint32_t reflectionSize[2];
    HGrTexture m_textureSpecular;
    uint32_t visible;
    HGrMaterialProgram vertexPrograms[2];
};

// Element procedures (envwater.cpp).
CMapWater *WaterCreateDefault();
CMapWater *WaterLoad(uint32_t bytes, const void *data, const char16_t *deps);
void WaterDestroy(CMapWater *water);
void WaterSetReflectQuality(CMapWater *water, uint32_t quality);
void WaterSetPatternTexture(CMapWater *water, const char16_t *name);
void WaterSetPerturbationTexture(CMapWater *water, const char16_t *name);
void WaterSetParams(CMapWater *water, const WaterParams &params);
void WaterReleaseResources(CMapWater *water);
// Whether the target changed.
bool WaterUpdateReflectionTarget(CMapWater *water);
void WaterBuildModel(CMapWater *water);
float WaterGetHeight(const CMapWater *water);
void WaterRender(CMapWater *water, TArray<HGrModel> *list);

// Per frame (envwaterupd.cpp).
void WaterUpdate(CMapWater *water, float seconds, const MathVec3 &focusPoint, const MathVec3 &sunDirection,
                 const uint8_t lightColor[3], const WaterParams &params, uint32_t *reflectsOut);
void WaterRenderReflection(CMapWater *water, const HGrModel *models, uint32_t count);
void WaterResetClocks();  // wave phases, scrolls and noise phase back to 0 (tests)
