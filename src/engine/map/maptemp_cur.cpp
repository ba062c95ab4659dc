// Temporary link stand-ins of the visibility functions the current map and
// the client call, until their file lands.
#include "engine/map/mapint.h"

void MapVisInit() {}
void MapVisShutdown() {}
void MapVisReset() {}
void MapVisDebugFree() {}
