// Stand-ins for what a character's triggers and queue call of parts not
// built yet: the item view's pick-up. Each records its call, so tests can check what the view asks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "engine/map/mapapi.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HSound);

// The picker's pick-up animation reached its moment: the items it picks up
// are taken.
void ItemPickUpDone(uint32_t picker);

std::vector<std::string> AvNbQueueRecords();
void AvNbQueueReset();
