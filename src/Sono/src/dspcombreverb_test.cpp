/*
 * Checks the comb reverb through its public functions and by looking straight into the model's
 * fields. Each test starts from a freshly initialised model, then feeds it short impulses or
 * silence. Filter state carries over from one Run to the next within a test, which the freeze test
 * relies on.
 */
#include "Sono/src/dspcombreverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Stereo {
    std::vector<float> l, r;
    // Puts first into the opening sample of both channels and leaves the rest silent, so a
    // non-zero value makes an impulse.
    explicit Stereo(size_t n, float first = 0.0f) : l(n, 0.0f), r(n, 0.0f) {
        if (n) {
            l[0] = first;
            r[0] = first;
        }
    }
};

// Sums squares over the half-open range from..to, in double so that small tail samples are not
// lost to rounding.
double Energy(const std::vector<float> &v, size_t from, size_t to) {
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += double(v[i]) * v[i];
    return e;
}

class CombReverbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        model = std::make_unique<CombReverbModel>();
        CombReverbInit(model.get());
    }
    Stereo Run(Stereo in, uint32_t mask = 3) {
        Stereo out(in.l.size());
        CombReverbProcess(model.get(), in.l.data(), in.r.data(), out.l.data(), out.r.data(), uint32_t(in.l.size()), 1,
                          mask);
        return out;
    }
    std::unique_ptr<CombReverbModel> model;
};

TEST_F(CombReverbTest, DefaultsAndFilterLengths) {
    CombReverbModel &m = *model;
    // 0.5 x 0.28 + 0.7 = 0.84 for the room size, and 0.5 x 0.4 = 0.2 for the damping.
    EXPECT_FLOAT_EQ(m.roomSize, 0.84f);
    EXPECT_FLOAT_EQ(m.damp, 0.2f);
    EXPECT_FLOAT_EQ(m.wet, 1.0f);
    EXPECT_FLOAT_EQ(m.dry, 0.0f);
    EXPECT_FLOAT_EQ(m.width, 1.0f);
    EXPECT_FLOAT_EQ(m.gain, 0.015f);
    EXPECT_FLOAT_EQ(CombReverbGetRoomSize(&m), 0.5f);
    EXPECT_FLOAT_EQ(CombReverbGetWet(&m), 1.0f / 3.0f);
    const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allpasses[] = {556, 441, 341, 225};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m.combL[i].size, combs[i]);
        EXPECT_EQ(m.combR[i].size, combs[i] + 23);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.allpassL[i].size, allpasses[i]);
        EXPECT_EQ(m.allpassR[i].size, allpasses[i] + 23);
        EXPECT_EQ(m.allpassL[i].feedback, 0.5f);
    }
    // The last buffer ends inside the record.
    const CombReverbAllpass &last = m.allpassR[3];
    EXPECT_LE(last.buffer + last.size, m.buffers + COMB_REVERB_BUFFER_FLOATS);
    // A unit applying its own defaults.
    CombReverbSetWet(&m, 0.33f);
    CombReverbSetDry(&m, 0.66f);
    EXPECT_FLOAT_EQ(m.wet, 0.99f);
    EXPECT_FLOAT_EQ(m.dry, 1.32f);
}

TEST_F(CombReverbTest, ImpulseFirstReachesTheOutputAfterTheShortestComb) {
    // Dry is 0 by default, so the impulse itself cannot show up at sample 0.
    const Stereo out = Run(Stereo(4000, 1.0f));
    size_t first = 0;
    while (first < out.l.size() && out.l[first] == 0.0f)
        ++first;
    // Through the shortest comb (1116) into the all-passes, whose direct path
    // passes the sum at once.
    EXPECT_EQ(first, 1116u);
    EXPECT_GT(Energy(out.l, 0, 4000), 0.0);
    EXPECT_NE(out.l, out.r);  // the spread decorrelates the sides
}

TEST_F(CombReverbTest, WidthZeroGivesOneWetSignalOnBothSides) {
    CombReverbSetWidth(model.get(), 0.0f);
    EXPECT_FLOAT_EQ(model->wet1, model->wet / 2);
    EXPECT_FLOAT_EQ(model->wet2, model->wet / 2);
    // With equal wet1 and wet2 both outputs are the same half-and-half sum of the two sides,
    // although the sides' filters differ in length.
    const Stereo out = Run(Stereo(6000, 0.5f));
    for (size_t i = 0; i < 6000; ++i)
        ASSERT_FLOAT_EQ(out.l[i], out.r[i]) << i;
}

TEST_F(CombReverbTest, FreezeHoldsTheTailIgnoresInputAndSurvivesMute) {
    Run(Stereo(3000, 1.0f));
    CombReverbSetMode(model.get(), 1.0f);
    // Lets the all-passes forget what they held before the freeze, so that the measured windows
    // hear only the circulating combs.
    Run(Stereo(20000));
    // 3240 frames span two rounds of the longest left comb (2 x 1617 = 3234). The combs repeat at
    // different periods, so two windows differ slightly, hence the 5% tolerance below.
    const Stereo a = Run(Stereo(3240));
    // New input does not enter, and mute leaves a frozen tail alone.
    CombReverbMute(model.get());
    const Stereo b = Run(Stereo(3240, 5.0f));
    const double ea = Energy(a.l, 0, 3240), eb = Energy(b.l, 0, 3240);
    EXPECT_GT(ea, 1e-6);
    EXPECT_NEAR(eb, ea, 0.05 * ea);
    // Leaving freeze clears nothing; muting then does.
    CombReverbSetMode(model.get(), 0.0f);
    EXPECT_GT(Energy(Run(Stereo(1000)).l, 0, 1000), 0.0);
    CombReverbMute(model.get());
    EXPECT_EQ(Energy(Run(Stereo(1000)).l, 0, 1000), 0.0);
}

TEST_F(CombReverbTest, MaskWritesOnlyTheChosenSide) {
    // 500 frames end before the shortest comb delay of 1116, so the output holds dry signal only.
    Stereo in(500, 1.0f);
    Stereo out(500);
    for (float &v : out.r)
        v = 7.0f;
    CombReverbSetDry(model.get(), 0.5f);
    CombReverbProcess(model.get(), in.l.data(), in.r.data(), out.l.data(), out.r.data(), 500, 1, 1);
    EXPECT_FLOAT_EQ(out.l[0], 1.0f);  // dry x 2 x 0.5
    for (float v : out.r)
        ASSERT_EQ(v, 7.0f);
}

}  // namespace
