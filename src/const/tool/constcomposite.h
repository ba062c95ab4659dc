// Layout constants of composite character textures: which entries of the
// shared list build each profession, sex, blit id and component, the slot of
// each component type and the size and format of each blit id.
#pragma once
#include <cstdint>

#include "engine/model/mdlgeom.h"

inline constexpr uint32_t COMPOSITE_COMPONENTS = 8;
inline constexpr uint32_t COMPOSITE_COMPONENT_TYPES = 20;

struct ConstCompositeEntry {
    uint32_t fileId;
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
};

struct ConstCompositeSize {
    uint32_t width;
    uint32_t height;
};

const ConstCompositeEntry *ConstCompositeGetEntries(uint32_t profession, uint32_t sex, uint32_t blitId,
                                                    uint32_t component, uint32_t *count);
uint32_t ConstCompositeGetComponentSlot(uint32_t type);
ConstCompositeSize ConstCompositeGetBlitSize(uint32_t blitId);
uint32_t ConstCompositeGetBlitFormat(uint32_t blitId);
