// Open-addressing hash map from integer keys to u32 values for the reducer's
// edge and face tables: no node allocations, and erasure by backward shift
// keeps probe runs short without tombstones. Keys sit beside their values so
// that a probe touches one line. One key value is reserved as the empty
// marker and is never stored.
#pragma once
#include <bit>
#include <cstdint>
#include <vector>

template <class Key>
class CMeshMap {
public:
    static constexpr Key EMPTY = ~Key(0);

    explicit CMeshMap(uint32_t expected = 16) { Rehash(Capacity(expected)); }

    void Reserve(uint32_t expected) {
        if (Capacity(expected) > m_mask + 1)
            Rehash(Capacity(expected));
    }
    // The value of key, or null.
    uint32_t *Find(Key key) {
        for (uint32_t i = Slot(key);; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key)
                return &m_slots[i].value;
            if (m_slots[i].key == EMPTY)
                return nullptr;
        }
    }
    // Inserts key with value unless present; the stored value either way.
    uint32_t *Insert(Key key, uint32_t value, bool *inserted = nullptr) {
        if (2 * (m_count + 1) > m_mask + 1)
            Rehash(2 * (m_mask + 1));
        uint32_t i = Slot(key);
        for (; m_slots[i].key != EMPTY; i = (i + 1) & m_mask)
            if (m_slots[i].key == key) {
                if (inserted)
                    *inserted = false;
                return &m_slots[i].value;
            }
        m_slots[i] = {key, value};
        ++m_count;
        if (inserted)
            *inserted = true;
        return &m_slots[i].value;
    }
    void Erase(Key key) {
        uint32_t i = Slot(key);
        for (; m_slots[i].key != key; i = (i + 1) & m_mask)
            if (m_slots[i].key == EMPTY)
                return;
        // Shift later members of the run back so that no probe stops early.
        for (uint32_t j = (i + 1) & m_mask; m_slots[j].key != EMPTY; j = (j + 1) & m_mask) {
            const uint32_t home = Slot(m_slots[j].key);
            if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i].key = EMPTY;
        --m_count;
    }

private:
    static uint32_t Capacity(uint32_t expected) {
        uint32_t c = 16;
        while (c < 2 * expected)
            c *= 2;
        return c;
    }
    uint32_t Slot(Key key) const {
        // The top bits of the product mix every bit of the key.
        return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    void Rehash(uint32_t capacity) {
        std::vector<Entry> slots(capacity, Entry{EMPTY, 0});
        slots.swap(m_slots);
        m_mask = capacity - 1;
        m_shift = uint32_t(64 - std::countr_zero(capacity));
        m_count = 0;
        for (const Entry &e : slots)
            if (e.key != EMPTY)
                Insert(e.key, e.value);
    }

    struct Entry {
        Key key;
        uint32_t value;
    };
    std::vector<Entry> m_slots;
    uint32_t m_mask = 0;
    uint32_t m_shift = 64;
    uint32_t m_count = 0;
};
