// Stand-ins for the agent view's item views until the agent view is built.
// Each records its call as one line ("AvItemCreate 5 9") so tests can check
// what the item client asked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void AvItemCreate(uint32_t agent, uint32_t itemId);
void AvItemRemove(uint32_t agent);
void AvItemSetAssignee(uint32_t agent, uint32_t assignee);
// To the receiving agent's character view, else the item view is removed.
void AvItemHandOver(uint32_t itemAgent, uint32_t agent);
// Queues the pair with the receiving agent's character or gadget view.
void AvItemGive(uint32_t itemAgent, uint32_t receivingAgent);
// Re-reads the item's appearance into the agent's item view.
void AvItemRefresh(uint32_t agent);

std::vector<std::string> ItemNbViewRecords();
void ItemNbViewReset();
