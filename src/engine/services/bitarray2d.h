// A chain of bit arrays, one per level, kept the same size: a level is a
// word array and a link to the next level; the chain is its first level.
#pragma once
#include "base/rtl/rtlarray.h"

#include <cstdint>

struct BitArray2d {
    TArray<uint32_t> words{64};
    BitArray2d *next = nullptr;
};

// Walks the levels: a null cursor starts at the first one. Null past the last.
TArray<uint32_t> *BitArray2dNext(BitArray2d *chain, BitArray2d **cursor);
// The words of the level-th level after the first.
TArray<uint32_t> *BitArray2dGetLevel(BitArray2d *chain, uint32_t level);
// Makes sure count levels follow the first; new levels are zeroed and as
// long as the first.
void BitArray2dEnsureLevels(BitArray2d *chain, uint32_t count);
// Every level shorter than wordIndex + 1 words grows to that, the new words zero.
void BitArray2dGrow(BitArray2d *chain, uint32_t wordIndex);
// Frees the levels after the first and empties the first.
void BitArray2dFree(BitArray2d *chain);
