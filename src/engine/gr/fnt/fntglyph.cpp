/*
 * Reads and writes glyph pictures stored as runs of four-bit units, and builds on that to measure,
 * draw, look up and space glyphs. Decoding starts with FontRleBegin, which reads the header and
 * loads the first span; after that pixels leave through Take, which loads the next span as soon as
 * one is used up. So while m_remaining is not 0, m_spanCount is not 0 either. Bad data sets m_bad,
 * which can happen as late as the last span. FontRleEncode writes the format that this reader
 * takes.
 */
#include "engine/gr/fnt/fntglyph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

const uint8_t FONT_RLE_INTENSITY[FONT_RLE_LEVELS] = {0,   102, 121, 141, 151, 165, 175, 189,
                                                     198, 206, 214, 222, 231, 239, 247, 255};

namespace {

// A read past the data answers 0 and marks the stream bad: every loop that
// reads still ends, since a run nibble of 0 covers one pixel.
uint32_t Nibble(FontRleReader *r) {
    if (r->m_byte >= r->m_end) {
        r->m_bad = true;
        return 0;
    }
    uint32_t n;
    // The low half of a byte comes first: 0x3A gives 10, then 3. m_byte moves on only after the
    // high half.
    if (r->m_half) {
        n = *r->m_byte >> 4;
        ++r->m_byte;
        r->m_half = 0;
    } else {
        n = *r->m_byte & 0xF;
        r->m_half = 1;
    }
    return n;
}

// Values below 8 take one nibble. Otherwise bit 3 marks a second nibble that holds the upper bits:
// 20 is stored as 12, 2 and read as 4 | 2 << 3. The largest value is 127.
uint32_t Number(FontRleReader *r) {
    uint32_t n = Nibble(r);
    if (n < 8)
        return n;
    return (n & 7) | (Nibble(r) << 3);
}

// The first nibble counts from 1, and each 15 says that another nibble is to be added: 15, 15, 3
// is 16 + 15 + 3 = 34 pixels.
uint32_t RunLength(FontRleReader *r) {
    uint32_t n = Nibble(r);
    uint32_t length = n + 1;
    if (n == 15) {
        do {
            n = Nibble(r);
            length += n;
        } while (n == 15);
    }
    return length;
}

void ReadSpan(FontRleReader *r, bool first) {
    // At the end of the glyph nothing more is read, so m_byte stays where this glyph's data stops
    // and FontRleEnd can rely on it.
    if (!r->m_remaining) {
        r->m_spanCount = 0;
        return;
    }
    uint32_t length;
    // In type 1 each span names its level, and only levels 0 and 15 are followed by a run length;
    // the others cover one pixel. In the two-tone types the type itself gives the first value, 255
    // for 15 and 0 for 0, and each further span flips it.
    if (r->m_rleType == 1) {
        uint32_t k = Nibble(r);
        r->m_spanValue = FONT_RLE_INTENSITY[k];
        length = (k == 0 || k == 15) ? RunLength(r) : 1;
    } else {
        r->m_spanValue = first ? (r->m_rleType == 15 ? 255 : 0) : (r->m_spanValue ^ 255);
        length = RunLength(r);
    }
    // A span past the glyph's pixels is a broken stream; the reader stops at
    // the glyph's end all the same.
    if (length > r->m_remaining) {
        r->m_bad = true;
        length = r->m_remaining;
    }
    r->m_spanCount = length;
}

// Up to max pixels of the current span.
uint32_t Take(FontRleReader *r, uint32_t max, uint32_t *value) {
    uint32_t take = std::min(max, r->m_spanCount);
    *value = r->m_spanValue;
    r->m_spanCount -= take;
    // m_remaining has to be lowered before ReadSpan, which checks the next span's length against
    // it.
    r->m_remaining -= take;
    if (!r->m_spanCount)
        ReadSpan(r, false);
    return take;
}

}  // namespace

// Width and height are stored less one, so they range from 1 to 128 and a glyph has at least one
// pixel. After a bad header m_remaining is 0, and the reading functions then report the end at
// once.
bool FontRleBegin(FontRleReader *reader, const uint8_t *stream, const uint8_t *end) {
    *reader = FontRleReader();
    reader->m_byte = stream;
    reader->m_end = end;
    reader->m_top = Number(reader);
    reader->m_width = Number(reader) + 1;
    reader->m_height = Number(reader) + 1;
    reader->m_rleType = Nibble(reader);
    if (reader->m_rleType != 0 && reader->m_rleType != 15 && reader->m_rleType != 1)
        reader->m_bad = true;
    if (reader->m_bad) {
        reader->m_remaining = 0;
        return false;
    }
    reader->m_remaining = reader->m_width * reader->m_height;
    ReadSpan(reader, true);
    return !reader->m_bad;
}

int FontRleNextPixel(FontRleReader *reader, uint32_t *value) {
    if (!reader->m_remaining)
        return 0;
    ASSERT(reader->m_spanCount);
    Take(reader, 1, value);
    return 1;
}

int FontRleNextSpan(FontRleReader *reader, uint32_t *value, uint32_t *length) {
    if (!reader->m_remaining)
        return 0;
    ASSERT(reader->m_spanCount);
    ASSERT(reader->m_remaining >= reader->m_spanCount);
    *length = Take(reader, reader->m_spanCount, value);
    return 1;
}

// A count of 0xFFFFFFFF means skip to the end: it is not lowered, so the loop ends by running out
// of pixels and the result is 0. Any other count gives 1 if that many pixels were there.
int FontRleSkip(FontRleReader *reader, uint32_t count) {
    uint32_t value;
    while (count) {
        if (!reader->m_remaining)
            return 0;
        ASSERT(reader->m_spanCount);
        uint32_t took = Take(reader, count, &value);
        if (count != 0xFFFFFFFF)
            count -= took;
    }
    return 1;
}

// A half-used byte counts as used, because the next glyph starts on a whole byte.
const uint8_t *FontRleEnd(const FontRleReader *reader) {
    return reader->m_byte + (reader->m_half ? 1 : 0);
}

// ------------------------------------------------------------------ glyphs

void FontGlyphDims(const FontGlyph *entry, FontBytes font, FontDims *dims) {
    FontRleReader r;
    if (entry->offset >= font.size || !FontRleBegin(&r, font.data + entry->offset, font.data + font.size)) {
        *dims = {0, 0};
        return;
    }
    *dims = {r.m_width, r.m_height};
}

// Returns the number of bytes the glyph takes, or 0 if its stream is unusable; offset and owner
// are stored in both cases. The whole glyph is decoded because its length is not written anywhere
// and an error may show up only in the last span.
uint32_t FontGlyphSetData(FontGlyph *entry, FontBytes font, uint32_t offset, uint32_t owner) {
    entry->offset = offset;
    entry->owner = owner;
    if (offset >= font.size)
        return 0;
    FontRleReader r;
    const uint8_t *start = font.data + offset;
    if (!FontRleBegin(&r, start, font.data + font.size))
        return 0;
    FontRleSkip(&r, 0xFFFFFFFF);
    if (r.m_bad)
        return 0;
    return uint32_t(FontRleEnd(&r) - start);
}

void FontGlyphBlit(const FontGlyph *entry, uint8_t *dest, FontBytes font, uint32_t destPitch, FontWindow window) {
    FontRleReader r;
    if (entry->offset >= font.size || !FontRleBegin(&r, font.data + entry->offset, font.data + font.size))
        return;
    // Rows are counted in the cell, where the glyph begins at m_top; dest stands for the window's
    // corner (x0, y0). With top 3, height 10 and a window from 5 to 20, rows 5 to 12 are drawn.
    // The outer max turns a window that misses the glyph into an empty range instead of a negative
    // one.
    uint32_t rowBegin = std::max(r.m_top, window.y0);
    uint32_t rowEnd = std::max(rowBegin, std::min(window.y1, r.m_top + r.m_height));
    uint32_t colBegin = window.x0;
    uint32_t colEnd = std::max(colBegin, std::min(window.x1, r.m_width));
    if (rowBegin == rowEnd || colBegin == colEnd)
        return;
    if (!FontRleSkip(&r, (rowBegin - r.m_top) * r.m_width + colBegin))
        return;
    uint8_t *row = dest + size_t(rowBegin - window.y0) * destPitch;
    for (uint32_t y = rowBegin; y < rowEnd; ++y, row += destPitch) {
        uint32_t x = 0;
        uint32_t count = colEnd - colBegin;
        while (x < count) {
            if (!r.m_remaining)
                return;
            uint32_t value;
            uint32_t took = Take(&r, count - x, &value);
            if (value) {
                // Taking the larger value keeps ink that is already there where glyphs overlap.
                for (uint32_t i = 0; i < took; ++i)
                    row[x + i] = uint8_t(std::max<uint32_t>(row[x + i], value));
            }
            x += took;
        }
        // Goes from the right edge of this row to the left edge of the next: with width 10 and
        // columns 2 to 6, 3 + 2 pixels are skipped. After the last row there is nothing to skip
        // to.
        if (y + 1 < rowEnd && !FontRleSkip(&r, r.m_width - colEnd + colBegin))
            return;
    }
}

// Finds the leftmost and rightmost ink in each of four equal bands of the cell. The reader must be
// fresh from FontRleBegin, as pixels are taken from the first row on. A band without ink keeps
// first -1 and width 0.
void FontProfileCompute(FontGlyphProfile *profile, FontRleReader *reader, uint32_t top, uint32_t bottom,
                        uint32_t threshold) {
    int32_t last[4];
    for (int k = 0; k < 4; ++k) {
        profile->first[k] = -1;
        profile->width[k] = 0;
        last[k] = -1;
    }
    uint32_t rows = top + reader->m_height + bottom;
    uint32_t width = reader->m_width;
    for (uint32_t y = 0; y < reader->m_height; ++y) {
        // With 16 rows in all and top 2, glyph row 2 falls into band 4 * 4 / 16 = 1. top + y is
        // below rows, so k stays at 3 or less.
        uint32_t k = 4 * (top + y) / rows;
        uint32_t x = 0;
        while (x < width && reader->m_remaining) {
            uint32_t value;
            // The limit width - x stops a span at the row's end, so x stays a column of this row
            // even when a run goes on into the next.
            uint32_t took = Take(reader, width - x, &value);
            if (value >= threshold) {
                if (profile->first[k] < 0 || int32_t(x) < profile->first[k])
                    profile->first[k] = int32_t(x);
                last[k] = std::max(last[k], int32_t(x + took - 1));
            }
            x += took;
        }
    }
    for (int k = 0; k < 4; ++k)
        if (profile->first[k] >= 0)
            profile->width[k] = uint32_t(last[k] - profile->first[k] + 1);
    profile->valid = 1;
}

void FontGlyphComputeProfile(FontGlyph *entry, FontBytes font, FontDims cellDims, uint32_t threshold, bool shaped) {
    FontRleReader r;
    if (entry->offset >= font.size || !FontRleBegin(&r, font.data + entry->offset, font.data + font.size)) {
        std::memset(&entry->profile, 0, sizeof(entry->profile));
        return;
    }
    if (shaped) {
        // A glyph reaching below its cell (untrusted data) has no bottom rows.
        uint32_t used = r.m_height + r.m_top;
        uint32_t bottom = cellDims.y > used ? cellDims.y - used : 0;
        FontProfileCompute(&entry->profile, &r, r.m_top, bottom, threshold);
        return;
    }
    // Without an outline each band spans the full width, and valid = 0 makes the spacing functions
    // treat the glyph as a box.
    for (int k = 0; k < 4; ++k) {
        entry->profile.first[k] = 0;
        entry->profile.width[k] = r.m_width;
    }
    entry->profile.valid = 0;
}

// ------------------------------------------------------------- glyph table

void FontGlyphTableInit(FontGlyphTable *table) {
    table->entries.ResizeExact(0, 0);
    table->entries.SetChunk(4);
    table->mask = 2047;
}

// The size is rounded up to a power of two so that code & mask works as the hash: 1000 gives 1024
// slots and mask 1023. This must come before the first insert, since stored entries were placed
// with the old mask.
void FontGlyphTableSetSize(FontGlyphTable *table, uint32_t slots) {
    uint32_t size = 1;
    while (size < slots)
        size <<= 1;
    table->mask = size - 1;
}

void FontGlyphTableFree(FontGlyphTable *table) {
    table->entries.ResizeExact(0, 0);
}

// The first mask + 1 entries are home slots; colliding entries are appended behind them and linked
// by index. A code of 0 marks an empty slot. Inserting a code again puts the new entry in front,
// so FontGlyphFind returns that one. Pointers from earlier lookups are not to be used after an
// insert, as entries may move.
void FontGlyphInsert(FontGlyphTable *table, uint16_t code, const FontGlyph &entry) {
    ASSERTMSG(code, "ch");
    TArray<FontGlyph> &e = table->entries;
    if (!e.Count()) {
        e.Resize(table->mask + 1, table->mask + 1);
        std::memset(e.Ptr(), 0, sizeof(FontGlyph) * (table->mask + 1));
    }
    uint32_t index = code & table->mask;
    uint32_t next = 0;
    if (e[index].code) {
        // The old home entry moves to the end of the array and the new one links to it. With mask
        // 2047, codes 0x0041 and 0x0841 both belong in slot 0x41. The copy is needed because the
        // array may be reallocated while growing.
        FontGlyph moved = e[index];
        next = ArrayAddRangeRaw(&e, sizeof(FontGlyph), &moved, 1);
    }
    FontGlyph &home = e[index];
    home = entry;
    home.code = code;
    home.next = next;
}

const FontGlyph *FontGlyphFind(const FontGlyphTable *table, uint16_t code) {
    const TArray<FontGlyph> &e = table->entries;
    if (!code || !e.Count())
        return nullptr;
    uint32_t index = code & table->mask;
    for (;;) {
        const FontGlyph &g = e[index];
        if (g.code == code)
            return &g;
        // 0 can end the chain because entry 0 is a home slot and no appended entry gets that
        // index.
        if (!g.next)
            return nullptr;
        index = g.next;
    }
}

// Walks the array in storage order, starting with after = null. after is turned into an index, so
// it must point into the current storage: no inserts during a walk.
const FontGlyph *FontGlyphNext(const FontGlyphTable *table, const FontGlyph *after, uint16_t *code) {
    const TArray<FontGlyph> &e = table->entries;
    uint32_t index = after ? uint32_t(after - e.Ptr()) + 1 : 0;
    for (; index < e.Count(); ++index) {
        if (e.Ptr()[index].code) {
            if (code)
                *code = e.Ptr()[index].code;
            return &e.Ptr()[index];
        }
    }
    return nullptr;
}

// ----------------------------------------------------------------- spacing

void FontSpacingFill(FontSpacing *lanes, uint32_t value) {
    for (uint32_t &l : lanes->lane)
        l = value;
}

void FontSpacingClear(FontSpacing *lanes) {
    FontSpacingFill(lanes, 0);
}

// Returns the rightmost edge so far and puts all lanes a beyond it, so that outlines before this
// point no longer matter.
uint32_t FontSpacingAdvance(FontSpacing *lanes, uint32_t a) {
    uint32_t m = *std::max_element(lanes->lane, lanes->lane + 5);
    FontSpacingFill(lanes, m + a);
    return m;
}

// lane[0] is the pen and lane[1] to lane[4] are the right ink edges of the four bands. This moves
// only the pen; FontSpacingAppend then adds the glyph's own ink to the bands.
uint32_t FontSpacingPlace(FontSpacing *lanes, const FontGlyphProfile *profile, uint32_t gap, bool force) {
    uint32_t *lane = lanes->lane;
    if (!profile->valid && !force) {
        // A box has no outline to fit: it starts past the ink of every band,
        // not just the top one (a comma after an x-height letter would
        // otherwise land on it).
        uint32_t x = *std::max_element(lane, lane + 5) + gap;
        lane[0] = x;
        return x;
    }
    uint32_t extent = 0;
    for (int k = 0; k < 4; ++k) {
        if (!profile->width[k])
            continue;
        uint32_t first = uint32_t(std::max(profile->first[k], 0));
        // The pen position at which the ink just touches the band's edge, held at 0 since the
        // numbers are unsigned.
        uint32_t c = first > lane[k + 1] ? lane[k + 1] : lane[k + 1] - first;
        lane[0] = std::max(lane[0], c);
        extent = std::max(extent, first + profile->width[k]);
    }
    // Limits how far a glyph slides under its neighbour: it may start at most a third of its
    // extent left of any band's edge. With edges 20, 12, 12, 12, firsts 6, 0, 0, 0, extent 9 and
    // gap 1, touching alone gives 14 + 1 = 15, but the limit 20 - 3 moves it to 17.
    uint32_t third = extent / 3;
    uint32_t x = lane[0] + gap;
    for (int j = 1; j <= 4; ++j)
        if (lane[j] >= third)
            x = std::max(x, lane[j] - third);
    lane[0] = x;
    return x;
}

uint32_t FontSpacingAppend(FontSpacing *lanes, const FontGlyphProfile *profile, uint32_t a) {
    uint32_t *lane = lanes->lane;
    lane[0] += a;
    if (profile->valid) {
        uint32_t result = lane[0];
        for (int k = 0; k < 4; ++k) {
            // width is tested before first is used, because first is -1 in a band without ink.
            uint32_t edge = profile->width[k] ? lane[0] + uint32_t(profile->first[k]) + profile->width[k] : lane[0];
            lane[k + 1] = std::max(edge, lane[k + 1] + a);
            result = std::max(result, lane[k + 1]);
        }
        return result;
    }
    uint32_t x = std::max(lane[0] + profile->width[0], *std::max_element(lane + 1, lane + 5) + a);
    for (int k = 1; k <= 4; ++k)
        lane[k] = x;
    return x;
}

// --------------------------------------------------------------- histogram

bool FontHistogram(uint32_t counts[256], const uint8_t *first, const uint8_t *end) {
    std::memset(counts, 0, 256 * sizeof(uint32_t));
    const uint8_t *p = first;
    while (p < end) {
        FontRleReader r;
        if (!FontRleBegin(&r, p, end))
            return false;
        uint32_t value, length;
        while (FontRleNextSpan(&r, &value, &length))
            counts[value] += length;
        if (r.m_bad)
            return false;
        p = FontRleEnd(&r);
    }
    return true;
}

uint32_t FontHistogramMode(const uint32_t counts[256], uint32_t first, uint32_t last) {
    ASSERT(first <= last);
    uint32_t best = first;
    // The strict comparison gives a tie to the lowest value, and first if all counts are 0.
    for (uint32_t v = first; v <= last; ++v)
        if (counts[v] > counts[best])
            best = v;
    return best;
}

uint32_t FontHistogramPercentile(const uint32_t counts[256], uint32_t first, uint32_t last, uint32_t percent) {
    ASSERT(first <= last);
    uint32_t total = 0;
    for (uint32_t v = first; v <= last; ++v)
        total += counts[v];
    if (!total)
        return first;
    // Dividing first avoids overflow: 42949672 * 100 is just below 2^32. Counts 3, 5, 2 at 50
    // percent give target 5; the first value leaves 2, and 5 > 2 picks the second.
    uint32_t target = total >= 42949672 ? percent * (total / 100) : total * percent / 100;
    for (uint32_t v = first; v <= last; ++v) {
        if (counts[v] > target)
            return v;
        target -= counts[v];
    }
    return last;
}

// ------------------------------------------------------------------ writer

namespace {

// The writing side of Nibble, Number and RunLength. half starts false, so a glyph opens a new byte
// even if out already holds others; after an odd number of nibbles the last high half stays 0.
struct NibbleWriter {
    TArray<uint8_t> *out;
    bool half = false;
    void Put(uint32_t n) {
        if (half) {
            *out->Top() |= uint8_t(n << 4);
        } else {
            uint8_t b = uint8_t(n & 0xF);
            ArrayAddRangeRaw(out, 1, &b, 1);
        }
        half = !half;
    }
    void Number(uint32_t v) {
        if (v < 8) {
            Put(v);
        } else {
            Put(8 | (v & 7));
            Put(v >> 3);
        }
    }
    void Run(uint32_t length) {
        uint32_t r = length - 1;
        if (r < 15) {
            Put(r);
            return;
        }
        Put(15);
        r -= 15;
        while (r >= 15) {
            Put(15);
            r -= 15;
        }
        Put(r);
    }
};

// On a tie the lower level wins; 111 is 9 away from 102 and 10 from 121, so it becomes level 1.
uint32_t Nearest(uint8_t v) {
    uint32_t best = 0;
    for (uint32_t k = 1; k < FONT_RLE_LEVELS; ++k)
        if (std::abs(int(FONT_RLE_INTENSITY[k]) - v) < std::abs(int(FONT_RLE_INTENSITY[best]) - v))
            best = k;
    return best;
}

}  // namespace

void FontRleEncode(const uint8_t *pixels, uint32_t width, uint32_t height, uint32_t top, TArray<uint8_t> *out) {
    // The limits follow from Number, whose second nibble has room for values up to 127.
    ASSERT(width >= 1 && width <= 128 && height >= 1 && height <= 128 && top < 128);
    NibbleWriter w{out};
    w.Number(top);
    w.Number(width - 1);
    w.Number(height - 1);
    uint32_t count = width * height;
    // Pure black and white needs no level nibbles and is kept exactly; anything else is rounded to
    // the 16 levels.
    bool twoTone = std::all_of(pixels, pixels + count, [](uint8_t v) { return v == 0 || v == 255; });
    if (twoTone) {
        w.Put(pixels[0] ? 15 : 0);
        for (uint32_t i = 0; i < count;) {
            uint32_t j = i;
            while (j < count && pixels[j] == pixels[i])
                ++j;
            w.Run(j - i);
            i = j;
        }
        return;
    }
    w.Put(1);
    for (uint32_t i = 0; i < count;) {
        uint32_t k = Nearest(pixels[i]);
        if (k != 0 && k != 15) {
            w.Put(k);
            ++i;
            continue;
        }
        uint32_t j = i;
        // Pixels are compared after rounding, so 252 and 255 share one run of level 15. Runs may
        // go on across rows, as the reader counts pixels and not rows.
        while (j < count && Nearest(pixels[j]) == k)
            ++j;
        w.Put(k);
        w.Run(j - i);
        i = j;
    }
}
