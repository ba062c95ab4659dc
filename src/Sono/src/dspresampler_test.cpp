/*
 * Checks the resampler by comparing its output with a source whose value at each frame can be
 * computed. The fixture builds a unit on a Source, and Block pulls one block straight from the
 * unit and moves the mixer clock on, so successive calls must run in playing order. Expected
 * values come from a 32.32 position kept alongside the unit's own. The last tests build the stream
 * variant, fed by a generator unit, and pull it through the graph from the root.
 */
#include "Sono/src/dspresampler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Sono/src/testsupport/dsptest.h"

namespace {

using dsptest::Signal;

// One source frame in 32.32 fixed point, so frame n sits at n << 32 and a speed of kOne moves one
// frame per output frame.
constexpr uint64_t kOne = uint64_t(1) << 32;

// A source of float frames: frame f of channel k is Value(f, k); the read
// that fills block number endAt reports the end of the data.
struct Source {
    int channels = 1;
    int calls = 0;
    // calls is raised before it is compared with this, so -1 never matches and the source never
    // ends.
    int endAt = -1;
    // Runs on across reads, so the data has no seam where one block ends and the next begins.
    uint64_t frame = 0;
    double period = 0;  // sine period in frames; 0 = a ramp
    float Value(uint64_t f, int k) const {
        if (period > 0)
            return float(std::sin(2.0 * M_PI * double(f) / period));
        // The ramp restarts every 1000 frames. Channel k is raised by k steps, so frame 5 gives
        // 0.005 on channel 0 and 0.006 on channel 1, and swapped channels would show.
        return float(f % 1000) / 1000.0f + float(k) * 0.001f;
    }
};

SonoResult SourceRead(DspState *state, float *, float *out, uint32_t length, int, int channels) {
    Source *s = static_cast<Source *>(state->pluginData);
    ++s->calls;
    for (uint32_t i = 0; i < length; ++i, ++s->frame)
        for (int k = 0; k < channels; ++k)
            out[i * unsigned(channels) + unsigned(k)] = s->Value(s->frame, k);
    // The block is filled before the end is reported, so the frames of the ending read are still
    // valid data.
    return s->calls == s->endAt ? SONO_RESULT_END_OF_DATA : SONO_RESULT_OK;
}

class ResamplerTest : public dsptest::GraphTest {
  protected:
    // Builds a codec-type unit that reads from src, which must outlive the reads because only its
    // pointer is kept. The endless length stops the position from being held at a sound's end;
    // tests that need an end set sourceLength afterwards.
    DspResampler *Resampler(Source *src, int blockLength = 0) {
        DspDescription d = dsptest::Description("Sono Resampler Unit", DSP_CATEGORY_CODEC, src->channels);
        d.read = SourceRead;
        d.blockLength = blockLength;
        d.sampleFormat = SONO_FORMAT_FLOAT;
        auto *r = static_cast<DspResampler *>(Unit(d));
        r->state.pluginData = src;
        r->sourceLength = DSP_SOURCE_ENDLESS;
        return r;
    }
    // Reads one block straight from the unit.
    std::vector<float> Block(DspResampler *r, uint32_t frames) {
        // The source's values stay within -1 to 1, so a frame the unit failed to write would still
        // hold -9 and fail the comparisons.
        std::vector<float> out(size_t(frames) * size_t(r->description.channels), -9.0f);
        float *result = nullptr;
        int ch = 0;
        uint32_t n = frames;
        DspUnitClearExecuted(r);
        EXPECT_EQ(r->read(out.data(), &result, &n, r->description.channels, &ch, 2), SONO_RESULT_OK);
        // The unit may hand back a buffer other than the one it was given, so the result is copied
        // over in that case.
        if (result != out.data())
            std::memcpy(out.data(), result, out.size() * sizeof(float));
        // Start and stop clocks are measured against this, so it has to advance by what was just
        // read.
        graph.mixerClock += frames;
        return out;
    }
};

TEST_F(ResamplerTest, SpeedIsTheRateRatioInFixedPoint) {
    Source src;
    DspResampler *r = Resampler(&src);
    EXPECT_EQ(r->outputRate, 48000);
    struct Case {
        float frequency;
        // 44100 / 48000 is 0.91875, and times 2^32 that is 3946001203.2, which truncates to
        // 3946001203.
        uint64_t speed;
    } cases[] = {{44100.0f, 3946001203u}, {48000.0f, kOne}, {96000.0f, 2 * kOne}, {24000.0f, kOne / 2}};
    for (const Case &c : cases) {
        DspResamplerSetFrequency(r, c.frequency);
        EXPECT_EQ(r->speed, c.speed) << c.frequency;
    }
    EXPECT_EQ(uint64_t(0.91875 * 4294967296.0), 3946001203u);
}

// At a speed of one, each position falls on a whole frame, so the comparison can be exact. Five
// blocks of 1024 frames leave the position at frame 5120.
TEST_F(ResamplerTest, UnitSpeedCopiesTheSourceExactly) {
    Source src;
    src.channels = 2;
    DspResampler *r = Resampler(&src);
    DspResamplerSetFrequency(r, 48000.0f);
    for (uint64_t block = 0; block < 5; ++block) {
        std::vector<float> out = Block(r, 1024);
        for (uint64_t i = 0; i < 1024; ++i)
            for (int k = 0; k < 2; ++k)
                ASSERT_EQ(out[i * 2 + unsigned(k)], src.Value(block * 1024 + i, k)) << block << "/" << i;
    }
    EXPECT_EQ(r->sourcePosition, uint64_t(5 * 1024) << 32);
}

TEST_F(ResamplerTest, ResampledSineFollowsTheSourceForEveryMethod) {
    const double period = 441.0;  // 100 Hz at 44.1 kHz
    // Neighbouring frames of this sine differ by at most 2π / 441, about 0.014, so method 0 gets
    // 0.02. The other methods are held to the sine at the fractional position and need far tighter
    // limits.
    const float tolerance[] = {0.02f, 3e-4f, 2e-5f, 2e-5f};
    for (int method = 0; method <= 3; ++method) {
        graph.resampleMethod = method;
        Source src;
        src.period = period;
        DspResampler *r = Resampler(&src);
        DspResamplerSetFrequency(r, 44100.0f);
        uint64_t pos = 0;
        for (int block = 0; block < 4; ++block) {
            std::vector<float> out = Block(r, 1024);
            // The position adds the unit's own truncated speed, so both accumulate the same
            // rounding. It also advances for the skipped frames.
            for (uint32_t i = 0; i < 1024; ++i, pos += r->speed) {
                if (block == 0 && i < 4)
                    continue;  // the taps before the first frame are not source data
                const double at = double(pos) / 4294967296.0;
                const double want = method == 0 ? std::sin(2 * M_PI * std::floor(at) / period)
                                                : std::sin(2 * M_PI * at / period);
                ASSERT_NEAR(out[i], want, tolerance[method]) << "method " << method << " frame " << i;
            }
        }
    }
}

// Three reads of 256 frames give 768 frames of sound. The rest of the block must be silent, and
// the source must not be called a fourth time.
TEST_F(ResamplerTest, SourceEndPlaysOutTheRingThenFinishes) {
    Source src;
    src.endAt = 3;
    DspResampler *r = Resampler(&src, 256);
    DspResamplerSetFrequency(r, 48000.0f);
    std::vector<float> out = Block(r, 1024);
    for (uint64_t i = 0; i < 768; ++i)
        ASSERT_EQ(out[i], src.Value(i, 0)) << i;
    for (uint64_t i = 768; i < 1024; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_TRUE(r->flags & DSP_FLAG_FINISHED);
    EXPECT_EQ(src.calls, 3);
}

// A start at 5100 with the clock at 5000 gives 100 silent frames, then 924 frames of sound, and
// the source position moves for those 924 alone. Output 101 lies at source position 0.91875, which
// gives 0.00091875 between frames 0 and 1.
TEST_F(ResamplerTest, StartClockDelaysAndStopClockCuts) {
    Source src;
    DspResampler *r = Resampler(&src);
    DspResamplerSetFrequency(r, 44100.0f);
    graph.mixerClock = 5000;
    r->startClock = 5100;
    std::vector<float> out = Block(r, 1024);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[size_t(i)], 0.0f);
    EXPECT_EQ(out[100], 0.0f);  // the source's first frame is 0
    EXPECT_NEAR(out[101], src.Value(0, 0) * (1 - 0.91875f) + src.Value(1, 0) * 0.91875f, 1e-6f);
    EXPECT_EQ(r->sourcePosition, 924 * r->speed);

    Source src2;
    DspResampler *s = Resampler(&src2);
    DspResamplerSetFrequency(s, 48000.0f);
    // Block has already moved the clock to 6024, so the stop is set relative to it: frame 999 is
    // the last one heard.
    s->stopClock = graph.mixerClock + 1000;
    out = Block(s, 1024);
    EXPECT_EQ(out[999], src2.Value(999, 0));
    for (int i = 1000; i < 1024; ++i)
        ASSERT_EQ(out[size_t(i)], 0.0f);
    EXPECT_TRUE(s->flags & DSP_FLAG_FINISHED);
    EXPECT_EQ(s->sourcePosition, uint64_t(1000) << 32);
}

// With a loop from 1000 to 2000, three blocks of 1024 frames wrap the position twice: 2048 becomes
// 1048, then 2072 becomes 1072. Without a usable loop, 3072 is held at the length of 3000.
TEST_F(ResamplerTest, SourcePositionStopsAtTheEndOrWrapsOverTheLoop) {
    struct Case {
        uint32_t loopMode;
        int32_t loopCount;
        uint64_t want;  // frame after 2048 frames
    } cases[] = {
        {DSP_LOOP_NORMAL, -1, 2048 - 1000},  // passed 1999 at 2000: back by 1000
        {DSP_LOOP_NORMAL, 0, 3000},          // no loops left: stops at the length
        {0, -1, 3000},
    };
    for (const Case &c : cases) {
        Source src;
        DspResampler *r = Resampler(&src);
        DspResamplerSetFrequency(r, 48000.0f);
        r->sourceLength = 3000;
        r->loopStart = 1000;
        r->loopLength = 1000;
        r->loopMode = c.loopMode;
        r->loopCount = c.loopCount;
        Block(r, 1024);
        EXPECT_EQ(r->sourcePosition, uint64_t(1024) << 32);
        Block(r, 1024);
        Block(r, 1024);
        // want serves here to tell the stopping cases from the looping one, whose position is
        // checked after the third block as 3072 - 2000 = 1072.
        EXPECT_EQ(r->sourcePosition >> 32, c.want == 3000 ? 3000 : 3072 - 2000) << c.loopMode << "/" << c.loopCount;
    }
    Source once;
    DspResampler *r = Resampler(&once);
    DspResamplerSetFrequency(r, 48000.0f);
    // A length shorter than one block must hold the position inside that block, at 1000 and not
    // 1024.
    r->sourceLength = 1000;
    Block(r, 1024);
    EXPECT_EQ(r->sourcePosition, uint64_t(1000) << 32);
}

// A seek discards what the ring holds: both blocks are due for filling, reading restarts at the
// ring's start and the end marker is cleared. The target frame 300 shows up in sourcePosition
// alone. A codec-type unit also refuses an input.
TEST_F(ResamplerTest, SetPositionRestartsTheFill) {
    Source src;
    DspResampler *r = Resampler(&src);
    DspResamplerSetFrequency(r, 44100.0f);
    Block(r, 512);
    ASSERT_EQ(r->setPosition(300, false), SONO_RESULT_OK);
    EXPECT_EQ(r->blocksToFill, 2);
    EXPECT_EQ(r->readPosition, 0u);
    EXPECT_EQ(r->endMarker, -1);
    EXPECT_EQ(r->sourcePosition, uint64_t(300) << 32);
    EXPECT_EQ(r->setInput(r), SONO_RESULT_DSP_CONNECTION_REFUSED);
}

TEST_F(ResamplerTest, StreamVariantResamplesItsInputs) {
    DspUnit *root = Root();
    // Despite its name this is a sine with a period of 2048 frames, which the expected value below
    // recomputes at the half-speed position.
    Signal ramp{Signal::kSine, 1.0f, 2048.0, 2};
    DspUnit *gen = Generator(&ramp);
    auto *stream = static_cast<DspResampler *>(Unit(dsptest::Description("stream", DSP_CATEGORY_STREAM)));
    Connect(root, stream);
    ASSERT_EQ(stream->setInput(gen), SONO_RESULT_OK);
    DspGraphFlushRequests(&graph, true);
    DspResamplerSetFrequency(stream, 24000.0f);  // half speed
    uint64_t pos = 0;
    for (int block = 0; block < 3; ++block) {
        std::vector<float> out = Mix(root, 1024, 2);
        for (uint32_t i = 0; i < 1024; ++i, pos += stream->speed) {
            const double at = double(pos) / 4294967296.0;
            const float want = float(std::sin(2 * M_PI * at / 2048.0));
            ASSERT_NEAR(out[i * 2], want, 1e-4f) << block << "/" << i;
            ASSERT_NEAR(out[i * 2 + 1], want, 1e-4f);
        }
    }
    EXPECT_EQ(stream->ringChannels, 2);
    // Three output blocks at half speed use 1536 source frames, while the generator has produced
    // three blocks of 1024: two to fill the ring and one refill.
    EXPECT_EQ(ramp.frame, 2048u + 1024u);  // two blocks ahead of the reader
}

}  // namespace

namespace {

// An impulse shifted by a single frame would fail the exact comparison, and counting frames across
// blocks covers the seams at 1024 and 2048 as well.
TEST_F(ResamplerTest, StreamVariantAtUnitSpeedCopiesItsInput) {
    DspUnit *root = Root();
    Signal imp{Signal::kImpulse, 1.0f, 7.0, 2};
    DspUnit *gen = Generator(&imp);
    auto *stream = static_cast<DspResampler *>(Unit(dsptest::Description("stream", DSP_CATEGORY_STREAM)));
    Connect(root, stream);
    ASSERT_EQ(stream->setInput(gen), SONO_RESULT_OK);
    DspResamplerSetFrequency(stream, 48000.0f);
    for (uint64_t block = 0; block < 3; ++block) {
        std::vector<float> out = Mix(root, 1024, 2);
        for (uint64_t i = 0; i < 1024; ++i)
            ASSERT_EQ(out[i * 2], imp.At(block * 1024 + i)) << block << "/" << i;
    }
}

}  // namespace
