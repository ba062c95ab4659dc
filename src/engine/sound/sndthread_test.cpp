#include "engine/sound/sndthread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/testsupport/mp3testframe.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"

namespace {

std::vector<uint8_t> WithAmp(uint32_t startTrim, uint32_t endTrim, const std::vector<uint8_t> &mp3) {
    std::vector<uint8_t> out = {'A', 'M', 'P'};
    out.resize(11);
    memcpy(out.data() + 3, &startTrim, 4);
    memcpy(out.data() + 7, &endTrim, 4);
    out.insert(out.end(), mp3.begin(), mp3.end());
    return out;
}

std::vector<uint8_t> NoisyStream(int frames) {
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t> f = Mp3TestWriteFrame(Mp3TestNoisyFrame(1, 0, 1, uint32_t(i + 1)));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

TEST(SndDecode, AmpHeaderAndTheChoiceToStream) {
    std::vector<uint8_t> big(300 * 1024, 0);
    std::vector<uint8_t> trimmed = WithAmp(1105, 0, big);
    std::vector<uint8_t> untrimmed = WithAmp(0, 0, big);
    SndAmpInfo amp = SndDecodeReadAmp(trimmed.data(), uint32_t(trimmed.size()));
    EXPECT_EQ(amp.startTrim, 1105u);
    EXPECT_EQ(amp.endTrim, 0u);
    EXPECT_EQ(amp.dataOffset, 11u);
    // Ten bytes cannot hold the header.
    EXPECT_EQ(SndDecodeReadAmp("AMPxxxxxxx", 10).dataOffset, 0u);

    struct Case {
        const std::vector<uint8_t> *data;
        uint32_t bytes;
        uint32_t flags;
        bool streams;
    } cases[] = {
        {&big, uint32_t(big.size()), 0, true},
        {&trimmed, uint32_t(trimmed.size()), SND_FLAG_LOOPING, false},
        {&trimmed, uint32_t(trimmed.size()), 0, true},
        {&untrimmed, uint32_t(untrimmed.size()), SND_FLAG_LOOPING, true},
        {&big, 200 * 1024, 0, false},
        {&big, SND_STREAM_MIN_BYTES, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SndDecodeShouldStream(c.data->data(), c.bytes, c.flags), c.streams) << c.bytes << " " << c.flags;
}

TEST(SndDecode, TrimsAreClampedToTheData) {
    std::vector<uint8_t> pcm(5000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = uint8_t(i);
    std::vector<uint8_t> cut = pcm;
    SndDecodeTrim(&cut, SndAmpInfo{1105, 0, 11}, 2);
    ASSERT_EQ(cut.size(), 5000u - 2210u);
    EXPECT_EQ(cut[0], uint8_t(2210));
    cut = pcm;
    SndDecodeTrim(&cut, SndAmpInfo{10, 20, 11}, 2);
    ASSERT_EQ(cut.size(), 5000u - 60u);
    EXPECT_EQ(cut.back(), uint8_t(4959));
    for (SndAmpInfo huge : {SndAmpInfo{3000, 0, 11}, SndAmpInfo{0, 0xFFFFFFFF, 11}, SndAmpInfo{0xFFFFFFFF, 0xFFFFFFFF, 11}}) {
        cut = pcm;
        SndDecodeTrim(&cut, huge, 2);
        EXPECT_TRUE(cut.empty());
    }
}

TEST(SndDecode, WholeDecodeDropsTheTrimmedSamples) {
    std::vector<uint8_t> mp3 = NoisyStream(3);
    SndWaveFormat plainFormat{}, ampFormat{};
    std::vector<uint8_t> plain, trimmed;
    ASSERT_TRUE(SndDecodeWhole(mp3.data(), uint32_t(mp3.size()), &plainFormat, &plain));
    EXPECT_EQ(plain.size(), 3u * MP3_OUTPUT_BYTES);
    std::vector<uint8_t> withAmp = WithAmp(100, 50, mp3);
    ASSERT_TRUE(SndDecodeWhole(withAmp.data(), uint32_t(withAmp.size()), &ampFormat, &trimmed));
    EXPECT_EQ(ampFormat.samplesPerSec, 44100u);
    ASSERT_EQ(trimmed.size(), plain.size() - 300);
    EXPECT_EQ(memcmp(trimmed.data(), plain.data() + 200, trimmed.size()), 0);
    SndWaveFormat f{};
    std::vector<uint8_t> none;
    EXPECT_FALSE(SndDecodeWhole("not sound data at all", 21, &f, &none));
}

TEST(SndDecode, StreamsLoopOrEndWithSilence) {
    std::vector<uint8_t> mp3 = NoisyStream(2);
    std::vector<uint8_t> whole;
    SndWaveFormat f{};
    ASSERT_TRUE(SndDecodeWhole(mp3.data(), uint32_t(mp3.size()), &f, &whole));
    for (uint32_t flags : {0u, uint32_t(SND_FLAG_LOOPING)}) {
        Mp3Startup();
        auto mp = std::make_unique<Mp3Stream>();
        ASSERT_TRUE(Mp3Open(mp.get(), mp3.data(), uint32_t(mp3.size()), nullptr));
        std::vector<uint8_t> dest(3 * MP3_OUTPUT_BYTES, 0xAA);
        bool more = SndStreamDecodeInto(mp.get(), mp3.data(), uint32_t(mp3.size()), flags, dest.data(),
                                        uint32_t(dest.size()));
        EXPECT_EQ(more, flags != 0);
        EXPECT_EQ(memcmp(dest.data(), whole.data(), whole.size()), 0);
        // The third frame: the first again (from silence), or zeros.
        std::vector<uint8_t> third(dest.begin() + long(whole.size()), dest.end());
        std::vector<uint8_t> want = flags ? std::vector<uint8_t>(whole.begin(), whole.begin() + MP3_OUTPUT_BYTES)
                                          : std::vector<uint8_t>(MP3_OUTPUT_BYTES, 0);
        EXPECT_EQ(third, want) << flags;
    }
}

TEST(SndDecode, RefillWritesWholeBlocksShortOfTheCursor) {
    const uint32_t size = SND_STREAM_FRAMES * 4608, block = 4608;
    EXPECT_EQ(size, 700416u);
    struct Case {
        uint32_t write, play, bytes;
    } cases[] = {
        {0, 0, 0},                         // full
        {0, 10000, 9216},                  // two blocks fit before the guard
        {0, 4640, 0},                      // one block plus the guard is not enough
        {0, 4641, 4608},
        {690000, 5000, 13824},             // wraps
        {4608, 0, (size - 4608 - 32) / block * block},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SndStreamRefillBytes(c.write, c.play, size, block), c.bytes) << c.write << " " << c.play;
}

}  // namespace
