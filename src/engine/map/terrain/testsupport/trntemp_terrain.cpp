// Temporary: a stand-in for the height stream writer until it lands (weak,
// so that the real one wins): raw f32 samples in chunk order, as the
// temporary decoder reads them.
#include "engine/map/terrain/testsupport/trnwrite.h"

#include <cstring>

__attribute__((weak)) std::vector<uint8_t> TrnTestEncodeHeights(const uint32_t dims[2], const float *rows) {
    std::vector<uint8_t> out;
    for (uint32_t cy = 0; cy < dims[1] / 32; ++cy)
        for (uint32_t cx = 0; cx < dims[0] / 32; ++cx)
            for (uint32_t y = 0; y < 32; ++y)
                for (uint32_t x = 0; x < 32; ++x) {
                    float h = rows[size_t(cy * 32 + y) * dims[0] + cx * 32 + x];
                    uint8_t b[4];
                    memcpy(b, &h, 4);
                    out.insert(out.end(), b, b + 4);
                }
    return out;
}
