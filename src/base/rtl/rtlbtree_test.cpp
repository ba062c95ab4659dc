/*
 * Tests the tree in two ways: small cases whose shape or result is known beforehand, and a long
 * pseudo-random run compared with a std::multimap. CheckTree walks the nodes directly to verify
 * the structure and count the records, so damage shows even where lookups would still succeed.
 */
#include "base/rtl/rtlbtree.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct Rec {
    uint32_t key;
    // Ignored by CompareKey, so records with different tags can be equal.
    uint32_t tag;
};

int CompareKey(const void *a, const void *b, void *) {
    uint32_t x = static_cast<const Rec *>(a)->key, y = static_cast<const Rec *>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Checks order, fill and uniform leaf depth; returns the record count.
size_t Check(const BTreeNode *node, bool isRoot, int depth, int *leafDepth, const Rec **prev) {
    if (!node)
        return 0;
    if (!isRoot) {
        EXPECT_GE(node->count, BTREE_MIN_RECORDS);
    }
    EXPECT_LE(node->count, BTREE_MAX_RECORDS);
    size_t n = 0;
    bool leaf = !node->child[0];
    if (leaf) {
        if (*leafDepth < 0)
            *leafDepth = depth;
        EXPECT_EQ(*leafDepth, depth);
    }
    // Visits children and records alternately, which is sorted order; prev carries the last record
    // across subtree borders.
    for (uint32_t i = 0; i <= node->count; ++i) {
        EXPECT_EQ(!node->child[i], leaf);
        n += Check(node->child[i], false, depth + 1, leafDepth, prev);
        if (i < node->count) {
            auto *r = static_cast<const Rec *>(node->rec[i]);
            if (*prev) {
                EXPECT_LE((*prev)->key, r->key);
            }
            *prev = r;
            ++n;
        }
    }
    return n;
}

size_t CheckTree(const CBTree &tree) {
    int leafDepth = -1;
    const Rec *prev = nullptr;
    return Check(tree.Root(), true, 0, &leafDepth, &prev);
}

}  // namespace

TEST(BTree, SplitDeleteDuplicatesAndIteration) {
    CBTree tree;
    tree.Init(CompareKey, sizeof(Rec));
    // Sixteen records fill the root; the 17th splits it into 8, one in the root, and 8.
    for (uint32_t k = 1; k <= 17; ++k)
        { Rec r{k, 0}; tree.Insert(&r); }
    ASSERT_EQ(tree.Root()->count, 1u);
    EXPECT_EQ(tree.Root()->child[0]->count, 8u);
    EXPECT_EQ(tree.Root()->child[1]->count, 8u);
    tree.Clear();

    Rec only{5, 0};
    tree.Insert(&only);
    tree.Delete(&only);
    EXPECT_TRUE(tree.IsEmpty());

    Rec a{7, 1}, b{7, 2};
    tree.Insert(&a);
    tree.Insert(&b);
    tree.Delete(&only);  // absent: nothing happens
    Rec seven{7, 0};
    // One of the two equal records must survive.
    tree.Delete(&seven);
    EXPECT_EQ(CheckTree(tree), 1u);
    ASSERT_NE(tree.Find(&seven), nullptr);
    tree.Clear();

    // 41 is prime, so k * 3 % 41 yields each of 1 to 40 once, out of order.
    for (uint32_t k = 1; k <= 40; ++k)
        { Rec r{k * 3 % 41, 0}; tree.Insert(&r); }
    CBTreeIterator it;
    it.AttachBackward(&tree);
    std::vector<uint32_t> seen;
    while (void *r = it.Next())
        seen.push_back(static_cast<Rec *>(r)->key);
    it.Detach();
    ASSERT_EQ(seen.size(), 40u);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(seen[i], 40 - i);

    Rec probe{20, 0};
    EXPECT_EQ(static_cast<Rec *>(tree.FindFirstNotBelow(&probe))->key, 20u);
    EXPECT_EQ(static_cast<Rec *>(tree.FindLastBelow(&probe))->key, 19u);
    probe.key = 41;
    EXPECT_EQ(tree.FindFirstNotBelow(&probe), nullptr);
    EXPECT_EQ(static_cast<Rec *>(tree.Last())->key, 40u);
}

TEST(BTree, RandomInsertDeleteMatchesModel) {
    CBTree tree;
    tree.Init(CompareKey, sizeof(Rec));
    std::multimap<uint32_t, int> model;
    // The fixed seed gives the same sequence of operations on each run.
    uint32_t state = 1;
    auto rnd = [&] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    for (int step = 0; step < 20000; ++step) {
        uint32_t key = rnd() % 500;
        Rec r{key, 0};
        // About two insertions for each deletion, so the tree grows while keys below 500 repeat
        // often.
        if (rnd() % 3) {
            tree.Insert(&r);
            model.emplace(key, 0);
        } else {
            tree.Delete(&r);
            auto it = model.find(key);
            if (it != model.end())
                model.erase(it);
        }
        if (step % 1000 == 0) {
            ASSERT_EQ(CheckTree(tree), model.size());
        }
    }
    ASSERT_EQ(CheckTree(tree), model.size());
    for (uint32_t k = 0; k < 500; ++k) {
        Rec r{k, 0};
        EXPECT_EQ(tree.Find(&r) != nullptr, model.count(k) > 0);
    }
    // Draining from the smallest key drives merges and borrows at the left edge until the root is
    // gone.
    while (!model.empty()) {
        Rec r{model.begin()->first, 0};
        tree.Delete(&r);
        model.erase(model.begin());
    }
    EXPECT_TRUE(tree.IsEmpty());
}
