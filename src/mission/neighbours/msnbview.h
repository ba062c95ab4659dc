// Stand-ins of the agent view (recorded; see msnbrecord.h).
#pragma once
#include <cstdint>

void AgentViewSetValue(uint32_t value);

