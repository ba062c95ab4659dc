/*
 * Turns the recent path of a moving edge into a fading triangle ribbon. GrStreakUpdateEmitter ages
 * the samples in an emitter's ring, adds new ones along the curve the edge followed and ends with
 * a head at the edge's present place. For a draw, GetVertexCount, GetIndexCount and OutputVertices
 * must agree on the same cut to what 16-bit indices reach, so no emitter may be updated between
 * them. GrStreakUpdateBounds joins the boxes left by the last updates, so it belongs after them.
 */
#include "engine/gr/grstreak.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr float BOUND_LIMIT = 1e6f;

CIGrStreak *Streak(HGrStreak h) {
    return IGrStreakFromHandle(h);
}

void Grow(GrStreakEmitter *e, const float p[3]) {
    for (int k = 0; k < 3; ++k) {
        e->boxMin[k] = std::min(e->boxMin[k], p[k]);
        e->boxMax[k] = std::max(e->boxMax[k], p[k]);
    }
}

void RemoveOldest(GrStreakEmitter *e) {
    ASSERTMSG(e->dropCount, "m_count");
    e->ringStart = (e->ringStart + 1) % e->ringCapacity;
    --e->dropCount;
}

// Removes drop i (counted from the oldest), keeping the ring order.
void RemoveAt(GrStreakEmitter *e, uint32_t i) {
    if (i == 0) {
        RemoveOldest(e);
        return;
    }
    for (uint32_t j = i; j + 1 < e->dropCount; ++j)
        *GrStreakEmitterDrop(e, j) = *GrStreakEmitterDrop(e, j + 1);
    --e->dropCount;
}

// The returned slot may still hold the values of an older drop, so the caller must fill every
// field.
GrStreakDrop *Append(GrStreakEmitter *e) {
    // A full ring gives up its oldest drop rather than overwrite it.
    if (e->dropCount == e->ringCapacity)
        RemoveOldest(e);
    ++e->dropCount;
    return GrStreakEmitterDrop(e, e->dropCount - 1);
}

// x is the advance of this update, in time or in distance; lifeTime, dropPeriod and the velocities
// use the same unit. The order matters: take off the old head, age the rest, add the samples
// passed on the way, shift the edge history, then append the new head.
void Update(GrStreakEmitter *e, float x, const float a[3], const float va[3], const float b[3], const float vb[3]) {
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        e->boxMax[k] = -inf;
        e->boxMin[k] = inf;
    }
    // Setting both history edges to the present one keeps false motion out of the first curve and
    // makes the first distance step 0.
    if (e->firstUpdate) {
        e->firstUpdate = 0;
        std::memcpy(e->previousEdge[0], a, 12);
        std::memcpy(e->currentEdge[0], a, 12);
        std::memcpy(e->previousEdge[1], b, 12);
        std::memcpy(e->currentEdge[1], b, 12);
    }
    // The head placed by the last update is replaced; a lone drop stays.
    if (e->dropCount > 1)
        --e->dropCount;
    if (e->flags & GR_STREAK_BY_DISTANCE) {
        double d = 0;
        for (int k = 0; k < 3; ++k)
            d += double(a[k] - e->currentEdge[0][k]) * double(a[k] - e->currentEdge[0][k]);
        x = float(std::sqrt(d));
    }
    float rate = x / e->lifeTime;
    for (uint32_t i = 0; i < e->dropCount;) {
        // A drop goes only when this step would also spend its successor, so the ribbon keeps one
        // tail at life 0. With rate 0.5 and lives 0, 0.5 and 1, the first drop goes and the second
        // falls to 0 and stays. i does not advance, as the next drop has moved into its place.
        if (e->dropCount - i >= 2 && rate >= GrStreakEmitterDrop(e, i + 1)->life) {
            RemoveAt(e, i);
            continue;
        }
        GrStreakDrop *d = GrStreakEmitterDrop(e, i);
        d->life = std::max(0.0f, d->life - rate);
        for (int k = 0; k < 3; ++k) {
            d->edgeA[k] += d->velocityA[k] * x;
            d->edgeB[k] += d->velocityB[k] * x;
        }
        Grow(e, d->edgeA);
        Grow(e, d->edgeB);
        ++i;
    }
    e->accumulator += x;
    // A long step places only about one lifetime of samples. Whole periods are taken off so that
    // the spacing keeps its phase: lifeTime 2, dropPeriod 1 and a step of 5 leave 5 - 3 = 2, which
    // makes two drops instead of five.
    if (e->accumulator > e->lifeTime)
        e->accumulator -= e->dropPeriod * float(GrFxRoundUnsigned((e->accumulator - e->lifeTime) / e->dropPeriod));
    // The loop ends with accumulator below dropPeriod, so a later step of 0 does not enter it and
    // x is not 0 where it divides.
    while (e->dropPeriod <= e->accumulator) {
        e->stampTotal += e->dropPeriod;
        e->accumulator -= e->dropPeriod;
        GrStreakDrop *d = Append(e);
        // What is left in accumulator is the way covered since the drop, so s is the drop's place
        // within this step. From an empty accumulator, x 1 and dropPeriod 0.5 give s 0.5 and then
        // 1; with lifeTime 2 the lives are 0.75 and 1.
        float s = (x - e->accumulator) / x;
        GrStreakCurve(d->edgeA, s, e->previousEdge[0], e->currentEdge[0], a);
        GrStreakCurve(d->edgeB, s, e->previousEdge[1], e->currentEdge[1], b);
        std::memcpy(d->velocityA, va, 12);
        std::memcpy(d->velocityB, vb, 12);
        d->life = 1 - e->accumulator / e->lifeTime;
        d->stamp = e->stampTotal;
        // Dropped accumulator steps ago.
        for (int k = 0; k < 3; ++k) {
            d->edgeA[k] += va[k] * e->accumulator;
            d->edgeB[k] += vb[k] * e->accumulator;
        }
    }
    // The history may move on only now, as the curve above reads both old edges.
    std::memcpy(e->previousEdge, e->currentEdge, sizeof(e->previousEdge));
    std::memcpy(e->currentEdge[0], a, 12);
    std::memcpy(e->currentEdge[1], b, 12);
    GrStreakDrop *head = Append(e);
    std::memcpy(head->edgeA, a, 12);
    std::memcpy(head->edgeB, b, 12);
    std::memcpy(head->velocityA, va, 12);
    std::memcpy(head->velocityB, vb, 12);
    head->life = 1;
    head->stamp = e->stampTotal + e->accumulator;
    Grow(e, a);
    Grow(e, b);
}

}  // namespace

GrStreakDrop *GrStreakEmitterDrop(const GrStreakEmitter *emitter, uint32_t i) {
    return &emitter->drops[(emitter->ringStart + i) % emitter->ringCapacity];
}

void GrStreakCurve(float out[3], float t, const float p0[3], const float p1[3], const float p2[3]) {
    // The weights add up to 1. At t = 0.5, h is 0.15625 and they are -0.09375, 0.6875 and 0.40625.
    float h = 0.75f * t * t - 0.25f * t * t * t;
    float w0 = h - t / 2, w1 = 1 - 2 * h, w2 = h + t / 2;
    for (int k = 0; k < 3; ++k)
        out[k] = w0 * p0[k] + w1 * p1[k] + w2 * p2[k];
}

CIGrStreak::CIGrStreak(uint32_t matrixIndex) : CIGrDynaset(matrixIndex) {}

CIGrStreak::~CIGrStreak() {
    for (uint32_t i = 0; i < m_emitters.Count(); ++i) {
        std::free(m_emitters[i]->drops);
        delete m_emitters[i];
    }
}

// Emitters share one budget in index order, so when it runs short the later ones lose their oldest
// drops first. A caller must start from GR_STREAK_MAX_DROPS and walk the emitters from 0 to get
// the same cut as the others.
uint32_t CIGrStreak::DrawnDrops(uint32_t emitter, uint32_t *budget) const {
    uint32_t n = std::min(m_emitters[emitter]->dropCount, *budget);
    *budget -= n;
    return n;
}

uint32_t CIGrStreak::GetIndexCount() const {
    uint32_t budget = GR_STREAK_MAX_DROPS, count = 0;
    for (uint32_t i = 0; i < m_emitters.Count(); ++i) {
        uint32_t n = DrawnDrops(i, &budget);
        // n drops make n - 1 quads of six indices. With n = 0 the unsigned 6 * n - 6 would wrap.
        if (n)
            count += 6 * n - 6;
    }
    return count;
}

uint32_t CIGrStreak::GetVertexCount() const {
    return 2 * std::min(m_totalSegments, GR_STREAK_MAX_DROPS);
}

void CIGrStreak::OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                                uint16_t *indices, const GrMatrix *, const GrFrustum *, uint32_t *transformed,
                                uint32_t pass) {
    ASSERTMSG(vertexCount == GetVertexCount(), "vertexCount == m_totalSegments * 2");
    ASSERTMSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == Vertex::Fvf");
    *transformed = 0;
    auto *pv = static_cast<CloudVertex *>(vertices);
    CloudVertex *pvTerm = pv + vertexCount;
    uint16_t *pi = indices;
    uint16_t *piTerm = indices + indexCount;
    uint32_t budget = GR_STREAK_MAX_DROPS;
    uint32_t c = 0;
    for (uint32_t i = 0; i < m_emitters.Count(); ++i) {
        const GrStreakEmitter *e = m_emitters[i];
        uint32_t n = DrawnDrops(i, &budget);
        if (!n)
            continue;
        uint32_t rgb = e->color & 0x00FFFFFF, alphaByte = e->color >> 24;
        float headStamp = e->stampTotal + e->accumulator;
        for (uint32_t j = e->dropCount - n; j < e->dropCount; ++j) {
            const GrStreakDrop *d = GrStreakEmitterDrop(e, j);
            uint32_t alpha = (e->flags & GR_STREAK_FULL_ALPHA) ? 255 : MathFloorUnsigned(d->life * float(alphaByte));
            uint32_t color = rgb | alpha << 24;
            // The mask clears the bit that each channel would shift into its neighbour: 0x80FF0000
            // becomes 0x407F0000.
            if (pass & GR_FX_PASS_HALF_COLOR)
                color = (color >> 1) & 0x7F7F7F7F;
            // A fixed texture stays with the drops. Otherwise u is 1 at the head and falls by
            // textureScale for each lifetime behind it, so the pattern travels with the head.
            float u = (e->flags & GR_STREAK_TEXTURE_FIXED)
                          ? e->textureScale * (d->stamp / e->lifeTime)
                          : e->textureScale * ((d->stamp - headStamp) / e->lifeTime) + 1;
            *pv++ = {d->edgeA[0], d->edgeA[1], d->edgeA[2], color, u, 0};
            *pv++ = {d->edgeB[0], d->edgeB[1], d->edgeB[2], color, u, 1};
        }
        // c is the first vertex of the quad. Four drops starting at vertex 0 give quads at 0, 2
        // and 4; the extra 2 after the loop steps over the last pair, so the next emitter starts
        // at 8 and no triangle joins two ribbons.
        for (uint32_t k = 0; k + 1 < n; ++k, c += 2) {
            const uint16_t six[6] = {uint16_t(c), uint16_t(c + 2), uint16_t(c + 3),
                                     uint16_t(c), uint16_t(c + 3), uint16_t(c + 1)};
            std::memcpy(pi, six, sizeof(six));
            pi += 6;
        }
        c += 2;
    }
    ASSERTMSG(pv == pvTerm, "pv == pvTerm");
    ASSERTMSG(pi == piTerm, "pi == piTerm");
}

HGrStreak GrStreakCreate(uint32_t matrixIndex) {
    auto *s = new CIGrStreak(matrixIndex);
    ASSERT(PropIsInteractive());
    return HandleFromRec<HGrStreak>(HandleCreate(s, "HGrStreak", HANDLE_KEY_GRGEOMETRY, nullptr, nullptr));
}

CIGrStreak *IGrStreakFromHandle(HGrStreak streak) {
    // The key is for geometry in general, so the cast is what turns away a handle to another kind
    // of dynaset.
    auto *s = dynamic_cast<CIGrStreak *>(GrIdObjectFromHandle(HandleToRec(streak), HANDLE_KEY_GRGEOMETRY, DDI_ID_DYNASET));
    ASSERTMSG(s, "dynamic_cast<CIGrStreak *>(ptr)");
    return s;
}

uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale, uint32_t flags) {
    CIGrStreak *s = Streak(streak);
    ASSERTMSG(period > 0, "period > 0");
    ASSERTMSG(lifeTime > 0, "lifeTime > 0");
    auto *e = new GrStreakEmitter{};
    e->color = 0xFFFFFFFF;
    e->dropPeriod = period;
    ASSERTMSG(e->dropPeriod > 0, "dropPeriod > 0");
    e->firstUpdate = 1;
    e->flags = flags;
    e->lifeTime = lifeTime;
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        e->boxMax[k] = -inf;
        e->boxMin[k] = inf;
    }
    float ratio = lifeTime / period;
    // Testing the ratio first keeps a huge value out of the integer conversion and the ring within
    // GR_STREAK_MAX_DROPS. lifeTime 2 with dropPeriod 0.5 gives 4 + 3 = 7 slots.
    e->ringCapacity = ratio >= float(GR_STREAK_MAX_DROPS - 3) ? GR_STREAK_MAX_DROPS : MathCeilUnsigned(ratio) + 3;
    e->drops = static_cast<GrStreakDrop *>(std::calloc(e->ringCapacity, sizeof(GrStreakDrop)));
    ASSERT(e->drops);
    e->textureScale = textureScale;
    return s->m_emitters.Add(e);
}

void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float step, const float edgeA[3],
                           const float velocityA[3], const float edgeB[3], const float velocityB[3]) {
    CIGrStreak *s = Streak(streak);
    ASSERTMSG(emitter < s->m_emitters.Count(), "emitter < m_emitters.Count()");
    GrStreakEmitter *e = s->m_emitters[emitter];
    // Update both adds and removes drops, so the old count is taken out and the new one put in.
    // GetVertexCount relies on this total being the sum of all dropCount values.
    s->m_totalSegments -= e->dropCount;
    Update(e, step, edgeA, velocityA, edgeB, velocityB);
    s->m_totalSegments += e->dropCount;
}

void GrStreakUpdateBounds(HGrStreak streak) {
    CIGrStreak *s = Streak(streak);
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (uint32_t i = 0; i < s->m_emitters.Count(); ++i) {
        const GrStreakEmitter *e = s->m_emitters[i];
        // An emitter not updated yet has no box (still inverted infinities).
        if (!(e->boxMin[0] <= e->boxMax[0]))
            continue;
        for (int k = 0; k < 3; ++k) {
            lo[k] = any ? std::min(lo[k], e->boxMin[k]) : e->boxMin[k];
            hi[k] = any ? std::max(hi[k], e->boxMax[k]) : e->boxMax[k];
        }
        any = true;
    }
    // With no box to show, or one reaching beyond the limit or to infinity, the streak's bounds
    // are cleared instead of set.
    for (int k = 0; k < 3 && any; ++k)
        any = std::fabs(lo[k]) <= BOUND_LIMIT && std::fabs(hi[k]) <= BOUND_LIMIT;
    if (any)
        GrDynasetSetBounds(s, lo, hi);
    else
        GrDynasetClearBounds(s);
}

void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, uint32_t color) {
    CIGrStreak *s = Streak(streak);
    ASSERTMSG(emitter < s->m_emitters.Count(), "emitter < m_emitters.Count()");
    s->m_emitters[emitter]->color = color;
}
