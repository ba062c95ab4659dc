#include "agentview/avstreak.h"

#include <gtest/gtest.h>

#include "agentview/testsupport/avtestview.h"
#include "engine/model/mdlapi.h"

namespace {

constexpr uint32_t TRAIL_FILE = 0x7620;
constexpr uint32_t PLAIN_FILE = 0x7621;
// 32 segments, fade time 1 s, start alpha 200: over 32 s, one segment a
// second.
constexpr uint32_t SLOW_CLASS = 11;
constexpr float SLOW_SECONDS = 32.0f;

class AvStreakTest : public AvCharModelTest {
protected:
    void SetUp() override {
        AvCharModelTest::SetUp();
        AvTestChar c;
        c.actionPoints = {{STREAK_TRAIL_KEY, {0, 0, -10}}, {STREAK_TRAIL_KEY, {0, 0, -50}}};
        m_trail = AvTestPutChar(TRAIL_FILE, c);
        m_plain = AvTestPutChar(PLAIN_FILE, AvTestChar{});
        m_model = Model(m_trail);
    }
    void TearDown() override {
        StreakShutdown();
        HandleCloseSafe(HandleToRec(m_model));
        AvCharModelTest::TearDown();
    }
    static HModel Model(const std::u16string &path) {
        const float at[3] = {};
        HModel model = ModelCreate(path.c_str(), at);
        ModelUpdate(model, 0, nullptr, 0);
        return model;
    }
    void MoveTo(float x) {
        const float at[3] = {x, 0, 0};
        const float forward[3] = {1, 0, 0};
        ModelSetPosition(m_model, at, forward);
        ModelUpdate(m_model, 0, nullptr, 0);
    }
    static const StreakVertex *Segment(const CStreak *s, uint32_t slot) {
        return &s->m_vertices[size_t(slot) * STREAK_SEGMENT_VERTICES];
    }

    std::u16string m_trail, m_plain;
    HModel m_model = nullptr;
};

// Flight times and classes come from the server: 60 s or more, or a class
// past the table, is logged and makes no streak.
TEST_F(AvStreakTest, RefusedStreaks) {
    HModel plain = Model(m_plain);
    struct Case {
        const char *name;
        uint32_t streakClass;
        HModel model;
        float duration;
        const char16_t *logged;
    } cases[] = {
        {"no time", 0, m_model, 0, nullptr},
        {"negative time", 0, m_model, -1, nullptr},
        {"sixty seconds", 0, m_model, 60, u"too long"},
        {"a long flight", 0, m_model, 75, u"too long"},
        {"no number", 0, m_model, __builtin_nanf(""), u"too long"},
        {"unknown class", STREAK_CLASSES, m_model, 1, u"not known"},
        {"no model", 0, nullptr, 1, nullptr},
        {"no trail points", 0, plain, 1, nullptr},
    };
    for (const Case &c : cases) {
        Logged(u"");
        EXPECT_EQ(StreakCreate(c.streakClass, c.model, c.duration, 0), nullptr) << c.name;
        EXPECT_EQ(StreakGetCount(), 0u) << c.name;
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << c.name;
        }
    }
    // Just under a minute is a streak.
    EXPECT_EQ(StreakCreate(0, m_model, 59.9f, STREAK_FLAG_NO_HANDLE), nullptr);
    EXPECT_EQ(StreakGetCount(), 1u);
    HandleClose(HandleToRec(plain));
}

// A handle keeps the object past its end in the list; without one the list
// holds the only reference.
TEST_F(AvStreakTest, HandlesAndTheList) {
    HStreak handle = StreakCreate(3, m_model, 0.5f, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(StreakCreate(3, m_model, 0.5f, STREAK_FLAG_NO_HANDLE), nullptr);
    EXPECT_EQ(StreakGetCount(), 2u);
    CStreak *object = StreakFromHandle(handle);
    EXPECT_EQ(object, StreakGetFirst());
    EXPECT_EQ(object->m_refCount.load(), 2);
    TArray<HGrModel> models;
    EXPECT_TRUE(StreakUpdateAll(0.1f, &models));
    EXPECT_EQ(models.Count(), 2u);
    EXPECT_EQ(models[0], object->m_grModel);
    StreakShutdown();
    EXPECT_EQ(StreakGetCount(), 0u);
    EXPECT_EQ(object->m_refCount.load(), 1);
    HandleClose(HandleToRec(handle));
    models.Free();
}

// With a fade time of 1 s and start alpha 200 a segment is gone 1 s after it
// was built; its slot is taken again before the vertex set grows.
TEST_F(AvStreakTest, SegmentsFadeOverTheFadeTime) {
    StreakCreate(SLOW_CLASS, m_model, SLOW_SECONDS, STREAK_FLAG_NO_HANDLE);
    CStreak *s = StreakGetFirst();
    ASSERT_NE(s, nullptr);
    StreakUpdateAll(1.0f, nullptr);
    ASSERT_EQ(s->m_built, 1u);
    ASSERT_EQ(s->m_vertices.size(), size_t(STREAK_SEGMENT_VERTICES));
    for (const uint32_t alpha : {150u, 100u, 50u}) {
        StreakUpdateAll(0.25f, nullptr);
        EXPECT_EQ(Segment(s, 0)[2].argb >> 24, alpha);
        EXPECT_EQ(StreakCountVisibleSegments(s), 1u);
    }
    // At 1 s: faded; the segment due now takes its slot at the start alpha.
    StreakUpdateAll(0.25f, nullptr);
    EXPECT_EQ(s->m_built, 2u);
    EXPECT_EQ(s->m_vertices.size(), size_t(STREAK_SEGMENT_VERTICES));
    for (uint32_t i = 0; i < STREAK_SEGMENT_VERTICES; ++i)
        EXPECT_EQ(Segment(s, 0)[i].argb >> 24, 200u) << i;
    EXPECT_EQ(StreakGetCount(), 1u);
}

// A long frame builds the missing segments at once, spread evenly between
// the last two samples; texture u runs on by 0.1 a segment.
TEST_F(AvStreakTest, ALongFrameSpreadsSegmentsEvenly) {
    StreakCreate(SLOW_CLASS, m_model, SLOW_SECONDS, STREAK_FLAG_NO_HANDLE);
    CStreak *s = StreakGetFirst();
    MoveTo(100);
    StreakUpdateAll(1.0f, nullptr);  // one segment; the sample at 100 waits
    MoveTo(500);
    StreakUpdateAll(4.0f, nullptr);
    ASSERT_EQ(s->m_built, 5u);
    // The first segment faded meanwhile: its slot went to the first new one.
    ASSERT_EQ(s->m_vertices.size(), size_t(4 * STREAK_SEGMENT_VERTICES));
    const float expected[] = {25, 50, 75, 100};
    for (uint32_t k = 0; k < 4; ++k) {
        const StreakVertex *v = Segment(s, k);
        EXPECT_FLOAT_EQ(v[2].x, expected[k]) << k;   // new end, first point
        EXPECT_FLOAT_EQ(v[5].x, expected[k]) << k;   // new end, second point
        EXPECT_FLOAT_EQ(v[0].x, expected[k] - 25) << k;  // from the last end
        EXPECT_FLOAT_EQ(v[0].u, 0.1f * float(k + 1)) << k;
        EXPECT_FLOAT_EQ(v[2].u, 0.1f * float(k + 2)) << k;
        EXPECT_EQ(v[2].v, 1.0f);
        EXPECT_EQ(v[5].v, 0.0f);
    }
    EXPECT_FLOAT_EQ(s->m_current[0].x, 500);
    EXPECT_FLOAT_EQ(s->m_min[0], 0);
    EXPECT_FLOAT_EQ(s->m_max[0], 100);
}

// The source let go mid-flight: no more segments, and the streak goes at
// the next segment due even while segments still show.
TEST_F(AvStreakTest, EndsWhenItsSourceGoes) {
    StreakCreate(SLOW_CLASS, m_model, SLOW_SECONDS, STREAK_FLAG_NO_HANDLE);
    CStreak *s = StreakGetFirst();
    StreakUpdateAll(1.0f, nullptr);
    HandleClose(HandleToRec(m_model));
    m_model = nullptr;
    StreakUpdateAll(0.25f, nullptr);
    ASSERT_EQ(StreakGetCount(), 1u);
    EXPECT_EQ(StreakCountVisibleSegments(s), 1u);
    TArray<HGrModel> models;
    EXPECT_FALSE(StreakUpdateAll(0.75f, &models));
    EXPECT_EQ(StreakGetCount(), 0u);
    models.Free();
}

// Once every segment is built and faded the streak is done.
TEST_F(AvStreakTest, DoneWhenAllSegmentsFaded) {
    StreakCreate(0, m_model, 0.5f, STREAK_FLAG_NO_HANDLE);
    const ConstStreakRecord &record = ConstStreakGet(0);
    StreakUpdateAll(0.5f, nullptr);
    ASSERT_EQ(StreakGetFirst()->m_built, record.segmentCount);
    StreakUpdateAll(record.fadeSeconds / 2, nullptr);
    EXPECT_EQ(StreakGetCount(), 1u);
    StreakUpdateAll(record.fadeSeconds / 2 + 0.01f, nullptr);
    EXPECT_EQ(StreakGetCount(), 0u);
}

}  // namespace
