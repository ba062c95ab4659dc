/*
 * Pins the random sequences to known values and checks the edges of their ranges. The context test
 * makes a PropContext current and seeds it before drawing, because the generator's state lives in
 * that context's slot. The last test expects a draw with no current context to die with a message
 * containing "context".
 */
#include "base/rtl/rtlrand.h"

#include "base/rtl/rtlprop.h"

#include <gtest/gtest.h>

TEST(Random, ContextGeneratorKnownValues) {
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    RandomSeed(0, 0);
    auto *state = static_cast<RandomState *>(PropGetValue(PROP_SLOT_RANDOM));
    EXPECT_EQ(state->state0, RANDOM_DEFAULT_SEED0);
    EXPECT_EQ(RandomUnsigned(), 0x30ED45A2u);
    EXPECT_EQ(state->state1, 0x30742087u);
    EXPECT_EQ(state->state0, 0x106645A2u);
    for (int i = 0; i < 100; ++i) {
        // With max exclusive, 5 to 6 holds one value, so the draw must be 5; CRandom's GetRange
        // below includes max and must produce both.
        EXPECT_EQ(RandomRange(5, 6), 5u);
        float f = RandomFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        float g = RandomFloatRange(-2.0f, 2.0f);
        EXPECT_GE(g, -2.0f);
        EXPECT_LT(g, 2.0f);
    }
    // Another context has its own stream.
    PropContext *other = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(other);
    RandomSeed(0, 0);
    EXPECT_EQ(RandomUnsigned(), 0x30ED45A2u);
    // The current context is cleared before either one is destroyed, so neither stays current
    // after its end.
    PropContextSet(nullptr);
    PropContextDestroy(other);
    PropContextDestroy(context);
}

TEST(Random, ObjectGeneratorKnownValues) {
    CRandom random;
    random.Seed(0);
    EXPECT_EQ(random.GetSeed(), CRandom::ZERO_SEED);
    EXPECT_EQ(random.Next(), 0x0FC4C5F3u);
    bool seen[2] = {};
    for (int i = 0; i < 200; ++i) {
        uint32_t v = random.GetRange(5, 6);
        ASSERT_TRUE(v == 5 || v == 6);
        seen[v - 5] = true;
        uint32_t n = random.Next();
        ASSERT_GE(n, 1u);
        ASSERT_LE(n, 0x7FFFFFFFu);
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    CRandom a(99), b(99);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.GetFloat(), b.GetFloat());
}

TEST(Random, ProgramRandIsPerThreadFromOne) {
    // 214013 / 2531011 starting at 1: the classic first values.
    RandSeed(1);
    EXPECT_EQ(Rand(), 41);
    EXPECT_EQ(Rand(), 18467);
    EXPECT_EQ(Rand(), 6334);
}

TEST(RandomDeath, NoContext) {
    EXPECT_DEATH(RandomUnsigned(), "context");
}
