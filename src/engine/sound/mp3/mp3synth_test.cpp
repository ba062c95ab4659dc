/*
 * Checks the synthesis and IMDCT code against slow double-precision evaluations of the standard's
 * formulas, within small tolerances. Random spectra go through both paths; the reference filter
 * bank and the stream under test each start from zero and carry their history across granules, so
 * they must be fed the same slots in the same order. The selected variant is global state: tests
 * that change it put the processor's own choice back at the end. The last test covers rounding,
 * clipping and how feature masks are reduced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/sound/mp3/mp3int.h"

namespace {

const double PI = 3.14159265358979323846;

// The standard's synthesis, straight from its flow chart, in double.
struct DirectSynth {
    // Sixteen vectors of 64 values, newest first; zero at the start, like the cleared ring it is
    // compared with.
    double v[1024] = {};
    void Slot(const float *x, double *out) {
        // The shift has to come before the new vector is written to v[0..63]; the oldest 64 values
        // drop out.
        memmove(v + 64, v, sizeof(double) * 960);
        for (int i = 0; i < 64; ++i) {
            double s = 0;
            for (int k = 0; k < 32; ++k)
                s += std::cos((16 + i) * (2 * k + 1) * PI / 64) * x[k];
            v[i] = s;
        }
        double u[512];
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j) {
                // Even taps take the first half of a vector of even age, odd taps the second half
                // of one of odd age: for i = 1, u[64] is v[128] (two slots old, entry 0) and u[96]
                // is v[224] (three slots old, entry 32).
                u[i * 64 + j] = v[i * 128 + j];
                u[i * 64 + 32 + j] = v[i * 128 + 96 + j];
            }
        for (int j = 0; j < 32; ++j) {
            double s = 0;
            for (int i = 0; i < 16; ++i)
                s += u[j + 32 * i] * g_mp3SynthD[j + 32 * i];
            out[j] = s * 32767.0;
        }
    }
};

// The standard's long windows of block types 0 (normal), 1 (start) and 3
// (stop).
double LongWindow(int type, int i) {
    double normal = std::sin((i + 0.5) * PI / 36);
    // Long rise, flat top, short fall, then six zeros; type 3 is the same shape mirrored, its
    // value at i being this one's at 35 - i.
    if (type == 1)
        return i < 18 ? normal : i < 24 ? 1.0 : i < 30 ? std::sin((i - 18 + 0.5) * PI / 12) : 0.0;
    if (type == 3)
        return i < 6 ? 0.0 : i < 12 ? std::sin((i - 6 + 0.5) * PI / 12) : i < 18 ? 1.0 : normal;
    return normal;
}

class Mp3SynthVariant : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Mp3SynthVariant, MatchesTheStandardsFilterBank) {
    Mp3Startup();
    // The 3DNow! bit is left out of the test because its variant is portable code and runs
    // anywhere. Skipping returns before the selection is changed.
    if ((GetParam() & (MP3_CPU_SSE | MP3_CPU_AVX | MP3_CPU_FMA) & ~Mp3GetCpuFeatures()) != 0)
        GTEST_SKIP() << "the processor lacks this variant's instructions";
    Mp3SelectVariants(GetParam());
    auto mp = std::make_unique<Mp3Stream>();
    memset(mp.get(), 0, sizeof(Mp3Stream));
    DirectSynth direct;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.05f, 0.05f);
    int worst = 0;
    // Four granules are 72 slots, so the 16-row ring wraps several times and its position must
    // survive from call to call.
    for (int granule = 0; granule < 4; ++granule) {
        float lines[576];
        for (float &l : lines)
            l = dist(rng);
        int16_t pcm[576];
        Mp3Synthesise(mp.get(), 0, lines, pcm, 1);
        for (int slot = 0; slot < 18; ++slot) {
            float x[32];
            for (int k = 0; k < 32; ++k)
                x[k] = lines[18 * k + slot];
            double out[32];
            direct.Slot(x, out);
            for (int j = 0; j < 32; ++j) {
                int want = int(std::lrint(std::fmax(-32768.0, std::fmin(32767.0, out[j]))));
                worst = std::max(worst, std::abs(want - pcm[slot * 32 + j]));
            }
        }
    }
    // One step of slack is needed by the truncating variant: a sum of 1.7 gives 1 there and 2
    // here.
    EXPECT_LE(worst, 1);
    // The long transform of each variant and block type against the
    // standard's, windows included.
    for (int type : {0, 1, 3}) {
        float in[18], copy[18], out[18], overlap[18] = {};
        for (int i = 0; i < 18; ++i)
            in[i] = copy[i] = dist(rng) * 20.0f;
        // With a zero overlap and an even subband, nothing is added or inverted: out holds
        // windowed outputs 0-17 and overlap holds 18-35.
        Mp3ImdctLong(in, 0, out, overlap, type);
        for (int i = 0; i < 36; ++i) {
            double y = 0;
            for (int k = 0; k < 18; ++k)
                y += copy[k] * std::cos(PI / 72 * (2 * i + 19) * (2 * k + 1));
            EXPECT_NEAR(i < 18 ? out[i] : overlap[i - 18], y * LongWindow(type, i), 1e-4) << type << " " << i;
        }
    }
    Mp3SelectVariants(Mp3GetCpuFeatures());
}

// The masks are cumulative because the selection drops AVX without SSE and FMA without AVX.
INSTANTIATE_TEST_SUITE_P(Variants, Mp3SynthVariant,
                         ::testing::Values(0u, MP3_CPU_3DNOW, MP3_CPU_SSE, MP3_CPU_SSE | MP3_CPU_AVX,
                                           MP3_CPU_SSE | MP3_CPU_AVX | MP3_CPU_FMA));

TEST(Mp3Synth, ImdctMatchesTheStandardsTransform) {
    Mp3Startup();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // Block type 0 window, long and short transforms, odd subband inverted.
    for (int shortBlock = 0; shortBlock < 2; ++shortBlock) {
        float in[18], copy[18], out[18], overlap[18] = {};
        for (float &v : in)
            v = dist(rng);
        memcpy(copy, in, sizeof(in));
        double z[36] = {};
        if (!shortBlock) {
            for (int i = 0; i < 36; ++i) {
                double s = 0;
                for (int k = 0; k < 18; ++k)
                    s += copy[k] * std::cos(PI / 72 * (2 * i + 19) * (2 * k + 1));
                z[i] = s * std::sin((i + 0.5) * PI / 36);
            }
            Mp3ImdctLong(in, 3, out, overlap, 0);
        } else {
            for (int w = 0; w < 3; ++w)
                for (int i = 0; i < 12; ++i) {
                    double s = 0;
                    for (int k = 0; k < 6; ++k)
                        s += copy[6 * w + k] * std::cos(PI / 24 * (2 * i + 7) * (2 * k + 1));
                    // The three 12-value windows start at 6, 12 and 18 and overlap by half: z[12]
                    // sums window 0's output 6 and window 1's output 0. The first and last six
                    // values stay zero.
                    z[6 + 6 * w + i] += s * std::sin((2 * i + 1) * PI / 24);
                }
            Mp3ImdctShort(in, 3, out, overlap);
        }
        for (int i = 0; i < 18; ++i) {
            EXPECT_NEAR(out[i], (i & 1) ? -z[i] : z[i], 1e-4) << shortBlock << " " << i;
            // The overlap is kept without the sign change, which is applied only once the next
            // granule has been added.
            EXPECT_NEAR(overlap[i], z[18 + i], 1e-4) << shortBlock << " " << i;
        }
    }
}

TEST(Mp3Synth, EachVariantRoundsAndClipsItsWay) {
    struct Case {
        float sum;
        int16_t nearest, truncated;
    } cases[] = {{1.7f, 2, 1},           {-1.7f, -2, -1},         {2.5f, 2, 2},         {-2.5f, -2, -2},
                 {40000.0f, 32767, 32767}, {-1e9f, -32768, -32768}, {NAN, -32768, -32768}, {0.0f, 0, 0}};
    const Mp3ConvertProc nearest[] = {Mp3ConvertPortable, Mp3ConvertSse};
    for (const Case &c : cases) {
        float sums[32];
        for (float &v : sums)
            v = c.sum;
        int16_t pcm[64];
        for (Mp3ConvertProc proc : nearest) {
            // At stride 2 the 32 samples land on even indexes, the last at 62, so the odd ones
            // must keep the fill pattern.
            memset(pcm, 0x11, sizeof(pcm));
            proc(sums, pcm, 2);
            EXPECT_EQ(pcm[62], c.nearest) << c.sum;
            EXPECT_EQ(pcm[1], 0x1111) << "stride";
        }
        Mp3ConvertTruncate(sums, pcm, 1);
        EXPECT_EQ(pcm[31], c.truncated) << c.sum;
    }
    // These selections only set pointers and the reported mask, so they work on a processor
    // without the features; the final call restores a usable choice before anything is
    // synthesised.
    Mp3SelectVariants(MP3_CPU_MMX);
    EXPECT_EQ(Mp3GetSelectedVariants(), 0u);
    Mp3SelectVariants(MP3_CPU_MMX | MP3_CPU_3DNOW | MP3_CPU_SSE);
    EXPECT_EQ(Mp3GetSelectedVariants(), MP3_CPU_3DNOW | MP3_CPU_SSE);
    Mp3SelectVariants(MP3_CPU_MMX | MP3_CPU_AVX);
    EXPECT_EQ(Mp3GetSelectedVariants(), 0u);
    Mp3SelectVariants(MP3_CPU_MMX | MP3_CPU_SSE | MP3_CPU_FMA);
    EXPECT_EQ(Mp3GetSelectedVariants(), MP3_CPU_SSE);
    Mp3SelectVariants(Mp3GetCpuFeatures());
}

}  // namespace
