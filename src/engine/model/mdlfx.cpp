// Particle clouds, streaks and lightnings of an instance: the per-frame
// steps that feed the graphics core's effect objects. The bone walk
// (mdlpose.cpp) places their emitters and streak ends.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cstring>

namespace {

// One wind for all models, read by ModelStepClouds at each cloud update.
float s_wind[3] = {0, 0, 0};

// Clouds are stepped in steps of at least this many ticks (5 ms).
constexpr uint32_t CLOUD_STEP_TICKS = 500;
// The shortest cloud step of 500 ticks thus becomes 0.005 seconds.
constexpr float SECONDS_PER_TICK = 0.00001f;

// Streak record fields beyond those the build reads.
constexpr uint32_t STREAK_SYSTEM = 4;
constexpr uint32_t STREAK_FOLLOWS_SEQUENCE = 0x8;

constexpr uint32_t LIGHTNING_TARGET_HEIGHT = 0x1;
// Takes precedence over the height flag: both ends then come whole from the caller's points, and
// the target's height needs no separate replacement.
constexpr uint32_t LIGHTNING_EFFECT_POINTS = 0x2;

// A negative bone selects the slot numbered m_neededTransforms, just after slots 0 to
// m_neededTransforms - 1.
uint32_t BoneSlot(const CModelGeometry *g, int32_t bone) {
    return bone < 0 ? g->m_neededTransforms : uint32_t(bone);
}

const uint8_t *Emitter(const CModelGeometry *g, uint32_t i) {
    return g->m_emitters.data() + size_t(MDL_EMITTER_BYTES) * i;
}
uint32_t EmitterPoint(const CModelGeometry *g, uint32_t i) {
    return MdlRead32(Emitter(g, i) + MDL_EMITTER_AP_OFFSET);
}
const uint8_t *Cloud(const CModelGeometry *g, uint32_t i) {
    return g->m_sClouds + size_t(MDL_CLOUD_BYTES) * i;
}
const uint8_t *Streak(const CModelGeometry *g, uint32_t i) {
    return g->m_streaks + size_t(MDL_STREAK_BYTES) * i;
}

// An action point the file names but the skeleton lacks sits at the
// origin and is inactive.
bool PointActive(const CModel *m, uint32_t ap) {
    return ap < m->m_actionPoints.size() && m->m_actionPoints[ap].active;
}
void PointPosition(const CModel *m, uint32_t ap, float out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = ap < m->m_actionPoints.size() ? m->m_actionPoints[ap].position[k] : 0.0f;
}

// Word 0 of an emitter's state is an integer, its colour track number. Six floats from word 1 on
// hold the vectors of ends A and B.
float *StreakState(CModel *m, uint32_t i, uint32_t word) {
    return reinterpret_cast<float *>(&m->m_streakEmitterStates[size_t(MDL_STREAK_STATE_WORDS) * i + word]);
}

// The order in which the build added each streak emitter to its system.
void StreakRanks(const CModelGeometry *g, uint32_t *ranks) {
    // One counter per system: emitters of systems 0, 1, 0, 0 get ranks 0, 0, 1, 2. The ranks must
    // match the order of the build, because the core knows an emitter only by its system and this
    // number.
    uint32_t next[256] = {};
    for (uint32_t i = 0; i < g->m_streakCount; ++i)
        ranks[i] = next[MdlRead32(Streak(g, i) + STREAK_SYSTEM) & 0xFF]++;
}

uint32_t LightningKind(uint32_t kind) {
    return kind <= 2 ? kind : 0;
}

// Returns the longest lifetime among the model's clouds and, recursively, those of models linked
// to its action points; 0 when there are none. With stop set it also stops the emitters and hides
// the geosets of each model it visits. The links must not form a cycle, since nothing else ends
// the recursion.
float Lifetime(CModel *m, bool stop) {
    float longest = 0;
    if (stop)
        m->m_flags |= MODEL_FLAG_GEOSETS_HIDDEN;
    for (ModelCloud &c : m->m_clouds)
        if (c.cloud)
            longest = std::max(longest, stop ? GrCloudStopEmitters(c.cloud) : GrCloudGetParticleLifetime(c.cloud));
    for (ModelActionPoint &ap : m->m_actionPoints)
        if (ap.links)
            for (CModel *linked : *ap.links)
                longest = std::max(longest, Lifetime(linked, stop));
    return longest;
}

}  // namespace

void ModelSetWind(const float wind[3]) {
    ASSERTMSG(wind, "wind");
    std::memcpy(s_wind, wind, sizeof(s_wind));
}

// Points at the live value, so a later ModelSetWind shows through it.
const float *ModelGetWind() {
    return s_wind;
}

float ModelGetParticleLifetime(HModel model, bool stop) {
    return Lifetime(MODEL_FROM_HANDLE(model), stop);
}

float ModelStopEmitters(CModel *m) {
    return Lifetime(m, true);
}

// Returns false when there is nothing to step, or when a step finds no active emitter and no cloud
// that the core reports as alive. While ticks are still being gathered the answer is true, as
// nothing new is known. With 300 ticks a frame, the first call only gathers and the second steps
// by all 600, or 0.006 seconds.
bool ModelStepClouds(CModel *m, uint32_t ticks) {
    const CModelGeometry *g = m->m_geom;
    if (!g->m_cloudCount || m->m_clouds.size() != g->m_cloudCount)
        return false;
    m->m_cloudStepTime += ticks;
    if (m->m_cloudStepTime < CLOUD_STEP_TICKS)
        return true;
    bool alive = false;
    const float seconds = float(m->m_cloudStepTime) * SECONDS_PER_TICK;
    uint32_t enabled[256];
    for (uint32_t c = 0; c < g->m_cloudCount; ++c) {
        const uint32_t n = std::min<uint32_t>(MdlRead32(Cloud(g, c) + 80), 256);
        std::fill(enabled, enabled + n, 0u);
        for (uint32_t i = 0; i < g->m_emitterCount; ++i) {
            // The flags are indexed by the emitter's rank within its cloud, not by its index in
            // the geometry. Ranks that no emitter claims stay off.
            if (g->m_emitterCloud[i] != c || g->m_emitterRank[i] >= n)
                continue;
            const bool active = m->m_clouds[c].active && PointActive(m, EmitterPoint(g, i));
            enabled[g->m_emitterRank[i]] = active;
            // An active emitter counts as alive even if the core reports nothing for its cloud
            // yet.
            alive |= active;
        }
        // The core's step reads no wind from its context: the wind reaches
        // the particles through the cloud's own force.
        if (GrCloudUpdate(m->m_clouds[c].cloud, seconds, s_wind, n, enabled))
            alive = true;
    }
    m->m_cloudStepTime = 0;
    return alive;
}

// Moves each emitter's two ends from bone space to world space, passes them to the core with its
// colour, and refreshes the bounds of the systems at the end.
void ModelStepStreaks(CModel *m, uint32_t ticks) {
    const CModelGeometry *g = m->m_geom;
    if (!g->m_streakSystemCount || m->m_streaks.size() != g->m_streakSystemCount || !m->m_grModel)
        return;
    const float seconds = float(ticks) * SECONDS_PER_TICK;
    uint32_t ranks[256];
    StreakRanks(g, ranks);
    const float k = float(m->m_appliedOpacity) / 255.0f;
    for (uint32_t i = 0; i < g->m_streakCount; ++i) {
        const uint8_t *r = Streak(g, i);
        const uint32_t system = MdlRead32(r + STREAK_SYSTEM);
        const uint8_t *sys = g->m_streakSystems + size_t(MDL_STREAK_SYSTEM_BYTES) * system;
        HGrStreak streak = m->m_streaks[system];
        // Pushed for each emitter, because its system's bone transform replaces the current one;
        // the pop below must stay paired with it.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelLoadTransform(m->m_grModel, BoneSlot(g, MdlReadI32(sys + 8)));
        float ends[2][3], v[2][3];
        PointPosition(m, MdlRead32(r + MDL_STREAK_AP_A_OFFSET), ends[0]);
        PointPosition(m, MdlRead32(r + MDL_STREAK_AP_B_OFFSET), ends[1]);
        // The transform calls work in place, so they get a copy. Transforming the stored state
        // itself would apply the bone again on every frame.
        std::memcpy(v, StreakState(m, i, 1), sizeof(v));
        GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, ends);
        GrTransformVectors(GR_TRANSFORM_WORLD, true, 2, v);
        // The offset moves the drops of end A, the direction those of end B.
        GrStreakUpdateEmitter(streak, ranks[i], seconds, ends[0], v[0], ends[1], v[1]);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        const uint32_t row = m->m_streakEmitterStates[size_t(MDL_STREAK_STATE_WORDS) * i];
        // Track numbers count from 1 and 0 means no track, so row 3 reads m_colourTracks[2]. A row
        // past the skeleton's tracks leaves the colour alone.
        if (row && row <= m->m_skel->m_colourTracks.size()) {
            // Masking the top bit keeps the clock from turning negative in the signed time.
            const int32_t t = (r[0] & STREAK_FOLLOWS_SEQUENCE) ? int32_t(m->m_play.time)
                                                                : int32_t(ModelGetClock() & 0x7FFFFFFF);
            uint8_t rgba[4];
            ModelColorKeyValue(m->m_skel->m_colourTracks[row - 1], t, k, rgba);
            // Packs alpha into the top byte, then red, green and blue: {0x10, 0x20, 0x30, 0xff}
            // becomes 0xff102030.
            GrStreakSetEmitterColor(streak, ranks[i],
                                    uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2]);
        }
    }
    // Several emitters can share a system, so bounds are updated once per system after all of them
    // have moved.
    for (HGrStreak s : m->m_streaks)
        GrStreakUpdateBounds(s);
}

void ModelStepLightnings(CModel *m, uint32_t ticks) {
    const CModelGeometry *g = m->m_geom;
    if (!g->m_lightningSystemCount || !(m->m_flags & MODEL_FLAG_HAS_GEOMETRY))
        return;
    const float seconds = float(ticks) * SECONDS_PER_TICK;
    // The caller's points, in model space.
    float points[2][3];
    for (int k = 0; k < 3; ++k) {
        points[0][k] = m->m_effectParams[1][k];
        points[1][k] = m->m_effectParams[2][k];
    }
    GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, points);
    // These run on across systems, because the records of all systems lie in one row. If system 0
    // has two sources, those of system 1 start at record 2, so no system may be skipped without
    // advancing both.
    uint32_t sourceAt = 0, targetAt = 0;
    for (uint32_t i = 0; i < g->m_lightningSystemCount; ++i) {
        ASSERTMSG(i < m->m_iLightnings.size() && m->m_iLightnings[i], "m_iLightnings[i]");
        HGrLightning l = m->m_iLightnings[i];
        const uint8_t *sys = g->m_lightningSystems + size_t(MDL_LIGHTNING_SYSTEM_BYTES) * i;
        const uint32_t flags = MdlRead32(sys);
        uint32_t sourceMask = 0, targetMask = 0;
        const uint32_t sources = MdlRead32(sys + 40), targets = MdlRead32(sys + 44);
        for (uint32_t j = 0; j < sources; ++j, ++sourceAt) {
            const uint8_t *s = g->m_lightningSources + size_t(MDL_LIGHTNING_SOURCE_BYTES) * sourceAt;
            const uint32_t ap = MdlRead32(s);
            float at[3];
            if (flags & LIGHTNING_EFFECT_POINTS)
                std::memcpy(at, points[0], sizeof(at));
            else
                PointPosition(m, ap, at);
            // The masks have 32 bits, so an end from 32 on is placed but never marked active.
            // Activity comes from the action point even when the position comes from the caller.
            if (PointActive(m, ap) && j < 32)
                sourceMask |= 1u << j;
            GrLightningSetSource(l, j, LightningKind(MdlRead32(s + 4)), MdlReadF32(s + 8),
                                 GrRange{MdlReadF32(s + 12), MdlReadF32(s + 16)}, at, MdlRead32(s + 20));
        }
        for (uint32_t j = 0; j < targets; ++j, ++targetAt) {
            const uint8_t *t = g->m_lightningTargets + size_t(MDL_LIGHTNING_TARGET_BYTES) * targetAt;
            const uint32_t ap = MdlRead32(t);
            float at[3];
            if (flags & LIGHTNING_EFFECT_POINTS) {
                std::memcpy(at, points[1], sizeof(at));
            } else {
                PointPosition(m, ap, at);
                // Only the height is taken from the caller's second point; x and y stay with the
                // action point.
                if (flags & LIGHTNING_TARGET_HEIGHT)
                    at[2] = points[1][2];
            }
            if (PointActive(m, ap) && j < 32)
                targetMask |= 1u << j;
            GrLightningSetTarget(l, j, LightningKind(MdlRead32(t + 4)), GrRange{MdlReadF32(t + 8), MdlReadF32(t + 12)},
                                 at);
        }
        // Runs after every end of this system has been placed, with the masks telling which ends
        // are active.
        GrLightningUpdate(l, seconds, sourceMask, targetMask);
    }
}
