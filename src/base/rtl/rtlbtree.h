// Ordered set of fixed-size records in a B-tree of order 17 (16 records and
// 17 children per node). Records are copied into storage owned by the tree;
// the caller supplies the order. Equal records are kept in insertion order.
#pragma once
#include <cstdint>

using BTreeCompareProc = int (*)(const void *a, const void *b, void *user);

inline constexpr unsigned BTREE_MAX_RECORDS = 16;
inline constexpr unsigned BTREE_MIN_RECORDS = 8;

struct BTreeNode {
    uint32_t count;
    BTreeNode *child[BTREE_MAX_RECORDS + 1];
    void *rec[BTREE_MAX_RECORDS];
};

class CBTree {
public:
    CBTree() = default;
    ~CBTree() { Destroy(); }
    CBTree(const CBTree &) = delete;
    CBTree &operator=(const CBTree &) = delete;

    void Init(BTreeCompareProc compare, uint32_t recordSize, void *user = nullptr);
    // Frees every node and record; the tree stays usable.
    void Clear();
    void Destroy() { Clear(); }

    void Insert(const void *record);
    // Removes one record equal to key; nothing when there is none.
    void Delete(const void *key);
    // Equal record by the given order (the tree's when null), or null.
    void *Find(const void *key, BTreeCompareProc compare = nullptr, void *user = nullptr) const;
    // Smallest record not below key, or null.
    void *FindFirstNotBelow(const void *key) const;
    // Largest record below key, or null.
    void *FindLastBelow(const void *key) const;
    void *Last() const;
    bool IsEmpty() const { return !m_root; }

    const BTreeNode *Root() const { return m_root; }
    uint32_t m_iterators = 0;

private:
    friend class CBTreeIterator;
    int Compare(const void *a, const void *b) const { return m_compare(a, b, m_user); }
    uint32_t Position(const BTreeNode *node, const void *key, bool *equal) const;
    bool InsertRec(BTreeNode *node, void *record, void **promoted, BTreeNode **newRight);
    bool DeleteRec(BTreeNode *node, const void *key);
    void Repair(BTreeNode *node, uint32_t j);
    void FreeNode(BTreeNode *node);
    void *AllocRecord();
    void FreeRecord(void *record);

    BTreeNode *m_root = nullptr;
    BTreeCompareProc m_compare = nullptr;
    void *m_user = nullptr;
    uint32_t m_recordSize = 0;
    void *m_spareFree = nullptr;    // free records, linked through their first word
    void *m_spareBlocks = nullptr;  // record blocks, linked through their first word
};

// Walks a tree from its largest record toward smaller ones. The tree may not
// change while an iterator is attached.
class CBTreeIterator {
public:
    CBTreeIterator() = default;
    ~CBTreeIterator() { Detach(); }
    void AttachBackward(CBTree *tree);
    void Detach();
    void *Next();

private:
    void Descend(BTreeNode *node);
    struct Step {
        BTreeNode *node;
        uint32_t pos;
    };
    CBTree *m_tree = nullptr;
    bool m_forward = false;
    Step m_stack[32];
    uint32_t m_depth = 0;
};
