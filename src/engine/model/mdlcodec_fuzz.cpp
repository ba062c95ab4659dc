// Fuzz target over the two delta decoders. Input: one byte choosing the
// codec (bit 0) and a value count (bits 1-7), then the coded bytes. Neither
// may read past the end nor write past the values asked for.
#include <cstring>
#include <vector>

#include "engine/model/mdlcodec.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    FuzzInput times = {uint8_t(6 << 1)};
    MdlwEncodeUnsignedDeltas(&times, {0, 3, 100000, 100001, 0x7fffffff, 0xfffffff0});
    seeds->push_back(times);
    FuzzInput angles = {1 | (4 << 1)};
    uint16_t prev = 0;
    for (uint16_t v : {32768, 0, 65535, 12}) {
        MdlwEncodeSignedDelta(&angles, v, prev);
        prev = v;
    }
    seeds->push_back(angles);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const uint32_t count = data[0] >> 1;
    // Exact-size copy so that any read past the end is caught.
    std::vector<uint8_t> in(data + 1, data + size);
    const uint8_t *p = in.data();
    const uint8_t *end = in.data() + in.size();
    if (data[0] & 1) {
        uint16_t prev = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (!ExpandSignedDeltaVLEToWord(&p, end, &prev, prev))
                break;
    } else {
        std::vector<uint32_t> out(count);
        ExpandUnsignedDeltaDeltaVLEToDword(out.data(), &p, end, count);
    }
    return 0;
}
