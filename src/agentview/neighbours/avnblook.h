// Stand-ins for what a character's appearance and held items call of parts
// not built yet: attached models, the map-type player model, weapon impact
// classes, weapon streaks, and the item client's weapon sub-type. Each
// records its call, so tests can check what the view asks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HModel);
class CCharView;

// Links a model file (archive file id) to the character's model.
void CharViewAttachModel(CCharView *view, uint32_t linkType, uint32_t key, uint32_t fileId, float scale,
                         uint32_t flags);
// The fixed player model of some mission maps (link type 2).
void CharViewAttachPlayerModel(CCharView *view);
uint32_t AvWeaponImpactClass(uint32_t weaponType);
uint32_t ItemCliGetWeaponType(uint32_t itemId);
void StreakCreate(HModel model, uint32_t streakClass, float seconds);

std::vector<std::string> AvNbLookRecords();
void AvNbLookReset();
// The weapon sub-type every item answers (0 at reset).
void AvNbLookSetWeaponType(uint32_t type);
