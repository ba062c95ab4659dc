// Buffs on characters: each buff is announced on the agent that maintains
// it (its upkeep) and on the agent it sits on; both lists are kept per agent
// for the effect displays.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "char/cli/charclictx.h"

inline constexpr uint32_t UI_MSG_EFFECT_ADDED = 0x10000055;
inline constexpr uint32_t UI_MSG_EFFECT_EXTENDED = 0x10000056;
inline constexpr uint32_t UI_MSG_EFFECT_REMOVED = 0x10000057;
inline constexpr uint32_t UI_MSG_UPKEEP_ADDED = 0x10000062;
inline constexpr uint32_t UI_MSG_UPKEEP_REMOVED = 0x10000063;

struct CharCliBuffSource {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t targetAgent;
};

struct CharCliBuffTarget {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t sourceAgent;  // 0 for a timed buff
    float duration;        // seconds, 0 untimed
    uint32_t startTime;    // TimeGetMs, 0 untimed
};

struct CharCliBuffState {
    uint32_t agent;
    TArray<CharCliBuffSource> sourceBuffs{16};  // sorted by buffId
    TArray<CharCliBuffTarget> targetBuffs{10};  // sorted by buffId
};

const CharCliBuffSource *CharCliBuffEnumSource(uint32_t agent, uint32_t *cursor);
const CharCliBuffTarget *CharCliBuffEnumTarget(uint32_t agent, uint32_t *cursor);

// Server messages.
void CharCliBuffSourceAdd(uint32_t target, uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId);  // 63
void CharCliBuffSourceRemove(uint32_t agent, uint32_t buffId);                                               // 64
void CharCliBuffTargetAdd(uint32_t agent, uint32_t source, uint32_t skill, uint32_t value, uint32_t buffId);  // 65
void CharCliBuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId,
                               float duration);                                                              // 66
void CharCliBuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId, float duration);          // 67
void CharCliBuffTargetRemove(uint32_t agent, uint32_t buffId);                                               // 68

void CharCliBuffRemoveAgent(uint32_t agent);
void CharCliBuffReset(CharCliContext *context);
