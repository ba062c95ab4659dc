#include "engine/gr/img/imgcodecfmt.h"

#include "base/os/exe/errdump/ederror.h"

namespace {

struct FmtInfo {
    uint32_t flags;
    uint32_t bpp;
    uint32_t alphaBits;
    ImgCodecMasks masks;
};

const FmtInfo s_fmtInfo[GR_FORMATS] = {
    {0xB2, 32, 8, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},  // ARGB8888
    {0x12, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0}},           // XRGB8888
    {0xB2, 16, 4, {0xF, 0xF0, 0xF00, 0xF000}},            // ARGB4444
    {0x72, 16, 1, {0x1F, 0x3E0, 0x7C00, 0x8000}},         // ARGB1555
    {0x12, 24, 0, {0xFF, 0xFF00, 0xFF0000, 0}},           // RGB888
    {0x12, 16, 0, {0x1F, 0x7E0, 0xF800, 0}},              // RGB565
    {0x12, 16, 0, {0x1F, 0x3E0, 0x7C00, 0}},              // XRGB1555
    {0x100, 32, 0, {0, 0, 0, 0}},                         // R32F
    {0x1A4, 16, 8, {0, 0, 0xFF, 0xFF00}},                 // A8L8
    {0x1A4, 8, 4, {0, 0, 0xF, 0xF0}},                     // A4L4
    {0x1A4, 8, 8, {0, 0, 0xFF, 0xFF}},                    // AL8
    {0x104, 8, 0, {0, 0, 0xFF, 0}},                       // L8
    {0xA2, 8, 8, {0, 0, 0, 0xFF}},                        // A8
    {0x78, 8, 0, {0, 0, 0, 0}},                           // P8
    {0x400, 16, 0, {0, 0xFF00, 0xFF, 0}},                 // V8U8
    {0x71, 4, 0, {0, 0, 0, 0}},                           // DXT1
    {0xB1, 8, 0, {0, 0, 0, 0}},                           // DXT2
    {0xB1, 8, 0, {0, 0, 0, 0}},                           // DXT3
    {0xB1, 8, 0, {0, 0, 0, 0}},                           // DXT4
    {0xB1, 8, 0, {0, 0, 0, 0}},                           // DXT5
    {0xA1, 4, 0, {0, 0, 0, 0}},                           // DXTA
    {0x11, 8, 0, {0, 0, 0, 0}},                           // DXTL
    {0x201, 8, 0, {0, 0, 0, 0}},                          // DXTN
};

const FmtInfo &Info(GrFormat format) {
    ASSERT(format < GR_FORMATS);
    return s_fmtInfo[format];
}

}  // namespace

uint32_t ImgCodecFmtFlags(GrFormat format) { return Info(format).flags; }
uint32_t ImgCodecFmtBpp(GrFormat format) { return Info(format).bpp; }
uint32_t ImgCodecFmtAlphaBits(GrFormat format) { return Info(format).alphaBits; }
ImgCodecMasks ImgCodecFmtMasks(GrFormat format) { return Info(format).masks; }

GrFormat ImgCodecFmtFromMasks(const ImgCodecMasks &m, bool luminance, uint32_t bitCount) {
    uint32_t first = luminance ? GR_FORMAT_R32F : GR_FORMAT_ARGB8888;
    uint32_t last = luminance ? GR_FORMAT_A8 : GR_FORMAT_XRGB1555;
    for (uint32_t f = first; f <= last; ++f) {
        const ImgCodecMasks &c = s_fmtInfo[f].masks;
        if (f == GR_FORMAT_R32F || (bitCount && s_fmtInfo[f].bpp != bitCount))
            continue;
        if (c.blue == m.blue && c.green == m.green && c.red == m.red && c.alpha == m.alpha)
            return static_cast<GrFormat>(f);
    }
    return GR_FORMATS;
}

Coord2u ImgCodecLevelDims(Coord2u dims, uint32_t level) {
    Coord2u d;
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
    uint64_t w = d.x, h = d.y;
    if (ImgCodecFmtIsBlock(format)) {
        w = (w + 3) & ~uint64_t(3);
        h = (h + 3) & ~uint64_t(3);
    }
    return w * h * ImgCodecFmtBpp(format) / 8;
}

uint32_t ImgCodecLevelCount(Coord2u dims) {
    ASSERT(dims.x && dims.y);
    uint32_t m = dims.x > dims.y ? dims.x : dims.y;
    uint32_t n = 0;
    while (m) {
        ++n;
        m >>= 1;
    }
    return n;
}

void ImgCodecSolidBlock(uint32_t out[2], uint32_t argb, bool threeColorAllowed) {
    const uint32_t v[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};  // r, g, b
    const uint32_t bits[3] = {5, 6, 5};
    uint32_t first[3], second[3], t[3], lo[3];
    for (int c = 0; c < 3; ++c) {
        uint32_t l, lv, hv;
        if (bits[c] == 5) {
            l = (v[c] - (v[c] >> 5)) >> 3;
            lv = 8 * l + l / 4;
            hv = 8 * (l + 1) + (l + 1) / 4;
        } else {
            l = (v[c] - (v[c] >> 6)) >> 2;
            lv = 4 * l + l / 16;
            hv = 4 * (l + 1) + (l + 1) / 16;
        }
        lo[c] = l;
        t[c] = (v[c] - lv) * 12 / (hv - lv);
        if (t[c] < 2) {
            first[c] = l;
            second[c] = l;
        } else if (t[c] < 6) {
            first[c] = l;
            second[c] = l + 1;
        } else if (t[c] <= 9) {
            first[c] = l + 1;
            second[c] = l;
        } else {
            first[c] = l + 1;
            second[c] = l + 1;
        }
    }
    uint32_t e0 = (first[0] << 11) | (first[1] << 5) | first[2];
    uint32_t e1 = (second[0] << 11) | (second[1] << 5) | second[2];
    uint32_t n = 0, sum = 0;
    for (int c = 0; c < 3; ++c) {
        if (first[c] != second[c]) {
            ++n;
            sum += first[c] == lo[c] ? t[c] : 12 - t[c];
        }
    }
    uint32_t s = n ? (n / 2 + sum) / n : 0;
    bool three = threeColorAllowed && (n == 0 || s == 5 || s == 6);
    if (n == 0 && !three) {
        if (e1 == 0xFFFF) {
            e0 -= 1;
            s = 12;
        } else {
            e1 += 1;
            s = 0;
        }
    }
    bool swap = three ? e0 > e1 : e0 <= e1;
    if (swap) {
        uint32_t tmp = e0;
        e0 = e1;
        e1 = tmp;
        s = 12 - s;
    }
    uint32_t index;
    if (three)
        index = 2;
    else if (s < 2)
        index = 0;
    else if (s <= 5)
        index = 2;
    else if (s <= 9)
        index = 3;
    else
        index = 1;
    uint32_t word = 0;
    for (int i = 0; i < 16; ++i)
        word |= index << (2 * i);
    out[0] = e0 | (e1 << 16);
    out[1] = word;
}
