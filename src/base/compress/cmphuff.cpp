/*
 * Builds length-limited Huffman codes, sends them as run-coded tables and decodes symbols with
 * them. On the writing side, frequencies become code lengths, the lengths go to the stream, and
 * codes are assigned from the lengths alone. The reading side restores the lengths and repeats the
 * same assignment to fill its lookup table, so both walks must hand out codes in the same order.
 * The runs themselves use a fixed code, built once on first use. A table with a single used symbol
 * is a special case throughout: its code has no bits.
 */
#include "base/compress/cmphuff.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"

namespace {

// Bounds the tree depth before lengths are limited to HUFF_MAX_BITS.
constexpr unsigned MAX_POSSIBLE_BITS = 48;
constexpr unsigned HASH_SIZE = 256;

// Code lengths of the fixed code that carries the run bytes of a transmitted
// table, by (run - 1) and code length.
const uint8_t s_runCodeLengths[8][32] = {
    {4, 10, 10, 7, 6, 6, 5, 4, 3, 3, 3, 4, 4, 7, 11, 15, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {6, 16, 13, 9, 8, 7, 7, 7, 6, 5, 5, 6, 6, 10, 13, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {6, 16, 16, 10, 10, 10, 9, 8, 7, 7, 6, 8, 8, 11, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {9, 16, 16, 9, 11, 10, 10, 9, 9, 8, 8, 11, 11, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {10, 16, 16, 12, 11, 11, 12, 10, 9, 9, 10, 11, 13, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {9, 16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {5, 16, 16, 16, 13, 11, 13, 12, 9, 10, 15, 16, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
};

// Codes up to 8 bits are resolved by the top byte of the input; longer ones leave a -1 marker
// there and are found through ranges. An entry of -2 means that no code starts with that byte.
// Returns false when the lengths ask for more codes than exist, leaving the table partly filled
// for the caller to discard.
bool BuildDecodeTable(const uint8_t *lengths, unsigned n, HuffDecodeTable *table) {
    for (unsigned i = 0; i < HASH_SIZE; ++i)
        table->entries[i] = {-2, 0};
    table->rangeCount = 0;
    table->longCount = 0;
    // Symbols grouped by length, in symbol order within a length.
    unsigned start[HUFF_MAX_BITS + 2] = {};
    // Counts are stored one place up, so after summing, start[len] to start[len + 1] bounds the
    // symbols of that length. Zero lengths and those above HUFF_MAX_BITS get no code.
    for (unsigned sym = 0; sym < n; ++sym)
        if (lengths[sym] && lengths[sym] <= HUFF_MAX_BITS)
            ++start[lengths[sym] + 1];
    for (unsigned len = 1; len <= HUFF_MAX_BITS; ++len)
        start[len + 1] += start[len];
    uint16_t order[HUFF_MAX_SYMBOLS > 256 ? HUFF_MAX_SYMBOLS : 256];
    unsigned fill[HUFF_MAX_BITS + 2];
    for (unsigned len = 0; len <= HUFF_MAX_BITS + 1; ++len)
        fill[len] = start[len];
    for (unsigned sym = 0; sym < n; ++sym)
        if (lengths[sym] && lengths[sym] <= HUFF_MAX_BITS)
            order[fill[lengths[sym]]++] = uint16_t(sym);
    // c is the highest free code of the current length, and codes are handed out downwards.
    // Lengths 1, 2, 2 give 1, 01 and 00; c is then -1 and 2 * c + 1 keeps it there, so one more
    // symbol is caught as an excess.
    int64_t c = 1;
    for (unsigned len = 1; len <= HUFF_MAX_BITS; ++len, c = 2 * c + 1) {
        uint32_t first = table->longCount;
        bool any = false;
        uint32_t lowest = 0;
        for (unsigned k = start[len]; k < start[len + 1]; ++k) {
            const unsigned sym = order[k];
            if (c < 0)
                return false;
            uint32_t code = uint32_t(c--);
            if (len <= 8) {
                // A short code owns every byte that begins with it: the 3-bit code 101 fills
                // entries 160 to 191.
                unsigned hashSlot = code << (8 - len);
                for (unsigned j = 0; j < (1u << (8 - len)); ++j) {
                    ASSERT(hashSlot + j < HASH_SIZE);
                    table->entries[hashSlot + j] = {int8_t(len), uint16_t(sym)};
                }
            } else {
                table->entries[code >> (len - 8)] = {-1, 0};
                table->longList[table->longCount++] = uint16_t(sym);
                lowest = code;
                any = true;
            }
        }
        if (any) {
            HuffRange &r = table->ranges[table->rangeCount];
            // Aligned to the top of a 32-bit word so that it compares directly with upcoming
            // input. Codes descend as the list grows, so the last symbol added has the lowest code
            // and r.index points to it.
            r.lowest = lowest << (32 - len);
            r.index = table->longCount - 1;
            r.length = len;
            r.first = first;
            ++table->rangeCount;
        }
    }
    return true;
}

// Each value packs a run and a code length as (run - 1) * 32 + length. Writer and reader use the
// same object, one through codes and the other through table.
struct FixedRunCode {
    HuffCode codes[256];
    HuffDecodeTable table;
    FixedRunCode() {
        uint8_t lengths[256];
        for (unsigned v = 0; v < 256; ++v)
            lengths[v] = s_runCodeLengths[v >> 5][v & 31];
        bool ok = HuffAssignCodes(lengths, 256, codes) && BuildDecodeTable(lengths, 256, &table);
        ASSERT(ok);
        table.symbolCount = 256;
        table.valid = true;
    }
};

const FixedRunCode &RunCode() {
    static const FixedRunCode s_runCode;
    return s_runCode;
}

}  // namespace

void HuffBuildLengths(const uint32_t *freq, unsigned count, uint8_t *lengths) {
    ASSERT(count <= HUFF_MAX_SYMBOLS || count == 256);
    memset(lengths, 0, count);
    uint16_t sorted[HUFF_MAX_SYMBOLS];
    unsigned m = 0;
    for (unsigned s = 0; s < count; ++s)
        if (freq[s])
            sorted[m++] = uint16_t(s);
    // With no symbol or one symbol in use, all lengths stay zero; HuffReadTable takes this as a
    // lone symbol coded without bits.
    if (m < 2)
        return;
    // The stable sort keeps equal frequencies in symbol order, so the same counts give the same
    // lengths everywhere.
    std::stable_sort(sorted, sorted + m, [freq](uint16_t a, uint16_t b) { return freq[a] > freq[b]; });

    // One sequence of items in non-decreasing weight: leaves from the lightest
    // end of the order, or the combination of the two oldest uncombined items.
    uint64_t weight[2 * HUFF_MAX_SYMBOLS];
    int16_t left[2 * HUFF_MAX_SYMBOLS];  // -1 for a leaf
    uint16_t depth[2 * HUFF_MAX_SYMBOLS];
    unsigned items = 0;
    int leafNext = int(m) - 1;
    unsigned combNext = 0;
    const unsigned total = 2 * m - 1;
    while (items < total) {
        bool canCombine = items - combNext >= 2;
        bool leafAvail = leafNext >= 0;
        // Items from combNext on are not yet combined. Frequencies 1, 2 and 5 give the items 1, 2,
        // 3, 5, 8: the leaf 5 waits because 1 + 2 is smaller, and 8 becomes the root.
        if (leafAvail && (!canCombine || freq[sorted[leafNext]] <= weight[combNext] + weight[combNext + 1])) {
            weight[items] = freq[sorted[leafNext]];
            left[items] = -1;
            --leafNext;
        } else {
            weight[items] = weight[combNext] + weight[combNext + 1];
            left[items] = int16_t(combNext);
            combNext += 2;
        }
        ++items;
    }
    unsigned groupCount[MAX_POSSIBLE_BITS + 1] = {};
    depth[total - 1] = 0;
    // A combination is stored after both its parts, so walking backwards from the root sets each
    // depth before it is read.
    for (int i = int(total) - 1; i >= 0; --i) {
        if (left[i] < 0) {
            unsigned bitCount = depth[i];
            ASSERT(bitCount < MAX_POSSIBLE_BITS);
            ++groupCount[bitCount];
        } else {
            depth[left[i]] = uint16_t(depth[i] + 1);
            depth[left[i] + 1] = uint16_t(depth[i] + 1);
        }
    }
    // Shortens codes that are too deep without changing the symbol count or the code space used.
    // Of two leaves at depth g, one replaces their parent at g - 1, and the other is paired with a
    // shallower leaf from depth r, both ending at r + 1. For g = 18 and r = 15 that leaves one
    // leaf at 17 and two at 16.
    for (unsigned g = MAX_POSSIBLE_BITS - 1; g > HUFF_MAX_BITS; --g) {
        while (groupCount[g]) {
            unsigned r = g - 2;
            while (!groupCount[r])
                --r;
            groupCount[g] -= 2;
            groupCount[g - 1] += 1;
            groupCount[r] -= 1;
            groupCount[r + 1] += 2;
        }
    }
    ASSERT(!groupCount[0]);
    // Only the number of codes per length survives the limiting; the shortest go to the most
    // frequent symbols.
    unsigned next = 0;
    for (unsigned len = 1; len <= HUFF_MAX_BITS; ++len)
        for (unsigned k = 0; k < groupCount[len]; ++k)
            lengths[sorted[next++]] = uint8_t(len);
}

// Must follow the same order as BuildDecodeTable: by length, then by symbol, from the highest free
// code down. Symbols without a length keep a zero-bit code.
bool HuffAssignCodes(const uint8_t *lengths, unsigned count, HuffCode *codes) {
    for (unsigned s = 0; s < count; ++s)
        codes[s] = {0, 0};
    int64_t c = 1;
    for (unsigned len = 1; len <= HUFF_MAX_BITS; ++len, c = 2 * c + 1) {
        for (unsigned s = 0; s < count; ++s) {
            if (lengths[s] != len)
                continue;
            if (c < 0)
                return false;
            codes[s] = {len, uint32_t(c--)};
        }
    }
    return true;
}

// Trailing unused symbols are cut off, so the last symbol sent is one in use. This is what lets
// the reader identify a lone symbol as n - 1. Without a stream only the codes are produced.
void HuffBuild(const uint32_t *freq, unsigned count, CmpBitWriter *stream, HuffCode *codes) {
    unsigned n = count;
    while (n && !freq[n - 1])
        --n;
    uint8_t lengths[HUFF_MAX_SYMBOLS];
    HuffBuildLengths(freq, n, lengths);
    if (stream) {
        ASSERT(n <= 0xFFFF);
        CmpBitWrite(stream, n, 16);
        const FixedRunCode &rc = RunCode();
        int i = int(n) - 1;
        // Runs go from the last symbol to the first, at most 8 at a time; eight unused symbols
        // become the value 7 * 32 + 0 = 224.
        while (i >= 0) {
            unsigned len = lengths[i];
            ASSERT(len <= 0x1f);
            int run = 1;
            while (run < 8 && i - run >= 0 && lengths[i - run] == len)
                ++run;
            HuffWriteSymbol(rc.codes, unsigned(run - 1) * 32 + len, stream);
            i -= run;
        }
    }
    bool ok = HuffAssignCodes(lengths, n, codes);
    ASSERT(ok);
    for (unsigned s = n; s < count; ++s)
        codes[s] = {0, 0};
}

// Every input resolves to the given symbol and consumes nothing. It serves both the one-symbol
// table and rejected ones, so valid is what tells them apart.
static void EmptyTable(HuffDecodeTable *table, uint16_t symbol, bool valid) {
    for (unsigned i = 0; i < HASH_SIZE; ++i)
        table->entries[i] = {0, symbol};
    table->rangeCount = 0;
    table->longCount = 0;
    table->valid = valid;
}

void HuffReadTable(CmpBitReader *stream, unsigned maxSymbols, HuffDecodeTable *table) {
    unsigned n = CmpBitRead(stream, 16);
    table->symbolCount = n;
    table->valid = true;
    // A code that was never used in the block. The table is valid, but any lookup in it fails.
    if (!n) {
        for (unsigned i = 0; i < HASH_SIZE; ++i)
            table->entries[i] = {-2, 0};
        table->rangeCount = 0;
        table->longCount = 0;
        return;
    }
    if (n > maxSymbols || n > HUFF_MAX_SYMBOLS) {
        EmptyTable(table, 0, false);
        return;
    }
    uint8_t lengths[HUFF_MAX_SYMBOLS];
    unsigned pos = n;
    bool any = false;
    while (pos) {
        unsigned v;
        if (!HuffDecodeSymbol(&RunCode().table, stream, &v)) {
            EmptyTable(table, 0, false);
            return;
        }
        unsigned run = (v >> 5) + 1;
        unsigned len = v & 31;
        // Checked before filling, since a run longer than the symbols left would write below the
        // start of lengths.
        if (run > pos) {
            EmptyTable(table, 0, false);
            return;
        }
        any = any || len;
        while (run--)
            lengths[--pos] = uint8_t(len);
    }
    if (!any) {
        // One symbol only: the last one, coded with no bits at all.
        EmptyTable(table, uint16_t(n - 1), true);
        return;
    }
    if (!BuildDecodeTable(lengths, n, table))
        EmptyTable(table, 0, false);
}

// Takes the next 32 input bits, first bit on top, and does not move the stream. The outputs are
// set only on success.
bool HuffDecodeWord(const HuffDecodeTable *table, uint32_t w, unsigned *symbol, unsigned *bits) {
    const HuffDecodeEntry &e = table->entries[w >> 24];
    if (e.bitCount >= 0) {
        *symbol = e.symbol;
        *bits = unsigned(e.bitCount);
        return true;
    }
    if (e.bitCount != -1)
        return false;
    for (uint32_t i = 0; i < table->rangeCount; ++i) {
        const HuffRange &r = table->ranges[i];
        // Longer codes have lower aligned values, so the first range that starts at or below w is
        // the one to use.
        if (r.lowest > w)
            continue;
        // Number of codes above the lowest of this length. If codes 7 down to 3 sit at list
        // positions 0 to 4, code 5 gives delta 2 and position 4 - 2 = 2. A delta past the first
        // entry matches no code.
        uint32_t delta = (w - r.lowest) >> (32 - r.length);
        if (delta > r.index - r.first)
            return false;
        *symbol = table->longList[r.index - delta];
        *bits = r.length;
        return true;
    }
    return false;
}

// On failure the stream stays where it was.
bool HuffDecodeSymbol(const HuffDecodeTable *table, CmpBitReader *stream, unsigned *symbol) {
    unsigned bits;
    if (!HuffDecodeWord(table, CmpBitPeek32(stream), symbol, &bits))
        return false;
    CmpBitConsume(stream, bits);
    return true;
}

// Each entry holds the symbol in the upper half and the bit count in the lower: symbol 65 with 7
// bits is 0x410007. Prefixes of longer codes and prefixes without a code both get HUFF_FAST_SLOW.
void HuffBuildFastTable(const HuffDecodeTable *table, uint32_t fast[1u << HUFF_FAST_BITS]) {
    for (uint32_t idx = 0; idx < (1u << HUFF_FAST_BITS); ++idx) {
        // The lowest word with this prefix: a code of at most HUFF_FAST_BITS
        // bits found for it is found for every word with the prefix.
        unsigned symbol, bits;
        if (HuffDecodeWord(table, idx << (32 - HUFF_FAST_BITS), &symbol, &bits) && bits <= HUFF_FAST_BITS)
            fast[idx] = symbol << 16 | bits;
        else
            fast[idx] = HUFF_FAST_SLOW;
    }
}
