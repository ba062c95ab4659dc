/*
 * Builds a table that maps each RGB565 code to a close opaque palette entry without comparing all
 * 256 entries per code. Colour space is cut into 15 x 15 x 15 overlapping cells; opaque entries
 * are first listed in the cells that hold them, then empty cells get one fallback entry, and only
 * then are the codes looked up. All of this shares one Work block, while the finished table
 * belongs to the caller until ImgPalInverseFree.
 */
#include "engine/gr/img/imgpal.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/gr/img/imgprec.h"

namespace {

constexpr uint32_t GRID = 15;
constexpr uint32_t CELLS = GRID * GRID * GRID;
constexpr uint32_t ENTRIES = 256;
constexpr uint32_t NONE = 0xFFFFFFFF;

struct Node {
    uint32_t entry;
    uint32_t next;
};

// Working data of one build, taken from the heap and released before return.
struct Work {
    uint32_t squares[256 * 256];
    uint32_t heads[CELLS];
    // An entry falls in at most two cells per channel, so at most 8 in all, and an empty cell
    // takes one more node; Push relies on this bound and does not check it.
    Node pool[ENTRIES * 8 + CELLS];
    uint32_t used;
};

inline uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t Blue(uint32_t c) { return c & 0xFF; }

// Prepends, so a cell's list runs from the highest entry index to the lowest.
void Push(Work *w, uint32_t cell, uint32_t entry) {
    Node &n = w->pool[w->used];
    n.entry = entry;
    n.next = w->heads[cell];
    w->heads[cell] = w->used++;
}

inline uint32_t Distance(const Work *w, uint32_t c, uint32_t r, uint32_t g, uint32_t b) {
    return w->squares[Red(c) * 256 + r] + w->squares[Green(c) * 256 + g] +
           w->squares[Blue(c) * 256 + b];
}

// Cells whose box (16k .. 16k + 31) holds a channel value.
inline void CellRange(uint32_t u, uint32_t *first, uint32_t *last) {
    *first = u < 16 ? 0 : u / 16 - 1;
    *last = u >= 240 ? GRID - 1 : u / 16;
}

// Picks the cell that has v in the middle half of its box, save near 0 and 255. For v = 40 that is
// 48 / 16 - 1 = 2, box 32 to 63. An entry left out of the box is thus at least 9 away in some
// channel.
inline uint32_t LookupCell(uint32_t v) {
    return ((v + 8) >> 4) - (v > 7) - (v > 247);
}

}  // namespace

uint8_t *ImgPalInverseCreate(const uint32_t *palette) {
    Work *w = (Work *)MemAlloc(sizeof(Work), 0, __FILE__, __LINE__);
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t j = 0; j < 256; ++j)
            w->squares[i * 256 + j] = (i - j) * (i - j);
    for (uint32_t c = 0; c < CELLS; ++c)
        w->heads[c] = NONE;
    w->used = 0;

    bool anyOpaque = false;
    for (uint32_t e = 0; e < ENTRIES; ++e) {
        uint32_t c = palette[e];
        // Entries with alpha below 128 count as transparent and are never offered as a colour
        // match.
        if ((c >> 24) < 128)
            continue;
        anyOpaque = true;
        uint32_t r0, r1, g0, g1, b0, b1;
        CellRange(Red(c), &r0, &r1);
        CellRange(Green(c), &g0, &g1);
        CellRange(Blue(c), &b0, &b1);
        for (uint32_t kr = r0; kr <= r1; ++kr)
            for (uint32_t kg = g0; kg <= g1; ++kg)
                for (uint32_t kb = b0; kb <= b1; ++kb)
                    Push(w, 225 * kr + 15 * kg + kb, e);
    }
    if (anyOpaque) {
        for (uint32_t kr = 0; kr < GRID; ++kr)
            for (uint32_t kg = 0; kg < GRID; ++kg)
                for (uint32_t kb = 0; kb < GRID; ++kb) {
                    uint32_t cell = 225 * kr + 15 * kg + kb;
                    if (w->heads[cell] != NONE)
                        continue;
                    uint32_t best = NONE, bestEntry = 0;
                    for (uint32_t e = 0; e < ENTRIES; ++e) {
                        if ((palette[e] >> 24) < 128)
                            continue;
                        // Measured from the middle of the box, 16k + 16.
                        uint32_t d = Distance(w, palette[e], 16 * kr + 16, 16 * kg + 16,
                                              16 * kb + 16);
                        if (d <= best) {
                            best = d;
                            bestEntry = e;
                        }
                    }
                    Push(w, cell, bestEntry);
                }
    }

    uint8_t *inverse = (uint8_t *)MemAlloc(IMG_PAL_INVERSE_BYTES, 0, __FILE__, __LINE__);
    uint32_t lowest = 0;
    for (uint32_t e = 1; e < ENTRIES; ++e)
        if ((palette[e] >> 24) < (palette[lowest] >> 24))
            lowest = e;
    for (uint32_t code = 0; code < 65536; ++code) {
        uint32_t r = ImgPrecUp5(code >> 11), g = ImgPrecUp6((code >> 5) & 63),
                 b = ImgPrecUp5(code & 31);
        if (!anyOpaque) {
            // Nothing to match against: every colour takes the transparent entry.
            inverse[code] = (uint8_t)lowest;
            continue;
        }
        uint32_t cell = 225 * LookupCell(r) + 15 * LookupCell(g) + LookupCell(b);
        uint32_t best = NONE, bestEntry = 0;
        for (uint32_t n = w->heads[cell]; n != NONE; n = w->pool[n].next) {
            uint32_t d = Distance(w, palette[w->pool[n].entry], r, g, b);
            // On a tie the later node wins, which is the lower entry index because of the list
            // order. Distances stay at or below 3 * 255 * 255, so the first node is accepted.
            if (d <= best) {
                best = d;
                bestEntry = w->pool[n].entry;
            }
        }
        inverse[code] = (uint8_t)bestEntry;
    }
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = (uint8_t)lowest;
    MemFree(w);
    return inverse;
}

void ImgPalInverseFree(uint8_t *inverse) {
    ASSERT(inverse);
    MemFree(inverse);
}

// Stricter than the opacity test above: alpha 200 counts as alpha here, yet is opaque to the
// inverse table.
int ImgPalHasAlpha(const uint32_t *palette) {
    for (uint32_t e = 0; e < ENTRIES; ++e)
        if ((palette[e] >> 24) != 255)
            return 1;
    return 0;
}
