/*
 * Checks the arithmetic that needs no sound system: default values and clamping, presence by
 * distance, and blending. Each test builds plain records and compares results with values worked
 * out by hand.
 */
#include "Sono/src/sono_reverbi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SonoReverbProperties, DefaultsAndClamping) {
    SonoReverbProperties p = SONO_REVERB_DEFAULT_PROPERTIES;
    EXPECT_EQ(p.environment, -1);
    EXPECT_EQ(p.reflections, -2602);
    EXPECT_EQ(p.flags, 0x33Fu);
    // Index 8 is the ninth value, so this catches a shift in the positional defaults.
    EXPECT_EQ(SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES.values[8], 1.5f);
    EXPECT_EQ(SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES.flags, 15u);
    p.decayTime = 50;
    p.reflectionsDelay = -1;
    p.environment = 30;
    // Fails every comparison, so it must land on the low limit of 1000.
    p.hfReference = NAN;
    p.reflectionsPan[0] = 1e9f;  // not clamped
    EXPECT_EQ(SonoReverbPropertiesClamp(&p), SONO_RESULT_OK);
    EXPECT_EQ(p.decayTime, 20);
    EXPECT_EQ(p.reflectionsDelay, 0);
    EXPECT_EQ(p.environment, 25);
    EXPECT_EQ(p.hfReference, 1000);
    EXPECT_EQ(p.reflectionsPan[0], 1e9f);
    p.instance = 4;
    EXPECT_EQ(SonoReverbPropertiesClamp(&p), SONO_RESULT_REVERB_INSTANCE);
    EXPECT_EQ(SonoReverbInstanceBit(2), 0x20u);
    EXPECT_EQ(SonoReverbInstanceBit(4), 0u);
}

// The centre is at x = 10, so the cases lie 0, 5, 10, 15 and 30 away: both edges, the midpoint and
// beyond.
TEST(SonoReverbSphere, PresenceAndWeightByDistance) {
    SonoReverbSphere s{true, {10, 0, 0}, 5, 15};
    struct Case {
        float x, presence, weight;
    } cases[] = {{10, 1, 1}, {15, 1, 1}, {20, std::pow(10.0f, -1.5f), 0.5f}, {25, 0, 0}, {40, 0, 0}};
    for (const Case &c : cases) {
        const float at[3] = {c.x, 0, 0};
        float presence = -1, weight = -1;
        s.GetPresence(at, &presence, &weight);
        EXPECT_NEAR(presence, c.presence, 1e-6) << c.x;
        EXPECT_NEAR(weight, c.weight, 1e-6) << c.x;
    }
    // Without is3d the distance is ignored, however far the listener is.
    SonoReverbSphere flat{false, {}, 0, 0};
    const float far[3] = {1e6f, 0, 0};
    float presence, weight;
    flat.GetPresence(far, &presence, &weight);
    EXPECT_EQ(presence, 1);
    EXPECT_EQ(weight, 1);
}

// Covers a lone set, a set mixed with an off one, overlapping sets and an empty blend.
TEST(SonoReverbBlend, LevelsBlendAsPowersAndKeepALoneSet) {
    SonoReverbProperties a = SONO_REVERB_DEFAULT_PROPERTIES;
    a.room = -1000;
    a.decayTime = 2;
    a.hfReference = 4000;
    SonoReverbBlend b;
    b.Clear();
    b.Add(a, 1);
    SonoReverbProperties out;
    b.ToProperties(&out, 1);
    EXPECT_EQ(out.room, -1000);
    EXPECT_EQ(out.reflections, -2602);
    EXPECT_FLOAT_EQ(out.decayTime, 2);
    EXPECT_NEAR(out.hfReference, 4000, 0.01);
    EXPECT_EQ(out.instance, 0);
    EXPECT_EQ(out.environment, 0);

    // Half this set, half an ambient set that is off (room only, at the floor).
    SonoReverbProperties off = SONO_REVERB_DEFAULT_PROPERTIES;
    off.room = -10000;
    b.Clear();
    b.Add(a, 0.5f);
    b.AddRoomOnly(off, 0.5f);
    b.ToProperties(&out, 1);
    EXPECT_EQ(out.room, -1347);  // 500 ln(0.5 e^-2 + 0.5 e^-20) = -1346.6
    // Only the first set adds to this sum: 500 ln(0.5 e^-20) is about -10347.
    EXPECT_EQ(out.roomHF, -10000);  // below the floor stays at it

    // Two identical overlapping reverbs at weight 1 each average to their own level.
    b.Clear();
    b.Add(a, 1);
    b.Add(a, 1);
    // The scale is one over the total weight of 2.
    b.ToProperties(&out, 0.5f);
    EXPECT_EQ(out.room, -1000);
    EXPECT_FLOAT_EQ(out.decayTime, 2);
    EXPECT_NEAR(out.hfReference, 4000, 0.01);

    // Nothing added: levels at the floor.
    b.Clear();
    b.ToProperties(&out, 1);
    EXPECT_EQ(out.room, -10000);
}

}  // namespace
