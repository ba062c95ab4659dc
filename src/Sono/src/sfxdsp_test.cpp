#include "Sono/src/sfxdsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr float kRate = 48000;

struct Engine {
    SfxReverbEngine e;
    explicit Engine(int32_t block = 1024) {
        EXPECT_EQ(SfxReverbInit(&e, kRate), 0);
        EXPECT_TRUE(SfxReverbSetBlockLength(&e, block));
        SfxReverbClear(&e);
    }
    ~Engine() { SfxReverbFree(&e); }
    // A lossless tail that decays over `decay` seconds: no damping, orthogonal mixing.
    void Tail(float decay, float reverbGain, float reflectionsGain) {
        e.hf.target = 1;
        for (SfxLateLine &l : e.lines) {
            l.gain.target = std::pow(10.0f, -3 * l.seconds / decay);
            l.dampTarget = 1;
        }
        const float theta = 3.14159265f / 4;
        e.rotation.target = std::tan(theta);
        e.loopScale.target = std::pow(std::cos(theta), 3.0f);
        e.reverb.target = reverbGain;
        e.reflections.target = reflectionsGain;
    }
};

std::vector<float> Noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float &x : v)
        x = d(rng);
    return v;
}

TEST(SfxReverb, MaskedChannelsPassUnchangedAndWideLayoutsKeepOnlyTheDryPart) {
    Engine s;
    s.Tail(1, 0.3f, 0.3f);
    const std::vector<float> in = Noise(512 * 2, 1);
    std::vector<float> out(in.size());
    SfxReverbProcess(&s.e, in.data(), out.data(), 2, 512, kRate, 1, 0);
    EXPECT_EQ(out, in);
    // Only channel 0 processed: channel 1 is the input as it came.
    SfxReverbProcess(&s.e, in.data(), out.data(), 2, 512, kRate, 0, 1);
    for (size_t j = 0; j < 512; ++j)
        EXPECT_EQ(out[2 * j + 1], in[2 * j + 1]);

    // Ten channels share eight lines: nothing is summed, the dry part remains.
    Engine wide;
    wide.Tail(1, 0.3f, 0.3f);
    const std::vector<float> many = Noise(256 * 10, 2);
    std::vector<float> got(many.size());
    SfxReverbProcess(&wide.e, many.data(), got.data(), 10, 256, kRate, 0.5f, 0x3FF);
    for (size_t i = 0; i < many.size(); ++i)
        EXPECT_NEAR(got[i], 0.5f * many[i], 1e-6f);
}

// An impulse's tail falls by 60 dB in about the decay time the line gains were set for.
TEST(SfxReverb, ImpulseDecayFollowsTheLineGains) {
    for (float decay : {0.5f, 1.5f}) {
        Engine s;
        s.Tail(decay, 0.35f, 0);
        const int32_t frames = int32_t(kRate * decay * 1.6f);
        std::vector<float> in(size_t(frames) * 2), out(in.size());
        in[0] = in[1] = 1;
        for (int32_t at = 0; at < frames; at += 1024) {
            int32_t n = std::min(1024, frames - at);
            SfxReverbProcess(&s.e, in.data() + 2 * at, out.data() + 2 * at, 2, n, kRate, 0, 3);
        }
        // Energy in 20 ms windows; reference at 0.15 s, once the tail is dense.
        const int32_t window = int32_t(kRate * 0.02f);
        auto energy = [&](int32_t start) {
            double sum = 0;
            for (int32_t j = start; j < start + window; ++j)
                sum += double(out[2 * j]) * out[2 * j] + double(out[2 * j + 1]) * out[2 * j + 1];
            return sum;
        };
        const int32_t ref = int32_t(kRate * 0.15f);
        const double e0 = energy(ref);
        ASSERT_GT(e0, 0);
        const int32_t probe = ref + int32_t(kRate * decay * 0.5f);  // half the decay time: -30 dB
        const double db = 10 * std::log10(energy(probe) / e0);
        EXPECT_NEAR(db, -30, 6) << "decay " << decay;
    }
}

// A changed line gain fades in over exactly the next block: its first frame
// still matches the old setting, the block after it has no fade left.
TEST(SfxReverb, ChangedGainsCrossFadeOverOneBlock) {
    const int32_t block = 512;
    Engine a(block), b(block);
    a.Tail(2, 0.3f, 0.2f);
    b.Tail(2, 0.3f, 0.2f);
    const std::vector<float> in = Noise(size_t(block) * 2 * 8, 3);
    std::vector<float> outA(in.size()), outB(in.size());
    for (int k = 0; k < 4; ++k) {
        SfxReverbProcess(&a.e, in.data() + 2 * block * k, outA.data() + 2 * block * k, 2, block, kRate, 0, 3);
        SfxReverbProcess(&b.e, in.data() + 2 * block * k, outB.data() + 2 * block * k, 2, block, kRate, 0, 3);
    }
    const float oldGain = b.e.lines[3].gain.current;
    for (SfxLateLine &l : b.e.lines)
        l.gain.target *= 0.5f;
    SfxReverbProcess(&a.e, in.data() + 2 * block * 4, outA.data() + 2 * block * 4, 2, block, kRate, 0, 3);
    SfxReverbProcess(&b.e, in.data() + 2 * block * 4, outB.data() + 2 * block * 4, 2, block, kRate, 0, 3);
    EXPECT_EQ(outA[2 * block * 4], outB[2 * block * 4]);
    EXPECT_EQ(b.e.lines[3].gain.previous, oldGain);
    // No step larger than the signal's own between neighbouring frames.
    float worst = 0, worstRef = 0;
    for (int32_t j = 2 * block * 4 - 2; j < 2 * block * 5 - 2; j += 2) {
        worst = std::max(worst, std::fabs(outB[size_t(j) + 2] - outB[size_t(j)]));
        worstRef = std::max(worstRef, std::fabs(outA[size_t(j) + 2] - outA[size_t(j)]));
    }
    EXPECT_LE(worst, worstRef * 1.5f);
    SfxReverbProcess(&b.e, in.data() + 2 * block * 5, outB.data() + 2 * block * 5, 2, block, kRate, 0, 3);
    EXPECT_EQ(b.e.lines[3].gain.previous, b.e.lines[3].gain.current);
}

// A block longer than the work buffer goes through in pieces, exactly as if
// the caller had cut it up.
TEST(SfxReverb, LongBlockAfterResetIsSplitNotOverrun) {
    Engine whole(1024), pieces(1024);
    whole.Tail(1, 0.3f, 0.3f);
    pieces.Tail(1, 0.3f, 0.3f);
    const std::vector<float> in = Noise(3000 * 2, 4);
    std::vector<float> a(in.size()), b(in.size());
    SfxReverbProcess(&whole.e, in.data(), a.data(), 2, 3000, kRate, 0.25f, 3);
    SfxReverbProcess(&pieces.e, in.data(), b.data(), 2, 1024, kRate, 0.25f, 3);
    SfxReverbProcess(&pieces.e, in.data() + 2048, b.data() + 2048, 2, 1024, kRate, 0.25f, 3);
    SfxReverbProcess(&pieces.e, in.data() + 4096, b.data() + 4096, 2, 952, kRate, 0.25f, 3);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(SfxReverbSetBlockLength(&whole.e, 1024));
    EXPECT_TRUE(SfxReverbSetBlockLength(&whole.e, 4096));
}

TEST(SfxReverb, DelaysFollowTheRateAndStayInsideTheirLines) {
    Engine s;
    EXPECT_EQ(s.e.preTaps[0].samples, int32_t(0.04f * kRate));
    EXPECT_EQ(s.e.preTaps[1].samples, int32_t(0.06f * kRate));
    EXPECT_EQ(s.e.preTaps[2].samples, int32_t(kRate * (0.06f + 0.0187f)));
    EXPECT_EQ(s.e.lines[0].samples, int32_t(kRate * 0.061f + 0.5f));
    EXPECT_EQ(s.e.lines[7].tapSamples, int32_t(kRate * 0.0015f * std::pow(1.47f, 7.0f) + 0.5f));
    for (const SfxLateLine &l : s.e.lines)
        EXPECT_GT(l.ring.size, uint32_t(l.samples));
    // The longest delays the parameters allow still fit.
    SfxReverbSetReflectionsDelay(&s.e, 0.3f, kRate);
    SfxReverbSetReverbDelay(&s.e, 0.4f, 0.0187f, 1.29f, kRate);
    for (const SfxTap &t : s.e.preTaps)
        EXPECT_LT(uint32_t(t.samples), s.e.pre.size);
    EXPECT_EQ(s.e.preTaps[8].samples, int32_t(kRate * (0.4f + 0.0187f * std::pow(1.29f, 6.0f))));
}

}  // namespace
