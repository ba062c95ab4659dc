// The start-up sort of pointer tables over constant records (attributes by
// profession, store records by category). Its exact order among equal keys
// is what the lists built on it show, so it is kept as it is rather than
// replaced by a library sort.
#pragma once
#include <cstdint>

using ConstSortKeyProc = int64_t (*)(const void *record);

void ConstSortPointers(const void **table, uint32_t count, ConstSortKeyProc key);
