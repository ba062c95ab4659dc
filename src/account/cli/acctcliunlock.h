// The account's unlocks: account unlock bits, unlocked skills and the value
// lists of PvP unlocks the server sends in place of the constant lists.
#pragma once
#include <cstdint>

#include "account/cli/acctclictx.h"

// Builds an unlock's display texts from its value list (the item client's
// PvP-unlock text builder); the outputs are valid until the next call.
using AccountCliUnlockTextProc = bool (*)(uint32_t unlock, uint32_t flags, uint32_t count, const uint32_t *values,
                                          const char16_t **name, const char16_t **description);
void AccountCliUnlockSetTextProc(AccountCliUnlockTextProc proc);

bool AccountCliUnlockGetInfo(uint32_t unlock, uint32_t flags, const char16_t **name, const char16_t **description);
const AccountBits &AccountCliUnlockGetDataBits();
bool AccountCliUnlockIsDataReady();
const AccountBits &AccountCliSkillGetUnlockedBits();
bool AccountCliAccountBitIsSet(uint32_t bit);
// The committed value list of an unlock; null when the server sent none.
const uint32_t *AccountCliUnlockGetValues(uint32_t unlock, uint32_t *count);

// Server messages.
void AccountCliOnUnlockBitClear(uint32_t bit);
void AccountCliOnUnlockBitSet(uint32_t bit, uint32_t v0, uint32_t v1, uint32_t v2, bool quiet);
void AccountCliOnUnlockBitsReplace(const uint32_t *words, uint32_t count);
void AccountCliOnSkillLock(uint32_t skill);
void AccountCliOnSkillUnlock(uint32_t skill, bool quiet);
void AccountCliOnSkillsReplace(const uint32_t *words, uint32_t count);
void AccountCliOnUnlockStage(uint32_t unlock, const uint32_t *values, uint32_t count);
void AccountCliOnUnlockCommit();
void AccountCliOnUnlockRemove(uint32_t unlock);
void AccountCliOnUnlockData(uint32_t unlock, bool quiet, const uint32_t *values, uint32_t count);
