/*
 * Checks the resampling kernels, the 16-bit conversion and the distortion curve against
 * hand-computed values and double-precision references. Sample decoding is read through the point
 * kernel, and the interpolations are compared with Reference over several channel counts. Tests
 * that cover both linear or conversion paths flip the process-wide vector switch, which the
 * fixture turns back on after each test. Block lengths are picked so that both the vector groups
 * and the scalar tails run.
 */
#include "Sono/src/dspkernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint64_t kOne = uint64_t(1) << 32;

class KernelTest : public ::testing::Test {
  protected:
    // The switch outlives a test, so a test that ends with it off would otherwise push later ones
    // onto the scalar path.
    void TearDown() override { SonoSetVectorPaths(true); }
};

// Float value of one sample, read through the point kernel at frame 0.
float ReadOne(const std::vector<uint8_t> &bytes, int format) {
    float out = -99.0f;
    uint64_t pos = 0, speed = kOne;
    DspKernelPoint(&out, 1, bytes.data(), format, &pos, &speed, 1);
    return out;
}

TEST_F(KernelTest, SampleFormatsConvertToFloat) {
    struct Case {
        int format;
        std::vector<uint8_t> bytes;
        float value;
    } cases[] = {
        {SONO_FORMAT_PCM8, {0x80}, -1.0f},
        {SONO_FORMAT_PCM8, {0x7f}, 127.0f / 128.0f},
        {SONO_FORMAT_PCM16, {0x00, 0x80}, -1.0f},
        {SONO_FORMAT_PCM16, {0x00, 0x40}, 0.5f},
        {SONO_FORMAT_PCM24, {0x00, 0x00, 0x80}, -1.0f},
        {SONO_FORMAT_PCM24, {0xff, 0xff, 0x7f}, 0.99999988f},
        {SONO_FORMAT_PCM24, {0x00, 0x00, 0xc0}, -0.5f},
        {SONO_FORMAT_PCM32, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {SONO_FORMAT_PCM32, {0x00, 0x00, 0x00, 0x20}, 0.25f},
        {SONO_FORMAT_FLOAT, {0x00, 0x00, 0xc0, 0x3f}, 1.5f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(ReadOne(c.bytes, c.format), c.value) << "format " << c.format;
}

TEST_F(KernelTest, UnknownFormatWritesNothing) {
    const uint8_t src[16] = {1, 2, 3, 4};
    // None of these numbers may match a sample format; each kernel must then leave the sevens in
    // place.
    for (int format : {0, 6, 9, 11}) {
        float out[4] = {7, 7, 7, 7};
        uint64_t pos = 0, speed = kOne;
        for (DspKernel k : {DspKernelPoint, DspKernelLinear, DspKernelCubic, DspKernelSpline})
            k(out, 4, src, format, &pos, &speed, 1);
        for (float v : out)
            EXPECT_EQ(v, 7.0f);
    }
}

TEST_F(KernelTest, PointAtHalfSpeedRepeatsEveryFrame) {
    const float src[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float out[8];
    // A speed of 0x80000000 is half a frame, so output i reads frame i / 2 and eight steps advance
    // the position by exactly four frames.
    uint64_t pos = 0, speed = 0x80000000u;
    DspKernelPoint(out, 8, src, SONO_FORMAT_FLOAT, &pos, &speed, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], src[i / 2]);
    EXPECT_EQ(pos, 4 * kOne);
}

TEST_F(KernelTest, LinearQuarterBetweenTwoSamples) {
    for (bool vector : {true, false}) {
        SonoSetVectorPaths(vector);
        // A quarter of the way from 0 to 16384 (0.5 as float) is 0.125. The zero speed keeps all
        // four outputs at that spot, and four frames make exactly one mono vector group.
        const int16_t src[8] = {0, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
        float out[4];
        uint64_t pos = 0x40000000u, speed = 0;
        DspKernelLinear(out, 4, src, SONO_FORMAT_PCM16, &pos, &speed, 1);
        for (float v : out)
            EXPECT_FLOAT_EQ(v, 0.125f);
    }
}

TEST_F(KernelTest, ConstantTapsStayConstant) {
    std::vector<float> src(16, 0.25f);
    for (DspKernel k : {DspKernelCubic, DspKernelSpline}) {
        float out[8];
        // Starting in frame 4 leaves room for the two earlier taps of the spline. Eight steps of
        // about 0.2 stay within frame 5, so the latest tap is frame 8 of 16.
        uint64_t pos = (uint64_t(4) << 32) + 0x12345678u, speed = 0x3456789Au;
        k(out, 8, src.data() + 0, SONO_FORMAT_FLOAT, &pos, &speed, 1);
        for (float v : out)
            EXPECT_NEAR(v, 0.25f, 1e-6f);
    }
}

double Tap(const std::vector<float> &src, int64_t frame, int c, int k) {
    return double(src[size_t(frame * c + k)]);
}

// The interpolation formulas, in double, as a reference.
double Reference(int method, const std::vector<float> &src, int64_t i, double f, int c, int k) {
    auto y = [&](int j) { return Tap(src, i + j, c, k); };
    switch (method) {
    case 0:
        return y(0);
    case 1:
        return y(0) * (1 - f) + y(1) * f;
    case 2: {
        double c1 = (y(1) - y(-1)) / 2, c2 = y(-1) + 2 * y(1) - (5 * y(0) + y(2)) / 2;
        double c3 = (y(2) + 3 * (y(0) - y(1)) - y(-1)) / 2;
        return y(0) + f * (c1 + f * (c2 + f * c3));
    }
    default: {
        double d1 = 16 * (y(1) - y(-1)) + 2 * (y(-2) - y(2));
        double d2 = 16 * (y(-1) + y(1)) - y(-2) - 30 * y(0) - y(2);
        double d3 = 66 * y(1) - 70 * y(0) - 33 * y(2) + 7 * y(3) + 39 * y(-1) - 9 * y(-2);
        double d4 = 126 * y(0) - 124 * y(1) + 61 * y(2) - 64 * y(-1) - 12 * y(3) + 13 * y(-2);
        double d5 = 25 * (y(-1) - y(2)) + 50 * (y(1) - y(0)) + 5 * (y(3) - y(-2));
        return y(0) + f / 24 * (d1 + f * (d2 + f * (d3 + f * (d4 + f * d5))));
    }
    }
}

TEST_F(KernelTest, EveryMethodFollowsItsFormulaForAnyChannelCount) {
    // The fixed seed gives the same source data on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1, 1);
    const DspKernel kernels[] = {DspKernelPoint, DspKernelLinear, DspKernelCubic, DspKernelSpline};
    // One and two channels reach the loops with a compile-time channel count; three and six reach
    // the run-time one.
    for (int c : {1, 2, 3, 6}) {
        std::vector<float> src(size_t(64 * c));
        for (float &v : src)
            v = dist(rng);
        for (int m = 0; m < 4; ++m) {
            // The start is about frame 3.6 and the speed about 1.11, so the twentieth output reads
            // near frame 24.8. Its taps end at frame 27, well inside the 64 frames, and the first
            // ones start at frame 1.
            const uint64_t start = (uint64_t(3) << 32) + 0x9abcdef0u, speed = 0x1d1745d1u + (uint64_t(1) << 32);
            std::vector<float> out(size_t(20 * c));
            uint64_t pos = start;
            kernels[m](out.data(), 20, src.data(), SONO_FORMAT_FLOAT, &pos, &speed, c);
            EXPECT_EQ(pos, start + 20 * speed);
            // This second position is stepped independently of the kernel, so an error in the
            // frame or fraction split shows up as a wrong sample.
            uint64_t p = start;
            for (int i = 0; i < 20; ++i, p += speed)
                for (int k = 0; k < c; ++k)
                    EXPECT_NEAR(out[size_t(i * c + k)],
                                Reference(m, src, int64_t(p >> 32), double(uint32_t(p)) / 4294967296.0, c, k), 2e-5)
                        << "method " << m << " channels " << c << " frame " << i;
        }
    }
}

TEST_F(KernelTest, VectorLinearMatchesScalarAcrossTails) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int16_t> src(4096);
    for (int16_t &v : src)
        v = int16_t(dist(rng));
    for (int c : {1, 2}) {
        // In mono, 1 and 3 frames are all tail, 7 is one group and three left over, 64 is all
        // groups and 333 leaves one. In stereo, 3, 7 and 333 each leave a single frame.
        for (uint32_t n : {1u, 3u, 7u, 64u, 333u}) {
            const uint64_t speed = 0xeb851eb8u;  // 0.92
            std::vector<float> a(n * unsigned(c)), b(n * unsigned(c));
            uint64_t pa = 0x7fffffffu, pb = 0x7fffffffu;
            SonoSetVectorPaths(true);
            DspKernelLinear(a.data(), n, src.data(), SONO_FORMAT_PCM16, &pa, &speed, c);
            SonoSetVectorPaths(false);
            DspKernelLinear(b.data(), n, src.data(), SONO_FORMAT_PCM16, &pb, &speed, c);
            // Positions must match exactly, because the next block starts from them. The samples
            // are only close, since the vector path takes the fraction to 31 bits.
            EXPECT_EQ(pa, pb);
            for (size_t i = 0; i < a.size(); ++i)
                EXPECT_NEAR(a[i], b[i], 1e-6f) << "channels " << c << " n " << n << " at " << i;
        }
    }
}

TEST_F(KernelTest, FloatToPcm16TruncatesAndSaturates) {
    // Nine values make two vector groups and one scalar leftover. Truncation shows in -0.50002,
    // which scales to about -16384.7 and gives -16384, and in -0.00001, which gives 0.
    const float in[] = {1.0f, -1.0f, 0.99999f, -0.00001f, 2.0f, -3.0f, 0.5f, -0.50002f, 0.25f};
    const int16_t want[] = {32767, -32768, 32767, 0, 32767, -32768, 16384, -16384, 8192};
    for (bool vector : {true, false}) {
        SonoSetVectorPaths(vector);
        uint8_t out[sizeof(want)];
        SonoFloatToPcm16(out, in, 9, 1, 1, 32768.0f);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(int16_t(uint16_t(out[i * 2] | out[i * 2 + 1] << 8)), want[i]) << i << " vector " << vector;
    }
    // Strides count samples on both sides.
    uint8_t out[8] = {};
    // Two samples at stride 2 read in[0] and in[2] and write bytes 0-1 and 4-5; the sample between
    // them must keep its zero.
    SonoFloatToPcm16(out, in, 2, 2, 2, 32768.0f);
    EXPECT_EQ(int16_t(uint16_t(out[0] | out[1] << 8)), 32767);
    EXPECT_EQ(int16_t(uint16_t(out[4] | out[5] << 8)), 32767);  // in[2]
    EXPECT_EQ(out[2], 0);
}

TEST_F(KernelTest, DistortionShapesTowardsItsLimit) {
    // Eleven samples run one group of eight and a tail of three.
    std::vector<float> in = {0.0f, 0.25f, -0.5f, 1.0f, -1.0f, 3.0f, 100.0f, -0.1f, 0.9f, 0.7f, -0.3f};
    for (float k : {0.0f, 2.0f, 19994.682f}) {
        std::vector<float> out(in.size(), -9.0f);
        DistortionKernelSse(in.data(), out.data(), uint32_t(in.size()), 1, k);
        for (size_t i = 0; i < in.size(); ++i) {
            const float x = in[i];
            const float want = x * (1 + k) / (1 + k * std::fabs(x));
            // The relative tolerance leaves room for the reciprocal approximation, and the small
            // absolute part covers the zero input.
            EXPECT_NEAR(out[i], want, std::fabs(want) * 1e-3f + 1e-6f) << "k " << k << " x " << x;
        }
        // Full scale maps to itself for any k, since (1 + k) / (1 + k) is 1.
        EXPECT_NEAR(out[3], 1.0f, 1e-3f);
        EXPECT_NEAR(out[4], -1.0f, 1e-3f);
    }
}

}  // namespace
