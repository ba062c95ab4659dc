/*
 * Answers the codecs' format questions, mostly by forwarding to the ImgFmt and ImgDxt functions.
 * It adds two things of its own: finding a format from the channel masks in a file header, and
 * level size arithmetic in 64 bits. Level sizes build on the level dims, so both agree on how
 * small levels are clamped.
 */
#include "engine/gr/img/imgcodecfmt.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"

uint32_t ImgCodecFmtFlags(GrFormat format) { return ImgFmtClassify(format); }
uint32_t ImgCodecFmtBpp(GrFormat format) { return ImgFmtBitsPerPixel(format); }
uint32_t ImgCodecFmtAlphaBits(GrFormat format) { return ImgFmtAlphaBits(format); }

ImgCodecMasks ImgCodecFmtMasks(GrFormat format) {
    ImgFmtMasks m;
    ImgFmtGetMasks(&m, format);
    return {m.mask[0], m.mask[1], m.mask[2], m.mask[3]};
}

GrFormat ImgFmtFromMasks(const ImgCodecMasks &m, bool luminance, uint32_t bitCount) {
    // Formats are tried in id order, so when several share the same masks the lowest id wins.
    for (GrFormat f = 0; f < GR_FORMATS; ++f) {
        uint32_t flags = ImgFmtClassify(f);
        // The alpha-only format answers alpha-only files, which are looked
        // up with the luminance family.
        bool alphaOnly = (flags & IMG_FMT_PACKED_COLOR) && !(flags & IMG_FMT_COLOR);
        bool member = luminance ? ((flags & IMG_FMT_PACKED_LUMINANCE) || alphaOnly)
                                : (flags & IMG_FMT_PACKED_COLOR) != 0;
        if (!member || (bitCount && ImgFmtBitsPerPixel(f) != bitCount))
            continue;
        ImgCodecMasks c = ImgCodecFmtMasks(f);
        if (c.blue == m.blue && c.green == m.green && c.red == m.red && c.alpha == m.alpha)
            return f;
    }
    return GR_FORMATS;
}

Coord2u ImgCodecLevelDims(Coord2u dims, uint32_t level) {
    Coord2u d;
    // Shifting a 32-bit value by 32 or more is undefined, so such levels go straight to 1.
    d.x = level >= 32 ? 1 : dims.x >> level;
    d.y = level >= 32 ? 1 : dims.y >> level;
    if (!d.x)
        d.x = 1;
    if (!d.y)
        d.y = 1;
    return d;
}

uint64_t ImgCodecLevelSize(GrFormat format, Coord2u dims, uint32_t level) {
    Coord2u d = ImgCodecLevelDims(dims, level);
    Coord2u block;
    ImgFmtBlockDims(&block, format);
    // Level 1 of a 10x6 DXT1 image is 5x3, rounded up to 8x4: 32 pixels at 4 bits, or 16 bytes.
    uint64_t w = (uint64_t(d.x) + block.x - 1) / block.x * block.x;
    uint64_t h = (uint64_t(d.y) + block.y - 1) / block.y * block.y;
    return w * h * ImgFmtBitsPerPixel(format) / 8;
}

uint32_t ImgCodecLevelCount(Coord2u dims) {
    ASSERT(dims.x && dims.y);
    return ImgCalcLevelCount(dims);
}

void ImgCodecSolidBlock(uint32_t out[2], uint32_t argb, bool threeColorAllowed) {
    ImgDxtEncodeSolidBlock(out, argb, threeColorAllowed);
}
