/*
 * Describes pixel formats through parallel tables indexed by GrFormat and converts single packed
 * colours between them. The getters check the index, then read one row. Masks are built by adding
 * up channel widths from bit 0, and the search by masks runs that same code on its candidates, so
 * the two agree. Conversion unpacks a value to four 8-bit channels, bridges colour and luminance,
 * then packs again. The tables are constant, so calls share no changing state and need no order.
 */
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgprec.h"
#include "base/os/exe/errdump/ederror.h"

namespace {

// Rows here and in the next three tables follow the numeric order of the GR_FORMAT_ constants. AL8
// has 8 alpha and 8 luminance bits in 8 bits per pixel because one byte serves as both.
const ImgFmtInfo s_info[GR_FORMATS] = {
    {32, 8, 0}, {32, 8, 0}, {16, 4, 0}, {16, 1, 0}, {24, 0, 0}, {16, 0, 0}, {16, 0, 0},
    {32, 0, 0}, {16, 8, 8}, {8, 4, 4},  {8, 8, 8},  {8, 0, 8},  {8, 8, 0},  {8, 1, 0},
    {16, 0, 0}, {4, 1, 0},  {8, 4, 0},  {8, 4, 0},  {8, 4, 0},  {8, 4, 0},  {4, 4, 0},
    {8, 0, 0},  {8, 0, 0},
};

const ImgFmtChannels s_channels[GR_FORMATS] = {
    {{8, 8, 8, 8}}, {{8, 8, 8, 0}}, {{4, 4, 4, 4}}, {{5, 5, 5, 1}}, {{8, 8, 8, 0}},
    {{5, 6, 5, 0}}, {{5, 5, 5, 0}}, {{0, 0, 32, 0}}, {{0, 0, 8, 8}}, {{0, 0, 4, 4}},
    {{0, 0, 8, 0}}, {{0, 0, 8, 0}}, {{0, 0, 0, 8}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}},
    {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}},
    {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}},
};

// Sums of IMG_FMT_ bits: 0xB2 is 0x80 + 0x20 + 0x10 + 0x2, packed colour with multi-bit alpha.
const uint32_t s_flags[GR_FORMATS] = {
    0xB2, 0x12, 0xB2, 0x72, 0x12, 0x12, 0x12, 0x100, 0x1A4, 0x1A4, 0x1A4, 0x104,
    0xA2, 0x78, 0x400, 0x71, 0xB1, 0xB1, 0xB1, 0xB1, 0xA1, 0x11, 0x201,
};

const char16_t *const s_names[GR_FORMATS] = {
    u"ARGB 8888", u"XRGB 8888", u"ARGB 4444", u"ARGB 1555", u"RGB 888", u"RGB 565",
    u"RGB 555",   u"R 32F",     u"AL 88",     u"AL 44",     u"AL 8",    u"L 8",
    u"A 8",       u"P 8",       u"VU 88",     u"DXT1",      u"DXT2",    u"DXT3",
    u"DXT4",      u"DXT5",      u"DXTA",      u"DXTL",      u"DXTN",
};

#define ASSERT_FORMAT(f) ASSERTMSG((f) < GR_FORMATS, "format < GR_FORMATS")

uint32_t WidenChannel(uint32_t v, uint32_t width) {
    switch (width) {
    // A missing channel reads as full, so RGB565 turns out opaque and A8 turns out white.
    case 0: return 255;
    case 1: return v ? 255 : 0;
    case 4: return ImgPrecUp4(v);
    case 5: return ImgPrecUp5(v);
    case 6: return ImgPrecUp6(v);
    default: return v & 0xFF;
    }
}

uint32_t NarrowChannel(uint32_t a, uint32_t width) {
    switch (width) {
    // Must be 0: the caller ORs the result in at a position where a missing channel owns no bits.
    case 0: return 0;
    case 1: return a >> 7;
    case 4: return ImgPrecDn4(a);
    case 5: return ImgPrecDn5(a);
    case 6: return ImgPrecDn6(a);
    default: return a;
    }
}

}  // namespace

uint32_t ImgFmtClassify(GrFormat format) {
    ASSERT_FORMAT(format);
    return s_flags[format];
}

uint32_t ImgFmtBitsPerPixel(GrFormat format) {
    ASSERT_FORMAT(format);
    return s_info[format].bitsPerPixel;
}

uint32_t ImgFmtAlphaBits(GrFormat format) {
    ASSERT_FORMAT(format);
    return s_info[format].alphaBits;
}

const ImgFmtChannels *ImgFmtGetChannels(GrFormat format) {
    ASSERT_FORMAT(format);
    return &s_channels[format];
}

Coord2u *ImgFmtBlockDims(Coord2u *out, GrFormat format) {
    ASSERT_FORMAT(format);
    if (s_flags[format] & IMG_FMT_COMPRESSED)
        *out = {4, 4};
    else
        *out = {1, 1};
    return out;
}

const char16_t *ImgFmtName(GrFormat format) {
    ASSERT_FORMAT(format);
    return s_names[format];
}

ImgFmtMasks *ImgFmtGetMasks(ImgFmtMasks *out, GrFormat format) {
    ASSERT_FORMAT(format);
    // The width table gives AL8 the same row as L8, so its shared byte is spelled out here; this
    // keeps the two apart in a search by masks.
    if (format == GR_FORMAT_AL8) {
        *out = {{0, 0, 0xFF, 0xFF}};
        return out;
    }
    if (format == GR_FORMAT_V8U8) {
        *out = {{0, 0xFF00, 0xFF, 0}};
        return out;
    }
    uint32_t shift = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t width = s_channels[format].width[i];
        // RGB565 gives 0x1F, 0x3F << 5 = 0x7E0 and 0x1F << 11 = 0xF800. Width 32 (R32F) yields 0,
        // as shifting a 32-bit one by 32 is undefined.
        out->mask[i] = (width && width < 32) ? ((1u << width) - 1) << shift : 0;
        shift += width;
    }
    return out;
}

GrFormat ImgFmtFindByMasks(const ImgFmtMasks &masks, uint32_t luminance) {
    uint32_t family = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (GrFormat f = 0; f < GR_FORMATS; ++f) {
        if (!(s_flags[f] & family))
            continue;
        ImgFmtMasks m;
        ImgFmtGetMasks(&m, f);
        // XRGB8888 and RGB888 have equal masks; the lower index wins, so RGB888 is not returned.
        if (m.mask[0] == masks.mask[0] && m.mask[1] == masks.mask[1] &&
            m.mask[2] == masks.mask[2] && m.mask[3] == masks.mask[3])
            return f;
    }
    return GR_FORMATS;
}

uint32_t ImgFmtConvertColor(GrFormat destFormat, GrFormat sourceFormat, uint32_t value) {
    ASSERTMSG(destFormat < GR_FORMATS, "destFormat < GR_FORMATS");
    ASSERTMSG(sourceFormat < GR_FORMATS, "sourceFormat < GR_FORMATS");
    ASSERTMSG(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE),
              "s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    ASSERTMSG(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE),
              "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");

    uint32_t bytes[4];
    uint32_t shift = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t width = s_channels[sourceFormat].width[i];
        uint32_t v = width ? (value >> shift) & ((1u << width) - 1) : 0;
        bytes[i] = WidenChannel(v, width);
        shift += width;
    }
    // AL8 has no alpha width, so alpha came out as 255 above; the luminance byte replaces it.
    if (sourceFormat == GR_FORMAT_AL8)
        bytes[3] = bytes[2];

    bool srcLum = s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE;
    bool dstLum = s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE;
    if (srcLum && !dstLum) {
        bytes[0] = bytes[1] = bytes[2];
    } else if (dstLum && !srcLum) {
        // Plain average: 0x80FF0000 gives (0 + 0 + 255) / 3 = 85, so A8L8 receives 0x8055.
        uint32_t l = (bytes[0] + bytes[1] + bytes[2]) / 3;
        bytes[0] = bytes[1] = bytes[2] = l;
    }

    uint32_t out = 0;
    shift = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t width = s_channels[destFormat].width[i];
        out |= NarrowChannel(bytes[i], width) << shift;
        shift += width;
    }
    return out;
}
