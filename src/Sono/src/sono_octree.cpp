/*
 * Keeps boxed items in a binary tree ordered by the bits of their quantised centres, and walks it
 * with a line segment. Inserting goes down from the root until the item leaves a node's region,
 * where a pool node splits the two, or until it is too large to go lower, where it joins that
 * node's chain. Every edit then rebuilds the boxes upwards, because the walk skips whole subtrees
 * by box alone. Removing a lone item gives its parent node back to the pool and places that node's
 * chain again.
 */
#include "Sono/src/sono_octree.h"

#include <cmath>

namespace {

// Cells are offset by one world size, so the world spans 2^30 to 2^31 and positions from one world
// size below the origin to nearly three above it still fit 32 bits.
constexpr double CELL_ONE = 1073741824.0;  // 2^30

// The highest set bit alone, so 10 gives 8; zero is handled apart because __builtin_clz is
// undefined for it.
uint32_t HighBit(uint32_t v) {
    return v ? 1u << (31 - __builtin_clz(v)) : 0;
}

// Coordinates outside the world (or not numbers) are clamped: placement only
// shapes the tree, the boxes keep the tests exact.
uint32_t ToCell(double v) {
    // Written as a negation so that NaN, which fails every comparison, also ends up at 0.
    if (!(v >= 0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return uint32_t(std::llround(v));
}

// The size class is the highest bit of the largest extent in cell units: in a world of 1024, a box
// 2 wide gives 2 / 1024 * 2^30 = 2^21.
void ComputeCell(const Octree *tree, const OctreeNode *item, uint32_t *size, uint32_t cell[3]) {
    float e = 0;
    for (int k = 0; k < 3; ++k) {
        float ext = item->box[2 * k + 1] - item->box[2 * k];
        if (ext > e)
            e = ext;
    }
    // A point-sized item takes the smallest class.
    uint32_t s = HighBit(ToCell(double(tree->scale) * e * CELL_ONE));
    *size = s ? s : 1;
    for (int k = 0; k < 3; ++k) {
        double centre = (double(item->box[2 * k]) + item->box[2 * k + 1]) * 0.5;
        cell[k] = ToCell((centre - tree->origin[k]) * tree->scale * CELL_ONE + CELL_ONE);
    }
}

bool IsItem(const OctreeNode *n) {
    return (n->flags & OCTREE_FLAG_ITEM) != 0;
}

void Unite(float *box, const float *other) {
    for (int k = 0; k < 3; ++k) {
        if (other[2 * k] < box[2 * k])
            box[2 * k] = other[2 * k];
        if (other[2 * k + 1] > box[2 * k + 1])
            box[2 * k + 1] = other[2 * k + 1];
    }
}

void UniteChain(float *box, const OctreeNode *owner) {
    for (const OctreeNode *c = owner->next; c; c = c->next)
        Unite(box, c->box);
}

// An item's box covers only itself, so the chain of an item child is added here; an internal
// child's box already includes its own chain.
void ComputeBox(OctreeNode *n) {
    for (int k = 0; k < 6; ++k)
        n->box[k] = n->child[0]->box[k];
    Unite(n->box, n->child[1]->box);
    UniteChain(n->box, n);
    for (OctreeNode *c : n->child)
        if (IsItem(c))
            UniteChain(n->box, c);
    n->flags |= OCTREE_FLAG_BOX_VALID;
}

// Starts at a node that is not chained; items above it have no box to keep.
void RecomputeUp(OctreeNode *n) {
    for (; n; n = n->parent)
        if (!IsItem(n))
            ComputeBox(n);
}

// Inside a chain the parent link means the previous element, so following it ends at the node the
// chain hangs from.
OctreeNode *ChainOwner(OctreeNode *n) {
    while (n->flags & OCTREE_FLAG_CHAINED)
        n = n->parent;
    return n;
}

// Keeps the chain in ascending size class, with equals behind those already there.
void ChainAt(OctreeNode *owner, OctreeNode *item) {
    OctreeNode *prev = owner;
    while (prev->next && prev->next->cellSize <= item->cellSize)
        prev = prev->next;
    item->next = prev->next;
    if (item->next)
        item->next->parent = item;
    prev->next = item;
    item->parent = prev;
    item->flags |= OCTREE_FLAG_CHAINED;
}

void ReplaceChild(Octree *tree, OctreeNode *parent, OctreeNode *old, OctreeNode *now) {
    now->parent = parent;
    if (!parent)
        tree->root = now;
    else if (parent->child[0] == old)
        parent->child[0] = now;
    else
        parent->child[1] = now;
}

OctreeNode *DetachChain(OctreeNode *owner) {
    OctreeNode *list = owner->next;
    owner->next = nullptr;
    return list;
}

void ResetLinks(OctreeNode *n) {
    n->parent = n->child[0] = n->child[1] = n->next = nullptr;
}

void Place(Octree *tree, OctreeNode *item, OctreeNode *r);

void PlaceList(Octree *tree, OctreeNode *list, OctreeNode *from) {
    // The next link is read first, since resetting and placing the element overwrites it.
    while (list) {
        OctreeNode *next = list->next;
        list->flags &= ~OCTREE_FLAG_CHAINED;
        ResetLinks(list);
        if (from)
            Place(tree, list, from);
        else if (!tree->root)
            tree->root = list;
        else
            Place(tree, list, tree->root);
        list = next;
    }
}

// Highest cell bit at which the item leaves r's region, with its axis; 0 when inside.
uint32_t FindSplit(const OctreeNode *r, const OctreeNode *item, uint32_t *axis) {
    uint32_t best = 0;
    if (IsItem(r)) {
        uint32_t size = r->cellSize > item->cellSize ? r->cellSize : item->cellSize;
        // Bits up to and including the larger size class do not count: for size 4 the mask is ~7.
        // At 2^31 the shift wraps to zero, the mask becomes empty and the items share a chain.
        uint32_t mask = ~((size << 1) - 1);
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t d = HighBit((r->cell[k] ^ item->cell[k]) & mask);
            // A strict comparison gives ties to the lowest axis.
            if (d > best) {
                best = d;
                *axis = k;
            }
        }
        return best;
    }
    uint32_t split = r->cellSize;
    uint32_t splitAxis = r->flags & OCTREE_FLAG_AXIS;
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t d = HighBit((r->cell[k] ^ item->cell[k]) & ~(split - 1));
        // At the split bit itself, axes from the split axis upwards are still open inside this
        // region, while lower axes are already fixed. A difference there on a lower axis therefore
        // does leave the region.
        if (d == split && k >= splitAxis)
            d = 0;
        if (d > best) {
            best = d;
            *axis = k;
        }
    }
    return best;
}

void Split(Octree *tree, OctreeNode *r, OctreeNode *item, uint32_t s, uint32_t axis) {
    OctreeNode *n = tree->freeNodes;
    tree->freeNodes = n->next;
    ResetLinks(n);
    // Dropping the free flag marks the node as in use; the pooled flag stays for
    // OctreeAddPoolNode.
    n->flags = (n->flags & OCTREE_FLAG_POOLED) | axis;
    n->cellSize = s;
    for (uint32_t k = 0; k < 3; ++k) {
        // The cell keeps the shared high bits and sets bit m as the region's middle. With s = 8,
        // axis 1 and a coordinate of 22, axis 0 stores 20 and axis 1 stores 24.
        uint32_t m = k >= axis ? s : s / 2;
        n->cell[k] = m ? (item->cell[k] & ~(m - 1)) | m : 0;
    }
    ReplaceChild(tree, r->parent, r, n);
    bool itemFirst = (item->cell[axis] & s) != 0;
    n->child[0] = itemFirst ? item : r;
    n->child[1] = itemFirst ? r : item;
    r->parent = n;
    item->parent = n;
    // Elements of r's chain may now belong on the other side of the new node or in its own chain,
    // so they are placed again from there.
    OctreeNode *chain = DetachChain(r);
    RecomputeUp(n);
    PlaceList(tree, chain, n);
}

void Place(Octree *tree, OctreeNode *item, OctreeNode *r) {
    for (;;) {
        uint32_t axis = 0;
        uint32_t s = FindSplit(r, item, &axis);
        // Without a pool node the item waits in r's chain: still found, only slower.
        if (s && tree->freeNodes) {
            Split(tree, r, item, s, axis);
            return;
        }
        // The item stays here when no pool node is left, when r is an item, or when its size class
        // is too large for either half.
        if (s || IsItem(r) || item->cellSize >= r->cellSize) {
            ChainAt(r, item);
            RecomputeUp(r);
            return;
        }
        uint32_t a = r->flags & OCTREE_FLAG_AXIS;
        // r's cell is the middle of the split, so a smaller coordinate has the split bit clear and
        // goes to child 1.
        r = item->cell[a] < r->cell[a] ? r->child[1] : r->child[0];
    }
}

void ReturnNode(Octree *tree, OctreeNode *n) {
    ResetLinks(n);
    n->flags = OCTREE_FLAG_POOLED | OCTREE_FLAG_FREE;
    n->next = tree->freeNodes;
    tree->freeNodes = n;
}

// Clips the segment to one side of a plane; false when it lies wholly outside.
bool ClipPlane(float *p, float *q, int k, float plane, bool isMin) {
    bool pOut = isMin ? p[k] < plane : p[k] > plane;
    bool qOut = isMin ? q[k] < plane : q[k] > plane;
    if (pOut && qOut)
        return false;
    if (pOut || qOut) {
        float *out = pOut ? p : q;
        const float *in = pOut ? q : p;
        // Exactly one end is outside, so the divisor is not zero. With out = 2, in = 10 and a
        // plane at 4, t is 0.25.
        float t = (plane - out[k]) / (in[k] - out[k]);
        for (int j = 0; j < 3; ++j)
            out[j] += (in[j] - out[j]) * t;
        // Set exactly, so that rounding cannot leave the point just outside the plane.
        out[k] = plane;
    }
    return true;
}

uint32_t Walk(OctreeNode *n, const float *start, const float *end, OctreeLineProc proc, void *user) {
    // Chained items are reported before and without any box test, because an item's box does not
    // cover its chain; the callback must do its own exact test.
    for (OctreeNode *c = n->next; c; c = c->next)
        if ((proc(c, user) & 0xFF) == 0)
            return 0;
    float p[3] = {start[0], start[1], start[2]};
    float q[3] = {end[0], end[1], end[2]};
    for (int k = 0; k < 3; ++k)
        if (!ClipPlane(p, q, k, n->box[2 * k], true) || !ClipPlane(p, q, k, n->box[2 * k + 1], false))
            return 1;
    if (IsItem(n))
        return (proc(n, user) & 0xFF) ? 1 : 0;
    // The children get the clipped segment, and child 0 goes first whatever the direction, so hits
    // do not come in order along the line.
    if (!Walk(n->child[0], p, q, proc, user))
        return 0;
    return Walk(n->child[1], p, q, proc, user);
}

}  // namespace

void OctreeInit(Octree *tree, const float origin[3], float worldSize) {
    tree->root = nullptr;
    tree->freeNodes = nullptr;
    for (int k = 0; k < 3; ++k)
        tree->origin[k] = origin[k];
    tree->scale = worldSize > 0 ? 1.0f / worldSize : 1.0f;
}

void OctreeInsert(Octree *tree, OctreeNode *item) {
    if (item->flags & OCTREE_FLAG_INSERTED)
        return;
    item->flags = (item->flags & ~(OCTREE_FLAG_AXIS | OCTREE_FLAG_CHAINED)) | OCTREE_FLAG_INSERTED |
                  OCTREE_FLAG_ITEM | OCTREE_FLAG_BOX_VALID;
    ResetLinks(item);
    ComputeCell(tree, item, &item->cellSize, item->cell);
    if (!tree->root)
        tree->root = item;
    else
        Place(tree, item, tree->root);
}

void OctreeUpdate(Octree *tree, OctreeNode *item) {
    if (item->flags & OCTREE_FLAG_INSERTED) {
        uint32_t size, cell[3];
        ComputeCell(tree, item, &size, cell);
        bool same = size == item->cellSize;
        // Changes below the size class do not matter: with size 8, cells 40 and 45 count as the
        // same. The stored cell is kept, so small moves add up against it.
        for (int k = 0; k < 3 && same; ++k)
            same = ((cell[k] ^ item->cell[k]) & ~(size - 1)) == 0;
        if (same) {
            OctreeNode *owner = ChainOwner(item);
            // An unchained item has no box to rebuild itself, so the work starts at its parent, or
            // does nothing at the root.
            RecomputeUp(owner == item ? item->parent : owner);
            return;
        }
    }
    OctreeRemove(tree, item);
    OctreeInsert(tree, item);
}

void OctreeRemove(Octree *tree, OctreeNode *item) {
    if (!(item->flags & OCTREE_FLAG_INSERTED))
        return;
    if (item == tree->root) {
        OctreeNode *head = item->next;
        if (head) {
            head->parent = nullptr;
            head->flags &= ~OCTREE_FLAG_CHAINED;
        }
        tree->root = head;
    } else if (item->flags & OCTREE_FLAG_CHAINED) {
        OctreeNode *prev = item->parent;
        prev->next = item->next;
        if (item->next)
            item->next->parent = prev;
        RecomputeUp(ChainOwner(prev));
    } else if (item->next) {
        // The chain's first element takes the item's place and keeps the rest.
        OctreeNode *head = item->next;
        head->flags &= ~OCTREE_FLAG_CHAINED;
        ReplaceChild(tree, item->parent, item, head);
        RecomputeUp(head->parent);
    } else {
        // An unchained item that is not the root hangs under an internal node, which is pointless
        // with one child: the sibling moves up into its place.
        OctreeNode *p = item->parent;
        OctreeNode *other = p->child[0] == item ? p->child[1] : p->child[0];
        OctreeNode *grand = p->parent;
        ReplaceChild(tree, grand, p, other);
        // The chain must be taken off first, because ReturnNode clears the links.
        OctreeNode *chain = DetachChain(p);
        ReturnNode(tree, p);
        RecomputeUp(grand);
        PlaceList(tree, chain, nullptr);
    }
    // 0x1F covers the axis, item, box and chained flags; other bits are left as they were.
    item->flags &= ~(0x1Fu | OCTREE_FLAG_INSERTED);
    ResetLinks(item);
}

void OctreeBounds(const Octree *tree, float out[6]) {
    if (!tree->root) {
        for (int k = 0; k < 6; ++k)
            out[k] = 0;
        return;
    }
    for (int k = 0; k < 6; ++k)
        out[k] = tree->root->box[k];
    UniteChain(out, tree->root);
}

void OctreeAddPoolNode(Octree *tree, OctreeNode *node) {
    // The pooled flag survives while the node is in use, so adding it a second time cannot put it
    // in the list twice.
    if (node->flags & OCTREE_FLAG_POOLED)
        return;
    ResetLinks(node);
    node->flags = OCTREE_FLAG_POOLED | OCTREE_FLAG_FREE;
    node->next = tree->freeNodes;
    tree->freeNodes = node;
}

uint32_t OctreeLineTest(Octree *tree, const float start[3], const float end[3], OctreeLineProc proc, void *user) {
    if (!tree->root)
        return 1;
    return Walk(tree->root, start, end, proc, user);
}
