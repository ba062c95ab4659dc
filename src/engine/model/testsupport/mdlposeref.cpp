/*
 * Computes expected poses independently of the engine. A key search turns a time into an index and
 * a fraction, the vector and quaternion key functions blend the two neighbouring keys with them,
 * and the resulting quaternion becomes bone rows.
 */
#include "engine/model/testsupport/mdlposeref.h"

#include <cmath>
#include <cstring>

// Needs at least two ascending times, since callers read key index + 1 even at the ends. With
// times 0, 100, 200, t = 150 gives index 1 and fraction 0.5, and t = 200 gives index 1 and
// fraction 1.
void MdlRefKeySearch(const std::vector<int32_t> &times, int32_t t, uint32_t *index, float *fraction) {
    const uint32_t n = uint32_t(times.size());
    if (t <= times[0]) {
        *index = 0;
        *fraction = 0;
        return;
    }
    if (t >= times[n - 1]) {
        *index = n - 2;
        *fraction = 1;
        return;
    }
    uint32_t i = 0;
    // The early returns guarantee a later key above t, so the loop ends in range and the divisor
    // is positive even with duplicate times.
    while (times[i + 1] <= t)
        ++i;
    *index = i;
    *fraction = float(t - times[i]) / float(times[i + 1] - times[i]);
}

void MdlRefVec3Key(const std::vector<int32_t> &times, const std::vector<float> &values, int32_t t, float out[3]) {
    uint32_t i;
    float f;
    MdlRefKeySearch(times, t, &i, &f);
    for (int c = 0; c < 3; ++c)
        out[c] = values[3 * i + c] + f * (values[3 * (i + 1) + c] - values[3 * i + c]);
}

void MdlRefQuatBlend(const float q0[4], const float q1[4], float f, float out[4]) {
    float d = 0;
    for (int c = 0; c < 4; ++c)
        d += q0[c] * q1[c];
    // q and -q are the same rotation, so flipping one side takes the shorter arc.
    const float s = d < 0 ? -1.0f : 1.0f;
    float n = 0;
    for (int c = 0; c < 4; ++c) {
        out[c] = (1 - f) * q0[c] + f * s * q1[c];
        n += out[c] * out[c];
    }
    // n is the squared length. The series is two Newton steps for 1/sqrt(n) from a guess of 1: n =
    // 1 gives 2 * 8 * 0.0625 = 1.
    const float k =
        (n >= 0.9f && n <= 1.1f) ? (3 - n) * (12 - n * (3 - n) * (3 - n)) * 0.0625f : 1.0f / std::sqrt(n);
    for (int c = 0; c < 4; ++c)
        out[c] *= k;
}

void MdlRefQuatKey(const std::vector<int32_t> &times, const std::vector<float> &values, int32_t t, float out[4]) {
    uint32_t i;
    float f;
    MdlRefKeySearch(times, t, &i, &f);
    MdlRefQuatBlend(&values[4 * i], &values[4 * (i + 1)], f, out);
}

void MdlRefQuatRows(const float q[4], const float tr[3], float rows[3][4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[3][4] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), tr[0]},
                           {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), tr[1]},
                           {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), tr[2]}};
    std::memcpy(rows, r, sizeof(r));
}

std::vector<float> MdlRefZRotations(const std::vector<float> &angles) {
    std::vector<float> q;
    for (float a : angles)
        q.insert(q.end(), {0, 0, std::sin(a / 2), std::cos(a / 2)});
    return q;
}
