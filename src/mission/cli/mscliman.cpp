#include "mission/cli/mscliman.h"

#include "mission/cli/msclitables.h"

void MissionCliManifestOnMsg(uint32_t, const void *) {}
