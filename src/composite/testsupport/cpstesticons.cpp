/*
 * Makes interface icons for tests in two forms: image and mask as separate streams of a file id,
 * or an image inside a chunk file. CpsTestIconImage supplies the image bytes for either; for the
 * second form they go through CpsTestIconChunk and then CpsTestIconChunkFile.
 */
#include "composite/testsupport/cpstesticons.h"

#include <gtest/gtest.h>

#include "base/rtl/rtlfile.h"
#include "composite/cpsicon.h"
#include "engine/gr/grimage.h"
#include "engine/model/mdlfile.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwrite.h"

CpsIconBytes CpsTestIconImage(uint32_t size, uint32_t argb) {
    const Coord2u dims{size, size};
    ImgBits source = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    for (uint32_t i = 0; i < size * size; ++i)
        static_cast<uint32_t *>(source[0])[i] = argb;
    // The colour is filled in as plain ARGB first and the blit then encodes it, so no DXT3 blocks
    // are built by hand.
    ImgBits bits = GrImageAlloc(GR_FORMAT_DXT3, dims, 1, nullptr);
    GrImageBlt(bits, nullptr, GR_FORMAT_DXT3, source, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    ImgByteArray out;
    EXPECT_TRUE(GrImageWrite(&out, u"icon.dds", bits, nullptr, GR_FORMAT_DXT3, dims, 1));
    GrImageFree(source);
    GrImageFree(bits);
    CpsIconBytes bytes(out.Ptr(), out.Ptr() + out.Count());
    return bytes;
}

void CpsTestPutIconModel(uint32_t fileId, const CpsIconBytes &image, const CpsIconBytes &mask) {
    if (!image.empty())
        MdlTestWriteStream(fileId, MDL_STREAM_UI_IMPOSTOR_1, image);
    if (!mask.empty())
        MdlTestWriteStream(fileId, MDL_STREAM_UI_IMPOSTOR_2, mask);
}

CpsIconBytes CpsTestIconChunk(const CpsIconBytes &image, uint32_t offset, uint32_t word0, uint32_t word2) {
    CpsIconBytes chunk;
    MdlwU32(&chunk, word0);
    MdlwU32(&chunk, 0);
    MdlwU32(&chunk, word2);
    MdlwU32(&chunk, offset);
    // The header is 16 bytes, so offset 16 adds nothing and offset 64 adds 48 zero bytes. An
    // offset below 16, or of 1 MiB and more, still goes into the header but gets no padding: the
    // image then follows the header directly and the offset does not point at it.
    if (offset > chunk.size() && offset < (1u << 20))
        chunk.resize(offset, 0);
    chunk.insert(chunk.end(), image.begin(), image.end());
    return chunk;
}

CpsIconBytes CpsTestIconChunkFile(uint8_t type, const CpsIconBytes &chunk) {
    return MdlwChunkFile(type, {{MDL_CHUNK_GEOMETRY, CpsIconBytes(24, 0xA5)}, {COMPOSITE_UI_IMAGE_CHUNK, chunk}});
}
