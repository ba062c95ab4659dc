#include "Sono/src/sono_streamchannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_stream.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/src/testsupport/sonotestwav.h"

namespace {


// A slope steep enough that a sample played twice or skipped is far outside
// the rounding of the mix, and that does not repeat within the longest stream.
int16_t Slope(uint32_t i) {
    return int16_t(1000 + (i * 11) % 30000);
}

class StreamChannelTest : public SonoTest {};

// Streams shorter than the ring, as long as it, and many times longer are
// decoded from wav files and heard through the wav writer sample for
// sample: no gap, no repeat, and silence after the end.
TEST_F(StreamChannelTest, StreamsOfEverySizeAgainstTheRingPlayWithoutGapsOrRepeats) {
    constexpr uint32_t kRing = 2304;  // 50 ms at 48 kHz
    for (uint32_t length : {1000u, kRing, 9 * kRing + 77}) {
        SCOPED_TRACE(length);
        SonoBytes pcm;
        for (uint32_t i = 0; i < length; ++i)
            SonoTestPut16(&pcm, uint16_t(Slope(i)));
        const SonoBytes file = SonoTestWav({1, 1, 48000, 16}, pcm);
        const std::string path = testing::TempDir() + "sono_stream_sizes_" + std::to_string(getpid()) + ".wav";
        SonoSystem *system = Object(Create());
        ASSERT_EQ(system->SetOutput(SONO_OUTPUT_WAVWRITER_NRT), SONO_RESULT_OK);
        ASSERT_EQ(system->Init(4, SONO_INIT_STREAM_FROM_UPDATE, const_cast<char *>(path.c_str())), SONO_RESULT_OK);
        system->streamDecodeBufferMs = 50;
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(file.size());
        SonoSound *sound = nullptr;
        ASSERT_EQ(SonoSystemCreateSoundInternal(system, reinterpret_cast<const char *>(file.data()),
                                                SONO_MODE_OPEN_MEMORY | SONO_MODE_STREAM | SONO_MODE_LOOP_OFF, &info,
                                                &sound),
                  SONO_RESULT_OK);
        ASSERT_EQ(static_cast<SonoStream *>(sound)->RingLength(), kRing);
        HSonoChannel handle = 0;
        ASSERT_EQ(SonoSystemPlaySoundInternal(system, -1, sound, false, &handle), SONO_RESULT_OK);
        SonoChannel *channel = &system->channels[0];
        bool playing = true;
        for (uint32_t updates = 0; playing && updates < length / 512 + 16; ++updates) {
            ASSERT_EQ(system->Update(), SONO_RESULT_OK);
            playing = false;
            if (channel->currentHandle == handle && channel->voices[0])
                channel->IsPlaying(&playing);
        }
        EXPECT_FALSE(playing);
        sound->Release(true);
        ASSERT_EQ(system->Close(false), SONO_RESULT_OK);
        const std::vector<int16_t> out = SonoTestReadWrittenSamples(path);
        std::remove(path.c_str());
        const size_t frames = out.size() / 2;
        size_t first = 0;
        while (first < frames && out[2 * first] == 0)
            ++first;
        ASSERT_LT(first + length + 2, frames);
        std::vector<int16_t> left(frames);
        for (size_t i = 0; i < frames; ++i)
            left[i] = out[2 * i];
        size_t start = 0;
        double gain = 0;
        SonoTestFitSignal(left, first, length, Slope, &start, &gain);
        ASSERT_GT(gain, 0.3);
        for (uint32_t k = 64; k < length; ++k) {
            ASSERT_NEAR(out[2 * (start + k)], gain * Slope(k), 2.0) << "sample " << k;
            ASSERT_EQ(out[2 * (start + k)], out[2 * (start + k) + 1]);
        }
        for (size_t i = start + length + 64; i < frames; ++i)
            ASSERT_EQ(out[2 * i], 0) << "frame " << i - start;  // nothing after the end
    }
}

}  // namespace
