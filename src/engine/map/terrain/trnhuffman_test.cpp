/*
 * Checks the Huffman part of the height stream against bit streams put together by hand.
 * PutDescription writes a code description, ReadAndBuild parses it and builds the decoder only if
 * parsing succeeded, and the tests then decode from the same reader, which stands at the first bit
 * after the description. The cases cover short codes, codes too long for the 256-entry direct
 * table, descriptions that must be refused at a given stage, and truncated input.
 */
#include "engine/map/write/trntestbits.h"
#include "engine/map/terrain/trncodec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A code description as written in the height stream: L, 18 counts of L + 1
// bits, then the symbols of 10 bits.
struct Description {
    uint32_t L = 0;
    std::vector<uint32_t> counts = std::vector<uint32_t>(19, 0);  // [0] unused
    // The stream carries no separate symbol count, so this must hold as many entries as the counts
    // add up to, or the reader ends at the wrong bit. Cases that must already fail in reading may
    // leave it empty.
    std::vector<uint32_t> symbols;
};

void PutDescription(const Description &d, TrnTestBits *bits) {
    bits->Put(d.L, 8);
    for (uint32_t i = 1; i <= 18; ++i)
        bits->Put(d.counts[i], d.L + 1);
    for (uint32_t s : d.symbols)
        bits->Put(s, 10);
}

struct Decoded {
    TrnHuffmanLengths lengths;
    TrnHuffmanDecoder decoder;
    bool read = false;
    bool built = false;
};

// Reads and builds from bytes; `reader` is left after the description.
void ReadAndBuild(const std::vector<uint8_t> &bytes, TrnBitReader *reader, Decoded *out) {
    TrnBitReaderInit(reader, bytes.data(), uint32_t(bytes.size()));
    TrnHuffmanLengthsInit(&out->lengths, TRN_HUFF_MAX_SYMBOLS, TRN_HUFF_MAX_LENGTH);
    out->read = TrnHuffmanLengthsRead(&out->lengths, reader, 8);
    // A failed read skips the build, so `decoder` means something only when `built` is true.
    out->built = out->read && TrnHuffmanDecoderBuild(&out->decoder, &out->lengths);
}

TEST(TrnHuffman, CanonicalCodesFillTheDirectTable) {
    Description d;
    d.L = 1;
    d.counts[1] = 1;
    d.counts[2] = 2;
    d.symbols = {100, 7, 1023};  // codes 0, 10, 11
    TrnTestBits bits;
    PutDescription(d, &bits);
    // 0 | 11 | 10 | 0 | 11
    bits.Put(0b01110011, 8);
    TrnBitReader r;
    Decoded h;
    ReadAndBuild(bits.bytes, &r, &h);
    ASSERT_TRUE(h.built);
    EXPECT_EQ(h.lengths.total, 3u);
    uint32_t byLength[3] = {};
    for (uint32_t e = 0; e < 256; ++e) {
        const auto &entry = h.decoder.direct[e];
        ASSERT_LE(entry.length, 2u);
        ++byLength[entry.length];
        // The index is the next 8 bits, so 0 to 127 start with 0, 128 to 191 with 10 and 192 to
        // 255 with 11.
        EXPECT_EQ(entry.symbol, entry.length == 1 ? 100u : e < 192 ? 7u : 1023u) << e;
    }
    // 128 + 128 accounts for all 256 entries, so none was left at length 0.
    EXPECT_EQ(byLength[1], 128u);
    EXPECT_EQ(byLength[2], 128u);  // 64 for each code
    EXPECT_EQ(h.decoder.lastCode[3], -1);
    const uint32_t want[5] = {100, 1023, 7, 100, 1023};
    for (uint32_t s : want) {
        uint32_t symbol = 0;
        ASSERT_TRUE(TrnHuffmanDecode(&h.decoder, &r, &symbol));
        EXPECT_EQ(symbol, s);
    }
}

// One code of each length 1 … 17 and two of length 18: a complete code whose
// long codes are found through the per-length tables.
TEST(TrnHuffman, LongCodesDecodeThroughThePerLengthTables) {
    Description d;
    d.L = 1;
    for (uint32_t i = 1; i <= 17; ++i) {
        d.counts[i] = 1;
        d.symbols.push_back(500 + i);
    }
    // Lengths 1 to 17 leave 1/2^17 of the code space, which is exactly two codes of length 18.
    d.counts[18] = 2;
    d.symbols.push_back(3);
    d.symbols.push_back(1023);
    TrnTestBits bits;
    PutDescription(d, &bits);
    // The code of length i is i − 1 ones and a zero; the two of length 18 are
    // seventeen ones then 0 or 1.
    const uint32_t order[] = {18, 9, 1, 17, 8, 10, 19, 2, 12};  // 19: the second length-18 code
    for (uint32_t i : order) {
        if (i == 18 || i == 19)
            bits.Put(((1u << 17) - 1) << 1 | (i == 19), 18);
        else
            bits.Put(((1u << (i - 1)) - 1) << 1, i);
    }
    TrnBitReader r;
    Decoded h;
    ReadAndBuild(bits.bytes, &r, &h);
    ASSERT_TRUE(h.built);
    for (uint32_t i : order) {
        SCOPED_TRACE(i);
        // Unread bits are summed over all three places the reader holds them, so a refill between
        // them does not change the total and the difference is the code's length.
        const uint32_t before = r.bitsLeft + r.lookBits + 8 * uint32_t(r.end - r.cursor);
        uint32_t symbol = 0;
        ASSERT_TRUE(TrnHuffmanDecode(&h.decoder, &r, &symbol));
        EXPECT_EQ(symbol, i == 18 ? 3u : i == 19 ? 1023u : 500 + i);
        const uint32_t after = r.bitsLeft + r.lookBits + 8 * uint32_t(r.end - r.cursor);
        EXPECT_EQ(before - after, i == 19 ? 18u : i);
    }
}

// The first stage expected to fail; the stages before it must succeed.
enum Fails { OK, READ, BUILD, DECODE };

TEST(TrnHuffman, DamagedDescriptionsAndUnmatchedBitsFail) {
    struct Case {
        const char *name;
        Description d;
        uint32_t follow;  // 16 bits to decode afterwards
        Fails fails;
    };
    auto make = [](uint32_t L, std::vector<std::pair<uint32_t, uint32_t>> counts, uint32_t symbols) {
        Description d;
        d.L = L;
        for (auto [i, n] : counts)
            d.counts[i] = n;
        // Every symbol is the same 512, so repeated symbols must not be a reason to refuse a
        // description.
        d.symbols.assign(symbols, 512);
        return d;
    };
    // One code of each length 1 … 17, then `last` of length 18 (2 fit).
    auto chain = [&make](uint32_t last) {
        std::vector<std::pair<uint32_t, uint32_t>> counts;
        for (uint32_t i = 1; i <= 17; ++i)
            counts.push_back({i, 1});
        counts.push_back({18, last});
        return make(1, counts, 17 + last);
    };
    // The second case adds up to 2^32 + 1, which wraps to 1 in 32 bits and would pass a plain
    // limit check. In "incomplete long code" the only code is nine zeros, and 0x0080 gives eight
    // zeros and then a one, so the mismatch shows only at the ninth bit.
    const Case cases[] = {
        {"count fields of 32 bits", make(31, {{1, 1}}, 1), 0, READ},
        {"count fields of 31 bits, totals past 2^32", make(30, {{1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}, {3, 3}}, 0), 0, READ},
        {"1025 codes", make(10, {{10, 1024}, {11, 1}}, 0), 0, READ},
        {"1024 codes", make(10, {{10, 1024}}, 1024), 0, OK},
        {"three codes of length 1", make(1, {{1, 3}}, 3), 0, BUILD},
        {"257 codes of length 8", make(8, {{8, 257}}, 257), 0, BUILD},
        {"length 2 over-subscribed after length 1", make(2, {{1, 1}, {2, 3}}, 4), 0, BUILD},
        {"length 18 over-subscribed", chain(3), 0, BUILD},
        {"length 18 complete", chain(2), 0xFFFF, OK},
        {"incomplete short code", make(0, {{1, 1}}, 1), 0x8000, DECODE},
        {"incomplete long code", make(0, {{9, 1}}, 1), 0x0080, DECODE},
        {"incomplete code matched", make(0, {{9, 1}}, 1), 0x0000, OK},
        {"no codes at all", make(0, {}, 0), 0x0000, DECODE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrnTestBits bits;
        PutDescription(c.d, &bits);
        bits.Put(c.follow, 16);
        bits.Put(0xFFFFFFFF, 32);  // so that the description never runs out
        TrnBitReader r;
        Decoded h;
        ReadAndBuild(bits.bytes, &r, &h);
        EXPECT_EQ(h.read, c.fails != READ);
        EXPECT_EQ(h.built, c.fails != READ && c.fails != BUILD);
        if (h.built) {
            uint32_t symbol = 0;
            EXPECT_EQ(TrnHuffmanDecode(&h.decoder, &r, &symbol), c.fails != DECODE);
        }
    }
}

TEST(TrnHuffman, ADescriptionThatRunsOutFails) {
    Description d;
    d.L = 3;
    d.counts[1] = 2;
    d.symbols = {1, 2};
    TrnTestBits bits;
    PutDescription(d, &bits);
    const std::vector<uint8_t> whole = bits.bytes;
    // 8 + 18 · 4 = 80 bits of counts fill exactly 10 bytes: nothing left after them.
    for (size_t cut : {size_t(0), size_t(5), size_t(10)}) {
        TrnBitReader r;
        Decoded h;
        ReadAndBuild(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), &r, &h);
        EXPECT_FALSE(h.read) << cut;
    }
    TrnBitReader r;
    Decoded h;
    // Byte 11 holds the first 8 bits of the first symbol, so the second, written as 2, lies wholly
    // past the end.
    ReadAndBuild(std::vector<uint8_t>(whole.begin(), whole.begin() + 11), &r, &h);
    EXPECT_TRUE(h.built);  // symbols past the end read as zeros
    EXPECT_EQ(h.lengths.symbols[1], 0u);
}

}  // namespace
