/*
 * Turns a line of text into textured quads by way of 8-bit bands: strips of the visible text in
 * which each pixel holds one value. FontBandInit clips the text to a window and sizes the band
 * buffer, and FontBandRect then steps through the window strip by strip. FontConvert sends a
 * filled band through a colour ramp, with an optional effect, into the page position that
 * FontBandPagePos gives. FontBuildQuads places the same strips on screen with matching texture
 * coordinates, so the rectangle, page and quad code must agree on how strips overlap and stack.
 * Finished ramps sit in one cache shared by all callers, as is the colour conversion proc.
 */
#include "engine/gr/fnt/fntraster.h"

#include "base/os/osmem.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

// Rounds up to a power of two: 47 gives 64, and both 0 and 1 give 1.
uint32_t Pow2AtLeast(uint32_t v) {
    return v <= 1 ? 1 : std::bit_ceil(v);
}

uint32_t Log2(uint32_t v) {
    return v ? uint32_t(std::bit_width(v)) - 1 : 0;
}

}  // namespace

// ------------------------------------------------------------------- bands

void FontBandInit(FontBand *band, float height, FontVec2 pos, FontRectF clip, Coord2u textDims) {
    // Starts from an empty window, which stays if the text has no size or is clipped away.
    // band->buffer is read by the allocation at the end, so it must already hold null or a buffer
    // from an earlier call.
    band->bandDims = {4, 4};
    band->window = {0, 0, 0, 0};
    uint32_t w = textDims.x, h = textDims.y;
    if (w && h) {
        // Width on screen at the text's own aspect: 100 x 20 text at height 10 is 50 wide, so
        // clipping 5 units off the left drops 5 * 100 / 50 = 10 columns.
        float s = height * float(w) / float(h);
        if (s != 0.0f && height != 0.0f) {
            Rect2u win{0, 0, w, h};
            if (pos.x < clip.x0)
                win.x0 = MathFloorUnsigned((clip.x0 - pos.x) * float(w) / s);
            if (pos.x + s > clip.x1)
                win.x1 = MathCeilUnsigned(float(w) * std::max(0.0f, clip.x1 - pos.x) / s);
            if (pos.y < clip.y0) {
                // Positions grow upward but window rows count down from the top of the text, so a
                // cut at the lower edge shortens y1 and one at the upper edge raises y0. Cuts
                // round down here, and x1 rounds up, so that a partly visible row or column is
                // kept.
                uint32_t cut = MathFloorUnsigned((clip.y0 - pos.y) * float(h) / height);
                win.y1 = cut < h ? h - cut : 0;
            }
            if (pos.y + height > clip.y1)
                win.y0 = MathFloorUnsigned((pos.y + height - clip.y1) * float(h) / height);
            if (win.x0 >= win.x1 || win.y0 >= win.y1)
                win = {0, 0, 0, 0};
            band->window = win;
        }
    }
    FontBandAlloc(band, true);
}

void FontBandAlloc(FontBand *band, bool mips) {
    // The two extra columns are a blank one on either side of the window: FontBandRect starts the
    // first strip at x0 - 1 and ends the last at x1 + 1. Without mips the width is not capped, so
    // one strip then holds the whole window.
    uint32_t width = band->window.x1 - band->window.x0 + 2;
    uint32_t height = band->window.y1 - band->window.y0 + 1;
    uint32_t levels = 1;
    if (mips) {
        // Mipped bands have power of two sides from 4 to 256. A 300 x 20 window asks for 302 x 21
        // and gets 256 x 32 with 9 levels, the remaining columns going to further strips.
        width = std::max(4u, Pow2AtLeast(std::min(width, 256u)));
        height = std::max(4u, Pow2AtLeast(std::min(height, 256u)));
        levels = std::max(Log2(width), Log2(height)) + 1;
    } else {
        width = std::max(4u, width);
        height = std::max(4u, height);
    }
    // One block holds the table of level pointers followed by the pixels of every level, packed
    // without padding. The table comes first so that it has the alignment of the block itself.
    size_t bytes = sizeof(uint8_t *) * levels;
    for (uint32_t i = 0; i < levels; ++i)
        bytes += size_t(std::max(1u, width >> i)) * std::max(1u, height >> i);
    band->buffer = static_cast<uint8_t *>(MEMREALLOC(band->buffer, bytes));
    band->bandDims = {width, height};
    band->levelCount = levels;
    // The table is written anew each time, since reallocation may move the block and the level
    // sizes may have changed.
    uint8_t **ptrs = reinterpret_cast<uint8_t **>(band->buffer);
    uint8_t *level = band->buffer + sizeof(uint8_t *) * levels;
    for (uint32_t i = 0; i < levels; ++i) {
        ptrs[i] = level;
        level += size_t(std::max(1u, width >> i)) * std::max(1u, height >> i);
    }
}

void FontBandFree(FontBand *band) {
    MemFree(band->buffer);
    band->buffer = nullptr;
    band->levelCount = 0;
}

// The table lives at the start of the band's buffer, so the result is stale after the next
// FontBandAlloc or FontBandFree.
uint8_t **FontBandLevels(FontBand *band) {
    return reinterpret_cast<uint8_t **>(band->buffer);
}

// Clears level 0 only, as dims.y packed rows of dims.x bytes. The dims should be those
// FontBandRect gave for the strip, since the last one can be narrower than the band.
void FontBandClear(FontBand *band, Coord2u dims) {
    std::memset(FontBandLevels(band)[0], 0, size_t(dims.x) * dims.y);
}

int FontBandRect(const FontBand *band, uint32_t i, Coord2u *bandDims, FontRectI *bandClip, int32_t *nextClipLeft) {
    ASSERTMSG(bandDims || bandClip || nextClipLeft, "bandDims || bandClip || nextClipLeft");
    const Rect2u &w = band->window;
    Coord2u dims = band->bandDims;
    // Strips advance by one column less than their width, so neighbours share a column. With a
    // 0..300 window and 256-wide bands, strip 0 covers columns -1..255 and strip 1 covers
    // 254..301, ends exclusive; strip 2 would start at 510, so the result is 0. An empty window
    // still yields strip 0.
    uint32_t start = w.x0 + i * (dims.x - 1);
    if (start >= w.x1 + 1)
        return 0;
    uint32_t end;
    if (start + dims.x - 1 < w.x1 + 2) {
        end = start + dims.x - 1;
    } else {
        end = w.x1 + 1;
        // The last strip shrinks to the power of two that holds its columns. In the 0..300 case,
        // 300 - 255 + 2 = 47 columns are left and the width becomes 64.
        dims.x = std::max(4u, Pow2AtLeast(w.x1 - start + 2));
    }
    if (bandDims)
        *bandDims = dims;
    if (bandClip)
        *bandClip = {int32_t(start) - 1, int32_t(w.y0), int32_t(end), int32_t(w.y1)};
    if (nextClipLeft)
        *nextClipLeft = int32_t(end) - 1;
    return 1;
}

void FontBandPagePos(const FontBand *band, uint32_t i, uint32_t *page, Coord2u *pos) {
    // Strips are stacked from the top of a page, all at x = 0. The minimum of one keeps the
    // divisions below valid when a band is taller than FONT_MAX_CY.
    uint32_t bandsPerPage = std::max(1u, FONT_MAX_CY / band->bandDims.y);
    *page = i / bandsPerPage;
    *pos = {0, (i % bandsPerPage) * band->bandDims.y};
}

void FontBandPageLayout(const FontBand *band, uint32_t *pageCount, Coord2u *fullPageDims, Coord2u *lastPageDims,
                        uint32_t *fullPageLevels, uint32_t *lastPageLevels) {
    const Rect2u &w = band->window;
    uint32_t bandY = band->bandDims.y;
    uint32_t bandsPerPage = FONT_MAX_CY / bandY;
    ASSERTMSG(bandsPerPage * bandY == FONT_MAX_CY, "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    // Rounds (width + 1) / 255 up, which matches the steps of FontBandRect for 256-wide bands; a
    // narrower mipped band holds its whole window in one strip. A 300-wide window gives 301 / 255,
    // so 2 strips.
    uint32_t bands = (w.x1 - w.x0 + 1 + 254) / 255;
    uint32_t pages = (bands + bandsPerPage - 1) / bandsPerPage;
    uint32_t onLast = (bands - 1) % bandsPerPage + 1;
    // Columns used by the last strip, borders included. Beyond 256 this is width % 255 + 2, so 300
    // gives 47, the same count FontBandRect arrives at.
    uint32_t span = w.x1 - w.x0 + 2;
    if (span > 256)
        span = (w.x1 - w.x0 + 255) % 255 + 2;
    Coord2u last;
    // With several strips on the last page, at least one is full width, so the page must be 256
    // wide. A lone strip lets the page shrink to its own columns, though never narrower than it is
    // high.
    if (onLast > 1)
        last = {256, std::max(4u, Pow2AtLeast(onLast * bandY))};
    else
        last = {std::max({4u, bandY, Pow2AtLeast(span)}), bandY};
    // Keeps the last page no more than eight times as wide as high: 256 x 16 grows to 256 x 32.
    while (Log2(last.x) > Log2(last.y) + 3)
        last.y *= 2;
    // A page smaller than the band has fewer levels to fill, so the count is cut to what its
    // longer side allows.
    uint32_t lastLevels = std::min(band->levelCount, std::max(Log2(last.x), Log2(last.y)) + 1);
    *pageCount = pages;
    *lastPageDims = last;
    *fullPageDims = pages >= 2 ? Coord2u{256, 256} : last;
    *lastPageLevels = lastLevels;
    *fullPageLevels = pages >= 2 ? band->levelCount : lastLevels;
}

// ------------------------------------------------------------ colour ramps

namespace {

uint32_t DefaultConvert(GrFormat format, uint32_t argb) {
    return ImgFmtConvertColor(format, GR_FORMAT_ARGB8888, argb);
}

// Read while a ramp is being built, so a change affects only ramps built afterwards.
FontColorConvertProc s_convert = DefaultConvert;

struct RampKey {
    GrFormat format;
    uint32_t color;
    uint8_t thresholds[4];
    uint32_t GetHash() const {
        // A plain sum of bytes, so colours such as 0xFF102030 and 0xFF302010 land on the same
        // hash; Equals tells them apart.
        uint32_t sum = format;
        for (int i = 0; i < 4; ++i)
            sum += ((color >> (8 * i)) & 0xFF) + thresholds[i];
        return sum;
    }
    bool Equals(const RampKey &o) const {
        return format == o.format && color == o.color && !std::memcmp(thresholds, o.thresholds, 4);
    }
};

// A cached ramp. It derives from its key so that the table can compare it with a lookup key
// directly, and it carries the link that chains it in the table.
struct FontColorRamp : RampKey {
    uint32_t m_ramp[FONT_RAMP_ENTRIES];
    uint32_t age = 0;
    THashLink link;
};

THashTable<FontColorRamp, RampKey> &Ramps() {
    static THashTable<FontColorRamp, RampKey> s_ramps(LIST_LINK_OFFSET(FontColorRamp, link));
    return s_ramps;
}

uint32_t Channel(uint32_t c, int i) {
    return (c >> (8 * i)) & 0xFF;
}

void FontColorRampBuild(FontColorRamp *ramp) {
    // The first threshold pair bounds the rise of alpha from 0 to the colour's own alpha, the
    // second the rise of the colour from its base to its bright form.
    uint32_t alphaLo = ramp->thresholds[0], alphaHi = ramp->thresholds[1];
    uint32_t levelLo = ramp->thresholds[2], levelHi = ramp->thresholds[3];
    uint32_t a = ramp->color >> 24;
    uint32_t alpha[256], colour[256];
    uint32_t base[3], dark[3], bright[3];
    for (int i = 0; i < 3; ++i)
        base[i] = Channel(ramp->color, i);
    for (int i = 0; i < 3; ++i) {
        // The dark end is scaled down by alphaHi / levelLo, so 96 and 192 halve the base. The
        // bright end also draws on the stronger of the other two channels: base 60 beside 90 gives
        // (300 + 90) / 3 = 130.
        dark[i] = levelLo ? base[i] * std::min(alphaHi, levelLo) / levelLo : base[i];
        uint32_t others = std::max(base[(i + 1) % 3], base[(i + 2) % 3]);
        bright[i] = std::min(255u, (5 * base[i] + others) / 3);
    }
    for (uint32_t v = 0; v < 256; ++v) {
        // With thresholds 64 and 192 and alpha 255, value 128 gives 64 * 255 / 128 = 127. The
        // order of the tests also keeps the division valid: equal thresholds never reach it.
        alpha[v] = v <= alphaLo ? 0 : v >= alphaHi ? a : (v - alphaLo) * a / (alphaHi - alphaLo);
        uint32_t c = 0;
        for (int i = 0; i < 3; ++i) {
            uint32_t ch;
            // Each division below is reached only when its range is not empty. If alphaHi is at or
            // above levelLo, the dark to base step is skipped altogether.
            if (v <= alphaHi)
                ch = dark[i];
            else if (v <= levelLo)
                ch = dark[i] + (int32_t(base[i]) - int32_t(dark[i])) * int32_t(v - alphaHi) / int32_t(levelLo - alphaHi);
            else if (v < levelHi)
                ch = base[i] + (int32_t(bright[i]) - int32_t(base[i])) * int32_t(v - levelLo) / int32_t(levelHi - levelLo);
            else
                ch = bright[i];
            c |= ch << (8 * i);
        }
        colour[v] = c;
        ramp->m_ramp[FONT_RAMP_NORMAL + v] = s_convert(ramp->format, (alpha[v] << 24) | c);
    }
    // Row k holds the text drawn over black whose own alpha is that of value 16 * k. The
    // converters read it at 256 + 256 * k + v, so the layout must stay the same in both places.
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t back = alpha[16 * k];
        for (uint32_t v = 0; v < 256; ++v) {
            // The usual "over" rule: with both alphas 128, t = 127 * 127 / 255 = 63 and the result
            // is 192. Black adds no colour, so a channel of 200 becomes 200 * 128 / 192 = 133.
            uint32_t t = (255 - back) * (255 - alpha[v]) / 255;
            uint32_t c = 255 - t;
            uint32_t col = colour[v];
            if (c) {
                col = 0;
                for (int i = 0; i < 3; ++i)
                    col |= (Channel(colour[v], i) * alpha[v] / c) << (8 * i);
            }
            uint32_t index = 256 * k + v;
            ramp->m_ramp[FONT_RAMP_BLENDED_BLACK + index] = s_convert(ramp->format, (c << 24) | col);
            // Row 0 has a fully clear background and so must repeat the normal ramp, which is why
            // a result alpha of 0 keeps the plain colour above. A conversion proc must therefore
            // return the same value for the same input.
            ASSERTMSG(index >= 256 || ramp->m_ramp[index + FONT_RAMP_BLENDED_BLACK] == ramp->m_ramp[index + FONT_RAMP_NORMAL],
                      "blackIndex || (m_ramp[index + FONT_RAMP_BLENDED_BLACK] == m_ramp[index + FONT_RAMP_NORMAL])");
        }
    }
}

}  // namespace

void FontColorSetConvert(FontColorConvertProc proc) {
    s_convert = proc ? proc : DefaultConvert;
}

// The pointer leads into the cache entry and is good until FontColorRampAge removes it. Asking for
// the ramp again resets its age, so a ramp in regular use stays.
const uint32_t *FontColorRampGet(GrFormat format, uint32_t argb, const uint8_t alphaThresholds[2],
                                 const uint8_t levelThresholds[2]) {
    RampKey key{format, argb, {alphaThresholds[0], alphaThresholds[1], levelThresholds[0], levelThresholds[1]}};
    FontColorRamp *ramp = Ramps().Find(key);
    if (!ramp) {
        ramp = new (MEMALLOC(sizeof(FontColorRamp))) FontColorRamp();
        static_cast<RampKey &>(*ramp) = key;
        FontColorRampBuild(ramp);
        Ramps().Add(ramp);
    }
    ramp->age = 0;
    return ramp->m_ramp;
}

void FontColorRampAge(bool purgeAll) {
    THashTable<FontColorRamp, RampKey> &ramps = Ramps();
    for (FontColorRamp *r = ramps.Head(); r;) {
        // The successor is taken before the entry is unlinked and freed. A ramp goes at the 6001st
        // ageing call since it was last asked for, or at once when purgeAll is set.
        FontColorRamp *next = ramps.Next(r);
        if (purgeAll || ++r->age >= 6001) {
            ramps.Remove(r);
            r->~FontColorRamp();
            MemFree(r);
        }
        r = next;
    }
}

uint32_t FontColorRampCount() {
    uint32_t n = 0;
    for (FontColorRamp *r = Ramps().Head(); r; r = Ramps().Next(r))
        ++n;
    return n;
}

// -------------------------------------------------------------- converters

namespace {

class FontConverter {
public:
    constexpr FontConverter(uint32_t bytes, uint32_t effects) : m_bytes(bytes), m_effects(effects) {}
    virtual void Convert(uint8_t *dest, uint32_t destPitch, const uint8_t *band, Coord2u dims,
                         const uint32_t *ramp) const = 0;
    // Unique for pixel sizes 1, 2 and 4 because the parts are joined by XOR: size 4 overlaps the
    // lowest effect bit, and an OR would give effects 0 and 1 the same key there.
    uint32_t Key() const { return (m_effects << 2) ^ m_bytes; }
    uint32_t m_bytes;
    uint32_t m_effects;
};

template <uint32_t BYTES, uint32_t EFFECT>
class TFontConverter final : public FontConverter {
public:
    constexpr TFontConverter() : FontConverter(BYTES, EFFECT) {}
    void Convert(uint8_t *dest, uint32_t destPitch, const uint8_t *band, Coord2u dims,
                 const uint32_t *ramp) const override {
        const int32_t w = int32_t(dims.x), h = int32_t(dims.y);
        // Pixels outside the band read as 0, so effects that look at neighbours need no special
        // case at the edges.
        auto at = [&](int32_t x, int32_t y) -> uint32_t {
            return (x < 0 || y < 0 || x >= w || y >= h) ? 0u : band[y * w + x];
        };
        for (int32_t y = 0; y < h; ++y) {
            uint8_t *row = dest + size_t(y) * destPitch * BYTES;
            for (int32_t x = 0; x < w; ++x) {
                uint32_t v = band[y * w + x];
                uint32_t entry;
                if constexpr (EFFECT == 0) {
                    entry = ramp[v];
                } else if constexpr (EFFECT == FONT_EFFECT_INVERT) {
                    entry = ramp[255 - v];
                } else if constexpr (EFFECT == FONT_EFFECT_BOLD) {
                    // Takes the larger of the pixel and its left neighbour, which thickens strokes
                    // by one pixel to the right.
                    uint32_t l = at(x - 1, y);
                    entry = ramp[(l && l >= v) ? l : v];
                } else if constexpr (EFFECT == FONT_EFFECT_SHADOW_BEFORE || EFFECT == FONT_EFFECT_SHADOW_AFTER) {
                    int32_t d = EFFECT == FONT_EFFECT_SHADOW_BEFORE ? -1 : 1;
                    // Looking up and left puts the shadow below and right of the text; looking
                    // down and right puts it on the opposite side. A neighbour of 200 selects
                    // blended row 200 / 16 = 12.
                    uint32_t b = at(x + d, y + d);
                    entry = b ? ramp[256 + 256 * (b / 16) + v] : ramp[v];
                } else if constexpr (EFFECT == FONT_EFFECT_HALO_3X3) {
                    uint32_t s = 0;
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx)
                            s += at(x + dx, y + dy);
                    // The 3 x 3 sum can reach 2295, so it is divided by 32 and held at row 15 from
                    // 512 on; a sum of 300 selects row 9.
                    entry = s >= 512 ? ramp[256 + 256 * 15 + v] : s >= 2 ? ramp[256 + 256 * (s / 32) + v] : ramp[v];
                } else {
                    uint32_t s = 0;
                    for (int32_t dy = -2; dy <= 2; ++dy)
                        for (int32_t dx = -2; dx <= 2; ++dx)
                            s += at(x + dx, y + dy);
                    // The 5 x 5 sum reaches 6375, or 531 after this division, hence the cap at
                    // 256. A sum of 1800 becomes 150 and selects row 9.
                    s /= 12;
                    entry = s >= 256 ? ramp[256 + 256 * 15 + v] : s >= 1 ? ramp[256 + 256 * (s / 16) + v] : ramp[v];
                }
                if constexpr (BYTES == 1) {
                    row[x] = uint8_t(entry);
                } else if constexpr (BYTES == 2) {
                    uint16_t p = uint16_t(entry);
                    // Copied bytewise because the destination row is only known as bytes and need
                    // not be aligned for the pixel type.
                    std::memcpy(row + 2 * x, &p, 2);
                } else {
                    std::memcpy(row + 4 * x, &entry, 4);
                }
            }
        }
    }
};

// The registered converters: every effect on 2-byte pages, the plain,
// inverted and shadowed ones on 1- and 4-byte pages.
constexpr TFontConverter<1, 0> s_conv1;
constexpr TFontConverter<2, 0> s_conv2;
constexpr TFontConverter<4, 0> s_conv4;
constexpr TFontConverter<2, FONT_EFFECT_BOLD> s_conv2Bold;
constexpr TFontConverter<1, FONT_EFFECT_INVERT> s_conv1Invert;
constexpr TFontConverter<2, FONT_EFFECT_INVERT> s_conv2Invert;
constexpr TFontConverter<4, FONT_EFFECT_INVERT> s_conv4Invert;
constexpr TFontConverter<2, FONT_EFFECT_HALO_3X3> s_conv2Halo3;
constexpr TFontConverter<1, FONT_EFFECT_SHADOW_BEFORE> s_conv1Before;
constexpr TFontConverter<2, FONT_EFFECT_SHADOW_BEFORE> s_conv2Before;
constexpr TFontConverter<4, FONT_EFFECT_SHADOW_BEFORE> s_conv4Before;
constexpr TFontConverter<2, FONT_EFFECT_SHADOW_AFTER> s_conv2After;
constexpr TFontConverter<2, FONT_EFFECT_HALO_5X5> s_conv2Halo5;
constexpr const FontConverter *s_converters[] = {
    &s_conv1,       &s_conv2,       &s_conv4,        &s_conv2Bold,   &s_conv1Invert, &s_conv2Invert, &s_conv4Invert,
    &s_conv2Halo3,  &s_conv1Before, &s_conv2Before,  &s_conv4Before, &s_conv2After,  &s_conv2Halo5,
};

const FontConverter *FindConverter(uint32_t bytes, uint32_t effects) {
    uint32_t key = (effects << 2) ^ bytes;
    for (const FontConverter *c : s_converters)
        if (c->Key() == key)
            return c;
    return nullptr;
}

}  // namespace

void FontConvert(uint8_t *const *pageLevels, Coord2u destPos, uint32_t destWidth, uint8_t *const *bandLevels,
                 Coord2u bandDims, uint32_t levels, uint32_t effects, const uint32_t *ramp, uint32_t bytesPerPixel) {
    ASSERT(destWidth >= bandDims.x);
    // Bits 1 and 7 take no part in choosing a converter. The rest must match a registered set
    // exactly; otherwise the text is drawn plain and the miss is logged.
    uint32_t masked = effects & 0x7D;
    const FontConverter *conv = FindConverter(bytesPerPixel, masked);
    if (!conv) {
        LogMsgA(2, "FontConvert(): No converter available for effects 0x%x", masked);
        conv = FindConverter(bytesPerPixel, 0);
    }
    ASSERTMSG(conv, "conv");
    for (uint32_t i = 0; i < levels; ++i) {
        // The pitch is that of the page level in pixels, not of the band, and position and sizes
        // halve with each level.
        uint32_t pageWidth = std::max(1u, destWidth >> i);
        Coord2u dims{std::max(1u, bandDims.x >> i), std::max(1u, bandDims.y >> i)};
        uint8_t *dest = pageLevels[i] + size_t(bytesPerPixel) * ((destPos.y >> i) * pageWidth + (destPos.x >> i));
        conv->Convert(dest, pageWidth, bandLevels[i], dims, ramp);
    }
}

// -------------------------------------------------------------------- quads

void FontBuildQuads(float height, FontVec3 pos, FontRectF clip, Coord2u textDims, const FontBand *band,
                    uint32_t bandCount, TArray<FontQuadVertex> *vertices, TArray<uint16_t> *indices,
                    TArray<uint32_t> *pageVertexCounts) {
    uint32_t pageCount = 0, fullLevels, lastLevels;
    Coord2u fullDims{256, 256}, lastDims{256, 256};
    // Without strips no page is laid out, so both vertex lists come out empty and the page counts
    // hold just the leading 0.
    if (bandCount)
        FontBandPageLayout(band, &pageCount, &fullDims, &lastDims, &fullLevels, &lastLevels);
    vertices->Resize(bandCount * 4, bandCount * 4);
    indices->Resize(bandCount * 6, bandCount * 6);
    pageVertexCounts->Resize(pageCount + 1, pageCount + 1);
    (*pageVertexCounts)[0] = 0;
    float scale = height / float(textDims.y ? textDims.y : 1);
    float left = std::max(pos.x, clip.x0);
    float bottom = std::max(pos.y, clip.y0);
    uint32_t lastPage = 0;
    uint32_t pageFirstBand = 0;
    for (uint32_t i = 0; i < bandCount; ++i) {
        FontRectI rc{};
        FontBandRect(band, i, nullptr, &rc, nullptr);
        float ww = float(rc.x1 - rc.x0), wh = float(rc.y1 - rc.y0);
        // Neighbouring strips share a column, so each quad advances by one less than its width:
        // strips of 256 and 47 columns advance by 255 and 46.
        float right = left + scale * (ww - 1);
        float top = bottom + scale * wh;
        uint32_t page = 0;
        Coord2u p{};
        FontBandPagePos(band, i, &page, &p);
        ASSERTMSG(page >= lastPage, "page >= lastPage");
        if (page != lastPage) {
            lastPage = page;
            pageFirstBand = i;
        }
        // Texture coordinates are fractions of the page they refer to, and the last page may be
        // smaller than the full ones.
        Coord2u dims = page + 1 == pageCount ? lastDims : fullDims;
        float uLeft = float(p.x) / float(dims.x), uRight = (float(p.x) + ww) / float(dims.x);
        float vTop = float(p.y) / float(dims.y), vBottom = (float(p.y) + wh) / float(dims.y);
        FontQuadVertex *v = vertices->Ptr() + 4 * i;
        v[0] = {left, top, pos.z, uLeft, vTop};
        v[1] = {right, top, pos.z, uRight, vTop};
        v[2] = {left, bottom, pos.z, uLeft, vBottom};
        v[3] = {right, bottom, pos.z, uRight, vBottom};
        // Indices restart at 0 on each page, so a page is drawn with its own first vertex as base
        // and its indices fit 16 bits more easily.
        uint16_t base = uint16_t(4 * (i - pageFirstBand));
        uint16_t *ix = indices->Ptr() + 6 * i;
        const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
        for (int k = 0; k < 6; ++k)
            ix[k] = uint16_t(base + order[k]);
        (*pageVertexCounts)[page + 1] = 4 * (i + 1);
        left = right;
    }
}
