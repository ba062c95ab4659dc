// Stand-ins for what attached and effect models call of parts not built yet:
// ghosts (free effect models) and the item view's drop. Each records its
// call; the ghosts are distinct non-null pointers never dereferenced.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HModel);
struct AvGhost;

AvGhost *GhostCreateFromModel(HModel model, uint32_t sequenceId, float duration, const float position[3],
                              uint32_t flags);
AvGhost *GhostCreateOnAgent(HModel model, uint32_t sequenceId, float duration, uint32_t agentId, uint32_t flags);
void GhostAttachToAgent(AvGhost *ghost, uint32_t agentId);
void GhostSetBeamTarget(AvGhost *ghost, uint32_t agentId);
void GhostSetFaceTarget(AvGhost *ghost, uint32_t agentId);
void GhostSetTeamColor(AvGhost *ghost, uint32_t teamColour);
void GhostSetScale(AvGhost *ghost, float scale);
void GhostDestroy(AvGhost *ghost);
void GhostDestroyAfter(AvGhost *ghost, float delay);
void GhostSetSequence(AvGhost *ghost, uint32_t sequenceId);
// A water effect (ghost flag 0x8) attached to an agent is found by the agent
// until it is destroyed.
AvGhost *GhostFindWaterEffect(uint32_t agentId);

// The item view of the agent starts its drop.
void ItemStartDrop(uint32_t itemAgentId, bool withEffect);

std::vector<std::string> AvNbAttachRecords();
void AvNbAttachReset();
