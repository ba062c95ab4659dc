// Block-compressed converters without blit flags: decoders, encoders, fused
// decoders into small formats and block-to-block shortcuts.
#include <cstring>
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcvt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpx.h"

namespace {

// Converts 4x4 compressed blocks to and from plain pixels, and between block formats, for blits
// with flags 0. Region walkers step through the blocks, and this table supplies the alpha coding,
// colour coding and block size for a format. The general route passes through 16 ARGB8888 pixels,
// with extra channel moves for DXTA and DXTN. The block to block converters reuse halves as they
// are where both formats read them alike, and re-encode the rest. The table is indexed by format,
// so its rows must stay in the order of the format enum; the blend converters use it as well.
const ImgDxtCoding s_coding[] = {
    {IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN, 8},        // DXT1
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULT, 16}, // DXT2
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, 16},   // DXT3
    {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PREMULT, 16},   // DXT4
    {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN, 16},     // DXT5
    {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_NONE, 8},       // DXTA
    {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_LUMSCALE, 16},  // DXTL
    {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN, 16},     // DXTN
};

}  // namespace

const ImgDxtCoding &ImgDxtCodingOf(GrFormat format) {
    // The formats from DXT1 to DXTN must be consecutive, as the subtraction below turns them into
    // row numbers.
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    return s_coding[format - GR_FORMAT_DXT1];
}

// Writes 4 * count bytes: 2 words fill an 8 byte block or one half, 4 words a 16 byte block. A
// caller can pass 2 with a longer result to store just the alpha half.
void ImgDxtStoreWords(uint8_t *block, const uint32_t *words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        ImgStore32(block + 4 * i, words[i]);
}

// Decodes to ARGB8888 as a reader of the format expects it, which for two formats means
// rearranging what the plain coding yields.
void ImgDxtDecodeFormatBlock(uint32_t *pixels, const uint8_t *block, GrFormat format) {
    const ImgDxtCoding &c = ImgDxtCodingOf(format);
    ImgDxtDecodeBlock(pixels, block, c.alphaEnc, c.colorMode);
    if (format == GR_FORMAT_DXTA) {
        // DXTA has no colour, so its pixels become white with the decoded alpha.
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] |= 0xFFFFFF;
    } else if (format == GR_FORMAT_DXTN) {
        // DXTN carries red in the alpha half. Decoded 0x40FF8030 becomes 0xFF408030: alpha moves
        // to red, green and blue stay, and alpha is set opaque.
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = 0xFF000000 | ((pixels[i] >> 24) << 16) | (pixels[i] & 0xFFFF);
    }
}

// The reverse of the decoder above. For DXTN it rewrites the caller's array in place, so the
// pixels are spent after the call.
void ImgDxtEncodeFormatBlock(uint8_t *block, uint32_t *pixels, GrFormat format) {
    const ImgDxtCoding &c = ImgDxtCodingOf(format);
    if (format == GR_FORMAT_DXTN) {
        // Moves red to alpha and puts a constant 0x80 in its place, which the decoder ignores:
        // 0xFF408030 is encoded as 0x40808030.
        for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = (((pixels[i] >> 16) & 0xFF) << 24) | 0x800000 | (pixels[i] & 0xFFFF);
    }
    uint32_t words[4], count;
    ImgDxtEncodeBlock(words, &count, pixels, c.alphaEnc, c.colorMode);
    ImgDxtStoreWords(block, words, count);
}

namespace {

// Decode a region of blocks, writing only the pixels inside it.
template <GrFormat D, GrFormat S> void Decode(IMG_CVT_ARGS) {
    (void)destPalette, (void)sourcePalette;
    const uint32_t blockBytes = ImgDxtCodingOf(S).blockBytes;
    uint8_t *drow = (uint8_t *)dest;
    const uint8_t *srow = (const uint8_t *)source;
    uint32_t pixels[DXT_BLOCK_PIXELS];
    // One source pitch covers a row of blocks, so the destination advances 4 pixel rows for it.
    for (uint32_t by = 0; 4 * by < dims->y; ++by, srow += sourcePitch, drow += 4 * destPitch) {
        // Clips the last row of blocks: with 6 rows, by = 1 leaves 2. Blocks are still decoded
        // whole, but writing all of one would run past the region.
        uint32_t rows = ImgMin(4, dims->y - 4 * by);
        for (uint32_t bx = 0; 4 * bx < dims->x; ++bx) {
            ImgDxtDecodeFormatBlock(pixels, srow + bx * blockBytes, S);
            uint32_t cols = ImgMin(4, dims->x - 4 * bx);
            for (uint32_t y = 0; y < rows; ++y) {
                uint8_t *dp = drow + y * destPitch + 4 * bx * ImgPx<D>::bytes;
                for (uint32_t x = 0; x < cols; ++x, dp += ImgPx<D>::bytes)
                    ImgPx<D>::Write(dp, pixels[4 * y + x], destInverse);
            }
        }
    }
}

// Encode a region, gathering each block's pixels in raster order; a position
// outside the region repeats the pixel gathered before it.
template <GrFormat D, GrFormat S> void Encode(IMG_CVT_ARGS) {
    (void)destPalette, (void)destInverse;
    // The destination isn't read, so pixels of an edge block that lie outside the region are
    // replaced by repeated source pixels.
    const uint32_t blockBytes = ImgDxtCodingOf(D).blockBytes;
    uint8_t *drow = (uint8_t *)dest;
    const uint8_t *srow = (const uint8_t *)source;
    uint32_t pixels[DXT_BLOCK_PIXELS];
    for (uint32_t by = 0; 4 * by < dims->y; ++by, drow += destPitch, srow += 4 * sourcePitch) {
        for (uint32_t bx = 0; 4 * bx < dims->x; ++bx) {
            // The zero isn't used, because a block's first position is inside the region by the
            // loop conditions.
            uint32_t last = 0;
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    if (4 * by + y < dims->y && 4 * bx + x < dims->x)
                        last = ImgPx<S>::Read(
                            srow + y * sourcePitch + (4 * bx + x) * ImgPx<S>::bytes,
                            sourcePalette);
                    // With a width of 5, the second block has only column 4 inside and its other
                    // three columns repeat it. Rows below the region repeat the last pixel
                    // gathered.
                    pixels[4 * y + x] = last;
                }
            }
            ImgDxtEncodeFormatBlock(drow + bx * blockBytes, pixels, D);
        }
    }
}

// Walks blocks of two block formats side by side.
template <class F>
void ForBlocks(IMG_CVT_ARGS, uint32_t destBytes, uint32_t sourceBytes, F fn) {
    (void)destPalette, (void)destInverse, (void)sourcePalette;
    uint8_t *drow = (uint8_t *)dest;
    const uint8_t *srow = (const uint8_t *)source;
    for (uint32_t by = 0; 4 * by < dims->y; ++by, drow += destPitch, srow += sourcePitch)
        for (uint32_t bx = 0; 4 * bx < dims->x; ++bx)
            fn(drow + bx * destBytes, srow + bx * sourceBytes);
}

// For DXT1 this means index 3 is transparent; equal colours count too. In the 16 byte formats the
// same half is read as four-colour, which is why copies into DXT1 have to check it.
bool ThreeColor(const uint8_t *colorHalf) {
    return ImgLoad16(colorHalf) <= ImgLoad16(colorHalf + 2);
}

// Re-encodes a decoded block into DXT1 with the given coding.
void EncodeDxt1(uint8_t *d, uint32_t *pixels, uint32_t alphaEnc, uint32_t colorMode) {
    uint32_t words[4], resultCount;
    ImgDxtEncodeBlock(words, &resultCount, pixels, alphaEnc, colorMode);
    // DXT1 blocks are two words; a longer result would not fit the 8 byte destination block.
    ASSERT(resultCount == 2);
    ImgDxtStoreWords(d, words, 2);
}

// True for two codings of opaque alpha: first endpoint 255 with all indices 0, or all indices 7
// while the second endpoint is not below the first, where 7 means 255. Other codings give false
// and the caller decodes the block.
bool Alpha8AllOpaque(const uint8_t *half) {
    uint64_t idx = ImgLoad64(half) >> 16;
    return (half[0] == 255 && idx == 0) || (half[1] >= half[0] && idx == 0xFFFFFFFFFFFFull);
}

// The constant is index 1 sixteen times, so the second endpoint of 0 applies to all pixels. The
// other case is a first endpoint of 0 with all indices 0.
bool Alpha8AllTransparent(const uint8_t *half) {
    uint64_t idx = ImgLoad64(half) >> 16;
    return (half[1] == 0 && idx == 0x249249249249ull) || (half[0] == 0 && idx == 0);
}

void Dxt3FromDxt1(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              16, 8, [](uint8_t *d, const uint8_t *s) {
                  memcpy(d + 8, s, 8);
                  // Starts with 15 for all pixels; a four-colour block has no transparent pixel
                  // and keeps this.
                  uint64_t alpha = ~0ull;
                  if (ThreeColor(s)) {
                      uint32_t idx = ImgLoad32(s + 4);
                      // Clears the 4 bits of each transparent pixel. Index bits 10 and 11 both
                      // set, for pixel 5, clear alpha bits 20 to 23.
                      for (uint32_t i = 0; i < 16; ++i)
                          if (((idx >> (2 * i)) & 3) == 3)
                              alpha &= ~(15ull << (4 * i));
                  }
                  ImgStore64(d, alpha);
              });
}

void Dxt5FromDxt1(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              16, 8, [](uint8_t *d, const uint8_t *s) {
                  memcpy(d + 8, s, 8);
                  if (!ThreeColor(s)) {
                      // Both endpoints become 255, which selects the mode where index 7 means 255,
                      // and all indices become 7: fully opaque.
                      memset(d, 0xFF, 8);
                      return;
                  }
                  uint32_t idx = ImgLoad32(s + 4), pixels[16], words[2];
                  // Only the alpha byte matters here, since just an alpha half is encoded; the
                  // colour half was copied above.
                  for (uint32_t i = 0; i < 16; ++i)
                      pixels[i] = ((idx >> (2 * i)) & 3) == 3 ? 0 : 0xFF000000;
                  ImgDxtEncodeAlphaBlock(words, pixels);
                  ImgDxtStoreWords(d, words, 2);
              });
}

// A colour half copied into DXT1 keeps its pixels only when it is a
// four-colour half; a three-colour half would turn its opaque index-3
// pixels transparent, so such blocks are re-encoded.
void Dxt1FromOpaqueHalf(uint8_t *d, const uint8_t *s, GrFormat sourceFormat) {
    if (!ThreeColor(s + 8)) {
        memcpy(d, s + 8, 8);
        return;
    }
    uint32_t pixels[16];
    ImgDxtDecodeFormatBlock(pixels, s, sourceFormat);
    // Sets full alpha so that the 1-bit encoder leaves no pixel transparent.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] |= 0xFF000000;
    EncodeDxt1(d, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
}

void Dxt1FromDxt3(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              8, 16, [](uint8_t *d, const uint8_t *s) {
                  uint32_t w0 = ImgLoad32(s), w1 = ImgLoad32(s + 4);
                  if (w0 == 0xFFFFFFFF && w1 == 0xFFFFFFFF) {
                      Dxt1FromOpaqueHalf(d, s, GR_FORMAT_DXT3);
                  } else if (!w0 && !w1) {
                      // Two equal colours select three-colour mode, and all indices at 3 then make
                      // the block fully transparent. The colour value itself doesn't show: 0x1234
                      // is stored as 0x12341234.
                      uint32_t c0 = ImgLoad16(s + 8);
                      ImgStore32(d, c0 | (c0 << 16));
                      ImgStore32(d + 4, 0xFFFFFFFF);
                  } else {
                      // Mixed alpha has to be reduced to one bit per pixel, and that can change
                      // the block's mode, so the colour half can't be copied.
                      uint32_t pixels[16];
                      ImgDxtDecodeBlock(pixels, s, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
                      EncodeDxt1(d, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
                  }
              });
}

void Dxt3FromDxt5(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              16, 16, [](uint8_t *d, const uint8_t *s) {
                  // Both formats code colour alike; only alpha changes, from interpolated 8-bit
                  // values to 4 bits per pixel.
                  memcpy(d + 8, s + 8, 8);
                  uint32_t pixels[16] = {};
                  ImgDxtDecodeAlpha8(pixels, s);
                  uint64_t alpha = 0;
                  // Rounds to 16 steps, for example 128 to 2048 / 255 = 8, and puts pixel i at bit
                  // 4i. The cast keeps shifts of 32 and more valid.
                  for (uint32_t i = 0; i < 16; ++i)
                      alpha |= (uint64_t)(((pixels[i] >> 24) * 15 + 128) / 255) << (4 * i);
                  ImgStore64(d, alpha);
              });
}

void Dxt1FromDxtl(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              8, 16, [](uint8_t *d, const uint8_t *s) {
                  if (Alpha8AllOpaque(s)) {
                      Dxt1FromOpaqueHalf(d, s, GR_FORMAT_DXTL);
                  } else if (Alpha8AllTransparent(s)) {
                      // The first colour is 1 and the second 0, so the block is four-colour, and
                      // index 1 for all pixels picks the second. Zero alpha in DXTL thus becomes
                      // opaque black and not transparency.
                      ImgStore32(d, 1);
                      ImgStore32(d + 4, 0x55555555);
                  } else {
                      // The pixels are encoded without alpha in premultiplied colour mode, so
                      // alpha acts on brightness, in line with the black written for zero alpha.
                      uint32_t pixels[16];
                      ImgDxtDecodeBlock(pixels, s, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN);
                      EncodeDxt1(d, pixels, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PREMULT);
                  }
              });
}

void Dxt5FromDxta(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              16, 8, [](uint8_t *d, const uint8_t *s) {
                  memcpy(d, s, 8);
                  // White 0xFFFF as first colour and 0xFFFE as second keep the half four-colour.
                  // The zero indices below pick the first for all pixels, which matches the white
                  // that decoding DXTA gives.
                  ImgStore32(d + 8, 0xFFFEFFFF);
                  ImgStore32(d + 12, 0);
              });
}

// Function and lookup key come from the same arguments, so they can't disagree. The last value is
// the flags, 0 throughout this table.
#define DEC(d, s) {Decode<d, s>, d, s, 0}
#define ENC(d, s) {Encode<d, s>, d, s, 0}

}  // namespace

// Each entry gives the converter, destination format, source format and flags. Pairs with a small
// format decode or encode straight to it, without an ARGB8888 image in between.
const ImgBltConverter g_imgCvtBlock[] = {
    DEC(GR_FORMAT_ARGB8888, GR_FORMAT_DXT1), DEC(GR_FORMAT_ARGB8888, GR_FORMAT_DXT2),
    DEC(GR_FORMAT_ARGB8888, GR_FORMAT_DXT3), DEC(GR_FORMAT_ARGB8888, GR_FORMAT_DXT4),
    DEC(GR_FORMAT_ARGB8888, GR_FORMAT_DXT5), DEC(GR_FORMAT_ARGB8888, GR_FORMAT_DXTA),
    DEC(GR_FORMAT_ARGB8888, GR_FORMAT_DXTL), DEC(GR_FORMAT_ARGB8888, GR_FORMAT_DXTN),
    ENC(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888), ENC(GR_FORMAT_DXT2, GR_FORMAT_ARGB8888),
    ENC(GR_FORMAT_DXT3, GR_FORMAT_ARGB8888), ENC(GR_FORMAT_DXT4, GR_FORMAT_ARGB8888),
    ENC(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888), ENC(GR_FORMAT_DXTA, GR_FORMAT_ARGB8888),
    ENC(GR_FORMAT_DXTL, GR_FORMAT_ARGB8888), ENC(GR_FORMAT_DXTN, GR_FORMAT_ARGB8888),
    DEC(GR_FORMAT_RGB565, GR_FORMAT_DXT1), DEC(GR_FORMAT_L8, GR_FORMAT_DXT1),
    DEC(GR_FORMAT_A8, GR_FORMAT_DXT1), DEC(GR_FORMAT_ARGB1555, GR_FORMAT_DXT1),
    DEC(GR_FORMAT_ARGB4444, GR_FORMAT_DXT2), DEC(GR_FORMAT_ARGB4444, GR_FORMAT_DXT3),
    DEC(GR_FORMAT_ARGB4444, GR_FORMAT_DXT4), DEC(GR_FORMAT_ARGB4444, GR_FORMAT_DXT5),
    DEC(GR_FORMAT_ARGB4444, GR_FORMAT_DXTA), DEC(GR_FORMAT_RGB565, GR_FORMAT_DXTL),
    {Dxt3FromDxt1, GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0},
    {Dxt5FromDxt1, GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0},
    {Dxt1FromDxt3, GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0},
    {Dxt3FromDxt5, GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0},
    {Dxt1FromDxtl, GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0},
    {Dxt5FromDxta, GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0},
    ENC(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444),
};
// Must follow the array in the same source, since the header's declaration gives no size to count
// from.
const uint32_t g_imgCvtBlockCount = sizeof(g_imgCvtBlock) / sizeof(g_imgCvtBlock[0]);
