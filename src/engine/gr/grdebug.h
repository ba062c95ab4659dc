// Debug materials: in debug modes 2 to 5 a device draws with a set of
// flat-coloured replacement materials, one per category of material; modes
// 2 and 3 also clear every frame's colour to a fixed dark blue. Mode 1 shows
// the driver's performance overlay and keeps no set.
#pragma once
#include "engine/gr/grint.h"

#include <cstdint>

class CIGrMaterial;

struct GrDebugEntry {
    CIGrMaterial *m_material;
    uint32_t textureSetId;
    uint32_t shaderId;
    uint32_t shaderWord;
    uint32_t flags;
};

// Held by the device like its other objects (no driver id of its own).
class CGrDebugMaterialSet : public GrIdObject {
public:
    ~CGrDebugMaterialSet() override;

    uint32_t m_forcedClear = 0;
    uint32_t m_entryCount = 0;  // 2, or 6 in mode 5
    GrDebugEntry m_entries[6] = {};
};

// A set with one reference for the caller, or null for modes 0 and 1. Every
// mode also queues the overlay's show (mode 1) or hide to the device.
CGrDebugMaterialSet *GrDebugCreate(uint32_t deviceIndex, uint32_t mode);
// With a forced clear: the colour target is cleared too, to 0x00000080.
void GrDebugAdjustClear(const CGrDebugMaterialSet *set, uint32_t *flags, uint32_t *color);
// Overwrites a material's binding with its replacement's.
void GrDebugSubstitute(const CGrDebugMaterialSet *set, uint32_t *shaderId, uint32_t *shaderWord,
                       uint32_t *textureSetId, uint32_t *flags);
