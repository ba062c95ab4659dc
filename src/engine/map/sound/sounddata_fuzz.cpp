// Fuzz target over the map sound import: any bytes as a Sound chunk with three
// dependency names. A source kept has an inner radius and its radii in
// order, its names are pooled copies of the dependency names; updates at
// points inside, on and beyond the radii give the sound manager volumes in
// 0..1 (it asserts otherwise), and destroying gives every name back.
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/map/sound/soundapi.h"
#include "engine/map/write/mapsoundwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

const MapRect kRect{-6144, -6144, 6144, 6144};
const char16_t kDeps[] = u"wind.wav\0surf.wav\0birds.wav\0";

bool s_Known(const char16_t *name) {
    if (!name)
        return true;
    const std::u16string n(name);
    return n == u"wind.wav" || n == u"surf.wav" || n == u"birds.wav";
}

bool s_Valid(const MapSoundSource &s) {
    return s.innerSq > 0 && s.innerSq <= s.middleSq && s.middleSq <= s.outerSq && s_Known(s.nameA) &&
           s_Known(s.nameB);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(MapwMapSoundChunk({}));
    MapwSoundChunk chunk;
    chunk.defaultA = 0;
    chunk.defaultB = 2;
    chunk.sources = {{1, 2, 0, 0, 10, 60, 30},
                     {1, MAP_SOUND_NO_NAME, 40, 40, 10, 60, 30},
                     {MAP_SOUND_NO_NAME, 1, -100, 5, 20, 20, 20},
                     {7, 7, 0, 0, 0, 10, 5}};
    seeds->push_back(MapwMapSoundChunk(chunk));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CMapSound *sound = MapSoundCreate(kRect, uint32_t(size), data, kDeps);
    if (!sound) {
        if (MapSoundNameCount())
            std::abort();
        return 0;
    }
    if (!s_Known(sound->defaults.nameA) || !s_Known(sound->defaults.nameB))
        std::abort();
    for (uint32_t i = 0; i < sound->sources.Count(); ++i)
        if (!s_Valid(sound->sources[i]))
            std::abort();
    // Every source's centre and its three rims, then far away.
    for (uint32_t i = 0; i < sound->sources.Count() && i < 8; ++i) {
        const MapSoundSource s = sound->sources[i];
        for (float rSq : {0.0f, s.innerSq, s.middleSq, s.outerSq}) {
            MapSoundUpdate(sound, MathVec3{s.x + std::sqrt(rSq), s.y, 0});
            if (sound->channelA.voices.Count() > MAP_SOUND_MAX_VOICES ||
                sound->channelB.voices.Count() > MAP_SOUND_MAX_VOICES)
                std::abort();
        }
    }
    MapSoundEnable(sound, false, true);
    MapSoundUpdate(sound, MathVec3{1e9f, -1e9f, 0});
    MapSoundEnable(sound, true, true);
    MapSoundUpdate(sound, MathVec3{0, 0, 0});
    MapSoundDestroy(sound);
    if (MapSoundNameCount())
        std::abort();
    return 0;
}
