/*
 * Writes the two default sounds and then the source list, each under a one-byte tag without a
 * length.
 */
#include "engine/map/write/mapsoundwrite.h"

#include "engine/map/services/mschunk.h"

MapwBytes MapwMapSoundChunk(const MapwSoundChunk &chunk) {
    MapwWriter w;
    w.Put(chunk.magic).Put(chunk.version);
    w.Put(uint8_t(MAP_SOUND_TAG_DEFAULTS)).Put(chunk.defaultA).Put(chunk.defaultB);
    // An override changes only the stored count; each source is still written, as a 24-byte
    // record.
    const uint32_t count = chunk.count == UINT32_MAX ? uint32_t(chunk.sources.size()) : chunk.count;
    w.Put(uint8_t(MAP_SOUND_TAG_SOURCES)).Put(uint16_t(count));
    for (const MapwSoundSource &s : chunk.sources)
        w.Put(s.soundA).Put(s.soundB).Put(s.x).Put(s.y).Put(s.inner).Put(s.outer).Put(s.middle);
    if (chunk.end)
        w.Put(uint8_t(MS_CHUNK_TAG_END));
    return w.b;
}
