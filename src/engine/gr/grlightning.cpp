/*
 * Simulates and draws the bolts of a lightning object. GrLightningUpdate drives it: it ages the
 * live bolts, re-jitters them when the flicker timer runs out, then lets each enabled source fire
 * new ones. Drawing is separate and changes no bolt: the vertex and index counts both follow from
 * DrawnBolts, and OutputVertices must fill exactly those counts, so the bolt list must not change
 * between counting and writing. The two sides share m_bolts, whose offset arrays move to
 * spareOffsets when a bolt dies and are taken up again by later bolts.
 */
#include "engine/gr/grlightning.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grmatrix.h"
#include "base/rtl/rtlrand.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float PI_F = 3.14159265358979f;
// Lowest firing period in seconds. It bounds the firing loop of GrLightningUpdate: a one-second
// step at this period makes about 100 bolts, while a period of zero would never let the loop end.
constexpr float MIN_PERIOD = 0.01f;
constexpr uint32_t COLOR_TABLE_MAX = 16;

CIGrLightning *Lightning(HGrLightning h) {
    return IGrLightningFromHandle(h);
}

// Maps a Rand() of 0..32767 to -1..1.
float Signed() {
    return float(double(Rand()) * (2.0 / 32767.0) - 1);
}

float RaisedPeriod(float period) {
    return period > MIN_PERIOD ? period : MIN_PERIOD;
}

// Draws one end of a bolt around position. The ring lies in the xy plane, and only the hemisphere
// uses toOther, the unnormalised vector to the opposite end. An unknown shape leaves out as it
// was.
void GrLightningEndpoint(float out[3], const float position[3], uint32_t shape, const GrRangeStored &range,
              const float toOther[3]) {
    float off[3];
    switch (shape) {
    case GR_LIGHTNING_ENDPOINT_RING: {
        float a = float(Rand()) / 32767.0f * PI_F * 2;
        float r = GrRangeDraw(range);
        off[0] = float(r * std::cos(double(a)));
        off[1] = float(r * std::sin(double(a)));
        off[2] = 0;
        break;
    }
    case GR_LIGHTNING_ENDPOINT_HEMISPHERE:
        GrRangeRandomHemisphere(off, range, toOther);
        break;
    case GR_LIGHTNING_ENDPOINT_SPHERE:
        GrRangeRandomVector(off, range);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'ep.shape'");
        return;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = position[k] + off[k];
}

// Fills the pairs strictly between first and last, midpoints first, the
// left half always before the right.
void GrLightningDisplace(const GrLightningParams &params, GrLightningOffset *o, uint32_t first, uint32_t last) {
    // Recursion handles the left half and the loop goes on with the right, so the depth grows only
    // with the logarithm of the segment count. With 3 segments the range 0..4 sets pair 2, then 1,
    // then 3.
    while (last - first >= 2) {
        uint32_t m = last - first;
        // The amplitude shrinks with the span: for 3 segments it is 4/3 of jitter at the first
        // midpoint and 2/3 at the next two. This gives large bends with finer ones on top.
        float g = float(m) / float(params.numSegments);
        uint32_t mid = first + m / 2;
        float r1 = Signed();
        float r2 = Signed();
        o[mid].x = (o[first].x + o[last].x) * 0.5f + r2 * g * params.jitter;
        o[mid].y = (o[first].y + o[last].y) * 0.5f + r1 * g * params.jitter;
        GrLightningDisplace(params, o, first, mid);
        first = mid;
    }
}

// Redraws the whole shape of a bolt. Both end pairs are zeroed first because the displacement
// averages from them, and this also initialises every entry of a fresh or reused array. Offsets
// are fractions of the bolt length, scaled when the vertices are written.
void GrLightningJitter(const GrLightningParams &params, GrLightningBolt *bolt) {
    uint32_t n = params.numSegments;
    bolt->offsets[0] = {0, 0};
    bolt->offsets[n + 1] = {0, 0};
    GrLightningDisplace(params, bolt->offsets, 0, n + 1);
    bolt->phase = float(Rand()) / 32767.0f;
}

// Fires one bolt from a source to a random target that both the caller's mask and the source's own
// bits allow. Without such a target nothing is added.
void GrLightningGenerateBolt(CIGrLightning *l, uint32_t sourceIndex, uint32_t targetMask) {
    if (!targetMask)
        return;
    const GrLightningSource &src = l->m_sources[sourceIndex];
    uint32_t allowed = targetMask & src.targetBits;
    if (!allowed)
        return;
    // Picks the k-th set bit by clearing the k lowest ones. With allowed 10110 in binary and k of
    // 1, bit 1 is cleared and the lowest bit left is 2, so target 2 is hit.
    uint32_t k = uint32_t(Rand()) % uint32_t(std::popcount(allowed));
    for (; k; --k)
        allowed &= allowed - 1;
    uint32_t targetIndex = uint32_t(std::countr_zero(allowed));
    const GrLightningTarget &dst = l->m_targets[targetIndex];

    GrLightningBolt bolt{};
    bolt.source = sourceIndex;
    bolt.target = targetIndex;
    float d[3], back[3];
    for (int a = 0; a < 3; ++a) {
        d[a] = dst.position[a] - src.position[a];
        back[a] = -d[a];
    }
    GrLightningEndpoint(bolt.end, dst.position, dst.shape, dst.range, back);
    const GrLightningParams &p = l->m_params;
    ASSERTMSG(p.lifetimeMin <= p.lifetimeMax, "range.min <= range.max");
    float spread = p.lifetimeMax - p.lifetimeMin;
    bolt.lifetime = spread == 0 ? p.lifetimeMin : float(double(Rand()) * double(spread) / 32767.0 + p.lifetimeMin);
    GrLightningEndpoint(bolt.start, src.position, src.shape, src.range, d);
    // Arrays can be reused between bolts because they all hold numSegments + 2 entries, and
    // numSegments is fixed at creation. Adding the bolt to m_bolts hands the array over to the
    // list.
    if (l->spareOffsets.Count())
        bolt.offsets = l->spareOffsets.Pop();
    else
        bolt.offsets = new GrLightningOffset[p.numSegments + 2];
    GrLightningJitter(p, &bolt);
    l->m_bolts.Add(bolt);
}

// Ages each bolt once, drops the expired ones and refits the bounds to the ends of the rest. With
// no bolt left the former bounds stay, since lo and hi would still be infinite.
void AgeBolts(CIGrLightning *l, float dt) {
    const float inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    TArray<GrLightningBolt> &bolts = l->m_bolts;
    for (uint32_t i = 0; i < bolts.Count();) {
        GrLightningBolt &b = bolts[i];
        b.age += dt;
        if (b.lifetime < b.age) {
            // The offsets must be saved before the last bolt overwrites this slot. Removal by
            // moving the last bolt does not keep the list order.
            l->spareOffsets.Add(b.offsets);
            b = bolts[bolts.Count() - 1];
            bolts.Reduce(bolts.Count() - 1);
            continue;  // the moved bolt is aged in this pass
        }
        ASSERTMSG(b.start[0] != (float)HUGE_VAL, "position.x != (float)HUGE_VAL");
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min({lo[k], b.start[k], b.end[k]});
            hi[k] = std::max({hi[k], b.start[k], b.end[k]});
        }
        ++i;
    }
    if (bolts.Count())
        GrDynasetSetBounds(l, lo, hi);
}

}  // namespace

// The timer reads params and not m_params, which is declared after it and is not yet set at this
// point. The single white entry keeps the colour table from being empty, as OutputVertices indexes
// up to Count() - 1.
CIGrLightning::CIGrLightning(uint32_t matrixIndex, const GrLightningParams &params)
    : CIGrDynaset(matrixIndex), flickerTimer(1 / params.flickerFrequency), m_params(params) {
    colorTable.Add(0xFFFFFFFF);
}

// Each offset array belongs either to a live bolt or to the spare list, so the two loops free each
// one once.
CIGrLightning::~CIGrLightning() {
    for (uint32_t i = 0; i < m_bolts.Count(); ++i)
        delete[] m_bolts[i].offsets;
    for (uint32_t i = 0; i < spareOffsets.Count(); ++i)
        delete[] spareOffsets[i];
}

uint32_t CIGrLightning::DrawnBolts() const {
    uint32_t n = m_params.numSegments;
    // A bolt takes 2n + 2 vertices, so from half the limit upwards not even one fits. Testing n
    // first also keeps 2n + 2 from wrapping.
    if (!n || n >= GR_FX_MAX_INDEXED_VERTICES / 2)
        return 0;
    return std::min(m_bolts.Count(), GR_FX_MAX_INDEXED_VERTICES / (2 * n + 2));
}

// A bolt of n cross-sections has one triangle at each tip and two between neighbouring
// cross-sections, 2n in all. With n of 3 that is 18 indices.
uint32_t CIGrLightning::GetIndexCount() const {
    return m_params.numSegments * DrawnBolts() * 6;
}

// Two vertices for each cross-section plus the two tips: 8 for 3 segments.
uint32_t CIGrLightning::GetVertexCount() const {
    return (m_params.numSegments + 1) * DrawnBolts() * 2;
}

void CIGrLightning::OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                                   uint16_t *indices, const GrMatrix *transforms, const GrFrustum *frustum,
                                   uint32_t *transformed, uint32_t pass) {
    const uint32_t n = m_params.numSegments;
    const uint32_t drawn = DrawnBolts();
    ASSERTMSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == Vertex::Fvf");
    ASSERTMSG(vertexCount == drawn * (n * 2 + 2), "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    ASSERTMSG(indexCount == drawn * n * 6,
              "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *transformed = 0;
    if (!drawn)
        return;
    const float origin[3] = {0, 0, 0};
    float eyeWorld[3], eye[3];
    // The eye is the origin of view space, taken back to the world and then into the space of the
    // bolts, where the ribbon is turned towards it.
    GrMatrixInverseTransformPoint(eyeWorld, GrFrustumGetView(frustum), origin);
    GrMatrixInverseTransformPoint(eye, &transforms[0], eyeWorld);
    const uint32_t colorLast = colorTable.Count() - 1;

    auto *pv = static_cast<CloudVertex *>(vertices);
    uint16_t *pi = indices;
    for (uint32_t i = 0; i < drawn; ++i) {
        const GrLightningBolt &bolt = m_bolts[i];
        const float *S = bolt.start, *E = bolt.end;
        float d[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
        float L = float(std::sqrt(double(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
        // A bolt of no length keeps every vertex on its start.
        float inv = L > 0 ? 1 / L : 0;
        float dir[3] = {d[0] * inv, d[1] * inv, d[2] * inv};
        float toEye[3] = {eye[0] - S[0], eye[1] - S[1], eye[2] - S[2]};
        float side[3];
        MathCross(side, toEye, dir);
        float norm = side[0] * side[0] + side[1] * side[1] + side[2] * side[2];
        MathFastInvSqrt(&norm);
        for (float &x : side)
            x *= norm;
        // Two axes perpendicular to dir and to each other, along which the offsets are applied.
        // Both have the length of the xy part of dir, so the jitter fades as a bolt nears the z
        // axis. For dir (1, 0, 0) they are (0, -1, 0) and (0, 0, -1).
        const float a[3] = {dir[1], -dir[0], 0};
        const float b[3] = {dir[0] * dir[2], dir[1] * dir[2], -(dir[0] * dir[0] + dir[1] * dir[1])};

        // Wraps the scroll to less than one texture cycle, so u stays small however old the bolt
        // is. At rate 2 and age 0.75, fmod gives -0.25 and u0 becomes -0.5. A rate of zero is kept
        // out of the division.
        float u0 = m_params.scrollRate != 0
                       ? float(std::fmod(-double(bolt.age), 1.0 / double(m_params.scrollRate))) * m_params.scrollRate
                       : 0;
        u0 += textureOffset;
        if (m_params.flags & GR_LIGHTNING_PHASE_TEXTURE)
            u0 += bolt.phase;
        uint32_t color = colorTable[std::min(colorLast, GrFxRoundUnsigned(bolt.age * colorRate))];
        // Halves the four channels at once; the mask drops the bit that each one shifts into its
        // neighbour. 0xFF01FF01 becomes 0x7F007F00.
        if (pass & GR_FX_PASS_HALF_COLOR)
            color = (color >> 1) & 0x7F7F7F7F;

        *pv++ = {S[0], S[1], S[2], color, u0, 0.5f};
        // The n cross-sections cut the bolt into n + 1 equal parts: with n of 3 they sit at 0.25,
        // 0.5 and 0.75 of its length.
        float step = 1.0f / float(n + 1);
        float du = step * L / m_params.textureLength;
        float u = u0 + du, t = step;
        for (uint32_t k = 1; k <= n; ++k) {
            float centre[3], J[3];
            for (int c = 0; c < 3; ++c) {
                centre[c] = S[c] + dir[c] * (t * L);
                J[c] = (b[c] * bolt.offsets[k].x + a[c] * bolt.offsets[k].y) * L;
            }
            float hw = m_params.halfWidth;
            *pv++ = {centre[0] + side[0] * hw + J[0], centre[1] + side[1] * hw + J[1], centre[2] + side[2] * hw + J[2],
                     color, u, 0};
            *pv++ = {centre[0] - side[0] * hw + J[0], centre[1] - side[1] * hw + J[1], centre[2] - side[2] * hw + J[2],
                     color, u, 1};
            t += step;
            u += du;
        }
        *pv++ = {E[0], E[1], E[2], color, u, 0.5f};

        // First vertex of this bolt. The start tip is B, cross-section k has B + 2k - 1 and B +
        // 2k, and the end tip is B + 2n + 1. For the second bolt with 3 segments these run from 8
        // to 15.
        uint32_t B = i * (2 * n + 2);
        auto tri = [&pi](uint32_t x, uint32_t y, uint32_t z) {
            *pi++ = uint16_t(x);
            *pi++ = uint16_t(y);
            *pi++ = uint16_t(z);
        };
        tri(B, B + 2, B + 1);
        // Joins cross-sections k + 1 and k + 2. With one segment the loop does not run and the two
        // tip triangles share the only pair.
        for (uint32_t k = 0; k + 2 <= n; ++k) {
            tri(B + 2 * k + 1, B + 2 * k + 2, B + 2 * k + 3);
            tri(B + 2 * k + 2, B + 2 * k + 4, B + 2 * k + 3);
        }
        tri(B + 2 * n - 1, B + 2 * n, B + 2 * n + 1);
    }
    ASSERTMSG(pv == static_cast<CloudVertex *>(vertices) + vertexCount, "pv == (Vertex *)vertices + vertexCount");
    ASSERTMSG(pi == indices + indexCount, "pi == indices + indexCount");
}

HGrLightning GrLightningCreate(uint32_t matrixIndex, const GrRange &lifetime, float flickerFrequency,
                               uint32_t numSegments, float scrollRate, float textureLength, float halfWidth,
                               float jitter, uint32_t flags) {
    const GrLightningParams params{lifetime.min, lifetime.max, flags,     flickerFrequency, numSegments,
                                   scrollRate,   textureLength, halfWidth, jitter};
    auto *l = new CIGrLightning(matrixIndex, params);
    ASSERT(PropIsInteractive());
    return HandleFromRec<HGrLightning>(HandleCreate(l, "HGrLightning", HANDLE_KEY_GRGEOMETRY, nullptr, nullptr));
}

// The key and id used here are those of dynasets in general, so the cast is what tells lightning
// from other kinds.
CIGrLightning *IGrLightningFromHandle(HGrLightning lightning) {
    auto *l = dynamic_cast<CIGrLightning *>(
        GrIdObjectFromHandle(HandleToRec(lightning), HANDLE_KEY_GRGEOMETRY, DDI_ID_DYNASET));
    ASSERTMSG(l, "dynamic_cast<CIGrLightning *>(ptr)");
    return l;
}

uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, const GrRange &range,
                              const float position[3], uint32_t targetBits) {
    CIGrLightning *l = Lightning(lightning);
    GrLightningSource s{};
    std::memcpy(s.position, position, sizeof(s.position));
    s.shape = shape;
    s.range = GrRangeStore(range);
    s.period = RaisedPeriod(period);
    // Sources added together do not fire together.
    s.accumulator = float(Rand()) / 32767.0f * s.period;
    s.targetBits = targetBits;
    return l->m_sources.Add(s);
}

void GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const GrRange &range, const float position[3]) {
    CIGrLightning *l = Lightning(lightning);
    // Targets are chosen by bits of a 32-bit mask, which leaves room for no more.
    ASSERTMSG(l->m_targets.Count() < GR_LIGHTNING_MAX_TARGETS, "m_targets.Count() < 32");
    GrLightningTarget t{};
    std::memcpy(t.position, position, sizeof(t.position));
    t.shape = shape;
    t.range = GrRangeStore(range);
    l->m_targets.Add(t);
}

// New shape, range, period and target bits apply to later bolts only; the accumulator is kept, so
// the source does not start its period afresh.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period, const GrRange &range,
                          const float position[3], uint32_t targetBits) {
    CIGrLightning *l = Lightning(lightning);
    ASSERTMSG(index < l->m_sources.Count(), "index < m_sources.Count()");
    GrLightningSource &s = l->m_sources[index];
    s.shape = shape;
    s.range = GrRangeStore(range);
    s.period = RaisedPeriod(period);
    s.targetBits = targetBits;
    for (uint32_t i = 0; i < l->m_bolts.Count(); ++i) {
        GrLightningBolt &b = l->m_bolts[i];
        if (b.source == index)
            for (int k = 0; k < 3; ++k)
                b.start[k] += position[k] - s.position[k];
    }
    // Stored last because the loop needs the old position for the shift. A source moved from x 10
    // to 12 takes a bolt start at 10.5 to 12.5, keeping its drawn offset.
    std::memcpy(s.position, position, sizeof(s.position));
}

void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, const GrRange &range,
                          const float position[3]) {
    CIGrLightning *l = Lightning(lightning);
    ASSERTMSG(index < l->m_targets.Count(), "index < m_targets.Count()");
    GrLightningTarget &t = l->m_targets[index];
    t.shape = shape;
    t.range = GrRangeStore(range);
    for (uint32_t i = 0; i < l->m_bolts.Count(); ++i) {
        GrLightningBolt &b = l->m_bolts[i];
        if (b.target == index)
            for (int k = 0; k < 3; ++k)
                b.end[k] += position[k] - t.position[k];
    }
    // As with sources, the old position must last until the bolt ends have been shifted by the
    // difference.
    std::memcpy(t.position, position, sizeof(t.position));
}

uint32_t GrLightningUpdate(HGrLightning lightning, float dt, uint32_t sourceMask, uint32_t targetMask) {
    CIGrLightning *l = Lightning(lightning);
    // A long stall counts as one second at most, which limits the bolts fired to catch up.
    dt = std::min(dt, 1.0f);
    // Mask of the lowest count bits, 3 giving binary 111. Shifting a 32-bit value by 32 is
    // undefined, hence the separate case.
    auto low = [](uint32_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1; };
    sourceMask &= low(l->m_sources.Count());
    targetMask &= low(l->m_targets.Count());
    AgeBolts(l, dt);
    l->flickerTimer -= dt;
    // The timer restarts in full, so one update flickers at most once. This runs before firing, as
    // new bolts get their jitter when they are made.
    if (l->flickerTimer <= 0 && l->m_params.flickerFrequency > 0) {
        l->textureOffset = Signed();
        l->flickerTimer = 1 / l->m_params.flickerFrequency;
        for (uint32_t i = 0; i < l->m_bolts.Count(); ++i)
            GrLightningJitter(l->m_params, &l->m_bolts[i]);
    }
    for (uint32_t i = std::min<uint32_t>(l->m_sources.Count(), 32); i-- > 0;) {
        // A masked source stands still: its accumulator does not grow, so it has no backlog when
        // enabled again.
        if (!(sourceMask & (1u << i)))
            continue;
        GrLightningSource &s = l->m_sources[i];
        s.accumulator += dt;
        // One step can fire several bolts. With period 0.1, an accumulator of 0.05 and dt 0.26 the
        // sum is 0.31, which gives three bolts and leaves about 0.01.
        while (s.period < s.accumulator) {
            s.accumulator -= s.period;
            GrLightningGenerateBolt(l, i, targetMask);
        }
    }
    return l->m_bolts.Count() != 0;
}

void GrLightningSetColorRamp(HGrLightning lightning, uint32_t rampKeyCount, const float *rampTime,
                             const uint32_t *rampColor) {
    CIGrLightning *l = Lightning(lightning);
    // With one key or none the table is a single colour, and a rate of zero maps every age to it.
    if (rampKeyCount <= 1) {
        l->colorTable.SetCountExact(1);
        l->colorTable[0] = rampKeyCount && rampColor ? rampColor[0] : 0xFFFFFFFF;
        l->colorRate = 0;
        return;
    }
    float maxLife = l->m_params.lifetimeMax;
    float entries = std::floor(maxLife * 60);
    // About one entry per sixtieth of a second of the longest lifetime, capped at 16. A lifetime
    // of 0.125 gives 8 entries at rate 56, one of 1 gives 16 at rate 15; either way the longest
    // lifetime lands on the last entry.
    uint32_t n = !(entries > 0) ? 1 : entries >= float(COLOR_TABLE_MAX - 1) ? COLOR_TABLE_MAX : uint32_t(entries) + 1;
    l->colorRate = n > 1 ? float(n - 1) / maxLife : 0;
    GrFxBakeColorRamp(&l->colorTable, n, l->colorRate, rampKeyCount, rampTime, rampColor);
}
