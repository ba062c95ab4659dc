// Map flags: up to eight markers the compass window plants on the ground at
// map points. Each flag is a ghost of the flag's model that lives until it
// is removed or placed again.
#pragma once
#include <cstdint>

#include "engine/map/mapapi.h"

inline constexpr uint32_t AV_FLAGS = 8;

// Places (or moves) the flag; while the interface is hidden the old one
// goes and nothing is shown.
void AvFlagPlace(uint32_t flag, const MapPoint &point);
void AvFlagRemove(uint32_t flag);
// The ghost module destroys the ghosts themselves.
void AvFlagShutdown();

// The archive file id of a flag's model.
uint32_t AvFlagGetModelFile(uint32_t flag);
// The flag's ghost, or null (for tests).
struct AvGhost;
AvGhost *AvFlagGetGhost(uint32_t flag);
