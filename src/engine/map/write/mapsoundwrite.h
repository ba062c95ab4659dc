// Map sound element chunks for tests, laid out as the map files hold them
// (Stripped framing: one-byte tags).
#pragma once

#include "engine/map/sound/soundapi.h"
#include "engine/map/write/mapchunkwrite.h"

#include <vector>

struct MapwSoundSource {
    uint16_t soundA = MAP_SOUND_NO_NAME;  // indexes into the chunk's dependency names
    uint16_t soundB = MAP_SOUND_NO_NAME;
    int32_t x = 0, y = 0;
    uint32_t inner = 0, outer = 0, middle = 0;
};

struct MapwSoundChunk {
    uint16_t defaultA = MAP_SOUND_NO_NAME;
    uint16_t defaultB = MAP_SOUND_NO_NAME;
    std::vector<MapwSoundSource> sources;
    uint32_t count = UINT32_MAX;  // the stored source count; UINT32_MAX: the true number
    uint32_t magic = MAP_SOUND_MAGIC;
    uint32_t version = MAP_SOUND_VERSION;
    bool end = true;  // false: the closing tag is left out
};

MapwBytes MapwMapSoundChunk(const MapwSoundChunk &chunk);
