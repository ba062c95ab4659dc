// The crafting element cache: for every crafting material (element), how
// many units the player carries and in which stacks, smallest stack first.
// One table exists while a crafter page does; the page keeps it current as
// items come and go. UI thread only.
#pragma once
#include <cstdint>

#include "const/constitem.h"

// Element id of an item that is no material.
inline constexpr uint32_t VN_ELEMENT_NONE = ITEM_ELEMENTS;
// Data type of the material items the cache counts.
inline constexpr uint32_t VN_ELEMENT_ITEM_TYPE = 11;
// The most items the table is filled from (carried bags and equipment).
inline constexpr uint32_t VN_ELEMENT_FILL_MAX = 54;
// Cursor of VnElementCacheNextItem: 0 starts at the smallest stack, -1 is
// the end.
inline constexpr int32_t VN_ELEMENT_CURSOR_START = 0;
inline constexpr int32_t VN_ELEMENT_CURSOR_END = -1;

// Creates the table and fills it from the player's carried bags and
// equipment; a second creation is a programming error.
void VnElementCacheCreate();
void VnElementCacheDestroy();
bool VnElementCacheExists();
// Units of an element carried; 0 for an element id of 41 or more.
uint32_t VnElementCacheGetTotal(uint32_t element);
// The element's next stack in ascending quantity (the earlier of equal
// ones first); 0 at the end.
uint32_t VnElementCacheNextItem(uint32_t element, int32_t *cursor);
// 1 when the item is a countable material and was added, else 0.
uint32_t VnElementCacheAddItem(uint32_t itemId);
// 1 when the item's count changed (its quantity, or whether and where it
// counts), else 0.
uint32_t VnElementCacheUpdateItem(uint32_t itemId);
// 1 when the item was counted and is no longer, else 0.
uint32_t VnElementCacheRemoveItem(uint32_t itemId);

// The element an item counts under: its element for a known material item
// with its details, else VN_ELEMENT_NONE. A material whose element lies
// outside the table is logged and not counted.
uint32_t VnElementOfItem(uint32_t itemId);
