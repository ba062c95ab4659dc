/*
 * Writes shore chains directly after the header and chain count, with no tag before them; only the
 * closing tag is framed, with a zero length.
 */
#include "engine/map/write/mapshorewrite.h"

#include "engine/map/services/mschunk.h"

MapwBytes MapwShoreChunk(const std::vector<MapwShoreChain> &chains, uint32_t count, uint32_t version,
                         uint32_t magic, bool end) {
    MapwWriter w;
    w.Put(magic).Put(version).Put(count == UINT32_MAX ? uint32_t(chains.size()) : count);
    for (const MapwShoreChain &c : chains) {
        w.Put(c.flags).Put(c.height).Put(c.opacity).Put(c.waveRate).Put(uint32_t(c.points.size()));
        for (const MathVec2 &p : c.points)
            w.Put(p.x).Put(p.y);
        // The texture index follows the variable-length points, so a reader must use the point
        // count to find it.
        w.Put(c.texture);
    }
    if (end)
        w.Put(uint8_t(MS_CHUNK_TAG_END)).Put(uint32_t(0));
    return w.b;
}
