// Stand-ins for what a character's triggers and queue call of parts not
// built yet: footprints and projectiles. Each records its call, so tests can
// check what the view asks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "engine/map/mapapi.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HSound);
struct AvProjectile;

// Footprints: kind 0-3 (0 and 1 one half of the art, 1 and 3 mirrored).
void AvFootprintAdd(const MapPoint &point, const float foot[3], const float facing[2], float scale, uint32_t kind);

// Projectiles: null when none flies (the stand-in answers null once a test
// asks it to).
AvProjectile *ProjectileCreate(const char16_t *path, const float start[3], const float end[3], float seconds,
                               uint32_t flags);
void ProjectileSetStreak(AvProjectile *projectile, uint32_t streakClass);

std::vector<std::string> AvNbQueueRecords();
void AvNbQueueReset();
void AvNbQueueSetProjectileRefused(bool refused);
