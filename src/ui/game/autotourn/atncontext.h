// Per game-screen context of the automated tournament window: the instance
// last shown for each tournament. Ids come from the server, so instances
// are kept by id in a map rather than in an array indexed by id.
#pragma once
#include <cstdint>

void AtnContextCreate();
void AtnContextDestroy();
void AtnContextReset();
bool AtnContextExists();
// 0 when none is remembered.
uint32_t AtnContextGetInstance(uint32_t tournamentId);
void AtnContextSetInstance(uint32_t tournamentId, uint32_t instance);
uint32_t AtnContextCount();
// The value list of the parties view mode preference: pairs {value, shown}.
void AtnPrefViewModeValues(const uint32_t **outPairs, uint32_t *outCount);
