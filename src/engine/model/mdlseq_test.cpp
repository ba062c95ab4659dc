#include "engine/model/mdlanim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/model/testsupport/mdltestlog.h"

namespace {

// Instances behind handles on hand-filled skeletons; nothing is loaded.
class MdlSeqTest : public ::testing::Test {
protected:
    struct Bare {
        CModelSkeleton skel;
        CModel *m = nullptr;
        HModel h = nullptr;
    };

    void SetUp() override {
        log = LogQueueCreate(0);
        LogThrottleReset();
    }
    void TearDown() override {
        ModelClearSequenceFallbacks();
        // The skeletons are the test's, not loaded records.
        for (auto &b : bares)
            b->m->m_skel = nullptr;
        for (auto &b : bares)
            HandleClose(HandleToRec(b->h));
        LogQueueDestroy(log);
    }
    // An instance whose skeleton has sequences of these ids (start 0, end
    // 100000 unless given), `bones` bones and `points` action points.
    Bare &Make(const std::vector<uint32_t> &ids, uint32_t bones = 4, uint32_t points = 0) {
        auto b = std::make_unique<Bare>();
        for (uint32_t id : ids)
            b->skel.m_sequences.push_back(MdlSequence{id, 0, 0, 100000, 0, 0, 0, nullptr});
        b->skel.m_seqCount = uint32_t(ids.size());
        b->skel.m_bones.resize(bones);
        b->skel.m_fileName = u"bare.mdl";
        b->m = new CModel;
        b->m->m_skel = &b->skel;
        b->m->m_actionPoints.resize(points);
        if (!ids.empty())
            b->m->m_play = {0, 0, &b->skel.m_sequences[0]};
        b->h = HModel(HandleCreate(b->m, "HModel", MODEL_ACCESS_KEY, nullptr, nullptr));
        bares.push_back(std::move(b));
        return *bares.back();
    }
    static const MdlSequence *Seq(const Bare &b, uint32_t index) { return &b.skel.m_sequences[index]; }
    // Links `child` to action point 0 of `parent` to follow its sequence.
    static void Follow(Bare &parent, Bare &child, uint32_t extraFlags = 0) {
        ModelActionPoint &ap = parent.m->m_actionPoints.at(0);
        if (!ap.links)
            ap.links = new std::vector<CModel *>;
        ap.links->push_back(child.m);
        child.m->m_refCount.fetch_add(1);
        child.m->m_flags |= MODEL_FLAG_LINKED | MODEL_FLAG_FOLLOW_SEQUENCE | extraFlags;
        ++parent.m->m_linkCount;
    }
    // Reading the queue consumes it: the lines read so far are kept.
    bool Logged(const char *text) {
        for (std::string &line : MdlTestLogLines(log))
            lines.push_back(std::move(line));
        for (const std::string &line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> lines;
    std::vector<std::unique_ptr<Bare>> bares;
    HLogQueue log = nullptr;
};

TEST_F(MdlSeqTest, FindSequencesGivesTheCountAndWhereTheIdIsOrWouldBe) {
    Bare &b = Make({5, 7, 7, 9});
    struct Case {
        uint32_t id, count, first;
    };
    for (const Case &c : {Case{7, 2, 1}, Case{8, 0, 3}, Case{10, 0, 4}, Case{5, 1, 0}, Case{4, 0, 0}}) {
        uint32_t count = 99, first = 99;
        ModelFindSequences(b.h, c.id, &count, &first);
        EXPECT_EQ(count, c.count) << c.id;
        EXPECT_EQ(first, c.first) << c.id;
    }
    TArray<uint32_t> ids;
    ModelGetSequenceIds(b.h, &ids);
    ASSERT_EQ(ids.Count(), 4u);
    EXPECT_EQ(ids[1], 7u);
    EXPECT_EQ(ids[3], 9u);
}

TEST_F(MdlSeqTest, AFallbackIsFollowedOnceAndThenTheFirstSequencePlays) {
    const ModelSequenceFallback pairs[] = {{20, 7}, {7, 9}};
    ModelSetSequenceFallbacks(2, pairs);
    Bare &full = Make({5, 7, 9});
    Bare &part = Make({5, 9});
    struct Case {
        Bare *b;
        uint32_t id, plays;
    };
    for (const Case &c : {Case{&full, 20, 7}, Case{&full, 9, 9}, Case{&part, 20, 5}, Case{&part, 7, 9},
                          Case{&part, 6, 5}}) {
        ModelSetSequence(c.b->h, c.id, 0x2);
        EXPECT_EQ(c.b->m->m_play.sequence->id, c.plays) << c.id;
    }
    // The first sequence of an id is chosen among its variants.
    Bare &variants = Make({3, 4, 4});
    ModelSetSequence(variants.h, 4, 0x2);
    EXPECT_EQ(variants.m->m_play.sequence, Seq(variants, 1));
}

TEST_F(MdlSeqTest, StartingTheCurrentSequenceKeepsItsTimeOnlyWithFlag10) {
    Bare &b = Make({1, 2});
    b.m->m_play.time = 40000;
    ModelSetSequence(b.h, 1, 0x10 | 0x4);
    EXPECT_EQ(b.m->m_play.time, 40000u);
    EXPECT_EQ(b.m->m_play.flags, 0x14u);
    EXPECT_EQ(b.m->m_blendTicks, 0u);  // no transition

    ModelSetSequence(b.h, 1, 0);
    EXPECT_EQ(b.m->m_play.time, 0u);
    EXPECT_EQ(b.m->m_prevPlay.sequence, Seq(b, 0));  // blends from itself
    EXPECT_EQ(b.m->m_prevPlay.time, 40000u);
    EXPECT_EQ(b.m->m_blendWeight, 1.0f);
    EXPECT_EQ(b.m->m_blendTicks, 20000u);
    EXPECT_EQ(b.m->m_blendRampIn, 0u);
    EXPECT_EQ(b.m->m_blendRampOut, 20000u);
    EXPECT_TRUE(b.m->m_flags & MODEL_FLAG_DIRTY);
}

TEST_F(MdlSeqTest, StartFlagsPickTheEndAndDropThePreviousPose) {
    Bare &b = Make({1, 2});
    ModelSetSequenceByIndex(b.h, 1, 0x1);
    EXPECT_EQ(b.m->m_play.sequence, Seq(b, 1));
    EXPECT_EQ(b.m->m_play.time, 100000u);
    b.m->m_flags |= MODEL_FLAG_EXPLICIT_BLEND;
    ModelSetSequence(b.h, 1, 0x2);
    EXPECT_EQ(b.m->m_blendTicks, 0u);
    EXPECT_EQ(b.m->m_blendWeight, 0.0f);
    EXPECT_FALSE(b.m->m_flags & MODEL_FLAG_EXPLICIT_BLEND);
}

TEST_F(MdlSeqTest, ASecondStartInOneFrameKeepsTheFirstTransition) {
    Bare &b = Make({1, 2, 3});
    b.m->m_play.time = 30000;
    ModelSetSequence(b.h, 2, 0);
    ModelSetSequence(b.h, 3, 0);
    EXPECT_EQ(b.m->m_play.sequence, Seq(b, 2));
    EXPECT_EQ(b.m->m_prevPlay.sequence, Seq(b, 0));
    EXPECT_EQ(b.m->m_prevPlay.time, 30000u);
    // Once the transition has ended a start blends from the current pose.
    b.m->m_blendElapsed = 20000;
    ModelSetSequence(b.h, 1, 0);
    EXPECT_EQ(b.m->m_prevPlay.sequence, Seq(b, 2));
    EXPECT_EQ(b.m->m_blendElapsed, 0u);
}

TEST_F(MdlSeqTest, TimedBlendIsSetOnceAndAWeakOneGivesWayToAStart) {
    Bare &b = Make({1, 2, 3});
    ModelBlendSequence(b.h, 1, 0.25f, 1.0f, 0.2f, 0.3f, 0.4f);
    EXPECT_TRUE(b.m->m_flags & MODEL_FLAG_EXPLICIT_BLEND);
    EXPECT_EQ(b.m->m_prevPlay.sequence, Seq(b, 1));
    EXPECT_EQ(b.m->m_prevPlay.time, 25000u);
    EXPECT_EQ(b.m->m_blendTicks, 100000u);
    EXPECT_EQ(b.m->m_blendRampIn, 20000u);
    EXPECT_EQ(b.m->m_blendRampOut, 30000u);
    EXPECT_FLOAT_EQ(b.m->m_blendWeight, 0.4f);
    EXPECT_EQ(b.m->m_play.sequence, Seq(b, 0));  // the current one plays on

    ModelBlendSequence(b.h, 2, 2.0f, 0.5f, 0, 0, 1.0f);  // ignored while the first runs
    EXPECT_EQ(b.m->m_prevPlay.sequence, Seq(b, 1));
    EXPECT_EQ(b.m->m_blendTicks, 100000u);

    // The offset stops at the entry's end.
    Bare &c = Make({1, 2});
    ModelBlendSequence(c.h, 1, 5.0f, 1.0f, 0, 0, 1.0f);
    EXPECT_EQ(c.m->m_prevPlay.time, 100000u);

    // Weight 0.4 x ramp 1 (elapsed 50000) is below 0.5: a start replaces the
    // blend by a transition from the current pose of 0.4 x 0.2 s.
    b.m->m_blendElapsed = 50000;
    ModelSetSequence(b.h, 3, 0);
    EXPECT_EQ(b.m->m_prevPlay.sequence, Seq(b, 0));
    EXPECT_FLOAT_EQ(b.m->m_blendWeight, 0.6f);
    EXPECT_EQ(b.m->m_blendTicks, 8000u);
    EXPECT_EQ(b.m->m_blendRampOut, 8000u);
    EXPECT_EQ(b.m->m_blendRampIn, 0u);
    EXPECT_EQ(b.m->m_blendElapsed, 50000u);
    EXPECT_TRUE(b.m->m_flags & MODEL_FLAG_EXPLICIT_BLEND);

    // A strong blend stays; only the current sequence changes.
    Bare &d = Make({1, 2, 3});
    ModelBlendSequence(d.h, 1, 0, 1.0f, 0, 0, 0.8f);
    ModelSetSequence(d.h, 3, 0);
    EXPECT_EQ(d.m->m_prevPlay.sequence, Seq(d, 1));
    EXPECT_EQ(d.m->m_blendTicks, 100000u);
    EXPECT_EQ(d.m->m_play.sequence, Seq(d, 2));
}

TEST_F(MdlSeqTest, SequenceInfoDescribesLengthAndParameter) {
    Bare &b = Make({3, 4});
    b.skel.m_sequences[1].start = 50000;
    b.skel.m_sequences[1].end = 200000;
    b.skel.m_sequences[1].param = 2.5f;
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(b.h, 1, &info);
    EXPECT_EQ(info.id, 4u);
    EXPECT_FLOAT_EQ(info.seconds, 1.5f);
    EXPECT_EQ(info.parameter, 2.5f);

    ModelGetSequenceInfo(b.h, 2, &info);
    EXPECT_EQ(info.id, 3u);
    EXPECT_TRUE(Logged("Attempt to query invalid sequence 2 on model bare.mdl"));

    // A skeleton without sequences has none to describe.
    Bare &empty = Make({});
    info = {7, 1, 1};
    ModelGetSequenceInfo(empty.h, 0, &info);
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.seconds, 0.0f);
    EXPECT_EQ(info.parameter, 0.0f);
    // Starting anything on it does nothing.
    ModelSetSequence(empty.h, 3, 0);
    ModelSetSequenceByIndex(empty.h, 5, 0);
    EXPECT_EQ(empty.m->m_play.sequence, nullptr);
}

TEST_F(MdlSeqTest, TimeTableOfASequence) {
    Bare &b = Make({1});
    const MdlTimeEntry entries[2] = {{1, 0.5f}, {2, 0.75f}};
    b.skel.m_sequences[0].times = entries;
    b.skel.m_sequences[0].timeCount = 2;
    uint32_t count = 0;
    EXPECT_EQ(ModelGetSequenceTimeTable(b.h, 0, &count), entries);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ModelGetSequenceTimeTable(b.h, 1, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

// Transform lists {u32, sequence id, deformer id, n, n bone numbers}.
std::vector<uint8_t> TransformList(uint32_t seq, uint32_t deformer, const std::vector<uint32_t> &bones) {
    std::vector<uint32_t> words = {0, seq, deformer, uint32_t(bones.size())};
    words.insert(words.end(), bones.begin(), bones.end());
    std::vector<uint8_t> bytes(4 * words.size());
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

TEST_F(MdlSeqTest, DeformersAddTheBonesOfTheFirstListOfTheSequence) {
    Bare &b = Make({1, 2, 3}, 4);
    const std::vector<uint8_t> lists[] = {TransformList(1, 0, {1}), TransformList(2, 3, {4, 2, 9, 0}),
                                          TransformList(2, 5, {3})};
    for (const auto &l : lists)
        b.skel.m_transformLists.push_back(l.data());
    b.m->m_boneOverrides.push_back({2, {0, 0, Seq(b, 0)}, 1});  // a deformer already playing
    b.skel.m_sequences[1].start = 1000;

    // Deformer id 0 finds the list with id 3; bone numbers are 1-based and
    // those the skeleton lacks are left out.
    ModelPlayDeformers(b.h, 2, 1.5f, 0x4);
    const auto &list = b.m->m_boneOverrides;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].bone, 1u);
    EXPECT_EQ(list[0].state.sequence, Seq(b, 1));
    EXPECT_EQ(list[1].bone, 2u);
    EXPECT_EQ(list[1].state.sequence, Seq(b, 0));  // the earlier record stays first
    EXPECT_EQ(list[2].bone, 3u);
    EXPECT_EQ(list[2].state.time, 1000u);
    EXPECT_EQ(list[2].state.flags, 0x4u);
    EXPECT_EQ(list[2].weight, 1.0f);  // clamped

    ModelSetDeformerPhase(b.h, 2, 0.5f);
    EXPECT_EQ(list[0].state.time, 50500u);
    EXPECT_EQ(list[1].state.time, 0u);
    ModelSetDeformerPhase(b.h, 2, -1.0f);
    EXPECT_EQ(list[2].state.time, 1000u);
    ModelSetDeformerPhase(b.h, 2, 3.0f);
    EXPECT_EQ(list[2].state.time, 100000u);

    // Playing them again restarts them unless 0x10 keeps the time.
    ModelPlayDeformers(b.h, 2, 0.5f, 0x10);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].state.time, 100000u);
    EXPECT_EQ(list[0].state.flags, 0x10u);
    ModelPlayDeformers(b.h, 2, 0.5f, 0);
    EXPECT_EQ(list[0].state.time, 1000u);

    ModelStopDeformers(b.h, 2);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].state.sequence, Seq(b, 0));

    // Nothing for a sequence without lists or an id without sequences.
    ModelPlayDeformers(b.h, 3, 1, 0);
    ModelPlayDeformers(b.h, 8, 1, 0);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(Logged("model bare.mdl has no deformers for sequence 0x3:0"));
    EXPECT_TRUE(Logged("model bare.mdl has no deformers for sequence 0x8"));
}

// A sequence of a lineage member plays that member's deformer lists.
TEST_F(MdlSeqTest, DeformersOfALineageSequenceComeFromTheMember) {
    Bare &b = Make({1, 2}, 4);
    CModelSkeleton member;
    member.m_bones.resize(2);
    const std::vector<uint8_t> list = TransformList(2, 0, {2, 3});
    member.m_transformLists.push_back(list.data());
    b.skel.m_lineage.push_back(&member);
    b.skel.m_sequences[1].lineage = 1;
    EXPECT_EQ(ModelSequenceSkeleton(b.m, Seq(b, 1)), &member);
    EXPECT_EQ(ModelSequenceSkeleton(b.m, Seq(b, 0)), &b.skel);
    ModelPlayDeformers(b.h, 2, 0.25f, 0);
    // Bone 3 is beyond the member's two bones.
    ASSERT_EQ(b.m->m_boneOverrides.size(), 1u);
    EXPECT_EQ(b.m->m_boneOverrides[0].bone, 1u);
    EXPECT_EQ(b.m->m_boneOverrides[0].weight, 0.25f);
    b.skel.m_lineage.clear();
}

TEST_F(MdlSeqTest, StartsReachTheLinkedModelsThatFollowTheSequence) {
    const ModelSequenceFallback pairs[] = {{2, 5}};
    ModelSetSequenceFallbacks(1, pairs);
    Bare &parent = Make({1, 2}, 4, 1);
    Bare &follows = Make({5, 6});
    Bare &oneShot = Make({2});
    Bare &own = Make({2});
    Follow(parent, follows);
    Follow(parent, oneShot, MODEL_FLAG_LINK_REMOVE_FINISHED);
    Follow(parent, own);
    own.m->m_flags &= ~MODEL_FLAG_FOLLOW_SEQUENCE;
    follows.m->m_play = {0x4, 60000, Seq(follows, 1)};
    oneShot.m->m_play.time = 70000;

    ModelSetSequence(parent.h, 2, 0);
    // The id goes through the linked model's own fallback choice, with its
    // own flags.
    EXPECT_EQ(follows.m->m_play.sequence, Seq(follows, 0));
    EXPECT_EQ(follows.m->m_play.time, 0u);
    EXPECT_EQ(follows.m->m_play.flags, 0x4u);
    // A one-shot model keeps its time.
    EXPECT_EQ(oneShot.m->m_play.time, 70000u);
    EXPECT_EQ(oneShot.m->m_play.flags, 0x10u);
    EXPECT_EQ(own.m->m_play.sequence, Seq(own, 0));
    EXPECT_EQ(own.m->m_play.time, 0u);
    EXPECT_EQ(own.m->m_blendTicks, 0u);

    // So does a timed blend, and the key 0x8EBF keeps the time of any.
    parent.m->m_actionPoints[0].key = 0x8EBF;
    follows.m->m_play = {0, 30000, Seq(follows, 1)};
    ModelBlendSequence(parent.h, 0, 0, 1.0f, 0, 0, 0.5f);
    EXPECT_EQ(follows.m->m_play.sequence, Seq(follows, 0));
    EXPECT_EQ(follows.m->m_play.time, 0u);  // 0x10 with another entry: started anew
    follows.m->m_play.time = 30000;
    parent.m->m_flags &= ~MODEL_FLAG_EXPLICIT_BLEND;
    ModelBlendSequence(parent.h, 1, 0, 1.0f, 0, 0, 0.5f);
    EXPECT_EQ(follows.m->m_play.time, 30000u);
}

}  // namespace
