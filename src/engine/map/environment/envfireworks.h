// Fireworks shows: random events (flashes and rockets bursting into rings or
// spheres of sparks) feed four rows of camera-facing spark quads, drawn as one
// model; the one spark that wants the light drives a directional light.
#pragma once
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grdyn.h"
#include "engine/map/environment/env.h"

#include <cstdint>

HANDLE_DECLARE(HSound);

inline constexpr uint32_t FIREWORKS_ROWS = 4;
inline constexpr uint32_t FIREWORKS_EVENT_KINDS = 3;
inline constexpr uint32_t FIREWORKS_MAX_LIVE_EVENTS = 19;
// Position, diffuse colour, one texture-coordinate set.
inline constexpr uint32_t FIREWORKS_VERTEX_FVF = 0x109;
inline constexpr uint32_t FIREWORKS_PALETTE_SIZE = 6;

struct FireworkParticle {
    MathVec3 position;
    MathVec3 velocity;
    MathVec3 acceleration;
    float age;  // seconds
    float lifetime;
    float startSize;
    float endSize;
    uint8_t color[4];  // b, g, r, a
    uint32_t lightFlag;
    float fadeIn;  // fractions of the lifetime
    float hold;
};

// The vertex layout of FIREWORKS_VERTEX_FVF.
struct FireworkVertex {
    float position[3];
    uint32_t color;  // ARGB
    float uv[2];
};

struct CEnvFireworks;

// An event of a show. Creating one counts it in the process-wide live-event
// counter; destroying it unlinks it and uncounts it.
class CFireworkEvent {
public:
    explicit CFireworkEvent(CEnvFireworks *show);
    virtual ~CFireworkEvent();
    CFireworkEvent(const CFireworkEvent &) = delete;
    CFireworkEvent &operator=(const CFireworkEvent &) = delete;

    // Whether the event stays alive.
    virtual bool Update(float seconds) = 0;

    CEnvFireworks *m_show;
    TLink m_link;
};

class CFireworkFlash final : public CFireworkEvent {
public:
    using CFireworkEvent::CFireworkEvent;
    bool Update(float seconds) override;
};

// A rocket rising from the ground below its burst point, leaving trail sparks.
class CFireworkRocket : public CFireworkEvent {
public:
    explicit CFireworkRocket(CEnvFireworks *show);

    MathVec3 m_start;
    MathVec3 m_end;
    float m_age = 0;
    float m_trailTimer = 0;

protected:
    // Moves the rocket and drops its trail; true when it is time to burst.
    bool Rise(float seconds);
};

class CFireworkRingRocket final : public CFireworkRocket {
public:
    using CFireworkRocket::CFireworkRocket;
    bool Update(float seconds) override;
};

class CFireworkSphereRocket final : public CFireworkRocket {
public:
    using CFireworkRocket::CFireworkRocket;
    bool Update(float seconds) override;
};

struct FireworkEventKind {
    float a;
    float b;
    CFireworkEvent *(*create)(CEnvFireworks *show);
};
extern const FireworkEventKind FireworkEventTable[FIREWORKS_EVENT_KINDS];
extern const uint32_t FireworkPalettes[2][FIREWORKS_PALETTE_SIZE];

struct CEnvFireworks {
    CEnvFireworks();
    CEnvFireworks(const CEnvFireworks &) = delete;
    CEnvFireworks &operator=(const CEnvFireworks &) = delete;

    HGrDynaset rowSets[FIREWORKS_ROWS] = {};
    TList<CFireworkEvent> events;
    HGrLight light = nullptr;
    uint32_t lightActive = 0;
    HGrModel model = nullptr;
    float eventTimers[FIREWORKS_EVENT_KINDS] = {};  // 0: every kind fires on the first update
    TArray<FireworkParticle> rows[FIREWORKS_ROWS];
    HSound sound = nullptr;
    uint32_t kind = 0;  // palette
};

void FireworksUpdate(CEnvFireworks *show, float seconds, const MathVec3 &focusPoint, const MathVec3 &viewDirection);
// Appends a copy; the copy takes the light when it wants it and no spark has it.
void FireworksConstruct(CEnvFireworks *show, const char16_t *file1, const char16_t *file2, const char16_t *file3,
                        const char16_t *file4, const char16_t *soundFile, uint32_t kind);
bool FireworkFlashUpdate(CEnvFireworks *show);
void FireworksAddParticle(CEnvFireworks *show, uint32_t row, const FireworkParticle &particle, bool wantsLight);
// Ages and moves the sparks, dropping expired ones, and grows the box by the
// positions of those left.
void FireworksUpdateParticles(CEnvFireworks *show, float seconds, MathVec3 *boundsMin, MathVec3 *boundsMax);
// Refills the row sets with the sparks' quads facing viewDirection and sets
// the light from its spark; the box grows by every quad's corners.
void FireworksWriteRows(CEnvFireworks *show, const MathVec3 &viewDirection, MathVec3 *boundsMin,
                        MathVec3 *boundsMax);
// Not unit length: each component in about [-1, 1]; (0, 0, -1) when too short.
MathVec3 FireworkRandomDirection();
MathVec3 FireworkRandomSkyPoint();
// Event objects in existence, over every show.
uint32_t FireworksGetLiveEventCount();
