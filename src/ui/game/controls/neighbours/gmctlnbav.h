// Stand-in for the agent view's combo-state read, not built yet: the skill
// image's requirement overlay asks for a target's combo state.
#pragma once
#include <cstdint>

// Combo state 0..3 of a character (0 = none).
uint32_t AvCharGetComboState(uint32_t agentId);
// Tests script the states the stand-in answers.
void GmCtlNbSetComboState(uint32_t agentId, uint32_t state);
void GmCtlNbResetComboStates();
