/*
 * Checks the character data cache from the bottom up: first the stat arithmetic on bare CCharStat
 * values, then the table of records, the setters with their UI notices, and the forms meant for
 * views. The table is global state, so the fixture shuts it down after each test and the next one
 * starts without records. Rejected input is judged by two things together, an unchanged record and
 * the number of log lines. The last test feeds random reports and asks only that what is read back
 * stays finite and in range.
 */
#include "agentview/avchardata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/agent/agmsg.h"
#include "engine/frame/testsupport/frfixture.h"

using IAgentView::CCharData;
using IAgentView::CCharStat;

namespace {

constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float INF_F = std::numeric_limits<float>::infinity();

class CharDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        // Goes before the log queue is destroyed, so a line logged during the shutdown still has
        // its queue.
        CharDataShutdown();
        LogQueueDestroy(m_log);
    }
    // Lines logged since the last call.
    uint32_t LogLines() {
        uint32_t lines = 0;
        int severity;
        while (LogQueueRead(m_log, &severity))
            ++lines;
        return lines;
    }
    // A notice shorter than T fails the expectation, but the copy is cut to the bytes present. The
    // rest of r then stays zero and nothing is read past the buffer.
    template <class T>
    static T Payload(const FrameTestNotice &n) {
        T r{};
        EXPECT_GE(n.bytes.size(), sizeof(r));
        std::memcpy(&r, n.bytes.data(), std::min(sizeof(r), n.bytes.size()));
        return r;
    }

    HLogQueue m_log{};
};

TEST(StatTest, ClampAdd) {
    struct Case {
        float start, delta, result, applied;
    } cases[] = {
        {0.5f, 0.7f, 1.0f, 0.5f},     // capped at 1.0
        {0.2f, -0.5f, 0.0f, -0.2f},   // a positive value stops at 0
        {-0.1f, -0.2f, -0.1f, 0.0f},  // at or below 0 it never goes lower
        {0.0f, -0.3f, 0.0f, 0.0f},
        {-0.1f, 0.3f, 0.2f, 0.3f},    // but it can rise
    };
    for (const Case &c : cases) {
        // Starts at a value no case expects, so a call that forgets to write the applied change is
        // caught.
        float applied = 99;
        EXPECT_FLOAT_EQ(StatClampAdd(c.start, c.delta, &applied), c.result) << c.start << " " << c.delta;
        EXPECT_FLOAT_EQ(applied, c.applied) << c.start << " " << c.delta;
    }
}

// A maximum change keeps points, not fractions. 0.5 of 100 is 50 points; raising the maximum to
// 120 adds 20, giving 70/120. Lowering it to 80 takes 20 away, giving 30/80. A rate keeps its
// points per second, so it is scaled by old/new only.
TEST(StatTest, SetMaxKeepsThePointsAndNeverExceedsTheMaximum) {
    struct Case {
        uint32_t old;
        float value, rate;
        uint32_t maximum;
        float value2, rate2;
    } cases[] = {
        {100, 0.5f, 0.1f, 120, 70.0f / 120, 0.1f * 100 / 120},
        {100, 0.95f, 0, 120, 115.0f / 120, 0},  // 0.958...
        {100, 1.0f, 0, 120, 1.0f, 0},
        {100, 1.1f, 0, 120, 1.0f, 0},           // the gain is limited to the room left
        {100, 0.5f, -0.2f, 80, 30.0f / 80, -0.2f * 100 / 80},  // a smaller maximum removes as many points
        {0, 0.3f, 0.1f, 120, 0.3f, 0.1f},       // no old maximum: stored only
    };
    for (const Case &c : cases) {
        CCharStat s{c.rate, c.rate, c.value, c.value, c.old};
        StatSetMax(&s, c.maximum);
        EXPECT_EQ(s.maximum, c.maximum);
        EXPECT_NEAR(s.valueA, c.value2, 1e-6f) << c.old << " " << c.value << " -> " << c.maximum;
        EXPECT_NEAR(s.valueB, c.value2, 1e-6f) << c.old << " " << c.value << " -> " << c.maximum;
        EXPECT_NEAR(s.rateA, c.rate2, 1e-6f);
        EXPECT_NEAR(s.rateB, c.rate2, 1e-6f);
        EXPECT_LE(s.valueA, 1.0f);
    }
    // CCharStat is five 4-byte members without padding, so comparing the raw bytes with a default
    // object is exact.
    CCharStat s{0.1f, 0.2f, 0.3f, 0.4f, 100};
    StatSetMax(&s, 0);
    const CCharStat reset;
    EXPECT_EQ(std::memcmp(&s, &reset, sizeof(s)), 0);
}

TEST(StatTest, ChangesStartFromTheShownFractionAndRatesAdvanceBoth) {
    CCharStat s{0, 0, 0.4f, 0.9f, 100};
    // The change starts from min(0.4, 0.9) = 0.4 and lands in B as 0.3, while A stays. The next
    // one starts from 0.3, so of the 0.9 asked for only 0.7 fits below 1.0.
    EXPECT_FLOAT_EQ(StatApplyDelta(&s, -0.1f), -0.1f);
    EXPECT_FLOAT_EQ(s.valueB, 0.3f);
    EXPECT_FLOAT_EQ(s.valueA, 0.4f);
    EXPECT_FLOAT_EQ(StatApplyDelta(&s, 0.9f), 0.7f);
    EXPECT_FLOAT_EQ(s.valueB, 1.0f);
    EXPECT_FLOAT_EQ(StatGetShown(s), 0.4f);

    CCharStat r{0.5f, -1.0f, 0.2f, 0.5f, 100};
    StatAdvance(&r, 1.0f);
    EXPECT_FLOAT_EQ(r.valueA, 0.7f);
    EXPECT_FLOAT_EQ(r.valueB, 0.0f);
    // The second step would take A to 1.2 and B to -1.0. A is held at 1.0, and B, already at 0,
    // goes no lower.
    StatAdvance(&r, 1.0f);
    EXPECT_FLOAT_EQ(r.valueA, 1.0f);
    EXPECT_FLOAT_EQ(r.valueB, 0.0f);
}

TEST_F(CharDataTest, TableGrowsOnlyOnGetAndReadsDefaultsWithoutRecord) {
    EXPECT_EQ(CharDataGetLevel(40), AV_CHAR_LEVEL_NONE);
    EXPECT_EQ(CharDataGetStatus(40), 0u);
    EXPECT_EQ(CharDataGetProfession(40, 0), 0u);
    EXPECT_FALSE(CharDataHas(40));
    AvCharStat stat;
    CharDataGetStat(40, AV_CHAR_STAT_HEALTH, &stat);
    EXPECT_FLOAT_EQ(stat.fraction, 1.0f);
    EXPECT_EQ(stat.maximum, 0u);
    EXPECT_EQ(CharDataTableSize(), 0u);

    CCharData *data = CharDataGet(40);
    // The table is sized to the highest id plus one, so id 40 gives 41 slots. Creating one record
    // leaves the slots below it empty, as the lookup of 39 shows.
    EXPECT_EQ(CharDataTableSize(), 41u);
    EXPECT_EQ(CharDataFind(39), nullptr);
    EXPECT_EQ(CharDataGet(40), data);
    EXPECT_EQ(data->level, AV_CHAR_LEVEL_NONE);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_HEALTH].valueA, 1.0f);
    // Having a record is not enough for CharDataHas: one that still holds its defaults answers
    // false, and the filled one below answers true.
    EXPECT_FALSE(CharDataHas(40));
    CharDataGet(3);
    EXPECT_EQ(CharDataTableSize(), 41u);
    EXPECT_EQ(CharDataInUse(), 2u);

    // A reset keeps the spare and stance bytes.
    *data = {7, {2, 3}, 20, 4, 9, 5, {{0, 0, 0.5f, 0.5f, 100}, {0, 0, 0.2f, 0.2f, 480}}, 0x10};
    EXPECT_TRUE(CharDataHas(40));
    EXPECT_EQ(CharDataGetProfession(40, 1), 3u);
    CharDataReset(40);
    CCharData expected;
    expected.spare = 9;
    expected.stance = 5;
    EXPECT_EQ(std::memcmp(data, &expected, sizeof(expected)), 0);

    // An id no agent can have gets a record but no table slots.
    CharDataGet(AGENT_MAX_ID)->level = 3;
    EXPECT_EQ(CharDataTableSize(), 41u);
    // The 3 written above went into a record that the table does not reach, so a lookup by the
    // same id still reads the default level.
    EXPECT_EQ(CharDataGetLevel(AGENT_MAX_ID), AV_CHAR_LEVEL_NONE);
    EXPECT_EQ(LogLines(), 1u);
}

TEST_F(CharDataTest, StatReadsClampTheFractionAndReadZeroWhenDead) {
    CCharData *data = CharDataGet(2);
    data->stat[AV_CHAR_STAT_HEALTH] = {0.1f, 0.3f, -0.2f, 0.6f, 480};
    data->stat[AV_CHAR_STAT_ENERGY] = {0, 0.5f, 1.4f, 1.2f, 25};
    data->status = 0x4;
    AvCharStat s;
    CharDataGetStat(2, AV_CHAR_STAT_HEALTH, &s);
    // The lower value, A at -0.2, is chosen first and then clamped to 0. The maximum and rate B
    // pass through unchanged because 0x4 is not the dead bit.
    EXPECT_FLOAT_EQ(s.fraction, 0.0f);
    EXPECT_EQ(s.maximum, 480u);
    EXPECT_FLOAT_EQ(s.rateB, 0.3f);
    EXPECT_FLOAT_EQ(s.valueA, 0.0f);
    EXPECT_EQ(s.status, 0x4u);
    CharDataGetStat(2, AV_CHAR_STAT_ENERGY, &s);
    EXPECT_FLOAT_EQ(s.fraction, 1.0f);
    // The reported valueA is raised to 0 when negative but has no upper limit, unlike the
    // fraction, which is cut from 1.2 to 1.0.
    EXPECT_FLOAT_EQ(s.valueA, 1.4f);
    // 0x14 adds the dead bit 0x10. The fraction and rate B then read as 0 though the record still
    // holds 1.2 and 0.5; the maximum is still given.
    data->status = 0x14;
    CharDataGetStat(2, AV_CHAR_STAT_ENERGY, &s);
    EXPECT_FLOAT_EQ(s.fraction, 0.0f);
    EXPECT_FLOAT_EQ(s.rateB, 0.0f);
    EXPECT_EQ(s.maximum, 25u);
}

// CharDataStatSet feeds A and its rate, so A goes from 0.5 to 0.75 in one second, while
// CharDataStatRate feeds rate B. Ids 2 to 4 have slots but no records, so the advance must also
// step over gaps.
TEST_F(CharDataTest, AdvanceAllSkipsAgentZero) {
    for (uint32_t id : {0u, 1u, 5u})
        CharDataStatSet(id, AV_CHAR_STAT_ENERGY, 0.5f, 0.25f);
    CharDataStatRate(5, AV_CHAR_STAT_HEALTH, -0.5f);
    CharDataAdvanceAll(1.0f);
    EXPECT_FLOAT_EQ(CharDataFind(0)->stat[AV_CHAR_STAT_ENERGY].valueA, 0.5f);
    EXPECT_FLOAT_EQ(CharDataFind(1)->stat[AV_CHAR_STAT_ENERGY].valueA, 0.75f);
    EXPECT_FLOAT_EQ(CharDataFind(5)->stat[AV_CHAR_STAT_ENERGY].valueA, 0.75f);
    EXPECT_FLOAT_EQ(CharDataFind(5)->stat[AV_CHAR_STAT_HEALTH].valueB, 0.5f);
}

TEST_F(CharDataTest, SettersWithoutViewStoreAndNotify) {
    // The level notice is 8 bytes and the other two are 12. Each payload is read from the recorder
    // whose second argument matches its size; the first recorder also proves the order of all
    // three.
    FrameTestRecorder order({AV_MSG_CHAR_STATUS, AV_MSG_CHAR_LEVEL, AV_MSG_CHAR_PROFESSIONS}, 8);
    FrameTestRecorder rec({AV_MSG_CHAR_STATUS, AV_MSG_CHAR_PROFESSIONS}, 12);
    CharDataSetProfessions(6, 2, 5);
    CharDataSetLevel(6, 20);
    CharDataSetGuild(6, 0x1234);
    CharDataSetStance(6, 3);
    CharDataSetTeamColour(6, 4);
    CCharData *data = CharDataFind(6);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->guildId, 0x1234);
    EXPECT_EQ(data->stance, 3);
    EXPECT_EQ(data->teamColour, 4);

    // Health: damage and changes blend B, a new maximum is stored as it is.
    CharDataStatMax(6, AV_CHAR_STAT_HEALTH, 480);
    CharDataStatMax(6, AV_CHAR_STAT_HEALTH, 600);
    EXPECT_FLOAT_EQ(CharDataDamage(6, -0.25f, 0), -0.25f);
    EXPECT_FLOAT_EQ(CharDataDamage(6, -0.25f, 0x2), 0.0f);
    EXPECT_FLOAT_EQ(CharDataStatChange(6, AV_CHAR_STAT_HEALTH, 0.1f, 0x1), 0.0f);
    // B went from 1.0 to 0.75 with the first damage. The two calls with flags left it there, so
    // this change starts from 0.75 and ends at 0.85.
    EXPECT_FLOAT_EQ(CharDataStatChange(6, AV_CHAR_STAT_HEALTH, 0.1f, 0), 0.1f);
    CharDataEnergyChange(6, AV_CHAR_STAT_ENERGY, -0.5f);
    EXPECT_EQ(data->stat[AV_CHAR_STAT_HEALTH].maximum, 600u);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_HEALTH].valueB, 0.85f);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_HEALTH].valueA, 1.0f);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_ENERGY].valueB, 0.5f);

    // Death zeroes B and its rate; only a change is told, with every bit.
    CharDataStatRate(6, AV_CHAR_STAT_ENERGY, 0.2f);
    // Of these three calls only the first is told. The second changes nothing, and the third
    // changes bit 0x1 but passes notify as false.
    CharDataSetStatus(6, 0x10 | 0x1, true);
    CharDataSetStatus(6, 0x10 | 0x1, true);
    CharDataSetStatus(6, 0x10, false);
    for (const CCharStat &s : data->stat) {
        EXPECT_EQ(s.valueB, 0.0f);
        EXPECT_EQ(s.rateB, 0.0f);
    }
    EXPECT_EQ(data->status, 0x10u);

    ASSERT_EQ(order.Ids(), (std::vector<uint32_t>{AV_MSG_CHAR_PROFESSIONS, AV_MSG_CHAR_LEVEL, AV_MSG_CHAR_STATUS}));
    ASSERT_EQ(rec.notices.size(), 2u);
    AvCharProfessionNotice p = Payload<AvCharProfessionNotice>(rec.notices[0]);
    EXPECT_EQ(p.agentId, 6u);
    EXPECT_EQ(p.primary, 2u);
    EXPECT_EQ(p.secondary, 5u);
    AvCharLevelNotice l = Payload<AvCharLevelNotice>(order.notices[1]);
    EXPECT_EQ(l.agentId, 6u);
    EXPECT_EQ(l.level, 20u);
    AvCharStatusNotice st = Payload<AvCharStatusNotice>(rec.notices[1]);
    EXPECT_EQ(st.agentId, 6u);
    // Bit 0x1 was set as well, but it is not in AV_CHAR_STATUS_REPORTED and is masked out of the
    // notice.
    EXPECT_EQ(st.status, 0x10u);
    EXPECT_EQ(st.changed, AV_CHAR_STATUS_REPORTED);
}

TEST_F(CharDataTest, ViewFormsOfMaximumAndStatus) {
    CCharData *data = CharDataGet(4);
    data->stat[AV_CHAR_STAT_HEALTH] = {0, 0, 0.5f, 0.5f, 100};
    CharDataApplyQueuedStatMax(data, AV_CHAR_STAT_HEALTH, 120, false);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_HEALTH].valueA, 70.0f / 120);
    // The 70 points of 120 become 100 of 150. The outpost argument then fills B, while A keeps the
    // rescaled value.
    CharDataApplyQueuedStatMax(data, AV_CHAR_STAT_HEALTH, 150, true);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_HEALTH].valueA, 100.0f / 150);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_HEALTH].valueB, 1.0f);

    // Dead: the maximum is stored as it is, and a status set at once zeroes B
    // again though it was dead before.
    EXPECT_EQ(CharDataApplyStatus(data, 0x10), 0x10u);
    CharDataApplyQueuedStatMax(data, AV_CHAR_STAT_HEALTH, 300, false);
    EXPECT_EQ(data->stat[AV_CHAR_STAT_HEALTH].maximum, 300u);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_HEALTH].valueA, 100.0f / 150);
    // Puts a value into B while the character is dead, to tell the two status calls apart:
    // CharDataApplyStatus sees no change and leaves it, CharDataApplyStatusNow zeroes it.
    CharDataApplyStatValueB(data, AV_CHAR_STAT_ENERGY, 0.5f);
    EXPECT_EQ(CharDataApplyStatus(data, 0x10), 0u);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_ENERGY].valueB, 0.5f);
    EXPECT_EQ(CharDataApplyStatusNow(data, 0x10), 0u);
    EXPECT_FLOAT_EQ(data->stat[AV_CHAR_STAT_ENERGY].valueB, 0.0f);
}

// Each of the nine calls between the copy and the comparison is wrong in one way: a bad stat
// index, a value that is not finite, damage above 0, or an energy change aimed at health. Each
// must log exactly one line.
TEST_F(CharDataTest, ServerValuesOutOfRangeAreLoggedAndDropped) {
    CCharData *data = CharDataGet(9);
    CharDataStatMax(9, AV_CHAR_STAT_HEALTH, 100);
    CCharData before = *data;
    CharDataStatChange(9, 2, -0.5f, 0);
    CharDataStatChange(9, AV_CHAR_STAT_HEALTH, NAN_F, 0);
    // The value is good and only the rate is bad. Both must be dropped, or the record would be
    // half updated.
    CharDataStatSet(9, AV_CHAR_STAT_HEALTH, 0.5f, INF_F);
    CharDataStatSet(9, 0xFFFFFFFF, 0.5f, 0);
    CharDataStatRate(9, AV_CHAR_STAT_ENERGY, NAN_F);
    CharDataStatMax(9, 7, 50);
    CharDataSetStatValueB(9, AV_CHAR_STAT_HEALTH, -INF_F);
    CharDataDamage(9, 0.5f, 0);
    CharDataEnergyChange(9, AV_CHAR_STAT_HEALTH, -0.5f);
    EXPECT_EQ(std::memcmp(data, &before, sizeof(before)), 0);
    EXPECT_EQ(LogLines(), 9u);
}

TEST_F(CharDataTest, RandomReportsKeepEveryReadInRange) {
    std::mt19937 rng(75);
    // Stat indexes 2 and 3 are invalid, so about half the calls test the index check. That
    // includes the read at the end of each round, which must still fill its result.
    std::uniform_int_distribution<uint32_t> pick(0, 9), stat(0, 3), id(0, 12);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    const float odd[] = {NAN_F, INF_F, -INF_F, 1e30f, -1e30f};
    // About one value in eight is NaN, infinite or huge; the others lie between -3 and 3, well
    // outside the normal fractions.
    auto f = [&] { return rng() % 8 ? value(rng) : odd[rng() % 5]; };
    for (int i = 0; i < 5000; ++i) {
        // Spreads 13 ids from 0 to 84000, so the table grows in large steps with long gaps.
        uint32_t a = id(rng) * 7000;
        switch (pick(rng)) {
        case 0: CharDataStatChange(a, stat(rng), f(), rng() & 1); break;
        case 1: CharDataStatSet(a, stat(rng), f(), f()); break;
        case 2: CharDataStatMax(a, stat(rng), rng() % 3 ? rng() % 2000 : rng()); break;
        // Takes the record directly because CharDataStatMax stores without rescaling, and the
        // rescaling needs random maxima too.
        case 3: CharDataApplyStatMax(CharDataGet(a), stat(rng), rng() % 3 ? rng() % 2000 : rng(), true); break;
        case 4: CharDataStatRate(a, stat(rng), f()); break;
        case 5: CharDataDamage(a, f(), rng() & 2); break;
        case 6: CharDataSetStatus(a, rng(), rng() & 1); break;
        case 7: CharDataSetStatValueB(a, stat(rng), f()); break;
        case 8: CharDataEnergyChange(a, stat(rng), f()); break;
        // The added 3 moves the range to 0..6, since the time that passes cannot be negative.
        default: CharDataAdvanceAll(value(rng) + 3.0f); break;
        }
        AvCharStat s;
        CharDataGetStat(a, stat(rng), &s);
        ASSERT_TRUE(s.fraction >= 0.0f && s.fraction <= 1.0f) << i;
        ASSERT_TRUE(std::isfinite(s.rateB) && std::isfinite(s.valueA) && s.valueA >= 0) << i;
    }
}

}  // namespace
