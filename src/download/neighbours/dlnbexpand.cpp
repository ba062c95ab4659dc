/*
 * Both functions ignore their arguments and report success at once, whatever they are given.
 */
#include "download/neighbours/dlnbexpand.h"

bool MapBloatFile(uint32_t, uint32_t, const void *) { return true; }

bool TerrainTexBloat(uint32_t, const void *, TArray<uint8_t> *) { return true; }
