// Stand-in for the login client's account data calls that the preferences
// make (GcApiSetAuthData, GcApiGetAccountTerritory): their tests switch the
// answers through NbGetSettings.
#pragma once
#include <cstdint>

#include "main/neighbours/nbrecord.h"

bool NbGcSetAuthData(uint32_t bytes, const void *data);
uint32_t NbGcGetAccountTerritory();
