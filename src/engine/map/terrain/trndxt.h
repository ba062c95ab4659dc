// Compressed-block arithmetic of the low-detail chunk textures: layered
// DXT3 tile blocks composited into one DXT1 block, and 2 × 2 DXT1 blocks
// reduced into one for the smaller mips. Colours keep their 5-6-5
// precision throughout; the encoder picks its ends by a luminance-like key
// and needs no search.
#pragma once

#include <cstdint>

inline constexpr uint32_t TRN_DXT1_BLOCK_BYTES = 8;
inline constexpr uint32_t TRN_DXT3_BLOCK_BYTES = 16;
inline constexpr uint32_t TRN_DXT_TEXELS = 16;
inline constexpr uint32_t TRN_DXT_KEYS = 440;  // 3·31 + 5·63 + 31 + 1

// Ramp tables by key range d (built at start-up).
struct TrnDxtRamp {
    uint16_t scale[TRN_DXT_KEYS];
    uint16_t bias[TRN_DXT_KEYS];
    uint16_t offset[TRN_DXT_KEYS];
};
const TrnDxtRamp &TrnDxtGetRamp();

// Sixteen working colours, texel 4r + c for row r and column c: R 0..31,
// G 0..63, B 0..31.
struct TrnDxtTexels {
    uint16_t r[TRN_DXT_TEXELS];
    uint16_t g[TRN_DXT_TEXELS];
    uint16_t b[TRN_DXT_TEXELS];
};

// The palette colours of a DXT1 colour block, always in four-colour mode.
void TrnDxtDecodeColors(const uint8_t block[TRN_DXT1_BLOCK_BYTES], TrnDxtTexels *out);
void TrnDxtEncode(const TrnDxtTexels &texels, uint8_t out[TRN_DXT1_BLOCK_BYTES]);

// layers: base, L1, L2 (DXT3 blocks). Copies the top opaque colour block
// where it can, otherwise blends and encodes.
void TrnDxtComposite(const uint8_t *const layers[3], uint8_t out[TRN_DXT1_BLOCK_BYTES]);
// The first layer's colours, each later layer painted over by its alpha.
void TrnDxtBlendLayers(const uint8_t *const *first, const uint8_t *const *end, uint8_t out[TRN_DXT1_BLOCK_BYTES]);
// One block from source[0], source[1], source[stride], source[stride + 1]
// (blocks of 8 bytes; top-left, top-right, bottom-left, bottom-right).
void TrnDxtReduce2x2(const uint8_t *source, uint32_t stride, uint8_t out[TRN_DXT1_BLOCK_BYTES]);
// Levels under 4 × 4 texels live in one block: the used side·side texels of
// the source block are averaged in 2 × 2 groups (side 4 or 2); the texels
// past the smaller level's side repeat its texels.
void TrnDxtReduceInBlock(const uint8_t source[TRN_DXT1_BLOCK_BYTES], uint32_t side,
                         uint8_t out[TRN_DXT1_BLOCK_BYTES]);
