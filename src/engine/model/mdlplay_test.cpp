#include "engine/model/mdlanim.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

using Interval = std::pair<int32_t, int32_t>;
std::vector<Interval> s_sounds;

void RecordSounds(CModel *, const MdlSequence *, int32_t from, int32_t to) {
    s_sounds.emplace_back(from, to);
}

// An instance on a hand-filled skeleton of the given sequences; nothing
// is loaded or drawn.
class MdlPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_sounds.clear();
        ModelSetSoundEventSink(RecordSounds);
        m.m_skel = &skel;
    }
    void TearDown() override {
        ModelSetSoundEventSink(nullptr);
        m.m_skel = nullptr;  // the skeleton is the test's, not a loaded record
    }
    const MdlSequence *Add(uint32_t start, uint32_t end, uint32_t loop = 0) {
        skel.m_sequences.push_back(MdlSequence{1, 0, start, end, 0, loop, 0, nullptr});
        skel.m_seqCount = uint32_t(skel.m_sequences.size());
        return &skel.m_sequences.back();
    }
    // Starts a sequence as the only pose (no transition).
    void Play(const MdlSequence *q, uint32_t time, uint32_t flags = 0) {
        m.m_play = {flags, time, q};
        m.m_blendTicks = 0;
        m.m_blendElapsed = 0;
    }

    CModelSkeleton skel;
    CModel m;
};

TEST_F(MdlPlayTest, LoopWrapsOntoTheLoopPointAndFiresBothPartsOfTheInterval) {
    skel.m_sequences.reserve(1);
    const MdlSequence *q = Add(0, 1000, 200);
    ModelPlayState s{0, 900, q};
    EXPECT_TRUE(ModelAdvancePlayState(&m, &s, 350));
    EXPECT_EQ(s.time, 450u);  // 200 + (1250 - 200) mod 800
    EXPECT_EQ(s_sounds, (std::vector<Interval>{{900, 1000}, {200, 450}}));

    // Landing exactly on the end gives the loop point and none of the body;
    // a zero step then fires nothing but still counts as a change.
    s_sounds.clear();
    s.time = 900;
    EXPECT_TRUE(ModelAdvancePlayState(&m, &s, 100));
    EXPECT_EQ(s.time, 200u);
    EXPECT_EQ(s_sounds, (std::vector<Interval>{{900, 1000}}));
    s_sounds.clear();
    EXPECT_TRUE(ModelAdvancePlayState(&m, &s, 0));
    EXPECT_EQ(s.time, 200u);
    EXPECT_TRUE(s_sounds.empty());
}

TEST_F(MdlPlayTest, SoundTimesCountFromTheSequenceStart) {
    skel.m_sequences.reserve(1);
    const MdlSequence *q = Add(5000, 6000);
    ModelPlayState s{0, 5100, q};
    EXPECT_TRUE(ModelAdvancePlayState(&m, &s, 300));
    EXPECT_EQ(s_sounds, (std::vector<Interval>{{100, 400}}));
}

TEST_F(MdlPlayTest, PlayOnceHoldsTheEndAndReportsOnlyTheFrameThatReachedIt) {
    skel.m_sequences.reserve(1);
    const MdlSequence *q = Add(0, 1000);
    ModelPlayState s{0x4, 900, q};
    EXPECT_TRUE(ModelAdvancePlayState(&m, &s, 350));
    EXPECT_EQ(s.time, 1000u);
    EXPECT_EQ(s_sounds, (std::vector<Interval>{{900, 1000}}));
    s_sounds.clear();
    EXPECT_FALSE(ModelAdvancePlayState(&m, &s, 350));
    EXPECT_EQ(s.time, 1000u);
    EXPECT_TRUE(s_sounds.empty());
}

// A loop point at the end leaves a loop of length 0: the sequence holds its
// end like a play-once one instead of dividing by the length.
TEST_F(MdlPlayTest, LoopPointAtTheEndHoldsTheEnd) {
    skel.m_sequences.reserve(2);
    for (uint32_t loop : {1000u, 1500u}) {
        const MdlSequence *q = Add(0, 1000, loop);
        ModelPlayState s{0, 900, q};
        EXPECT_TRUE(ModelAdvancePlayState(&m, &s, 350)) << loop;
        EXPECT_EQ(s.time, 1000u) << loop;
        EXPECT_FALSE(ModelAdvancePlayState(&m, &s, 350)) << loop;
        EXPECT_EQ(s.time, 1000u) << loop;
    }
}

TEST_F(MdlPlayTest, FrozenStatesReportAChangeUnlessTheSequenceIsEmpty) {
    skel.m_sequences.reserve(2);
    const MdlSequence *q = Add(0, 1000);
    const MdlSequence *empty = Add(500, 500);
    ModelPlayState s{0x8, 300, q}, e{0x8, 500, empty};
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(ModelAdvancePlayState(&m, &s, 100));
        EXPECT_FALSE(ModelAdvancePlayState(&m, &e, 100));
    }
    EXPECT_EQ(s.time, 300u);
    ModelPlayState playing{0, 500, empty};
    EXPECT_FALSE(ModelAdvancePlayState(&m, &playing, 100));
    EXPECT_TRUE(s_sounds.empty());
}

TEST_F(MdlPlayTest, LoopSeamCrossFadesWithThePoseAcrossTheSeam) {
    skel.m_sequences.reserve(3);
    const MdlSequence *q = Add(1000, 31000);
    Play(q, 1000);
    EXPECT_FLOAT_EQ(ModelAdvanceInstance(&m, 2500), 0.375f);  // at A + 2500
    EXPECT_EQ(m.m_prevPlay.sequence, q);
    EXPECT_EQ(m.m_prevPlay.time, 31000u);  // the end pose
    EXPECT_EQ(m.m_blendWeight, 0.0f);

    Play(q, 26000);
    EXPECT_FLOAT_EQ(ModelAdvanceInstance(&m, 1000), 0.5f - 4000.0f / 20000.0f);
    EXPECT_EQ(m.m_prevPlay.time, 1000u);  // the start pose
    Play(q, 10000);
    EXPECT_EQ(ModelAdvanceInstance(&m, 1000), 0.0f);

    // No cross-fade for a short loop, a loop point, play-once or no-blend.
    const MdlSequence *shortLoop = Add(0, 20000);
    const MdlSequence *looped = Add(0, 30000, 100);
    const std::pair<const MdlSequence *, uint32_t> none[] = {{shortLoop, 0}, {looped, 0}, {q, 0x4}, {q, 0x2}};
    for (const auto &[seq, flags] : none) {
        Play(seq, seq->start, flags);
        EXPECT_EQ(ModelAdvanceInstance(&m, 2500), 0.0f) << seq->end << " " << flags;
    }
}

TEST_F(MdlPlayTest, TransitionFallsLinearlyOverItsBlendTimeAndThenEnds) {
    skel.m_sequences.reserve(2);
    const MdlSequence *a = Add(0, 100000), *b = Add(0, 100000);
    Play(a, 50000);
    ModelStartSequence(&m, b, 0);
    EXPECT_EQ(m.m_prevPlay.sequence, a);
    EXPECT_FLOAT_EQ(ModelAdvanceInstance(&m, 5000), 0.75f);
    EXPECT_EQ(m.m_prevPlay.time, 55000u);  // the previous pose moves on
    EXPECT_FLOAT_EQ(ModelAdvanceInstance(&m, 10000), 0.25f);
    EXPECT_EQ(ModelAdvanceInstance(&m, 5000), 0.0f);
    EXPECT_EQ(m.m_blendTicks, 0u);
    EXPECT_EQ(m.m_blendElapsed, 0u);
}

TEST_F(MdlPlayTest, TimedBlendRampsInAndOut) {
    skel.m_sequences.reserve(2);
    const MdlSequence *a = Add(0, 1000000), *b = Add(0, 1000000, 1);
    Play(a, 50000);
    m.m_prevPlay = {0, 0, b};
    m.m_blendWeight = 0.5f;
    m.m_blendTicks = 100000;
    m.m_blendRampIn = 20000;
    m.m_blendRampOut = 30000;
    m.m_flags |= MODEL_FLAG_EXPLICIT_BLEND;
    // Elapsed 10000, 50000, 85000: ramp 0.5, 1, 0.5 (times the ratio 0.5).
    const std::pair<uint32_t, float> steps[] = {{10000, 0.25f}, {40000, 0.5f}, {35000, 0.25f}};
    for (const auto &[ticks, r] : steps)
        EXPECT_FLOAT_EQ(ModelAdvanceInstance(&m, ticks), r) << ticks;
    EXPECT_EQ(m.m_prevPlay.time, 85000u);
    EXPECT_EQ(ModelAdvanceInstance(&m, 15000), 0.0f);
    EXPECT_FALSE(m.m_flags & MODEL_FLAG_EXPLICIT_BLEND);
    EXPECT_EQ(m.m_blendTicks, 0u);
}

TEST_F(MdlPlayTest, DeformersThatStopMovingLeaveTheList) {
    skel.m_sequences.reserve(2);
    const MdlSequence *walk = Add(0, 100000, 1), *wave = Add(0, 1000);
    Play(walk, 0);
    m.m_boneOverrides = {{1, {0x4, 900, wave}, 1}, {2, {0, 10, walk}, 1}, {3, {0x4, 500, wave}, 1}};
    m.m_flags &= ~MODEL_FLAG_DIRTY;
    ModelAdvanceInstance(&m, 200);  // the first reaches its end
    EXPECT_TRUE(m.m_flags & MODEL_FLAG_DIRTY);
    ASSERT_EQ(m.m_boneOverrides.size(), 3u);
    ModelAdvanceInstance(&m, 400);  // the first, held, leaves; the third reaches its end
    ASSERT_EQ(m.m_boneOverrides.size(), 2u);
    EXPECT_EQ(m.m_boneOverrides[0].bone, 2u);
    EXPECT_EQ(m.m_boneOverrides[1].bone, 3u);
    ModelAdvanceInstance(&m, 1);
    ASSERT_EQ(m.m_boneOverrides.size(), 1u);
    EXPECT_EQ(m.m_boneOverrides[0].bone, 2u);
    EXPECT_EQ(m.m_boneOverrides[0].state.time, 611u);
}

// ---------------------------------------------------------------------------
// Event models, made from files in the test archive.

constexpr uint32_t POINT_KEY = 0x1234;

class MdlEventTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdlplay");
        log = LogQueueCreate(0);
        LogThrottleReset();
        ModelSetKeepUnusedFiles(0);
        s_sounds.clear();
        ModelSetSoundEventSink(RecordSounds);
    }
    void TearDown() override {
        ModelSetSoundEventSink(nullptr);
        LogQueueDestroy(log);
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    // A file of one geoset (or none) over the skeleton, whose event models
    // are `events`.
    std::u16string Write(uint32_t id, const MdlExpSkeleton &s, const std::vector<std::u16string> &events,
                         bool geometry = true) {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
        if (geometry) {
            chunks.push_back({MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(MdlTestQuadGeometry())});
            chunks.push_back({MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})});
        }
        chunks.push_back({MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)});
        chunks.push_back({MDL_CHUNK_EVENT_MODEL_NAMES, MdlWriteNameList(events)});
        const MdlBytes file = MdlwChunkFile(MDL_FILE_TYPE_MODEL, chunks);
        return MdlTestPutModel(id, file);
    }
    // A skeleton with one action point keyed POINT_KEY, a looping sequence
    // of 1000 ticks and the given events (all naming event model 0).
    static MdlExpSkeleton Parent(std::vector<int32_t> times) {
        MdlExpSkeleton s;
        s.actionPoints.resize(1);
        s.actionPoints[0].key = POINT_KEY;
        s.sequences[0].end = 1000;
        for (int32_t t : times)
            s.events.push_back(MdlExpEvent{t, 0, 0});
        return s;
    }
    static MdlExpSkeleton Attaching() {
        MdlExpSkeleton s;
        s.attachKey = POINT_KEY;
        return s;
    }
    static CModel *Of(HModel h) { return MODEL_FROM_HANDLE(h); }
    static size_t Links(const CModel *m) {
        const std::vector<CModel *> *links = m->m_actionPoints.at(0).links;
        return links ? links->size() : 0;
    }

    CRtlTestArchive files;
    HLogQueue log = nullptr;
    const float at[3] = {0, 0, 0};
};

TEST_F(MdlEventTest, EventsSpawnInTheFrameWhoseIntervalHoldsThem) {
    const std::u16string child = Write(0x101, Attaching(), {});
    HModel h = ModelCreate(Write(0x100, Parent({100, 500}), {child}).c_str(), at);
    CModel *m = Of(h);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    EXPECT_EQ(Links(m), 0u);
    const std::pair<uint32_t, size_t> frames[] = {{150, 1}, {150, 1}, {300, 2}};  // [0,150) [150,300) [300,600)
    for (const auto &[ticks, links] : frames) {
        ModelAdvanceInstance(m, ticks);
        EXPECT_EQ(Links(m), links) << m->m_play.time;
    }
    // One-shot models are linked to be removed when they have finished.
    for (const CModel *linked : *m->m_actionPoints[0].links) {
        EXPECT_TRUE(linked->m_flags & MODEL_FLAG_LINK_REMOVE_FINISHED);
        EXPECT_EQ(linked->m_skel->m_fileName, child);
    }
    // The next pass of the loop spawns them again.
    ModelAdvanceInstance(m, 1000);
    EXPECT_EQ(Links(m), 4u);
    HandleClose(HandleToRec(h));
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

TEST_F(MdlEventTest, ThePersistentEventIsMadeByTheBuildAndNeverByPlayback) {
    const std::u16string child = Write(0x111, Attaching(), {});
    HModel h = ModelCreate(Write(0x110, Parent({0x7FFFFFFF}), {child}).c_str(), at);
    CModel *m = Of(h);
    ASSERT_EQ(Links(m), 1u);
    const CModel *linked = (*m->m_actionPoints[0].links)[0];
    EXPECT_FALSE(linked->m_flags & MODEL_FLAG_LINK_REMOVE_FINISHED);
    EXPECT_TRUE(linked->m_flags & MODEL_FLAG_LINKED);
    for (int frame = 0; frame < 5; ++frame)
        ModelAdvanceInstance(m, 700);
    EXPECT_EQ(Links(m), 1u);
    HandleClose(HandleToRec(h));
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

// An event model whose skeleton loads but whose geometry does not cannot
// be linked to be removed when finished: it is logged and released.
TEST_F(MdlEventTest, AnEventModelWithoutGeometryIsLoggedAndReleased) {
    const std::u16string child = Write(0x121, Attaching(), {}, false);
    HModel h = ModelCreate(Write(0x120, Parent({100}), {child}).c_str(), at);
    CModel *m = Of(h);
    ModelAdvanceInstance(m, 150);
    EXPECT_EQ(Links(m), 0u);
    EXPECT_EQ(ModelGetLiveCount(), 1u);
    bool logged = false;
    for (const std::string &line : MdlTestLogLines(log))
        logged |= line.find("invalid model file cannot be linked") != std::string::npos;
    EXPECT_TRUE(logged);
    HandleClose(HandleToRec(h));
}

// A model whose key matches no action point, or whose key is 0, is
// released at once.
TEST_F(MdlEventTest, AnEventModelWithNowhereToGoIsReleased) {
    MdlExpSkeleton other = Attaching();
    other.attachKey = POINT_KEY + 1;
    const std::u16string paths[] = {Write(0x131, other, {}), Write(0x132, MdlExpSkeleton{}, {})};
    for (const std::u16string &child : paths) {
        HModel h = ModelCreate(Write(0x130, Parent({100}), {child}).c_str(), at);
        ModelAdvanceInstance(Of(h), 150);
        EXPECT_EQ(Links(Of(h)), 0u);
        EXPECT_EQ(ModelGetLiveCount(), 1u);
        HandleClose(HandleToRec(h));
        ModelShutdown();
    }
}

// A file whose persistent event model is the file itself stops after a
// bounded nesting, with a log line, instead of recursing without end.
TEST_F(MdlEventTest, SelfSpawningFilesStopNesting) {
    MdlExpSkeleton s = Parent({0x7FFFFFFF});
    s.attachKey = POINT_KEY;
    HModel h = ModelCreate(Write(0x140, s, {MdlTestArchivePath(0x140)}).c_str(), at);
    uint32_t depth = 0;
    for (const CModel *m = Of(h); Links(m); m = (*m->m_actionPoints[0].links)[0])
        ++depth;
    EXPECT_EQ(depth, 8u);
    bool logged = false;
    for (const std::string &line : MdlTestLogLines(log))
        logged |= line.find("nest too deep") != std::string::npos;
    EXPECT_TRUE(logged);
    HandleClose(HandleToRec(h));
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

}  // namespace
