// Per-format pixel access used by the converter loops: Read gives an ARGB8888
// word (EQ_UP widening), Write stores one (EQ_DN narrowing).
#pragma once
#include <cmath>
#include <cstdint>
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgint.h"
#include "engine/gr/img/imgprec.h"

// The weights add up to 65793, slightly over 65536, which makes up for the truncating shift: a
// grey of value v comes back as v, and white gives 16777215 >> 16 = 255. The sum fits in 32 bits.
inline uint32_t ImgLuminance(uint32_t argb) {
    return (14443u * ((argb >> 16) & 0xFF) + 46649u * ((argb >> 8) & 0xFF) + 4701u * (argb & 0xFF)) >>
           16;
}

// Alpha is ignored. The result stays within 0 to 65535, which lets ImgInverseIndex use it as a
// table index.
inline uint32_t ImgTo565(uint32_t argb) {
    return (ImgPrecDn5((argb >> 16) & 0xFF) << 11) | (ImgPrecDn6((argb >> 8) & 0xFF) << 5) |
           ImgPrecDn5(argb & 0xFF);
}

// 255 x f floored; negative and NaN values read as 0 and values past the
// floor routine's range as its largest value, instead of ending the process.
inline uint32_t ImgR32FToByte(uint32_t bits) {
    float f;
    // Copying the bytes reinterprets the bits as a float without breaking the aliasing rules.
    memcpy(&f, &bits, 4);
    float x = 255.0f * f;
    uint32_t v;
    // Written as a negated test because each comparison with NaN is false; x < 0.0f would let NaN
    // through to the floor call.
    if (!(x >= 0.0f))
        v = 0;
    else if (x > (float)0x003FFFFF)
        v = 0x003FFFFF;
    else
        v = MathFloorUnsigned(x);
    // Keeps the low byte rather than clamping to 255: 1.5 gives 382 and so reads as 126, while the
    // capped value reads as 255.
    return v & 0xFF;
}

// Declared without a body, so using a format that has no specialisation below fails at compile
// time. All specialisations share one signature so that a loop can be written once for any of
// them; only P8 uses the palette passed to Read and the inverse table passed to Write.
template <GrFormat F> struct ImgPx;

template <> struct ImgPx<GR_FORMAT_ARGB8888> {
    static constexpr uint32_t bytes = 4;
    static uint32_t Read(const uint8_t *p, const uint32_t *) { return ImgLoad32(p); }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) { ImgStore32(p, c); }
};

template <> struct ImgPx<GR_FORMAT_XRGB8888> {
    static constexpr uint32_t bytes = 4;
    // The unused top byte may hold anything, so reading forces it to opaque.
    static uint32_t Read(const uint8_t *p, const uint32_t *) { return ImgLoad32(p) | 0xFF000000; }
    // The word is stored whole, so the unused byte keeps the source alpha.
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) { ImgStore32(p, c); }
};

template <> struct ImgPx<GR_FORMAT_ARGB4444> {
    static constexpr uint32_t bytes = 2;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        uint32_t v = ImgLoad16(p);
        // Each nibble is repeated: 0xA becomes 0xAA.
        return (ImgPrecUp4(v >> 12) << 24) | (ImgPrecUp4((v >> 8) & 15) << 16) |
               (ImgPrecUp4((v >> 4) & 15) << 8) | ImgPrecUp4(v & 15);
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) {
        ImgStore16(p, (ImgPrecDn4(c >> 24) << 12) | (ImgPrecDn4((c >> 16) & 0xFF) << 8) |
                          (ImgPrecDn4((c >> 8) & 0xFF) << 4) | ImgPrecDn4(c & 0xFF));
    }
};

template <> struct ImgPx<GR_FORMAT_ARGB1555> {
    static constexpr uint32_t bytes = 2;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        uint32_t v = ImgLoad16(p);
        return ((v & 0x8000) ? 0xFF000000 : 0) | (ImgPrecUp5((v >> 10) & 31) << 16) |
               (ImgPrecUp5((v >> 5) & 31) << 8) | ImgPrecUp5(v & 31);
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) {
        // Alpha is cut to its top bit, so 128 and above become opaque and anything lower becomes
        // transparent.
        ImgStore16(p, ((c >> 31) << 15) | (ImgPrecDn5((c >> 16) & 0xFF) << 10) |
                          (ImgPrecDn5((c >> 8) & 0xFF) << 5) | ImgPrecDn5(c & 0xFF));
    }
};

template <> struct ImgPx<GR_FORMAT_RGB888> {
    static constexpr uint32_t bytes = 3;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        // Assembled byte by byte, blue first, since a 32-bit load would reach into the next pixel.
        return 0xFF000000 | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) {
        p[0] = (uint8_t)c;
        p[1] = (uint8_t)(c >> 8);
        p[2] = (uint8_t)(c >> 16);
    }
};

template <> struct ImgPx<GR_FORMAT_RGB565> {
    static constexpr uint32_t bytes = 2;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        uint32_t v = ImgLoad16(p);
        return 0xFF000000 | (ImgPrecUp5(v >> 11) << 16) | (ImgPrecUp6((v >> 5) & 63) << 8) |
               ImgPrecUp5(v & 31);
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) { ImgStore16(p, ImgTo565(c)); }
};

template <> struct ImgPx<GR_FORMAT_XRGB1555> {
    static constexpr uint32_t bytes = 2;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        uint32_t v = ImgLoad16(p);
        return 0xFF000000 | (ImgPrecUp5((v >> 10) & 31) << 16) | (ImgPrecUp5((v >> 5) & 31) << 8) |
               ImgPrecUp5(v & 31);
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) {
        // The unused top bit is written as zero.
        ImgStore16(p, (ImgPrecDn5((c >> 16) & 0xFF) << 10) | (ImgPrecDn5((c >> 8) & 0xFF) << 5) |
                          ImgPrecDn5(c & 0xFF));
    }
};

// Has no Write, so this format can serve as a source only.
template <> struct ImgPx<GR_FORMAT_R32F> {
    static constexpr uint32_t bytes = 4;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        uint32_t e = ImgR32FToByte(ImgLoad32(p));
        return 0xFF000000 | (e << 16) | (e << 8) | e;
    }
};

template <> struct ImgPx<GR_FORMAT_A8L8> {
    static constexpr uint32_t bytes = 2;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        uint32_t l = p[0];
        return ((uint32_t)p[1] << 24) | (l << 16) | (l << 8) | l;
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) {
        // The colour is reduced to one grey value here; reading back repeats that value in red,
        // green and blue.
        p[0] = (uint8_t)ImgLuminance(c);
        p[1] = (uint8_t)(c >> 24);
    }
};

template <> struct ImgPx<GR_FORMAT_A4L4> {
    static constexpr uint32_t bytes = 1;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        uint32_t l = ImgPrecUp4(p[0] & 15);
        return (ImgPrecUp4(p[0] >> 4) << 24) | (l << 16) | (l << 8) | l;
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) {
        // Luminance is worked out at 8 bits and narrowed afterwards, so rounding happens once and
        // not per channel.
        p[0] = (uint8_t)((ImgPrecDn4(c >> 24) << 4) | ImgPrecDn4(ImgLuminance(c)));
    }
};

template <> struct ImgPx<GR_FORMAT_AL8> {
    static constexpr uint32_t bytes = 1;
    // One byte serves as alpha and as all three colours: 0x80 reads as 0x80808080. Write stores
    // the luminance, so the source alpha is lost.
    static uint32_t Read(const uint8_t *p, const uint32_t *) { return p[0] * 0x01010101u; }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) { p[0] = (uint8_t)ImgLuminance(c); }
};

template <> struct ImgPx<GR_FORMAT_L8> {
    static constexpr uint32_t bytes = 1;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        return 0xFF000000 | (p[0] * 0x010101u);
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) { p[0] = (uint8_t)ImgLuminance(c); }
};

template <> struct ImgPx<GR_FORMAT_A8> {
    static constexpr uint32_t bytes = 1;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        // With no colour stored, the pixel reads as white with the given alpha.
        return ((uint32_t)p[0] << 24) | 0xFFFFFF;
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) { p[0] = (uint8_t)(c >> 24); }
};

inline uint32_t ImgInverseIndex(const uint8_t *inverse, uint32_t c) {
    // The table needs 65537 entries: one for each 565 colour, and a last one that all pixels with
    // alpha below 128 share, whatever their colour.
    return inverse[(c >> 24) >= 128 ? ImgTo565(c) : 65536];
}

template <> struct ImgPx<GR_FORMAT_P8> {
    static constexpr uint32_t bytes = 1;
    // The palette has to cover the stored index, as nothing here checks it.
    static uint32_t Read(const uint8_t *p, const uint32_t *palette) { return palette[p[0]]; }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *inverse) {
        p[0] = (uint8_t)ImgInverseIndex(inverse, c);
    }
};

template <> struct ImgPx<GR_FORMAT_V8U8> {
    static constexpr uint32_t bytes = 2;
    static uint32_t Read(const uint8_t *p, const uint32_t *) {
        // Flipping the top bit moves a signed byte into the unsigned range: -128 becomes 0, 0
        // becomes 128 and 127 becomes 255. Blue and alpha have no source and read as 255; Write
        // drops them again.
        return 0xFF0000FF | ((uint32_t)(p[0] ^ 0x80) << 16) | ((uint32_t)(p[1] ^ 0x80) << 8);
    }
    static void Write(uint8_t *p, uint32_t c, const uint8_t *) {
        p[0] = (uint8_t)(((c >> 16) & 0xFF) ^ 0x80);
        p[1] = (uint8_t)(((c >> 8) & 0xFF) ^ 0x80);
    }
};

// Block formats: the coding pair used to decode and encode each kind.
struct ImgDxtCoding {
    uint32_t alphaEnc;
    uint32_t colorMode;
    uint32_t blockBytes;
};

const ImgDxtCoding &ImgDxtCodingOf(GrFormat format);
// Decodes one block of a block format to 16 ARGB8888 pixels as the
// converters see them (DXTA white, DXTN red from the alpha half).
void ImgDxtDecodeFormatBlock(uint32_t *pixels, const uint8_t *block, GrFormat format);
// Encodes 16 pixels (changed) into one block of the format.
void ImgDxtEncodeFormatBlock(uint8_t *block, uint32_t *pixels, GrFormat format);
void ImgDxtStoreWords(uint8_t *block, const uint32_t *words, uint32_t count);
