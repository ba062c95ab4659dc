// Character agents: class words, the monster table, per-agent overrides and
// display records, watched agents and agent numbers, visible equipment, and
// the agent queries of the user interface and the agent view.
#pragma once
#include <cstdint>

#include "char/cli/charclictx.h"

inline constexpr uint32_t CHAR_VIEW_PARTS = 9;
inline constexpr uint32_t CHAR_AURA_NONE = 44;
inline constexpr uint32_t CHAR_NAME_UNKNOWN_STRING = 3;

// Team tokens: four-character codes.
inline constexpr uint32_t CHAR_TEAM_ANIM = 0x616e696d;
inline constexpr uint32_t CHAR_TEAM_NONC = 0x6e6f6e63;
inline constexpr uint32_t CHAR_TEAM_NONN = 0x6e6f6e6e;

inline constexpr uint32_t UI_MSG_AGENT_VIEW_CHANGED = 0x10000007;
inline constexpr uint32_t UI_MSG_AGENT_NAME_CHANGED = 0x1000001e;
inline constexpr uint32_t UI_MSG_BUNDLE_PICKED_UP = 0x10000031;
inline constexpr uint32_t UI_MSG_BUNDLE_DROPPED = 0x10000032;
inline constexpr uint32_t UI_MSG_WATCH_AGENT_ADDED = 0x10000036;
inline constexpr uint32_t UI_MSG_WATCH_AGENT_REMOVED = 0x10000037;
inline constexpr uint32_t UI_MSG_AGENT_NUMBER = 0x10000046;

// The view part each equipment slot shows in.
extern const uint32_t EQUIP_SLOT_TO_PART[CHAR_EQUIP_SLOTS];

// Queries. Data blocks of a class whose record the server has not sent are
// all zeros.
const uint32_t *CharCliClassGetData(uint32_t classWord);
const uint32_t *CharCliAgentGetData(uint32_t agent);
const uint32_t *CharCliAgentGetBaseData(uint32_t agent);
const char16_t *CharCliAgentGetName(uint32_t agent);
uint32_t CharCliAgentGetLevel(uint32_t agent);
uint32_t CharCliAgentGetModelWord(uint32_t agent);
uint32_t CharCliAgentGetModelOverride(uint32_t agent);
uint32_t CharCliAgentGetOverrideA(uint32_t agent, uint32_t index);
uint32_t CharCliAgentGetOverrideB(uint32_t agent, uint32_t index);
uint32_t CharCliAgentGetEquipProp(uint32_t agent, uint32_t prop);
uint32_t CharCliAgentGetBundle(uint32_t agent);
// The item the character client records in a hand (0 or 1) of an agent; 0
// for none, another hand or an agent that is no character.
uint32_t CharCliAgentGetHeldItem(uint32_t agent, uint32_t hand);
bool CharCliAgentEnumComposite(uint32_t agent, uint32_t *index, uint32_t *value);
uint32_t CharCliAgentGetRelation(uint32_t agent);
bool CharCliRelationIsNotEnemy(uint32_t relation);
bool CharCliAgentHasDisplay(uint32_t agent);
const CharCliMonster *CharCliDisplayGetMonster(uint32_t agent);
uint32_t CharCliWatchListEnum(uint32_t *index);
uint32_t CharCliAgentGetNumber(uint32_t agent);

// The override record of an agent, grown to cover it; null for an agent id
// beyond the agent layer's range.
CharCliOverride *CharCliOverrideGrow(uint32_t agent);
// The monster record of an index, grown to cover it; null beyond the limit.
CharCliMonster *CharCliMonsterGrow(uint32_t index);

// Server messages.
void CharCliAgentRemove(uint32_t agent);                                   // 62
void CharCliMonsterSet(uint32_t index, const uint32_t values[5], uint32_t profession, uint32_t level,
                       const char16_t *name);                              // 86
void CharCliMonsterSetComposite(uint32_t index, uint32_t count, const uint32_t *words);  // 87
void CharCliAgentSetEquipment(uint32_t agent, uint32_t firstSlot, uint32_t count, const uint32_t *items);  // 109, 110
void CharCliAgentSetEquipSlot(uint32_t agent, uint32_t slot, uint32_t item);  // 111
void CharCliWatchListAdd(uint32_t agent);                                  // 113
void CharCliAgentSetNumber(uint32_t agent, uint32_t number);              // 148
void CharCliAgentSetModelWord(uint32_t agent, uint32_t value);            // 155
void CharCliAgentSetNameOverride(uint32_t agent, const char16_t *name);   // 156
void CharCliAgentSetDisplay(uint32_t agent, uint32_t partyKey, uint32_t classWord);  // 171
void CharCliAgentSetClassOverride(uint32_t agent, uint32_t monsterIndex);  // 175
void CharCliAgentRefreshModel(uint32_t agent);                            // 191
void CharCliAgentForget(uint32_t agent);                                  // 249

// Whether an agent id from the server lies within the agent layer's range.
bool CharCliAgentIdValid(uint32_t agent);
