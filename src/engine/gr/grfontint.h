// Inside the fonts: the font record, its glyph ranges and the pen that places
// glyphs, shared by measuring and the text-model builder.
#pragma once
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/grfont.h"

#include <string>
#include <vector>

struct GrFontRange {
    int32_t state = GR_FONT_RANGE_REGISTERED;
    std::u16string fileName;
    uint16_t firstChar = 0;
    uint32_t lastUse = 0;
    uint32_t termChar = 0;
    TArray<uint8_t> data;
    FontGlyphTable table;
};

class CGrFont : public CHandleObject {
public:
    ~CGrFont() override;
    uint32_t m_dirty = 1;
    GrFontRange *m_current = nullptr;
    GrFontRange *m_previous = nullptr;
    uint32_t m_maxGlyphWidth = 0;
    uint32_t m_lineHeight = 0;
    uint32_t m_autoFlags = 0;
    uint8_t m_levels[4] = {0, 255, 255, 255};  // black, low, peak, high
    int32_t m_spacing = 0;
    int32_t m_spaceWidth = 0;
    uint8_t m_midLevel = 0;
    std::vector<GrFontRange *> m_ranges;
};

// One character as the pen placed it.
struct GrFontPlaced {
    const FontGlyph *glyph;  // null: a blank advance
    FontBytes bytes;         // the glyph's font data
    uint32_t x;              // left column of the glyph
    uint32_t right;          // pen result after the character
    bool underline;          // marked by a hot-key underscore
};
// Returns false to stop.
using GrFontPlaceProc = bool (*)(void *context, const GrFontPlaced &placed);

CGrFont *IGrFontFromHandle(HGrFont font);
// Recomputes levels and spacings when they changed (the walk does it again
// whenever it loads a range).
void IGrFontPrepare(CGrFont *font, const char16_t *text, uint32_t charCount);
// Walks the text with the pen; each character that fits the pixel limit is
// handed to proc. Returns the width and the characters that fit.
uint32_t IGrFontWalk(CGrFont *font, const char16_t *text, uint32_t charCount, uint64_t limit, uint32_t flags,
                     uint32_t *chars, GrFontPlaceProc proc, void *context);
// The shared glyph sheets.
struct CIGrTextureSheet;
std::vector<CIGrTextureSheet *> &IGrFontSheets();
