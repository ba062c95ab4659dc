// Fuzz target over the mission reader: any bytes as a mission chunk. The
// lists can hold no more points than the chunk has room for, and a refused
// chunk leaves the record as it was.
#include <cstdlib>
#include <cstring>

#include "engine/map/mapint.h"
#include "fuzz/fuzzseed.h"

namespace {

// The field's width is the size of T, so the casts at the call sites decide the chunk's layout.
template <typename T> void Put(FuzzInput *out, T v) {
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    out->insert(out->end(), p, p + sizeof(v));
}

// Builds a whole chunk: a 29-byte head, two point lists and the pair list, each behind its u16
// count. Chunk(2, 1, 3) is 29 + 28 + 15 + 26 = 98 bytes.
FuzzInput Chunk(uint16_t a, uint16_t b, uint16_t c) {
    FuzzInput out;
    Put(&out, MAP_MISSION_MAGIC);
    Put(&out, MAP_MISSION_VERSION);
    for (int i = 0; i < 6; ++i)
        Put(&out, float(i));
    for (uint16_t n : {a, b}) {
        Put(&out, n);
        for (uint16_t i = 0; i < n; ++i) {
            Put(&out, int32_t(i * 100));
            Put(&out, int32_t(-i));
            Put(&out, int8_t(i));
            Put(&out, uint32_t(i));
        }
    }
    Put(&out, c);
    for (uint16_t i = 0; i < c; ++i) {
        Put(&out, uint32_t(i));
        Put(&out, uint32_t(~i));
    }
    return out;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Chunk(2, 1, 3));
    seeds->push_back(Chunk(0, 4, 0));
    FuzzInput head = Chunk(0, 0, 0);
    // Drops the three zero counts, so the chunk ends right after the camera, which the reader
    // accepts.
    head.resize(29);
    seeds->push_back(head);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    MapMission mission{};
    MapMissionCreateDefault(&mission);
    if (!MapMissionRead(&mission, uint32_t(size), data)) {
        for (uint32_t kind = 0; kind < MAP_MISSION_START_TYPES; ++kind)
            if (MapMissionGetStartPointCount(&mission, kind) != 1)
                std::abort();
        if (mission.eye.z != -7000.0f)
            std::abort();
        return 0;
    }
    // The reader appends, so the default point is still in each list and is taken off before
    // measuring.
    const size_t points = MapMissionGetStartPointCount(&mission, 0) + MapMissionGetStartPointCount(&mission, 1) - 2;
    const size_t pairs = MapMissionGetStartPointCount(&mission, 2) - 1;
    // The count words are left out of the sum because a chunk may end before a list.
    if (29 + points * 13 + pairs * 8 > size)
        std::abort();
    for (uint32_t kind = 0; kind < MAP_MISSION_START_TYPES; ++kind) {
        const uint32_t n = MapMissionGetStartPointCount(&mission, kind);
        // The default point keeps n at 1 or more, so n - 1 cannot wrap.
        if (!MapMissionGetStartPoint(&mission, kind, n - 1) || MapMissionGetStartPoint(&mission, kind, n))
            std::abort();
    }
    return 0;
}
