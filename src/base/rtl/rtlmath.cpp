/*
 * Implements float helpers that work in two ways: plain arithmetic for the geometry and smoothing,
 * and direct use of the IEEE single-precision bit layout for rounding and the fast roots. The
 * rounding functions add a large constant so that the integer lands in the low mantissa bits; ceil
 * and floor correct that result by one. The fast functions join a table entry for the mantissa
 * with integer arithmetic on the exponent, sharing one table set built on first use. The smoothing
 * entry points feed one per-component step.
 */
#include "base/rtl/rtlmath.h"

#include <cstring>

#include <bit>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"

namespace {

// Mantissa parts of the results, with a base exponent subtracted, so that the fast functions can
// add the real exponent as an integer.
struct FastTables {
    uint32_t r[256];
    uint32_t q[256];
    uint32_t s[256];
    FastTables() {
        for (unsigned i = 0; i < 256; ++i) {
            // Taken at the middle of each of 256 mantissa intervals. The results lie between 0.5
            // and 1, so subtracting the bits of 0.5 leaves the bare mantissa.
            r[i] = std::bit_cast<uint32_t>(float(1.0 / (1.0 + (i + 0.5) / 256.0))) - 0x3F000000u;
            // Index: exponent's lowest bit, then the top 7 mantissa bits; the
            // value is taken at the upper end of each sub-interval.
            bool odd = i >= 128;
            // The biased exponent of 1.0 is 127, so an odd biased exponent means an even power of
            // two, whose root is exact. For the other half a factor of 2 stays with the mantissa.
            double upper = (1.0 + double((i & 127) + 1) / 128.0) * (odd ? 1.0 : 2.0);
            // Both halves give results from 0.5 up to 1. The even half subtracts one exponent step
            // less, which makes up for the halved exponent being rounded down in MathFastInvSqrt.
            q[i] = std::bit_cast<uint32_t>(float(1.0 / std::sqrt(upper))) - (odd ? 0x3F000000u : 0x3E800000u);
            s[i] = std::bit_cast<uint32_t>(float(std::sqrt(upper))) - (odd ? 0x3F000000u : 0x3F800000u);
        }
    }
};

// The local static is built on the first call, and the language makes that first call thread-safe.
const FastTables &Tables() {
    static const FastTables s_tables;
    return s_tables;
}

inline uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

}  // namespace

int MathRound(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    // With 1.75 * 2^23 added, one unit in the last place is 1, so the sum is
    // rounded to an integer by the addition itself.
    volatile float t = val + 14680064.0f;
    // The mantissa holds 0x600000 + val. For 2.5 the sum ties to the even 14680066, the masked
    // bits are 0x200002 and the result is 2. The volatile store forces single precision, on which
    // the trick rests, as it does on the default round-to-nearest mode.
    return int(Bits(t) & 0x3FFFFF) - 0x200000;
}

int MathCeil(float val) {
    int r = MathRound(val);
    // Rounding is off by less than one, so a single step is enough: -1.5 rounds to -2, which is
    // below it, giving -1.
    return float(r) < val ? r + 1 : r;
}

int MathFloor(float val) {
    int r = MathRound(val);
    return float(r) > val ? r - 1 : r;
}

float MathRoundFloat(float val) {
    return float(MathRound(val));
}
float MathCeilFloat(float val) {
    return float(MathCeil(val));
}
float MathFloorFloat(float val) {
    return float(MathFloor(val));
}

unsigned MathRoundUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    // The constant is 1.5 * 2^23, so the low 22 bits hold the value itself with no bias to
    // subtract. An input of -0.5 ties to the even neighbour and gives 0.
    volatile float t = val + 12582912.0f;
    return Bits(t) & 0x3FFFFF;
}

unsigned MathCeilUnsigned(float val) {
    unsigned r = MathRoundUnsigned(val);
    return float(r) < val ? r + 1 : r;
}

unsigned MathFloorUnsigned(float val) {
    // Stricter than MathRoundUnsigned: -0.25 would round to 0 and then step down past zero,
    // wrapping to the largest unsigned value.
    ASSERT(val >= 0);
    ASSERT(val <= 0x003FFFFF);
    unsigned r = MathRoundUnsigned(val);
    return float(r) > val ? r - 1 : r;
}

unsigned MathHighBitPos(uint32_t v) {
    // Setting bit 0 keeps zero away from __builtin_clz, where it is undefined, and changes no
    // other result. Zero therefore gives 0, the same as 1.
    return 31 - unsigned(__builtin_clz(v | 1));
}

unsigned MathLowBitPos(uint32_t v) {
    ASSERT(v);
    return unsigned(__builtin_ctz(v));
}

void MathClosestPointOnSegment3(MathVec3 *out, const MathVec3 &p, const MathVec3 &a, const MathVec3 &b) {
    MathVec3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
    // t is the projection scaled by the squared length, so both ends can be tested before
    // dividing. For p = (5,5,0) on (0,0,0)-(10,0,0) it is 50 of 100, the midpoint. If a equals b,
    // t is 0 and a is returned without a division.
    float t = (p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z;
    float len = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    if (t <= 0) {
        *out = a;
    } else if (t >= len) {
        *out = b;
    } else {
        t /= len;
        *out = {a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z};
    }
}

float MathDistSqPointSegment2T(const MathVec2 &p, const MathVec2 &a, const MathVec2 &b, float *t) {
    MathVec2 ab{b.x - a.x, b.y - a.y};
    float len = ab.x * ab.x + ab.y * ab.y;
    // A segment of zero length counts as its point a. Otherwise u is the fraction along a-b,
    // clamped next: p = (20,3) on (0,0)-(10,0) gives 2, clamped to 1, and the squared distance 100
    // + 9 = 109.
    float u = len > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len : 0;
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    if (t)
        *t = u;
    float dx = a.x + u * ab.x - p.x, dy = a.y + u * ab.y - p.y;
    return dx * dx + dy * dy;
}

float MathDistSqPointSegment2(const MathVec2 &p, const MathVec2 &a, const MathVec2 &b) {
    return MathDistSqPointSegment2T(p, a, b, nullptr);
}

// Solves |point + t * dir - centre| = radius as a quadratic in t, so t counts lengths of dir. On
// success t1 <= t2, equal for a tangent; on false neither is written.
bool MathIntersectLineCircle(const MathCircle &c, const MathVec2 &point, const MathVec2 &dir, float *t1, float *t2) {
    float a = dir.x * dir.x + dir.y * dir.y;
    if (a == 0)
        return false;
    float fx = point.x - c.x, fy = point.y - c.y;
    float b = 2 * (fx * dir.x + fy * dir.y);
    float cc = fx * fx + fy * fy - c.radius * c.radius;
    // With the unit circle, point (-2,0) and dir (1,0): a = 1, b = -4, cc = 3, so disc = 4 and the
    // roots are 1 and 3.
    float disc = b * b - 4 * a * cc;
    if (disc < 0)
        return false;
    float root = std::sqrt(disc);
    *t1 = (-b - root) / (2 * a);
    *t2 = (-b + root) / (2 * a);
    return true;
}

bool MathIntersectSegmentCircle(const MathCircle &c, const MathVec2 &point, const MathVec2 &dir, float *t1,
                                float *t2) {
    if (!MathIntersectLineCircle(c, point, dir, t1, t2))
        return false;
    // The last case is a segment wholly inside the circle, which crosses no edge. t1 and t2 are
    // those of the whole line, and are written even when the segment misses.
    return (*t1 >= 0 && *t1 <= 1) || (*t2 >= 0 && *t2 <= 1) || (*t1 < 0 && *t2 > 1);
}

// Solves pa + t * da = pb + u * db with cross products. A zero cross means parallel lines or a
// zero direction; t and u are then left unwritten.
bool MathLineIntersect2d(const MathVec2 &pa, const MathVec2 &da, const MathVec2 &pb, const MathVec2 &db, float *t,
                         float *u) {
    float cross = da.x * db.y - da.y * db.x;
    if (cross == 0)
        return false;
    float dx = pb.x - pa.x, dy = pb.y - pa.y;
    *t = (dx * db.y - dy * db.x) / cross;
    *u = (dx * da.y - dy * da.x) / cross;
    return true;
}

// The directions are full segment vectors, so 0 to 1 covers each segment with its ends. Parallel
// segments report false, even where they overlap on one line.
bool MathSegmentsIntersect2(const MathVec2 &pa, const MathVec2 &da, const MathVec2 &pb, const MathVec2 &db) {
    float t, u;
    if (!MathLineIntersect2d(pa, da, pb, db, &t, &u))
        return false;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

// The normal points to the side from which p0, p1, p2 run counter-clockwise, and d makes normal .
// p + d zero on the plane.
void MathPlaneFromPoints(MathPlane *out, const MathVec3 &p0, const MathVec3 &p1, const MathVec3 &p2) {
    MathVec3 a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    MathVec3 b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    MathVec3 n = MathCross3(a, b);
    MathNormalize3(&out->normal, n);
    out->d = -(out->normal.x * p0.x + out->normal.y * p0.y + out->normal.z * p0.z);
}

void MathNormalize2(MathVec2 *dst, const MathVec2 &src) {
    if (!Bits(src.x) && !Bits(src.y)) {
        *dst = {0, 0};
        return;
    }
    float inv = 1.0f / std::sqrt(src.x * src.x + src.y * src.y);
    *dst = {src.x * inv, src.y * inv};
}

void MathNormalize3(MathVec3 *dst, const MathVec3 &src) {
    if (!Bits(src.x) && !Bits(src.y) && !Bits(src.z)) {
        *dst = {0, 0, 0};
        return;
    }
    // The factor is ready before dst is written and the new vector is built whole before it is
    // stored, so dst may be src.
    float inv = 1.0f / std::sqrt(src.x * src.x + src.y * src.y + src.z * src.z);
    *dst = {src.x * inv, src.y * inv, src.z * inv};
}

void MathNormalize2InPlace(MathVec2 *v) {
    if (v->x == 0 && v->y == 0)
        return;
    MathNormalize2(v, *v);
}

void MathNormalize3InPlace(MathVec3 *v) {
    // Compares by value, so zeros of either sign leave the vector as it is and never reach the
    // division.
    if (v->x == 0 && v->y == 0 && v->z == 0)
        return;
    MathNormalize3(v, *v);
}

void MathFastReciprocal(float *val) {
    uint32_t a = Bits(*val);
    // Subtracting the exponent negates it, and taking the sign bit along keeps the sign. For 1.0
    // the integer part is 0x3F000001, and with entry 0 the result is about 0.998.
    uint32_t bits = Tables().r[(a >> 15) & 0xFF] - (a & 0xFF800000u) + 0x7E800001u;
    *val = std::bit_cast<float>(bits);
}

void MathFastInvSqrt(float *val) {
    uint32_t a = Bits(*val);
    // Expects a positive normal float. The shift pair halves the biased exponent; the bit lost
    // there is the top bit of the table index. 4.0 gives 0x3E800000 plus entry 128, about 0.498.
    uint32_t bits = Tables().q[(a >> 16) & 0xFF] - ((a >> 24) << 23) + 0x5E800000u;
    *val = std::bit_cast<float>(bits);
}

void MathSqrt(float *val) {
    uint32_t a = Bits(*val);
    // Halves the exponent as above; adding 63 restores the bias. Entries are taken at the upper
    // end of an interval, so results err high: 1.0 gives about 1.0039.
    uint32_t bits = Tables().s[(a >> 16) & 0xFF] + (((a >> 24) + 63) << 23);
    *val = std::bit_cast<float>(bits);
}

MathVec3 *MathNormalize3Fast(MathVec3 *out, const MathVec3 &in) {
    float f = in.x * in.x + in.y * in.y + in.z * in.z;
    MathFastInvSqrt(&f);
    *out = {in.x * f, in.y * f, in.z * f};
    return out;
}

void MathRotateAxisAngle(MathVec3 *out, const MathVec3 &v, const MathVec3 &axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Copied because out may be v, and each component needs all three old values.
    const MathVec3 in = v;
    out->x = in.x * (c + t * x * x) + in.y * (t * x * y + s * z) + in.z * (t * x * z - s * y);
    out->y = in.x * (t * x * y - s * z) + in.y * (c + t * y * y) + in.z * (t * y * z + s * x);
    out->z = in.x * (t * x * z + s * y) + in.y * (t * y * z - s * x) + in.z * (c + t * z * z);
}

namespace {
// 1 / e^x by its cubic Taylor polynomial: exact enough for frame steps and
// never above 1, so a long step lands on the target.
float SmoothDecay(float omega, float seconds) {
    // For omega 2 and one second x is 2, the polynomial 6.3333 and the decay 0.157895.
    const float x = omega * seconds;
    return 1.0f / (x * (x * (x * 0.16666667f + 0.5f) + 1.0f) + 1.0f);
}
}  // namespace

namespace {
// One component of a damped step; every form of the smoothing runs this.
void SmoothStep(float *current, float target, float *velocity, float omega, float decay, float seconds) {
    const float diff = *current - target;
    // diff and temp must be taken before current and velocity change. From 0 towards 1 at rest,
    // with omega 2 and one second: diff = -1, temp = -2, current = 1 - 3 * 0.157895 = 0.5263,
    // velocity = 4 * 0.157895 = 0.6316.
    const float temp = (*velocity + omega * diff) * seconds;
    *current = target + (diff + temp) * decay;
    *velocity = (*velocity - omega * temp) * decay;
}

template <int N>
void SmoothDampN(float smoothTime, float *current, const float *target, float *velocity, float seconds) {
    // smoothTime divides here, so it must not be zero. omega and decay do not depend on the
    // component and are computed once per step.
    const float omega = 2.0f / smoothTime;
    const float decay = SmoothDecay(omega, seconds);
    for (int i = 0; i < N; ++i)
        SmoothStep(current + i, target[i], velocity + i, omega, decay, seconds);
}
}  // namespace

void MathSmoothDamp(SmoothDamp *s, float seconds) {
    SmoothDampN<1>(s->smoothTime, &s->current, &s->target, &s->velocity, seconds);
}

void MathSmoothDamp2(SmoothDamp2 *s, float seconds) {
    SmoothDampN<2>(s->smoothTime, s->current, s->target, s->velocity, seconds);
}

void MathSmoothDamp3(SmoothDamp3 *s, float seconds) {
    SmoothDampN<3>(s->smoothTime, s->current, s->target, s->velocity, seconds);
}

void MathSmoothDamp4(SmoothDamp4 *s, float seconds) {
    SmoothDampN<4>(s->smoothTime, s->current, s->target, s->velocity, seconds);
}

float *MathRectFromPosSize(float out[4], const float pos[2], const float size[2]) {
    const float x = pos[0], y = pos[1];
    // The far corner is written first and pos is already read, so out may start at the same
    // address as pos or size.
    out[2] = x + size[0];
    out[3] = y + size[1];
    out[0] = x;
    out[1] = y;
    return out;
}

float *MathRectAdd(float out[4], const float a[4], const float b[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] + b[i];
    return out;
}

float *MathLerp2(float out[2], const float a[2], const float b[2], float t) {
    // Both components are computed before either is stored, so out may be a or b.
    const float x = a[0] + (b[0] - a[0]) * t;
    const float y = a[1] + (b[1] - a[1]) * t;
    out[0] = x;
    out[1] = y;
    return out;
}

uint32_t ReturnFirstDword(const void *record) {
    uint32_t first;
    // memcpy reads the field without demanding alignment or a matching type; record must have four
    // readable bytes.
    memcpy(&first, record, sizeof(first));
    return first;
}

unsigned MathBitCount(uint32_t value) {
    // Counts in groups of three bits, then folds the groups.
    uint32_t v = value - ((value >> 1) & 0x5B6DB6DBu) - ((value >> 2) & 0x09249249u);
    // Neighbouring groups are paired into fields six bits apart. A sum is at most 6, so it fits
    // the three bits kept.
    v = (v + (v >> 3)) & 0xC71C71C7u;
    v = v + (v >> 6);
    // The low six bits now gather all six fields; the total of at most 32 fits, and the mask drops
    // the partial sums above it.
    return (v + (v >> 12) + (v >> 24)) & 0x3Fu;
}
