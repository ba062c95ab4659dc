// Temporary: the update pass that settles a chunk before a query reads its
// drawn boxes. Weak, so that the real one wins; until it lands the queries
// read whatever state the chunk holds.
#include "engine/map/terrain/trnint.h"

__attribute__((weak)) void TrnUpdateSettleChunk(CTerrain *, TrnChunk *, uint32_t) {}
