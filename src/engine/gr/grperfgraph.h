// The performance graph object, for the device that keeps its own.
#pragma once
#include "engine/gr/grint.h"

#include <cstdint>
#include <string>
#include <vector>

class CGrPerfGraph : public GrIdObject {
public:
    CGrPerfGraph() : GrIdObject(DDI_ID_PERF_GRAPH) {}

    std::u16string m_title;
    std::vector<std::u16string> m_seriesNames;
    std::vector<const char16_t *> m_seriesNamePtrs;
    std::vector<uint32_t> m_seriesColors;
    float m_range[2] = {};
    std::vector<std::u16string> m_toggleNames;
    std::vector<const char16_t *> m_toggleNamePtrs;
    uint32_t m_toggles = 0xFFFFFFFF;
    std::vector<float> m_values;
};

// Null when an argument is missing or there are more than 32 toggles. The
// object comes with one reference and no handle.
CGrPerfGraph *IGrPerfGraphCreate(const char16_t *title, uint32_t seriesCount, const char16_t *const *seriesNames,
                                 const uint32_t *seriesColors, const float range[2], uint32_t toggleCount,
                                 const char16_t *const *toggleNames);
void IGrPerfGraphAddValues(CGrPerfGraph *graph, const float *values);
