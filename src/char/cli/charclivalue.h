// Agent values: what the server says of a character between its creation and
// its removal (health, energy and the third pool, looks, levels, reactions).
// Each value reaches the agent's three regenerating pools, its character
// object, a few words kept here, and then the agent view's reaction. The
// smaller messages that only pass a visual change on (mannequins, point
// effects, attached files) and the positional sounds live here too.
//
// Server data the view or the pools would assert on is refused with a log
// line instead: agent 0, a pool range of 0, a float that is not finite, a
// fraction above 1, a source of 5 or more for the override types, file id 0,
// more than five mannequin items, an agent the agent layer does not know.
#pragma once
#include <cstdint>

#include "char/cli/charclictx.h"

class CCharCliChar;

inline constexpr uint32_t CHAR_POOLS = 3;
// Types above this reach only the pools and the character object.
inline constexpr uint32_t CHAR_VALUE_VIEW_LAST = 66;
inline constexpr uint32_t CHAR_MANNEQUIN_ITEMS = 5;
inline constexpr uint32_t CHAR_OVERRIDE_ENTRIES = 5;
inline constexpr uint32_t UI_MSG_AGENT_VALUE48 = 0x10000025;

// The pool record of an agent, grown to cover it (new records hold new
// pools); null for an id beyond the agent layer's range.
CharCliAgentPool *CharCliPoolGrow(uint32_t agent);
// Pool 0-2 of an agent; null when the agent has no record yet.
const CharPool *CharCliPoolGet(uint32_t agent, uint32_t which);
// Server messages 241 and 242: the status bits; dead empties the pools.
void CharCliPoolSetFlags(uint32_t agent, uint32_t flags);

uint32_t CharCliLastValue64Agent();
// Turns the character toward another agent at the full turn rate; nothing
// for an unknown target, a character that must not turn or one standing on
// the target's spot.
void CharCliCharTurnToward(CCharCliChar *c, uint32_t target);

// Server messages.
void CharCliAgentValue(uint32_t type, uint32_t agent, uint32_t source, uint32_t value);   // 160, 161
void CharCliAgentFloatValue(uint32_t type, uint32_t agent, uint32_t source, float x);     // 163, 164
void CharCliAgentSetPoolRates(uint32_t agent, float a, float b);                          // 158
void CharCliAgentFloatPair(uint32_t agent, float a, float b);                             // 54
void CharCliAgentValue72(uint32_t agent, uint32_t value);                                 // 72
void CharCliAgentValue92(uint32_t agentA, uint32_t agentB, uint32_t value);               // 92
void CharCliPointEffect(const AgentPoint &position, uint32_t agent, uint32_t value, uint32_t c,
                        uint32_t d);                                                      // 162
void CharCliAgentPlayAt(uint32_t agent, const AgentPoint &position, float x, uint32_t a, uint32_t b);  // 165
void CharCliAgentSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);    // 167
void CharCliAgentPair(uint32_t agent, uint32_t a, uint32_t b);                            // 168
void CharCliPlaySoundAt(const AgentPoint &position, uint32_t fileId);                     // 169
void CharCliAgentAttachFile(uint32_t agent, uint32_t fileId);                             // 170
// 135: the i-th word of each group for i below count.
void CharCliMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t *words,
                         const uint32_t *halves, const uint32_t *bytes);
void CharCliMannequinClear(uint32_t index);                                               // 136
void CharCliMannequinPlace(uint32_t index, const uint32_t position[3], uint32_t a, uint32_t b);  // 137
