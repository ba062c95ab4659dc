#include "download/neighbours/dlnbexpand.h"

bool MapBloatFile(uint32_t, uint32_t, const void *) { return true; }

bool MdlBloat(uint32_t, uint32_t, const void *, uint32_t *state) {
    if (state)
        *state = 0;
    return true;
}

bool TerrainTexBloat(uint32_t, const void *, TArray<uint8_t> *) { return true; }
