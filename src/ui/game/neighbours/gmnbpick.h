// Stand-in, until the agent view shows it, of the ground-click marker the
// walker asks for; recorded with NbRecord.
#pragma once
#include <cstdint>

#include "engine/agent/agmove.h"

void AvShowGroundClick(const AgentPoint &point);
