/*
 * Tests the decoder through its public calls, with two kinds of input: streams made by the lame
 * encoder and frames built by hand. Encoded streams are compared sample by sample with libmpg123
 * or checked for a plausible peak, and those tests skip themselves when the tools are absent.
 * Hand-built frames pin down output sizes, the header search, the reservoir checks and the
 * handling of damage. DecodeOurs stops at the first call that returns 0, while DecodeSizes goes on
 * until the input is used up, so the tests with skipped frames rely on the latter.
 */
#include "engine/sound/mp3/mp3api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifdef KS_HAVE_MPG123
#include <mpg123.h>
#endif

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/testsupport/mp3testenc.h"
#include "engine/sound/mp3/testsupport/mp3testframe.h"
#include "engine/sound/snddevice.h"

namespace {

// pcm holds interleaved samples; when opened is false it is empty and format stays zeroed.
struct Decoded {
    std::vector<int16_t> pcm;
    SndWaveFormat format{};
    bool opened = false;
};

// Suits streams in which every frame before the end yields samples, because a skipped frame also
// returns 0 and would end the loop early.
Decoded DecodeOurs(const std::vector<uint8_t> &mp3) {
    Mp3Startup();
    Decoded d;
    auto mp = std::make_unique<Mp3Stream>();
    d.opened = Mp3Open(mp.get(), mp3.data(), uint32_t(mp3.size()), &d.format);
    if (!d.opened)
        return d;
    std::vector<uint8_t> buf(MP3_OUTPUT_BYTES);
    for (;;) {
        uint8_t *dst = buf.data();
        uint32_t room = uint32_t(buf.size());
        int r = Mp3Decode(mp.get(), &dst, &room);
        if (r == 0)
            break;
        EXPECT_EQ(r, 1);
        // Mp3Decode lowers room by what it wrote, so the difference is this frame's byte count.
        size_t n = buf.size() - room;
        const int16_t *s = reinterpret_cast<const int16_t *>(buf.data());
        d.pcm.insert(d.pcm.end(), s, s + n / 2);
    }
    return d;
}

#ifdef KS_HAVE_MPG123
// Decodes with libmpg123 to 16-bit samples at the stream's own rate. rate and channels are set
// when the library announces the format, so they keep the caller's values if that does not happen.
std::vector<int16_t> DecodeReference(const std::vector<uint8_t> &mp3, long *rate, int *channels) {
    std::vector<int16_t> out;
    int err = 0;
    mpg123_handle *h = mpg123_new(nullptr, &err);
    if (!h)
        return out;
    // Gapless mode would trim the encoder's delay and padding, which our decoder keeps; the sample
    // counts would then differ.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted formats first, so that signed 16-bit is the only encoding the library
    // can choose.
    mpg123_format_none(h);
    for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(h, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    // The whole stream is fed at once, so a later request for more data means the end.
    mpg123_feed(h, mp3.data(), mp3.size());
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(h, buf.data(), buf.size(), &done);
        // Samples are stored before the result is looked at, because a call that ends the loop may
        // still have delivered some.
        const int16_t *s = reinterpret_cast<const int16_t *>(buf.data());
        out.insert(out.end(), s, s + done / 2);
        // The format announcement is not an error; reading goes on after it.
        if (r == MPG123_NEW_FORMAT) {
            int enc;
            mpg123_getformat(h, rate, channels, &enc);
            continue;
        }
        if (r != MPG123_OK)
            break;
    }
    mpg123_delete(h);
    return out;
}
#endif

// One encoder run: the test signal's rate and channel count, and the lame command-line options.
struct RefCase {
    uint32_t rate;
    uint32_t channels;
    const char *options;
};

class Mp3Reference : public ::testing::TestWithParam<RefCase> {};

// A difference of one step is allowed because two decoders may round the same value differently.
TEST_P(Mp3Reference, MatchesLibmpg123WithinOne) {
#ifndef KS_HAVE_MPG123
    GTEST_SKIP() << "libmpg123 (libmpg123-dev) is not installed: no reference decoder";
#else
    if (!Mp3TestHaveEncoder())
        GTEST_SKIP() << "the lame encoder is not installed: no test streams";
    const RefCase &c = GetParam();
    std::vector<int16_t> signal = Mp3TestSignal(c.rate, c.channels, 1.5f, c.rate + c.channels);
    std::vector<uint8_t> mp3 = Mp3TestEncode(signal, c.rate, c.channels, c.options);
    ASSERT_FALSE(mp3.empty());
    Decoded ours = DecodeOurs(mp3);
    ASSERT_TRUE(ours.opened);
    long rate = 0;
    int channels = 0;
    std::vector<int16_t> ref = DecodeReference(mp3, &rate, &channels);
    EXPECT_EQ(ours.format.samplesPerSec, uint32_t(rate));
    EXPECT_EQ(ours.format.channels, uint32_t(channels));
    EXPECT_EQ(ours.format.samplesPerSec, c.rate);
    // Must stop the test on a mismatch: the loop below indexes both vectors by the reference's
    // size.
    ASSERT_EQ(ours.pcm.size(), ref.size());
    size_t worst = 0;
    int worstDiff = 0;
    // Keeps the position of the largest difference, so a failure reports one useful sample instead
    // of thousands.
    for (size_t i = 0; i < ref.size(); ++i) {
        int d = std::abs(int(ours.pcm[i]) - int(ref[i]));
        if (d > worstDiff)
            worstDiff = d, worst = i;
    }
    EXPECT_LE(worstDiff, 1) << "at sample " << worst << " of " << ref.size() << ": ours " << ours.pcm[worst]
                            << ", reference " << ref[worst];
#endif
}

// Covers all nine sampling rates of MPEG-1, 2 and 2.5, with mono, plain stereo and joint stereo,
// constant and variable bitrate, and streams forced to short blocks.
INSTANTIATE_TEST_SUITE_P(
    Streams, Mp3Reference,
    ::testing::Values(RefCase{44100, 2, "-b 128 -m j"}, RefCase{48000, 2, "-b 192 -m s"},
                      RefCase{32000, 1, "-b 64 -m m"}, RefCase{44100, 2, "-V 2 -m j"},
                      RefCase{44100, 2, "-b 160 -m j --allshort"}, RefCase{22050, 2, "-V 4 -m j"},
                      RefCase{24000, 2, "-b 64 -m s"}, RefCase{16000, 1, "-V 6 -m m"},
                      RefCase{22050, 1, "-b 48 -m m --allshort"}, RefCase{11025, 2, "-b 32 -m j"},
                      RefCase{12000, 1, "-b 24 -m m"}, RefCase{8000, 1, "-b 16 -m m"},
                      RefCase{8000, 2, "-b 24 -m j"}),
    [](const ::testing::TestParamInfo<RefCase> &info) {
        std::string name = std::to_string(info.param.rate) + "_" + std::to_string(info.param.channels) + "ch";
        // Test names may hold only letters, digits and underscores, so the other characters are
        // replaced: the first case becomes 44100_2ch_b_128__m_j.
        for (const char *p = info.param.options; *p; ++p)
            name += isalnum(uint8_t(*p)) ? *p : '_';
        return name;
    });

// MPEG-2.5 streams as the common encoder writes them: scale-factor bands of
// the 16 kHz layout at 11.025 and 12 kHz and bands twice as wide at 8 kHz.
// Read with the MPEG-2 tables of the same index (22.05, 24 and 16 kHz) the
// gains land on the wrong lines (short bands at 11.025 kHz, the top long
// bands at 12 kHz, every band at 8 kHz) and the output clips.
TEST(Mp3Bands, MpegTwoPointFiveStreamsKeepTheirSignal) {
    if (!Mp3TestHaveEncoder())
        GTEST_SKIP() << "the lame encoder is not installed: no test streams";
    for (uint32_t rate : {11025u, 12000u, 8000u}) {
        // Tones across the band; a click after each quiet stretch makes the
        // encoder switch to short blocks.
        std::vector<int16_t> pcm(size_t(rate) * 2);
        const double pi = 3.14159265358979323846;
        for (size_t i = 0; i < pcm.size(); ++i) {
            double t = double(i) / rate, v = 0;
            // The pattern repeats every fifth of a second. At 8000 Hz that is 1600 samples: tones
            // up to 1000, silence, then the click from 1333 to 1352.
            size_t phase = i % (rate / 5);
            // Six tones of 2500 add up to 15000 at most, so the click's 16000 stays the peak of
            // the input. The highest tone sits just below half the rate to reach the top bands.
            if (phase < rate / 8)
                for (double f : {200.0, 650.0, 1300.0, 2100.0, 3000.0, rate * 0.455})
                    if (f < rate * 0.46)
                        v += 2500.0 * std::sin(2 * pi * f * t);
            if (phase >= rate / 6 && phase < rate / 6 + 20)
                v += (phase & 1) ? 16000.0 : -16000.0;
            pcm[i] = int16_t(v);
        }
        std::vector<uint8_t> mp3 = Mp3TestEncode(pcm, rate, 1, "-b 32 -m m --lowpass -1");
        ASSERT_FALSE(mp3.empty()) << rate;
        Decoded ours = DecodeOurs(mp3);
        ASSERT_TRUE(ours.opened) << rate;
        EXPECT_EQ(ours.format.samplesPerSec, rate);
        // Misplaced gains amplify whole bands: the output of a wrong layout
        // clips, far above the input's peak of 16000.
        int peak = 0;
        for (int16_t v : ours.pcm)
            peak = std::max(peak, std::abs(int(v)));
        // The upper limit leaves room for coding error above 16000; the lower one catches output
        // that is silent or far too quiet.
        EXPECT_LT(peak, 20000) << rate;
        EXPECT_GT(peak, 8000) << rate;
    }
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Repeats one written frame byte for byte, so each copy has the same main_data_begin and bodies.
std::vector<uint8_t> Frames(const Mp3TestFrame &f, int count) {
    std::vector<uint8_t> one = Mp3TestWriteFrame(f), out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), one.begin(), one.end());
    return out;
}

// Decodes until the stream ends, returning each call's byte count.
std::vector<uint32_t> DecodeSizes(const std::vector<uint8_t> &data, std::vector<int16_t> *pcm = nullptr) {
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    std::vector<uint32_t> sizes;
    // A stream that does not open gives an empty list, which differs from a list holding zeros for
    // skipped frames.
    if (!Mp3Open(mp.get(), data.data(), uint32_t(data.size()), nullptr))
        return sizes;
    std::vector<uint8_t> buf(MP3_OUTPUT_BYTES);
    // The bound ends the test even if the decoder stopped moving forward.
    for (int guard = 0; guard < 10000; ++guard) {
        uint8_t *dst = buf.data();
        uint32_t room = uint32_t(buf.size());
        int r = Mp3Decode(mp.get(), &dst, &room);
        // A result of 0 may just be a skipped frame, so the end also needs streamPos at the end of
        // the data. A skipped frame that uses up the input is therefore not listed.
        if (r == 0 && mp->streamPos >= data.size())
            break;
        uint32_t n = uint32_t(buf.size()) - room;
        // The pointer and the remaining room must move by the same amount.
        EXPECT_EQ(uint32_t(dst - buf.data()), n);
        sizes.push_back(n);
        if (pcm) {
            const int16_t *s = reinterpret_cast<const int16_t *>(buf.data());
            pcm->insert(pcm->end(), s, s + n / 2);
        }
    }
    return sizes;
}

// Sizes are granules * 576 samples * channels * 2 bytes: MPEG-1 stereo gives 2 * 576 * 2 * 2 =
// 4608, and 8000 Hz mono with its single granule 1152.
TEST(Mp3Frame, OutputPerFrameFollowsVersionAndChannels) {
    struct Case {
        uint8_t id, mpeg25, freq, mode;
        uint32_t rate, channels, bytes;
    } cases[] = {
        {1, 0, 0, 0, 44100, 2, 4608}, {1, 0, 2, 3, 32000, 1, 2304}, {0, 0, 0, 3, 22050, 1, 1152},
        {0, 0, 1, 1, 24000, 2, 2304}, {0, 1, 2, 3, 8000, 1, 1152},  {0, 1, 0, 0, 11025, 2, 2304},
    };
    Mp3Startup();
    for (const Case &c : cases) {
        Mp3TestFrame f = Mp3TestSilentFrame(c.id, c.freq, c.mode);
        f.mpeg25 = c.mpeg25;
        std::vector<uint8_t> data = Frames(f, 3);
        auto mp = std::make_unique<Mp3Stream>();
        SndWaveFormat fmt{};
        ASSERT_TRUE(Mp3Open(mp.get(), data.data(), uint32_t(data.size()), &fmt)) << c.rate;
        EXPECT_EQ(fmt.samplesPerSec, c.rate);
        EXPECT_EQ(fmt.channels, c.channels);
        EXPECT_EQ(fmt.blockAlign, c.channels * 2);
        EXPECT_EQ(fmt.avgBytesPerSec, c.rate * c.channels * 2);
        // Callers size their buffers with this function, so it has to agree with what decoding
        // really yields below.
        EXPECT_EQ(Mp3GetFrameBytes(c.rate, c.channels, 2), c.bytes);
        std::vector<int16_t> pcm;
        // DecodeSizes opens a stream of its own; the one above serves only for the format.
        std::vector<uint32_t> sizes = DecodeSizes(data, &pcm);
        EXPECT_EQ(sizes, std::vector<uint32_t>(3, c.bytes)) << c.rate;
        // Silence in, exact silence out.
        for (int16_t v : pcm)
            ASSERT_EQ(v, 0);
    }
}

TEST(Mp3Frame, SearchGivesUpAfter4096BytesOfGarbage) {
    Mp3Startup();
    std::vector<uint8_t> frames = Frames(Mp3TestSilentFrame(1, 0, 0), 2);
    // With 4093 bytes of junk the header's fourth byte is at offset 4096, the last one the search
    // reads; one more byte of junk puts it out of reach.
    for (uint32_t junk : {0u, 100u, 4093u, 4094u}) {
        // A run of FF has the sync bits but also bitrate index 15 and layer bits 3, both of which
        // are rejected.
        std::vector<uint8_t> data(junk, 0xFF);  // sync-like bytes that never pass
        data.insert(data.end(), frames.begin(), frames.end());
        auto mp = std::make_unique<Mp3Stream>();
        EXPECT_EQ(Mp3Open(mp.get(), data.data(), uint32_t(data.size()), nullptr), junk <= 4093) << junk;
    }
}

TEST(Mp3Frame, ForeignHeadersAreFalseSyncsButModeMayChange) {
    Mp3TestFrame stereo = Mp3TestSilentFrame(1, 0, 0);
    // Differs from the first frame only in mode, which the lock does not compare; the next two
    // differ in frequency index and in version, which it does.
    Mp3TestFrame mono = Mp3TestSilentFrame(1, 0, 3);
    Mp3TestFrame otherRate = Mp3TestSilentFrame(1, 1, 0);
    Mp3TestFrame otherVersion = Mp3TestSilentFrame(0, 0, 0);
    std::vector<uint8_t> data = Join({Frames(stereo, 1), Frames(otherRate, 1), Frames(otherVersion, 1),
                                      Frames(mono, 1), Frames(stereo, 1)});
    // The foreign frames are skipped byte by byte (their silent bodies hold
    // no sync), the mono frame halves the output.
    EXPECT_EQ(DecodeSizes(data), (std::vector<uint32_t>{4608, 2304, 4608}));
}

TEST(Mp3Frame, CrcFreeFormatAndReservoirCases) {
    Mp3TestFrame plain = Mp3TestNoisyFrame(1, 0, 1, 5);
    Mp3TestFrame crc = plain;
    // A protection bit of 0 announces a CRC. The decoder steps over those two bytes, so the
    // samples must equal those of the plain stream.
    crc.protection = 0;
    std::vector<int16_t> a, b;
    DecodeSizes(Frames(plain, 3), &a);
    DecodeSizes(Frames(crc, 3), &b);
    EXPECT_EQ(a, b);
    // Two empty results would also compare equal.
    EXPECT_FALSE(a.empty());

    // Free format: no main data; the next search starts after the side
    // information.
    Mp3TestFrame freeFormat = Mp3TestSilentFrame(1, 0, 0);
    // Index 0 gives a bitrate of zero and so no main data. The frame claims no bits either, so it
    // passes the reservoir check and yields a full frame of silence.
    freeFormat.bitrateIndex = 0;
    EXPECT_EQ(DecodeSizes(Join({Frames(freeFormat, 1), Frames(Mp3TestSilentFrame(1, 0, 0), 1)})),
              (std::vector<uint32_t>{4608, 4608}));

    // A first frame that points back before the reservoir yields nothing.
    Mp3TestFrame back = Mp3TestSilentFrame(1, 0, 0);
    // The reservoir is still empty, so the start comes out at (0 - 100) * 8 = -800 bits and the
    // frame is skipped. The next frame needs no earlier data and decodes normally.
    back.mainDataBegin = 100;
    EXPECT_EQ(DecodeSizes(Join({Frames(back, 1), Frames(Mp3TestSilentFrame(1, 0, 0), 1)})),
              (std::vector<uint32_t>{0, 4608}));

    // Granules claiming more bits than the reservoir holds: skipped, not read.
    Mp3TestFrame greedy = Mp3TestNoisyFrame(1, 0, 0, 9);
    // Four granule channels claim 4 * 4095 = 16380 bits, about 2047 bytes, while one frame's main
    // data cannot exceed 1428.
    for (auto &gr : greedy.gi)
        for (Mp3GranuleInfo &g : gr)
            g.part2_3_length = 4095;
    // 511 is the largest value the 9-bit field can hold.
    greedy.gi[0][0].big_values = 511;
    EXPECT_EQ(DecodeSizes(Join({Frames(greedy, 1), Frames(Mp3TestSilentFrame(1, 0, 0), 1)})),
              (std::vector<uint32_t>{0, 4608}));
}

TEST(Mp3Frame, SmallDestinationDropsTheFrameUntouched) {
    Mp3Startup();
    std::vector<uint8_t> data = Frames(Mp3TestSilentFrame(1, 0, 0), 2);
    auto mp = std::make_unique<Mp3Stream>();
    ASSERT_TRUE(Mp3Open(mp.get(), data.data(), uint32_t(data.size()), nullptr));
    std::vector<uint8_t> buf(MP3_OUTPUT_BYTES, 0xAA);
    uint8_t *dst = buf.data();
    // One byte short of the frame's 4608, the closest size that must fail.
    uint32_t room = MP3_OUTPUT_BYTES - 1;
    EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), -2);
    EXPECT_EQ(dst, buf.data());
    EXPECT_EQ(room, MP3_OUTPUT_BYTES - 1);
    EXPECT_EQ(buf[0], 0xAA);
    room = MP3_OUTPUT_BYTES;
    // The dropped frame is not offered again: this call returns the second one, and the call after
    // it finds the end. dst still points at the start of buf because the failed call left it
    // alone.
    EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), 1);
    EXPECT_EQ(room, 0u);
    EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), 0);
}

TEST(Mp3Frame, DamagedStreamsEndCleanly) {
    std::vector<uint8_t> good = Join({Frames(Mp3TestNoisyFrame(1, 0, 1, 1), 1), Frames(Mp3TestNoisyFrame(1, 0, 1, 2), 1),
                                      Frames(Mp3TestNoisyFrame(1, 0, 1, 3), 1)});
    std::vector<uint8_t> lsf = Join({Frames(Mp3TestNoisyFrame(0, 2, 3, 4), 2)});
    // A fixed seed makes every run use the same damage. The generator's lowest bits have short
    // periods, so they are shifted out.
    uint32_t x = 99;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    std::vector<std::vector<uint8_t>> inputs;
    // The cuts fall before the side information is complete, just after it, halfway through the
    // stream, and one byte before its end, where the missing main data is filled with zeros.
    for (size_t cut : {size_t(5), size_t(40), good.size() / 2, good.size() - 1})
        inputs.emplace_back(good.begin(), good.begin() + long(cut));
    // Another stream's frames spliced into the middle of a frame.
    std::vector<uint8_t> spliced(good.begin(), good.begin() + 700);
    spliced.insert(spliced.end(), lsf.begin(), lsf.end());
    spliced.insert(spliced.end(), good.begin() + 700, good.end());
    inputs.push_back(spliced);
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> bytes = good;
        // Overwrites 30 random positions, which can hit headers and side information as well as
        // main data.
        for (int k = 0; k < 30; ++k)
            bytes[next() % bytes.size()] = uint8_t(next());
        inputs.push_back(bytes);
        std::vector<uint8_t> noise(3000);
        // Odd rounds set the top three bits of every byte. A sync then needs just the other five
        // bits of its first byte, a chance of 1 in 32 per position instead of 1 in 2048, so many
        // more false headers get past the first test.
        for (uint8_t &b : noise)
            b = uint8_t(next() | (i % 2 ? 0xE0 : 0));
        inputs.push_back(noise);
    }
    for (const auto &in : inputs) {
        // Exact-size copies so that the sanitizer sees any overread.
        std::vector<uint8_t> exact(in);
        // An input that does not open passes with an empty list; for those, finishing without a
        // bad read is the whole check.
        for (uint32_t n : DecodeSizes(exact))
            EXPECT_LE(n, MP3_OUTPUT_BYTES);
    }
}

}  // namespace
