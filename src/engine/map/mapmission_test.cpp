/*
 * Builds mission chunks byte by byte and checks what the reader makes of them: converted points,
 * untouched pair words, lists cut short and refused input. The writers fill a byte buffer in chunk
 * order, head first and then the lists of kinds 0, 1 and 2, and the fixture reads it into its own
 * record. The reader appends to the lists already there, so a test's starting record matters. The
 * fixture also opens a log queue around each test, and draining it shows whether damage was
 * reported.
 */
#include "engine/map/mapint.h"

#include "base/rtl/rtllog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    template <typename T> Bytes &Put(T v) {
        const auto *p = reinterpret_cast<const uint8_t *>(&v);
        b.insert(b.end(), p, p + sizeof(v));
        return *this;
    }
};

// Written field by field, since the struct itself is padded after angle and a chunk record is a
// packed 13 bytes.
struct RawPoint {
    int32_t x, y;
    int8_t angle;
    uint32_t value;
};

// The chunk up to and including the camera.
Bytes MissionHead(MathVec3 eye, MathVec3 target, uint8_t version = MAP_MISSION_VERSION,
                  uint32_t magic = MAP_MISSION_MAGIC) {
    Bytes w;
    w.Put(magic).Put(version);
    w.Put(eye.x).Put(eye.y).Put(eye.z).Put(target.x).Put(target.y).Put(target.z);
    return w;
}

// A list of kind 0 or 1; count overrides the number of records written.
void PutPoints(Bytes *w, const std::vector<RawPoint> &points, int count = -1) {
    // A count larger than the list makes the chunk claim records it does not hold.
    w->Put(uint16_t(count < 0 ? points.size() : size_t(count)));
    for (const RawPoint &p : points)
        w->Put(p.x).Put(p.y).Put(p.angle).Put(p.value);
}

void PutPairs(Bytes *w, const std::vector<std::pair<uint32_t, uint32_t>> &pairs, int count = -1) {
    w->Put(uint16_t(count < 0 ? pairs.size() : size_t(count)));
    for (const auto &[a, b] : pairs)
        w->Put(a).Put(b);
}

// Lets floats be compared by their bits, because a NaN never equals itself.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class MapMissionTest : public ::testing::Test {
protected:
    void SetUp() override { m_log = LogQueueCreate(0); }
    void TearDown() override { LogQueueDestroy(m_log); }
    // Empties the queue, so a second call returns only lines logged since. Each entry is the
    // severity, a space and the text, narrowed one char16_t at a time, which suits ASCII messages.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        int severity;
        while (const char16_t *l = LogQueueRead(m_log, &severity))
            out.push_back(std::to_string(severity) + " " + std::string(l, l + std::char_traits<char16_t>::length(l)));
        return out;
    }
    // Does not reset m_mission first, so the points read are added to those it holds.
    bool Read(const Bytes &w) { return MapMissionRead(&m_mission, uint32_t(w.b.size()), w.b.data()); }
    uint32_t Count(uint32_t kind) const { return MapMissionGetStartPointCount(&m_mission, kind); }

    HLogQueue m_log = nullptr;
    MapMission m_mission{};
};

TEST_F(MapMissionTest, DefaultHoldsOneZeroPointPerKindAndTheLoadingCamera) {
    MapMissionCreateDefault(&m_mission);
    for (uint32_t kind = 0; kind < MAP_MISSION_START_TYPES; ++kind) {
        ASSERT_EQ(Count(kind), 1u);
        const MapStartPoint *p = MapMissionGetStartPoint(&m_mission, kind, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->x, 0);
        EXPECT_EQ(p->y, 0);
        EXPECT_EQ(p->angle, 0);
        EXPECT_EQ(p->value, 0u);
        EXPECT_EQ(MapMissionGetStartPoint(&m_mission, kind, 1), nullptr);  // n equal to the count
    }
    MathVec3 eye, target;
    MapMissionGetView(&m_mission, &eye, &target);
    EXPECT_EQ(eye.x, 0);
    EXPECT_EQ(eye.y, 0);
    EXPECT_EQ(eye.z, -7000.0f);
    EXPECT_EQ(target.x, 0);
    EXPECT_EQ(target.y, 1.0f);
    EXPECT_EQ(target.z, 0);
}

TEST_F(MapMissionTest, ReadsAllThreeListsConvertingPointsAndKeepingKindTwoWords) {
    Bytes w = MissionHead({1, 2, -3}, {4.5f, 5, 6});
    PutPoints(&w, {{-100, 200, -127, 7}, {3, -4, 127, 0xFFFFFFFF}, {0, 0, 0, 9}, {5, 6, 64, 1}});
    // The lowest int32 is spelt as a subtraction because 2147483648 does not fit an int; as a
    // power of two it converts to float exactly.
    PutPoints(&w, {{-2147483647 - 1, 2147483647, 1, 42}});
    PutPairs(&w, {{0xDEADBEEF, 0x7FC00001}, {1, 2}});
    ASSERT_TRUE(Read(w));

    MathVec3 eye, target;
    MapMissionGetView(&m_mission, &eye, &target);
    EXPECT_EQ(eye.z, -3.0f);
    EXPECT_EQ(target.x, 4.5f);
    ASSERT_EQ(Count(0), 4u);
    ASSERT_EQ(Count(1), 1u);
    ASSERT_EQ(Count(2), 2u);

    const MapStartPoint *p = MapMissionGetStartPoint(&m_mission, 0, 0);
    EXPECT_EQ(p->x, -100.0f);
    EXPECT_EQ(p->y, 200.0f);
    // The byte is scaled by pi / 127, so -127 and 127 give minus and plus pi, and 64 gives about
    // 1.583.
    EXPECT_FLOAT_EQ(p->angle, -3.1415927f);
    EXPECT_EQ(p->value, 7u);
    EXPECT_FLOAT_EQ(MapMissionGetStartPoint(&m_mission, 0, 1)->angle, 3.1415927f);
    EXPECT_EQ(MapMissionGetStartPoint(&m_mission, 0, 1)->value, 0xFFFFFFFFu);
    EXPECT_EQ(MapMissionGetStartPoint(&m_mission, 0, 2)->angle, 0.0f);
    EXPECT_FLOAT_EQ(MapMissionGetStartPoint(&m_mission, 0, 3)->angle, 64 * 3.1415927f / 127);
    EXPECT_EQ(MapMissionGetStartPoint(&m_mission, 0, 4), nullptr);
    EXPECT_EQ(MapMissionGetStartPoint(&m_mission, 1, 0)->x, -2147483648.0f);
    EXPECT_EQ(MapMissionGetStartPoint(&m_mission, 1, 0)->value, 42u);

    const MapStartPoint *pair = MapMissionGetStartPoint(&m_mission, 2, 0);
    EXPECT_EQ(Bits(pair->x), 0xDEADBEEFu);
    EXPECT_EQ(Bits(pair->y), 0x7FC00001u);  // a NaN pattern survives unchanged
    EXPECT_EQ(pair->angle, 0.0f);
    EXPECT_EQ(pair->value, 0u);
    EXPECT_EQ(Bits(MapMissionGetStartPoint(&m_mission, 2, 1)->y), 2u);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(MapMissionTest, ChunkEndingAfterTheCameraLoadsWithEmptyListsQuietly) {
    // The record starts value-initialised, without the default points, so the counts stay at 0.
    ASSERT_TRUE(Read(MissionHead({1, 2, 3}, {4, 5, 6})));
    for (uint32_t kind = 0; kind < MAP_MISSION_START_TYPES; ++kind) {
        EXPECT_EQ(Count(kind), 0u);
        EXPECT_EQ(MapMissionGetStartPoint(&m_mission, kind, 0), nullptr);
    }
    MathVec3 eye;
    MapMissionGetView(&m_mission, &eye, nullptr);
    EXPECT_EQ(eye.y, 2.0f);
    EXPECT_TRUE(Lines().empty());
}

// A list that does not fit ends the reading: the lists after it would be
// read from inside its records.
TEST_F(MapMissionTest, ReadingStopsAtTheFirstListThatDoesNotFit) {
    struct Case {
        const char *what;
        Bytes chunk;
        uint32_t counts[3];
    };
    std::vector<Case> cases;
    {
        // Kind 0 claims three records but holds two whose bytes look like a
        // kind 1 list of one point.
        Bytes w = MissionHead({}, {});
        // Three records need 39 bytes and 26 follow, so the list is refused. Had the reader gone
        // on from here, it would have found a count of 1, one 13-byte point and a kind 2 count of
        // 0.
        w.Put(uint16_t(3));
        w.Put(uint16_t(1)).Put(int32_t(11)).Put(int32_t(22)).Put(int8_t(0)).Put(uint32_t(5));
        w.Put(uint16_t(0)).Put(uint32_t(0)).Put(uint32_t(0)).Put(uint8_t(0));
        ASSERT_EQ(w.b.size(), 29u + 2 + 26);
        cases.push_back({"kind 0 records", w, {0, 0, 0}});
    }
    {
        Bytes w = MissionHead({}, {});
        PutPoints(&w, {{1, 1, 0, 1}});
        // Two records need 26 bytes; the one written and the empty pair count after it leave 15.
        PutPoints(&w, {{2, 2, 0, 2}}, 2);
        PutPairs(&w, {});
        cases.push_back({"kind 1 records", w, {1, 0, 0}});
    }
    {
        Bytes w = MissionHead({}, {});
        PutPoints(&w, {{1, 1, 0, 1}});
        w.Put(uint8_t(1));  // half a count
        cases.push_back({"kind 1 count", w, {1, 0, 0}});
    }
    {
        Bytes w = MissionHead({}, {});
        PutPoints(&w, {{1, 1, 0, 1}});
        PutPoints(&w, {{2, 2, 0, 2}});
        // Three pairs need 24 bytes and 16 are left.
        PutPairs(&w, {{1, 2}, {3, 4}}, 3);
        cases.push_back({"kind 2 records", w, {1, 1, 0}});
    }
    for (Case &c : cases) {
        // A fresh record, as points from the case before would add to the counts.
        m_mission = MapMission{};
        Lines();
        EXPECT_TRUE(Read(c.chunk)) << c.what;
        for (uint32_t kind = 0; kind < 3; ++kind)
            EXPECT_EQ(Count(kind), c.counts[kind]) << c.what << " kind " << kind;
        const std::vector<std::string> lines = Lines();
        // One line, not one per lost list, because the reader returns at the first cut.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        // Position 0 makes rfind a prefix test; the leading 2 is the severity.
        EXPECT_EQ(lines[0].rfind("2 Map mission chunk: start point list", 0), 0u) << lines[0];
    }
}

TEST_F(MapMissionTest, KindTwoCountZeroReadsNothingMore) {
    Bytes w = MissionHead({}, {});
    PutPoints(&w, {});
    PutPoints(&w, {{2, 2, 0, 2}});
    PutPairs(&w, {});
    w.Put(uint32_t(1)).Put(uint32_t(2));  // trailing bytes are not a record
    ASSERT_TRUE(Read(w));
    EXPECT_EQ(Count(0), 0u);
    EXPECT_EQ(Count(1), 1u);
    EXPECT_EQ(Count(2), 0u);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(MapMissionTest, RefusedChunksLeaveTheRecordAlone) {
    // 44 bytes: the cuts below stop inside the 5-byte header and one byte short of the 29-byte
    // head.
    Bytes full = MissionHead({1, 2, 3}, {4, 5, 6});
    PutPoints(&full, {{1, 1, 0, 1}});
    const std::vector<std::pair<const char *, Bytes>> cases = {
        {"4 bytes", Bytes{std::vector<uint8_t>(full.b.begin(), full.b.begin() + 4)}},
        {"no target", Bytes{std::vector<uint8_t>(full.b.begin(), full.b.begin() + 28)}},
        {"magic", MissionHead({}, {}, MAP_MISSION_VERSION, MAP_MISSION_MAGIC ^ 1)},
        {"version", MissionHead({}, {}, 9)},
    };
    for (const auto &[what, chunk] : cases) {
        // The default gives each case known marks, one point and an eye z of -7000, that a partly
        // applied chunk could change.
        MapMissionCreateDefault(&m_mission);
        EXPECT_FALSE(Read(chunk)) << what;
        EXPECT_EQ(Count(0), 1u) << what;
        EXPECT_EQ(m_mission.eye.z, -7000.0f) << what;
    }
    EXPECT_FALSE(MapMissionRead(&m_mission, 0, nullptr));
}

}  // namespace
