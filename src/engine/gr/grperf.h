// Performance counters over periods, and performance graphs whose values
// the driver draws in its overlay.
#pragma once
#include "base/rtl/rtlhandle.h"

#include <cstdint>

HANDLE_DECLARE(HGrPerfGraph);

inline constexpr uint32_t GR_COUNTER_RENDER_PASSES = 0;
inline constexpr uint32_t GR_COUNTER_TRANSFORMS = 1;
inline constexpr uint32_t GR_COUNTER_DRAW_CALLS = 2;
inline constexpr uint32_t GR_COUNTER_GLYPH_SHEETS = 3;
inline constexpr uint32_t GR_COUNTER_FRAMES = 4;
inline constexpr uint32_t GR_COUNTER_LIGHTS = 5;
inline constexpr uint32_t GR_COUNTER_MATERIALS = 6;
inline constexpr uint32_t GR_COUNTER_MATERIAL_PASSES = 7;
inline constexpr uint32_t GR_COUNTER_MODELS = 8;
inline constexpr uint32_t GR_COUNTER_EFFECT_ELEMENTS = 9;
inline constexpr uint32_t GR_COUNTER_SUBMODELS = 10;
inline constexpr uint32_t GR_COUNTER_SUBMODELS_QUEUED = 11;
inline constexpr uint32_t GR_COUNTER_TRIANGLES = 12;
inline constexpr uint32_t GR_COUNTER_VERTICES = 13;
inline constexpr uint32_t GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14;
inline constexpr uint32_t GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15;
inline constexpr uint32_t GR_COUNTER_VIDMEM_RESOURCES = 16;
inline constexpr uint32_t GR_COUNTER_VIDMEM_TOTAL = 17;
inline constexpr uint32_t GR_COUNTERS = 18;
inline constexpr uint32_t GR_PERIODS = 5;

// Period 0 average per frame, 1 current frame, 2 last frame, 3 total over
// about the last second, 4 total up to the last end of frame.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);
// The driver's additions (only the counters it owns).
void GrPerfAddCounter(uint32_t counter, uint32_t amount);
// The core's own modules add directly.
void GrPerfAdd(uint32_t counter, uint32_t amount);
void GrPerfEndFrame();
// Forgets every count and snapshot (start-up and test fixtures).
void GrPerfReset();
// Millisecond time source of the snapshots (tests inject one).
void GrPerfSetClock(uint32_t (*clock)());
void GrPerfTraceBlt(const char *file, int line, const char *label, uint32_t sourceFormat,
                    uint32_t destFormat, uint32_t flags);

HGrPerfGraph GrPerfGraphCreate(const char16_t *title, uint32_t seriesCount, const char16_t *const *seriesNames,
                               const uint32_t *seriesColors, const float range[2], uint32_t toggleCount,
                               const char16_t *const *toggleNames);
void GrPerfGraphDestroy(HGrPerfGraph graph);
void GrPerfGraphAddValues(HGrPerfGraph graph, const float *values);

struct GrPerfGraphInfo {
    const char16_t *title;
    uint32_t seriesCount;
    const char16_t *const *seriesNames;
    const uint32_t *seriesColors;
    float range[2];
    uint32_t toggleCount;
    const char16_t *const *toggleNames;
    uint32_t toggles;
};
// Callback of the driver: zero series and toggles for an id no longer live.
void GrPerfGraphQuery(uint32_t graphId, GrPerfGraphInfo *info);
void GrPerfGraphSetToggles(uint32_t graphId, uint32_t toggles);
