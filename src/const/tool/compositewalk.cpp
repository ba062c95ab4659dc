/*
 * Walks a bounded image in one pass: a count byte, 11 by 20 strings for each counted item, then
 * words whose low 11 bits announce elements. Procedures run as items are read, so a result of 0
 * can follow calls already made. The walk is a copy, and the caller's cursor stays put.
 */
#include "const/tool/compositewalk.h"

namespace {
uint32_t ReadU16(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

uint32_t CompositeDataWalk(CompositeWalk walk) {
    if (!walk.cursor || !walk.size || !walk.readElement)
        return 0;
    const uint8_t *end = walk.cursor + walk.size;
    uint32_t count = *walk.cursor++;
    if (walk.onCount)
        walk.onCount(count, walk.context, walk.argument);

    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = 0; j < COMPOSITE_STRING_GROUPS; ++j) {
            for (uint32_t k = 0; k < COMPOSITE_STRING_ENTRIES; ++k) {
                if (end - walk.cursor < 2)
                    return 0;
                uint32_t length = ReadU16(walk.cursor);
                // The whole string must fit before its procedure sees it.
                if (uint64_t(end - walk.cursor) < 2 + 2 * uint64_t(length))
                    return 0;
                const uint8_t *chars = walk.cursor + 2;
                walk.cursor = chars + 2 * length;
                if (walk.onString)
                    walk.onString(i, j, k, length, chars, walk.context, walk.argument);
            }
        }
    }

    // One to three left-over bytes are ignored.
    while (end - walk.cursor >= 4) {
        uint32_t word = ReadU32(walk.cursor);
        walk.cursor += 4;
        if (walk.onWord)
            walk.onWord(word, walk.context, walk.argument);
        // Clearing the lowest set bit each round gives ascending order: 5 yields bit 1, then bit
        // 4.
        for (uint32_t mask = word & COMPOSITE_GROUP_MASK; mask; mask &= mask - 1) {
            uint32_t bit = mask & (~mask + 1);
            const uint8_t *before = walk.cursor;
            const void *element = walk.readElement(&walk, end);
            // A reader that leaves the data's bounds is as corrupt as a short file.
            if (!element || walk.cursor < before || walk.cursor > end)
                return 0;
            if (walk.onElement)
                walk.onElement(element, bit, walk.context, walk.argument);
        }
    }
    return 1;
}
