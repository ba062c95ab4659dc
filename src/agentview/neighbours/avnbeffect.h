// Stand-ins for what the character effect queue calls of parts not built
// yet: the character client's held
// items. Each records its call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HSound);
class CCharView;

// The character client's held items.
uint32_t CharCliAgentGetHeldItem(uint32_t agentId, uint32_t hand);

std::vector<std::string> AvNbEffectRecords();
void AvNbEffectReset();
// Test setting: the held items the character client reports.
void AvNbEffectSetHeldItem(uint32_t hand, uint32_t itemId);
