// Fast integer conversions of floats, bit helpers, small geometry and 8-bit
// approximations of reciprocal and square roots for the renderers.
#pragma once
#include <cstdint>

int MathRound(float val);
int MathCeil(float val);
int MathFloor(float val);
float MathRoundFloat(float val);
float MathCeilFloat(float val);
float MathFloorFloat(float val);
unsigned MathRoundUnsigned(float val);
unsigned MathCeilUnsigned(float val);
unsigned MathFloorUnsigned(float val);

unsigned MathHighBitPos(uint32_t v);  // of (v | 1)
unsigned MathLowBitPos(uint32_t v);   // v != 0
inline bool MathIsPow2(uint64_t v) {
    return v && !(v & (v - 1));
}
inline uint64_t MathNextMultiplePow2(uint64_t v, uint64_t pow2) {
    return (v + pow2 - 1) & ~(pow2 - 1);
}

struct MathVec2 {
    float x, y;
};
struct MathVec3 {
    float x, y, z;
};
struct MathPlane {
    MathVec3 normal;
    float d;
};
struct MathCircle {
    float x, y, radius;
};

void MathClosestPointOnSegment3(MathVec3 *out, const MathVec3 &p, const MathVec3 &a, const MathVec3 &b);
float MathDistSqPointSegment2(const MathVec2 &p, const MathVec2 &a, const MathVec2 &b);
float MathDistSqPointSegment2T(const MathVec2 &p, const MathVec2 &a, const MathVec2 &b, float *t);
bool MathIntersectLineCircle(const MathCircle &circle, const MathVec2 &point, const MathVec2 &dir, float *t1,
                             float *t2);
bool MathIntersectSegmentCircle(const MathCircle &circle, const MathVec2 &point, const MathVec2 &dir, float *t1,
                                float *t2);
bool MathLineIntersect2d(const MathVec2 &pa, const MathVec2 &da, const MathVec2 &pb, const MathVec2 &db, float *t,
                         float *u);
bool MathSegmentsIntersect2(const MathVec2 &pa, const MathVec2 &da, const MathVec2 &pb, const MathVec2 &db);
void MathPlaneFromPoints(MathPlane *out, const MathVec3 &p0, const MathVec3 &p1, const MathVec3 &p2);
inline MathVec3 MathAdd3(const MathVec3 &a, const MathVec3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline MathVec3 MathSub3(const MathVec3 &a, const MathVec3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline MathVec3 MathScale3(const MathVec3 &a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float MathDot3(const MathVec3 &a, const MathVec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline MathVec3 MathCross3(const MathVec3 &a, const MathVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
void MathNormalize2(MathVec2 *dst, const MathVec2 &src);
void MathNormalize3(MathVec3 *dst, const MathVec3 &src);
void MathNormalize2InPlace(MathVec2 *v);
void MathNormalize3InPlace(MathVec3 *v);

// About 8 bits of precision, in place on the float.
void MathFastReciprocal(float *val);
void MathFastInvSqrt(float *val);
void MathSqrt(float *val);

// in scaled to unit length with the table approximation above; out may be
// in. A zero vector is the caller's to avoid.
MathVec3 *MathNormalize3Fast(MathVec3 *out, const MathVec3 &in);

// v turned about a unit axis by angle radians (Rodrigues), v taken as a row
// vector times the rotation matrix: seen from the axis' tip looking back, a
// positive angle turns clockwise. out may be v.
void MathRotateAxisAngle(MathVec3 *out, const MathVec3 &v, const MathVec3 &axis, float angle);

// A value moved towards its target by a critically damped spring: no
// overshoot and a continuous velocity, whatever the step. The owner writes
// the target (or current and velocity together, to jump); smoothTime > 0.
struct SmoothDamp {
    float smoothTime;  // seconds
    float current;
    float target;
    float velocity;  // units a second
};
struct SmoothDamp2 {
    float smoothTime;
    float current[2];
    float target[2];
    float velocity[2];
};
struct SmoothDamp3 {
    float smoothTime;
    float current[3];
    float target[3];
    float velocity[3];
};
struct SmoothDamp4 {
    float smoothTime;
    float current[4];
    float target[4];
    float velocity[4];
};
void MathSmoothDamp(SmoothDamp *s, float seconds);
// Every component with one shared decay; each moves as MathSmoothDamp would.
void MathSmoothDamp2(SmoothDamp2 *s, float seconds);
void MathSmoothDamp3(SmoothDamp3 *s, float seconds);
void MathSmoothDamp4(SmoothDamp4 *s, float seconds);

// Set bits of a 32-bit value (0-32).
unsigned MathBitCount(uint32_t value);

// Rectangles are {left, bottom, right, top}; points and sizes {x, y}. Each
// writes out and returns it.
float *MathRectFromPosSize(float out[4], const float pos[2], const float size[2]);
float *MathRectAdd(float out[4], const float a[4], const float b[4]);
// a + (b - a) t per component, t unclamped.
float *MathLerp2(float out[2], const float a[2], const float b[2], float t);
// The first 32-bit field of a record (the current state of a page machine).
uint32_t ReturnFirstDword(const void *record);
