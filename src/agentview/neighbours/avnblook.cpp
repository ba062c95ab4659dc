/*
 * Answers each weapon-type query with one shared value, whatever the item, until a test changes it
 * or reset restores 0.
 */
#include "agentview/neighbours/avnblook.h"

#include <cstdio>

namespace {
std::vector<std::string> s_records;
uint32_t s_weaponType = 0;
}  // namespace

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
