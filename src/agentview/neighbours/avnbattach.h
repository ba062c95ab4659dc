// Stand-ins for what attached and effect models call of parts not built yet:
// the item view's drop. Each records its call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The item view of the agent starts its drop.
void ItemStartDrop(uint32_t itemAgentId, bool withEffect);

std::vector<std::string> AvNbAttachRecords();
void AvNbAttachReset();
