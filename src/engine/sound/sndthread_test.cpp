/*
 * Checks the decoding helpers and the decode tasks with generated mp3 frames and a test sound
 * device. The SndDecode tests call the functions directly and compare exact sizes and bytes. The
 * SndDecodeThread tests stop the decode thread and call SndDecodeRunPass themselves, so a task
 * moves on only at known points; one test starts the real thread again. A task goes through start,
 * passes, poll and SndDecodeCollect, and release counts on the device show when it gives up its
 * buffer.
 */
#include "engine/sound/sndthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/testsupport/mp3testframe.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndutility.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {

// Puts an 11-byte header before the mp3 data: three letters, the start trim at offset 3 and the
// end trim at offset 7, both unaligned and so written with memcpy.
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

    // The 307200 bytes of big are over the limit of 262144, while exactly SND_STREAM_MIN_BYTES is
    // not enough. At the larger size only looping together with a nonzero trim forces a whole
    // decode; either one alone still streams.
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
    // 1105 samples of 2 bytes remove 2210 bytes, so the first byte left is the old index 2210,
    // stored as 2210 mod 256 = 162.
    SndDecodeTrim(&cut, SndAmpInfo{1105, 0, 11}, 2);
    ASSERT_EQ(cut.size(), 5000u - 2210u);
    EXPECT_EQ(cut[0], uint8_t(2210));
    cut = pcm;
    SndDecodeTrim(&cut, SndAmpInfo{10, 20, 11}, 2);
    ASSERT_EQ(cut.size(), 5000u - 60u);
    EXPECT_EQ(cut.back(), uint8_t(4959));
    // 3000 samples are 6000 bytes, more than the 5000 there. 0xFFFFFFFF times 2 does not fit in 32
    // bits, and a wrapped product or sum must not leave data behind.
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
    // The 150 trimmed samples take 300 bytes away, and what is left begins 100 * 2 = 200 bytes
    // into the plain decode, otherwise unchanged.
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
        // Three frames of room over a two-frame stream make one call run past the end. The 0xAA
        // fill tells bytes never written from the zeros expected there.
        std::vector<uint8_t> dest(3 * MP3_OUTPUT_BYTES, 0xAA);
        bool more = SndStreamDecodeInto(mp.get(), mp3.data(), uint32_t(mp3.size()), flags, dest.data(),
                                        uint32_t(dest.size()));
        EXPECT_EQ(more, flags != 0);
        EXPECT_EQ(memcmp(dest.data(), whole.data(), whole.size()), 0);
        // The third frame: the first again (from silence), or zeros.
        std::vector<uint8_t> third(dest.begin() + long(whole.size()), dest.end());
        // A looping stream must carry no decoder state over the restart, so its third frame equals
        // the first byte for byte.
        std::vector<uint8_t> want = flags ? std::vector<uint8_t>(whole.begin(), whole.begin() + MP3_OUTPUT_BYTES)
                                          : std::vector<uint8_t>(MP3_OUTPUT_BYTES, 0);
        EXPECT_EQ(third, want) << flags;
    }
}

TEST(SndDecode, RefillWritesWholeBlocksShortOfTheCursor) {
    const uint32_t size = SND_STREAM_FRAMES * 4608, block = 4608;
    EXPECT_EQ(size, 700416u);
    // The free space runs from the write offset forward to the play cursor, wrapping at the
    // buffer's end, and must exceed a block plus the 32 guard bytes. For 690000 and 5000 it is
    // 10416 + 5000 = 15416; less the guard, 15384 holds three blocks, 13824 bytes.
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

// Start has to come before the first stop, because it is what starts the thread. The stop in
// TearDown also destroys tasks a test left behind, while the test environment still exists.
class SndDecodeThread : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        Start();
        // The manager started the thread; these tests run the passes themselves.
        SndDecodeThreadStop();
    }
    void TearDown() override {
        SndDecodeThreadStop();
        SndTest::TearDown();
    }
    // Passes until the task has a result (bounded).
    bool PollUntilDone(HDecodeTask h, void **buffer, uint32_t *bytes, SndWaveFormat *format) {
        // Polling comes before each pass, so a ready result costs no extra pass. Success closes a
        // whole decode's handle, which must not be polled again. The bound makes a stuck task fail
        // the test instead of hanging it.
        for (int i = 0; i < 1000; ++i) {
            if (SndDecodePoll(h, buffer, bytes, format))
                return true;
            SndDecodeRunPass();
        }
        return false;
    }
};

TEST_F(SndDecodeThread, WholeDecodeMakesOneTrimmedBuffer) {
    std::vector<uint8_t> mp3 = WithAmp(1105, 0, NoisyStream(3));
    HDecodeTask h = SndDecodeStartWhole(mp3.data(), uint32_t(mp3.size()), 0, nullptr);
    EXPECT_EQ(SndDecodeWholeCount(), 1u);
    void *buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    EXPECT_FALSE(SndDecodePoll(h, &buffer, &bytes, &format));
    ASSERT_TRUE(PollUntilDone(h, &buffer, &bytes, &format));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(bytes, 3u * MP3_OUTPUT_BYTES - 2210u);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(dev.Count("CreateSound"), 1u);
    // The handle is closed by the poll; collection destroys the task.
    SndDecodeCollect(0);
    EXPECT_EQ(SndDecodeWholeCount(), 0u);
    SndDevice()->ReleaseSound(buffer);
}

TEST_F(SndDecodeThread, StreamFillsItsBufferAndEndsWhenItsHandleCloses) {
    std::vector<uint8_t> mp3 = NoisyStream(4);
    HDecodeTask h = SndDecodeStartStream(mp3.data(), uint32_t(mp3.size()), 0, nullptr);
    void *buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    ASSERT_TRUE(PollUntilDone(h, &buffer, &bytes, &format));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(bytes, 152u * 4608u);
    EXPECT_EQ(dev.Last("CreateSound")->flags & SND_FLAG_STREAMING, SND_FLAG_STREAMING);
    // The task streams on: the handle stays open until its owner closes it.
    EXPECT_EQ(SndDecodeRunPass(), SND_DECODE_STREAM_PERIOD_MS);
    // Counted before the handle closes, so the single release expected below covers both the pass
    // that ends the task and its collection.
    size_t released = dev.Count("ReleaseSound");
    HandleClose(HandleToRec(h));
    EXPECT_EQ(SndDecodeRunPass(), SND_DECODE_INFINITE);
    SndDecodeCollect(0);
    EXPECT_EQ(dev.Count("ReleaseSound"), released + 1);
    SndDevice()->ReleaseSound(buffer);
}

TEST_F(SndDecodeThread, FadeStepsTheVolumeAndReleasesTheBuffer) {
    SndWaveFormat format{1, 1, 22050, 44100, 2, 16, 0};
    std::vector<uint8_t> pcm(4410, 0);
    void *buffer = SndDevice()->CreateSound(0, &format, uint32_t(pcm.size()), pcm.data());
    // The start attenuation is added to the fade's own. At time 0 that gives 0 - 100; after 250 of
    // 500 ms the volume is 0.5, or -602, which gives -702.
    SndDecodeFadeOut(buffer, 500, -100);
    SndDevice()->ReleaseSound(buffer);  // the fade holds its own reference
    EXPECT_EQ(SndDecodeRunPass(), SND_DECODE_FADE_PERIOD_MS);
    EXPECT_EQ(dev.Last("SetVolume")->value, -100);
    clock->Advance(250);
    SndDecodeRunPass();
    EXPECT_EQ(dev.Last("SetVolume")->value, SndVolumeToAttenuation(0.5f) - 100);
    // At 550 ms the fade is over, yet this pass still sets the final silent volume; the buffer is
    // released by the collection after it.
    clock->Advance(300);
    EXPECT_EQ(SndDecodeRunPass(), SND_DECODE_INFINITE);
    EXPECT_EQ(dev.Last("SetVolume")->value, SndVolumeToAttenuation(0.0f) - 100);
    size_t released = dev.Count("ReleaseSound");
    SndDecodeCollect(0);
    EXPECT_EQ(dev.Count("ReleaseSound"), released + 1);
    // Collection runs at most once per stream period.
    buffer = SndDevice()->CreateSound(0, &format, uint32_t(pcm.size()), pcm.data());
    // A fade of 0 ms ends in its first pass. The last collection ran at 0, so the one at 100 comes
    // too early and the one at 166 releases the buffer.
    SndDecodeFadeOut(buffer, 0, 0);
    SndDevice()->ReleaseSound(buffer);
    released = dev.Count("ReleaseSound");
    SndDecodeRunPass();
    SndDecodeCollect(100);
    EXPECT_EQ(dev.Count("ReleaseSound"), released);
    SndDecodeCollect(166);
    EXPECT_EQ(dev.Count("ReleaseSound"), released + 1);
}

std::atomic<int> s_completions;
void CountCompletion(void *param) {
    s_completions += *static_cast<int *>(param);
}

TEST_F(SndDecodeThread, TheThreadRunsTasksAndCompletionsReportTheirEnd) {
    s_completions = 0;
    std::vector<uint8_t> mp3 = NoisyStream(5);
    SndDecodeThreadStart();
    EXPECT_TRUE(SndDecodeThreadIsRunning());
    HDecodeTask h = SndDecodeStartWhole(mp3.data(), uint32_t(mp3.size()), 0, nullptr);
    // Static, because the task keeps this pointer until it is destroyed.
    static int one = 1;
    SndDecodeSetCompletion(h, CountCompletion, &one);
    // Closing the handle does not cancel the decode; it leaves nobody waiting, so the finished
    // task can be collected.
    HandleClose(HandleToRec(h));
    // Collected (and its completion run) once the thread has finished it.
    EXPECT_TRUE(ExeTestWaitUntil([] {
        // Each try moves the time on by a full stream period, since a collection at an unchanged
        // time would be skipped.
        static uint32_t s_now;
        s_now += SND_DECODE_STREAM_PERIOD_MS;
        SndDecodeCollect(s_now);
        return s_completions.load() == 1;
    }));
    // The decode ran on the thread's own CPU clock.
    uint64_t cpuNs = 0;
    EXPECT_TRUE(SndDecodeThreadCpuTime(&cpuNs));
    EXPECT_GT(cpuNs, 0u);
    SndDecodeThreadStop();
    EXPECT_FALSE(SndDecodeThreadIsRunning());
    EXPECT_FALSE(SndDecodeThreadCpuTime(&cpuNs));
    EXPECT_EQ(SndDecodeWholeCount(), 0u);
}

}  // namespace
