// Attributes and professions of every agent the server describes. The
// player's raises and lowerings show at once as predicted modifications,
// are sent, and are taken back when the server acknowledges them; values
// the server sends meanwhile get the pending predictions applied on top.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "char/chardata.h"
#include "char/cli/charclictx.h"
#include "const/constids.h"

struct CharCliContext;

inline constexpr uint32_t CHAR_ATTRIB_SET_MAX = 16;  // attributes one message 17 holds

inline constexpr uint32_t UI_MSG_ATTRIB_REMOVED = 0x1000002d;
inline constexpr uint32_t UI_MSG_ATTRIB_POINTS = 0x1000002e;
inline constexpr uint32_t UI_MSG_ATTRIB_POINTS_TOTAL = 0x1000002f;
inline constexpr uint32_t UI_MSG_ATTRIB_CHANGED = 0x10000030;
inline constexpr uint32_t UI_MSG_PROFESSION_BITS = 0x1000004d;
inline constexpr uint32_t UI_MSG_PROFESSIONS = 0x1000004e;

struct CharCliAttribEntry {
    uint32_t id;
    uint32_t baseValue;  // bought with points, 0-12
    uint32_t value;      // effective level
    uint32_t refund;     // points returned by lowering one level
    uint32_t cost;       // points to raise one level; CHAR_ATTRIB_NO_COST when it cannot be raised
};

struct CharCliAttribMod {
    uint32_t sequence;
    uint32_t attrib;
    int32_t levelDelta;
    int32_t pointsDelta;
};

struct CharCliAttribState {
    uint32_t agent;
    CharCliAttribEntry attrib[CHAR_ATTRIBS];
    TArray<CharCliAttribMod> mods{16};  // oldest first
    TArray<uint32_t> freeSequences{64};  // a stack
    uint32_t nextSequence;
    TArray<uint32_t> attribList{64};  // sorted ids
    uint32_t attribPointsAvail;
    uint32_t attribPointsTotal;
};

// Payload of UI_MSG_ATTRIB_CHANGED.
struct CharCliAttribChanged {
    uint32_t agent;
    const CharCliAttribEntry *entry;
};

// Points needed to go from level i to i + 1.
uint32_t CharCliAttribLevelCost(uint32_t level);

// The user interface's queries and commands; the agent must have a state.
const CharCliAttribEntry *CharCliAttribGet(uint32_t agent, uint32_t attrib);
bool CharCliAttribHasState(uint32_t agent);
uint32_t CharCliAttribGetPointsAvail(uint32_t agent);
uint32_t CharCliAttribGetPointsTotal(uint32_t agent);
const CharCliAttribEntry *CharCliAttribEnum(uint32_t agent, uint32_t *cursor);
void CharCliAttribIncrease(uint32_t agent, uint32_t attrib);
void CharCliAttribDecrease(uint32_t agent, uint32_t attrib);
void CharCliAttribSetAll(uint32_t agent, uint32_t count, const uint32_t *ids, const uint32_t *values);
uint32_t CharCliAgentGetProfessionPrimary(uint32_t agent);
uint32_t CharCliAgentGetProfessionSecondary(uint32_t agent);
uint32_t CharCliAgentGetProfessionSecondaryBits(uint32_t agent);
// Asks the server for another secondary profession (message 72).
void CharCliAgentSetProfessionSecondary(uint32_t agent, uint32_t profession);

// Server messages.
void CharCliAttribAck(uint32_t agent, uint32_t sequence);                                  // 55
void CharCliAttribCreate(uint32_t agent, uint32_t avail, uint32_t total);                  // 56
void CharCliAttribSetPoints(uint32_t agent, uint32_t points);                              // 57
void CharCliAttribSetPointsTotal(uint32_t agent, uint32_t total);                          // 58
void CharCliAttribSetList(uint32_t agent, uint32_t count, const uint32_t *ids, const uint32_t *bases,
                          const uint32_t *values);                                         // 59
void CharCliAttribSetOne(uint32_t agent, uint32_t attrib, uint32_t base, uint32_t value);  // 60
void CharCliProfessionSetBits(uint32_t agent, uint32_t bits);                              // 183
void CharCliProfessionSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag);  // 184

void CharCliAttribRemoveAgent(uint32_t agent);
void CharCliAttribReset(CharCliContext *context);
