/*
 * Checks the sample conversion on its own and then through a sound-card unit in a graph. The
 * conversion tests compare exact stored integers, covering truncation, limiting, gain, strides and
 * refused format pairs. The unit tests feed a constant signal through a generator and expect each
 * device sample to hold the matching value, with a conversion buffer present only for the integer
 * device.
 */
#include "Sono/src/dspsoundcard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Sono/src/testsupport/dsptest.h"

namespace {

// Reads one stored sample back with its sign, low byte first for 16 and 24 bits, so one table of
// signed values serves the four integer formats.
int32_t Stored(const uint8_t *p, int format) {
    switch (format) {
    case SONO_FORMAT_PCM8:
        return int8_t(p[0]);
    case SONO_FORMAT_PCM16:
        return int16_t(uint16_t(p[0] | p[1] << 8));
    case SONO_FORMAT_PCM24: {
        int32_t s = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        return (s ^ 0x800000) - 0x800000;
    }
    default: {
        int32_t s;
        std::memcpy(&s, p, 4);
        return s;
    }
    }
}

// The vector switch outlasts a single test, so it is turned back on here even when an assertion
// ends a test early.
class ConvertTest : public ::testing::Test {
  protected:
    void TearDown() override { SonoSetVectorPaths(true); }
};

// The same table must hold with vector paths on and off. The last row shows truncation towards
// zero: -0.00001 * 8388608 is about -83.9 and is stored as -83.
TEST_F(ConvertTest, FloatToIntegerTruncatesAndLimits) {
    struct Case {
        float in;
        int32_t want[4];  // 8, 16, 24, 32 bits
    } cases[] = {
        {1.0f, {127, 32767, 8388607, 2147483647}},
        {-1.0f, {-128, -32768, -8388608, INT32_MIN}},
        {-1.5f, {-128, -32768, -8388608, -2147483647}},
        {1.5f, {127, 32767, 8388607, 2147483647}},
        {0.5f, {64, 16384, 4194304, 1073741824}},
        {-0.00001f, {0, 0, -83, -21474}},
    };
    for (bool vector : {true, false}) {
        SonoSetVectorPaths(vector);
        for (const Case &c : cases) {
            // Relies on the integer formats being numbered consecutively from 1, which also gives
            // the index into want.
            for (int format = SONO_FORMAT_PCM8; format <= SONO_FORMAT_PCM32; ++format) {
                uint8_t out[4] = {};
                ASSERT_EQ(DspConvert(out, &c.in, format, SONO_FORMAT_FLOAT, 1, 1, 1, 1.0f), SONO_RESULT_OK);
                EXPECT_EQ(Stored(out, format), c.want[format - 1]) << "in " << c.in << " format " << format;
            }
        }
    }
}

TEST_F(ConvertTest, FloatOutputIsLimitedAndGainScales) {
    const float in[3] = {1.5f, -2.0f, 0.25f};
    float out[3];
    ASSERT_EQ(DspConvert(out, in, SONO_FORMAT_FLOAT, SONO_FORMAT_FLOAT, 3, 1, 1, 1.0f), SONO_RESULT_OK);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 0.25f);
    int16_t pcm[3];
    ASSERT_EQ(DspConvert(pcm, in, SONO_FORMAT_PCM16, SONO_FORMAT_FLOAT, 3, 1, 1, 0.5f), SONO_RESULT_OK);
    // 0.25 * 0.5 * 32768 = 4096.
    EXPECT_EQ(pcm[2], 4096);
}

// With strides of 2, samples 0 and 2 are read and written; the 9 left in out[1] shows that the gap
// is not touched.
TEST_F(ConvertTest, IntegerToFloatWithStrides) {
    const int16_t pcm[4] = {-32768, 111, 16384, 222};
    float out[4] = {9, 9, 9, 9};
    ASSERT_EQ(DspConvert(out, pcm, SONO_FORMAT_FLOAT, SONO_FORMAT_PCM16, 2, 2, 2, 1.0f), SONO_RESULT_OK);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 9.0f);
    EXPECT_EQ(out[2], 0.5f);
    // The bytes form 0x800000, the most negative 24-bit value, so it reads as -1.0 and the gain
    // makes it -0.5.
    const uint8_t b24[3] = {0x00, 0x00, 0x80};
    ASSERT_EQ(DspConvert(out, b24, SONO_FORMAT_FLOAT, SONO_FORMAT_PCM24, 1, 1, 1, 0.5f), SONO_RESULT_OK);
    EXPECT_EQ(out[0], -0.5f);
}

TEST_F(ConvertTest, IntegerToIntegerIsRefused) {
    int16_t in[2] = {1, 2};
    int8_t out[2] = {5, 5};
    EXPECT_EQ(DspConvert(out, in, SONO_FORMAT_PCM8, SONO_FORMAT_PCM16, 2, 1, 1, 1.0f),
              SONO_RESULT_CONVERSION_UNSUPPORTED);
    EXPECT_EQ(out[0], 5);
    float f[2] = {0, 0};
    // An unknown destination format is refused too, even with a float source.
    EXPECT_EQ(DspConvert(out, f, 9, SONO_FORMAT_FLOAT, 2, 1, 1, 1.0f), SONO_RESULT_CONVERSION_UNSUPPORTED);
}

class SoundCardTest : public dsptest::GraphTest {
  protected:
    // The cast relies on the sound-card category making the graph create a SoundCardUnit.
    SoundCardUnit *Card(int format, int channels) {
        DspDescription d = dsptest::Description("Sono SoundCard Unit", DSP_CATEGORY_SOUNDCARD, channels);
        d.sampleFormat = format;
        return static_cast<SoundCardUnit *>(Unit(d));
    }
};

TEST_F(SoundCardTest, FloatDeviceNeedsNoConversionBuffer) {
    SoundCardUnit *card = Card(SONO_FORMAT_FLOAT, 2);
    EXPECT_EQ(card->convertBuffer, nullptr);
    EXPECT_EQ(card->depth, 0);
    dsptest::Signal dc{dsptest::Signal::kDc, 0.25f, 0, 2};
    Connect(card, Generator(&dc));
    std::vector<float> out = Mix(card, 256, 2);
    for (float v : out)
        EXPECT_EQ(v, 0.25f);
}

TEST_F(SoundCardTest, SixteenBitDeviceGetsConvertedBlocks) {
    SoundCardUnit *card = Card(SONO_FORMAT_PCM16, 2);
    ASSERT_NE(card->convertBuffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(card->convertBuffer) % 16, 0u);
    dsptest::Signal dc{dsptest::Signal::kDc, -0.5f, 0, 2};
    Connect(card, Generator(&dc));
    // Prefilled with 7 so that a sample left unwritten fails the check; 1024 frames of 2 channels
    // fill all 2048 entries, each -0.5 * 32768 = -16384.
    std::vector<int16_t> out(2048, 7);
    ASSERT_EQ(DspGraphMix(&graph, card, out.data(), 1024, 2), SONO_RESULT_OK);
    for (int16_t v : out)
        EXPECT_EQ(v, -16384);
}

}  // namespace
