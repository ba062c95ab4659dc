// Stand-ins for the agent view calls the character client makes whose real
// entries are not built yet (the player's target, observing, mannequins and
// the gadget views' counterparts). Each records its call as one line
// ("AvMannequinClear 2") so tests can check what the character client asked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/agent/agmove.h"

void AvSetControlledAgent(uint32_t agent);
void AvGadgetPlayAt(uint32_t agent, const AgentPoint &position, float x, uint32_t a, uint32_t b);
void AvGadgetPair(uint32_t agent, uint32_t a, uint32_t b);
void AvMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t *words,
                    const uint32_t *halves, const uint32_t *bytes);
void AvMannequinClear(uint32_t index);
void AvMannequinPlace(uint32_t index, const uint32_t position[3], uint32_t a, uint32_t b);

// Observing and the player's target.
void AvObserveMarker(uint32_t marker);
uint32_t AvSelectGetManualTarget();
void AvSelectSetManualTarget(uint32_t agent);

// Test controls.
std::vector<std::string> CharNbRecords();
// Lines that start with prefix.
std::vector<std::string> CharNbRecords(const std::string &prefix);
void CharNbReset();
// Forgets the recorded lines only (settings stay).
void CharNbClearRecords();
// Appends one record line (used by every stand-in of this folder).
void CharNbRecord(const std::string &line);
