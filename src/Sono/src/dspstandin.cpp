/*
 * Backs the memory functions with calloc and free.
 */
#include "Sono/src/dspstandin.h"

#include <cstdlib>

void *SonoMemAlloc(size_t size, const char *, int, uint32_t) {
    // A zero size still asks for one byte, so null means failure.
    return std::calloc(1, size ? size : 1);
}

void SonoMemFree(void *block, const char *, int, uint32_t) {
    std::free(block);
}
