// Fuzz target over the shadow row decoder: the first byte picks the row
// shape, the rest is the stream. A stream that decodes must survive the
// encoder unchanged in meaning: decode(encode(bitmap)) == bitmap.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnint.h"
#include "fuzz/fuzzseed.h"

namespace {

struct Shape {
    uint32_t bits, bytesPerRow, rows;
};
const Shape s_shapes[] = {
    {TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_BYTES, TRN_SHADOW_ROWS},
    {13, 3, 5},
    {600, 76, 3},
    {0, 1, 4},
};

FuzzInput Seed(uint8_t shape, const std::vector<uint8_t> &bitmap) {
    const Shape &s = s_shapes[shape];
    FuzzInput in(1, shape);
    std::vector<uint8_t> code(bitmap.size() * 4 + 16);
    uint32_t count = 0;
    TrnShadowEncode(bitmap.data(), s.bits, s.bytesPerRow, s.rows, uint32_t(code.size()), code.data(), &count);
    in.insert(in.end(), code.begin(), code.begin() + count);
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    std::vector<uint8_t> shadow(TRN_SHADOW_BITMAP_BYTES, 0);
    for (uint32_t i = 0; i < shadow.size(); i += 7)
        shadow[i] = uint8_t(0xF0 >> (i % 5));
    seeds->push_back(Seed(0, shadow));
    seeds->push_back(Seed(0, std::vector<uint8_t>(TRN_SHADOW_BITMAP_BYTES, 0xFF)));
    seeds->push_back(Seed(1, {0xA5, 0xF8, 0, 0, 0, 0, 0xFF, 0xF8, 0, 0x12, 0x30, 0, 0, 0x08, 0}));
    seeds->push_back(Seed(2, std::vector<uint8_t>(228, 0x0F)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size || size > (1u << 16))
        return 0;
    const Shape &s = s_shapes[data[0] % (sizeof(s_shapes) / sizeof(s_shapes[0]))];
    const uint32_t bytes = s.bytesPerRow * s.rows;
    std::vector<uint8_t> bitmap(bytes, 0);
    if (!TrnShadowDecode(uint32_t(size - 1), data + 1, bitmap.data(), s.bits, s.bytesPerRow, s.rows))
        return 0;
    // Worst case: every bit its own run plus the opening 0 byte.
    std::vector<uint8_t> code(size_t(s.rows) * (s.bits + 1) + 1);
    uint32_t count = 0;
    if (!TrnShadowEncode(bitmap.data(), s.bits, s.bytesPerRow, s.rows, uint32_t(code.size()), code.data(), &count))
        std::abort();
    std::vector<uint8_t> back(bytes, 0);
    if (!TrnShadowDecode(count, code.data(), back.data(), s.bits, s.bytesPerRow, s.rows) || back != bitmap)
        std::abort();
    return 0;
}
