// Directional and omni lights in light zones. A drawn model is lit by the
// lights of its zones that may reach its bound; each chosen light holds one
// of the 32 driver light slots, and the driver is sent a light's parameters
// once per slot assignment.
#pragma once
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/partition.h"

#include <cstdint>

HANDLE_DECLARE(HGrLight);
HANDLE_DECLARE(HGrLightZone);

inline constexpr uint32_t GR_LIGHTTYPES = 2;
inline constexpr uint32_t GR_LIGHT_SLOTS = 32;
// Light zone flag: the zone's models never take the default zone's lights.
inline constexpr uint32_t GR_LIGHTZONE_EXCLUSIVE = 0x1;

class CGrLight;

class CGrLightZone : public CHandleObject {
public:
    ~CGrLightZone() override;

    uint32_t m_flags = 0;
    CGrLight *m_head = nullptr;  // directional lights first, then unranged omni lights
    CGrLight *m_tail = nullptr;
    IPartition *m_partition = nullptr;  // ranged omni lights
    PartitionRect m_rect{};
    uint32_t m_chunkTilesXy = 0;
    CGrLight *m_copies = nullptr;  // lights made by GrLightZoneCopy, owned by the zone
};

class CGrLight : public CHandleObject {
public:
    ~CGrLight() override;
    bool IsOmni() const { return m_type == 1; }

    CGrLightZone *m_zone = nullptr;
    uint32_t m_type = 0;
    float m_color[3] = {};  // blue, green, red
    float m_ambient[3] = {};
    float m_position[3] = {};  // omni: position; directional: unit direction
    float m_near = 0;
    float m_far = 0;
    bool m_enabled = true;
    bool m_inList = false;
    bool m_ownedByZone = false;  // a copy: holds no reference on its zone
    uint32_t m_slot = 0;
    CGrLight *m_prev = nullptr;
    CGrLight *m_next = nullptr;
    CGrLight *m_nextCopy = nullptr;
    PartitionEntry m_partEntry;
};

HGrLightZone GrLightZoneCreate(uint32_t flags);
// A null zone names the default zone.
void GrLightZoneSetPartition(HGrLightZone zone, const PartitionRect &rect, uint32_t chunkTilesXy);
CGrLightZone *GrLightZoneSetCurrent(HGrLightZone zone);
void GrLightZoneResetCurrent();
CGrLightZone *GrLightZoneGetCurrent();
CGrLightZone *GrLightZoneGetDefault();
// A new zone (one reference, the caller's) with copies of every light.
CGrLightZone *GrLightZoneCopy(const CGrLightZone *zone);

// color points at an ARGB word; alpha is ignored.
HGrLight GrLightCreateInZone(HGrLightZone zone, int32_t type, const void *color, float intensity);
HGrLight GrLightCreate(int32_t type, const void *color, float intensity);
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
void GrLightSetColor(HGrLight light, const void *color, float intensity);
void GrLightSetAmbient(HGrLight light, const void *color, float intensity);
void GrLightSetDirection(HGrLight light, const float dir[3], bool throughWorld);
void GrLightSetPosition(HGrLight light, const float pos[3], bool throughWorld);
void GrLightSetRange(HGrLight light, float nearDist, float farDist);
CGrLight *GrLightGetObject(HGrLight light);

// Sets the slots of the chosen lights in lightMask and usedMask; false when a
// light found no free slot (the caller then starts a new batch).
bool GrLightSelectForModel(uint32_t deviceIndex, CGrLightZone *modelZone, CGrLightZone *extraZone,
                           const GrBound *bound, bool includeOmni, uint32_t *lightMask, uint32_t *usedMask);
// After every flush: each light is sent again with its next use.
void GrLightReleaseAllSlots();
void GrLightFrameStatsFlush();
// The device's steps: at the end of each pass (after its flush) the slots
// are given back; at the end of each frame the most lights one submodel had
// goes to the lights counter.
void GrLightEndPass();
void GrLightEndFrame();
uint32_t GrLightGetBatchWord();
// The ambient colour of a draw batch (ARGB, alpha 0xFF): the ambient
// colours of the enabled lights in the zone's list (those not filed in its
// partition) of the current zone, else the default zone, added and
// saturated.
uint32_t GrLightGetAmbient();

// Owner of a driver slot, or null (for diagnostics and tests).
const CGrLight *GrLightGetSlotOwner(uint32_t slot);
// Forgets every slot owner and the frame statistic; zones and lights must be gone.
void GrLightSystemReset();
