// The character client's per-agent components (attributes, professions and
// the others kept beside the character objects), removed together.
#pragma once
#include <cstdint>

struct CharCliContext;

// Server message 249: the agent's records in every component.
void CharCliComponentsRemoveAgent(uint32_t agent);
// Empties every component (context reset and end).
void CharCliComponentsReset(CharCliContext *context);
