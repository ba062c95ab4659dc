// Stand-ins, recorded with NbRecord, for the reads the status frames and
// agent dolls make of services not built yet: an agent's team colour index
// in the agent view and the gold that can be taken from storage.
#pragma once
#include <cstdint>

// Team colour index 0..7 of a character, 8 for none (the default).
uint32_t AvCharGetColorIndex(uint32_t agentId);
// Gold that can be withdrawn from storage now (0 by default).
uint32_t GmGoldGetWithdrawMax();

// Tests script the answers.
void GmNbStatusSetColorIndex(uint32_t agentId, uint32_t index);
void GmNbStatusSetWithdrawMax(uint32_t gold);
void GmNbStatusReset();
