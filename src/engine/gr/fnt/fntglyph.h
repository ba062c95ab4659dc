// Compressed glyph bitmaps: the nibble stream of one glyph, its reader, the
// glyph table that finds a glyph by character code, drawing a glyph into an
// 8-bit band, shape profiles with the spacing lanes that fit letters by their
// outline, the value histogram the colour levels come from, and the built-in
// font. Glyphs stay compressed; everything here runs on the stream.
//
// Stream (low nibble of a byte first): top, width - 1, height - 1 as numbers
// (a nibble below 8, else its low 3 bits plus the next nibble shifted by 3),
// a type nibble (0 or 15 two-tone starting dark or bright, 1 shaded), then
// spans until width x height pixels are covered.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

inline constexpr uint32_t FONT_RLE_LEVELS = 16;
extern const uint8_t FONT_RLE_INTENSITY[FONT_RLE_LEVELS];

// The font data a glyph's stream lives in; every read stays below end.
struct FontBytes {
    const uint8_t *data = nullptr;
    uint32_t size = 0;
};

struct FontRleReader {
    const uint8_t *m_byte = nullptr;
    const uint8_t *m_end = nullptr;
    uint32_t m_half = 0;  // 0: low nibble of *m_byte next, 1: high nibble
    uint32_t m_top = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_remaining = 0;  // pixels not yet taken, the current span included
    uint32_t m_spanValue = 0;
    uint32_t m_spanCount = 0;  // pixels left in the current span
    uint32_t m_rleType = 0;
    bool m_bad = false;  // the stream ran out or broke its own rules
};

// Parses the header and type and reads the first span. False when the stream
// is not a glyph (a bad type, or data ending inside it).
bool FontRleBegin(FontRleReader *reader, const uint8_t *stream, const uint8_t *end);
int FontRleNextPixel(FontRleReader *reader, uint32_t *value);
// The rest of the current span; 0 at the end.
int FontRleNextSpan(FontRleReader *reader, uint32_t *value, uint32_t *length);
// 0xFFFFFFFF pixels runs to the end; 0 when the stream ends first.
int FontRleSkip(FontRleReader *reader, uint32_t count);
// Just past the nibbles read so far (a half-used byte counted whole).
const uint8_t *FontRleEnd(const FontRleReader *reader);

struct FontGlyphProfile {
    int32_t first[4];  // first column per band, -1 when the band is empty
    uint32_t width[4];
    uint32_t valid;  // 1 for a shaped glyph; the font code's spacing class
};

struct FontGlyph {
    uint32_t offset;  // of the stream in the font data
    FontGlyphProfile profile;
    uint32_t owner;  // which font data the glyph came from
    uint16_t code;   // 0: empty entry
    uint32_t next;   // next entry of the chain, 0 = end
};

struct FontDims {
    uint32_t x;
    uint32_t y;
};

struct FontWindow {
    uint32_t x0, y0, x1, y1;
};

void FontGlyphDims(const FontGlyph *entry, FontBytes font, FontDims *dims);
// Records offset and owner and reads the whole stream: its byte size, or 0
// when the data there is not a whole glyph.
uint32_t FontGlyphSetData(FontGlyph *entry, FontBytes font, uint32_t offset, uint32_t owner);
// window: columns from the bitmap's left edge, rows from the cell top; dest
// addresses the window's top-left pixel. Pixels keep the larger value.
void FontGlyphBlit(const FontGlyph *entry, uint8_t *dest, FontBytes font, uint32_t destPitch, FontWindow window);
void FontGlyphComputeProfile(FontGlyph *entry, FontBytes font, FontDims cellDims, uint32_t threshold, bool shaped);
// A reader placed at the first pixel of a glyph: rows of the cell are
// top + height + bottom; each row falls in one of four bands.
void FontProfileCompute(FontGlyphProfile *profile, FontRleReader *reader, uint32_t top, uint32_t bottom,
                        uint32_t threshold);

struct FontGlyphTable {
    TArray<FontGlyph> entries{4};
    uint32_t mask = 2047;
};
void FontGlyphTableInit(FontGlyphTable *table);
void FontGlyphTableSetSize(FontGlyphTable *table, uint32_t slots);
void FontGlyphTableFree(FontGlyphTable *table);
// entry: the fields before the code; the newest glyph of a code is found first.
void FontGlyphInsert(FontGlyphTable *table, uint16_t code, const FontGlyph &entry);
const FontGlyph *FontGlyphFind(const FontGlyphTable *table, uint16_t code);
const FontGlyph *FontGlyphNext(const FontGlyphTable *table, const FontGlyph *after, uint16_t *code);

// Lane 0 is the position reached; lanes 1-4 the right edges reached in the
// four bands of the cell, top quarter first.
struct FontSpacing {
    uint32_t lane[5];
};
void FontSpacingFill(FontSpacing *lanes, uint32_t value);
void FontSpacingClear(FontSpacing *lanes);
uint32_t FontSpacingAdvance(FontSpacing *lanes, uint32_t a);
uint32_t FontSpacingPlace(FontSpacing *lanes, const FontGlyphProfile *profile, uint32_t gap, bool force);
uint32_t FontSpacingAppend(FontSpacing *lanes, const FontGlyphProfile *profile, uint32_t a);

// Adds every span of the streams from first to end; false (counts as far as
// they got) when a stream is broken or runs past end.
bool FontHistogram(uint32_t counts[256], const uint8_t *first, const uint8_t *end);
uint32_t FontHistogramMode(const uint32_t counts[256], uint32_t first, uint32_t last);
uint32_t FontHistogramPercentile(const uint32_t counts[256], uint32_t first, uint32_t last, uint32_t percent);

// The built-in font: one glyph per code from firstCode on.
void FontGetBuiltinData(uint32_t *firstCode, const uint8_t **data, uint32_t *bytes, FontDims *cellDims);

// Writes one glyph's stream: two-tone when every pixel is 0 or 255, else
// shaded with each pixel at the nearest intensity. pixels: width x height,
// row by row from the top; width and height 1..128, top below 128.
void FontRleEncode(const uint8_t *pixels, uint32_t width, uint32_t height, uint32_t top, TArray<uint8_t> *out);
