// Compositing and reduction of DXT blocks in 5-6-5 precision. Whole colour
// blocks are copied whenever the layers allow it; only mixed blocks are
// decoded, blended and encoded again.
#include "engine/map/terrain/trndxt.h"
#include "engine/map/services/mschunk.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t ALPHA_OPAQUE = ~uint64_t(0);

// For a key range d, scale is 3 · 65536 / d, so a key's distance from the low end times scale,
// shifted right by 16, gives a ramp position from 0 to 3. bias is about half a ramp step in key
// units and makes the result round to the nearest position. d = 439 gives scale 447 and bias 73.
// Range 0 is set apart because of the division.
struct RampTable {
    TrnDxtRamp ramp{};
    constexpr RampTable() {
        ramp.scale[0] = 1;
        ramp.bias[0] = 0x8000;
        ramp.offset[0] = 0;
        for (uint32_t d = 1; d < TRN_DXT_KEYS; ++d) {
            // Ranges 1 to 3 would give 65536 or more, which does not fit 16 bits.
            const uint32_t scale = std::min<uint32_t>(0x30000 / d, 0xFFFF);
            const uint32_t bias = 0x8000 / scale;
            ramp.scale[d] = uint16_t(scale);
            ramp.bias[d] = uint16_t(bias >= 0x10000 ? 0xFFFF : bias);
            ramp.offset[d] = uint16_t(d);
        }
    }
};
constexpr RampTable s_ramp;

// Below this key range every texel takes the low end.
constexpr uint32_t MIN_RAMP_RANGE = 7;
// Ramp position to colour index when the low end is the first colour.
constexpr uint32_t POSITION_INDEX[4] = {0, 2, 3, 1};

uint64_t ReadU64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct Palette {
    uint16_t r[4], g[4], b[4];
};

// The ends are not compared, so equal or reversed ends still give two mixed colours instead of
// DXT1's three-colour mode. Adding 1 before dividing by 3 rounds to nearest: ends 31 and 0 give 21
// and 10.
void DecodePalette(const uint8_t *block, Palette *p) {
    const uint32_t c0 = MsLoad<uint16_t>(block), c1 = MsLoad<uint16_t>(block + 2);
    const uint32_t r0 = c0 >> 11, g0 = (c0 >> 5) & 63, b0 = c0 & 31;
    const uint32_t r1 = c1 >> 11, g1 = (c1 >> 5) & 63, b1 = c1 & 31;
    p->r[0] = uint16_t(r0);
    p->g[0] = uint16_t(g0);
    p->b[0] = uint16_t(b0);
    p->r[1] = uint16_t(r1);
    p->g[1] = uint16_t(g1);
    p->b[1] = uint16_t(b1);
    p->r[2] = uint16_t((2 * r0 + r1 + 1) / 3);
    p->g[2] = uint16_t((2 * g0 + g1 + 1) / 3);
    p->b[2] = uint16_t((2 * b0 + b1 + 1) / 3);
    p->r[3] = uint16_t((r0 + 2 * r1 + 1) / 3);
    p->g[3] = uint16_t((g0 + 2 * g1 + 1) / 3);
    p->b[3] = uint16_t((b0 + 2 * b1 + 1) / 3);
}

// A · layer + (255 − A) · texel, scaled by 258 / 65536 (255 keeps the layer
// exactly, 0 the texel).
inline uint16_t Mix(uint32_t a17, uint32_t layer, uint32_t texel) {
    return uint16_t(((a17 * layer + (255 - a17) * texel) * 258) >> 16);
}

}  // namespace

const TrnDxtRamp &TrnDxtGetRamp() {
    return s_ramp.ramp;
}

void TrnDxtDecodeColors(const uint8_t block[TRN_DXT1_BLOCK_BYTES], TrnDxtTexels *out) {
    Palette p;
    DecodePalette(block, &p);
    const uint32_t indices = MsLoad<uint32_t>(block + 4);
    for (uint32_t t = 0; t < TRN_DXT_TEXELS; ++t) {
        const uint32_t i = (indices >> (2 * t)) & 3;
        out->r[t] = p.r[i];
        out->g[t] = p.g[i];
        out->b[t] = p.b[i];
    }
}

void TrnDxtEncode(const TrnDxtTexels &texels, uint8_t out[TRN_DXT1_BLOCK_BYTES]) {
    // Key and tag in one word: the tag (column · 4 + row) makes the
    // extremes unique, the key decides first.
    uint32_t keys[TRN_DXT_TEXELS];
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint32_t t = 0; t < TRN_DXT_TEXELS; ++t) {
        // At most 3 · 31 + 5 · 63 + 31 = 439, so a key range stays inside the ramp tables.
        keys[t] = 3u * texels.r[t] + 5u * texels.g[t] + texels.b[t];
        // Texel 1 (row 0, column 1) gets tag 4 and texel 4 (row 1, column 0) tag 1, so among equal
        // keys the low end goes to the leftmost column first.
        const uint32_t tagged = keys[t] << 4 | ((t & 3) << 2 | t >> 2);
        lo = std::min(lo, tagged);
        hi = std::max(hi, tagged);
    }
    const uint32_t loTexel = ((lo & 3) << 2) | ((lo >> 2) & 3);
    const uint32_t hiTexel = ((hi & 3) << 2) | ((hi >> 2) & 3);
    const uint32_t kmin = lo >> 4, d = (hi >> 4) - kmin;
    const uint32_t j = uint32_t(texels.r[loTexel]) << 11 | uint32_t(texels.g[loTexel]) << 5 | texels.b[loTexel];
    const uint32_t k = uint32_t(texels.r[hiTexel]) << 11 | uint32_t(texels.g[hiTexel]) << 5 | texels.b[hiTexel];
    // The larger packed colour goes first, which tells DXT1 decoders to use four-colour mode.
    // Packed order can differ from key order, as red counts highest when packed, so flip records
    // that the low end became the second colour.
    const uint32_t first = std::max(j, k), second = std::min(j, k);
    const uint32_t flip = j < k ? 1 : 0;
    uint32_t indices = 0;
    if (d >= MIN_RAMP_RANGE) {
        const uint32_t scale = s_ramp.ramp.scale[d], bias = s_ramp.ramp.bias[d];
        for (uint32_t t = 0; t < TRN_DXT_TEXELS; ++t) {
            const uint32_t p = ((keys[t] - kmin + bias) * scale) >> 16;
            // When the low end is second, index 0 trades with 1 and 2 with 3, which mirrors the
            // palette, so XOR with 1 is enough.
            indices |= (POSITION_INDEX[p] ^ flip) << (2 * t);
        }
    } else if (flip) {
        indices = 0x55555555;  // every texel index 1, the low end
    }
    out[0] = uint8_t(first);
    out[1] = uint8_t(first >> 8);
    out[2] = uint8_t(second);
    out[3] = uint8_t(second >> 8);
    std::memcpy(out + 4, &indices, sizeof indices);
}

// Needs at least one layer. The first layer's alpha is not read; its colours are the ground.
// Texels stay decoded between layers, so the loss of encoding is taken once, at the end.
void TrnDxtBlendLayers(const uint8_t *const *first, const uint8_t *const *end, uint8_t out[TRN_DXT1_BLOCK_BYTES]) {
    TrnDxtTexels texels;
    TrnDxtDecodeColors(*first + 8, &texels);
    for (const uint8_t *const *layer = first + 1; layer < end; ++layer) {
        const uint64_t alpha = ReadU64(*layer);
        if (!alpha)
            continue;
        Palette p;
        DecodePalette(*layer + 8, &p);
        const uint32_t indices = MsLoad<uint32_t>(*layer + 12);
        for (uint32_t t = 0; t < TRN_DXT_TEXELS; ++t) {
            // Stretches 0..15 to 0..255, so that 15 reaches the value at which Mix keeps the layer
            // exactly; 8 becomes 136.
            const uint32_t a17 = 17 * uint32_t((alpha >> (4 * t)) & 15);
            const uint32_t i = (indices >> (2 * t)) & 3;
            texels.r[t] = Mix(a17, p.r[i], texels.r[t]);
            texels.g[t] = Mix(a17, p.g[i], texels.g[t]);
            texels.b[t] = Mix(a17, p.b[i], texels.b[t]);
        }
    }
    TrnDxtEncode(texels, out);
}

void TrnDxtComposite(const uint8_t *const layers[3], uint8_t out[TRN_DXT1_BLOCK_BYTES]) {
    const uint64_t a1 = ReadU64(layers[1]), a2 = ReadU64(layers[2]);
    if (a2 == ALPHA_OPAQUE) {
        std::memcpy(out, layers[2] + 8, TRN_DXT1_BLOCK_BYTES);
    } else if (!a2) {
        if (a1 == ALPHA_OPAQUE)
            std::memcpy(out, layers[1] + 8, TRN_DXT1_BLOCK_BYTES);
        else if (!a1)
            std::memcpy(out, layers[0] + 8, TRN_DXT1_BLOCK_BYTES);
        else
            TrnDxtBlendLayers(layers, layers + 2, out);
    } else if (a1 == ALPHA_OPAQUE) {
        // An opaque L1 hides the base, so it takes the base's place and its alpha no longer
        // matters.
        TrnDxtBlendLayers(layers + 1, layers + 3, out);
    } else {
        // Also taken when L1 is clear, which the blend then skips.
        TrnDxtBlendLayers(layers, layers + 3, out);
    }
}

namespace {

// Texel t of out: the truncated mean of the 2 × 2 texels from s of in.
void Average2x2(const TrnDxtTexels &in, uint32_t s, TrnDxtTexels *out, uint32_t t) {
    // s must be the top-left texel of its group, s + 4 being the row below. The sum is at most 4 ·
    // 63 = 252.
    out->r[t] = uint16_t((in.r[s] + in.r[s + 1] + in.r[s + 4] + in.r[s + 5]) >> 2);
    out->g[t] = uint16_t((in.g[s] + in.g[s + 1] + in.g[s + 4] + in.g[s + 5]) >> 2);
    out->b[t] = uint16_t((in.b[s] + in.b[s + 1] + in.b[s + 4] + in.b[s + 5]) >> 2);
}

}  // namespace

void TrnDxtReduce2x2(const uint8_t *source, uint32_t stride, uint8_t out[TRN_DXT1_BLOCK_BYTES]) {
    const uint8_t *blocks[4] = {source, source + TRN_DXT1_BLOCK_BYTES, source + stride * TRN_DXT1_BLOCK_BYTES,
                                source + (stride + 1) * TRN_DXT1_BLOCK_BYTES};
    TrnDxtTexels result;
    for (uint32_t q = 0; q < 4; ++q) {
        TrnDxtTexels in;
        TrnDxtDecodeColors(blocks[q], &in);
        // The source block's 2 × 2 groups make a 2 × 2 quarter of the result.
        const uint32_t r0 = (q >> 1) * 2, c0 = (q & 1) * 2;
        for (uint32_t r = 0; r < 2; ++r) {
            for (uint32_t c = 0; c < 2; ++c) {
                const uint32_t s = 8 * r + 2 * c;
                const uint32_t t = 4 * (r0 + r) + c0 + c;
                Average2x2(in, s, &result, t);
            }
        }
    }
    // out is written only after the four source blocks were read, so it may overlap them.
    TrnDxtEncode(result, out);
}

void TrnDxtReduceInBlock(const uint8_t source[TRN_DXT1_BLOCK_BYTES], uint32_t side,
                         uint8_t out[TRN_DXT1_BLOCK_BYTES]) {
    // Groups a row: side 4 gives 2, side 2 gives 1. A side of 1 is kept from giving 0, which the
    // modulo below could not take.
    const uint32_t half = side / 2 ? side / 2 : 1;
    TrnDxtTexels in, result;
    TrnDxtDecodeColors(source, &in);
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            // At side 4, column 3 repeats group 1 and adds 2 to s. At side 2, s stays 0, so the
            // sixteen texels share one average.
            const uint32_t s = 8 * (r % half) + 2 * (c % half);
            const uint32_t t = 4 * r + c;
            Average2x2(in, s, &result, t);
        }
    }
    TrnDxtEncode(result, out);
}
