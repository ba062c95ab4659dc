// Sealed skill decks: on sealed-deck maps a player may only use the skills
// of a deck drawn from per-profession pools by a 32-bit seed; every client
// that knows the seed draws the same deck.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

inline constexpr uint32_t SEALED_DECK_STANDARD_SIZE = 20;
inline constexpr uint32_t SEALED_DECK_FIXED = 2;

struct ConstSealedDeckPool {
    const uint32_t *skills;
    uint32_t count;
};

// One profession's deck data.
struct ConstSealedDeckData {
    uint32_t fixed[SEALED_DECK_FIXED];  // SKILLS = none
    ConstSealedDeckPool ordinary;
    ConstSealedDeckPool oneOf[2];
    uint32_t ordinaryCount;
    ConstSealedDeckPool elite;
    uint32_t eliteCount;
};

// Professions 1-10, from the table's data.
const ConstSealedDeckData &ConstSealedDeckGetData(uint32_t profession);

bool ConstSealedDeckIsSealedMission(uint32_t mission);
bool ConstSkillIsUnrestrictedMission(uint32_t mission);
uint32_t ConstSealedDeckGetEliteCount(uint32_t size, uint32_t profession);
uint32_t ConstSealedDeckGetOrdinaryCount(uint32_t size, uint32_t profession);

void ConstSealedDeckDraw(TArray<uint32_t> *skills, const uint32_t *pool, uint32_t poolCount, const uint32_t *oneOfA,
                         uint32_t oneOfACount, const uint32_t *oneOfB, uint32_t oneOfBCount, uint32_t subSeed,
                         uint32_t picks);
uint32_t ConstSealedDeckAppendFixed(TArray<uint32_t> *skills, uint32_t count, const uint32_t *fixed);
// Profession CHAR_PROFESSION_NONE appends every profession's deck.
void ConstSealedDeckBuild(TArray<uint32_t> *skills, uint32_t seed, uint32_t size, uint32_t profession, bool noElite);
bool ConstSealedDeckContains(uint32_t skill, uint32_t seed, uint32_t profession, bool elite);

// Whether a skill may be used or equipped on a map, by the skill, map and
// sealed-deck rules; seed 0 when the player has no deck.
bool ConstSealedDeckSkillAllowed(uint32_t skill, uint32_t mission, uint32_t seed, uint32_t primaryProfession);
