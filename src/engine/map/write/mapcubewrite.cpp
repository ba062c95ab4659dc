/*
 * Builds cube-map test data in two steps: an uncompressed DDS image with one colour per face, and
 * the element chunk that stores such images with their positions and flags.
 */
#include "engine/map/write/mapcubewrite.h"

#include "engine/gr/img/imgcodec.h"
#include "engine/map/services/mschunk.h"

#include <cstring>

MapwBytes MapwCubeDds(const std::array<uint32_t, 6> &faceColours, uint32_t dims) {
    // One face through the DDS writer, its header marked as a complete cube
    // (caps2: cube map and all six faces), then the other five faces.
    std::vector<uint32_t> texels(size_t(dims) * dims, faceColours[0]);
    const void *level = texels.data();
    ImgByteArray out;
    if (!ImgDdsWrite(&level, nullptr, GR_FORMAT_ARGB8888, Coord2u{dims, dims}, 1, &out) || out.Count() < 128)
        return {};
    MapwBytes b(out.Ptr(), out.Ptr() + out.Count());
    // caps2 lies at byte 112: 4 bytes of magic, then 108 bytes into the header.
    const uint32_t caps2 = 0x200 | 0xFC00;
    memcpy(&b[112], &caps2, 4);
    // The other faces follow without headers of their own; at dims 4 each adds 16 texels of 4
    // bytes, 64 bytes.
    for (int face = 1; face < 6; ++face) {
        for (uint32_t i = 0; i < dims * dims; ++i)
            MapwPut(&b, faceColours[size_t(face)]);
    }
    return b;
}

MapwBytes MapwCubeMapsChunk(const std::vector<MapwCubeMap> &entries, uint32_t count, bool end, uint32_t version,
                            uint32_t magic) {
    MapwWriter w;
    // An explicit count changes only the stored number; the loop still writes each entry.
    w.Put(magic).Put(version).Put(uint8_t(0)).Put(uint16_t(count == UINT32_MAX ? entries.size() : count));
    for (const MapwCubeMap &e : entries) {
        w.Put(e.imageBytes == UINT32_MAX ? uint32_t(e.image.size()) : e.imageBytes).Put(e.x).Put(e.y).Put(e.z);
        w.Put(e.flags).Append(e.image);
    }
    if (end)
        w.Put(uint8_t(MS_CHUNK_TAG_END));
    return w.b;
}
