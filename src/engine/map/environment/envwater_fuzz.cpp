// Fuzz target over the water's loader: a chunk and a dependency list from
// any bytes. Byte 0 gives the chunk's length (bit 7: no list at all), the
// chunk follows, the rest is the list's characters, ended as the map loader
// ends every list. The quality is 0 or 1, the noise names are either none
// or 32 non-empty names, nothing is built yet, and the object frees cleanly.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/map/environment/envwater.h"
#include "engine/map/environment/testsupport/envwatertest.h"
#include "fuzz/fuzzseed.h"

namespace {

FuzzInput Input(const std::vector<uint8_t> &chunk, const std::u16string &deps, bool noList) {
    FuzzInput out;
    out.push_back(uint8_t(chunk.size() | (noList ? 0x80 : 0)));
    out.insert(out.end(), chunk.begin(), chunk.end());
    for (char16_t c : deps.substr(0, deps.empty() ? 0 : deps.size() - 1)) {  // the final zero is added back
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Input({1, 0, 0, 0, 1}, WaterTestNoiseNames(32), false));
    seeds->push_back(Input({}, WaterTestNoiseNames(31), false));
    seeds->push_back(Input({2, 0, 0, 0, 0, 9}, WaterTestNoiseNames(40), false));
    seeds->push_back(Input({1, 0, 0}, u"", true));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const bool noList = data[0] & 0x80;
    const size_t chunkBytes = std::min<size_t>(data[0] & 0x7F, size - 1);
    const uint8_t *chunk = data + 1;
    std::u16string deps;
    for (size_t i = 1 + chunkBytes; i + 1 < size; i += 2)
        deps.push_back(char16_t(data[i] | data[i + 1] << 8));
    deps.push_back(0);
    deps.push_back(0);
    CMapWater *w = WaterLoad(uint32_t(chunkBytes), chunkBytes ? chunk : nullptr, noList ? nullptr : deps.data());
    if (!w || w->m_reflectQuality > 1 || w->m_technique != WATER_TECHNIQUE_NONE || w->m_model)
        std::abort();
    const TArray<char16_t> &names = w->noiseNames;
    if (names.Count() < 2 || names[names.Count() - 1] != 0)
        std::abort();
    if (names[0]) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < names.Count() - 1; ++i) {
            if (names[i] == 0) {
                if (i == 0 || names[i - 1] == 0)
                    std::abort();  // an empty name inside the list
                ++count;
            }
        }
        if (count != WATER_NOISE_LAYERS)
            std::abort();
    } else if (names.Count() != 2 || names[1] != 0) {
        std::abort();
    }
    WaterDestroy(w);
    return 0;
}
