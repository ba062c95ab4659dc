// The pathing pass of the props bloat: footprints and model outlines turned
// into pathing points, the plane table and the portal pairs.
#pragma once

#include "engine/map/props/prapi.h"

#include <vector>

// The dependency names of a chunk, by index.
class PropsNameList {
public:
    explicit PropsNameList(const char16_t *deps);
    uint32_t Count() const { return uint32_t(m_names.size()); }
    const char16_t *operator[](uint32_t i) const { return m_names[i]; }

private:
    std::vector<const char16_t *> m_names;
};

struct PropsPathing {
    TArray<PropPathPoint> points{10};
    TArray<uint16_t> planes{128};
    TArray<PropPoint> portals{32};
};

// records: the Bloated prop records (the radius fields are written).
bool PropsBuildPathing(uint8_t *records, const uint8_t *end, uint32_t count, const char16_t *deps,
                       MsProgress *progress, PropsPathing *out);
void PropsAnglesToVectors(uint32_t a, uint32_t b, uint32_t c, float up[3], float forward[3]);
float PropsScaleFromCode(uint32_t code);
