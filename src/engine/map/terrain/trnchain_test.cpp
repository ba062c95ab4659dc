/*
 * Exercises leaf chains through their public calls against a small shared node buffer that each
 * test owns. Chains are built with an allocator pointing at that buffer, filled with consecutive
 * numbers and read back by a walk, while the buffer's entry count and free count show where nodes
 * went. The cases cover node rounding, reuse of freed nodes, moves between chains and the upper
 * limit of the index range.
 */
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/testsupport/trnchaintest.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

TrnChain MakeChain(TrnTestNodeBuffer &buffer) {
    TrnChain chain;
    TrnChainInit(&chain);
    // Set after TrnChainInit, which overwrites the whole struct, allocator included.
    chain.m_allocator = buffer.Allocator();
    return chain;
}

std::vector<uint16_t> Walk(TrnChain *chain) {
    std::vector<uint16_t> out;
    TrnChainWalkBegin(chain);
    uint16_t v;
    while (TrnChainWalkNext(chain, &v))
        out.push_back(v);
    return out;
}

std::vector<uint16_t> Values(uint32_t n, uint16_t first) {
    std::vector<uint16_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(TrnChain, NodesPerCountAndWalkOrder) {
    struct Case {
        // The counts sit on both sides of each step: 4 values fit inline, 5 need a node, 20 fill
        // it and 21 need a second.
        uint32_t values, nodes;
    } cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {20, 1}, {21, 2}, {36, 2}, {37, 3}, {1024, 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values);
        TrnTestNodeBuffer buffer;
        TrnChain chain = MakeChain(buffer);
        std::vector<uint16_t> values = Values(c.values, 300);
        TrnChainSet(&chain, values.data(), c.values);
        // The extra one is entry 0, which is never handed out.
        EXPECT_EQ(buffer.nodes.Count(), 1 + c.nodes);
        EXPECT_EQ(chain.count, c.values);
        EXPECT_EQ(Walk(&chain), values);
        EXPECT_EQ(Walk(&chain), values);  // a walk can start again
        TrnChainFree(&chain);
        EXPECT_EQ(buffer.FreeCount(), c.nodes);
        EXPECT_EQ(chain.count, 0u);
        EXPECT_TRUE(Walk(&chain).empty());
    }
}

TEST(TrnChain, FreedNodesServeTheNextChainsBeforeTheBufferGrows) {
    TrnTestNodeBuffer buffer;
    TrnChain a = MakeChain(buffer), b = MakeChain(buffer);
    std::vector<uint16_t> va = Values(40, 1), vb = Values(21, 500);
    TrnChainSet(&a, va.data(), 40);  // 3 nodes
    TrnChainSet(&b, vb.data(), 21);  // 2 nodes
    // Entry 0 plus 3 and 2 nodes.
    ASSERT_EQ(buffer.nodes.Count(), 6u);
    TrnChainFree(&a);
    EXPECT_EQ(buffer.FreeCount(), 3u);

    // Replacing b's values returns its own nodes first, then takes 4.
    std::vector<uint16_t> vc = Values(68, 1000);
    // b's 2 nodes join the 3 free ones, 4 of these 5 are taken for 68 values, and 1 stays free
    // without growth.
    TrnChainSet(&b, vc.data(), 68);
    EXPECT_EQ(buffer.nodes.Count(), 6u);
    EXPECT_EQ(buffer.FreeCount(), 1u);
    EXPECT_EQ(Walk(&b), vc);
    TrnChainFree(&b);
    EXPECT_EQ(buffer.FreeCount(), 5u);
}

TEST(TrnChain, MoveFreesTheTargetAndEmptiesTheSource) {
    TrnTestNodeBuffer buffer;
    TrnChain a = MakeChain(buffer), b = MakeChain(buffer);
    std::vector<uint16_t> va = Values(25, 1), vb = Values(6, 100);
    TrnChainSet(&a, va.data(), 25);
    TrnChainSet(&b, vb.data(), 6);
    TrnChainMove(&b, &a);
    // a's 25 values hold 2 nodes, which change owner without passing through the free list.
    EXPECT_EQ(buffer.FreeCount(), 1u);  // b's node
    EXPECT_EQ(Walk(&b), va);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.firstNode, 0u);
    TrnChainFree(&a);  // nothing left to return
    EXPECT_EQ(buffer.FreeCount(), 1u);
    TrnChainFree(&b);
    EXPECT_EQ(buffer.FreeCount(), 3u);
}

TEST(TrnChainDeathTest, MoveAcrossBuffersAndTheLastNodeAssert) {
    TrnTestNodeBuffer one, two;
    TrnChain a = MakeChain(one), b = MakeChain(two);
    EXPECT_DEATH(TrnChainMove(&a, &b), "m_allocator|nodes");

    // Indexes are u16 and 0xFFFF is never made: a buffer of 0xFFFF nodes is full.
    TrnTestNodeBuffer full;
    // The next index is then 0xFFFE, the last one allowed. Taking it brings the count to 0xFFFF,
    // so the next chain that needs a node must assert.
    full.nodes.SetCount(0xFFFE);
    TrnChain c = MakeChain(full);
    std::vector<uint16_t> v = Values(5, 1);
    TrnChainSet(&c, v.data(), 5);
    EXPECT_EQ(c.firstNode, 0xFFFEu);
    EXPECT_EQ(Walk(&c), v);
    TrnChain d = MakeChain(full);
    EXPECT_DEATH(TrnChainSet(&d, v.data(), 5), "Count");
}

}  // namespace
