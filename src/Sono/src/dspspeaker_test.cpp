/*
 * Checks DspCalcSpeakerLevels, which turns eight speaker levels into a matrix with one row per
 * output speaker and one column per input channel. Calc runs it on a prefilled buffer and trims
 * the result to the cells in use, and the tests compare those cells with hand-written rows.
 */
#include "Sono/src/dspspeaker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Levels {
    float fl, fr, c, lfe, bl, br, sl, sr;
};

std::vector<float> Calc(const Levels &l, int mode, int inputs, int map, int *count) {
    // Room for 8 rows of 16 inputs; the -9 fill makes a cell that was left unwritten stand out.
    std::vector<float> m(8 * 16, -9.0f);
    EXPECT_EQ(DspCalcSpeakerLevels(l.fl, l.fr, l.c, l.lfe, l.bl, l.br, l.sl, l.sr, mode, inputs, map, m.data(), count),
              SONO_RESULT_OK);
    // Rows are packed by the returned count, so 5.1 output with 2 inputs keeps 6 * 2 = 12 floats.
    m.resize(size_t(DspSpeakerModeRows(mode)) * size_t(*count));
    return m;
}

TEST(SpeakerLevels, DefaultDownAndUpMixes) {
    const float h = 0.70710678f;
    struct Case {
        const char *what;
        Levels l;
        int mode, inputs;
        int count;
        // Row by row: in "stereo sound on 5.1" the third pair is the centre, 0.8 split into 0.4
        // and 0.4. The mono layout value equals sqrt(0.6 * 0.6 + 0.8 * 0.8 / 2).
        std::vector<float> rows;
    } cases[] = {
        {"mono sound, front pair", {1, 1, 0, 0, 0, 0, 0, 0}, 2, 1, 1, {1, 1}},
        {"mono sound, centre only", {0, 0, 1, 0, 0, 0, 0, 0}, 2, 1, 1, {h, h}},
        {"stereo on stereo", {1, 0.5f, 0, 0, 0, 0, 0, 0}, 2, 2, 2, {1, 0, 0, 0.5f}},
        {"mono layout, stereo sound", {0.6f, 0, 0.8f, 0, 0, 0, 0, 0}, 1, 2, 1, {0.82462113f}},
        {"stereo sound on 5.1",
         {1, 1, 0.8f, 0.6f, 1, 1, 0, 0},
         5,
         2,
         2,
         {1, 0, 0, 1, 0.4f, 0.4f, 0.3f, 0.3f, 1, 0, 0, 1}},
        {"5.1 sound on stereo",
         {1, 1, 1, 1, 1, 1, 0, 0},
         2,
         6,
         6,
         {1, 0, 0.5f, 0.5f, 0.5f, 0, 0, 1, 0.5f, 0.5f, 0, 0.5f}},
        {"quad on 7.1",
         {1, 1, 1, 1, 1, 1, 1, 1},
         6,
         4,
         4,
         {1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0,
          0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f}},
        {"matrix stereo, mono sound",
         {1, 1, 1, 0, 1, 1, 0, 0},
         7,
         1,
         1,
         {1 + 0.707f - 0.872f - 0.49f, 1 + 0.707f + 0.49f + 0.872f}},
    };
    for (const Case &c : cases) {
        int count = -1;
        std::vector<float> m = Calc(c.l, c.mode, c.inputs, DSP_MAP_DEFAULT, &count);
        EXPECT_EQ(count, c.count) << c.what;
        // Stops here on a size mismatch, since the loop below indexes both vectors.
        ASSERT_EQ(m.size(), c.rows.size()) << c.what;
        for (size_t i = 0; i < m.size(); ++i)
            EXPECT_NEAR(m[i], c.rows[i], 1e-6f) << c.what << " at " << i;
    }
}

TEST(SpeakerLevels, LayoutsWithoutRulesProduceNothing) {
    const Levels l{1, 1, 1, 1, 1, 1, 1, 1};
    struct Case {
        int mode, inputs, map;
    } cases[] = {{2, 3, 0}, {5, 5, 0}, {7, 8, 0}, {0, 2, 0}, {8, 2, 0}, {1, 3, 2}};
    for (const Case &c : cases) {
        std::vector<float> m(128, -9.0f);
        int count = -1;
        EXPECT_EQ(DspCalcSpeakerLevels(1, 1, 1, 1, 1, 1, 1, 1, c.mode, c.inputs, c.map, m.data(), &count),
                  SONO_RESULT_OK);
        // An unsupported pairing still returns OK, so a zero count is the only sign that no matrix
        // was written.
        EXPECT_EQ(count, 0) << c.mode << "/" << c.inputs;
        EXPECT_EQ(m[0], -9.0f);
    }
    (void)l;
}

TEST(SpeakerLevels, MapTypesSpreadEveryChannel) {
    int count = 0;
    std::vector<float> alt = Calc({0.9f, 0.8f, 0, 0, 0, 0, 0, 0}, 2, 6, DSP_MAP_ALTERNATE, &count);
    EXPECT_EQ(count, 6);
    // Even channels take the left level in row 0, odd ones the right level in row 1.
    EXPECT_EQ(alt, (std::vector<float>{0.9f, 0, 0.9f, 0, 0.9f, 0, 0, 0.8f, 0, 0.8f, 0, 0.8f}));
    // More than eight channels alternate even with the default map.
    std::vector<float> wide = Calc({1, 1, 0, 0, 0, 0, 0, 0}, 2, 10, DSP_MAP_DEFAULT, &count);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(wide[9], 0.0f);
    // Row 1 starts at index 10, so this is channel 9, an odd one, on the right.
    EXPECT_EQ(wide[10 + 9], 1.0f);
    std::vector<float> mono = Calc({0, 0, 0.5f, 0, 0, 0, 0, 0}, 5, 3, DSP_MAP_ALL_MONO, &count);
    EXPECT_EQ(count, 3);
    // Row 2 is the centre; the other five rows must stay silent.
    for (int r = 0; r < 6; ++r)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(mono[size_t(r * 3 + j)], r == 2 ? 0.5f : 0.0f);
}

}  // namespace
