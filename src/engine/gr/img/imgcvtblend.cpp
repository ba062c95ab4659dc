// Converters that read the destination: blends (GR_BLT_BLEND) and the
// converters that keep the destination's alpha or colour.
#include <cstring>
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcvt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpx.h"

namespace {

// Mixes source pixels or blocks into what the destination already holds, or replaces just its
// alpha or its colour. Plain formats are widened to ARGB8888, blended and narrowed again pixel by
// pixel, while block formats are decoded to 16 pixels, combined and re-encoded. Before paying for
// that, the block to block blends inspect the source block's mode and indices, and copy it, copy
// half of it or leave the destination alone where that is enough. Source alpha is reduced to a
// weight of 0 to 15, which picks rows of the shared blend table. The table at the end ties each
// converter to its formats and flags.
inline uint32_t Weight(uint32_t alpha8) {
    // Rounds to the nearest of 16 steps: 8 gives 248 / 255 = 0, 9 gives 263 / 255 = 1, 128 gives
    // 2048 / 255 = 8 and 255 gives 3953 / 255 = 15. Both the result and 15 minus it are therefore
    // valid table rows.
    return (alpha8 * 15 + 128) / 255;
}

// Blends the three colour bytes with weight a for s and 15 - a for d. The weight must be 0 to 15,
// because 15 - a is unsigned and would wrap to a huge row index. The alpha bytes of s and d are
// ignored, and callers OR their own alpha in.
inline uint32_t BlendStraight(uint32_t s, uint32_t d, uint32_t a) {
    uint32_t out = 0;
    // The two entries of a channel are added without a clamp, so together they have to fit in a
    // byte; a larger sum would mix into the next channel's bits.
    for (uint32_t sh = 0; sh < 24; sh += 8)
        out |= (g_alphaBlendTable[a][(s >> sh) & 0xFF] + g_alphaBlendTable[15 - a][(d >> sh) & 0xFF])
               << sh;
    return out;
}

// Adds two packed 24-bit colours, each byte saturating at 255.
inline uint32_t PackedAdd(uint32_t a, uint32_t b) {
    // Alpha must be masked off beforehand, or it would end up in the top byte of the result, where
    // the caller ORs the new alpha.
    ASSERT(!(a & ~0xffffff));
    ASSERT(!(b & ~0xffffff));
    uint32_t sum = a + b;
    // Xor of both inputs and the sum leaves the bits that received a carry; the mask keeps the
    // carries out of blue, green and red. For 0x80 + 0x90 the sum is 0x110 and carries is 0x100.
    uint32_t carries = (a ^ b ^ sum) & 0x1010100;
    // The left side takes the carries back out of the neighbouring bytes, the right side turns
    // each carry into 0xFF for the byte that overflowed. In the example 0x10 | (0x100 - 0x1) gives
    // 0xFF.
    return (sum - carries) | (carries - (carries >> 8));
}

// The destination's share of a blend, scaled by 15 - a. The result has no alpha, as PackedAdd
// demands.
inline uint32_t DestTerm(uint32_t d, uint32_t a) {
    return (g_alphaBlendTable[15 - a][(d >> 16) & 0xFF] << 16) |
           (g_alphaBlendTable[15 - a][(d >> 8) & 0xFF] << 8) | g_alphaBlendTable[15 - a][d & 0xFF];
}

// The source's share, scaled by a. It is for straight colour only; premultiplied colour already
// contains this factor and goes to PackedAdd unscaled.
inline uint32_t SourceTerm(uint32_t s, uint32_t a) {
    return (g_alphaBlendTable[a][(s >> 16) & 0xFF] << 16) |
           (g_alphaBlendTable[a][(s >> 8) & 0xFF] << 8) | g_alphaBlendTable[a][s & 0xFF];
}

inline uint32_t Max8(uint32_t a, uint32_t b) { return a > b ? a : b; }

// Uncompressed blend: destination read and widened, colour blended by the
// source's alpha, alpha the maximum, result narrowed.
template <class D, class S> void Blend(IMG_CVT_ARGS) {
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    for (uint32_t y = 0; y < dims->y; ++y, d += destPitch, s += sourcePitch) {
        uint8_t *dp = d;
        const uint8_t *sp = s;
        for (uint32_t x = 0; x < dims->x; ++x, dp += D::bytes, sp += S::bytes) {
            // The destination is read through its palette and later written through the inverse
            // table, so a paletted destination needs both.
            uint32_t sv = S::Read(sp, sourcePalette), dv = D::Read(dp, destPalette);
            uint32_t rgb = BlendStraight(sv, dv, Weight(sv >> 24));
            // Alpha is the larger of the two, not a blend: source alpha 0x80 over destination
            // alpha 0x40 stores 0x80, while the colour is mixed 8 to 7.
            D::Write(dp, (Max8(sv >> 24, dv >> 24) << 24) | rgb, destInverse);
        }
    }
}

// Palette indices can't be mixed, so each pixel is taken whole from one side and then mapped to an
// index of the destination palette.
void BlendP8(IMG_CVT_ARGS) {
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    for (uint32_t y = 0; y < dims->y; ++y, d += destPitch, s += sourcePitch) {
        for (uint32_t x = 0; x < dims->x; ++x) {
            uint32_t sc = sourcePalette[s[x]];
            // Source alpha 128 and up replaces the pixel, 127 and below keeps it. A kept pixel
            // still goes through the inverse lookup, as its palette colour and not as its old
            // index.
            uint32_t c = (sc >> 24) >= 128 ? sc : destPalette[d[x]];
            d[x] = (uint8_t)ImgInverseIndex(destInverse, c);
        }
    }
}

// Blend entry for formats without alpha: with nothing to weigh by, the source simply replaces the
// destination. BYTES must be the pixel size of the format it is registered for, since it sets the
// row length.
template <uint32_t BYTES> void CopyPixels(IMG_CVT_ARGS) {
    (void)destPalette, (void)destInverse, (void)sourcePalette;
    ImgCvtCopyRows(dest, destPitch, source, sourcePitch, dims->x * BYTES, dims->y);
}

// Replaces whole blocks, without weighing by alpha. BLOCK_BYTES must match the format's block
// size: 8 for DXTA and 16 for DXTL.
template <uint32_t BLOCK_BYTES> void CopyBlocks(IMG_CVT_ARGS) {
    ImgCvtCopyBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette,
                     sourcePitch, dims, BLOCK_BYTES);
}

// Encodes 16 pixels in the format's own coding. An expectWords of 2 or 4 asserts an 8 or 16 byte
// result, and 0 skips the check. The encoder gets a writable array, so don't rely on the pixels
// afterwards.
void EncodeWith(uint8_t *block, uint32_t *pixels, GrFormat format, uint32_t expectWords) {
    const ImgDxtCoding &c = ImgDxtCodingOf(format);
    uint32_t words[4], resultCount;
    ImgDxtEncodeBlock(words, &resultCount, pixels, c.alphaEnc, c.colorMode);
    if (expectWords == 2)
        ASSERT(resultCount == 2);
    else if (expectWords == 4)
        ASSERT(resultCount == 4);
    ImgDxtStoreWords(block, words, resultCount);
}

// Applies the bare coding, without the channel fixes that ImgDxtDecodeFormatBlock makes for DXTA
// and DXTN.
void DecodeWith(uint32_t *pixels, const uint8_t *block, GrFormat format) {
    const ImgDxtCoding &c = ImgDxtCodingOf(format);
    ImgDxtDecodeBlock(pixels, block, c.alphaEnc, c.colorMode);
}

// Block blends from uncompressed pixels (flags 1 and 3).
template <GrFormat D, class S, uint32_t FLAGS> void BlendOntoBlocks(IMG_CVT_ARGS) {
    (void)destPalette, (void)destInverse;
    const uint32_t blockBytes = ImgDxtCodingOf(D).blockBytes;
    uint8_t *drow = (uint8_t *)dest;
    const uint8_t *srow = (const uint8_t *)source;
    uint32_t pixels[16];
    // The destination pitch spans one row of blocks but the source pitch one row of pixels, hence
    // the factor 4. A partial block counts as a block: 6 rows give by = 0 and 1, and an empty
    // region gives none.
    for (uint32_t by = 0; 4 * by < dims->y; ++by, drow += destPitch, srow += 4 * sourcePitch) {
        for (uint32_t bx = 0; 4 * bx < dims->x; ++bx) {
            uint8_t *block = drow + bx * blockBytes;
            DecodeWith(pixels, block, D);
            // Positions outside the region are skipped and keep their decoded destination value,
            // so the re-encode carries them along. With 6 rows, block row 1 blends only y = 0 and
            // 1.
            for (uint32_t y = 0; y < 4 && 4 * by + y < dims->y; ++y) {
                for (uint32_t x = 0; x < 4 && 4 * bx + x < dims->x; ++x) {
                    uint32_t sv = S::Read(srow + y * sourcePitch + (4 * bx + x) * S::bytes,
                                          sourcePalette);
                    uint32_t dv = pixels[4 * y + x];
                    // Flags 1 takes the larger alpha, flags 3 keeps the destination's. The colour
                    // is weighted by the source's alpha in both cases.
                    uint32_t alpha = FLAGS == 1 ? Max8(sv >> 24, dv >> 24) : dv >> 24;
                    pixels[4 * y + x] = (alpha << 24) | BlendStraight(sv, dv, Weight(sv >> 24));
                }
            }
            EncodeWith(block, pixels, D, 0);
        }
    }
}

template <class F>
void ForBlocks(IMG_CVT_ARGS, uint32_t destBytes, uint32_t sourceBytes, F fn) {
    (void)destPalette, (void)destInverse, (void)sourcePalette;
    uint8_t *drow = (uint8_t *)dest;
    const uint8_t *srow = (const uint8_t *)source;
    for (uint32_t by = 0; 4 * by < dims->y; ++by, drow += destPitch, srow += sourcePitch)
        for (uint32_t bx = 0; 4 * bx < dims->x; ++bx)
            fn(drow + bx * destBytes, srow + bx * sourceBytes);
}

// Mixed also covers blocks whose alpha is uniform but coded in a way ClassifyAlpha doesn't look
// for; those just take the decoding path.
enum AlphaClass { ALPHA_MIXED, ALPHA_OPAQUE, ALPHA_TRANSPARENT };

// Judges a block by its first 8 bytes without decoding it. The format must start with an alpha
// half; a DXT1 block would have its colours read as alpha.
AlphaClass ClassifyAlpha(const uint8_t *block, GrFormat format) {
    if (ImgDxtCodingOf(format).alphaEnc == IMG_DXT_ALPHA_EXPLICIT) {
        // Explicit alpha is 16 values of 4 bits, so all ones means 15 everywhere and all zeros
        // means 0 everywhere.
        uint32_t w0 = ImgLoad32(block), w1 = ImgLoad32(block + 4);
        if (w0 == 0xFFFFFFFF && w1 == 0xFFFFFFFF)
            return ALPHA_OPAQUE;
        if (!w0 && !w1)
            return ALPHA_TRANSPARENT;
        return ALPHA_MIXED;
    }
    // Drops the two endpoint bytes and leaves 16 indices of 3 bits.
    uint64_t idx = ImgLoad64(block) >> 16;
    // Index 0 is the first endpoint, so 255 with all indices 0 is opaque. When the second endpoint
    // is not below the first, index 7 stands for 255, so 48 one bits are opaque too.
    if ((block[0] == 255 && idx == 0) || (block[1] >= block[0] && idx == 0xFFFFFFFFFFFFull))
        return ALPHA_OPAQUE;
    // The constant is the bit pattern 001 repeated 16 times: each pixel uses index 1, the second
    // endpoint, which is 0 here. The other case is a first endpoint of 0 used by all pixels.
    if ((block[1] == 0 && idx == 0x249249249249ull) || (block[0] == 0 && idx == 0))
        return ALPHA_TRANSPARENT;
    return ALPHA_MIXED;
}

// In DXT1, a first colour not above the second selects three colours plus transparent, with index
// 3 as the transparent one. Equal colours count as three-colour.
bool ThreeColor(const uint8_t *colorHalf) {
    return ImgLoad16(colorHalf) <= ImgLoad16(colorHalf + 2);
}

bool Premultiplied(GrFormat f) {
    return f == GR_FORMAT_DXT2 || f == GR_FORMAT_DXT4;
}

// Decode both blocks, combine pixel by pixel and re-encode in the
// destination's coding.
void BlendBlocksMixed(uint8_t *d, const uint8_t *s, GrFormat destFormat, GrFormat sourceFormat,
                      uint32_t flags) {
    uint32_t sp[16], dp[16];
    // The source is decoded as plain colour even for DXT2 and DXT4, so premultiplied colour
    // arrives as stored and can be added without scaling. The destination below uses its own
    // coding.
    ImgDxtDecodeBlock(sp, s, ImgDxtCodingOf(sourceFormat).alphaEnc, IMG_DXT_COLOR_PLAIN);
    DecodeWith(dp, d, destFormat);
    bool premult = Premultiplied(sourceFormat);
    bool intoDxt1 = destFormat == GR_FORMAT_DXT1;
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t sa = sp[i] >> 24, da = dp[i] >> 24;
        uint32_t a = Weight(sa);
        uint32_t rgb;
        // Flags 5 leaves the colour alone and raises only alpha. Otherwise the source's share is
        // added with saturation, since premultiplied colour plus the destination's share can
        // exceed 255.
        if (flags == 5)
            rgb = dp[i] & 0xFFFFFF;
        else if (premult)
            rgb = PackedAdd(sp[i] & 0xFFFFFF, DestTerm(dp[i], a));
        else
            rgb = PackedAdd(SourceTerm(sp[i], a), DestTerm(dp[i], a));
        uint32_t alpha;
        // Flags 3 keeps the destination's alpha. For DXT1 the OR leaves alpha zero only where both
        // sides are zero.
        if (flags == 3)
            alpha = da;
        else if (intoDxt1)
            alpha = sa | da;
        else
            alpha = Max8(sa, da);
        dp[i] = (alpha << 24) | rgb;
    }
    EncodeWith(d, dp, destFormat, intoDxt1 ? 2 : 0);
}

// A colour half that becomes a DXT1 block whole must be four-colour: a
// three-colour half would turn its opaque index-3 pixels transparent.
void Dxt1FromOpaqueBlock(uint8_t *d, const uint8_t *s, GrFormat sourceFormat) {
    // The colour half starts at byte 8, after the alpha half.
    if (!ThreeColor(s + 8)) {
        memcpy(d, s + 8, 8);
        return;
    }
    uint32_t pixels[16];
    ImgDxtDecodeBlock(pixels, s, ImgDxtCodingOf(sourceFormat).alphaEnc, IMG_DXT_COLOR_PLAIN);
    // Forces full alpha so that the encoder has no pixel to make transparent.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] |= 0xFF000000;
    EncodeWith(d, pixels, GR_FORMAT_DXT1, 2);
}

// Picks the cheapest path from the source's alpha class: leave the block, copy all or half of it,
// or decode and combine. D, S and FLAGS are constants of each instance, so only one group of the
// branches below applies to a given table entry.
template <GrFormat D, GrFormat S, uint32_t FLAGS> void BlendBlocks(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              ImgDxtCodingOf(D).blockBytes, ImgDxtCodingOf(S).blockBytes,
              [](uint8_t *d, const uint8_t *s) {
                  AlphaClass cls = ClassifyAlpha(s, S);
                  if (cls == ALPHA_TRANSPARENT)
                      return;
                  if (cls == ALPHA_OPAQUE) {
                      if (D == GR_FORMAT_DXT1) {
                          if (FLAGS == 1) {
                              Dxt1FromOpaqueBlock(d, s, S);
                              return;
                          }
                          if (!ThreeColor(s + 8)) {
                              memcpy(d, s + 8, 8);
                              return;
                          }
                      } else if (FLAGS == 1) {
                          // At full alpha premultiplied and straight colour are equal, so even
                          // DXT2 can be copied whole into DXT3. This needs the same alpha layout
                          // on both sides, as in the pairs registered with flags 1.
                          memcpy(d, s, 16);
                          return;
                      } else if (FLAGS == 5) {
                          // An opaque source makes the larger alpha 255 everywhere, so its alpha
                          // half is the answer and the colour half stays.
                          memcpy(d, s, 8);
                          return;
                      } else if (!Premultiplied(D) || ClassifyAlpha(d, D) == ALPHA_OPAQUE) {
                          // A premultiplied destination that keeps a partial
                          // alpha needs its colour multiplied again.
                          memcpy(d + 8, s + 8, 8);
                          return;
                      }
                  }
                  // Reached with mixed alpha, with a three-colour half going into DXT1 under flags
                  // 3, and with a premultiplied destination that isn't fully opaque.
                  BlendBlocksMixed(d, s, D, S, FLAGS);
              });
}

// In three-colour mode 32 one bits are index 3 for all 16 pixels.
bool Dxt1Transparent(const uint8_t *b) {
    return ThreeColor(b) && ImgLoad32(b + 4) == 0xFFFFFFFF;
}

void Dxt1Blend(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              8, 8, [](uint8_t *d, const uint8_t *s) {
                  // A four-colour block has no transparent pixel, so it replaces the destination
                  // whole.
                  if (!ThreeColor(s)) {
                      memcpy(d, s, 8);
                      return;
                  }
                  // Three-colour mode is certain by now, so all indices at 3 means nothing to
                  // draw.
                  if (ImgLoad32(s + 4) == 0xFFFFFFFF)
                      return;
                  uint32_t sp[16], dp[16];
                  DecodeWith(sp, s, GR_FORMAT_DXT1);
                  DecodeWith(dp, d, GR_FORMAT_DXT1);
                  uint32_t idx = ImgLoad32(s + 4);
                  // Pixel i has its index in bits 2i and 2i + 1, pixel 5 for instance in bits 10
                  // and 11. Index 3 is transparent and leaves the destination's pixel.
                  for (uint32_t i = 0; i < 16; ++i)
                      if (((idx >> (2 * i)) & 3) != 3)
                          dp[i] = sp[i];
                  EncodeWith(d, dp, GR_FORMAT_DXT1, 2);
              });
}

// Unlike Dxt1Blend this can't copy a four-colour block, because that would also replace the
// destination's transparency.
void Dxt1BlendKeepAlpha(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              8, 8, [](uint8_t *d, const uint8_t *s) {
                  if (Dxt1Transparent(s))
                      return;
                  uint32_t sp[16], dp[16];
                  DecodeWith(sp, s, GR_FORMAT_DXT1);
                  DecodeWith(dp, d, GR_FORMAT_DXT1);
                  // Takes the colour of visible source pixels only. A transparent destination
                  // pixel stays transparent even if it gets a new colour.
                  for (uint32_t i = 0; i < 16; ++i)
                      if (sp[i] >> 24)
                          dp[i] = (dp[i] & 0xFF000000) | (sp[i] & 0xFFFFFF);
                  EncodeWith(d, dp, GR_FORMAT_DXT1, 2);
              });
}

// Keeps the destination's colour, takes the source's transparency.
void Dxt1KeepColor(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              8, 8, [](uint8_t *d, const uint8_t *s) {
                  bool srcThree = ThreeColor(s), dstThree = ThreeColor(d);
                  uint32_t si = ImgLoad32(s + 4);
                  // Both blocks are already fully transparent, so re-encoding would change nothing
                  // visible. Blocks with two equal colours don't take this exit.
                  if (srcThree && dstThree && si == 0xFFFFFFFF && ImgLoad32(d + 4) == si &&
                      ImgLoad16(s) < ImgLoad16(s + 2) && ImgLoad16(d) < ImgLoad16(d + 2))
                      return;
                  // Two four-colour blocks are both fully opaque, so the alpha is already right
                  // and the colour avoids a lossy re-encode.
                  if (!srcThree && !dstThree)
                      return;
                  uint32_t sp[16], dp[16];
                  DecodeWith(sp, s, GR_FORMAT_DXT1);
                  DecodeWith(dp, d, GR_FORMAT_DXT1);
                  for (uint32_t i = 0; i < 16; ++i)
                      dp[i] = (sp[i] & 0xFF000000) | (dp[i] & 0xFFFFFF);
                  EncodeWith(d, dp, GR_FORMAT_DXT1, 2);
              });
}

// DXT1 from ARGB8888 keeping one part of the destination: flags 2 keeps
// alpha, flags 4 keeps colour.
template <uint32_t FLAGS> void Dxt1Preserve(IMG_CVT_ARGS) {
    (void)destPalette, (void)destInverse, (void)sourcePalette;
    uint8_t *drow = (uint8_t *)dest;
    const uint8_t *srow = (const uint8_t *)source;
    uint32_t pixels[16];
    for (uint32_t by = 0; 4 * by < dims->y; ++by, drow += destPitch, srow += 4 * sourcePitch) {
        for (uint32_t bx = 0; 4 * bx < dims->x; ++bx) {
            uint8_t *block = drow + bx * 8;
            DecodeWith(pixels, block, GR_FORMAT_DXT1);
            // The starting zero isn't used: the loop conditions put a block's first pixel inside
            // the region.
            uint32_t last = 0;
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    uint32_t i = 4 * y + x;
                    if (4 * by + y < dims->y && 4 * bx + x < dims->x) {
                        uint32_t sv = ImgLoad32(srow + y * sourcePitch + (4 * bx + x) * 4);
                        // Reads pixels[i] before it is overwritten below, so the kept part is
                        // still the destination's.
                        last = FLAGS == 2 ? (pixels[i] & 0xFF000000) | (sv & 0xFFFFFF)
                                          : (sv & 0xFF000000) | (pixels[i] & 0xFFFFFF);
                    }
                    // With a width of 6, the second block has columns 4 and 5 inside, and its last
                    // two columns repeat column 5.
                    pixels[i] = last;
                }
            }
            EncodeWith(block, pixels, GR_FORMAT_DXT1, 2);
        }
    }
}

// Alpha half only from ARGB8888 pixels (DXT3, DXT5 with flags 4).
template <GrFormat D> void AlphaHalfFromArgb(IMG_CVT_ARGS) {
    (void)destPalette, (void)destInverse, (void)sourcePalette;
    uint8_t *drow = (uint8_t *)dest;
    const uint8_t *srow = (const uint8_t *)source;
    uint32_t pixels[16], words[4], resultCount;
    const ImgDxtCoding &c = ImgDxtCodingOf(D);
    for (uint32_t by = 0; 4 * by < dims->y; ++by, drow += destPitch, srow += 4 * sourcePitch) {
        for (uint32_t bx = 0; 4 * bx < dims->x; ++bx) {
            uint32_t last = 0;
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    if (4 * by + y < dims->y && 4 * bx + x < dims->x)
                        last = ImgLoad32(srow + y * sourcePitch + (4 * bx + x) * 4);
                    pixels[4 * y + x] = last;
                }
            ImgDxtEncodeBlock(words, &resultCount, pixels, c.alphaEnc, c.colorMode);
            ASSERT(resultCount == 4);
            // Words 0 and 1 are the alpha half. Storing all four would overwrite the colour that
            // flags 4 has to keep.
            ImgDxtStoreWords(drow + bx * 16, words, 2);
        }
    }
}

void Dxt3AlphaFromDxta(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              16, 8, [](uint8_t *d, const uint8_t *s) {
                  uint32_t pixels[16] = {};
                  ImgDxtDecodeAlpha8(pixels, s);
                  uint64_t alpha = 0;
                  // Packs pixel i into bits 4i to 4i + 3. An alpha of 200 becomes 3128 / 255 = 12.
                  // The cast comes before the shift because shifts go up to 60.
                  for (uint32_t i = 0; i < 16; ++i)
                      alpha |= (uint64_t)Weight(pixels[i] >> 24) << (4 * i);
                  ImgStore64(d, alpha);
              });
}

// A DXTA block has the same coding as the alpha half of DXT5, so its 8 bytes fit unchanged. Bytes
// 8 to 15 of the destination keep the colour.
void AlphaHalfCopy8(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              16, 8, [](uint8_t *d, const uint8_t *s) { memcpy(d, s, 8); });
}

// Source blocks are 16 bytes apart but only their alpha half is copied. This needs the same alpha
// layout on both sides.
void AlphaHalfCopy16(IMG_CVT_ARGS) {
    ForBlocks(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, dims,
              16, 16, [](uint8_t *d, const uint8_t *s) { memcpy(d, s, 8); });
}

using P32 = ImgPx<GR_FORMAT_ARGB8888>;
// These macros build the function and its lookup key from the same arguments, so the two can't
// disagree. Entries are written out where the pixel reader differs from the key or a special
// converter is used.
#define BL(d, s) {Blend<ImgPx<d>, ImgPx<s>>, d, s, 1}
#define BLB(d, s, f) {BlendBlocks<d, s, f>, d, s, f}
#define BLA(d, f) {BlendOntoBlocks<d, P32, f>, d, GR_FORMAT_ARGB8888, f}

}  // namespace

// Each entry gives the converter, destination format, source format and flags. XRGB8888 uses the
// ARGB8888 reader, so its top byte takes part as alpha.
const ImgBltConverter g_imgCvtBlend[] = {
    // Flags 1, from the format itself.
    {Blend<P32, P32>, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 1},
    {Blend<P32, P32>, GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, 1},
    BL(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444), BL(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555),
    BL(GR_FORMAT_A8L8, GR_FORMAT_A8L8), BL(GR_FORMAT_A4L4, GR_FORMAT_A4L4),
    BL(GR_FORMAT_AL8, GR_FORMAT_AL8), BL(GR_FORMAT_A8, GR_FORMAT_A8),
    {BlendP8, GR_FORMAT_P8, GR_FORMAT_P8, 1},
    {Dxt1Blend, GR_FORMAT_DXT1, GR_FORMAT_DXT1, 1},
    BLB(GR_FORMAT_DXT2, GR_FORMAT_DXT2, 1), BLB(GR_FORMAT_DXT3, GR_FORMAT_DXT3, 1),
    BLB(GR_FORMAT_DXT4, GR_FORMAT_DXT4, 1), BLB(GR_FORMAT_DXT5, GR_FORMAT_DXT5, 1),
    {CopyPixels<3>, GR_FORMAT_RGB888, GR_FORMAT_RGB888, 1},
    {CopyPixels<2>, GR_FORMAT_RGB565, GR_FORMAT_RGB565, 1},
    {CopyPixels<2>, GR_FORMAT_XRGB1555, GR_FORMAT_XRGB1555, 1},
    {CopyPixels<1>, GR_FORMAT_L8, GR_FORMAT_L8, 1},
    {CopyPixels<2>, GR_FORMAT_V8U8, GR_FORMAT_V8U8, 1},
    {CopyBlocks<8>, GR_FORMAT_DXTA, GR_FORMAT_DXTA, 1},
    {CopyBlocks<16>, GR_FORMAT_DXTL, GR_FORMAT_DXTL, 1},
    // Flags 1, from ARGB8888.
    {Blend<P32, P32>, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 1},
    BL(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888), BL(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888),
    BL(GR_FORMAT_RGB888, GR_FORMAT_ARGB8888), BL(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888),
    BL(GR_FORMAT_XRGB1555, GR_FORMAT_ARGB8888), BL(GR_FORMAT_A8L8, GR_FORMAT_ARGB8888),
    BL(GR_FORMAT_A4L4, GR_FORMAT_ARGB8888), BL(GR_FORMAT_AL8, GR_FORMAT_ARGB8888),
    BL(GR_FORMAT_L8, GR_FORMAT_ARGB8888), BL(GR_FORMAT_A8, GR_FORMAT_ARGB8888),
    BL(GR_FORMAT_P8, GR_FORMAT_ARGB8888),
    BLA(GR_FORMAT_DXT1, 1), BLA(GR_FORMAT_DXT2, 1), BLA(GR_FORMAT_DXT3, 1),
    BLA(GR_FORMAT_DXT4, 1), BLA(GR_FORMAT_DXT5, 1), BLA(GR_FORMAT_DXTA, 1),
    BLA(GR_FORMAT_DXTL, 1),
    // Flags 1, block to block.
    BLB(GR_FORMAT_DXT3, GR_FORMAT_DXT2, 1), BLB(GR_FORMAT_DXT1, GR_FORMAT_DXT2, 1),
    BLB(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 1),
    {BlendOntoBlocks<GR_FORMAT_DXT5, ImgPx<GR_FORMAT_ARGB4444>, 1>, GR_FORMAT_DXT5,
     GR_FORMAT_ARGB4444, 1},
    // Flags 2.
    {Dxt1Preserve<2>, GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 2},
    // Flags 3.
    {Dxt1BlendKeepAlpha, GR_FORMAT_DXT1, GR_FORMAT_DXT1, 3},
    BLB(GR_FORMAT_DXT2, GR_FORMAT_DXT2, 3), BLB(GR_FORMAT_DXT3, GR_FORMAT_DXT3, 3),
    BLB(GR_FORMAT_DXT4, GR_FORMAT_DXT4, 3), BLB(GR_FORMAT_DXT5, GR_FORMAT_DXT5, 3),
    BLA(GR_FORMAT_DXT1, 3), BLA(GR_FORMAT_DXT2, 3), BLA(GR_FORMAT_DXT3, 3),
    BLA(GR_FORMAT_DXT4, 3), BLA(GR_FORMAT_DXT5, 3), BLA(GR_FORMAT_DXTA, 3),
    BLA(GR_FORMAT_DXTL, 3),
    BLB(GR_FORMAT_DXT3, GR_FORMAT_DXT2, 3), BLB(GR_FORMAT_DXT1, GR_FORMAT_DXT5, 3),
    // Flags 4.
    {Dxt1KeepColor, GR_FORMAT_DXT1, GR_FORMAT_DXT1, 4},
    {AlphaHalfCopy16, GR_FORMAT_DXT3, GR_FORMAT_DXT3, 4},
    {AlphaHalfCopy16, GR_FORMAT_DXT5, GR_FORMAT_DXT5, 4},
    {Dxt1Preserve<4>, GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 4},
    {AlphaHalfFromArgb<GR_FORMAT_DXT3>, GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, 4},
    {AlphaHalfFromArgb<GR_FORMAT_DXT5>, GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, 4},
    {Dxt3AlphaFromDxta, GR_FORMAT_DXT3, GR_FORMAT_DXTA, 4},
    {AlphaHalfCopy8, GR_FORMAT_DXT5, GR_FORMAT_DXTA, 4},
    // Flags 5.
    BLB(GR_FORMAT_DXT5, GR_FORMAT_DXT5, 5),
};
// Has to stand where the array is defined, because the header declares it without a size.
const uint32_t g_imgCvtBlendCount = sizeof(g_imgCvtBlend) / sizeof(g_imgCvtBlend[0]);
