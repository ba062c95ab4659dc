// Stand-ins for what a character's appearance and held items call of parts
// not built yet: weapon impact classes and the item client's weapon
// sub-type. Each records its call, so tests can check what the view asks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HModel);
class CCharView;

uint32_t ItemCliGetWeaponType(uint32_t itemId);

std::vector<std::string> AvNbLookRecords();
void AvNbLookReset();
// The weapon sub-type every item answers (0 at reset).
void AvNbLookSetWeaponType(uint32_t type);
