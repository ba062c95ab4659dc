// Skills and the skill bar: the skills the player owns and in how many
// copies, one bar per agent the server reports (skills, adrenaline,
// recharge, disabled and active slots, uses awaiting the server's answer),
// the use of a skill by the player and the server's answers to it.
#pragma once
#include <cstdint>

#include "char/cli/charclictx.h"

inline constexpr uint32_t CHAR_HOTKEY_NONE = CHAR_SKILL_HOTKEYS;
inline constexpr uint32_t CHAR_RECHARGE_DISABLED = 0xFFFFFFFF;
inline constexpr uint32_t CHAR_ADRENALINE_STRIKE = 25;

// Client messages.
inline constexpr uint32_t CHAR_MSG_SKILLBAR_SEND_SLOT = 27;
inline constexpr uint32_t CHAR_MSG_HERO_SKILL_USE = 31;
inline constexpr uint32_t CHAR_MSG_HERO_SKILL_USE_ACTIVE = 32;
inline constexpr uint32_t CHAR_MSG_SKILL_USE_ATTACK = 46;
inline constexpr uint32_t CHAR_MSG_SKILL_USE = 77;
inline constexpr uint32_t CHAR_MSG_SKILLBAR_SET_SKILL = 99;
inline constexpr uint32_t CHAR_MSG_SKILLBAR_SET_ALL = 100;
inline constexpr uint32_t CHAR_MSG_SKILLBAR_SWAP = 101;
inline constexpr uint32_t CHAR_MSG_SKILLBAR_MOVE = 102;

// UI notifications.
inline constexpr uint32_t UI_MSG_SKILL_COPY_ADDED = 0x10000051;
inline constexpr uint32_t UI_MSG_SKILL_TRANSFORMED = 0x10000054;
inline constexpr uint32_t UI_MSG_SKILL_ADRENALINE_GAIN = 0x10000058;
inline constexpr uint32_t UI_MSG_SKILL_ADRENALINE = 0x10000059;
inline constexpr uint32_t UI_MSG_SKILLBAR_DISABLED = 0x1000005a;
inline constexpr uint32_t UI_MSG_SKILL_PENDING = 0x1000005b;
inline constexpr uint32_t UI_MSG_SKILLBAR_ACTIVE = 0x1000005c;
inline constexpr uint32_t UI_MSG_SKILL_RECHARGE = 0x1000005d;
inline constexpr uint32_t UI_MSG_SKILLBAR_CHANGED = 0x1000005e;
inline constexpr uint32_t UI_MSG_SKILLS_OWNED_CHANGED = 0x1000005f;
inline constexpr uint32_t UI_MSG_SKILL_COPY_REMOVED = 0x10000060;

// Queries.
void CharCliSkillbarGetSkill(uint32_t agent, uint32_t hotKey, uint32_t *skill, uint32_t *copy);
uint32_t CharCliSkillbarGetAdrenaline(uint32_t agent, uint32_t hotKey);
uint32_t CharCliSkillbarIsDisabled(uint32_t agent, uint32_t hotKey);
uint32_t CharCliSkillbarIsPending(uint32_t agent, uint32_t hotKey);
uint32_t CharCliSkillbarIsActive(uint32_t agent, uint32_t hotKey);
uint32_t CharCliSkillbarGetRecharge(uint32_t agent, uint32_t hotKey);
uint32_t CharCliSkillEnumOwned(uint32_t *cursor, uint32_t *skill, uint32_t *copies);
uint32_t CharCliSkillGetCopies(uint32_t skill);
// A trainer's gold price of the next skill after `spent` skill points.
uint32_t CharCliSkillGetPrice(uint32_t spent);
uint32_t CharCliSkillCanTarget(uint32_t targetType, uint32_t target);
// The bar of an agent, null when it has none.
HotKeyState *CharCliSkillbarFind(uint32_t agent);

// Commands: 0 when sent (or when the agent has no bar); otherwise why not.
uint32_t CharCliSkillUse(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t announce);
uint32_t CharCliHeroSkillUse(uint32_t agent, uint32_t hotKey, uint32_t target);
uint32_t CharCliHeroSkillUseActive(uint32_t agent, uint32_t hotKey);
uint32_t CharCliSkillbarSendSlot(uint32_t agent, uint32_t hotKey);
uint32_t CharCliSkillbarSetSkill(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
uint32_t CharCliSkillbarSetAll(uint32_t agent, uint32_t count, const uint32_t *skills);
uint32_t CharCliSkillbarSwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2);

// Server messages.
void CharCliSkillbarSetDisabled(uint32_t agent, uint32_t hotKey, uint32_t value);  // 100
void CharCliSkillbarSetDisabledMask(uint32_t agent, uint32_t mask);               // 101
void CharCliSkillbarSetActive(uint32_t agent, uint32_t skill, uint32_t copy);      // 104
void CharCliSkillbarClearActive(uint32_t agent);                                   // 105
void CharCliSkillAdrenalineGain(uint32_t agent, uint32_t amount);                  // 208
void CharCliSkillAdrenalineClear(uint32_t agent);                                  // 209
void CharCliSkillAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value);  // 210
void CharCliSkillAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy);   // 211
void CharCliSkillSetExtraBits(uint32_t bytes, const void *data);                   // 212
void CharCliSkillTransform(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy);  // 215
void CharCliSkillbarSetSlot(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);  // 218
// 219: each block with its own count.
void CharCliSkillbarSetBar(uint32_t agent, uint32_t skillCount, const uint32_t *skills, uint32_t copyCount,
                           const uint32_t *copies, uint32_t create);
void CharCliSkillSetOwned(uint32_t wordCount, const uint32_t *words);              // 220
void CharCliSkillAddCopies(uint32_t skill, uint32_t copies);                       // 221
void CharCliSkillSetCopies(uint32_t skill, uint32_t copies);                       // 222
void CharCliSkillRemove(uint32_t skill);                                           // 223
void CharCliSkillPendingDone(uint32_t agent, uint32_t skill, uint32_t copy);       // 227, 228
void CharCliSkillPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy);        // 229
void CharCliSkillRecharge(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds);  // 230
void CharCliSkillRecharged(uint32_t agent, uint32_t skill, uint32_t copy);         // 231
void CharCliSkillRechargeDisable(uint32_t agent, uint32_t skill, uint32_t copy);   // 232
void CharCliSkillRechargeTimed(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t total, float seconds);  // 233
// 249: the agent's bar and pending uses go.
void CharCliSkillRemoveAgent(uint32_t agent);

// Empties the bars and the owned skills (context reset and destroy).
void CharCliSkillReset(CharCliContext *context);
