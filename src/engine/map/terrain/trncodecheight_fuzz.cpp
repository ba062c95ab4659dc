// Fuzz target over the height stream decoder: the first byte picks the
// terrain's size (1 or 2 chunks each way), the rest is the stream. A decode
// that succeeds appends exactly the samples, whole numbers all, and moves
// the cursor within the data; one that fails leaves output and cursor.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/map/write/trnwrite.h"
#include "engine/map/terrain/trncodec.h"
#include "fuzz/fuzzseed.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

FuzzInput Seed(uint8_t size, int32_t amplitude) {
    const uint32_t dims[2] = {32u * (1 + (size & 1)), 32u * (1 + (size >> 1 & 1))};
    std::vector<float> rows(size_t(dims[0]) * dims[1]);
    uint32_t s = 99;
    for (size_t i = 0; i < rows.size(); ++i) {
        s = s * 214013u + 2531011u;
        rows[i] = float(int32_t(i % 97) * 16 + int32_t(s >> 16) % (amplitude + 1));
    }
    FuzzInput in{size};
    const std::vector<uint8_t> stream = TrnTestEncodeHeights(dims, rows.data());
    in.insert(in.end(), stream.begin(), stream.end());
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Seed(0, 0));
    seeds->push_back(Seed(1, 3000));  // escapes
    seeds->push_back(Seed(3, 40));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const uint32_t dims[2] = {32u * (1 + (data[0] & 1)), 32u * (1 + (data[0] >> 1 & 1))};
    const uint8_t *start = data + 1;
    const uint8_t *end = data + size;
    const uint8_t *cursor = start;
    TArray<uint8_t> out;
    out.Add(0x5A);
    if (!TrnHeightDecode(dims, &cursor, end, &out)) {
        Check(cursor == start && out.Count() == 1 && out[0] == 0x5A);
        return 0;
    }
    Check(cursor >= start && cursor <= end);
    Check(out.Count() == 1 + 4 * dims[0] * dims[1]);
    for (uint32_t i = 0; i < dims[0] * dims[1]; ++i) {
        float v;
        memcpy(&v, out.Ptr() + 1 + 4 * i, 4);
        Check(v == std::floor(v) && std::fabs(v) < 1e7f);
    }
    return 0;
}
