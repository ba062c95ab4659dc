// Helpers the composite class tree shares (cpsbase.cpp, cpsmonster.cpp,
// cpsplayer.cpp) and the agent-part combine that the entry points use.
#pragma once
#include "composite/cpsint.h"

#include <cstdint>

inline constexpr uint32_t COMPOSITE_AGENT_PARTS_MAX = 8;
inline constexpr uint32_t COMPOSITE_CHAR_FLAG_PARTS = 0x10;     // the character has composite geometry ids
inline constexpr uint32_t COMPOSITE_CHAR_FLAG_OUTPOST = 0x8000;  // creation flag 4 on outposts, model switch
inline constexpr uint32_t COMPOSITE_NPC_SWITCH_KEY = 0xD0997AE3;
inline constexpr uint32_t COMPOSITE_MODEL_LAYER = 1;
inline constexpr uint32_t COMPOSITE_PATH_CHARS = 4;

// The item client's record of an item; an item the item client does not
// know (ids come from the server) reads as zeros, logged.
ItemCliData CompositeReadItemData(uint32_t itemId);
// The archive path of a file id; false (empty path) for ids no archive holds.
bool CompositeBuildFilePath(uint32_t fileId, char16_t path[COMPOSITE_PATH_CHARS]);
// True when the default archive holds the model file (either stream).
bool CompositeModelFileExists(uint32_t fileId);
// The agent's composite geometry ids (at most eight); their count.
uint32_t CompositeGetAgentPartIds(uint32_t agentId, uint32_t ids[COMPOSITE_AGENT_PARTS_MAX]);
// CompositeSetAgentParts: combines the agent's geometry ids into the model
// when the character has any.
void CompositeCombineAgentParts(HModel model, uint32_t agentId);
