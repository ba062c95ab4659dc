// Walks the byte image of the composite appearance data file and hands each
// item to the caller's procedures. It knows nothing of what the items mean
// and keeps no state; a false result means the data is corrupt.
#pragma once
#include <cstdint>

struct CompositeWalk;

// Reads one element at the cursor and moves the cursor past it; null when
// the data ends too early.
using CompositeElementReadProc = const void *(*)(CompositeWalk *walk, const uint8_t *end);
using CompositeCountProc = void (*)(uint32_t count, uint32_t context, uint32_t argument);
using CompositeWordProc = void (*)(uint32_t word, uint32_t context, uint32_t argument);
using CompositeElementProc = void (*)(const void *element, uint32_t bit, uint32_t context, uint32_t argument);
using CompositeStringProc = void (*)(uint32_t first, uint32_t second, uint32_t third, uint32_t length,
                                     const uint8_t *chars, uint32_t context, uint32_t argument);

struct CompositeWalk {
    const uint8_t *cursor;
    uint32_t size;
    CompositeElementReadProc readElement;  // required
    CompositeCountProc onCount;            // the rest optional
    CompositeWordProc onWord;
    CompositeElementProc onElement;
    CompositeStringProc onString;
    uint32_t context;
    uint32_t argument;
};

inline constexpr uint32_t COMPOSITE_STRING_GROUPS = 11;
inline constexpr uint32_t COMPOSITE_STRING_ENTRIES = 20;
inline constexpr uint32_t COMPOSITE_GROUP_MASK = 0x7FF;

// 1 when the data was walked to its end, 0 when it ended inside an item.
// The characters of a string are little-endian 16-bit units, unaligned.
uint32_t CompositeDataWalk(CompositeWalk walk);
