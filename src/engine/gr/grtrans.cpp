/*
 * Keeps a fixed array of matrix stacks in static storage, with one extra stack at the end for the
 * inverse of the projection. The shape and camera calls build a 3x4 matrix, plus an inverse where
 * the projection needs one, and pass both to IGrTransformMultiply, which writes the product into a
 * new slot of the chosen stack. Products are current x new, so the last transform issued acts on a
 * point first. A push records only a slot number, and later changes go to slots above it, so a pop
 * or restore just moves the index back. Changes made through the multiply path to projection or
 * view also release the frustum snapshot.
 */
#include "engine/gr/grtrans.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtransint.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t PUSH_COUNT = 30;
constexpr uint32_t MATRIX_COUNT = 96;
constexpr uint32_t INVERSE_PROJECTION = GR_TRANSFORMS;  // the hidden sixth stack

// Two arrays work together: push holds slot numbers into matrices, one per level. Slots above
// m_matrixIndex are free and get overwritten by the next TakeNext.
struct TransformStack {
    // Entry 0 belongs to the base level and stays 0, because a push increments the index before it
    // stores. That leaves 29 usable pushes.
    uint32_t push[PUSH_COUNT];
    uint32_t m_pushIndex;
    GrMatrix matrices[MATRIX_COUNT];
    uint32_t m_matrixIndex;
};

TransformStack s_stacks[GR_TRANSFORMS + 1];

// Slot that was current when this level began. It must not be written at this level, since a pop
// or restore returns to it.
uint32_t Saved(const TransformStack &st) {
    return st.push[st.m_pushIndex];
}

GrMatrix &Current(TransformStack &st) {
    return st.matrices[st.m_matrixIndex];
}

GrMatrix &TakeNext(TransformStack &st) {
    // Slot 95 is the last one. The check comes before the increment, so a full stack stops here
    // instead of writing past the array.
    ASSERT(st.m_matrixIndex + 1 != MATRIX_COUNT);
    ++st.m_matrixIndex;
    return st.matrices[st.m_matrixIndex];
}

// Drops the work done at this level and takes the first slot above the saved one. With slot 1
// saved, the result is slot 2 however many multiplies came before.
GrMatrix &Restart(TransformStack &st) {
    st.m_matrixIndex = Saved(st);
    return TakeNext(st);
}

void CheckStack(uint32_t t) {
    ASSERT(t < GR_TRANSFORMS);
}

// The frustum depends on projection and view alone, so changes to world, texture and stage
// matrices leave the snapshot in place.
void CameraChanged(uint32_t t) {
    if (t == GR_TRANSFORM_PROJECTION || t == GR_TRANSFORM_VIEW)
        GrFrustumRelease();
}

// Post-multiplies stack t (pre-multiplies for the hidden inverse).
void MultiplyStack(TransformStack &st, const GrMatrix &m, bool pre) {
    // The product goes to the next slot and the old current matrix stays intact, which keeps a
    // pushed matrix valid when this is the first change after a push.
    GrMatrix cur = Current(st);
    GrMatrix &next = TakeNext(st);
    if (pre)
        IGrMatrixMultiply(&next, m, cur);
    else
        IGrMatrixMultiply(&next, cur, m);
}

GrMatrix Rows(const float r0[4], const float r1[4], const float r2[4], uint32_t flags) {
    GrMatrix m;
    std::memcpy(m.m[0], r0, 16);
    std::memcpy(m.m[1], r1, 16);
    std::memcpy(m.m[2], r2, 16);
    m.flags = flags;
    return m;
}

GrMatrix Diagonal(float x, float y, float z, float tx, float ty, float tz, uint32_t flags) {
    GrMatrix m = {{{x, 0, 0, tx}, {0, y, 0, ty}, {0, 0, z, tz}}, flags};
    return m;
}

// 3x3 transposed, translation -(3x3 transposed) x t: the inverse of a rigid matrix.
GrMatrix Transposed(const GrMatrix &m) {
    GrMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.m[j][i];
    // Row i of r already holds the transposed 3x3 here, so this loop has to run after the one
    // above. For a pure translation of (3, 0, 0) it gives (-3, 0, 0).
    for (int i = 0; i < 3; ++i)
        r.m[i][3] = -(r.m[i][0] * m.m[0][3] + r.m[i][1] * m.m[1][3] + r.m[i][2] * m.m[2][3]);
    r.flags = m.flags;
    return r;
}

// Compares neighbouring axes by absolute difference. (1, 1.005, 1) sums to 0.00005 and counts as
// uniform, while (1, 1.01, 1) sums to 0.0002 and gets the non-uniform flag, which
// IGrMatrixRigidInverse refuses.
uint32_t ScaleFlags(const float s[3]) {
    float a = s[0] - s[1], b = s[1] - s[2];
    return a * a + b * b >= 0.0001f ? GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE : GR_MATRIX_SCALE;
}

void CheckScale(uint32_t t, const float s[3]) {
    ASSERT(t != GR_TRANSFORM_VIEW);
    // Texture and stage matrices may mirror or flatten coordinates, so zero and negative factors
    // are accepted for those two stacks.
    if (t != GR_TRANSFORM_TEXTURE && t != GR_TRANSFORM_STAGE) {
        ASSERTMSG(s[0] > 0, "scale.x > 0");
        ASSERTMSG(s[1] > 0, "scale.y > 0");
        ASSERTMSG(s[2] > 0, "scale.z > 0");
    }
}

GrMatrix ScaleInverse(const float s[3], const float v[3]) {
    ASSERTMSG(s[0] != 0, "scale.x");
    ASSERTMSG(s[1] != 0, "scale.y");
    ASSERTMSG(s[2] != 0, "scale.z");
    return Diagonal(1 / s[0], 1 / s[1], 1 / s[2], -v[0] / s[0], -v[1] / s[1], -v[2] / s[2], GR_MATRIX_SCALE);
}

// Bit 0x2 removes rotation and bit 0x4 removes scale; translation is kept. A row (3, 4, 0) has
// length 5: as row 0 it becomes (5, 0, 0) with 0x2, (0.6, 0.8, 0) with 0x4 and (1, 0, 0) with
// both.
void StripMatrix(GrMatrix &m, uint32_t flags) {
    if (flags & 0x2) {
        float len[3];
        // The lengths are taken before the 3x3 part is overwritten, because the diagonal is
        // rebuilt from them.
        for (int i = 0; i < 3; ++i)
            len[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
        bool identity = flags & 0x4;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m.m[i][j] = i == j ? (identity ? 1.0f : len[i]) : 0.0f;
        m.flags &= identity ? ~(GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)
                            : ~(GR_MATRIX_ROTATION | GR_MATRIX_SHEAR);
    } else if (flags & 0x4) {
        for (int i = 0; i < 3; ++i) {
            float len = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
            // A row of zeros has no direction and is left as it is, which avoids dividing by zero.
            if (len > 0)
                for (int j = 0; j < 3; ++j)
                    m.m[i][j] /= len;
        }
        m.flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    }
}

// A zero vector passes through unchanged, so callers can get a zero result back.
void Normalize(float v[3]) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= len;
}

void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

// ---- matrix helpers

void IGrMatrixMultiply(GrMatrix *r, const GrMatrix &a, const GrMatrix &b) {
    // Built in a local so that r may be the same object as a or b.
    GrMatrix out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            float v = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            // The fourth row is implied as (0, 0, 0, 1), so a's own translation enters column 3
            // only.
            out.m[i][j] = j == 3 ? v + a.m[i][3] : v;
        }
    }
    // Flags accumulate: rotating forth and back still leaves the rotation flag set. StripMatrix is
    // where bits are cleared.
    out.flags = a.flags | b.flags;
    *r = out;
}

void IGrMatrixIdentity(GrMatrix *m) {
    *m = Diagonal(1, 1, 1, 0, 0, 0, 0);
}

void IGrMatrixRigidInverse(GrMatrix *r, const GrMatrix &m) {
    // One divisor is used for the whole matrix below, which cannot undo three different factors.
    ASSERT(!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE));
    GrMatrix inv = Transposed(m);
    if (m.flags & GR_MATRIX_SCALE) {
        // The transpose of a matrix scaled by s still carries s, while the inverse needs 1/s, so
        // everything is divided by s squared, read from row 0. Scale 2 turns a diagonal of 2 into
        // 2 / 4 = 0.5, and the translation is divided likewise.
        float sq = m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2];
        for (auto &row : inv.m)
            for (float &v : row)
                v /= sq;
    }
    *r = inv;
}

void IGrMatrixInverse(GrMatrix *r, const GrMatrix &m) {
    // The call stands outside the ASSERT so that r is filled whether or not the macro evaluates
    // its argument.
    bool invertible = GrMatrixInvertAffine(r, m, 0.0f);
    ASSERT(invertible);
    (void)invertible;
}

void IGrMatrixApplyPoint(float out[3], const GrMatrix &m, const float p[3]) {
    // The result is gathered in a local, so out and p may be the same array.
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m.m[i][0] * p[0] + m.m[i][1] * p[1] + m.m[i][2] * p[2] + m.m[i][3];
    std::memcpy(out, r, sizeof(r));
}

// Common path for the multiplying calls. The inverse is read for the projection stack alone, where
// it is required; for other stacks the pointer is ignored and may be null.
void IGrTransformMultiply(uint32_t t, const GrMatrix &m, const GrMatrix *inverse) {
    CheckStack(t);
    MultiplyStack(s_stacks[t], m, false);
    if (t == GR_TRANSFORM_PROJECTION) {
        ASSERT(inverse);
        // The inverse of C x M is inverse(M) x inverse(C), hence the multiply from the left.
        MultiplyStack(s_stacks[INVERSE_PROJECTION], *inverse, true);
    }
    CameraChanged(t);
}

// ---- stacks

void GrTransformResetAll() {
    // Slot 0 ends up all zero, not identity, so a stack needs GrTransformSetIdentity or
    // GrTransformLoad before multiplying gives a useful result.
    std::memset(s_stacks, 0, sizeof(s_stacks));
}

uint32_t GrTransformGetSlot(uint32_t t) {
    CheckStack(t);
    return s_stacks[t].m_matrixIndex;
}

uint32_t GrTransformGetPushLevel(uint32_t t) {
    CheckStack(t);
    return s_stacks[t].m_pushIndex;
}

const GrMatrix *GrTransformGetInverseProjection() {
    return &Current(s_stacks[INVERSE_PROJECTION]);
}

void GrTransformSetIdentity(uint32_t t) {
    CheckStack(t);
    IGrMatrixIdentity(&Restart(s_stacks[t]));
    if (t == GR_TRANSFORM_PROJECTION)
        IGrMatrixIdentity(&Restart(s_stacks[INVERSE_PROJECTION]));
    CameraChanged(t);
}

void GrTransformLoad(uint32_t t, const GrMatrix *m) {
    CheckStack(t);
    Restart(s_stacks[t]) = *m;
}

// The pointer leads into the stack itself. Writing through it changes neither the kept inverse nor
// the frustum snapshot, and it stays on this slot when later calls move to another.
GrMatrix *GrTransformGetCurrent(uint32_t t) {
    CheckStack(t);
    return &Current(s_stacks[t]);
}

void GrTransformPush(uint32_t t) {
    CheckStack(t);
    // The projection and its inverse move together; other stacks leave the loop after the first
    // pass. The same pattern returns in the functions below.
    for (uint32_t s : {t, INVERSE_PROJECTION}) {
        TransformStack &st = s_stacks[s];
        ASSERT(st.m_pushIndex + 1 != PUSH_COUNT);
        // No matrix is copied. The current slot becomes the saved one, and the next change has to
        // take a fresh slot.
        st.push[++st.m_pushIndex] = st.m_matrixIndex;
        if (t != GR_TRANSFORM_PROJECTION)
            break;
    }
}

void GrTransformPop(uint32_t t, uint32_t popCount) {
    CheckStack(t);
    // A count of zero would read the push entry above the current level, which is stale or, at
    // level 29, past the array.
    ASSERT(popCount);
    for (uint32_t s : {t, INVERSE_PROJECTION}) {
        TransformStack &st = s_stacks[s];
        ASSERT(st.m_pushIndex >= popCount);
        st.m_pushIndex -= popCount;
        // Takes the entry written by the oldest of the popped pushes. From level 3, popping 2
        // leaves level 1 and returns to push[2], the slot that was current before level 2 began.
        st.m_matrixIndex = st.push[st.m_pushIndex + 1];
        if (t != GR_TRANSFORM_PROJECTION)
            break;
    }
    CameraChanged(t);
}

void GrTransformRestore(uint32_t t, uint32_t levels) {
    CheckStack(t);
    ASSERT(levels);
    for (uint32_t s : {t, INVERSE_PROJECTION}) {
        TransformStack &st = s_stacks[s];
        ASSERTMSG(st.m_pushIndex >= levels, "m_pushIndex >= popCount");
        // Same result as popping levels and pushing once. At level 3, restoring 2 gives level 2 at
        // push[2]; restoring 1 keeps the level and only discards its changes.
        st.m_pushIndex = st.m_pushIndex - levels + 1;
        st.m_matrixIndex = st.push[st.m_pushIndex];
        if (t != GR_TRANSFORM_PROJECTION)
            break;
    }
    CameraChanged(t);
}

void GrTransformMultiply(uint32_t t, const float row0[4], const float row1[4], const float row2[4]) {
    GrMatrix m = Rows(row0, row1, row2, GR_MATRIX_ROTATION);
    // The transpose equals the inverse only for orthonormal rows, which matters on the projection
    // stack alone. The rotation flag is set whatever the rows hold.
    GrMatrix inv = Transposed(m);
    IGrTransformMultiply(t, m, &inv);
}

void GrTransformTranslate(uint32_t t, const float v[3]) {
    CheckStack(t);
    for (uint32_t s : {t, INVERSE_PROJECTION}) {
        TransformStack &st = s_stacks[s];
        bool inverse = s == INVERSE_PROJECTION;
        // Still on the saved slot, so editing in place would damage the pushed matrix; this first
        // translation takes a new slot. Later ones reuse it, which keeps runs of translations from
        // filling the stack.
        if (st.m_matrixIndex == Saved(st)) {
            GrMatrix tr = inverse ? Diagonal(1, 1, 1, -v[0], -v[1], -v[2], 0) : Diagonal(1, 1, 1, v[0], v[1], v[2], 0);
            MultiplyStack(st, tr, inverse);
        } else if (inverse) {
            GrMatrix &m = Current(st);
            // Multiplying by T(-v) from the left only subtracts v from the last column.
            for (int i = 0; i < 3; ++i)
                m.m[i][3] -= v[i];
        } else {
            GrMatrix &m = Current(st);
            // Multiplying by T(v) from the right changes only the last column, by the 3x3 part
            // times v. With a scale of 2, moving by 3 adds 6.
            for (int i = 0; i < 3; ++i)
                m.m[i][3] += m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2];
        }
        if (t != GR_TRANSFORM_PROJECTION)
            break;
    }
    CameraChanged(t);
}

void GrTransformRotate(uint32_t t, float angle, const float axis[3]) {
    float x = axis[0], y = axis[1], z = axis[2];
    float magSq = x * x + y * y + z * z;
    // The axis is not normalised here, and a length too far from 1 would add scale to the matrix.
    ASSERT(std::fabs(magSq - 1.0f) < 0.02f);
    float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    // The sine signs make a quarter turn about z take (1, 0, 0) to (0, -1, 0), and one about y
    // take it to (0, 0, 1).
    GrMatrix r = {{{c + k * x * x, k * x * y + s * z, k * x * z - s * y, 0},
                   {k * x * y - s * z, c + k * y * y, k * y * z + s * x, 0},
                   {k * x * z + s * y, k * y * z - s * x, c + k * z * z, 0}},
                  GR_MATRIX_ROTATION};
    GrMatrix inv = Transposed(r);
    IGrTransformMultiply(t, r, &inv);
}

void GrTransformScale(uint32_t t, const float s[3]) {
    CheckScale(t, s);
    const float zero[3] = {0, 0, 0};
    GrMatrix m = Diagonal(s[0], s[1], s[2], 0, 0, 0, ScaleFlags(s));
    // For other stacks m only fills the argument and is not read. ScaleInverse is kept to the
    // projection because its asserts would reject the zero factors a texture scale may have.
    GrMatrix inv = t == GR_TRANSFORM_PROJECTION ? ScaleInverse(s, zero) : m;
    IGrTransformMultiply(t, m, &inv);
}

void GrTransformScaleUniform(uint32_t t, float s) {
    ASSERT(t != GR_TRANSFORM_VIEW);
    // Only the texture stack is exempt here, so the stage stack needs a positive factor, unlike in
    // CheckScale.
    if (t != GR_TRANSFORM_TEXTURE) {
        ASSERTMSG(s > 0, "scale > 0");
        ASSERTMSG(s < 10000.0f, "scale < 10000.0f");
    }
    const float v[3] = {s, s, s}, zero[3] = {0, 0, 0};
    GrMatrix m = Diagonal(s, s, s, 0, 0, 0, GR_MATRIX_SCALE);
    GrMatrix inv = t == GR_TRANSFORM_PROJECTION ? ScaleInverse(v, zero) : m;
    IGrTransformMultiply(t, m, &inv);
}

void GrTransformScaleTranslate(uint32_t t, const float s[3], const float v[3]) {
    ASSERT(t != GR_TRANSFORM_VIEW);
    if (t != GR_TRANSFORM_TEXTURE) {
        ASSERTMSG(s[0] > 0, "scale.x > 0");
        ASSERTMSG(s[1] > 0, "scale.y > 0");
        ASSERTMSG(s[2] > 0, "scale.z > 0");
    }
    // Scale comes first and v is added unscaled: a point p becomes s x p + v before the current
    // matrix applies.
    GrMatrix m = Diagonal(s[0], s[1], s[2], v[0], v[1], v[2], ScaleFlags(s));
    GrMatrix inv = t == GR_TRANSFORM_PROJECTION ? ScaleInverse(s, v) : m;
    IGrTransformMultiply(t, m, &inv);
}

// Builds a world-to-view matrix whose +z points at the target. If eye equals target, or up is
// parallel to the view direction, Normalize leaves zero vectors and the matrix gets zero rows.
void GrTransformLookAt(uint32_t t, const float eye[3], const float target[3], const float up[3]) {
    float upMag = std::sqrt(Dot(up, up));
    ASSERT(std::fabs(upMag - 1.0f) < 0.01f);
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalize(f);
    float s[3], u[3];
    // The operand order sets the handedness: up (0, 1, 0) and forward (0, 0, 1) give side (1, 0,
    // 0).
    Cross(s, up, f);
    Normalize(s);
    Cross(u, f, s);
    Normalize(u);
    GrMatrix m = {{{s[0], s[1], s[2], -Dot(s, eye)}, {u[0], u[1], u[2], -Dot(u, eye)}, {f[0], f[1], f[2], -Dot(f, eye)}},
                  GR_MATRIX_ROTATION};
    // The axes become columns and the eye is the translation, so the view-space origin maps back
    // to the eye.
    GrMatrix inv = {{{s[0], u[0], f[0], eye[0]}, {s[1], u[1], f[1], eye[1]}, {s[2], u[2], f[2], eye[2]}},
                    GR_MATRIX_ROTATION};
    IGrTransformMultiply(t, m, &inv);
}

void GrTransformMultiplyInverseView(uint32_t t) {
    const GrMatrix &view = Current(s_stacks[GR_TRANSFORM_VIEW]);
    ASSERT(!(view.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)));
    GrMatrix inv;
    IGrMatrixRigidInverse(&inv, view);
    // The view itself is the inverse of what is multiplied in, which is what the projection stack
    // needs as its second argument.
    GrMatrix viewCopy = view;
    IGrTransformMultiply(t, inv, &viewCopy);
}

// For stacks other than the projection, pops one level and leaves inverse(current) x saved. If
// nothing changed since the push, that is the identity.
void GrTransformPopInverse(uint32_t t) {
    CheckStack(t);
    for (uint32_t s : {t, INVERSE_PROJECTION}) {
        TransformStack &st = s_stacks[s];
        ASSERTMSG(st.m_pushIndex >= 1, "m_pushIndex >= popCount");
        // TakeNext below can return the very slot this matrix occupies, for example when slot 1
        // was saved and slot 2 is current, so both operands are copied out first.
        GrMatrix cur = Current(st);
        uint32_t savedSlot = st.push[st.m_pushIndex];
        GrMatrix saved = st.matrices[savedSlot];
        st.m_pushIndex -= 1;
        st.m_matrixIndex = savedSlot;
        GrMatrix &next = TakeNext(st);
        if (s == INVERSE_PROJECTION) {
            IGrMatrixMultiply(&next, cur, saved);
        } else {
            GrMatrix inv;
            IGrMatrixInverse(&inv, cur);
            IGrMatrixMultiply(&next, inv, saved);
        }
        if (t != GR_TRANSFORM_PROJECTION)
            break;
    }
    CameraChanged(t);
}

void GrTransformStrip(uint32_t t, uint32_t flags) {
    CheckStack(t);
    for (uint32_t s : {t, INVERSE_PROJECTION}) {
        TransformStack &st = s_stacks[s];
        // Stripping edits in place, so a matrix that is still the saved one is first duplicated
        // into a fresh slot.
        if (st.m_matrixIndex == Saved(st)) {
            GrMatrix cur = Current(st);
            TakeNext(st) = cur;
        }
        StripMatrix(Current(st), flags);
        if (t != GR_TRANSFORM_PROJECTION)
            break;
    }
    CameraChanged(t);
}

namespace {

void TransformArray(uint32_t t, bool inverse, uint32_t count, float (*p)[3], bool points) {
    CheckStack(t);
    GrMatrix m;
    if (!inverse)
        m = Current(s_stacks[t]);
    else if (t == GR_TRANSFORM_PROJECTION)
        m = Current(s_stacks[INVERSE_PROJECTION]);
    else
        IGrMatrixRigidInverse(&m, Current(s_stacks[t]));
    for (uint32_t i = 0; i < count; ++i) {
        // All three inputs are needed for every output, so the result is held back until the row
        // is done and then overwrites the input.
        float r[3];
        for (int k = 0; k < 3; ++k)
            r[k] = m.m[k][0] * p[i][0] + m.m[k][1] * p[i][1] + m.m[k][2] * p[i][2] + (points ? m.m[k][3] : 0.0f);
        std::memcpy(p[i], r, sizeof(r));
    }
}

}  // namespace

void GrTransformPoints(uint32_t t, bool inverse, uint32_t count, float (*points)[3]) {
    TransformArray(t, inverse, count, points, true);
}

void GrTransformVectors(uint32_t t, bool inverse, uint32_t count, float (*vectors)[3]) {
    TransformArray(t, inverse, count, vectors, false);
}
