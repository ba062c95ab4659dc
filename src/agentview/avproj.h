// Projectiles: arrows, thrown weapons and spell missiles drawn flying from a
// start to an end point in a given time along a ballistic arc that clears
// the terrain between them, turned along their velocity, optionally trailing
// a streak, with the model's impact sound on landing. Purely visual: the
// game's rules decide hits elsewhere. Heights grow downwards.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllist.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrModel);

// The model faces backwards along its path.
inline constexpr uint32_t PROJECTILE_FLAG_BACKWARDS = 0x1;
inline constexpr float PROJECTILE_GRAVITY = 720.0f;
inline constexpr float PROJECTILE_GRAVITY_MAX = 7200.0f;
inline constexpr float PROJECTILE_VZ_MAX = 5000.0f;
inline constexpr float PROJECTILE_DISTANCE_MIN = 12.0f;
inline constexpr float PROJECTILE_DISTANCE_MAX = 5000.0f;
// Shorter flights keep the plain arc.
inline constexpr float PROJECTILE_ARC_SECONDS_MIN = 0.25f;
// A landing later than this is silent.
inline constexpr float PROJECTILE_LATE_SECONDS = 1.0f;
inline constexpr uint32_t PROJECTILE_SEQUENCE = 0xF60D3909;
inline constexpr uint32_t PROJECTILE_SEQUENCE_FLAGS = 6;
inline constexpr uint32_t PROJECTILE_MODEL_FLAGS = 2;
// Sound key index of the model's impact.
inline constexpr uint32_t PROJECTILE_IMPACT_SOUND = 0;

// Position at t: (start x + vx t, start y + vy t, start z + t (g t + vz)).
struct AvProjectile {
    HModel model = nullptr;
    float start[3] = {};
    float end[3] = {};
    float seconds = 0;  // flight time
    float velocity[2] = {};
    float vz = 0;
    float gravity = 0;
    uint32_t flags = 0;
    float elapsed = 0;
    uint32_t streakClass = 0;  // 0: none
    // Where the last update put the model.
    float position[3] = {};
    float forward[3] = {};
    float up[3] = {};
    TLink link;
};

// Null for a flight time of 0 (or not a number), a model file still loading,
// a point at infinity, a horizontal distance outside 12-5000 units, or no
// arc that clears the terrain.
AvProjectile *ProjectileCreate(const char16_t *path, const float start[3], const float end[3], float seconds,
                               uint32_t flags);
void ProjectileSetStreak(AvProjectile *projectile, uint32_t streakClass);
// Moves every projectile on; landed ones play their impact and go.
void ProjectileUpdateAll(float seconds, TArray<HGrModel> *models);
void ProjectileShutdown();

void ProjectileGetPosition(const AvProjectile *projectile, float t, float out[3]);
// Projectiles in flight, oldest first.
uint32_t ProjectileGetCount();
AvProjectile *ProjectileGetFirst();
AvProjectile *ProjectileGetNext(const AvProjectile *projectile);
