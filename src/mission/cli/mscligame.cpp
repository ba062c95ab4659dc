#include "mission/cli/msclitables.h"

void MissionCliGameOnMsg(uint32_t, const void *) {}
