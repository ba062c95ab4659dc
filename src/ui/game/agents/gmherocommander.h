// The hero commander slots: which of the player's heroes sits in which of
// the seven agent commander slots (floating-dialog rows 0-6), and in which
// order the player's own heroes are numbered in their panel titles. The
// records live in the game-UI context and follow the party: a hero joining
// takes the lowest free slot, one leaving frees its slot and moves the
// heroes numbered after it up by one.
#pragma once
#include <cstdint>

#include "ui/game/gmcontext.h"

// UI notifications the slots raise.
inline constexpr uint32_t GM_HERO_COMMANDER_MSG_RETITLE = 0x10000184;  // hero's agent id
inline constexpr uint32_t GM_HERO_COMMANDER_MSG_OPEN = 0x10000198;     // hero id

// The hero's record, or none.
GmHeroCommander *GmHeroCommanderFind(uint32_t heroId);
// The record of the hero in a slot; none for a free slot or one above 6.
GmHeroCommander *GmHeroCommanderGetBySlot(uint32_t slot);
// The next occupied slot's record from *cursor on; the cursor moves past
// it. None after slot 6.
GmHeroCommander *GmHeroCommanderEnum(uint32_t *cursor);
// The hero's record, made in the lowest free slot (order -1) when missing.
// None, with a log line, when all seven slots are taken or for hero 0.
GmHeroCommander *GmHeroCommanderAdd(uint32_t heroId);
// Adds the hero and numbers it by its place among the own party's heroes
// of this client's player. A hero the party does not hold is logged and
// gets no slot.
GmHeroCommander *GmHeroCommanderAssign(uint32_t heroId);
// Brings the records in line with the own party: heroes gone lose their
// slot, present ones keep or take one and are renumbered; those whose
// panel was shown last time are asked to open. Heroes past the seventh
// are logged and left without a slot.
void GmHeroCommanderSync();
// Frees the hero's slot; the heroes numbered after it move up by one and
// their panels are re-titled.
void GmHeroCommanderRemove(uint32_t heroId);
