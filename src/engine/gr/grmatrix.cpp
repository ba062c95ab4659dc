/*
 * Builds, multiplies, inverts and applies 3x4 affine matrices that act on column vectors. The
 * flags word travels with the numbers: builders set it, products combine it, inverses keep it, and
 * GrMatrixMaxScale and GrMatrixInverseRotate act on it without checking the numbers. Code that
 * edits elements directly therefore has to keep the flags true. Products and inverses are put
 * together in a local before being stored, so the output may be one of the inputs.
 */
#include "engine/gr/grmatrix.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"

#include <cmath>
#include <cstring>

namespace {

float FastRoot(float v) {
    MathSqrt(&v);
    return v;
}

float RowSq(const float r[4]) {
    return r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
}

// Takes squared row lengths, so the 0.01 margin is about 0.005 of a length: 1.004 squares to about
// 1.008 and passes as unscaled. Lengths 2, 2, 2 give the scaled flag alone, lengths 1, 1, 2 give
// both.
uint32_t ScaleFlags(float s0, float s1, float s2) {
    uint32_t flags = 0;
    if (std::fabs(s0 - 1.0f) > 0.01f || std::fabs(s1 - 1.0f) > 0.01f || std::fabs(s2 - 1.0f) > 0.01f) {
        flags |= GR_MATRIX_SCALED;
        if (std::fabs(s0 - s1) > 0.01f || std::fabs(s0 - s2) > 0.01f)
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return flags;
}

void Normalize(float v[3]) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

void FromRowsRaw(GrMatrix *out, const float r0[4], const float r1[4], const float r2[4], uint32_t flags) {
    GrMatrix m;
    std::memcpy(m.m[0], r0, 16);
    std::memcpy(m.m[1], r1, 16);
    std::memcpy(m.m[2], r2, 16);
    m.flags = flags;
    *out = m;
}

}  // namespace

void GrMatrixIdentity(GrMatrix *m) {
    *m = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
}

void GrMatrixMultiply(GrMatrix *out, const GrMatrix *a, const GrMatrix *b) {
    GrMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The implied fourth row of b is 0 0 0 1, so a's translation enters in column 3 alone.
            float v = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j];
            r.m[i][j] = j == 3 ? v + a->m[i][3] : v;
        }
    }
    // The union may claim more than the numbers show: a turn times its inverse is still flagged as
    // rotated.
    r.flags = a->flags | b->flags;
    *out = r;
}

void GrMatrixMultiplyRowsLeft(GrMatrix *out, const float row0[4], const float row1[4], const float row2[4],
                              uint32_t extraFlags, const GrMatrix *m) {
    GrMatrix rows;
    FromRowsRaw(&rows, row0, row1, row2, 0);
    GrMatrix src = *m;
    GrMatrixMultiply(out, &rows, &src);
    // The rows went in with flags 0 and are not examined, so extraFlags must name whatever
    // rotation or scale they bring.
    out->flags = extraFlags | src.flags;
}

void GrMatrixMultiplyRowsRight(GrMatrix *out, const GrMatrix *m, const float row0[4], const float row1[4],
                               const float row2[4], uint32_t extraFlags) {
    GrMatrix rows;
    FromRowsRaw(&rows, row0, row1, row2, 0);
    GrMatrix src = *m;
    GrMatrixMultiply(out, &src, &rows);
    out->flags = extraFlags | src.flags;
}

void GrMatrixTranslateAfter(GrMatrix *out, const float t[3], const GrMatrix *m) {
    GrMatrix r = *m;
    for (int i = 0; i < 3; ++i)
        r.m[i][3] += t[i];
    *out = r;
}

void GrMatrixTranslateBefore(GrMatrix *out, const GrMatrix *m, const float t[3]) {
    GrMatrix r = *m;
    for (int i = 0; i < 3; ++i)
        r.m[i][3] = m->m[i][0] * t[0] + m->m[i][1] * t[1] + m->m[i][2] * t[2] + m->m[i][3];
    *out = r;
}

uint32_t GrMatrixComputeFlags(const GrMatrix *m) {
    uint32_t flags = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j && m->m[i][j] != 0)
                flags = GR_MATRIX_ROTATED;
    return flags | ScaleFlags(RowSq(m->m[0]), RowSq(m->m[1]), RowSq(m->m[2]));
}

void GrMatrixFromRows(GrMatrix *out, const float row0[4], const float row1[4], const float row2[4]) {
    FromRowsRaw(out, row0, row1, row2, 0);
    out->flags = GrMatrixComputeFlags(out);
}

void GrMatrixFrom2d(GrMatrix *out, const float row0[3], const float row1[3]) {
    float a = row0[0], b = row0[1], c = row1[0], d = row1[1];
    *out = GrMatrix{{{a, b, 0, row0[2]}, {c, d, 0, row1[2]}, {0, 0, 1, 0}}, 0};
    // Scale is judged from the two 2d rows alone. Scaling both by 2 gives squares 4 and 4, so
    // uniform, where GrMatrixComputeFlags would see 4, 4, 1 and add the non-uniform flag.
    uint32_t flags = (b != 0 || c != 0) ? GR_MATRIX_ROTATED : 0;
    float s0 = a * a + b * b, s1 = c * c + d * d;
    if (std::fabs(s0 - 1.0f) > 0.01f || std::fabs(s1 - 1.0f) > 0.01f) {
        flags |= GR_MATRIX_SCALED;
        if (std::fabs(s0 - s1) > 0.01f)
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    out->flags = flags;
}

// The rows are up x dir, dir x that, and dir; up (0, 1, 0) with dir (0, 0, 1) gives the identity
// turn. dir is stored as it comes and no scale flag is set, so it must have unit length. If up is
// parallel to dir, the first two rows become zero.
void GrMatrixLookAt(GrMatrix *out, const float eye[3], const float dir[3], const float up[3]) {
    float r0[3], r1[3];
    MathCross(r0, up, dir);
    Normalize(r0);
    MathCross(r1, dir, r0);
    Normalize(r1);
    const float *rows[3] = {r0, r1, dir};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->m[i][j] = rows[i][j];
        out->m[i][3] = -(rows[i][0] * eye[0] + rows[i][1] * eye[1] + rows[i][2] * eye[2]);
    }
    out->flags = GR_MATRIX_ROTATED;
}

bool GrMatrixInvertAffine(GrMatrix *r, const GrMatrix &m, float minDet) {
    const float(*a)[4] = m.m;
    float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    // The first row's cofactors serve twice, here and as the first column of the inverse. The
    // negated comparison below also rejects a NaN determinant.
    float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // The magnitude decides singularity; the sign stays, so mirrors invert.
    if (!(std::fabs(det) > minDet))
        return false;
    float id = 1.0f / det;
    GrMatrix inv;
    inv.m[0][0] = c00 * id;
    inv.m[1][0] = c01 * id;
    inv.m[2][0] = c02 * id;
    inv.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * id;
    inv.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * id;
    inv.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * id;
    inv.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * id;
    inv.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * id;
    inv.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * id;
    // Needs the finished 3x3 part: scale 2 with translation 6 gives -(0.5 x 6) = -3.
    for (int i = 0; i < 3; ++i)
        inv.m[i][3] = -(inv.m[i][0] * a[0][3] + inv.m[i][1] * a[1][3] + inv.m[i][2] * a[2][3]);
    inv.flags = m.flags;
    *r = inv;
    return true;
}

void GrMatrixInvert(GrMatrix *m) {
    if (!GrMatrixInvertAffine(m, *m, 1e-8f))
        *m = GrMatrix{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, m->flags};
}

void GrMatrixInvertOrthogonal(GrMatrix *m) {
    ASSERTMSG(!(m->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)),
              "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    // For a turn scaled by s, the inverse is the transpose over s squared, which any one row
    // supplies. With s = 2 and translation 6, the transpose gives 2 and -12, and a quarter of that
    // is 0.5 and -3. The first row must not be zero.
    float scale = 1.0f / RowSq(m->m[0]);
    GrMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m->m[j][i];
    for (int i = 0; i < 3; ++i)
        r.m[i][3] = -(r.m[i][0] * m->m[0][3] + r.m[i][1] * m->m[1][3] + r.m[i][2] * m->m[2][3]);
    for (auto &row : r.m)
        for (float &v : row)
            v *= scale;
    r.flags = m->flags;
    *m = r;
}

float GrMatrixMaxScale(const GrMatrix *m) {
    if (!(m->flags & GR_MATRIX_SCALED))
        return 1.0f;
    float sq = RowSq(m->m[0]);
    if (m->flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        sq = std::fmax(sq, RowSq(m->m[1]));
        sq = std::fmax(sq, RowSq(m->m[2]));
    }
    return FastRoot(sq);
}

void GrMatrixStrip(GrMatrix *m, uint32_t parts) {
    if (parts & GR_MATRIX_STRIP_ROTATION) {
        float diag[3];
        // Unless scale goes too, each row's length moves to the diagonal: a first row of (0, 2, 0)
        // becomes (2, 0, 0).
        for (int i = 0; i < 3; ++i)
            diag[i] = (parts & GR_MATRIX_STRIP_SCALE) ? 1.0f : FastRoot(RowSq(m->m[i]));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m->m[i][j] = i == j ? diag[i] : 0.0f;
    } else if (parts & GR_MATRIX_STRIP_SCALE) {
        for (auto &row : m->m) {
            float inv = RowSq(row);
            MathFastInvSqrt(&inv);
            for (int j = 0; j < 3; ++j)
                row[j] *= inv;
        }
    }
    if (parts & GR_MATRIX_STRIP_TRANSLATION)
        for (auto &row : m->m)
            row[3] = 0;
    if (parts & GR_MATRIX_STRIP_SCALE)
        m->flags &= ~(GR_MATRIX_SCALED | GR_MATRIX_NON_UNIFORM_SCALE);
    if (parts & GR_MATRIX_STRIP_ROTATION)
        m->flags &= ~GR_MATRIX_ROTATED;
}

void GrMatrixTransformPoint(float out[3], const GrMatrix *m, const float p[3]) {
    float x = p[0], y = p[1], z = p[2];
    for (int i = 0; i < 3; ++i)
        out[i] = m->m[i][0] * x + m->m[i][1] * y + m->m[i][2] * z + m->m[i][3];
}

void GrMatrixRotateVector(float out[3], const GrMatrix *m, const float v[3]) {
    float x = v[0], y = v[1], z = v[2];
    for (int i = 0; i < 3; ++i)
        out[i] = m->m[i][0] * x + m->m[i][1] * y + m->m[i][2] * z;
}

void GrMatrixInverseRotate(float out[3], const GrMatrix *m, const float v[3]) {
    ASSERTMSG(!(m->flags & GR_MATRIX_NON_UNIFORM_SCALE), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
    float r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = m->m[0][k] * v[0] + m->m[1][k] * v[1] + m->m[2][k] * v[2];
    // With a uniform scale of 2, the transpose takes 6 to 12; dividing by 4 leaves 3, the unscaled
    // value.
    if (m->flags & GR_MATRIX_SCALE) {
        float sq = m->m[0][0] * m->m[0][0] + m->m[0][1] * m->m[0][1] + m->m[0][2] * m->m[0][2];
        for (float &x : r)
            x /= sq;
    }
    std::memcpy(out, r, sizeof(r));
}

void GrMatrixInverseTransformPoint(float out[3], const GrMatrix *m, const float p[3]) {
    // Translation comes off before the turn is undone, the reverse of GrMatrixTransformPoint: with
    // scale 2 and translation 6, 10 becomes 4 and then 2.
    const float q[3] = {p[0] - m->m[0][3], p[1] - m->m[1][3], p[2] - m->m[2][3]};
    GrMatrixInverseRotate(out, m, q);
}
