// Timed ground decals: map overlays that fade in, scale, fade out and go
// away as they age, by class.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HMapOverlay);
HANDLE_DECLARE(HGrTexture);

inline constexpr uint32_t AV_DECAL_CLASSES = 2;
inline constexpr uint32_t AV_DECAL_WAITING = 0x1;
inline constexpr uint32_t AV_DECAL_FADING_IN = 0x2;
inline constexpr uint32_t AV_DECAL_FADING_OUT = 0x4;
inline constexpr uint32_t AV_DECAL_SCALING = 0x8;

struct AvDecal {
    uint32_t decalClass;
    HMapOverlay overlay;
    float age;
    uint32_t flags;
};

// Takes over the overlay (closed when the decal goes) and starts it at age
// 0: coloured by its class, transparent while a fade-in is ahead, hidden
// while it waits to be shown.
void AvDecalAdd(uint32_t decalClass, HMapOverlay overlay);
void AvDecalUpdate(float seconds);
void AvDecalClear();
void AvDecalLoadTextures();
// The class's texture, or null (borrowed).
HGrTexture AvDecalGetClassTexture(uint32_t decalClass);

uint32_t AvDecalGetCount();
const AvDecal *AvDecalGet(uint32_t index);
