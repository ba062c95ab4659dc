// 3x4 affine matrices (GrMatrix, rows with the translation in column 3)
// with a flags word that lets transform code skip rotation and scale work.
#pragma once
#include "engine/gr/grtrans.h"

#include <cstdint>

inline constexpr uint32_t GR_MATRIX_ROTATED = GR_MATRIX_ROTATION;
inline constexpr uint32_t GR_MATRIX_SCALED = GR_MATRIX_SCALE;

// out = a x b, 3-vectors.
inline void MathCross(float out[3], const float a[3], const float b[3]) {
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void GrMatrixIdentity(GrMatrix *m);
// out = a x b (b applied first); out may alias either.
void GrMatrixMultiply(GrMatrix *out, const GrMatrix *a, const GrMatrix *b);
// out = R x m, R made of three rows of (3x3 row, translation).
void GrMatrixMultiplyRowsLeft(GrMatrix *out, const float row0[4], const float row1[4], const float row2[4],
                              uint32_t extraFlags, const GrMatrix *m);
// out = m x R.
void GrMatrixMultiplyRowsRight(GrMatrix *out, const GrMatrix *m, const float row0[4], const float row1[4],
                               const float row2[4], uint32_t extraFlags);
// T x m: t added to the translation.
void GrMatrixTranslateAfter(GrMatrix *out, const float t[3], const GrMatrix *m);
// m x T: translation m3x3 t + m.t.
void GrMatrixTranslateBefore(GrMatrix *out, const GrMatrix *m, const float t[3]);
// Flags computed from the 3x3 part.
void GrMatrixFromRows(GrMatrix *out, const float row0[4], const float row1[4], const float row2[4]);
void GrMatrixFrom2d(GrMatrix *out, const float row0[3], const float row1[3]);
uint32_t GrMatrixComputeFlags(const GrMatrix *m);
void GrMatrixLookAt(GrMatrix *out, const float eye[3], const float dir[3], const float up[3]);
// In place. A matrix whose 3x3 determinant has a magnitude not above 1e-8 is
// singular and becomes all zeros; mirrors (negative determinants) invert.
void GrMatrixInvert(GrMatrix *m);
// Inverse of an affine matrix by cofactors into r (flags kept); false, with r
// untouched, when the determinant's magnitude is not above minDet.
bool GrMatrixInvertAffine(GrMatrix *r, const GrMatrix &m, float minDet);
// Rotation with uniform scale only.
void GrMatrixInvertOrthogonal(GrMatrix *m);
float GrMatrixMaxScale(const GrMatrix *m);
inline constexpr uint32_t GR_MATRIX_STRIP_TRANSLATION = 0x1;
inline constexpr uint32_t GR_MATRIX_STRIP_ROTATION = 0x2;
inline constexpr uint32_t GR_MATRIX_STRIP_SCALE = 0x4;
void GrMatrixStrip(GrMatrix *m, uint32_t parts);
// p' = M3x3 p + t; v' = M3x3 v.
void GrMatrixTransformPoint(float out[3], const GrMatrix *m, const float p[3]);
void GrMatrixRotateVector(float out[3], const GrMatrix *m, const float v[3]);
// The vector turned by the transpose of m's 3x3 part (divided by the first
// row's squared scale when m is scaled), and the inverse placement of a point.
void GrMatrixInverseRotate(float out[3], const GrMatrix *m, const float v[3]);
void GrMatrixInverseTransformPoint(float out[3], const GrMatrix *m, const float p[3]);
