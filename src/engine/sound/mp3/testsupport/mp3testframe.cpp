/*
 * Packs an Mp3TestFrame into the bytes of one layer III frame and builds ready-made frames to
 * pack. Mp3TestSilentFrame sets the basic header choices, Mp3TestNoisyFrame starts from its result
 * and adds seeded random granules with matching main data, and Mp3TestWriteFrame sends the fields
 * through BitWriter in stream order. Field values are not checked; freqIndex must stay below 3 and
 * bitrateIndex below 15, because they index the tables here.
 */
#include "engine/sound/mp3/testsupport/mp3testframe.h"

namespace {

struct BitWriter {
    std::vector<uint8_t> *out;
    uint32_t bits = 0;
    // Writes the low n bits of value, highest first, and drops higher ones. A new zero byte is
    // started whenever the bit count reaches a multiple of 8, so the last byte is zero-filled if
    // the fields end inside it.
    void Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bits % 8 == 0)
                out->push_back(0);
            if ((value >> i) & 1)
                out->back() |= uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    }
};

// Row 0 is MPEG-2, row 1 MPEG-1 and row 2 MPEG-2.5, so id picks the row unless mpeg25 is set.
const uint32_t s_rates[3][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}, {11025, 12000, 8000}};
const uint32_t s_kbps[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};

}  // namespace

std::vector<uint8_t> Mp3TestWriteFrame(const Mp3TestFrame &f) {
    std::vector<uint8_t> out;
    BitWriter w{&out};
    w.Put(0x7FF, 11);
    w.Put(f.mpeg25 ? 0 : 1, 1);
    w.Put(f.id, 1);
    w.Put(1, 2);
    w.Put(f.protection, 1);
    w.Put(f.bitrateIndex, 4);
    w.Put(f.freqIndex, 2);
    w.Put(f.padding, 1);
    w.Put(0, 1);
    w.Put(f.mode, 2);
    w.Put(f.modeExt, 2);
    w.Put(0, 4);
    if (!f.protection)
        w.Put(0xBEEF, 16);  // never checked
    bool mono = f.mode == 3;
    int channels = mono ? 1 : 2;
    int granules = f.id ? 2 : 1;
    if (f.id) {
        w.Put(f.mainDataBegin, 9);
        // These private bits bring the side information to whole bytes. For MPEG-1 stereo it is 9
        // + 3 + 8 + 4 * 59 = 256 bits, or 32 bytes, which is why the main data can be appended
        // bytewise below.
        w.Put(0, mono ? 5 : 3);
        for (int ch = 0; ch < channels; ++ch)
            for (int b = 0; b < 4; ++b)
                w.Put(f.scfsi[ch][b], 1);
    } else {
        w.Put(f.mainDataBegin, 8);
        w.Put(0, mono ? 1 : 2);
    }
    for (int gr = 0; gr < granules; ++gr)
        for (int ch = 0; ch < channels; ++ch) {
            const Mp3GranuleInfo &g = f.gi[gr][ch];
            w.Put(g.part2_3_length, 12);
            w.Put(g.big_values, 9);
            w.Put(g.global_gain, 8);
            w.Put(g.scalefac_compress, f.id ? 4 : 9);
            w.Put(g.window_switching_flag, 1);
            // Both branches write 22 bits, so the side information has the same size whatever the
            // block type.
            if (g.window_switching_flag) {
                w.Put(g.block_type, 2);
                w.Put(g.mixed_block_flag, 1);
                w.Put(g.table_select[0], 5);
                w.Put(g.table_select[1], 5);
                for (int i = 0; i < 3; ++i)
                    w.Put(g.subblock_gain[i], 3);
            } else {
                for (int i = 0; i < 3; ++i)
                    w.Put(g.table_select[i], 5);
                w.Put(g.region0_count, 4);
                w.Put(g.region1_count, 3);
            }
            if (f.id)
                w.Put(g.preflag, 1);
            w.Put(g.scalefac_scale, 1);
            w.Put(g.count1table_select, 1);
        }
    out.insert(out.end(), f.mainData.begin(), f.mainData.end());
    uint32_t rate = s_rates[f.mpeg25 ? 2 : f.id][f.freqIndex];
    // For MPEG-1 at 128 kbit/s and 44100 Hz this is 128 * 1000 * 144 / 44100 = 417 bytes, or 418
    // with padding. Bitrate index 0 gives no more than the padding byte, so a free-format frame
    // keeps its natural size.
    uint32_t length = s_kbps[f.id][f.bitrateIndex] * 1000 * (f.id ? 144 : 72) / rate + f.padding;
    // Only short frames are filled up; main data beyond the computed length is kept, not cut.
    if (out.size() < length)
        out.resize(length, 0);
    return out;
}

Mp3TestFrame Mp3TestSilentFrame(uint8_t id, uint8_t freqIndex, uint8_t mode) {
    Mp3TestFrame f;
    f.id = id;
    f.freqIndex = freqIndex;
    f.mode = mode;
    f.bitrateIndex = id ? 9 : 8;
    return f;
}

Mp3TestFrame Mp3TestNoisyFrame(uint8_t id, uint8_t freqIndex, uint8_t mode, uint32_t seed) {
    Mp3TestFrame f = Mp3TestSilentFrame(id, freqIndex, mode);
    int channels = mode == 3 ? 1 : 2;
    int granules = id ? 2 : 1;
    uint32_t x = seed * 2654435761u + 17;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after few steps, so they are shifted out
        // before the modulo operations use the value.
        return x >> 8;
    };
    uint32_t bits = 0;
    for (int gr = 0; gr < granules; ++gr)
        for (int ch = 0; ch < channels; ++ch) {
            Mp3GranuleInfo &g = f.gi[gr][ch];
            g.part2_3_length = uint16_t(300 + next() % 200);
            g.big_values = uint16_t(next() % 120);
            g.global_gain = uint16_t(140 + next() % 40);
            g.scalefac_compress = uint16_t(next() % (id ? 16 : 512));
            g.window_switching_flag = uint8_t(next() % 3 == 0);
            if (g.window_switching_flag) {
                // Block type 0 is not allowed together with window switching, hence 1 to 3.
                g.block_type = uint8_t(1 + next() % 3);
                g.mixed_block_flag = uint8_t(g.block_type == 2 && next() % 2);
                g.subblock_gain[0] = uint8_t(next() % 8);
            } else {
                g.region0_count = uint8_t(next() % 16);
                g.region1_count = uint8_t(next() % 8);
                g.table_select[2] = uint8_t(next() % 32);
            }
            g.table_select[0] = uint8_t(next() % 32);
            g.table_select[1] = uint8_t(next() % 32);
            g.count1table_select = uint8_t(next() % 2);
            g.scalefac_scale = uint8_t(next() % 2);
            bits += g.part2_3_length;
        }
    f.bitrateIndex = id ? 14 : 14;
    // Rounds up to whole bytes: 1201 bits need 151 bytes.
    f.mainData.resize((bits + 7) / 8);
    for (uint8_t &b : f.mainData)
        b = uint8_t(next());
    return f;
}
