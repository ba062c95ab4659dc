// Screen post-processing: the scene is drawn into an off-screen target and
// composed back with bloom, saturation and contrast, tint and distortion,
// each driven by values that move smoothly towards targets and fade in and
// out as a whole. Without support (or switched off) the scene is drawn
// directly and a brightening quad stands in for bloom. Works on the default
// device through the graphics core's public operations.
#pragma once
#include "engine/gr/grdev.h"

#include <cstdint>

inline constexpr uint32_t POSTPROC_PASS_BLOOM = 0x1;
inline constexpr uint32_t POSTPROC_PASS_OVERLAY = 0x2;
inline constexpr uint32_t POSTPROC_PASS_SATURATION = 0x4;
inline constexpr uint32_t POSTPROC_PASS_TINT = 0x8;

inline constexpr uint32_t POSTPROC_TARGETS = 5;  // 0 back buffer, 1-2 quarter size, 3-4 full size

void PostProcInit();
void PostProcShutdown();
bool PostProcIsInitialised();
// Whether the default device can run the chain (off-screen targets, the
// shader level and enough video memory).
bool PostProcIsSupported();
void PostProcUpdate(float seconds);
void PostProcFadeIn(float seconds);
void PostProcFadeOut(float seconds);
void PostProcSetBloom(float amount, bool addSmooth);
void PostProcSetBloomTarget(float amount);
void PostProcSetBloomParams(float a, float b, float rate);
void PostProcSetSaturation(float saturation, float contrast);
void PostProcSetTint(float amount, const uint8_t rgb[3], float factor);
void PostProcSetTintBase(float amount, const uint8_t rgb[3], float factor);
// The tint's base values from colour bytes in blue, green, red order, in
// effect at once unless a running tint animation blends over them (it then
// starts from these with its next update).
void PostProcSetTintNow(float amount, const uint8_t bgr[3], float factor);
void PostProcReset();
void PostProcRenderFrame(uint32_t modelCount, const HGrModel *models, uint32_t overlayCount,
                         const HGrModel *overlayModels, bool clearTarget, uint32_t clearColor);
HGrTexture PostProcGetTarget(uint32_t index);

// What the frame will do and with which values (tests, diagnostics).
struct PostProcValues {
    float fade;
    float bloom;
    float bloomParams[3];
    float phase;
    float saturation[2];  // saturation, contrast
    float tint[2];        // amount, second factor
    float tintColor[3];
    uint32_t groups;    // running animated groups: 1 bloom, 2 bloom parameters, 4 saturation, 8 tint
    uint32_t passMask;  // POSTPROC_PASS_ bits wanted by the values
    bool supported;
};
void PostProcGetValues(PostProcValues *out);
