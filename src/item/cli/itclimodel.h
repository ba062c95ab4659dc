// The item client's answer to the creation page about an item's model.
#pragma once
#include <cstdint>

// The model type of an item: the second type byte the server sends with its
// type (head pieces 6 and 9 take no dye); 0 for an item the client does not
// know.
uint32_t ItemCliItemGetModelType(uint32_t itemId);
