// Stand-ins of the agent view and composite appearance (recorded; see
// msnbrecord.h).
#pragma once
#include <cstdint>
#include <vector>

void AgentViewSetValue(uint32_t value);
// Composite parts: appends the model files of the given composites, or of
// every default part.
void CompositeGetFiles(uint32_t count, const uint32_t *composites, std::vector<uint32_t> *files);
void CompositeGetDefaultFiles(std::vector<uint32_t> *files);

// Test controls.
void MsnNbSetDefaultFiles(std::vector<uint32_t> files);
void MsnNbViewReset();

// Gadget views (recorded).
void AvGadgetCreate(uint32_t agent, uint32_t kind);
void AvGadgetDestroy(uint32_t agent);
void AvGadgetActivate(uint32_t agent);
void AvGadgetSetTeamColor(uint32_t agent, uint32_t color);
void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken);
void AvGadgetSetOn(uint32_t agent, uint32_t flags);
void AvGadgetSetOff(uint32_t agent, uint32_t flags);
void AvGadgetSetFlag20(uint32_t agent, uint32_t bit);
// Composite: paints a guild emblem into a texture (recorded).
void CpsApplyGuildEmblem(void *texture, uint32_t zero, const uint32_t *emblem, uint32_t color);
