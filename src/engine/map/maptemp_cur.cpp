// Temporary link stand-ins of the visibility and query functions the
// current map and the client call, until their files land.
#include "engine/map/mapint.h"

void MapVisInit() {}
void MapVisShutdown() {}
void MapVisReset() {}
void MapVisDebugFree() {}

bool MapIsLoaded() {
    return MapGetCurrent() != nullptr;
}

bool MapSightTest(const MathVec3 &, const MathVec3 &, uint32_t, float *, float) {
    return false;
}
