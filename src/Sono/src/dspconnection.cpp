/*
 * Carries audio along one graph edge by adding input frames, weighted by a level matrix, into an
 * interleaved output. Setters write the target levels or the volume, and DspConnectionUpdateRamp
 * turns the distance from the current levels into per-sample steps. DspConnectionMix walks those
 * steps first, then hands the remaining frames to a kernel chosen by channel counts and levels.
 * Current levels already include the volume, target levels do not. The circular list helpers at
 * the top maintain the links between units and their connections.
 */
#include "Sono/src/dspconnection.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Sono/src/dspkernel.h"
#include "Sono/src/dspunit.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
// The intrinsics are compiled only for x86. Elsewhere, or when SonoVectorPathsOn() is false, the
// scalar loops handle all samples from index 0.
#define SONO_HAVE_SSE 1
#else
#define SONO_HAVE_SSE 0
#endif

// An empty list is a head linked to itself, so adding and removing need no null checks. Every head
// must pass through here before use.
void DspListInit(DspListNode *head) {
    head->next = head->prev = head;
}

bool DspListEmpty(const DspListNode *head) {
    return head->next == head;
}

// The node must not be in another list, because its old neighbours would keep pointing at it. Its
// own links are set first, while head->prev still names the old tail.
void DspListAddTail(DspListNode *head, DspListNode *node) {
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
}

void DspListAddHead(DspListNode *head, DspListNode *node) {
    node->next = head->next;
    node->prev = head;
    head->next->prev = node;
    head->next = node;
}

void DspListRemove(DspListNode *node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    // Linking the node to itself makes a second removal harmless.
    node->next = node->prev = node;
}

// Advances *block past the rows it takes, so the next connection can continue from there. The
// block must hold 3 x rows x columns floats after the adjustments below: a request for 2 rows and
// 1 column becomes 2 x 2 and takes 12. The levels are not cleared here.
void DspConnectionInit(DspConnection *c, float **block, int rows, int columns) {
    if (rows > DSP_CONNECTION_MAX_ROWS)
        rows = DSP_CONNECTION_MAX_ROWS;
    // At least as many columns as rows means each row i has a column i for the diagonal.
    if (columns < rows)
        columns = rows;
    c->rows = int16_t(rows);
    c->columns = int16_t(columns);
    for (int i = 0; i < DSP_CONNECTION_MAX_ROWS; ++i) {
        if (i < rows) {
            c->target[i] = *block;
            c->current[i] = *block + columns;
            c->delta[i] = *block + 2 * columns;
            *block += 3 * columns;
        } else {
            c->target[i] = c->current[i] = c->delta[i] = nullptr;
        }
    }
}

// Leaves a silent connection: volume 1 but all levels 0, with no ramp pending. It relies on the
// rows and columns set by DspConnectionInit.
void DspConnectionReset(DspConnection *c) {
    c->userWord = 0;
    c->volume = 1.0f;
    for (int i = 0; i < c->rows; ++i) {
        std::memset(c->target[i], 0, sizeof(float) * size_t(c->columns));
        std::memset(c->current[i], 0, sizeof(float) * size_t(c->columns));
        std::memset(c->delta[i], 0, sizeof(float) * size_t(c->columns));
    }
    c->rampSamples = 0;
    c->levelsBuilt = 0;
}

// Takes effect at once, without a ramp, because current and target are made equal at volume 1.
void DspConnectionSetIdentity(DspConnection *c) {
    for (int i = 0; i < c->rows; ++i) {
        for (int j = 0; j < c->columns; ++j) {
            float v = i == j ? 1.0f : 0.0f;
            c->target[i][j] = v;
            c->current[i][j] = v;
            c->delta[i][j] = 0.0f;
        }
    }
    c->rampSamples = 0;
    c->volume = 1.0f;
}

namespace {
// Levels outside the matrix are dropped, which lets the tables below name more channels than the
// connection has.
inline void SetTarget(DspConnection *c, int row, int column, float v) {
    if (row < c->rows && column < c->columns)
        c->target[row][column] = v;
}

void SetRow(DspConnection *c, int row, std::initializer_list<float> values) {
    int j = 0;
    for (float v : values)
        SetTarget(c, row, j++, v);
}

void SetDiagonal(DspConnection *c, int count) {
    for (int i = 0; i < count; ++i)
        SetTarget(c, i, i, 1.0f);
}
}  // namespace

// Builds the target matrix from a pan of -1 (left) to 1 (right), then starts a ramp towards it. A
// pan outside that range would give a negative square root for mono input. The connection must
// already have an input unit that belongs to a graph.
SonoResult DspConnectionSetDefaultLevels(DspConnection *c, float pan, int outChannels, int inChannels,
                                         int speakerMode) {
    if (!c->inputUnit || !c->inputUnit->graph)
        return SONO_RESULT_INTERNAL;
    // Only the outChannels x inChannels corner is cleared; levels beyond it keep their values.
    for (int i = 0; i < outChannels && i < c->rows; ++i)
        for (int j = 0; j < inChannels && j < c->columns; ++j)
            c->target[i][j] = 0.0f;
    const float p = (pan + 1.0f) / 2.0f;
    // Balance for input that is already stereo: the centre leaves both sides at 1 and panning only
    // lowers the far side. Pan 0.5 gives p = 0.75, so gl = 0.5 and gr = 1.
    const float gl = p > 0.5f ? 2.0f * (1.0f - p) : 1.0f;
    const float gr = p > 0.5f ? 1.0f : 2.0f * p;
    const int square = outChannels < inChannels ? outChannels : inChannels;
    switch (speakerMode) {
    case 0:
        SetDiagonal(c, square);
        break;
    case 1:
        // All inputs are summed at full level into the single output; pan has no effect.
        for (int j = 0; j < inChannels; ++j)
            SetTarget(c, 0, j, 1.0f);
        break;
    case 2:
    case 1000:
        switch (inChannels) {
        case 1:
            if (speakerMode == 2) {
                // Constant power: the squares of the two levels add up to 1, so the centre gives
                // about 0.707 on each side. Mode 1000 makes the levels themselves add up to 1,
                // with 0.5 each at the centre.
                SetTarget(c, 0, 0, std::sqrt(1.0f - p));
                SetTarget(c, 1, 0, std::sqrt(p));
            } else {
                SetTarget(c, 0, 0, 1.0f - p);
                SetTarget(c, 1, 0, p);
            }
            break;
        case 2:
            SetTarget(c, 0, 0, gl);
            SetTarget(c, 1, 1, gr);
            break;
        case 4:
            // Folds four inputs into two: the first pair goes straight through, and inputs 2 and 3
            // reach both sides, input 3 with inverted sign.
            SetRow(c, 0, {gl, 0, 0.707f * gl, -0.707f * gl});
            SetRow(c, 1, {0, gr, 0.707f * gr, -0.707f * gr});
            break;
        case 6:
            // Input 3 is left out of the fold. Inputs 4 and 5 enter the left side negated and the
            // right side with positive sign, with their larger and smaller weights swapped.
            SetRow(c, 0, {gl, 0, 0.707f * gl, 0, -0.872f * gl, -0.49f * gl});
            SetRow(c, 1, {0, gr, 0.707f * gr, 0, 0.49f * gr, 0.872f * gr});
            break;
        case 8:
            SetRow(c, 0, {gl, 0, 0.707f * gl, 0, -0.872f * gl, -0.49f * gl, gl, 0});
            SetRow(c, 1, {0, gr, 0.707f * gr, 0, 0.49f * gr, 0.872f * gr, 0, gr});
            break;
        default:
            SetDiagonal(c, square);
            break;
        }
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        // Mono and stereo input reach only the first two outputs; the other outputs stay at the 0
        // set above. Wider input passes channel by channel and ignores pan.
        if (inChannels == 1) {
            SetTarget(c, 0, 0, std::sqrt(1.0f - p));
            SetTarget(c, 1, 0, std::sqrt(p));
        } else if (inChannels == 2) {
            SetTarget(c, 0, 0, gl);
            SetTarget(c, 1, 1, gr);
        } else {
            SetDiagonal(c, square);
        }
        break;
    default:
        // For any other mode the cleared corner stands, so the connection fades to silence there.
        break;
    }
    c->levelsBuilt = 1;
    DspConnectionUpdateRamp(c);
    return SONO_RESULT_OK;
}

// Copies a row-major matrix into the targets and ramps towards it. The row stride is count even
// when the connection has fewer columns: with count 2, row 1 begins at levels[2]. A null matrix is
// refused even when count is 0.
SonoResult DspConnectionSetLevels(DspConnection *c, const float *levels, int count, int levelRows) {
    if (!levels)
        return SONO_RESULT_BAD_ARGUMENT;
    if (count <= 0)
        return SONO_RESULT_OK;
    if (levelRows < 0)
        levelRows = c->rows;
    // With six rows and a mono or stereo matrix, the columns past count keep their old targets; in
    // other cases they are set to 0.
    const bool partial = c->rows == 6 && (count == 1 || count == 2);
    for (int i = 0; i < c->rows; ++i) {
        for (int j = 0; j < c->columns; ++j) {
            if (i >= levelRows)
                c->target[i][j] = 0.0f;
            else if (j < count)
                c->target[i][j] = levels[i * count + j];
            else if (!partial)
                c->target[i][j] = 0.0f;
        }
    }
    c->levelsBuilt = 1;
    DspConnectionUpdateRamp(c);
    return SONO_RESULT_OK;
}

// Reports the targets, without the volume and regardless of a running ramp. The caller's array
// must hold rows x count floats; columns the connection lacks read as 0.
SonoResult DspConnectionGetLevels(const DspConnection *c, float *levels, int count) {
    if (!levels)
        return SONO_RESULT_BAD_ARGUMENT;
    // Only count columns fit in a row of the caller's matrix.
    for (int i = 0; i < c->rows; ++i)
        for (int j = 0; j < count; ++j)
            levels[i * count + j] = j < c->columns ? c->target[i][j] : 0.0f;
    return SONO_RESULT_OK;
}

// A negative volume inverts the signal. An unchanged volume returns early, so a ramp already under
// way is not stretched by starting again.
void DspConnectionSetMix(DspConnection *c, float volume) {
    if (volume > 1.0f)
        volume = 1.0f;
    if (volume < -1.0f)
        volume = -1.0f;
    if (volume == c->volume)
        return;
    c->volume = volume;
    DspConnectionUpdateRamp(c);
}

// Copies only the part both matrices share, into the destination's own rows. Taking current, delta
// and rampSamples along lets the copy carry on a ramp from the same point.
void DspConnectionCopy(DspConnection *c, const DspConnection *from) {
    c->volume = from->volume;
    const int rows = c->rows < from->rows ? c->rows : from->rows;
    const int columns = c->columns < from->columns ? c->columns : from->columns;
    for (int i = 0; i < rows; ++i) {
        std::memcpy(c->target[i], from->target[i], sizeof(float) * size_t(columns));
        std::memcpy(c->current[i], from->current[i], sizeof(float) * size_t(columns));
        std::memcpy(c->delta[i], from->delta[i], sizeof(float) * size_t(columns));
    }
    c->rampSamples = from->rampSamples;
    c->levelsBuilt = from->levelsBuilt;
}

// Compares exactly and looks at targets, not current levels, so it can answer OK while a ramp is
// still moving.
SonoResult DspConnectionIsIdentity(const DspConnection *c, int outChannels, int inChannels) {
    if (c->volume != 1.0f || outChannels != inChannels || outChannels > c->rows || inChannels > c->columns)
        return SONO_RESULT_DSP_NOT_IDENTITY;
    for (int i = 0; i < outChannels; ++i)
        for (int j = 0; j < inChannels; ++j)
            if (c->target[i][j] != (i == j ? 1.0f : 0.0f))
                return SONO_RESULT_DSP_NOT_IDENTITY;
    return SONO_RESULT_OK;
}

// Always measures from the current levels, so a change in mid-ramp bends the path instead of
// jumping. One level going from 0 to 1 steps by 1/64 = 0.015625 per frame.
void DspConnectionUpdateRamp(DspConnection *c) {
    float sum = 0.0f;
    for (int i = 0; i < c->rows; ++i) {
        for (int j = 0; j < c->columns; ++j) {
            float d = (c->volume * c->target[i][j] - c->current[i][j]) / float(DSP_RAMP_SAMPLES);
            c->delta[i][j] = d;
            sum += std::fabs(d);
        }
    }
    // Sums absolute steps so that rises and falls cannot cancel out. Below the threshold
    // rampSamples is left alone: an idle connection starts no ramp, and a running one finishes its
    // count.
    if (sum >= 0.000001f)
        c->rampSamples = DSP_RAMP_SAMPLES;
}

void DspConnectionEndRamp(DspConnection *c) {
    for (int i = 0; i < c->rows; ++i) {
        for (int j = 0; j < c->columns; ++j) {
            c->current[i][j] = c->volume * c->target[i][j];
            c->delta[i][j] = 0.0f;
        }
    }
    c->rampSamples = 0;
}

namespace {

using Matrix = float[DSP_CONNECTION_MAX_ROWS][DSP_CONNECTION_MAX_ROWS];

inline bool Small(float v) {
    return std::fabs(v) < DSP_LEVEL_ZERO;
}

// Adds each input sample times a column of levels: out[j] += L[j] x in.
// Used for mono input into 2, 6 or 8 outputs.
void MixMono(float *out, const float *in, int oc, const Matrix &L, uint32_t n) {
    uint32_t i = 0;
#if SONO_HAVE_SSE
    if (SonoVectorPathsOn()) {
        if (oc == 2) {
            // The two levels repeat so that one register covers two stereo frames; the unpack
            // calls double the samples to match, x0 x0 x1 x1.
            const __m128 l = _mm_setr_ps(L[0][0], L[1][0], L[0][0], L[1][0]);
            for (; i + 4 <= n; i += 4) {
                const __m128 x = _mm_loadu_ps(in + i);
                float *o = out + size_t(i) * 2;
                _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(l, _mm_unpacklo_ps(x, x))));
                _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(l, _mm_unpackhi_ps(x, x))));
            }
        } else if (oc == 6) {
            // Two six-channel frames fill three registers. The middle one straddles them: outputs
            // 4 and 5 of the first frame, then 0 and 1 of the second, which is why ab holds both
            // samples.
            const __m128 l0 = _mm_setr_ps(L[0][0], L[1][0], L[2][0], L[3][0]);
            const __m128 l1 = _mm_setr_ps(L[4][0], L[5][0], L[0][0], L[1][0]);
            const __m128 l2 = _mm_setr_ps(L[2][0], L[3][0], L[4][0], L[5][0]);
            for (; i + 2 <= n; i += 2) {
                const __m128 a = _mm_set1_ps(in[i]), b = _mm_set1_ps(in[i + 1]);
                const __m128 ab = _mm_setr_ps(in[i], in[i], in[i + 1], in[i + 1]);
                float *o = out + size_t(i) * 6;
                _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(l0, a)));
                _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(l1, ab)));
                _mm_storeu_ps(o + 8, _mm_add_ps(_mm_loadu_ps(o + 8), _mm_mul_ps(l2, b)));
            }
        } else {
            // This branch assumes eight outputs, so callers may pass only 2, 6 or 8 for oc.
            const __m128 l0 = _mm_setr_ps(L[0][0], L[1][0], L[2][0], L[3][0]);
            const __m128 l1 = _mm_setr_ps(L[4][0], L[5][0], L[6][0], L[7][0]);
            for (; i < n; ++i) {
                const __m128 x = _mm_set1_ps(in[i]);
                float *o = out + size_t(i) * 8;
                _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(l0, x)));
                _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(l1, x)));
            }
        }
    }
#endif
    // Picks up the frames left over by the vector loops, since i carries on from where they
    // stopped.
    for (; i < n; ++i) {
        float *o = out + size_t(i) * size_t(oc);
        for (int j = 0; j < oc; ++j)
            o[j] = o[j] + L[j][0] * in[i];
    }
}

// Channel j of the input into channel j of the output at L[j][j].
void MixDiagonal(float *out, const float *in, int ch, const Matrix &L, uint32_t n) {
    const size_t total = size_t(n) * size_t(ch);
    // Limits ch to 8, here and for the registers below.
    float d[8];
    for (int j = 0; j < ch; ++j)
        d[j] = L[j][j];
    size_t i = 0;
#if SONO_HAVE_SSE
    if (SonoVectorPathsOn()) {
        // A group of four frames' worth of samples repeats the diagonal
        // every ch samples; 4 x ch samples start on a whole frame.
        const size_t group = size_t(ch) * 4;
        __m128 l[8];
        // With ch = 6, register 1 covers samples 4 to 7 of the group and so holds d4 d5 d0 d1.
        for (int v = 0; v < ch; ++v)
            l[v] = _mm_setr_ps(d[(v * 4) % ch], d[(v * 4 + 1) % ch], d[(v * 4 + 2) % ch], d[(v * 4 + 3) % ch]);
        for (; i + group <= total; i += group) {
            for (int v = 0; v < ch; ++v) {
                float *o = out + i + size_t(v) * 4;
                _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(l[v], _mm_loadu_ps(in + i + size_t(v) * 4))));
            }
        }
    }
#endif
    for (; i < total; ++i)
        out[i] = out[i] + d[i % size_t(ch)] * in[i];
}

void MixGeneral(float *out, const float *in, int oc, int ic, const Matrix &L, uint32_t n) {
    // Only the loops are capped at the matrix size. The frame strides below still use oc and ic,
    // so wider frames stay aligned and their extra outputs are left untouched.
    const int rows = oc < DSP_CONNECTION_MAX_ROWS ? oc : DSP_CONNECTION_MAX_ROWS;
    const int cols = ic < DSP_CONNECTION_MAX_ROWS ? ic : DSP_CONNECTION_MAX_ROWS;
    for (uint32_t i = 0; i < n; ++i) {
        float *o = out + size_t(i) * size_t(oc);
        const float *x = in + size_t(i) * size_t(ic);
        for (int j = 0; j < rows; ++j) {
            float acc = o[j];
            for (int k = 0; k < cols; ++k)
                acc += x[k] * L[j][k];
            o[j] = acc;
        }
    }
}

// Every level other than L00 and L11 is (nearly) zero.
bool FrontPairOnly(const Matrix &L, int oc, int ic) {
    for (int j = 0; j < oc; ++j)
        for (int k = 0; k < ic; ++k)
            if (!((j == 0 && k == 0) || (j == 1 && k == 1)) && !Small(L[j][k]))
                return false;
    return true;
}

// Only the first two channels of a stereo input reach the front pair.
void MixFrontPair(float *out, const float *in, int oc, const Matrix &L, uint32_t n) {
    // The input is stepped as stereo, two samples per frame; outputs from the third on are left as
    // they are.
    for (uint32_t i = 0; i < n; ++i) {
        float *o = out + size_t(i) * size_t(oc);
        o[0] = o[0] + L[0][0] * in[i * 2];
        o[1] = o[1] + L[1][1] * in[i * 2 + 1];
    }
}

}  // namespace

// Adds to out without clearing it, so several connections can feed the same buffer. Null input or
// a channel count of 0 or less contributes nothing and still returns OK.
SonoResult DspConnectionMix(DspConnection *c, float *out, const float *in, int oc, int ic, uint32_t n) {
    if (!in || oc <= 0 || ic <= 0)
        return SONO_RESULT_OK;
    if (c->rampSamples > 0) {
        // Splits the block at the end of the ramp: with 64 steps left, 100 frames give 64 ramped
        // and 36 steady ones, while 40 frames leave 24 steps for the next call.
        const uint32_t m = n < uint32_t(c->rampSamples) ? n : uint32_t(c->rampSamples);
        const int rows = oc < c->rows ? oc : c->rows;
        const int cols = ic < c->columns ? ic : c->columns;
        for (uint32_t s = 0; s < m; ++s) {
            float *o = out + size_t(s) * size_t(oc);
            const float *x = in + size_t(s) * size_t(ic);
            for (int j = 0; j < rows; ++j) {
                float acc = o[j];
                float *cur = c->current[j];
                const float *del = c->delta[j];
                for (int k = 0; k < cols; ++k) {
                    // The level is used before it steps, so the first ramped frame still sounds at
                    // the old level.
                    acc += x[k] * cur[k];
                    cur[k] += del[k];
                }
                o[j] = acc;
            }
            // Levels of the matrix that this mix does not read still step.
            for (int j = 0; j < c->rows; ++j)
                for (int k = (j < rows ? cols : 0); k < c->columns; ++k)
                    c->current[j][k] += c->delta[j][k];
        }
        c->rampSamples = int16_t(c->rampSamples - int16_t(m));
        // Landing exactly on volume x target removes the rounding error gathered over the repeated
        // additions.
        if (c->rampSamples == 0)
            for (int j = 0; j < c->rows; ++j)
                for (int k = 0; k < c->columns; ++k)
                    c->current[j][k] = c->volume * c->target[j][k];
        out += size_t(m) * size_t(oc);
        in += size_t(m) * size_t(ic);
        n -= m;
    }
    // Tested after the ramp, so a fade to volume 0 is heard to its end before mixing is skipped.
    if (n == 0 || c->volume == 0.0f)
        return SONO_RESULT_OK;

    // Snapshot of the settled levels with the volume already in them, so the kernels must not
    // apply it again. Cells outside the connection become 0, which lets a kernel read any channel
    // it is asked for.
    Matrix L;
    for (int j = 0; j < DSP_CONNECTION_MAX_ROWS; ++j)
        for (int k = 0; k < DSP_CONNECTION_MAX_ROWS; ++k)
            L[j][k] = (j < c->rows && k < c->columns) ? c->current[j][k] : 0.0f;

    if (oc == 2 && ic == 1) {
        MixMono(out, in, 2, L, n);
    } else if (oc == 2 && ic == 2) {
        // Cross levels below DSP_LEVEL_ZERO are treated as silence, which allows the cheaper
        // diagonal kernel.
        if (Small(L[0][1]) && Small(L[1][0]))
            MixDiagonal(out, in, 2, L, n);
        else
            MixGeneral(out, in, 2, 2, L, n);
    } else if ((oc == 6 || oc == 8) && ic == 1) {
        MixMono(out, in, oc, L, n);
    } else if ((oc == 6 || oc == 8) && ic == 2) {
        if (FrontPairOnly(L, oc, 2))
            MixFrontPair(out, in, oc, L, n);
        else
            MixGeneral(out, in, oc, 2, L, n);
    } else if ((oc == 6 && ic == 6) || (oc == 8 && ic == 8)) {
        // The ramp is over here, so matching targets at volume 1 mean that L is the identity too.
        // A diagonal at volume 0.5 fails this test and takes the general kernel.
        if (DspConnectionIsIdentity(c, oc, ic) == SONO_RESULT_OK)
            MixDiagonal(out, in, oc, L, n);
        else
            MixGeneral(out, in, oc, ic, L, n);
    } else {
        MixGeneral(out, in, oc, ic, L, n);
    }
    return SONO_RESULT_OK;
}
