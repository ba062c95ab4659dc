/*
 * Round-trips the Huffman stage: codes taken from g_mp3HuffLists are packed into a bit string and
 * decoded again. Bits does the packing, and Granule puts its bytes into a zeroed Mp3Stream so that
 * Mp3DecodeSpectrum can run on hand-made main data. Besides the values, the tests compare the
 * final bit position with the number of bits written, which catches a decoder that reads too much
 * or too little. Mp3Startup has to run before any decoding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/sound/mp3/mp3int.h"

namespace {

struct Bits {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    // Appends the low n bits of value, highest first, filling each byte from its top bit: Put(5,
    // 3) on an empty string gives 0xA0.
    void Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++count) {
            if (count % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (count % 8));
        }
    }
    // A pair missing from the slot's list records a failure and writes nothing, but the test goes
    // on.
    void PutCode(int slot, int x, int y) {
        const Mp3HuffList &l = g_mp3HuffLists[slot];
        for (uint32_t i = 0; i < l.count; ++i)
            if (l.codes[i].x == x && l.codes[i].y == y) {
                Put(l.codes[i].code, l.codes[i].length);
                return;
            }
        ADD_FAILURE() << "no code " << x << "," << y << " in slot " << slot;
    }
};

TEST(Mp3Huff, EveryCodeOfEveryTableDecodesToItsValues) {
    Mp3Startup();
    for (int slot = 1; slot < MP3_HUFF_SLOTS; ++slot) {
        const Mp3HuffList &l = g_mp3HuffLists[slot];
        Bits b;
        for (uint32_t i = 0; i < l.count; ++i)
            b.Put(l.codes[i].code, l.codes[i].length);
        // Zero padding gives the decoder room to look past the last code; b.count still counts
        // coded bits alone.
        b.bytes.resize(b.bytes.size() + 8);
        int32_t pos = 0;
        for (uint32_t i = 0; i < l.count; ++i) {
            int x, y;
            Mp3HuffDecodePair(slot, b.bytes.data(), &pos, &x, &y);
            // Asserts, since after one wrong symbol the position no longer sits on a code
            // boundary.
            ASSERT_EQ(x, l.codes[i].x) << "slot " << slot << " code " << i;
            ASSERT_EQ(y, l.codes[i].y) << "slot " << slot << " code " << i;
        }
        EXPECT_EQ(pos, b.count) << slot;
    }
    // The two tables the standard leaves out borrow their neighbours' codes.
    EXPECT_EQ(g_mp3HuffLists[4].codes, g_mp3HuffLists[5].codes);
    EXPECT_EQ(g_mp3HuffLists[14].codes, g_mp3HuffLists[15].codes);
    EXPECT_EQ(g_mp3HuffLists[31].linbits, 13);
}

// One MPEG-1 mono long-block granule whose main data is `b`.
std::unique_ptr<Mp3Stream> Granule(const Bits &b, const Mp3GranuleInfo &g) {
    auto mp = std::make_unique<Mp3Stream>();
    memset(mp.get(), 0, sizeof(Mp3Stream));
    mp->id = 1;
    mp->mode = 3;
    mp->channels = 1;
    mp->granules = 2;
    mp->gi[0][0] = g;
    mp->gi[0][0].part2_3_length = uint16_t(b.count);
    if (!b.bytes.empty())
        memcpy(mp->reservoir, b.bytes.data(), b.bytes.size());
    return mp;
}

TEST(Mp3Huff, SpectrumEdges) {
    Mp3Startup();
    int16_t values[MP3_VALUE_SLOTS];

    // Nothing coded: all zero, nothing decoded.
    Mp3GranuleInfo g{};
    auto mp = Granule(Bits{}, g);
    // A nonzero fill proves that the zeros checked below were written by the call.
    memset(values, 0x55, sizeof(values));
    Mp3DecodeSpectrum(mp.get(), 0, 0, values);
    EXPECT_EQ(mp->decodedLines[0], 0u);
    EXPECT_EQ(mp->trailingZeros[0], 576u);
    for (int i = 0; i < MP3_LINES; ++i)
        ASSERT_EQ(values[i], 0);

    // An escape with 13 linbits reaches 8206; a sign bit follows each value.
    Bits b;
    g = {};
    g.big_values = 1;
    g.table_select[0] = 31;
    g.region0_count = 15;
    g.region1_count = 7;
    b.PutCode(31, 15, 1);
    // x is 15 + 8191 = 8206. y is 1, below the escape value, so it has no linbits.
    b.Put(8191, 13);
    b.Put(1, 1);
    b.Put(0, 1);
    mp = Granule(b, g);
    Mp3DecodeSpectrum(mp.get(), 0, 0, values);
    EXPECT_EQ(values[0], -8206);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(mp->bitPos, b.count);

    // Count1 quadruples up to line 576 and no further; the bit position still
    // ends where part 3 ends.
    b = Bits{};
    g = {};
    g.big_values = 287;
    g.count1table_select = 1;
    // table_select 0: the big values take no bits; quadruples follow.
    for (int q = 0; q < 3; ++q) {
        b.PutCode(MP3_HUFF_COUNT1B, 0, 0xF);
        b.Put(0, 4);
    }
    mp = Granule(b, g);
    Mp3DecodeSpectrum(mp.get(), 0, 0, values);
    EXPECT_EQ(mp->decodedLines[0], 576u);
    EXPECT_EQ(values[574], 1);
    EXPECT_EQ(values[575], 1);
    EXPECT_EQ(mp->bitPos, b.count);
}

TEST(Mp3Huff, ScaleFactorsShareGroupsAcrossGranules) {
    Mp3Startup();
    // slen1 = 4, slen2 = 3 (scalefac_compress 15): granule 0 codes every
    // band, granule 1 with all scfsi bits reads none.
    Bits b;
    // 11 * 4 + 10 * 3 = 74 bits; band % 8 also fits the 3-bit bands.
    for (int band = 0; band < 21; ++band)
        b.Put(uint32_t(band % 8), band < 11 ? 4 : 3);
    Mp3GranuleInfo g{};
    g.scalefac_compress = 15;
    auto mp = Granule(b, g);
    mp->gi[1][0] = g;
    for (int i = 0; i < 4; ++i)
        mp->scfsi[0][i] = 1;
    int16_t values[MP3_VALUE_SLOTS];
    Mp3DecodeSpectrum(mp.get(), 0, 0, values);
    EXPECT_EQ(mp->bitPos, b.count);
    // Granule 0 must be decoded first, as its factors are the ones granule 1 takes over.
    Mp3DecodeSpectrum(mp.get(), 1, 0, values);
    EXPECT_EQ(mp->bitPos, b.count);
    for (int band = 0; band < 21; ++band) {
        EXPECT_EQ(mp->sf[0][0].l[band], band % 8);
        EXPECT_EQ(mp->sf[1][0].l[band], band % 8);
    }
    EXPECT_EQ(mp->sf[1][0].l[21], 0);
}

}  // namespace
