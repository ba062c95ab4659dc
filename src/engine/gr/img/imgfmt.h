// Pixel formats: the one table of layouts, channel widths, block sizes and
// classification flags, plus single-colour conversion between packed formats.
#pragma once
#include <cstdint>

using GrFormat = uint32_t;

inline constexpr GrFormat GR_FORMAT_ARGB8888 = 0;
inline constexpr GrFormat GR_FORMAT_XRGB8888 = 1;
inline constexpr GrFormat GR_FORMAT_ARGB4444 = 2;
inline constexpr GrFormat GR_FORMAT_ARGB1555 = 3;
inline constexpr GrFormat GR_FORMAT_RGB888 = 4;
inline constexpr GrFormat GR_FORMAT_RGB565 = 5;
inline constexpr GrFormat GR_FORMAT_XRGB1555 = 6;
inline constexpr GrFormat GR_FORMAT_R32F = 7;
inline constexpr GrFormat GR_FORMAT_A8L8 = 8;
inline constexpr GrFormat GR_FORMAT_A4L4 = 9;
inline constexpr GrFormat GR_FORMAT_AL8 = 10;
inline constexpr GrFormat GR_FORMAT_L8 = 11;
inline constexpr GrFormat GR_FORMAT_A8 = 12;
inline constexpr GrFormat GR_FORMAT_P8 = 13;
inline constexpr GrFormat GR_FORMAT_V8U8 = 14;
inline constexpr GrFormat GR_FORMAT_DXT1 = 15;
inline constexpr GrFormat GR_FORMAT_DXT2 = 16;
inline constexpr GrFormat GR_FORMAT_DXT3 = 17;
inline constexpr GrFormat GR_FORMAT_DXT4 = 18;
inline constexpr GrFormat GR_FORMAT_DXT5 = 19;
inline constexpr GrFormat GR_FORMAT_DXTA = 20;
inline constexpr GrFormat GR_FORMAT_DXTL = 21;
inline constexpr GrFormat GR_FORMAT_DXTN = 22;
inline constexpr GrFormat GR_FORMATS = 23;

// Classification bits (ImgFmtClassify).
inline constexpr uint32_t IMG_FMT_COMPRESSED = 0x1;
inline constexpr uint32_t IMG_FMT_PACKED_COLOR = 0x2;
inline constexpr uint32_t IMG_FMT_PACKED_LUMINANCE = 0x4;
inline constexpr uint32_t IMG_FMT_PALETTED = 0x8;
inline constexpr uint32_t IMG_FMT_COLOR = 0x10;
inline constexpr uint32_t IMG_FMT_ALPHA = 0x20;
inline constexpr uint32_t IMG_FMT_ALPHA_1BIT = 0x40;
inline constexpr uint32_t IMG_FMT_ALPHA_MULTIBIT = 0x80;
inline constexpr uint32_t IMG_FMT_LUMINANCE = 0x100;
inline constexpr uint32_t IMG_FMT_DATA = 0x200;
inline constexpr uint32_t IMG_FMT_SIGNED = 0x400;
// The graphics core's names for two of them.
inline constexpr uint32_t IMG_FMT_ALPHA_FULL = IMG_FMT_ALPHA_MULTIBIT;
inline constexpr uint32_t IMG_FMT_DXTN = IMG_FMT_DATA;

// Dims, positions and rectangles of images; x1 and y1 are exclusive.
struct Coord2u {
    uint32_t x;
    uint32_t y;
};

struct Rect2u {
    uint32_t x0;
    uint32_t y0;
    uint32_t x1;
    uint32_t y1;
};

struct ImgFmtInfo {
    uint32_t bitsPerPixel;
    uint32_t alphaBits;
    uint32_t luminanceBits;
};

// Channel widths from the least significant bit: blue, green, red (or
// luminance), alpha.
struct ImgFmtChannels {
    uint8_t width[4];
};

struct ImgFmtMasks {
    uint32_t mask[4];  // blue, green, red or luminance, alpha
};

uint32_t ImgFmtClassify(GrFormat format);
uint32_t ImgFmtBitsPerPixel(GrFormat format);
uint32_t ImgFmtAlphaBits(GrFormat format);
const ImgFmtChannels *ImgFmtGetChannels(GrFormat format);
Coord2u *ImgFmtBlockDims(Coord2u *out, GrFormat format);
const char16_t *ImgFmtName(GrFormat format);
ImgFmtMasks *ImgFmtGetMasks(ImgFmtMasks *out, GrFormat format);
// First packed format (luminance family when luminance is non-zero, else the
// colour family) whose masks equal the given ones; GR_FORMATS when none.
GrFormat ImgFmtFindByMasks(const ImgFmtMasks &masks, uint32_t luminance);
uint32_t ImgFmtConvertColor(GrFormat destFormat, GrFormat sourceFormat, uint32_t value);
