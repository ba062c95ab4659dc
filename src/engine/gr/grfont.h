// Bitmap fonts made of glyph ranges: blocks of consecutive characters whose
// compressed glyphs come from memory (the built-in font) or from a glyph
// range file loaded on first use and dropped after five minutes unused.
// Fonts measure text and build text models: textured quads on glyph sheets
// shared by every font of the process. Main thread only.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/gr/grmodel.h"

HANDLE_DECLARE(HGrFont);

struct GrFontMetrics {
    uint32_t maxGlyphWidth;
    uint32_t lineHeight;
};

// Text flags of measuring and text models; other bits reach the band
// converters as effects.
inline constexpr uint32_t GR_FONT_BOLD = 0x1;
inline constexpr uint32_t GR_FONT_HOTKEYS = 0x2;  // '_' marks the next character, "__" draws one '_'
inline constexpr uint32_t GR_FONT_STRIKEOUT = 0x80;
inline constexpr uint32_t GR_FONT_UNDERLINE = 0x100;

// Range states.
inline constexpr int32_t GR_FONT_RANGE_LOADED = 0;
inline constexpr int32_t GR_FONT_RANGE_FAILED = 1;
inline constexpr int32_t GR_FONT_RANGE_REGISTERED = 2;
inline constexpr int32_t GR_FONT_RANGE_BUILTIN = 3;
inline constexpr int32_t GR_FONT_RANGE_DROPPED = 4;

// Ranges unused this long are dropped by GrFontEvictRanges.
inline constexpr uint32_t GR_FONT_EVICT_MS = 300000;

// autoLevels: the coverage levels come from the glyph data.
HGrFont GrFontCreate(bool autoLevels, GrFontMetrics metrics);
HGrFont GrFontCreateDefault();
HGrFont GrFontDuplicate(HGrFont font);
void GrFontClose(HGrFont font);
// A glyph range file of the characters firstChar..termChar-1, loaded on
// first use. A file that cannot be read or whose glyphs do not fit the range
// logs once; its characters then draw from the built-in font.
void GrFontAddRange(HGrFont font, uint16_t firstChar, uint16_t termChar, const char16_t *fileName);
GrFontMetrics GrFontGetMetrics(HGrFont font);
// Width of text drawn height units per line, and how many characters fit in
// maxWidth; at least one output must be asked for.
void GrFontMeasure(HGrFont font, const char16_t *text, uint32_t charCount, float maxWidth, float height,
                   uint32_t flags, uint32_t *chars, float *width);
void GrFontEvictRanges();
void GrFontEndFrame();
// A text model: lower left corner at pos {x, y, z}, height units tall, only
// the part inside clip {left, bottom, right, top} rasterised. The handle
// holds the model's only reference.
HGrModel GrFontBuildModel(HGrFont font, const char16_t *text, uint32_t charCount, float height, const float pos[3],
                          const float clip[4], const uint32_t *argb, uint32_t flags);
// The glyph colour cache's end of frame (all: when the last device goes).
void GrRasterCacheTrim(bool all);

// Inspection for tests and the frame layer.
int32_t GrFontGetRangeState(HGrFont font, uint32_t range);
void GrFontGetLevels(HGrFont font, uint8_t levels[4]);
uint32_t GrFontGetSheetCount();
// Replaces the millisecond clock of the frame time stamp (null: the real one).
void GrFontSetClock(uint32_t (*clock)());
