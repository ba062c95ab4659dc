// Sunlight intensity of each height sample, from the slope of the four
// triangles around it against the light direction.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns terrain heights into one light byte per sample. TrnIntensityOf shades a single sample, and
// both the bulk build and the rectangle update feed it a centre height with its four neighbours.
// The build reads a flat array and appends its results, while the update works in place on the
// terrain's own tiled grids. Both give a missing neighbour the centre's height.
constexpr float D = float(XY_DIST);

// normalize((c − b) × (a − b))
MathVec3 TriangleNormal(const MathVec3 &a, const MathVec3 &b, const MathVec3 &c) {
    const MathVec3 u{c.x - b.x, c.y - b.y, c.z - b.z};
    const MathVec3 v{a.x - b.x, a.y - b.y, a.z - b.z};
    const MathVec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    MathVec3 out;
    MathNormalize3(&out, n);
    return out;
}

// Heights of a row-major grid of w × h samples with the edges repeated.
struct RowGrid {
    const float *rows;
    uint32_t w, h;
    float At(int64_t x, int64_t y, float self) const {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return self;
        return rows[uint64_t(y) * w + uint64_t(x)];
    }
};

}  // namespace

uint8_t TrnIntensityOf(float center, float left, float right, float up, float down, const float lightDir[3]) {
    const MathVec3 pUp{0, -D, up}, pLeft{-D, 0, left}, pC{0, 0, center}, pRight{D, 0, right}, pDown{0, D, down};
    // Corner order decides the sign: (up, centre, left) on flat ground gives (0, 0, D²), and each
    // of the four has that same z before scaling, so they cannot cancel. Scaling each to unit
    // length first keeps a steep triangle from outweighing a flat one.
    const MathVec3 n0 = TriangleNormal(pUp, pC, pLeft);
    const MathVec3 n1 = TriangleNormal(pUp, pRight, pC);
    const MathVec3 n2 = TriangleNormal(pLeft, pC, pDown);
    const MathVec3 n3 = TriangleNormal(pC, pRight, pDown);
    const MathVec3 sum{n0.x + n1.x + n2.x + n3.x, n0.y + n1.y + n2.y + n3.y, n0.z + n1.z + n2.z + n3.z};
    MathVec3 n;
    MathNormalize3Fast(&n, sum);
    // The y term is left out, so the result holds only for a light with y == 0. Clamping turns
    // slopes facing away into 0.
    const float d = std::clamp(n.x * lightDir[0] + n.z * lightDir[2], 0.0f, 1.0f);
    const float q = 1.0f - d;
    const float q2 = q * q;
    // The quartic curve lifts the middle tones: d = 0.5 gives 1 − 0.0625, stored as 239 rather
    // than 128.
    return uint8_t(255.0f * (1.0f - q2 * q2) + 0.5f);
}

void TrnIntensityBuild(const uint32_t dims[2], const float lightDir[3], const float *heights, TArray<uint8_t> *out) {
    ASSERTMSG(lightDir[1] == 0, "lightDir.y == 0");
    // Both dims must be multiples of CHUNK_SIZE: the chunk loops round down, so a remainder would
    // leave bytes at the end unwritten.
    const uint32_t w = dims[0], h = dims[1];
    TArray<float> rows;
    rows.SetCount(w * h);
    TrnHeightsToRows(dims, heights, rows.Ptr());
    const RowGrid grid{rows.Ptr(), w, h};
    const uint32_t first = out->Count();
    out->SetCount(first + w * h);
    uint8_t *dest = out->Ptr() + first;
    // Stored chunk by chunk: 32 rows of 32 bytes each.
    for (uint32_t cy = 0; cy < h / CHUNK_SIZE; ++cy) {
        for (uint32_t cx = 0; cx < w / CHUNK_SIZE; ++cx) {
            for (uint32_t j = 0; j < CHUNK_SIZE; ++j) {
                const int64_t y = int64_t(cy * CHUNK_SIZE + j);
                for (uint32_t i = 0; i < CHUNK_SIZE; ++i) {
                    const int64_t x = int64_t(cx * CHUNK_SIZE + i);
                    const float c = grid.rows[uint64_t(y) * w + uint64_t(x)];
                    *dest++ = TrnIntensityOf(c, grid.At(x - 1, y, c), grid.At(x + 1, y, c), grid.At(x, y - 1, c),
                                             grid.At(x, y + 1, c), lightDir);
                }
            }
        }
    }
}

// Only samples inside the rect are rewritten, yet each depends on its neighbours' heights, so
// after a height change the rect must also take in the samples beside it.
void TrnIntensityUpdateRect(CTerrain *terrain, const MapTileRect &rect) {
    TrnMap &map = terrain->mapMgr;
    // The grids hold dims + 1 samples a side (the last repeating).
    const uint32_t w = terrain->dims[0] + 1, h = terrain->dims[1] + 1;
    // The upper bounds are exclusive: with dims[0] = 64, w is 65 and a rect from 40 to 200 covers
    // columns 40 to 64.
    const uint32_t x0 = std::min(uint32_t(rect.x0), w), x1 = std::min(uint32_t(rect.x1), w);
    const uint32_t y0 = std::min(uint32_t(rect.y0), h), y1 = std::min(uint32_t(rect.y1), h);
    auto height = [&](uint32_t x, uint32_t y) {
        return *static_cast<const float *>(MapTiledGridAt(map.heights, x, y));
    };
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const float c = height(x, y);
            const float left = x > 0 ? height(x - 1, y) : c;
            const float right = x + 1 < w ? height(x + 1, y) : c;
            const float up = y > 0 ? height(x, y - 1) : c;
            const float down = y + 1 < h ? height(x, y + 1) : c;
            *static_cast<uint8_t *>(MapTiledGridAt(map.intensity, x, y)) =
                TrnIntensityOf(c, left, right, up, down, terrain->tex.lightDir);
        }
    }
}

uint8_t TrnIntensityDefault(const TrnTex *tex) {
    const float light = std::min(1.0f, tex->ambient + tex->diffuse * std::sin(tex->sunAngle));
    // Raised to 0 before the cast, because a negative sine can pull the sum below zero and a
    // negative float has no defined conversion to uint8_t.
    return uint8_t(255.0f * std::max(light, 0.0f) + 0.5f);
}
