/*
 * Serializes a material description into a chunked byte image and can find the size words in the
 * result. The header words come first, then the optional parameter and layer chunks, then the
 * device block, which is written even when empty. Each chunk is an id, a size and the data.
 */
#include "engine/gr/testsupport/grmatfilebuild.h"

#include "engine/gr/grmatfile.h"

namespace {

// Least significant byte first, whatever the host's byte order.
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The size counts the data alone, without the 8 bytes of id and size.
void Chunk(std::vector<uint8_t> &out, uint32_t id, const std::vector<uint8_t> &data) {
    Put32(out, id);
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

std::vector<uint8_t> GrTestMatFile::Build() const {
    std::vector<uint8_t> out;
    Put32(out, GR_MATFILE_MAGIC);
    Put32(out, version);
    if (withParams) {
        std::vector<uint8_t> p{texArrayRange, textureCount, texTransformRange, sortCode, uint8_t(fileFlags),
                               uint8_t(fileFlags >> 8), uint8_t(typeMask), uint8_t(typeMask >> 8)};
        for (uint32_t m : masks)
            Put32(p, m);
        Chunk(out, GR_MATFILE_CHUNK_GRMT, p);
    }
    // With 2 layers the offsets come out as 20, 24, 28, 32 and 36. The second field sits 4 bytes
    // after the first, so its 24 leads to byte 28, just past the first 8-byte array.
    if (!layers.empty()) {
        const uint32_t n = uint32_t(layers.size());
        std::vector<uint8_t> d;
        Put32(d, n);
        // Five offsets, each counted from its own field; the arrays follow.
        for (uint32_t i = 0; i < 5; ++i)
            Put32(d, 20 - 4 * i + i * 4 * n);
        for (const GrTestMatLayer &l : layers)
            Put32(d, l.op);
        for (const GrTestMatLayer &l : layers)
            Put32(d, uint32_t(l.texArray));
        for (const GrTestMatLayer &l : layers)
            Put32(d, uint32_t(l.texTransform));
        for (const GrTestMatLayer &l : layers)
            Put32(d, l.flags);
        for (const GrTestMatLayer &l : layers)
            Put32(d, l.slot);
        Chunk(out, GR_MATFILE_CHUNK_GRSN, d);
    }
    Chunk(out, GR_MATFILE_CHUNK_DX9S, deviceBlock);
    return out;
}

std::vector<size_t> GrTestMatFileSizeFields(const std::vector<uint8_t> &image) {
    std::vector<size_t> fields;
    size_t offset = GR_MATFILE_HEADER;
    // Needs an undamaged image, since each step relies on the size just read.
    while (offset + 8 <= image.size()) {
        fields.push_back(offset + 4);
        const uint32_t size = GrMatFileWord(image.data() + offset, 1);
        offset += 8 + size_t(size);
    }
    return fields;
}
