/*
 * Checks the sequence services against a small hand-made model and the fallback table against
 * itself. The fixture wraps its own skeleton in a real model handle, so the functions under test
 * go through the normal model calls. The table tests need no model.
 */
#include "agentview/avseq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "engine/model/mdlanim.h"

namespace {

// A model instance behind a handle over a hand-filled skeleton.
class AvSeqTest : public ::testing::Test {
protected:
    // The skeleton is a member of the fixture, so the model's pointer to it is cleared before the
    // handle closes. Each test must have called Make, or m_model is still null here.
    void TearDown() override {
        m_model->m_skel = nullptr;
        HandleClose(HandleToRec(m_handle));
    }
    HModel Make(const std::vector<MdlSequence> &sequences) {
        m_skel.m_sequences = sequences;
        m_skel.m_seqCount = uint32_t(sequences.size());
        m_skel.m_bones.resize(1);
        m_skel.m_fileName = u"seq.mdl";
        m_model = new CModel;
        m_model->m_skel = &m_skel;
        m_handle = HModel(HandleCreate(m_model, "HModel", MODEL_ACCESS_KEY, nullptr, nullptr));
        return m_handle;
    }
    CModelSkeleton m_skel;
    CModel *m_model = nullptr;
    HModel m_handle = nullptr;
};

TEST_F(AvSeqTest, PickVariantDurationAndTriggerTime) {
    // Static, because the sequence keeps only a pointer to these entries. Key 9 appears twice to
    // show that the first entry, 0.5, wins over 0.75.
    static const MdlTimeEntry times[] = {{7, 0.25f}, {9, 0.5f}, {9, 0.75f}};
    HModel m = Make({MdlSequence{4, 0, 0, 500, 0, 0, 0, nullptr}, MdlSequence{5, 0, 0, 1000, 0, 0, 3, times},
                     MdlSequence{5, 0, 0, 2000, 0, 0, 0, nullptr}, MdlSequence{5, 0, 0, 3000, 0, 0, 0, nullptr}});
    EXPECT_EQ(SeqPickVariant(m, 5, 5), 2);  // three variants: first + (5 - 1) % 3
    EXPECT_EQ(SeqPickVariant(m, 5, 1), 1);
    EXPECT_EQ(SeqPickVariant(m, 4, 3), 0);  // the only one
    EXPECT_EQ(SeqPickVariant(m, 6, 1), -1);

    EXPECT_EQ(SeqGetDuration(m, -1), 1.0f);
    EXPECT_EQ(SeqTriggerTime(m, 1, 9), 0.5f);
    EXPECT_TRUE(std::isinf(SeqTriggerTime(m, 1, 8)));
    EXPECT_TRUE(std::isinf(SeqTriggerTime(m, -1, 9)));
}

TEST(AvSeqFallbackTest, LooksUpEveryRecordAndLeavesOthersAlone) {
    std::set<uint32_t> ids;
    for (const AvSeqFallbackRecord &r : g_avSeqFallbacks) {
        // A list shorter than the declared array size would leave zero-filled records at its end,
        // which this catches.
        ASSERT_NE(r.id, 0u);
        ids.insert(r.id);
        EXPECT_EQ(AvSeqFallback(r.id, 0), r.id);
        EXPECT_EQ(AvSeqFallback(r.id, 1), r.fallback[0]);
        EXPECT_EQ(AvSeqFallback(r.id, 2), r.fallback[1]);
    }
    // The set drops repeated ids, so a duplicate in the table makes its size fall below the record
    // count.
    EXPECT_EQ(ids.size(), size_t(AV_SEQ_FALLBACK_RECORDS));
    EXPECT_EQ(AvSeqFallback(0x12345678, 0), 0x12345678u);
    EXPECT_EQ(AvSeqFallback(0x12345678, 1), SEQ_NONE);
    EXPECT_EQ(AvSeqFallback(0x337C96C1, 1), 0x3712868Au);
    EXPECT_EQ(AvSeqFallback(0x337C96C1, 2), SEQ_NONE);
}

TEST(AvSeqFallbackTest, WeaponLetterAliases) {
    const std::vector<ModelSequenceFallback> pairs = AvSeqBuildAliases();
    ASSERT_EQ(pairs.size(), 333u);  // nine for each of the 37 records with a generic id
    const uint32_t s = 0x337C96C1;  // record 0
    const uint32_t base = s * 23u - 0x20000000u;
    // "bhwsutpd" and the terminating zero; letters from 'k' on lose one, from
    // 'v' on one more.
    const uint32_t expected[9] = {base + 1,          base + 7,      base + 22 - 1 - 1,  base + 18 - 1,
                                  base + 20 - 1,     base + 19 - 1, base + 15 - 1,      base + 3,
                                  base - 97};
    // Pairs follow table order, so the first nine belong to record 0. For 'w' the expected offset
    // is 22 - 1 - 1 = 20.
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(pairs[i].id, expected[i]) << i;
        EXPECT_EQ(pairs[i].fallback, 0x9F04883Fu);
    }
}

}  // namespace
