// Turning composed glyph coverage into textured quads: the visible part of a
// text is cut into bands of at most 256 pixels stacked on pages of 256 rows,
// colour ramps turn an 8-bit coverage value into a page pixel (alpha, colour
// and blending over a shadow or halo, already in the page format), the
// converters write a band into a page with one optional effect for every mip
// level, and the quads show the pages.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/gr/img/imgfmt.h"

inline constexpr uint32_t FONT_MAX_CY = 256;

inline constexpr uint32_t FONT_RAMP_NORMAL = 0;
inline constexpr uint32_t FONT_RAMP_BLENDED_BLACK = 256;
inline constexpr uint32_t FONT_RAMP_ENTRIES = 256 + 16 * 256;

inline constexpr uint32_t FONT_EFFECT_BOLD = 0x1;
inline constexpr uint32_t FONT_EFFECT_INVERT = 0x4;
inline constexpr uint32_t FONT_EFFECT_HALO_3X3 = 0x8;
inline constexpr uint32_t FONT_EFFECT_SHADOW_BEFORE = 0x10;
inline constexpr uint32_t FONT_EFFECT_SHADOW_AFTER = 0x20;
inline constexpr uint32_t FONT_EFFECT_HALO_5X5 = 0x40;

struct FontVec2 {
    float x, y;
};
struct FontVec3 {
    float x, y, z;
};
// Screen rectangle: y grows upward.
struct FontRectF {
    float x0, y0, x1, y1;
};
// Glyph-pixel rectangle of a band; x0 may be -1 (the band's shared column).
struct FontRectI {
    int32_t x0, y0, x1, y1;
};

struct FontBand {
    Coord2u bandDims{4, 4};
    uint8_t *buffer = nullptr;  // level pointers, then the levels
    Rect2u window{0, 0, 0, 0};  // visible glyph pixels, rows from the text's top
    uint32_t levelCount = 0;
};

// height: displayed height of the text; pos: its bottom-left corner;
// textDims: its size in glyph pixels.
void FontBandInit(FontBand *band, float height, FontVec2 pos, FontRectF clip, Coord2u textDims);
void FontBandAlloc(FontBand *band, bool mips);
void FontBandFree(FontBand *band);
uint8_t **FontBandLevels(FontBand *band);
void FontBandClear(FontBand *band, Coord2u dims);
int FontBandRect(const FontBand *band, uint32_t i, Coord2u *bandDims, FontRectI *bandClip, int32_t *nextClipLeft);
void FontBandPagePos(const FontBand *band, uint32_t i, uint32_t *page, Coord2u *pos);
void FontBandPageLayout(const FontBand *band, uint32_t *pageCount, Coord2u *fullPageDims, Coord2u *lastPageDims,
                        uint32_t *fullPageLevels, uint32_t *lastPageLevels);

// (page format, ARGB8888 colour) -> page pixel.
using FontColorConvertProc = uint32_t (*)(GrFormat format, uint32_t argb);
void FontColorSetConvert(FontColorConvertProc proc);
// FONT_RAMP_ENTRIES page pixels, cached by every argument.
const uint32_t *FontColorRampGet(GrFormat format, uint32_t argb, const uint8_t alphaThresholds[2],
                                 const uint8_t levelThresholds[2]);
// Once a frame: ramps unused for 6000 frames are freed; purgeAll frees all.
void FontColorRampAge(bool purgeAll);
uint32_t FontColorRampCount();

// Writes levels levels of the band into the page at destPos (halved per level).
void FontConvert(uint8_t *const *pageLevels, Coord2u destPos, uint32_t destWidth, uint8_t *const *bandLevels,
                 Coord2u bandDims, uint32_t levels, uint32_t effects, const uint32_t *ramp, uint32_t bytesPerPixel);

struct FontQuadVertex {
    float x, y, z, u, v;
};
// bandCount x 4 vertices, x 6 indices (restarting at 0 on each page) and
// pageCount + 1 running vertex counts.
void FontBuildQuads(float height, FontVec3 pos, FontRectF clip, Coord2u textDims, const FontBand *band,
                    uint32_t bandCount, TArray<FontQuadVertex> *vertices, TArray<uint16_t> *indices,
                    TArray<uint32_t> *pageVertexCounts);
