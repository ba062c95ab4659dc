// Item assignment: the server names an assignee for an item and how long the
// assignment lasts; the item view shows the assignee until an item timer
// ends it on the agent clock. Items on the map are agents of definition 4.
#pragma once
#include <cstdint>

inline constexpr uint32_t ITEM_AGENT_DEF = 4;

// Message 312; seconds are the field's bits read as a float. Unknown or
// low-detail items and durations outside 0..4194 s are refused with a log line.
bool ItemCliAssign(uint32_t itemId, uint32_t assignee, uint32_t secondsBits);
// Ends an item's assignment; nothing when it is not assigned.
void ItemCliUnassign(uint32_t itemId);
bool ItemCliOnHandOver(uint32_t itemId, uint32_t agent);  // 349
void ItemCliOnGive(uint32_t itemAgent, uint32_t receivingAgent);  // 364

// The assignee of an assigned item's timer; false when it has none.
bool ItemCliGetAssignee(uint32_t itemId, uint32_t *assignee);
uint32_t ItemCliItemGetAgent(uint32_t itemId);

// Called when the item context is made and destroyed.
void ItemCliAgentsInstall();
void ItemCliAgentsFree();
