#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/testsupport/trnchaintest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Two attached box states over one node buffer, as a chunk holds them.
struct BoxStates : ::testing::Test {
    TrnTestNodeBuffer buffer;
    TrnBoxState a{}, b{};
    void SetUp() override {
        TrnBoxStateInit(&a);
        TrnBoxStateInit(&b);
        TrnBoxStateAttach(&a, buffer.Allocator());
        TrnBoxStateAttach(&b, buffer.Allocator());
    }
    void TearDown() override {
        TrnBoxStateFree(&a);
        TrnBoxStateFree(&b);
    }
};

std::vector<uint16_t> Leaves(TrnBoxState *state) {
    std::vector<uint16_t> out;
    TrnChainWalkBegin(&state->leaves);
    uint16_t v;
    while (TrnChainWalkNext(&state->leaves, &v))
        out.push_back(v);
    return out;
}

bool IsClear(const TrnBoxState &s) {
    if (s.m_boxMap[0] != 0xFF)
        return false;
    for (uint32_t i = 1; i < TRN_BOX_MAP_BYTES; ++i)
        if (s.m_boxMap[i])
            return false;
    return s.leafCount == 1 && s.signature == 0 && s.leaves.count == 0;
}

TEST(TrnBoxState, InitHoldsOneLeafAndAnEmptyChain) {
    TrnBoxState s;
    TrnBoxStateInit(&s);
    EXPECT_TRUE(IsClear(s));
    EXPECT_EQ(s.triBits, s.m_boxMap + TRN_TRI_BITS_OFFSET);
    EXPECT_EQ(s.leaves.m_allocator.nodes, nullptr);
    EXPECT_TRUE(TrnBoxExists(&s, 0));
    EXPECT_FALSE(TrnBoxExists(&s, 1));
    EXPECT_FALSE(TrnBoxIsSplit(&s, 0));
    // Up to four leaves need no node buffer.
    TrnBoxStateBuildLeafList(&s);
    EXPECT_EQ(Leaves(&s), std::vector<uint16_t>{0});
    TrnBoxStateFree(&s);
    EXPECT_EQ(s.m_boxMap, nullptr);
}

TEST_F(BoxStates, SplitsCountLeavesSignAndListInCurveOrder) {
    TrnBoxSplit(&a, 0);
    EXPECT_EQ(a.leafCount, 4u);
    EXPECT_EQ(a.signature, 4u);
    TrnBoxSplit(&a, 1);
    EXPECT_EQ(a.leafCount, 7u);
    EXPECT_EQ(a.signature, 65546u);
    EXPECT_TRUE(TrnBoxIsSplit(&a, 0));
    EXPECT_TRUE(TrnBoxIsSplit(&a, 1));
    EXPECT_FALSE(TrnBoxIsSplit(&a, 2));
    for (uint32_t box : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
        EXPECT_TRUE(TrnBoxExists(&a, box)) << box;
    for (uint32_t box : {9u, 21u, 341u, 1364u})
        EXPECT_FALSE(TrnBoxExists(&a, box)) << box;

    // Box 0's quadrants along the curve are 1, 2, 4, 3; box 1 is entered at
    // its bottom-left child.
    TrnBoxStateBuildLeafList(&a);
    EXPECT_EQ(Leaves(&a), (std::vector<uint16_t>{7, 5, 6, 8, 2, 4, 3}));
    EXPECT_EQ(buffer.nodes.Count(), 2u);
}

TEST_F(BoxStates, FindPresentWalksUpToTheNearestExistingBox) {
    TrnBoxSplit(&a, 0);
    TrnBoxSplit(&a, 2);
    TrnBoxSplit(&a, 10);  // child 1 of box 2
    struct Case {
        uint32_t box, present;
    } cases[] = {
        {0, 0}, {1, 1}, {5, 1}, {21, 1}, {341, 1}, {10, 10}, {41, 41}, {165, 41}, {4 * 165 + 1, 41}, {1364, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrnBoxFindPresent(&a, c.box), c.present) << c.box;
}

TEST_F(BoxStates, FullStateListsEveryCellBoxAlongTheCurve) {
    TrnBoxStateSetFull(&a);
    EXPECT_EQ(a.leafCount, 1024u);
    EXPECT_EQ(a.signature, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(a.triBits[i], 0xFF);
    TrnBoxStateBuildLeafList(&a);
    std::vector<uint16_t> leaves = Leaves(&a);
    ASSERT_EQ(leaves.size(), 1024u);
    EXPECT_EQ(buffer.nodes.Count(), 1u + 64);  // 1020 values past the inline four
    std::vector<bool> seen(TRN_BOXES);
    for (size_t i = 0; i < leaves.size(); ++i) {
        ASSERT_GE(leaves[i], 341);
        EXPECT_FALSE(seen[leaves[i]]);
        seen[leaves[i]] = true;
        if (i) {
            EXPECT_EQ(s_boxCurveNext[leaves[i - 1]], leaves[i]);
        }
    }
    // Rebuilding reuses the freed nodes.
    TrnBoxStateBuildLeafList(&a);
    EXPECT_EQ(buffer.nodes.Count(), 1u + 64);
    EXPECT_EQ(Leaves(&a), leaves);
}

TEST_F(BoxStates, CopyMovesTheChainAndResetReturnsIt) {
    TrnBoxSplit(&a, 0);
    TrnBoxSplit(&a, 3);
    TrnBoxSplit(&a, 14);
    TrnBoxStateBuildLeafList(&a);
    std::vector<uint16_t> leaves = Leaves(&a);
    ASSERT_EQ(leaves.size(), 10u);
    a.triBits[100] = 0x5A;
    TrnBoxSplit(&b, 0);
    TrnBoxStateBuildLeafList(&b);

    TrnBoxStateCopy(&b, &a);
    EXPECT_EQ(b.leafCount, 10u);
    EXPECT_EQ(b.signature, a.signature);
    EXPECT_EQ(Leaves(&b), leaves);
    EXPECT_EQ(b.triBits[100], 0x5A);
    EXPECT_TRUE(TrnBoxIsSplit(&b, 14));
    EXPECT_EQ(a.leaves.count, 0u);  // the chain moved, the map stayed
    EXPECT_TRUE(TrnBoxIsSplit(&a, 14));

    TrnBoxStateMoveLeaves(&a, &b);
    EXPECT_EQ(Leaves(&a), leaves);
    EXPECT_EQ(b.leaves.count, 0u);

    TrnBoxStateReset(&a);
    EXPECT_TRUE(IsClear(a));
    EXPECT_EQ(buffer.FreeCount(), buffer.nodes.Count() - 1);
    EXPECT_EQ(a.leaves.m_allocator.nodes, &buffer.nodes);  // still attached
}

TEST_F(BoxStates, AttachToAnotherBufferReturnsTheOldNodes) {
    TrnBoxStateSetFull(&a);
    TrnBoxStateBuildLeafList(&a);
    TrnTestNodeBuffer other;
    TrnBoxStateAttach(&a, other.Allocator());
    EXPECT_TRUE(IsClear(a));
    EXPECT_EQ(buffer.FreeCount(), 64u);
    TrnBoxStateSetFull(&a);
    TrnBoxStateBuildLeafList(&a);
    EXPECT_EQ(other.nodes.Count(), 65u);
    TrnBoxStateAttach(&a, buffer.Allocator());
    EXPECT_EQ(other.FreeCount(), 64u);
}

TEST(TrnBoxStateDeathTest, InvalidSplitsAndCopies) {
    TrnBoxState s;
    TrnBoxStateInit(&s);
    EXPECT_DEATH(TrnBoxSplit(&s, 1), "Exists");
    EXPECT_DEATH(TrnBoxSplit(&s, 341), "SPLITTABLE");
    EXPECT_DEATH(TrnBoxStateCopy(&s, &s), "rhs");
    TrnBoxStateFree(&s);
}

// Triangle bits of a leaf: t is split when a child bit is set and t is not
// on the finest level of the box's own tree.
TEST(TrnTriView, SplitNeedsAChildBitAboveTheFinestLevel) {
    uint8_t bits[512] = {};
    struct Case {
        uint32_t box, setBit, triangle;
        bool split;
    } cases[] = {
        {0, 2, 0, true},         // child 2 of the root
        {0, 3, 0, true},         // child 3 of the root
        {0, 4, 0, false},        // a grandchild alone does not split the root
        {0, 4, 1, true},         // 4 = 2·1 + 2
        {0, 2045, 1021, true},   // last triangle of level 9
        {0, 4093, 2045, true},   // …and its second child
        {0, 4095, 2046, false},  // level 10 is the finest
        {85, 2, 0, true},        // a box of size 2: 16 bits, finest level from 6
        {85, 13, 5, true},
        {85, 15, 6, false},
        {342, 2, 0, false},  // size 1: only triangles 0 and 1
        {342, 3, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.triangle);
        uint32_t size = uint32_t(s_boxSize[c.box]);
        TrnTriView view{bits, uint32_t(s_boxTriBitOffset[c.box]), 4 * size * size};
        auto setBit = [&](uint32_t bit, bool on) {
            bit += view.m_bitOffset;
            bits[bit / 8] = uint8_t(on ? bits[bit / 8] | 1 << (bit % 8) : bits[bit / 8] & ~(1 << (bit % 8)));
        };
        std::fill(std::begin(bits), std::end(bits), 0);
        setBit(c.setBit, true);
        EXPECT_EQ(IsTriSplit(view, c.triangle), c.split) << c.box;
        // Only the two child bits count: every other bit set changes nothing.
        std::fill(std::begin(bits), std::end(bits), 0xFF);
        setBit(2 * c.triangle + 2, false);
        setBit(2 * c.triangle + 3, false);
        EXPECT_FALSE(IsTriSplit(view, c.triangle)) << c.box;
    }
}

}  // namespace
