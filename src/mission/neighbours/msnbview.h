// Stand-ins of the agent view (recorded; see msnbrecord.h).
#pragma once
#include <cstdint>

// Gadget views (recorded).
void AvGadgetCreate(uint32_t agent, uint32_t kind);
void AvGadgetDestroy(uint32_t agent);
void AvGadgetActivate(uint32_t agent);
void AvGadgetSetTeamColor(uint32_t agent, uint32_t color);
void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken);
void AvGadgetSetOn(uint32_t agent, uint32_t flags);
void AvGadgetSetOff(uint32_t agent, uint32_t flags);
void AvGadgetSetFlag20(uint32_t agent, uint32_t bit);
