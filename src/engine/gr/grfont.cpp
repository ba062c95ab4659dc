/*
 * Keeps fonts as lists of character ranges, loads a range's glyph file when one of its characters
 * is first looked up, and measures or places text. In IGrFontWalk a lookup may load a range and
 * mark the font dirty, and Recompute then renews the levels and profiles before the glyph is
 * placed. GrFontEndFrame sets the time that lookups stamp on ranges; GrFontEvictRanges drops
 * loaded ranges whose stamp is too old, and the next lookup loads them again. The texture sheets
 * and the fallback glyphs are shared by all fonts.
 */
#include "engine/gr/grfont.h"

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/fnt/fntraster.h"
#include "engine/gr/grfontint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::vector<CGrFont *> s_fonts;
std::vector<CIGrTextureSheet *> s_sheets;
// One reference per live font; the last font to go releases the shared sheets.
uint32_t s_sheetRefs = 0;
uint32_t s_frameTime = 0;
uint32_t (*s_clock)() = TimeGetMs;

// The built-in glyphs a font falls back to for a range that failed to load.
GrFontRange *s_fallback = nullptr;

// The last span is U+00C0 to U+017F, accented Latin letters; it also takes in the signs at 215 and
// 247.
bool IsLetter(uint32_t ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 192 && ch <= 383);
}

// Decodes glyph records one after the other from firstChar; false when a
// record is broken or the records run past the range.
bool DecodeRecords(GrFontRange *range, uint32_t owner, uint32_t termLimit) {
    FontGlyphTableInit(&range->table);
    FontGlyphTableSetSize(&range->table, termLimit - range->firstChar + 1);
    FontBytes bytes{range->data.Ptr(), range->data.Count()};
    uint32_t index = 0;
    uint32_t ch = range->firstChar;
    while (index < bytes.size) {
        // A range from 0x41 to 0x44 has room for three records; a fourth would start at 0x44 and
        // fails.
        if (ch >= termLimit)
            return false;
        FontGlyph g{};
        uint32_t size = FontGlyphSetData(&g, bytes, index, owner);
        if (!size)
            return false;
        FontGlyphInsert(&range->table, uint16_t(ch), g);
        index += size;
        ++ch;
    }
    // Built-in data starts with termChar equal to firstChar and gets its end here: first character
    // 32 and 95 records give 127. A file with fewer records than its range keeps the registered
    // end.
    range->termChar = std::max<uint32_t>(range->termChar, ch);
    return true;
}

void ComputeProfiles(GrFontRange *range, FontDims cell, uint32_t threshold) {
    FontBytes bytes{range->data.Ptr(), range->data.Count()};
    uint16_t code;
    for (const FontGlyph *g = FontGlyphNext(&range->table, nullptr, &code); g;
         g = FontGlyphNext(&range->table, g, &code))
        FontGlyphComputeProfile(const_cast<FontGlyph *>(g), bytes, cell, threshold, IsLetter(code));
}

GrFontRange *Fallback() {
    // Built at the first lookup in a failed range and then kept. It is in no font's list, so
    // Recompute never reaches it and its profiles are computed here.
    if (!s_fallback) {
        uint32_t first, bytes;
        const uint8_t *data;
        FontDims cell;
        FontGetBuiltinData(&first, &data, &bytes, &cell);
        s_fallback = new GrFontRange;
        s_fallback->state = GR_FONT_RANGE_BUILTIN;
        s_fallback->firstChar = uint16_t(first);
        s_fallback->termChar = first;
        ArrayAddRangeRaw(&s_fallback->data, 1, data, bytes);
        DecodeRecords(s_fallback, 0, 0x10000);
        ComputeProfiles(s_fallback, cell, 127);
    }
    return s_fallback;
}

// The name, limits and state stay, so the range can be loaded again. Glyph pointers found in it
// earlier are no longer valid.
void FreeRangeData(GrFontRange *range) {
    FontGlyphTableFree(&range->table);
    range->data.ResizeExact(0, 0);
}

void LoadRange(CGrFont *font, GrFontRange *range) {
    uint32_t owner = uint32_t(std::find(font->m_ranges.begin(), font->m_ranges.end(), range) - font->m_ranges.begin());
    uint32_t error = 0;
    HFile file = range->fileName.empty() ? nullptr : FileOpen(range->fileName.c_str(), FILE_OPEN_READ, &error);
    bool ok = false;
    if (file) {
        uint32_t bytes = 0;
        const void *data = FileLock(file, &bytes);
        if (data) {
            range->data.ResizeExact(0, 0);
            ArrayAddRangeRaw(&range->data, 1, data, bytes);
            FileUnlock(file, data);
            // Untrusted data: a record that is broken or beyond the range
            // fails the whole range rather than the process.
            ok = DecodeRecords(range, owner, range->termChar);
        }
        FileClose(file);
    }
    if (!ok) {
        // Glyphs decoded before the bad record go too. MakeUsable does not load a failed range
        // again.
        FreeRangeData(range);
        LogMsgA(2, "Failed to load font range 0x%x - 0x%x", range->firstChar, range->termChar);
        range->state = GR_FONT_RANGE_FAILED;
        return;
    }
    font->m_dirty = 1;
    range->state = GR_FONT_RANGE_LOADED;
}

void MakeUsable(CGrFont *font, GrFontRange *range) {
    if (range->state == GR_FONT_RANGE_REGISTERED || range->state == GR_FONT_RANGE_DROPPED)
        LoadRange(font, range);
    range->lastUse = s_frameTime;
}

bool Contains(const GrFontRange *range, uint32_t ch) {
    return range->firstChar <= ch && ch < range->termChar;
}

const FontGlyph *Find(GrFontRange *range, uint32_t ch, FontBytes *bytes) {
    if (range->state == GR_FONT_RANGE_FAILED) {
        GrFontRange *builtin = Fallback();
        *bytes = {builtin->data.Ptr(), builtin->data.Count()};
        return FontGlyphFind(&builtin->table, uint16_t(ch));
    }
    *bytes = {range->data.Ptr(), range->data.Count()};
    return FontGlyphFind(&range->table, uint16_t(ch));
}

const FontGlyph *Lookup(CGrFont *font, uint32_t ch, FontBytes *bytes) {
    if (ch == ' ')
        return nullptr;
    if (font->m_current && Contains(font->m_current, ch)) {
        MakeUsable(font, font->m_current);
        return Find(font->m_current, ch, bytes);
    }
    if (font->m_previous && Contains(font->m_previous, ch)) {
        MakeUsable(font, font->m_previous);
        std::swap(font->m_current, font->m_previous);
        return Find(font->m_current, ch, bytes);
    }
    // Where ranges overlap, the first one added wins, unless a cached range holds the character
    // too.
    for (GrFontRange *range : font->m_ranges) {
        if (!Contains(range, ch))
            continue;
        font->m_previous = font->m_current;
        font->m_current = range;
        MakeUsable(font, range);
        return Find(range, ch, bytes);
    }
    return nullptr;
}

void Recompute(CGrFont *font) {
    ASSERTMSG(font->m_dirty, "m_dirty");
    font->m_dirty = 0;
    uint8_t &black = font->m_levels[0], &low = font->m_levels[1], &peak = font->m_levels[2],
            &high = font->m_levels[3];
    uint32_t autoFlags = font->m_autoFlags;
    if (autoFlags & 0xF) {
        // Measured levels start at the far end so that the loop can fold in one range after
        // another: modes of 200 and 180 bring peak from 255 to 200 and then to 180.
        if (autoFlags & 0x4)
            peak = 255;
        if (autoFlags & 0x2)
            low = 0;
        if (autoFlags & 0x8)
            high = 0;
        for (GrFontRange *range : font->m_ranges) {
            if (range->state != GR_FONT_RANGE_LOADED && range->state != GR_FONT_RANGE_BUILTIN)
                continue;
            uint32_t counts[256];
            FontHistogram(counts, range->data.Ptr(), range->data.Term());
            // Peak comes first because the searches for low and high stop on either side of it:
            // with peak 180 they cover 1 to 179 and 181 to 255. With peak at 1 or 255 the span on
            // that side is the one level itself.
            if (autoFlags & 0x4) {
                uint32_t from = FontHistogramPercentile(counts, 1, 254, 50);
                peak = uint8_t(std::min<uint32_t>(peak, FontHistogramMode(counts, from, 254)));
            }
            if (autoFlags & 0x1)
                black = 0;
            if (autoFlags & 0x2)
                low = uint8_t(std::max<uint32_t>(low, FontHistogramPercentile(counts, 1, peak > 1 ? peak - 1 : peak, 90)));
            if (autoFlags & 0x8)
                high = uint8_t(
                    std::max<uint32_t>(high, FontHistogramPercentile(counts, peak < 255 ? peak + 1 : peak, 255, 95)));
        }
    }
    // Taken before low is raised: black 40 and low 10 give 25, and only then does low become 40.
    // The raising keeps low from lying under black and high from lying under peak.
    font->m_midLevel = uint8_t((low + black) / 2);
    low = std::max(black, low);
    high = std::max(peak, high);
    for (GrFontRange *range : font->m_ranges)
        if (range->state == GR_FONT_RANGE_LOADED || range->state == GR_FONT_RANGE_BUILTIN)
            ComputeProfiles(range, {font->m_maxGlyphWidth, font->m_lineHeight}, font->m_midLevel);
    // Both divisions round up: a line height of 25 gives a spacing of 2 and a space of 7, where 24
    // gives 1 and 6.
    if (autoFlags & 0x10)
        font->m_spacing = int32_t((font->m_lineHeight + 23) / 24);
    if (autoFlags & 0x20)
        font->m_spaceWidth = int32_t((font->m_lineHeight + 3) / 4);
}

CGrFont *NewFont(uint32_t autoFlags, GrFontMetrics metrics) {
    auto *font = new CGrFont;
    font->m_maxGlyphWidth = metrics.maxGlyphWidth;
    font->m_lineHeight = metrics.lineHeight;
    font->m_autoFlags = autoFlags;
    s_fonts.push_back(font);
    ++s_sheetRefs;
    return font;
}

HGrFont MakeHandle(CGrFont *font) {
    ASSERT(PropIsInteractive());
    return HandleFromRec<HGrFont>(HandleCreate(font, "HGrFont", HANDLE_KEY_GRFONT, nullptr, nullptr));
}

}  // namespace

CGrFont::~CGrFont() {
    FontColorRampAge(true);
    if (s_sheetRefs && !--s_sheetRefs) {
        for (CIGrTextureSheet *sheet : s_sheets)
            IGrTextureSheetRelease(sheet);
        s_sheets.clear();
    }
    s_fonts.erase(std::remove(s_fonts.begin(), s_fonts.end(), this), s_fonts.end());
    for (GrFontRange *range : m_ranges) {
        FreeRangeData(range);
        delete range;
    }
}

CGrFont *IGrFontFromHandle(HGrFont font) {
    return HandleGetObjectT<CGrFont>(font, HANDLE_KEY_GRFONT);
}

std::vector<CIGrTextureSheet *> &IGrFontSheets() {
    return s_sheets;
}

HGrFont GrFontCreate(bool autoLevels, GrFontMetrics metrics) {
    // The low four bits ask for measured levels, the bits 0x30 for spacing and space width worked
    // out from the line height.
    CGrFont *font = NewFont(autoLevels ? 0x3F : 0x30, metrics);
    return MakeHandle(font);
}

HGrFont GrFontCreateDefault() {
    uint32_t first, bytes;
    const uint8_t *data;
    FontDims cell;
    FontGetBuiltinData(&first, &data, &bytes, &cell);
    CGrFont *font = NewFont(0x30, {cell.x, cell.y});
    auto *range = new GrFontRange;
    range->state = GR_FONT_RANGE_BUILTIN;
    range->firstChar = uint16_t(first);
    range->termChar = first;
    ArrayAddRangeRaw(&range->data, 1, data, bytes);
    font->m_ranges.push_back(range);
    ASSERTMSG(DecodeRecords(range, 0, 0x10000), "index <= sourceBytes");
    // A built-in range skips LoadRange, which would otherwise mark the font, so its profiles
    // depend on this.
    font->m_dirty = 1;
    return MakeHandle(font);
}

HGrFont GrFontDuplicate(HGrFont font) {
    return HandleFromRec<HGrFont>(HandleDuplicate(HandleToRec(font)));
}

void GrFontClose(HGrFont font) {
    HandleCloseSafe(HandleToRec(font));
}

// Opens no file; that waits for the first lookup. termChar is one past the last character, so 0x20
// to 0x7F ends with 0x7E. A refused range stays in the list and keeps its number.
void GrFontAddRange(HGrFont fontHandle, uint16_t firstChar, uint16_t termChar, const char16_t *fileName) {
    CGrFont *font = IGrFontFromHandle(fontHandle);
    ASSERTMSG(font, "fontPtr");
    auto *range = new GrFontRange;
    range->firstChar = firstChar;
    range->termChar = termChar;
    range->fileName = fileName ? fileName : u"";
    if (!firstChar || termChar <= firstChar) {
        LogMsgA(2, "Failed to load font range 0x%x - 0x%x", firstChar, termChar);
        range->state = GR_FONT_RANGE_FAILED;
    }
    font->m_ranges.push_back(range);
    font->m_current = nullptr;
    font->m_previous = nullptr;
}

GrFontMetrics GrFontGetMetrics(HGrFont fontHandle) {
    CGrFont *font = IGrFontFromHandle(fontHandle);
    if (!font)
        return {0, 0};
    return {font->m_maxGlyphWidth, font->m_lineHeight};
}

void IGrFontPrepare(CGrFont *font, const char16_t *, uint32_t) {
    if (font->m_dirty)
        Recompute(font);
}

// Returns the width in the font's own pixels and puts in chars the number of text units used up,
// hotkey markers included. Without proc it only measures. A character is taken when its right edge
// is at most limit.
uint32_t IGrFontWalk(CGrFont *font, const char16_t *text, uint32_t charCount, uint64_t limit, uint32_t flags,
                     uint32_t *chars, GrFontPlaceProc proc, void *context) {
    uint32_t bold = flags & GR_FONT_BOLD ? 1 : 0;
    uint32_t spacing = uint32_t(std::max(0, font->m_spacing)) + bold;
    uint32_t spaceWidth = uint32_t(std::max(0, font->m_spaceWidth));
    FontSpacing pen;
    FontSpacingClear(&pen);
    uint32_t prevClass = 1;
    uint32_t width = 0, count = 0;
    bool marker = false;
    for (uint32_t i = 0; i < charCount && text[i]; ++i) {
        char16_t ch = text[i];
        // The marker takes no width and underlines the next character, so "a_b" counts 3 and
        // places 2. In a doubled underscore the second one is placed, itself underlined.
        if ((flags & GR_FONT_HOTKEYS) && ch == u'_' && !marker) {
            marker = true;
            ++count;
            continue;
        }
        bool underline = marker;
        marker = false;
        FontBytes bytes{};
        const FontGlyph *glyph = Lookup(font, ch, &bytes);
        // A range loaded just now gets its profiles before its first glyph
        // is placed.
        if (font->m_dirty)
            Recompute(font);
        FontSpacing before = pen;
        uint32_t x, next;
        if (glyph) {
            uint32_t cls = glyph->profile.valid;
            // A glyph without a valid profile adds only the bold pixel after it, so a valid one
            // that follows puts the full spacing in front of itself instead.
            x = FontSpacingPlace(&pen, &glyph->profile, cls && !prevClass ? spacing : 0, false);
            next = FontSpacingAppend(&pen, &glyph->profile, cls ? spacing : bold);
            prevClass = cls;
        } else {
            x = FontSpacingAdvance(&pen, spaceWidth);
            next = x + spaceWidth;
            prevClass = 1;
        }
        if (next > limit) {
            pen = before;
            break;
        }
        width = next;
        ++count;
        // Width and count are already updated, so the character at which proc stops is included.
        if (proc && !proc(context, {glyph, bytes, x, next, underline}))
            break;
    }
    if (chars)
        *chars = count;
    return width;
}

void GrFontMeasure(HGrFont fontHandle, const char16_t *text, uint32_t charCount, float maxWidth, float height,
                   uint32_t flags, uint32_t *chars, float *width) {
    CGrFont *font = IGrFontFromHandle(fontHandle);
    ASSERTMSG(font, "fontPtr");
    ASSERTMSG(text, "text");
    ASSERTMSG(height > 0, "height > 0");
    ASSERTMSG(chars || width, "chars || width");
    IGrFontPrepare(font, text, charCount);
    // Converts to font pixels and rounds: line height 24, width 10 and height 12 give 246 / 12 =
    // 20.5, so the limit is 20. Results from 2^32 up become no limit and negative ones 0, which
    // also keeps the cast in range.
    double limitF = (double(font->m_lineHeight) * maxWidth + height / 2) / height;
    uint64_t limit = limitF >= 4294967296.0 ? UINT64_MAX : limitF <= 0 ? 0 : uint64_t(limitF);
    uint32_t pixels = IGrFontWalk(font, text, charCount, limit, flags, chars, nullptr, nullptr);
    if (width)
        *width = font->m_lineHeight ? float(pixels) * height / float(font->m_lineHeight) : 0.0f;
}

void GrFontEvictRanges() {
    for (CGrFont *font : s_fonts) {
        for (GrFontRange *range : font->m_ranges) {
            // The signed difference survives a wrap of the millisecond clock: a stamp of
            // 0xFFFFFF00 and a time of 0x100 are 512 ms apart. Only loaded ranges go, because
            // built-in ones have no file to come back from.
            if (range->state == GR_FONT_RANGE_LOADED && int32_t(s_frameTime - range->lastUse) > int32_t(GR_FONT_EVICT_MS)) {
                FreeRangeData(range);
                range->state = GR_FONT_RANGE_DROPPED;
            }
        }
    }
}

void GrFontEndFrame() {
    GrPerfAdd(GR_COUNTER_GLYPH_SHEETS, uint32_t(s_sheets.size()));
    s_frameTime = s_clock();
}

void GrRasterCacheTrim(bool all) {
    FontColorRampAge(all);
}

int32_t GrFontGetRangeState(HGrFont fontHandle, uint32_t range) {
    CGrFont *font = IGrFontFromHandle(fontHandle);
    ASSERT(font && range < font->m_ranges.size());
    return font->m_ranges[range]->state;
}

void GrFontGetLevels(HGrFont fontHandle, uint8_t levels[4]) {
    CGrFont *font = IGrFontFromHandle(fontHandle);
    ASSERT(font);
    if (font->m_dirty)
        Recompute(font);
    std::memcpy(levels, font->m_levels, 4);
}

uint32_t GrFontGetSheetCount() {
    return uint32_t(s_sheets.size());
}

void GrFontSetClock(uint32_t (*clock)()) {
    // The new clock is first read at the next GrFontEndFrame; null brings back the default.
    s_clock = clock ? clock : TimeGetMs;
}
