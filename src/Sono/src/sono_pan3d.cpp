/*
 * Turns a voice's position and pan settings into speaker levels. Pan3dCompute first finds the
 * source direction relative to the listener and rotates it per input channel for the spread, then
 * converts each direction to a whole-degree angle and shares it between the two enclosing
 * speakers. Those levels are blended with the 2-D ones by level3d. Multichannel sounds finish in
 * the levels table with a row count; mono sounds finish in mix with useMix set. The functions keep
 * no state between calls.
 */
#include "Sono/src/sono_pan3d.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Sono/src/dspspeaker.h"

namespace {

float Dot(const Pan3dVector &a, const Pan3dVector &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Place of input channel i of n in the spread, -1 (left) .. +1 (right).
float SpreadPlace(int i, int n) {
    static const float k4[4] = {-1, 1, 0, 0};
    static const float k6[6] = {-0.5f, 0.5f, 0, 0, -1, 1};
    static const float k8[8] = {-0.333f, 0.333f, 0, 0, -1, 1, -0.667f, 0.667f};
    if (n == 4)
        return k4[i];
    if (n == 6)
        return k6[i];
    if (n == 8)
        return k8[i];
    return 2.0f * float(i) / float(n - 1) - 1.0f;
}

// Rows S (speakers panned over) and D (rows set) by speaker mode.
void ModeRows(int mode, int *s, int *d) {
    static const int kS[8] = {0, 0, 2, 4, 5, 5, 7, 5};
    static const int kD[8] = {0, 0, 2, 4, 5, 6, 8, 6};
    *s = mode >= 0 && mode < 8 ? kS[mode] : 0;
    *d = mode >= 0 && mode < 8 ? kD[mode] : 0;
}

}  // namespace

int32_t SonoAngleFromVector(float right, float forward) {
    // Scaling by 256 and truncating drops components smaller than 1/256 to zero, and a direction
    // with neither left gives angle 0. For example (-1, 0) gives -90, which becomes 270.
    const int32_t x = int32_t(right * 256.0f);
    const int32_t z = int32_t(forward * 256.0f);
    if (x == 0 && z == 0)
        return 0;
    double deg = std::atan2(double(x), double(z)) * 57.29577951308232;
    if (deg < 0)
        deg += 360.0;
    int32_t a = int32_t(deg);
    return a >= 360 ? a - 360 : a;
}

SonoResult Pan3dCompute(const Pan3dInput *in, Pan3dResult *out) {
    if (!in || !out)
        return SONO_RESULT_BAD_ARGUMENT;
    // Cleared before the early returns, so a voice that is not 3-D reports zero levels and no
    // rows.
    std::memset(out, 0, sizeof(*out));
    if (!(in->mode & SONO_MODE_3D))
        return SONO_RESULT_OK;
    const int n = in->inputs;
    if (n <= 0)
        return SONO_RESULT_BAD_HANDLE;
    const int cols = n < PAN3D_MAX_INPUTS ? n : PAN3D_MAX_INPUTS;

    // These stay zero unless there is exactly one listener; a zero direction later means equal
    // levels on all speakers.
    float dirX[PAN3D_MAX_INPUTS] = {}, dirZ[PAN3D_MAX_INPUTS] = {};
    float x = 0, z = 0;
    int32_t baseAngle = 0;
    float angle = 0;
    if (in->listenerCount == 1) {
        Pan3dVector r = in->position, f = in->forward, right = in->right;
        // A head-relative position is already measured from the listener, so fixed axes replace
        // the listener's and its position is not subtracted.
        if (in->mode & SONO_MODE_3D_HEAD_RELATIVE) {
            f = {0, 0, 1};
            right = {1, 0, 0};
        } else {
            r = {r.x - in->listenerPosition.x, r.y - in->listenerPosition.y, r.z - in->listenerPosition.z};
        }
        if (in->rightHanded) {
            r.z = -r.z;
            f.z = -f.z;
        }
        const float d = std::sqrt(Dot(r, r));
        // A source exactly at the listener has no direction; the zero vector avoids dividing by
        // zero.
        const Pan3dVector u = d > 0 ? Pan3dVector{r.x / d, r.y / d, r.z / d} : Pan3dVector{0, 0, 0};
        x = Dot(u, right);
        z = Dot(u, f);
        // u is at most unit length, so a larger component means the listener's axes are not unit
        // vectors. The 1% allows for rounding.
        if (std::fabs(x) > 1.01f || std::fabs(z) > 1.01f)
            return SONO_RESULT_BAD_VECTOR;
        baseAngle = SonoAngleFromVector(x, z);
        // The clamp keeps values between 1 and 1.01 from turning acos into NaN.
        angle = std::acos(z > 1 ? 1.0f : z < -1 ? -1.0f : z) * 57.295776f;
        const float s = in->spread * 0.017453292f;
        for (int i = 0; i < cols; ++i) {
            if (s == 0 || n == 1) {
                dirX[i] = x;
                dirZ[i] = z;
            } else {
                // Half the spread goes to either side. With 90 degrees and two channels, the left
                // one gets t = +45 degrees, turning a source dead ahead (0, 1) to (-0.707, 0.707),
                // which is to the left.
                const float t = SpreadPlace(i, n) * s * -0.5f;
                dirX[i] = std::cos(t) * x - std::sin(t) * z;
                dirZ[i] = std::sin(t) * x + std::cos(t) * z;
            }
        }
    }
    out->angle = angle;
    if (in->speakerMode == 0 || in->speakerMode == 1)
        return SONO_RESULT_OK;

    int speakers = 0, rows = 0;
    ModeRows(in->speakerMode, &speakers, &rows);
    float (*w)[PAN3D_MAX_INPUTS] = out->levels;
    // LFE has no direction: its level comes straight from the voice's mix, and the panning and
    // blending loops skip row 3.
    for (int i = 0; i < cols; ++i)
        w[3][i] = in->speakerExists[3] ? in->mix[3] : 0.0f;
    const float l3 = in->level3d;
    if (l3 > 0) {
        for (int i = 0; i < cols; ++i) {
            if (dirX[i] == 0 && dirZ[i] == 0) {
                for (int k = 0; k < 8; ++k)
                    if (k != 3 && in->speakerExists[k])
                        w[k][i] = speakers ? 1.4142135f / float(speakers) : 0.0f;
                continue;
            }
            const int32_t a = (dirX[i] == x && dirZ[i] == z) ? baseAngle : SonoAngleFromVector(dirX[i], dirZ[i]);
            if (!in->sorted || in->sortedCount <= 0)
                continue;
            if (in->sortedCount == 1) {
                w[in->sorted[0].speaker][i] = 1.0f;
                continue;
            }
            for (int k = 0; k < in->sortedCount; ++k) {
                const Pan3dSpeaker &p = in->sorted[k];
                const Pan3dSpeaker &q0 = in->sorted[(k + 1) % in->sortedCount];
                // The last speaker pairs with the first one a full turn on, which closes the
                // circle.
                const int32_t qa = k + 1 == in->sortedCount ? q0.angle + 360 : q0.angle;
                // Two speakers at one angle enclose nothing and would divide by zero below.
                if (p.angle == qa)
                    continue;
                // The second test catches angles below the first speaker. With speakers at 30 and
                // 330, a = 10 fits 330..390 as 370; off becomes 40 and f = 40 / 60, so the speaker
                // at 330 gets 0.577 and the one at 30 gets 0.816. The squares add up to 1.
                if ((p.angle <= a && a < qa) || (p.angle <= a + 360 && a + 360 < qa)) {
                    int32_t off = a - p.angle;
                    if (a < p.angle)
                        off += 360;
                    const float f = float(off) / float(qa - p.angle);
                    w[p.speaker][i] = std::sqrt(1.0f - f);
                    w[q0.speaker][i] = std::sqrt(f);
                    break;
                }
            }
        }
    }
    const float k2 = 1.0f - l3;
    if (n > 1) {
        if (l3 < 1) {
            if (in->levelMode == 2 && in->custom) {
                for (int row = 0; row < 8; ++row)
                    if (row != 3)
                        for (int i = 0; i < cols; ++i)
                            w[row][i] = l3 * w[row][i] + k2 * in->custom[row * in->maxInputChannels + i];
            } else {
                float lv[8];
                if (in->levelMode == 1) {
                    std::memcpy(lv, in->mix, sizeof(lv));
                } else {
                    // Works as a balance: only the side turned away from drops. pan 0.5 gives p =
                    // 0.75, so left is 0.5 and right stays 1; centred, both are 1.
                    const float p = (in->pan + 1.0f) * 0.5f;
                    const float gl = p > 0.5f ? 2.0f * (1.0f - p) : 1.0f;
                    const float gr = p > 0.5f ? 1.0f : 2.0f * p;
                    // A two-channel sound without this mode bit feeds only the front pair;
                    // otherwise the other speakers take part too.
                    const bool front = n == 2 && !(in->soundMode & 0x10000000u);
                    const float a[8] = {gl, gr, front ? 0.0f : 1.0f, front ? 0.0f : 1.0f, front ? 0.0f : gl,
                                        front ? 0.0f : gr, front ? 0.0f : gl, front ? 0.0f : gr};
                    std::memcpy(lv, a, sizeof(lv));
                }
                float t[8 * PAN3D_MAX_INPUTS] = {};
                int count = 0;
                if (DspCalcSpeakerLevels(lv[0], lv[1], lv[2], lv[3], lv[4], lv[5], lv[6], lv[7], in->speakerMode, n,
                                         DSP_MAP_DEFAULT, t, &count) == SONO_RESULT_OK &&
                    count > 0) {
                    const int tRows = DspSpeakerModeRows(in->speakerMode);
                    for (int row = 0; row < 8 && row < tRows; ++row)
                        if (row != 3)
                            for (int i = 0; i < cols && i < count; ++i)
                                w[row][i] = l3 * w[row][i] + k2 * t[row * count + i];
                }
            }
        }
        // Folds each input's eight levels into two after the blend, so both the 2-D and 3-D shares
        // pass through it.
        if (in->speakerMode == SONO_SPEAKERMODE_MATRIX) {
            for (int i = 0; i < cols; ++i) {
                float lt[2 * 8] = {};
                int count = 0;
                if (DspCalcSpeakerLevels(w[0][i], w[1][i], w[2][i], w[3][i], w[4][i], w[5][i], w[6][i], w[7][i],
                                         SONO_SPEAKERMODE_MATRIX, 1, DSP_MAP_DEFAULT, lt, &count) == SONO_RESULT_OK &&
                    count > 0) {
                    w[0][i] = lt[0];
                    w[1][i] = lt[count];
                }
                w[2][i] = w[4][i] = w[5][i] = w[6][i] = w[7][i] = 0;
            }
        }
        out->rows = rows;
        return SONO_RESULT_OK;
    }
    float *m = out->mix;
    for (int k = 0; k < 8; ++k)
        m[k] = w[k][0];
    if (l3 < 1) {
        static const int kRows[7] = {0, 1, 2, 4, 5, 6, 7};
        if (in->levelMode == 0) {
            // Mono pans with constant power, unlike the balance above: centred gives 0.707 on each
            // side. The other speakers have no 2-D share, so they are only scaled by level3d.
            const float p = (in->pan + 1.0f) * 0.5f;
            m[0] = k2 * std::sqrt(1.0f - p) + l3 * m[0];
            m[1] = k2 * std::sqrt(p) + l3 * m[1];
            for (int r : {2, 4, 5, 6, 7})
                m[r] *= l3;
        } else if (in->levelMode == 1) {
            for (int r : kRows)
                m[r] = l3 * m[r] + k2 * in->mix[r];
        } else if (in->levelMode == 2 && in->custom) {
            // A mono voice uses only the first column of the custom matrix, hence the step of one
            // whole row.
            for (int r : kRows)
                m[r] = l3 * m[r] + k2 * in->custom[r * in->maxInputChannels];
        }
    }
    // Set after the blend, so level3d never scales the LFE level.
    m[3] = in->mix[3];
    out->useMix = true;
    return SONO_RESULT_OK;
}
