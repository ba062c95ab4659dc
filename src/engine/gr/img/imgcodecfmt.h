// What the file codecs need of the pixel-format side of the image library:
// format ids, per-format sizes, masks and the solid colour block. Kept
// narrow so the codecs depend on one small surface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/gr/img/imgfmt.h"

// Output of every writer: the writer sets its count to the bytes written.
using ImgByteArray = TArray<uint8_t>;

struct ImgCodecMasks {
    uint32_t blue;
    uint32_t green;
    uint32_t red;
    uint32_t alpha;
};

uint32_t ImgCodecFmtFlags(GrFormat format);
uint32_t ImgCodecFmtBpp(GrFormat format);
uint32_t ImgCodecFmtAlphaBits(GrFormat format);
ImgCodecMasks ImgCodecFmtMasks(GrFormat format);
// First format of the family (luminance or colour) with exactly these masks
// and, when bitCount is not 0, that many bits per pixel; GR_FORMATS when none.
GrFormat ImgFmtFromMasks(const ImgCodecMasks &masks, bool luminance, uint32_t bitCount);

inline bool ImgCodecFmtIsBlock(GrFormat f) { return (ImgCodecFmtFlags(f) & IMG_FMT_COMPRESSED) != 0; }

// Bytes of one level: level dims (at least 1) rounded up to whole blocks.
// 64-bit so that sizes taken from file headers cannot wrap.
uint64_t ImgCodecLevelSize(GrFormat format, Coord2u dims, uint32_t level);
Coord2u ImgCodecLevelDims(Coord2u dims, uint32_t level);
uint32_t ImgCodecLevelCount(Coord2u dims);

// Colour half {colour word, index word} of one flat colour (RGB of argb).
void ImgCodecSolidBlock(uint32_t out[2], uint32_t argb, bool threeColorAllowed);
