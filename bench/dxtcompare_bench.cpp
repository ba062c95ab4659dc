// DXT1/DXT5 block coding next to a third-party reference encoder (stb_dxt,
// default and high-quality modes) on the same synthetic images. Encoding
// and decoding report blocks/s and MP/s; encodes also report the PSNR of the
// round trip (decoded with our decoder, so only the encoders differ).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpx.h"

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace {

// Runs synthetic images through one block encoder at a time and measures speed and loss. MakeImage
// builds the pixels, EncodeImage cuts them into 4x4 blocks and packs the results, and DecodeImage
// puts an image back together from the same block order. Encode and Decode time one of these two
// and leave the rest, PSNR included, outside the loop. The ENC macro at the end registers the
// combinations.
constexpr uint32_t CX = 256, CY = 256;
// 64 * 64 = 4096 blocks. Both sides must be multiples of 4, as no code here pads a partial block.
constexpr uint32_t BLOCKS = (CX / 4) * (CY / 4);

enum Pattern { PAT_GRADIENT, PAT_NOISE, PAT_TEXT };
enum Coder { CODER_OURS, CODER_STB, CODER_STB_HQ };

// A linear congruential generator whose state wraps at 32 bits. It returns bits 16 to 30, so 0 to
// 32767, because the low bits of such a generator repeat quickly. From the seed 7 the state
// becomes 4029102 and the first result is 61.
uint32_t Rand(uint32_t &state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

// ARGB8888 pixels, row-major. Alpha varies too, for DXT5.
std::vector<uint32_t> MakeImage(Pattern pattern) {
    std::vector<uint32_t> px(CX * CY);
    // The fixed seed gives each coder the same picture, without which their PSNR values could not
    // be compared.
    uint32_t state = 7;
    for (uint32_t y = 0; y < CY; ++y)
        for (uint32_t x = 0; x < CX; ++x) {
            uint32_t a = 0, r = 0, g = 0, b = 0;
            switch (pattern) {
            case PAT_GRADIENT:
                // The values fit in eight bits only because the image is 256 wide and high: at x =
                // y = 255, red, green and blue are 255 and alpha is 0.
                r = x, g = y, b = (x + y) / 2, a = 255 - (x + y) / 2;
                break;
            case PAT_NOISE:
                r = Rand(state) & 255, g = Rand(state) & 255, b = Rand(state) & 255;
                a = Rand(state) & 255;
                break;
            case PAT_TEXT:
                r = g = b = 240, a = 255;
                break;
            }
            px[y * CX + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    if (pattern == PAT_TEXT) {
        // Strokes of glyph-like size: dark or coloured on light, hard edges,
        // with anti-aliased alpha at their ends.
        for (uint32_t i = 0; i < 900; ++i) {
            uint32_t x0 = Rand(state) % CX, y0 = Rand(state) % CY;
            bool horizontal = Rand(state) & 1;
            // Lengths run from 3 to 11 pixels.
            uint32_t len = 3 + Rand(state) % 9;
            // One stroke in five gets a random colour. A draw has only 15 bits, so one is shifted
            // up to cover bits 9 to 23 and a second fills the low ones, giving 24 bits in all.
            uint32_t colour = (i % 5) ? 0x101010 : (Rand(state) << 9 ^ Rand(state)) & 0xFFFFFF;
            for (uint32_t k = 0; k < len; ++k) {
                uint32_t x = horizontal ? x0 + k : x0, y = horizontal ? y0 : y0 + k;
                // Strokes may start near an edge and run over it: from x0 = 250 with length 11,
                // the pixels from k = 6 on are dropped. The first and last pixel of a stroke get
                // alpha 0x80.
                if (x < CX && y < CY)
                    px[y * CX + x] = ((k == 0 || k + 1 == len) ? 0x80000000u : 0xFF000000u) | colour;
            }
        }
    }
    return px;
}

// Copies the 4x4 block at block position bx, by in row order. For bx = 2, by = 1, x = 3, y = 2 it
// reads pixel 6 * 256 + 11 = 1547 into out[11]. With opaque set, alpha is forced to 255, so in
// DXT1 the varying source alpha cannot turn texels transparent.
void GatherBlock(uint32_t *out, const std::vector<uint32_t> &img, uint32_t bx, uint32_t by,
                 bool opaque) {
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            uint32_t p = img[(4 * by + y) * CX + 4 * bx + x];
            out[4 * y + x] = opaque ? p | 0xFF000000u : p;
        }
}

// stb_dxt wants bytes in the order red, green, blue, alpha. Shifting them out gives that order
// whatever the machine's byte order.
void ToRgba(uint8_t *rgba, const uint32_t *argb) {
    for (uint32_t i = 0; i < 16; ++i) {
        rgba[4 * i + 0] = (uint8_t)(argb[i] >> 16);
        rgba[4 * i + 1] = (uint8_t)(argb[i] >> 8);
        rgba[4 * i + 2] = (uint8_t)argb[i];
        rgba[4 * i + 3] = (uint8_t)(argb[i] >> 24);
    }
}

// Encodes the whole image; returns the packed blocks.
void EncodeImage(std::vector<uint8_t> &out, const std::vector<uint32_t> &img, Coder coder,
                 bool dxt5) {
    // A DXT1 block takes 8 bytes; DXT5 adds 8 more for alpha. DecodeImage must be given the same
    // dxt5 value, or it steps through the blocks at the wrong stride.
    const uint32_t bytes = dxt5 ? 16 : 8;
    out.resize(BLOCKS * bytes);
    uint32_t pixels[16], words[4], count;
    uint8_t rgba[64];
    uint8_t *dst = out.data();
    for (uint32_t by = 0; by < CY / 4; ++by)
        for (uint32_t bx = 0; bx < CX / 4; ++bx, dst += bytes) {
            GatherBlock(pixels, img, bx, by, !dxt5);
            if (coder == CODER_OURS) {
                ImgDxtEncodeBlock(words, &count, pixels,
                                  dxt5 ? IMG_DXT_ALPHA_INTERP : IMG_DXT_ALPHA_1BIT,
                                  IMG_DXT_COLOR_PLAIN);
                // The encoder reports how many words it produced; four words, 16 bytes, are enough
                // for the larger format.
                ImgDxtStoreWords(dst, words, count);
            } else {
                // The conversion is needed only for stb_dxt, and its cost falls within that
                // encoder's time.
                ToRgba(rgba, pixels);
                stb_compress_dxt_block(dst, rgba, dxt5 ? 1 : 0,
                                       coder == CODER_STB_HQ ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL);
            }
        }
}

// Walks the blocks in the order EncodeImage wrote them and copies each decoded row of four pixels,
// 16 bytes, to its place in the image.
void DecodeImage(std::vector<uint32_t> &out, const std::vector<uint8_t> &blocks, bool dxt5) {
    const uint32_t bytes = dxt5 ? 16 : 8;
    out.resize(CX * CY);
    uint32_t pixels[16];
    const uint8_t *src = blocks.data();
    for (uint32_t by = 0; by < CY / 4; ++by)
        for (uint32_t bx = 0; bx < CX / 4; ++bx, src += bytes) {
            ImgDxtDecodeBlock(pixels, src, dxt5 ? IMG_DXT_ALPHA_INTERP : IMG_DXT_ALPHA_1BIT,
                              IMG_DXT_COLOR_PLAIN);
            for (uint32_t y = 0; y < 4; ++y)
                memcpy(&out[(4 * by + y) * CX + 4 * bx], pixels + 4 * y, 16);
        }
}

// PSNR over the given byte lanes of ARGB8888 (shift list), peak 255.
double Psnr(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, bool opaque,
            bool alphaOnly) {
    double sum = 0;
    uint32_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        uint32_t pa = opaque ? a[i] | 0xFF000000u : a[i];
        // Visits shift 24 alone for alpha, or 0, 8 and 16 for blue, green and red.
        for (uint32_t s = alphaOnly ? 24 : 0; s < (alphaOnly ? 32u : 24u); s += 8) {
            // Converted to double before subtracting, since an unsigned difference would wrap when
            // the decoded value is the larger.
            double d = (double)((pa >> s) & 255) - (double)((b[i] >> s) & 255);
            sum += d * d;
            ++n;
        }
    }
    double mse = sum / n;
    // Identical images have no error and would divide by zero, so 99 stands for a perfect match.
    // An mse of 1 gives about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// One iteration handles one whole image, which is 4096 blocks or 65536 pixels, so both rates scale
// the iteration count by that.
void SetRates(benchmark::State &state) {
    state.counters["blocks/s"] =
        benchmark::Counter((double)BLOCKS * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MP/s"] = benchmark::Counter((double)CX * CY * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

void Encode(benchmark::State &state, Coder coder, bool dxt5, Pattern pattern) {
    std::vector<uint32_t> img = MakeImage(pattern), back;
    std::vector<uint8_t> blocks;
    for (auto _ : state) {
        EncodeImage(blocks, img, coder, dxt5);
        benchmark::DoNotOptimize(blocks.data());
    }
    SetRates(state);
    // Works on the blocks left by the last pass; the input does not change, so any pass would give
    // the same PSNR.
    DecodeImage(back, blocks, dxt5);
    state.counters["psnr_rgb"] = Psnr(img, back, !dxt5, false);
    if (dxt5)
        state.counters["psnr_a"] = Psnr(img, back, false, true);
}

void Decode(benchmark::State &state, bool dxt5, Pattern pattern) {
    std::vector<uint32_t> img = MakeImage(pattern), back;
    std::vector<uint8_t> blocks;
    // Encoded once, before timing, and always with our encoder, so the loop measures decoding
    // alone.
    EncodeImage(blocks, img, CODER_OURS, dxt5);
    for (auto _ : state) {
        DecodeImage(back, blocks, dxt5);
        benchmark::DoNotOptimize(back.data());
    }
    SetRates(state);
}

}  // namespace

// Each use registers four benchmarks: three encoders and our decoder. fmt and pat only build the
// name, such as dxt1_gradient_ours, while dxt5 and P choose what runs, so the two pairs must
// agree. The last line has no semicolon because the use supplies it.
#define ENC(fmt, dxt5, pat, P)                                                            \
    BENCHMARK_CAPTURE(Encode, fmt##_##pat##_ours, CODER_OURS, dxt5, P)                    \
        ->Unit(benchmark::kMicrosecond);                                                  \
    BENCHMARK_CAPTURE(Encode, fmt##_##pat##_stb, CODER_STB, dxt5, P)                      \
        ->Unit(benchmark::kMicrosecond);                                                  \
    BENCHMARK_CAPTURE(Encode, fmt##_##pat##_stbhq, CODER_STB_HQ, dxt5, P)                 \
        ->Unit(benchmark::kMicrosecond);                                                  \
    BENCHMARK_CAPTURE(Decode, fmt##_##pat##_ours, dxt5, P)->Unit(benchmark::kMicrosecond)

ENC(dxt1, false, gradient, PAT_GRADIENT);
ENC(dxt1, false, noise, PAT_NOISE);
ENC(dxt1, false, text, PAT_TEXT);
ENC(dxt5, true, gradient, PAT_GRADIENT);
ENC(dxt5, true, noise, PAT_NOISE);
ENC(dxt5, true, text, PAT_TEXT);
