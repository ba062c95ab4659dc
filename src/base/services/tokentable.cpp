/*
 * Builds an open-addressed hash table once from token pairs, then answers prefix and whole-text
 * lookups through one shared probe loop. TokenTableInit must run first, since the probe relies on
 * its hash length, power-of-two slot count and mask. The two lookups differ in the comparison they
 * pass in.
 */
#include "base/services/tokentable.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"

namespace {
uint32_t BoundedLen(const char16_t *text, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

// Hashes at most m_hashLength characters; a shorter text hashes what it has.
uint32_t HashPrefix(const CTokenTable *table, const char16_t *text) {
    return StrHashI(text, table->m_hashLength);
}

template <class Match>
bool Probe(const CTokenTable *table, const char16_t *text, Match match, int32_t *out) {
    uint32_t hash = HashPrefix(table, text);
    uint32_t index = hash & table->mask;
    for (uint32_t tries = 0; tries <= table->mask; ++tries) {
        const TokenSlot &slot = table->slots[index];
        // Tokens are not removed, so an empty slot proves that the chain has ended.
        if (!slot.token)
            break;
        if (slot.hash == hash && match(slot)) {
            *out = slot.value;
            return true;
        }
        index = (index + 1) & table->mask;
    }
    *out = -1;
    return false;
}
}  // namespace

void TokenTableInit(CTokenTable *table, uint32_t count, const TokenPair *pairs) {
    ASSERT(count);
    uint32_t shortest = 0xFFFFFFFF;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t len = StrLen(pairs[i].token);
        if (len < shortest)
            shortest = len;
    }
    // Hashing no more than the shortest token lets a longer text find its prefix: with "go" and
    // "gold", two characters are hashed, so "golden" hashes like "gold".
    table->m_hashLength = shortest;
    ASSERT(table->m_hashLength);
    uint32_t slotCount = 1;
    // At least twice as many slots as tokens keeps empty slots to stop a failed probe; 5 tokens
    // give 16 slots.
    while (slotCount < 2 * count)
        slotCount <<= 1;
    table->slots.SetCountExact(slotCount);
    for (uint32_t i = 0; i < slotCount; ++i)
        table->slots[i] = TokenSlot{};
    table->mask = slotCount - 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t hash = HashPrefix(table, pairs[i].token);
        uint32_t index = hash & table->mask;
        while (table->slots[index].token)
            index = (index + 1) & table->mask;
        table->slots[index] = TokenSlot{pairs[i].token, pairs[i].value, hash, StrLen(pairs[i].token)};
    }
}

bool TokenTableMatchPrefix(const CTokenTable *table, const char16_t **cursor, int32_t *out) {
    const char16_t *text = *cursor;
    uint32_t matched = 0;
    bool found = Probe(
        table, text,
        [&](const TokenSlot &slot) {
            // The text may be shorter than the token: compare only what it has.
            if (BoundedLen(text, slot.length) < slot.length || StrCmpI(slot.token, text, slot.length))
                return false;
            matched = slot.length;
            return true;
        },
        out);
    // Without a match the cursor stays where it was and out holds -1.
    if (found)
        *cursor = text + matched;
    return found;
}

bool TokenTableFind(const CTokenTable *table, const char16_t *text, int32_t *out) {
    return Probe(
        table, text, [&](const TokenSlot &slot) { return !StrCmpI(slot.token, text); }, out);
}
