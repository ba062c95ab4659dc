/*
 * Exercises SonoSystem's 3D settings, its listener record and the CPU meter by direct calls,
 * reading the results partly from public fields. No test calls Init, so these paths have to work
 * on a freshly built system. The listener test is one long sequence: each step relies on the
 * vectors left by the step before, and it clears the change flags by hand between calls. The meter
 * test replaces the clock with a variable, so that its percentages can be worked out on paper.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Sono/src/sono_os.h"
#include "Sono/src/sono_systemi.h"

namespace {

TEST(Sono3d, SettingsOutOfRangeAreRefusedWhole) {
    SonoSystem s;
    EXPECT_EQ(s.Set3dSettings(2.0f, 0.0254f, 0.5f), SONO_RESULT_OK);
    // Each row has one bad value among good ones, so a setter that stored the good ones before
    // refusing would change the values read back below. NaN has rows of its own because it
    // compares false with everything and slips through a plain "less than" check.
    const float bad[][3] = {{1.0f, 0.0f, 1.0f}, {-0.1f, 1.0f, 1.0f}, {1.0f, 1.0f, -1.0f}, {NAN, 1.0f, 1.0f},
                            {1.0f, NAN, 1.0f},  {1.0f, -2.0f, 1.0f}};
    for (const auto &b : bad)
        EXPECT_EQ(s.Set3dSettings(b[0], b[1], b[2]), SONO_RESULT_BAD_ARGUMENT);
    float doppler = 0, distance = 0, rolloff = 0;
    s.Get3dSettings(&doppler, &distance, &rolloff);
    EXPECT_EQ(doppler, 2.0f);
    EXPECT_EQ(distance, 0.0254f);
    EXPECT_EQ(rolloff, 0.5f);
}

TEST(Sono3d, ListenerFlagsAndRightVector) {
    SonoSystem s;
    EXPECT_EQ(s.Set3dListener(4, nullptr, nullptr, nullptr, nullptr), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(s.Set3dListener(-1, nullptr, nullptr, nullptr, nullptr), SONO_RESULT_BAD_ARGUMENT);
    SonoListener &l = s.listeners[0];

    SonoVector position = {3, 0, 4};
    s.Set3dListener(0, &position, nullptr, nullptr, nullptr);
    EXPECT_EQ(l.moved, 1);
    l.moved = 0;
    // The same position again is no movement: the flag follows a change of value, not the call.
    s.Set3dListener(0, &position, nullptr, nullptr, nullptr);
    EXPECT_EQ(l.moved, 0);

    // A changed forward vector turns the listener on this call and the next.
    SonoVector forward = {1, 0, 0};
    SonoVector up = {0, 1, 0};
    s.Set3dListener(0, nullptr, nullptr, &forward, &up);
    EXPECT_EQ(l.turned, 1);
    l.turned = 0;
    s.Set3dListener(0, nullptr, nullptr, &forward, &up);
    EXPECT_EQ(l.turned, 1);
    l.turned = 0;
    s.Set3dListener(0, nullptr, nullptr, &forward, &up);
    EXPECT_EQ(l.turned, 0);

    SonoVector ahead = {0, 0, 1};
    s.Set3dListener(0, nullptr, nullptr, &ahead, &up);
    // right is up x forward: (0,1,0) x (0,0,1) = (1,0,0). The right-handed flag below reverses its
    // sign.
    EXPECT_EQ(l.right.x, 1.0f);
    EXPECT_EQ(l.right.y, 0.0f);
    EXPECT_EQ(l.right.z, 0.0f);
    s.initFlags = SONO_INIT_RIGHTHANDED;
    // The vectors are those of the call before, so right must be worked out again even when
    // neither has changed.
    s.Set3dListener(0, nullptr, nullptr, &ahead, &up);
    EXPECT_EQ(l.right.x, -1.0f);

    SonoVector gotPosition = {}, gotForward = {};
    EXPECT_EQ(s.GetListener(0, &gotPosition, nullptr, &gotForward, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(gotPosition.z, 4.0f);
    EXPECT_EQ(gotForward.z, 1.0f);
    SonoListener *record = nullptr;
    EXPECT_EQ(s.GetListenerRecord(1, &record), SONO_RESULT_BAD_ARGUMENT);  // one listener in use
    EXPECT_EQ(s.GetListenerRecord(0, &record), SONO_RESULT_OK);
    EXPECT_EQ(s.GetNumListeners(nullptr), SONO_RESULT_BAD_ARGUMENT);
}

// The time Clock reports; it stands still until a test sets it.
uint64_t s_now;
uint64_t Clock() {
    return s_now;
}

TEST(Sono3d, CpuMeterSmoothsAndExcludes) {
    SonoOsSetClock(Clock);
    SonoCpuMeter m;
    SonoCpuMeterClear(&m);
    s_now = 1000;
    SonoCpuMeterStart(&m);
    s_now = 1500;
    SonoCpuMeterStop(&m, 95);
    // period 1500, busy 500: 500 x 100 / (1500 x 0.05) smoothed by 0.05.
    EXPECT_NEAR(SonoCpuMeterGetPercent(&m), 33.33f, 0.01f);

    s_now = 2000;
    SonoCpuMeterStart(&m);
    s_now = 2100;
    SonoCpuMeterBeginExclusion(&m);
    // Exclusions nest: only the outer pair counts, from 2100 to 2300. Busy time is therefore 500 -
    // 200 = 300.
    SonoCpuMeterBeginExclusion(&m);
    s_now = 2200;
    SonoCpuMeterEndExclusion(&m);
    s_now = 2300;
    SonoCpuMeterEndExclusion(&m);
    s_now = 2500;
    SonoCpuMeterStop(&m, 95);
    // The period runs from the last stop, 2500 - 1500 = 1000, plus 95% of the old 1500, which
    // gives 2425. The meter should then read about 44.04.
    float period = 1000.0f + 0.95f * 1500.0f;
    float busy = 0.95f * (500.0f * 100.0f / (1500.0f * 0.05f)) + 300.0f * 100.0f / (period * 0.05f);
    EXPECT_NEAR(SonoCpuMeterGetPercent(&m), 0.05f * busy, 0.01f);
    EXPECT_EQ(m.running, 0);

    SonoSystem s;
    s.cpuUpdate.percent.store(SonoCpuMeterGetPercent(&m));
    float dsp = -1, stream = -1, update = -1, total = -1;
    s.GetCpuUsage(&dsp, &stream, &update, &total);
    EXPECT_EQ(dsp, 0.0f);
    EXPECT_EQ(total, update);
    SonoOsSetClock(nullptr);
}

}  // namespace
