/*
 * Tests the tree through its public calls and by inspecting its links. Small cases pin down
 * splitting, merging, moving, empty trees and stopping the walk. The long random case edits
 * hundreds of items, then checks the structure with CheckTree and compares line tests with
 * SegmentCrossesBox, a box test written independently of the tree's clipping.
 */
#include "Sono/src/sono_octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

// Each item brings its own pool node, though the tree hands nodes out from the head of its list,
// so an item may end up under another item's node.
struct Item {
    OctreeNode node;
    OctreeNode pool;
    int id;
};

// The vector is sized once and never grows, because the tree keeps pointers into its elements.
struct Rig {
    Octree tree;
    std::vector<Item> items;

    explicit Rig(size_t count, float worldSize = 1024) : items(count) {
        const float origin[3] = {0, 0, 0};
        OctreeInit(&tree, origin, worldSize);
        for (size_t i = 0; i < count; ++i) {
            // Zeroed first because OctreeAddPoolNode and OctreeInsert both read the flags to
            // decide whether there is anything to do.
            std::memset(&items[i], 0, sizeof(Item));
            items[i].id = int(i);
            OctreeAddPoolNode(&tree, &items[i].pool);
        }
    }
    void SetBox(size_t i, float x, float y, float z, float half) {
        float *b = items[i].node.box;
        b[0] = x - half, b[1] = x + half, b[2] = y - half, b[3] = y + half, b[4] = z - half, b[5] = z + half;
    }
};

struct Hits {
    std::vector<int> ids;
    int stopAt = -1;
};

uint32_t Collect(OctreeNode *n, void *user) {
    auto *h = static_cast<Hits *>(user);
    // The cast back is valid only because node is the first member of Item.
    int id = reinterpret_cast<Item *>(n)->id;
    h->ids.push_back(id);
    return id == h->stopAt ? 0 : 1;
}

// Narrows the parameter range [t0, t1] axis by axis and fails once it is empty; an axis without
// movement only needs its coordinate inside the box, which also avoids dividing by zero.
bool SegmentCrossesBox(const float *p, const float *q, const float *box) {
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        float d = q[k] - p[k];
        if (d == 0) {
            if (p[k] < box[2 * k] || p[k] > box[2 * k + 1])
                return false;
            continue;
        }
        float a = (box[2 * k] - p[k]) / d, b = (box[2 * k + 1] - p[k]) / d;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Every internal node's box holds its children and chains, and every item is reachable once.
void CheckTree(const OctreeNode *n, std::set<const OctreeNode *> *seen) {
    // Touching sides count as inside, since a parent's box is often bounded by the very same
    // value.
    auto inside = [](const float *inner, const float *outer) {
        for (int k = 0; k < 3; ++k)
            if (inner[2 * k] < outer[2 * k] || inner[2 * k + 1] > outer[2 * k + 1])
                return false;
        return true;
    };
    for (const OctreeNode *c = n->next; c; c = c->next) {
        EXPECT_TRUE(c->flags & OCTREE_FLAG_CHAINED);
        // The insertion fails for a node met before, so this catches an item linked in two places.
        EXPECT_TRUE(seen->insert(c).second);
    }
    if (n->flags & OCTREE_FLAG_ITEM) {
        EXPECT_TRUE(seen->insert(n).second);
        return;
    }
    for (const OctreeNode *c : n->child) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->parent, n);
        EXPECT_TRUE(inside(c->box, n->box));
        // The box of an item child leaves out its chain, so the parent has to cover those elements
        // directly.
        if (c->flags & OCTREE_FLAG_ITEM) {
            for (const OctreeNode *k = c->next; k; k = k->next)
                EXPECT_TRUE(inside(k->box, n->box));
        }
        CheckTree(c, seen);
    }
    for (const OctreeNode *c = n->next; c; c = c->next)
        EXPECT_TRUE(inside(c->box, n->box));
}

TEST(Octree, TwoItemsSplitOnTheirHighestDifferingBitAndMergeBack) {
    Rig rig(2);
    rig.SetBox(0, 10, 10, 10, 1);
    rig.SetBox(1, 900, 12, 10, 1);
    OctreeInsert(&rig.tree, &rig.items[0].node);
    EXPECT_EQ(rig.tree.root, &rig.items[0].node);
    OctreeInsert(&rig.tree, &rig.items[1].node);
    OctreeNode *root = rig.tree.root;
    ASSERT_FALSE(root->flags & OCTREE_FLAG_ITEM);
    // 900 has the 512 bit set and 10 does not, which is bit 2^29 of the cells, while y differs
    // only from the 4 bit down.
    EXPECT_EQ(root->flags & OCTREE_FLAG_AXIS, 0u);  // they differ most along x
    EXPECT_EQ(root->child[0], &rig.items[1].node);  // the far one has the split bit set
    EXPECT_EQ(root->child[1], &rig.items[0].node);
    // The union of both boxes: 10 - 1 to 900 + 1 along x, 10 - 1 to 12 + 1 along y.
    const float expect[6] = {9, 901, 9, 13, 9, 11};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(root->box[k], expect[k]);

    OctreeRemove(&rig.tree, &rig.items[1].node);
    EXPECT_EQ(rig.tree.root, &rig.items[0].node);
    // The former root was the only node between the two items, so removing one returns it to the
    // head of the pool.
    EXPECT_EQ(rig.tree.freeNodes, root);
    EXPECT_TRUE(root->flags & OCTREE_FLAG_FREE);
    EXPECT_EQ(rig.items[1].node.flags & (OCTREE_FLAG_INSERTED | 0x1F), 0u);
}

TEST(Octree, MovingInsideItsCellKeepsThePlaceAndAcrossReplaces) {
    Rig rig(3);
    rig.SetBox(0, 100, 100, 100, 1);
    rig.SetBox(1, 900, 900, 900, 1);
    rig.SetBox(2, 500, 100, 900, 1);
    for (Item &it : rig.items)
        OctreeInsert(&rig.tree, &it.node);
    OctreeNode *parent = rig.items[0].node.parent;
    uint32_t cell = rig.items[0].node.cell[0];
    // One world unit is 2^20 cells and a box 2 wide has size class 2^21, so this tiny step stays
    // in its cell and even the stored cell is not rewritten.
    rig.SetBox(0, 100.00001f, 100, 100, 1);
    OctreeUpdate(&rig.tree, &rig.items[0].node);
    EXPECT_EQ(rig.items[0].node.parent, parent);
    EXPECT_EQ(rig.items[0].node.cell[0], cell);

    rig.SetBox(0, 880, 880, 880, 1);
    OctreeUpdate(&rig.tree, &rig.items[0].node);
    float b[6];
    OctreeBounds(&rig.tree, b);
    // Item 0 used to reach down to 99; now item 2 at 500 - 1 sets the minimum, which shows that
    // the boxes shrink as well as grow.
    EXPECT_EQ(b[0], 499);
    Hits h;
    const float p[3] = {880, 880, 870}, q[3] = {880, 880, 890};
    EXPECT_EQ(OctreeLineTest(&rig.tree, p, q, Collect, &h), 1u);
    EXPECT_NE(std::find(h.ids.begin(), h.ids.end(), 0), h.ids.end());
    std::set<const OctreeNode *> seen;
    CheckTree(rig.tree.root, &seen);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Octree, LineTestOnEmptyTreeAndStoppingCallback) {
    Rig rig(3);
    Hits h;
    const float p[3] = {0, 50, 50}, q[3] = {1000, 50, 50};
    EXPECT_EQ(OctreeLineTest(&rig.tree, p, q, Collect, &h), 1u);
    EXPECT_TRUE(h.ids.empty());
    // Filled with ones so that the zeros must come from the call.
    float b[6] = {1, 1, 1, 1, 1, 1};
    OctreeBounds(&rig.tree, b);
    for (float v : b)
        EXPECT_EQ(v, 0);
    for (size_t i = 0; i < 3; ++i) {
        rig.SetBox(i, 100 + 300 * float(i), 50, 50, 5);
        OctreeInsert(&rig.tree, &rig.items[i].node);
    }
    EXPECT_EQ(OctreeLineTest(&rig.tree, p, q, Collect, &h), 1u);
    ASSERT_EQ(h.ids.size(), 3u);
    Hits stop;
    // Stopping at the first item reported by the full walk must leave exactly that one id in the
    // list.
    stop.stopAt = h.ids[0];
    EXPECT_EQ(OctreeLineTest(&rig.tree, p, q, Collect, &stop), 0u);
    EXPECT_EQ(stop.ids, std::vector<int>{h.ids[0]});
}

// Random inserts, moves and removals with items of every size (so chains
// form): the tree stays consistent and every line test reports at least every
// item whose box the segment crosses.
TEST(Octree, RandomEditsKeepTheTreeSoundAndLineTestsComplete) {
    // A fixed seed gives the same generator sequence on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(1, 1023), half(0.01f, 40), pick(0, 1);
    const size_t count = 400;
    Rig rig(count);
    std::vector<bool> in(count);
    for (int round = 0; round < 3000; ++round) {
        size_t i = rng() % count;
        float r = pick(rng);
        // About one box in twenty is 600 wide, too large to go deep, so it tends to sit in a chain
        // near the root.
        rig.SetBox(i, pos(rng), pos(rng), pos(rng), r < 0.05f ? 300 : half(rng));
        if (!in[i] || r < 0.5f) {
            OctreeUpdate(&rig.tree, &rig.items[i].node);  // inserts when not in
            in[i] = true;
        } else {
            // The box has already changed at this point; removal works from the links alone and
            // does not need the old one.
            OctreeRemove(&rig.tree, &rig.items[i].node);
            in[i] = false;
        }
    }
    std::set<const OctreeNode *> seen;
    if (rig.tree.root)
        CheckTree(rig.tree.root, &seen);
    EXPECT_EQ(seen.size(), size_t(std::count(in.begin(), in.end(), true)));
    for (int ray = 0; ray < 200; ++ray) {
        float p[3] = {pos(rng), pos(rng), pos(rng)}, q[3] = {pos(rng), pos(rng), pos(rng)};
        Hits h;
        OctreeLineTest(&rig.tree, p, q, Collect, &h);
        std::set<int> got(h.ids.begin(), h.ids.end());
        // No item may be reported twice.
        EXPECT_EQ(got.size(), h.ids.size());
        // Only missing items are errors. Extra ones are expected, because chained items are
        // reported without a box test.
        for (size_t i = 0; i < count; ++i)
            if (in[i] && SegmentCrossesBox(p, q, rig.items[i].node.box)) {
                EXPECT_TRUE(got.count(int(i))) << "ray " << ray << " missed item " << i;
            }
    }
}

}  // namespace
