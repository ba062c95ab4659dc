/*
 * Writes skeleton descriptions out as chunk bytes, loads them and checks either the resulting
 * record or the load code. Loaded does this for each test: it sets up the names first, then
 * parses, and keeps the record beside its code. The first tests pin down values, defaults and
 * derived flags of good chunks. The later ones damage a good chunk, by one edit, a cut, a raised
 * count or random bytes, and expect a refused load to leave an invalid, emptied record.
 */
#include "engine/model/mdlskel.h"

#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

struct Loaded {
    CModelSkeleton s;
    uint32_t code = 0;
    // The chunk may be a temporary that is gone once construction ends, yet tests read tracks
    // afterwards, so they rely on the record's pointers not leading into it.
    explicit Loaded(const std::vector<uint8_t> &chunk) {
        MdlTestSkeletonNames(&s);
        code = MdlTestLoadSkeleton(&s, chunk);
    }
    explicit Loaded(const MdlExpSkeleton &desc) : Loaded(MdlWriteSkeletonChunk(desc)) {}
};

TEST(MdlSkel, SampleLoadsEverySection) {
    Loaded l(MdlExpSampleSkeleton());
    ASSERT_EQ(l.code, 0u);
    const CModelSkeleton &s = l.s;
    EXPECT_TRUE(MdlSkeletonIsValid(&s));
    EXPECT_EQ(s.m_skeletonFlags, MODEL_SKELETON_FLAG_IMPOSTOR | MODEL_SKELETON_FLAG_ANIMATED);
    EXPECT_EQ(s.m_cylinders[0].bottom, -2.0f);
    EXPECT_EQ(s.m_cylinders[2].radius, 5.0f);
    EXPECT_EQ(s.m_impostorDistance, 5000.0f);
    EXPECT_EQ(s.m_actionPointCount, 2u);
    EXPECT_EQ(MdlRead32(s.m_actionPoints + MDL_ACTION_POINT_BYTES), 0x64B0B3FAu);
    ASSERT_EQ(s.m_bones.size(), 2u);
    EXPECT_EQ(s.m_bones[1].flags, 0x100u);
    EXPECT_EQ(MdlRead16(s.m_bones[1].track + 2), 3u);
    // Past the 6 bytes of key counts come all position times, then the values, so + 4 reaches the
    // second time.
    EXPECT_EQ(MdlReadI32(s.m_bones[0].track + 6 + 4), 50000);
    ASSERT_EQ(s.m_seqCount, 2u);
    EXPECT_EQ(s.m_sequences[1].id, 20u);
    EXPECT_EQ(s.m_sequences[1].lineage, 1u);
    EXPECT_EQ(s.m_sequences[1].loop, 100u);
    EXPECT_EQ(s.m_sequences[0].timeCount, 2u);
    EXPECT_EQ(s.m_sequences[0].times[0].seconds, 1.5f);  // 150000 ticks
    EXPECT_EQ(s.m_sequences[0].times[1].code, 2u);
    // Sequences share one time table and point into it. The first sequence has two entries, so the
    // second one's range begins at entry 2.
    EXPECT_EQ(s.m_sequences[1].times, s.m_timeTable.data() + 2);
    EXPECT_EQ(s.m_visTracks.size(), 1u);
    EXPECT_EQ(s.m_transformLists.size(), 1u);
    EXPECT_EQ(MdlRead32(s.m_transformLists[0] + 16 + 4), 2u);
    EXPECT_EQ(s.m_soundEventCount, 2u);
    EXPECT_EQ(s.m_soundEventSeqs[1], MDL_SOUND_EVENT_NO_SEQUENCE);
    EXPECT_EQ(MdlRead32(s.m_soundFiles + MDL_SOUND_FILE_BYTES + 8), 9u);
    ASSERT_EQ(s.m_texAnims.size(), 1u);
    EXPECT_EQ(s.m_texAnims[0].id, 0x1234u);
    EXPECT_EQ(s.m_texAnims[0].base[0], 0.5f);
    EXPECT_EQ(s.m_colourTracks.size(), 1u);
    EXPECT_EQ(MdlRead32(s.m_vectorTracks[0]), 0x79u);
    // The track has an 8-byte head, two 4-byte times and then 16-byte values, so byte 31 of the
    // values is the last byte of the second one.
    EXPECT_EQ(s.m_vectorTracks[0][8 + 8 + 31], 0x40u);
    EXPECT_EQ(s.m_eventCount, 2u);
    EXPECT_EQ(s.m_eventTimes[1], 0x7FFFFFFF);
    // Events are stored as {type, index} pairs, so element 2 is the type of the second event.
    EXPECT_EQ(s.m_events[2], 1u);
}

TEST(MdlSkel, CylindersFillMissingSlotsFromTheFirstRecord) {
    MdlExpSkeleton d;
    // Each record is {slot, radius, top, bottom}. Slot 0 has none, so it takes the values of the
    // first record listed, the one for slot 1: radius 10, top 40, bottom 0.
    d.cylinders = {{1, 10, 40, 0}, {2, 5, 20, 1}};
    Loaded l(d);
    ASSERT_EQ(l.code, 0u);
    EXPECT_EQ(l.s.m_cylinders[0].radius, 10.0f);
    EXPECT_EQ(l.s.m_cylinders[1].top, 40.0f);
    EXPECT_EQ(l.s.m_cylinders[2].bottom, 1.0f);
    // With no records there is nothing to copy from, and all three slots keep the defaults.
    d.cylinders.clear();
    Loaded none(d);
    ASSERT_EQ(none.code, 0u);
    for (const MdlCylinder &c : none.s.m_cylinders) {
        EXPECT_EQ(c.radius, 36.0f);
        EXPECT_EQ(c.top, 72.0f);
        EXPECT_EQ(c.bottom, 0.0f);
    }
}

TEST(MdlSkel, ImpostorDistanceDefaultsAndClamps) {
    MdlExpSkeleton d;
    // A negative stored distance makes the loader derive one from the cylinder, here raised from
    // 339.4 to the minimum.
    d.impostorDistance = -1;
    d.cylinders = {{0, 10, 50, 0}};  // 50 x 5.2083335 / 0.767327 = 339.4
    Loaded l(d);
    ASSERT_EQ(l.code, 0u);
    EXPECT_EQ(l.s.m_impostorDistance, 3000.0f);
    CModelSkeleton s;
    s.m_cylinders[0] = {36, 72, 0};  // 488.7
    EXPECT_EQ(ModelDefaultImpostorDistance(&s), 3000.0f);
    // The size used is the larger of diameter and height. Here it is 4000, which gives about 27150
    // and is cut to the maximum.
    s.m_cylinders[0] = {2000, 72, 0};
    EXPECT_EQ(ModelDefaultImpostorDistance(&s), 16000.0f);
    // Diameter 1000 gives about 6788, between the two limits, so this case shows the unclamped
    // formula.
    s.m_cylinders[0] = {500, 72, 0};
    EXPECT_NEAR(ModelDefaultImpostorDistance(&s), 1000.0f * 5.2083335f / 0.767327f, 0.01f);
}

TEST(MdlSkel, StillSkeletonIsNotAnimated) {
    MdlExpSkeleton d;  // one sequence, one bone without keys
    Loaded still(d);
    ASSERT_EQ(still.code, 0u);
    EXPECT_EQ(still.s.m_skeletonFlags, 0u);
    // A nonzero bone word is enough to set the animated flag, even when no bone has keys.
    d.boneWord = -1;
    EXPECT_EQ(Loaded(d).s.m_skeletonFlags, MODEL_SKELETON_FLAG_ANIMATED);
    d.boneWord = 0;
    // The impostor and composited bits are taken over from the chunk, while the animated bit stays
    // clear because nothing here moves.
    d.flags = 0x1 | 0x4;
    EXPECT_EQ(Loaded(d).s.m_skeletonFlags, MODEL_SKELETON_FLAG_COMPOSITED | MODEL_SKELETON_FLAG_IMPOSTOR);
}

TEST(MdlSkel, BadDataFailsWithTheSectionCode) {
    using Edit = std::function<void(MdlExpSkeleton *)>;
    // Each case makes one change to the sample and names the section that must refuse it. Index
    // cases go one past the end: with two sound names, 0 and 1 are valid and 2 is not.
    struct Case {
        const char *what;
        Edit edit;
        uint32_t code;
    } cases[] = {
        {"no sequences", [](MdlExpSkeleton *s) { s->sequences.clear(); }, MDL_LOAD_SEQUENCES},
        {"no bones", [](MdlExpSkeleton *s) { s->bones.clear(); }, MDL_LOAD_BONES},
        {"bone track of one key",
         [](MdlExpSkeleton *s) {
             // The time and its value triple are set together, so the track is well formed and
             // only its key count of one is at fault. A track without keys is accepted, as the
             // still skeleton shows.
             s->bones[1].scaleTimes = {5};
             s->bones[1].scales = {1, 1, 1};
         },
         MDL_LOAD_BONES},
        {"bone keys not increasing", [](MdlExpSkeleton *s) { s->bones[1].rotTimes = {0, 20, 20}; },
         MDL_LOAD_BONES},
        {"bone keys going back", [](MdlExpSkeleton *s) { s->bones[0].posTimes = {50000, 0}; }, MDL_LOAD_BONES},
        {"visibility gate 32", [](MdlExpSkeleton *s) { s->visTracks[0].gate = 32; }, MDL_LOAD_VIS_TRACKS},
        {"visibility state 2", [](MdlExpSkeleton *s) { s->visTracks[0].initial = 2; }, MDL_LOAD_VIS_TRACKS},
        {"33 visibility tracks", [](MdlExpSkeleton *s) { s->visTracks.resize(33); }, MDL_LOAD_VIS_TRACKS},
        {"lineage index past the names", [](MdlExpSkeleton *s) { s->sequences[1].lineage = 2; },
         MDL_LOAD_SEQUENCES},
        {"time range past the table", [](MdlExpSkeleton *s) { s->sequences[1].after = 4; }, MDL_LOAD_SEQUENCES},
        {"time range reversed", [](MdlExpSkeleton *s) { s->sequences[0].first = 3; }, MDL_LOAD_SEQUENCES},
        {"sound event sequence", [](MdlExpSkeleton *s) { s->soundEvents[0].seqIndex = 2; },
         MDL_LOAD_SOUND_EVENTS},
        {"sound events out of order",
         [](MdlExpSkeleton *s) { std::swap(s->soundEvents[0], s->soundEvents[1]); }, MDL_LOAD_SOUND_EVENTS},
        {"sound event name", [](MdlExpSkeleton *s) { s->soundEvents[1].nameIndex = 2; }, MDL_LOAD_SOUND_EVENTS},
        {"sound file name", [](MdlExpSkeleton *s) { s->soundFiles[1].nameIndex = 2; }, MDL_LOAD_SOUND_EVENTS},
        {"texture animation of one key",
         [](MdlExpSkeleton *s) {
             s->texAnims[0].transTimes = {0};
             s->texAnims[0].translations = {0, 0, 0};
         },
         MDL_LOAD_TEX_ANIMS},
        {"colour track of one key",
         [](MdlExpSkeleton *s) {
             // Values are cut to the 4 bytes of a single key, so that times and values still agree
             // in number.
             s->colourTracks[0].times = {0};
             s->colourTracks[0].values.resize(4);
         },
         MDL_LOAD_COLOUR_TRACKS},
        {"cloud scale keys not increasing", [](MdlExpSkeleton *s) { s->cloudScaleTracks[0].times = {5, 5}; },
         MDL_LOAD_CLOUDS},
        {"float keys going back", [](MdlExpSkeleton *s) { s->floatTracks[0].times = {5, -5}; },
         MDL_LOAD_FLOAT_TRACKS},
        {"byte track of one key",
         [](MdlExpSkeleton *s) {
             s->byteTracks[0].times = {0};
             s->byteTracks[0].values.resize(1);
         },
         MDL_LOAD_BYTE_TRACKS},
        {"vector keys not increasing", [](MdlExpSkeleton *s) { s->vectorTracks[0].times = {7, 7}; },
         MDL_LOAD_VECTOR_TRACKS},
        {"event model past the names", [](MdlExpSkeleton *s) { s->events[0].index = 1; }, MDL_LOAD_EVENT_TRACK},
        {"event times going back", [](MdlExpSkeleton *s) { s->events[1].time = 5;
             s->events[0].time = 50; },
         MDL_LOAD_EVENT_TRACK},
    };
    for (const Case &c : cases) {
        // A fresh sample per case keeps one edit from carrying over into the next.
        MdlExpSkeleton d = MdlExpSampleSkeleton();
        c.edit(&d);
        Loaded l(d);
        EXPECT_EQ(l.code, c.code) << c.what;
        EXPECT_FALSE(MdlSkeletonIsValid(&l.s)) << c.what;
        // A failed load puts back the default cylinder but keeps the names, which were loaded
        // before the chunk.
        EXPECT_EQ(l.s.m_cylinders[0].radius, 36.0f) << c.what;
        EXPECT_EQ(l.s.m_soundNames.count, 2u) << c.what;
    }
}

TEST(MdlSkel, ShortAndTrailingChunks) {
    std::vector<uint8_t> chunk = MdlWriteSkeletonChunk(MdlExpSkeleton{});
    // 87 bytes is one short of the fixed 88-byte header, so the load stops before any section is
    // read.
    EXPECT_EQ(Loaded(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 87)).code, MDL_LOAD_SHORT);
    // The sections must use up the chunk exactly; a single spare byte is refused.
    chunk.push_back(0);
    EXPECT_EQ(Loaded(chunk).code, MDL_LOAD_TRAILING);
}

TEST(MdlSkel, EveryTruncationFails) {
    const std::vector<uint8_t> chunk = MdlWriteSkeletonChunk(MdlExpSampleSkeleton());
    // Cuts at each length from 0 to one byte short of the whole, so every section boundary and
    // every place inside a record is tried.
    for (size_t n = 0; n < chunk.size(); ++n)
        ASSERT_NE(Loaded(std::vector<uint8_t>(chunk.begin(), chunk.begin() + std::ptrdiff_t(n))).code, 0u) << n;
}

TEST(MdlSkel, RaisedCountsFail) {
    const std::vector<uint8_t> chunk = MdlWriteSkeletonChunk(MdlExpSampleSkeleton());
    // Offsets and widths of count fields within the 88-byte header.
    const struct {
        size_t at;
        uint32_t bytes;
    } fields[] = {{20, 4}, {24, 4}, {44, 4}, {52, 4}, {56, 4}, {60, 2}, {62, 2}, {64, 4}, {68, 4},
                  {72, 4}, {80, 2}, {82, 2}, {84, 1}, {85, 1}, {86, 1}, {87, 1}};
    for (const auto &f : fields) {
        for (uint32_t raise : {1u, 0x7fu, 0xffffu, 0x7fffffffu}) {
            std::vector<uint8_t> c = chunk;
            // A narrow count can wrap to zero when raised. That would describe an empty section,
            // which may be valid, so such a result is not tested.
            if (MdlTestRaiseCount(&c, f.at, f.bytes, raise)) {  // not wrapped to no records
                EXPECT_NE(Loaded(c).code, 0u) << f.at << " + " << raise;
            }
        }
    }
}

TEST(MdlSkel, RandomDamageNeverEscapes) {
    const std::vector<uint8_t> chunk = MdlWriteSkeletonChunk(MdlExpSampleSkeleton());
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 rng(62);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> c = chunk;
        const int hits = 1 + int(rng() % 4);
        for (int i = 0; i < hits; ++i)
            c[rng() % c.size()] = uint8_t(rng());
        Loaded l(c);
        // Some damage only changes a value and still loads, so no code is expected; what must hold
        // is that a refused chunk leaves no valid record.
        if (l.code) {
            EXPECT_FALSE(MdlSkeletonIsValid(&l.s));
        }
    }
}

}  // namespace
