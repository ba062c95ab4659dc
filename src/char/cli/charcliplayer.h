// Players of the current game by player id, and the identity of this
// client's own player and controlled character.
#pragma once
#include <cstdint>

#include "char/cli/charclictx.h"

inline constexpr uint32_t CHAR_PLAYER_FLAG_MEMBER = 0x8;
inline constexpr uint32_t CHAR_PLAYER_FLAG_11 = 0x800;
inline constexpr uint32_t CHAR_PLAYER_NAME_STRING = 2729;

inline constexpr uint32_t UI_MSG_CONTROLLED_VALUE_A = 0x10000035;
inline constexpr uint32_t UI_MSG_PLAYER_TITLE_TIER = 0x10000064;

// The record of a player id, the table grown to cover it.
CharCliPlayer *CharCliPlayerGrow(uint32_t playerId);

uint32_t CharCliAgentGetControlled();
uint32_t CharCliPlayerGetAgent(uint32_t playerId);
const uint32_t *CharCliPlayerGetData(uint32_t playerId);
const char16_t *CharCliPlayerGetName(uint32_t playerId);
const char16_t *CharCliPlayerGetCharName(uint32_t playerId);
const char16_t *CharCliPlayerGetCharNameAlt(uint32_t playerId);
uint32_t CharCliPlayerFindByName(const char16_t *name);
uint32_t CharCliPlayerGetTitleTier(uint32_t playerId);
uint32_t CharCliControlledHasPlayerFlag11();
const char16_t *CharCliGetOwnName();
uint32_t CharCliGetControlledValueA();
uint32_t CharCliGetControlledValueB();
void CharCliControlledGetFacingGoal(float out[2]);
bool CharCliControlledRecentTarget();
uint32_t CharCliControlledIsImmobile();
ArrayRaw *CharCliPlayerGetObserveMembers(uint32_t playerId);

// Server messages.
void CharCliPlayerSetName(uint32_t playerId, const char16_t *name);  // 88
void CharCliPlayerSetMember(uint32_t playerId, uint32_t agent, const uint32_t data[CHAR_DATA_WORDS],
                            const char16_t *name);                   // 89
void CharCliPlayerRelease(uint32_t playerId);                         // 90
void CharCliSetClientFlags(uint32_t flags);                           // 91
void CharCliSetControlledValueA(uint32_t value);                      // 112
void CharCliSetControlledValueB(uint32_t value);                      // 124
void CharCliSetOwnName(const char16_t *name);                         // 176
void CharCliSetPlayerTeamToken(uint32_t token);                       // 243
void CharCliPlayerSetTitleTier(uint32_t playerId, uint32_t tier);     // 245

// Whether a player id from the server may index the table.
bool CharCliPlayerIdValid(uint32_t playerId);
