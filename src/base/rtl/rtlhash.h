// Intrusive hash table: one list of every element in insertion order plus an
// array of slot lists. Each element embeds a THashLink holding its stored hash;
// the element type also derives from its key class, which hashes and compares.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/rtl/rtllist.h"
#include "base/rtl/rtlstr.h"

inline constexpr uint32_t HASH_SLOTS_DEFAULT = 8;
inline constexpr uint32_t HASH_SLOT_LIMIT = 1024;

class THashLink {
public:
    THashLink() = default;
    THashLink(const THashLink &) = delete;
    THashLink &operator=(const THashLink &) = delete;

    bool IsLinked() const { return m_fullLink.IsLinked(); }
    // Removes the element from its table.
    void Unlink() {
        m_slotLink.Unlink();
        m_fullLink.Unlink();
    }

    uint32_t m_hash = 0;
    TLink m_fullLink;
    TLink m_slotLink;
};

struct THashTableBase {
    THashTableBase(size_t hashOffset, uint32_t slots);
    ~THashTableBase();
    THashTableBase(const THashTableBase &) = delete;
    THashTableBase &operator=(const THashTableBase &) = delete;

    TListBase m_fullList;
    size_t m_hashOffset;
    TListBase *m_slots = nullptr;
    uint32_t m_slotCount = 0;
    uint32_t m_slotMask = 0;
    uint32_t m_slotLimit = HASH_SLOT_LIMIT;
};

// Byte hash over a buffer; HashUnsigned hashes a key's four bytes, least
// significant first.
uint32_t HashBytes(const void *data, size_t bytes);
// The byte hash's 256-word table, shared with the dictionary coder's window hash.
extern const uint32_t g_hashTable[256];
uint32_t HashUnsigned(uint32_t key);
uint32_t HashKey8(uint64_t key);

void HashResize(THashTableBase *table, uint32_t count);
// Stores hash in node's link and links it at the tails (moving it when it
// was already in the table); doubles a slot count whose chain reached four.
void HashAdd(THashTableBase *table, void *node, uint32_t hash);
// First node of the slot chain that hash falls into, then the next ones.
void *HashSlotHead(const THashTableBase *table, uint32_t hash);
void *HashSlotNext(const THashTableBase *table, const void *node);
// Empties the slot lists, frees the slot array, detaches every node.
void HashDestroy(THashTableBase *table);

// Key kinds. Each has GetHash() and Equals(other key).
struct THashKeyVal {
    uint32_t m_value = 0;
    uint32_t GetHash() const { return HashUnsigned(m_value); }
    bool Equals(const THashKeyVal &other) const { return m_value == other.m_value; }
};

// A 32-bit id that is its own hash.
struct THashKeyId {
    uint32_t m_id = 0;
    uint32_t GetHash() const { return m_id; }
    bool Equals(const THashKeyId &other) const { return m_id == other.m_id; }
};

struct THashKey8 {
    uint64_t m_value = 0;
    uint32_t GetHash() const { return HashKey8(m_value); }
    bool Equals(const THashKey8 &other) const { return m_value == other.m_value; }
};

// String keys point at text the element owns.
struct THashKeyStrI {
    const char16_t *m_str = nullptr;
    uint32_t GetHash() const { return StrHashI(m_str); }
    bool Equals(const THashKeyStrI &other) const { return !StrCmpI(m_str, other.m_str); }
};

struct THashKeyStr {
    const char16_t *m_str = nullptr;
    uint32_t GetHash() const { return StrHash(m_str); }
    bool Equals(const THashKeyStr &other) const { return !StrCmp(m_str, other.m_str); }
};

struct THashKeyStrA {
    const char *m_str = nullptr;
    uint32_t GetHash() const { return StrHashA(m_str); }
    bool Equals(const THashKeyStrA &other) const { return !StrCmpA(m_str, other.m_str); }
};

// T derives from Key and embeds a THashLink at hashOffset.
template <class T, class Key>
class THashTable : public THashTableBase {
public:
    explicit THashTable(size_t hashOffset, uint32_t slots = HASH_SLOTS_DEFAULT) : THashTableBase(hashOffset, slots) {}

    void Add(T *node) { HashAdd(this, node, static_cast<const Key &>(*node).GetHash()); }
    void Add(T *node, uint32_t hash) { HashAdd(this, node, hash); }
    T *Find(const Key &key) const {
        uint32_t hash = key.GetHash();
        for (void *n = HashSlotHead(this, hash); n; n = HashSlotNext(this, n)) {
            T *node = static_cast<T *>(n);
            if (LinkOf(node)->m_hash == hash && static_cast<const Key &>(*node).Equals(key))
                return node;
        }
        return nullptr;
    }
    void Remove(T *node) { LinkOf(node)->Unlink(); }
    void Resize(uint32_t count) { HashResize(this, count); }
    uint32_t SlotCount() const { return m_slotCount; }
    // Iteration in insertion order.
    T *Head() const { return static_cast<T *>(ListHead(&m_fullList)); }
    T *Next(const T *node) const { return static_cast<T *>(ListNextNode(&m_fullList, node)); }

private:
    THashLink *LinkOf(const T *node) const {
        return reinterpret_cast<THashLink *>(reinterpret_cast<uintptr_t>(node) + m_hashOffset);
    }
};
