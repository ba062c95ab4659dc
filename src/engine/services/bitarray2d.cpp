/*
 * Adds zeroed levels to a linked chain and lengthens short ones, so that one word index can serve
 * them all. The added levels are heap objects that live until BitArray2dFree, which empties the
 * first level but does not delete it.
 */
#include "engine/services/bitarray2d.h"

#include "base/os/exe/errdump/ederror.h"

#include <cstring>

static void ZeroFill(TArray<uint32_t> *words, uint32_t count) {
    uint32_t old = words->Count();
    if (old >= count)
        return;
    words->SetCount(count);
    // Only words past the old count are cleared, so growing from 8 to 10 clears two and keeps the
    // rest.
    std::memset(words->Ptr() + old, 0, size_t(count - old) * sizeof(uint32_t));
}

// The cursor is null again after the last level, so one more call starts over.
TArray<uint32_t> *BitArray2dNext(BitArray2d *chain, BitArray2d **cursor) {
    *cursor = *cursor ? (*cursor)->next : chain;
    return *cursor ? &(*cursor)->words : nullptr;
}

TArray<uint32_t> *BitArray2dGetLevel(BitArray2d *chain, uint32_t level) {
    BitArray2d *array = chain->next;
    for (uint32_t i = 0; i < level; ++i) {
        ASSERTMSG(array, "array");
        array = array->next;
    }
    ASSERTMSG(array, "array");
    return &array->words;
}

void BitArray2dEnsureLevels(BitArray2d *chain, uint32_t count) {
    BitArray2d *last = chain;
    for (uint32_t i = 0; i < count; ++i) {
        if (!last->next) {
            last->next = new BitArray2d;
            ZeroFill(&last->next->words, chain->words.Count());
        }
        last = last->next;
    }
}

void BitArray2dGrow(BitArray2d *chain, uint32_t wordIndex) {
    for (BitArray2d *level = chain; level; level = level->next)
        ZeroFill(&level->words, wordIndex + 1);
}

void BitArray2dFree(BitArray2d *chain) {
    BitArray2d *level = chain->next;
    while (level) {
        // The link must be read before its level is deleted.
        BitArray2d *next = level->next;
        delete level;
        level = next;
    }
    chain->next = nullptr;
    chain->words.Free();
}
