#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/sound/mp3/mp3int.h"

namespace {

// A stereo MPEG-1 44.1 kHz (or MPEG-2 22.05 kHz) granule with both channels'
// decoded lines given.
std::unique_ptr<Mp3Stream> Stereo(uint8_t id, uint8_t modeExt) {
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    memset(mp.get(), 0, sizeof(Mp3Stream));
    mp->id = id;
    mp->mode = 1;
    mp->modeExt = modeExt;
    mp->channels = 2;
    mp->granules = id ? 2 : 1;
    return mp;
}

TEST(Mp3Stereo, MidSideAndIntensityCases) {
    const float k = 0.7071067690849304f;
    float in[2][MP3_LINES], out[2][MP3_LINES];
    for (int i = 0; i < MP3_LINES; ++i) {
        in[0][i] = float(i % 7) - 3.0f;
        in[1][i] = float(i % 5) * 0.5f;
    }

    // Mid/side only: every line.
    auto mp = Stereo(1, 2);
    Mp3Stereo(mp.get(), 0, in, out);
    for (int i = 0; i < MP3_LINES; ++i) {
        ASSERT_FLOAT_EQ(out[0][i], (in[0][i] + in[1][i]) * k);
        ASSERT_FLOAT_EQ(out[1][i], (in[0][i] - in[1][i]) * k);
    }

    // Intensity with an all-zero right channel: every band takes its
    // position from the right channel's scale factors (band 21 from 20's).
    float zeroRight[2][MP3_LINES];
    memcpy(zeroRight[0], in[0], sizeof(in[0]));
    memset(zeroRight[1], 0, sizeof(zeroRight[1]));
    struct Case {
        uint8_t id, position;
        float left, right;  // factors of the left value
    } cases[] = {
        {1, 0, 0.0f, 1.0f},   // tan 0: all to the right
        {1, 6, 1.0f, 0.0f},   // tan(pi/2): all to the left
        {1, 3, 0.5f, 0.5f},   // tan(pi/4) = 1
        {0, 0, 1.0f, 1.0f},   // MPEG-2 position 0 copies
        {0, 3, 0.70710677f * 0.70710677f, 1.0f},
        {0, 4, 1.0f, 0.70710677f * 0.70710677f},
    };
    for (const Case &c : cases) {
        mp = Stereo(c.id, 1);
        mp->intensityScale = 1;
        for (int b = 0; b < 22; ++b) {
            mp->sf[0][1].l[b] = b < 21 ? c.position : 0;
            mp->isMax.l[b] = 15;
        }
        Mp3Stereo(mp.get(), 0, zeroRight, out);
        for (int i = 0; i < MP3_LINES; ++i) {
            ASSERT_NEAR(out[0][i], in[0][i] * c.left, 1e-5) << int(c.id) << " " << int(c.position) << " " << i;
            ASSERT_NEAR(out[1][i], in[0][i] * c.right, 1e-5) << int(c.id) << " " << int(c.position) << " " << i;
        }
    }

    // Positions the format leaves unused stay plain stereo: 7 and above in
    // MPEG-1 (tan(9 pi / 12) = -1 would divide by zero), the band's largest
    // value in MPEG-2.
    for (uint8_t id : {1, 0}) {
        mp = Stereo(id, 1);
        for (int b = 0; b < 22; ++b) {
            mp->sf[0][1].l[b] = id ? 9 : 7;
            mp->isMax.l[b] = 7;
        }
        Mp3Stereo(mp.get(), 0, zeroRight, out);
        for (int i = 0; i < MP3_LINES; ++i) {
            ASSERT_EQ(out[0][i], in[0][i]);
            ASSERT_EQ(out[1][i], 0.0f);
        }
    }
}

TEST(Mp3Stereo, ShortLinesMoveToSubbandOrderMixedKeepTheirLongPart) {
    auto mp = Stereo(1, 0);
    mp->mode = 0;
    float in[2][MP3_LINES], out[2][MP3_LINES];
    for (int i = 0; i < MP3_LINES; ++i)
        in[0][i] = in[1][i] = float(i);
    for (int ch = 0; ch < 2; ++ch) {
        mp->gi[0][ch].window_switching_flag = 1;
        mp->gi[0][ch].block_type = 2;
    }
    mp->gi[0][1].mixed_block_flag = 1;
    Mp3Stereo(mp.get(), 0, in, out);
    // Short band 0 at 44.1 kHz is 4 lines a window: window 1's first line
    // (bitstream line 4) goes to subband 0, slot 6.
    EXPECT_EQ(out[0][6], 4.0f);
    EXPECT_EQ(out[0][0], 0.0f);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(out[1][i], float(i));
    // Line 36 opens short band 3 (12 lines from frequency 12): subband 2.
    EXPECT_EQ(out[1][36], 36.0f);
    EXPECT_EQ(out[1][18 * 2 + 6], 40.0f);
}

TEST(Mp3Requant, GainsFollowScaleFactorsAndBlocks) {
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    memset(mp.get(), 0, sizeof(Mp3Stream));
    mp->id = 1;
    mp->channels = 1;
    int16_t values[MP3_VALUE_SLOTS] = {};
    for (int i = 0; i < MP3_LINES; ++i)
        values[i] = int16_t(i % 3 == 0 ? -8 : 1);
    mp->decodedLines[0] = 400;
    Mp3GranuleInfo &g = mp->gi[0][0];
    g.global_gain = 214;  // 2^1
    g.scalefac_scale = 1;
    g.preflag = 1;
    mp->sf[0][0].l[17] = 1;  // band 17: lines 196-237, pretab 3
    float lines[MP3_LINES];
    Mp3Requantise(mp.get(), 0, 0, values, lines);
    EXPECT_FLOAT_EQ(lines[0], -16.0f * 2.0f);
    EXPECT_FLOAT_EQ(lines[1], 2.0f);
    // (1 + 3) steps of 2^-1 (scalefac_scale doubles the half steps).
    EXPECT_FLOAT_EQ(lines[200], 2.0f * std::pow(2.0f, -4.0f));
    EXPECT_EQ(lines[400], 0.0f);
    EXPECT_EQ(lines[575], 0.0f);

    // Short blocks: subblock gain per window, thirds of each band.
    g = {};
    g.global_gain = 210;
    g.window_switching_flag = 1;
    g.block_type = 2;
    g.subblock_gain[1] = 1;
    mp->decodedLines[0] = 12;
    Mp3Requantise(mp.get(), 0, 0, values, lines);
    EXPECT_FLOAT_EQ(lines[1], 1.0f);   // window 0 of band 0
    EXPECT_FLOAT_EQ(lines[5], 0.25f);  // window 1: 2^-2
    EXPECT_FLOAT_EQ(lines[9], -16.0f);  // window 2
}

// The decoded spectrum is kept signed: the largest escape values of either
// sign requantise to mirrored lines (8206^(4/3) at gain 1) and a sign never
// reaches the magnitude.
TEST(Mp3Requant, SignedValuesMirrorUpToTheEscapeLimit) {
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    memset(mp.get(), 0, sizeof(Mp3Stream));
    mp->id = 1;
    mp->channels = 1;
    mp->decodedLines[0] = 4;
    mp->gi[0][0].global_gain = 210;
    int16_t values[MP3_VALUE_SLOTS] = {8206, -8206, -1, 1};
    float lines[MP3_LINES];
    Mp3Requantise(mp.get(), 0, 0, values, lines);
    EXPECT_NEAR(lines[0], std::pow(8206.0, 4.0 / 3.0), 2.0);
    EXPECT_EQ(lines[1], -lines[0]);
    EXPECT_EQ(lines[2], -1.0f);
    EXPECT_EQ(lines[3], 1.0f);
}

// Long blocks: every boundary whose lines the larger decoded count reaches
// gets the butterflies (line 28 is decoded, so boundary 2 at lines 28-43
// does); the lines past stay zero.
TEST(Mp3Alias, ButterfliesReachEveryBoundaryOfTheDecodedLines) {
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    memset(mp.get(), 0, sizeof(Mp3Stream));
    mp->id = 1;
    mp->channels = 2;
    mp->decodedLines[0] = 12;
    mp->decodedLines[1] = 29;
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    float lines[MP3_LINES] = {};
    double want[MP3_LINES] = {};
    for (int i = 0; i < 29; ++i)
        lines[i] = float(want[i] = (i % 5) - 1.5);
    for (int s = 1; s < 32; ++s)
        for (int i = 0; i < 8; ++i) {
            double u = want[18 * s - 1 - i], d = want[18 * s + i], r = std::sqrt(1 + c[i] * c[i]);
            want[18 * s - 1 - i] = (u - d * c[i]) / r;
            want[18 * s + i] = (d + u * c[i]) / r;
        }
    Mp3AliasReduce(mp.get(), 0, 0, lines);
    for (int i = 0; i < MP3_LINES; ++i)
        EXPECT_NEAR(lines[i], want[i], 1e-5) << i;
    EXPECT_NE(lines[43], 0.0f);
    EXPECT_EQ(lines[44], 0.0f);
}

}  // namespace
