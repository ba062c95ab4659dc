// Stand-ins of the agent view, composite appearance and game client values
// (recorded; see msnbrecord.h).
#pragma once
#include <cstdint>
#include <vector>

void AgentViewSetValue(uint32_t value);
void GcApiSetFloatValue(uint32_t bits);
// Composite parts: appends the model files of the given composites, or of
// every default part.
void CompositeGetFiles(uint32_t count, const uint32_t *composites, std::vector<uint32_t> *files);
void CompositeGetDefaultFiles(std::vector<uint32_t> *files);

// Test controls.
void MsnNbSetDefaultFiles(std::vector<uint32_t> files);
void MsnNbViewReset();
