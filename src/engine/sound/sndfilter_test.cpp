/*
 * Feeds level meters synthetic 16-bit PCM and checks the smoothed level and the ring positions
 * that come out. Each test builds its own meters on one shared format and releases them at the
 * end. The checks read the meter's fields directly between calls.
 */
#include "engine/sound/sndfilter.h"

#include "engine/sound/testsupport/sndtestenv.h"

namespace {
// At 1000 mono samples a second one sample lasts 1 ms, so time steps in milliseconds equal sample
// counts.
const SndWaveFormat kMono1k = {1, 1, 1000, 2000, 2, 16, 0};

TEST(SndMeter, RisesAndFallsWithBoundedSteps) {
    CSndMeter *m = SndMeterCreate(SND_METER_PLAIN);
    SndMeterInit(m, &kMono1k, 4000);  // one value per block
    std::vector<int16_t> loud(2000);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = i % 2 ? 32767 : -32768;
    float prevLevel = 0, prevVel = 0;
    // Samples go in one at a time so that each single velocity step can be checked; 1e-7 allows
    // for float rounding.
    for (int16_t v : loud) {
        SndMeterFeed(m, &v, 2);
        EXPECT_LE(m->velocity - prevVel, 0.00009f + 1e-7f);
        EXPECT_LE(m->level, 0.4f);
        prevVel = m->velocity;
        prevLevel = m->level;
    }
    EXPECT_GT(prevLevel, 0.0f);
    std::vector<int16_t> quiet(20000, 0);
    for (int16_t v : quiet) {
        SndMeterFeed(m, &v, 2);
        EXPECT_GE(m->velocity - prevVel, -0.00004f - 1e-7f);
        prevVel = m->velocity;
    }
    EXPECT_EQ(m->level, 0.0f);
    SndMeterRelease(m);
}

TEST(SndMeter, ReadAdvancesByTheTimeStep) {
    CSndMeter *m = SndMeterCreate(SND_METER_PLAIN);
    SndMeterInit(m, &kMono1k, 400);
    std::vector<int16_t> data(210, 1000);
    SndMeterFeed(m, data.data(), uint32_t(data.size() * 2));
    ASSERT_EQ(m->writeIndex, 209u);
    SndMeterSetTimeStep(m, 5);
    SndMeterReadLevel(m);
    EXPECT_EQ(m->readIndex, 205u);
    SndMeterReadLevel(m);
    EXPECT_EQ(m->readIndex, 209u);  // stops at the write index
    EXPECT_EQ(SndMeterReadLevel(m), 0.0f);
    SndMeterRelease(m);
}

TEST(SndMeter, ChainsReachEveryMeter) {
    CSndMeter *head = SndMeterCreate(SND_METER_PLAIN);
    CSndMeter *tail = SndMeterCreate(SND_METER_PLAIN);
    head->next = tail;
    SndMeterInit(head, &kMono1k, 100);
    SndMeterInit(tail, &kMono1k, 50);  // shorter than the reset index
    SndMeterSetTimeStep(head, 3);
    EXPECT_EQ(tail->timeStep, 3u);
    SndMeterAddRef(head);
    EXPECT_EQ(tail->refCount, 2);
    // Undoes the extra reference, so the release at the end is the last one for the tail too.
    SndMeterRelease(head);
    int16_t v = 500;
    SndMeterFeed(head, &v, 2);
    EXPECT_TRUE(tail->hasData);
    SndMeterReset(head);
    EXPECT_LT(tail->readIndex, 50u);
    SndMeterRelease(head);
}
}  // namespace
