// Stand-ins of operations that other modules of the per-frame side define.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"

// Finds the key pair around t and how far t lies between them. The times must ascend.
void ModelKeySearch(const int32_t *times, uint32_t count, int32_t t, uint32_t *index, float *fraction) {
    ASSERTMSG(count >= 2, "keyCount >= 2");
    if (t <= times[0]) {
        *index = 0;
        *fraction = 0;
        return;
    }
    // Past the end the last pair is returned with fraction 1, so index + 1 is a valid key in each
    // case.
    if (t >= times[count - 1]) {
        *index = count - 2;
        *fraction = 1;
        return;
    }
    // The loop keeps times[lo] <= t < times[hi]. With times 0, 100, 300 and t = 150, lo ends at 1
    // and the fraction is 50 / 200 = 0.25.
    uint32_t lo = 0, hi = count - 1;
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (times[mid] <= t)
            lo = mid;
        else
            hi = mid;
    }
    *index = lo;
    *fraction = float(t - times[lo]) / float(times[lo + 1] - times[lo]);
}

// The track needs at least one key; a single key is used unblended. k scales alpha alone.
void ModelColorKeyValue(const uint8_t *track, int32_t t, float k, uint8_t rgba[4]) {
    const uint32_t n = MdlRead32(track + 4);
    const auto *times = reinterpret_cast<const int32_t *>(track + 8);
    const uint8_t *values = track + 8 + 4 * size_t(n);
    uint32_t i = 0;
    float f = 0;
    if (n >= 2)
        ModelKeySearch(times, n, t, &i, &f);
    for (int c = 0; c < 4; ++c) {
        const float a = values[4 * i + c], b = n >= 2 ? values[4 * (i + 1) + c] : a;
        rgba[c] = uint8_t(int32_t(a + f * (b - a)));
    }
    rgba[3] = uint8_t(int32_t(float(rgba[3]) * k));
}

void ModelBuildPlacementMatrix(const float position[3], const float forward[3], const float up[3], float scale,
                               float rows[3][4]) {
    const float *f = forward, *u = up;
    // This is up cross forward: up (0,0,1) and forward (0,1,0) give (-1,0,0).
    const float right[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
    for (int r = 0; r < 3; ++r) {
        rows[r][0] = right[r] * scale;
        rows[r][1] = f[r] * scale;
        rows[r][2] = -u[r] * scale;
        rows[r][3] = position[r];
    }
}
