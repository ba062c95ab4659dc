/*
 * Keeps records sorted in a balanced tree whose nodes hold pointers, while the record bytes sit in
 * pooled blocks. Insertion goes down to a leaf first and splits full nodes on the way back up;
 * deletion removes from a leaf and refills short nodes on the way back up, so all leaves stay at
 * one depth. Only the root may hold fewer than 8 records, and an empty tree has a null root. Init
 * must come before Insert, and attached iterators bar Init, Clear, Insert and Delete.
 */
#include "base/rtl/rtlbtree.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

namespace {
constexpr uint32_t SPARE_BLOCK_RECORDS = 64;
}

void CBTree::Init(BTreeCompareProc compare, uint32_t recordSize, void *user) {
    ASSERT(compare);
    ASSERT(recordSize);
    // Must run before the record size changes: the free list still holds slots cut for the old
    // size.
    Clear();
    m_compare = compare;
    m_user = user;
    // Free records keep the free-list link in their first word.
    m_recordSize = recordSize < sizeof(void *) ? uint32_t(sizeof(void *)) : recordSize;
}

// Frees nodes only; the records they point to live in the spare blocks, which Clear releases
// afterwards. A node with count records has count + 1 children, all null in a leaf, which ends the
// recursion.
void CBTree::FreeNode(BTreeNode *node) {
    if (!node)
        return;
    for (uint32_t i = 0; i <= node->count; ++i)
        FreeNode(node->child[i]);
    MemFree(node);
}

void CBTree::Clear() {
    ASSERT(!m_iterators);
    FreeNode(m_root);
    m_root = nullptr;
    while (m_spareBlocks) {
        void *next = *static_cast<void **>(m_spareBlocks);
        MemFree(m_spareBlocks);
        m_spareBlocks = next;
    }
    m_spareFree = nullptr;
}

// Hands out the head of the free list, first cutting a new block into 64 slots when the list is
// empty. The first 8 bytes of a block hold the block link, and slots are rounded up to 8 bytes:
// 12-byte records get a stride of 16 and a block of 8 + 16 * 64 = 1032 bytes.
void *CBTree::AllocRecord() {
    if (!m_spareFree) {
        size_t stride = (m_recordSize + 7) & ~size_t(7);
        auto *block = static_cast<uint8_t *>(MemAlloc(8 + stride * SPARE_BLOCK_RECORDS, 0, "BTreeSpare", 0));
        *reinterpret_cast<void **>(block) = m_spareBlocks;
        m_spareBlocks = block;
        for (uint32_t i = 0; i < SPARE_BLOCK_RECORDS; ++i) {
            void *rec = block + 8 + stride * i;
            *static_cast<void **>(rec) = m_spareFree;
            m_spareFree = rec;
        }
    }
    void *rec = m_spareFree;
    m_spareFree = *static_cast<void **>(rec);
    return rec;
}

void CBTree::FreeRecord(void *record) {
    *static_cast<void **>(record) = m_spareFree;
    m_spareFree = record;
}

// Doubles as the index of the child to descend into. With records 3, 7, 7, 9, key 7 gives 3 and
// key 5 gives 1, so an equal record is inserted behind those already there.
uint32_t CBTree::Position(const BTreeNode *node, const void *key, bool *equal) const {
    // Largest i with key >= r(i) (1-based), 0 when key is below r1.
    uint32_t lo = 0, hi = node->count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (Compare(key, node->rec[mid]) >= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *equal = lo > 0 && Compare(key, node->rec[lo - 1]) == 0;
    return lo;
}

// Returns true when the caller still has to place *promoted, with *newRight as the child to its
// right. Falling off a leaf returns the record itself that way, so leaf insertion, splits and the
// first record of an empty tree share one path. False means a node below had room and nothing
// above changes.
bool CBTree::InsertRec(BTreeNode *node, void *record, void **promoted, BTreeNode **newRight) {
    if (!node) {
        *promoted = record;
        *newRight = nullptr;
        return true;
    }
    bool equal;
    uint32_t pos = Position(node, record, &equal);
    void *p;
    BTreeNode *nr;
    if (!InsertRec(node->child[pos], record, &p, &nr))
        return false;
    if (node->count < BTREE_MAX_RECORDS) {
        memmove(&node->rec[pos + 1], &node->rec[pos], (node->count - pos) * sizeof(void *));
        memmove(&node->child[pos + 2], &node->child[pos + 1], (node->count - pos) * sizeof(BTreeNode *));
        node->rec[pos] = p;
        node->child[pos + 1] = nr;
        ++node->count;
        return false;
    }
    // Full: the 17 records split 8 / promoted / 8.
    void *recs[BTREE_MAX_RECORDS + 1];
    BTreeNode *kids[BTREE_MAX_RECORDS + 2];
    // Lay out the node as if it had room, with the new record at pos and the new child just right
    // of it. Records 0-7 and children 0-8 stay, record 8 moves up, and records 9-16 with children
    // 9-17 go to the new node.
    for (uint32_t i = 0, k = 0; i <= BTREE_MAX_RECORDS; ++i)
        recs[i] = i == pos ? p : node->rec[k++];
    for (uint32_t i = 0, k = 0; i <= BTREE_MAX_RECORDS + 1; ++i)
        kids[i] = i == pos + 1 ? nr : node->child[k++];
    auto *right = static_cast<BTreeNode *>(MEMALLOCZ(sizeof(BTreeNode)));
    node->count = BTREE_MIN_RECORDS;
    for (uint32_t i = 0; i < BTREE_MIN_RECORDS; ++i)
        node->rec[i] = recs[i];
    for (uint32_t i = 0; i <= BTREE_MIN_RECORDS; ++i)
        node->child[i] = kids[i];
    for (uint32_t i = BTREE_MIN_RECORDS + 1; i <= BTREE_MAX_RECORDS; ++i)
        node->child[i] = nullptr;
    right->count = BTREE_MIN_RECORDS;
    for (uint32_t i = 0; i < BTREE_MIN_RECORDS; ++i)
        right->rec[i] = recs[BTREE_MIN_RECORDS + 1 + i];
    for (uint32_t i = 0; i <= BTREE_MIN_RECORDS; ++i)
        right->child[i] = kids[BTREE_MIN_RECORDS + 1 + i];
    *promoted = recs[BTREE_MIN_RECORDS];
    *newRight = right;
    return true;
}

void CBTree::Insert(const void *record) {
    ASSERT(!m_iterators);
    ASSERT(m_compare);
    void *copy = AllocRecord();
    memcpy(copy, record, m_recordSize);
    void *p;
    BTreeNode *nr;
    // The root split or was null, so a new root takes the one promoted record. This is the only
    // place where the tree gains a level, which keeps the leaves level.
    if (InsertRec(m_root, copy, &p, &nr)) {
        auto *root = static_cast<BTreeNode *>(MEMALLOCZ(sizeof(BTreeNode)));
        root->count = 1;
        root->rec[0] = p;
        root->child[0] = m_root;
        root->child[1] = nr;
        m_root = root;
    }
}

// The separator comes down between the two halves, so a child left with 7 records and a sibling
// with 8 make exactly 16. The parent loses one record and may itself become short; its own caller
// deals with that.
static void Merge(BTreeNode *node, uint32_t k) {
    // child[k] += rec[k] + child[k + 1]
    BTreeNode *left = node->child[k];
    BTreeNode *right = node->child[k + 1];
    ASSERT(left->count + 1 + right->count <= BTREE_MAX_RECORDS);
    left->rec[left->count] = node->rec[k];
    for (uint32_t i = 0; i < right->count; ++i)
        left->rec[left->count + 1 + i] = right->rec[i];
    for (uint32_t i = 0; i <= right->count; ++i)
        left->child[left->count + 1 + i] = right->child[i];
    left->count += 1 + right->count;
    MemFree(right);
    memmove(&node->rec[k], &node->rec[k + 1], (node->count - k - 1) * sizeof(void *));
    memmove(&node->child[k + 1], &node->child[k + 2], (node->count - k - 1) * sizeof(BTreeNode *));
    node->child[node->count] = nullptr;
    --node->count;
}

// Rotates one record through the parent: the separator drops to the front of the short child and
// the left sibling's last record replaces it. The sibling's last subtree moves along, as its
// records lie between those two.
static void BorrowFromLeft(BTreeNode *node, uint32_t j) {
    BTreeNode *c = node->child[j];
    BTreeNode *left = node->child[j - 1];
    memmove(&c->rec[1], &c->rec[0], c->count * sizeof(void *));
    memmove(&c->child[1], &c->child[0], (c->count + 1) * sizeof(BTreeNode *));
    c->rec[0] = node->rec[j - 1];
    c->child[0] = left->child[left->count];
    ++c->count;
    node->rec[j - 1] = left->rec[left->count - 1];
    left->child[left->count] = nullptr;
    --left->count;
}

// Mirror image of BorrowFromLeft: the separator is appended to the short child and the right
// sibling's first record moves up, its first subtree moving across.
static void BorrowFromRight(BTreeNode *node, uint32_t j) {
    BTreeNode *c = node->child[j];
    BTreeNode *right = node->child[j + 1];
    c->rec[c->count] = node->rec[j];
    c->child[c->count + 1] = right->child[0];
    ++c->count;
    node->rec[j] = right->rec[0];
    memmove(&right->rec[0], &right->rec[1], (right->count - 1) * sizeof(void *));
    memmove(&right->child[0], &right->child[1], right->count * sizeof(BTreeNode *));
    right->child[right->count] = nullptr;
    --right->count;
}

// Brings child j back to 8 records after a deletion below it. A sibling with more than 8 lends one
// record; when the siblings it may use hold just 8, two children merge instead. The child is null
// when the search ended at a leaf.
void CBTree::Repair(BTreeNode *node, uint32_t j) {
    BTreeNode *c = node->child[j];
    if (!c || c->count >= BTREE_MIN_RECORDS)
        return;
    if (j > 0 && (j == node->count || node->child[j - 1]->count > BTREE_MIN_RECORDS)) {
        if (node->child[j - 1]->count < BTREE_MIN_RECORDS + 1)
            Merge(node, j - 1);
        else
            BorrowFromLeft(node, j);
    } else if (j > 0) {
        if (node->child[j + 1]->count < BTREE_MIN_RECORDS + 1)
            Merge(node, j - 1);
        else
            BorrowFromRight(node, j);
    } else {
        if (node->child[1]->count < BTREE_MIN_RECORDS + 1)
            Merge(node, 0);
        else
            BorrowFromRight(node, 0);
    }
}

bool CBTree::DeleteRec(BTreeNode *node, const void *key) {
    if (!node)
        return false;
    bool equal;
    uint32_t pos = Position(node, key, &equal);
    bool found;
    // In a leaf the record can simply be closed over; a resulting shortage is left to the caller's
    // Repair.
    if (equal && !node->child[0]) {
        FreeRecord(node->rec[pos - 1]);
        memmove(&node->rec[pos - 1], &node->rec[pos], (node->count - pos) * sizeof(void *));
        --node->count;
        return true;
    }
    if (equal) {
        // Swap with the successor, then delete it from the leftmost leaf of c(pos).
        BTreeNode *leaf = node->child[pos];
        while (leaf->child[0])
            leaf = leaf->child[0];
        void *tmp = node->rec[pos - 1];
        node->rec[pos - 1] = leaf->rec[0];
        leaf->rec[0] = tmp;
    }
    // After the swap the doomed record is the smallest in this subtree, so the same key still
    // leads to an equal record there and the removal ends in a leaf.
    found = DeleteRec(node->child[pos], key);
    Repair(node, pos);
    return found;
}

void CBTree::Delete(const void *key) {
    ASSERT(!m_iterators);
    DeleteRec(m_root, key);
    // The root ran empty, either by merging its last two children, when the merged child takes
    // over, or as a leaf losing its last record, when child[0] is null and the tree becomes empty.
    if (m_root && !m_root->count) {
        BTreeNode *old = m_root;
        m_root = old->child[0];
        MemFree(old);
    }
}

// A caller's own order must agree with the tree's sorting, since the binary search and the choice
// of child both rely on it.
void *CBTree::Find(const void *key, BTreeCompareProc compare, void *user) const {
    if (!compare) {
        compare = m_compare;
        user = m_user;
    }
    for (const BTreeNode *node = m_root; node;) {
        uint32_t lo = 0, hi = node->count;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (compare(key, node->rec[mid], user) >= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > 0 && compare(key, node->rec[lo - 1], user) == 0)
            return node->rec[lo - 1];
        node = node->child[lo];
    }
    return nullptr;
}

void *CBTree::FindFirstNotBelow(const void *key) const {
    void *best = nullptr;
    for (const BTreeNode *node = m_root; node;) {
        uint32_t lo = 0, hi = node->count;  // first record with rec >= key
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (Compare(node->rec[mid], key) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // A candidate found deeper lies left of this one, so overwriting best can only bring it
        // closer to key.
        if (lo < node->count)
            best = node->rec[lo];
        node = node->child[lo];
    }
    return best;
}

void *CBTree::FindLastBelow(const void *key) const {
    void *best = nullptr;
    for (const BTreeNode *node = m_root; node;) {
        uint32_t lo = 0, hi = node->count;  // first record with rec >= key
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (Compare(node->rec[mid], key) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Child lo holds records between rec[lo - 1] and rec[lo], so a later hit is at least as
        // large as this one.
        if (lo > 0)
            best = node->rec[lo - 1];
        node = node->child[lo];
    }
    return best;
}

void *CBTree::Last() const {
    const BTreeNode *node = m_root;
    if (!node)
        return nullptr;
    while (node->child[node->count])
        node = node->child[node->count];
    return node->rec[node->count - 1];
}

// The raised iterator count is what Insert, Delete and Clear assert against, because the stack
// holds raw node pointers that a split or merge would invalidate.
void CBTreeIterator::AttachBackward(CBTree *tree) {
    ASSERT(tree);
    Detach();
    ASSERT(!m_forward);
    m_tree = tree;
    ++tree->m_iterators;
    m_depth = 0;
    Descend(tree->m_root);
}

void CBTreeIterator::Detach() {
    if (m_tree) {
        --m_tree->m_iterators;
        m_tree = nullptr;
    }
    m_depth = 0;
}

// Pushes the path to the largest record under node. A step's pos is the number of its records
// still to return; the child at pos is already covered by the steps above it.
void CBTreeIterator::Descend(BTreeNode *node) {
    while (node) {
        ASSERT(m_depth < 32);
        m_stack[m_depth++] = {node, node->count};
        node = node->child[node->count];
    }
}

void *CBTreeIterator::Next() {
    ASSERT(!m_forward);
    while (m_depth) {
        Step &top = m_stack[m_depth - 1];
        if (!top.pos) {
            --m_depth;
            continue;
        }
        --top.pos;
        BTreeNode *node = top.node;
        uint32_t i = top.pos;
        // Pushing the subtree left of rec[i] before returning makes the next call start with its
        // largest record. In a leaf holding 5 and 7, the calls give 7, then 5, then the step is
        // popped.
        Descend(node->child[i]);
        return node->rec[i];
    }
    return nullptr;
}
