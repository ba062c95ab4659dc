#include "agentview/neighbours/avnblook.h"

#include <cstdio>

namespace {
std::vector<std::string> s_records;
uint32_t s_weaponType = 0;
}  // namespace

// Weapon sub-type to impact class.
uint32_t AvWeaponImpactClass(uint32_t weaponType) {
    switch (weaponType) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7:
    case 13: return 10;
    case 8: return 14;
    case 11: return 11;
    default: return 3;
    }
}

uint32_t ItemCliGetWeaponType(uint32_t) {
    return s_weaponType;
}

std::vector<std::string> AvNbLookRecords() {
    return s_records;
}

void AvNbLookReset() {
    s_records.clear();
    s_weaponType = 0;
}

void AvNbLookSetWeaponType(uint32_t type) {
    s_weaponType = type;
}
