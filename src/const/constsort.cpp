/*
 * Sorts a pointer table in place by ascending key with a quicksort that keeps its pending ranges
 * on a small stack; equal keys may change their relative order.
 */
#include "const/constsort.h"

#include <utility>

namespace {
// Half open: hi is one past the last entry.
struct Range {
    uint32_t lo;
    uint32_t hi;
};
}  // namespace

void ConstSortPointers(const void **table, uint32_t count, ConstSortKeyProc key) {
    if (count < 2)
        return;
    // At most one range per halving of the shorter part is pushed.
    Range stack[64];
    uint32_t depth = 0;
    uint32_t lo = 0;
    uint32_t hi = count;
    for (;;) {
        // The middle entry becomes the pivot and waits at lo, outside both scans.
        std::swap(table[lo], table[lo + (hi - lo) / 2]);
        int64_t pivot = key(table[lo]);
        uint32_t i = lo;
        uint32_t j = hi;
        for (;;) {
            do
                ++i;
            while (i < hi && key(table[i]) <= pivot);
            do
                --j;
            while (j > lo && pivot <= key(table[j]));
            if (j < i)
                break;
            std::swap(table[i], table[j]);
        }
        // Puts the pivot in its final place. Entries between j and i equal it and need no more
        // sorting; if all keys are equal, both parts come out empty.
        std::swap(table[lo], table[j]);

        Range left{lo, j};
        Range right{i, hi};
        uint32_t leftCount = left.hi - left.lo;
        uint32_t rightCount = right.hi - right.lo;
        const Range *push = &left;
        const Range *next = &right;
        if (leftCount < rightCount)
            std::swap(push, next);
        if (push->hi - push->lo >= 2)
            stack[depth++] = *push;
        if (next->hi - next->lo >= 2) {
            lo = next->lo;
            hi = next->hi;
            continue;
        }
        if (!depth)
            return;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}
