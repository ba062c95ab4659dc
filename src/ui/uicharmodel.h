// Services of every screen that shows a character outside the world (the
// pre-game stage, character creation, the in-game doll): a shared pair of
// lights the models stand in, the equipment rule with its weapon-hand
// exceptions, and the idle animation that suits the weapon in hand.
#pragma once
#include <cstdint>

#include "composite/cpsapi.h"
#include "engine/gr/grlight.h"
#include "engine/model/mdlapi.h"

inline constexpr uint32_t UI_CHAR_EQUIP_SLOTS = 9;
inline constexpr uint32_t UI_CHAR_SLOT_WEAPON = 0;
inline constexpr uint32_t UI_CHAR_SLOT_OFFHAND = 1;

// UiCharModelSetEquipSlot option bits.
inline constexpr uint32_t UI_CHAR_HIDE_HEAD = 0x1;           // slot 4
inline constexpr uint32_t UI_CHAR_IDLE_ALTERNATE = 0x2;
inline constexpr uint32_t UI_CHAR_HIDE_COSTUME_BODY = 0x4;   // slot 7
inline constexpr uint32_t UI_CHAR_HIDE_COSTUME_HEAD = 0x8;   // slot 8

inline constexpr uint32_t UI_CHAR_ITEM_FLAG_TWO_HANDED = 0x200000;
inline constexpr uint32_t UI_CHAR_ITEM_TYPE_NONE = 46;
// The sequence id of the letter 'a' and of an empty letter.
inline constexpr uint32_t UI_CHAR_IDLE_SEQUENCE_BASE = 0x8985FC25;
inline constexpr uint32_t UI_CHAR_IDLE_SEQUENCE_EMPTY = 0x33E46F23;

// The shared light zone: the first user builds it (at half strength while the
// model library's material variant is non-zero), the last one frees it.
void UiCharLightAddRef();
void UiCharLightRelease();
void UiCharLightApply(uint32_t count, const HGrModel *models);
// Null while nobody holds the lights.
HGrLightZone UiCharLightGetZone();
// Light 0 or 1 of the zone, null while nobody holds the lights.
HGrLight UiCharLightGet(uint32_t index);

// The idle sequence id of a preference letter (0 gives the empty id).
uint32_t UiCharModelGetIdleSequenceId(char letter);
// The preference letters (12 characters) for a held item type.
const char *UiCharModelGetIdleLetters(uint32_t itemType);
void UiCharModelSetIdleSequence(HModel model, uint32_t itemId, bool alternate);
// Dresses the composite with the item of one equip slot (items and dyes, dyes
// may be null, hold 9 entries by slot): a hide bit empties its slot; slots
// 2-8 take their item (0 when the item client does not know it) and dye;
// the weapon and off-hand are set as a pair, a two-handed weapon emptying
// the off-hand, and the weapon in hand picks the model's idle stance.
void UiCharModelSetEquipSlot(const void *composite, HModel model, const uint32_t *items, const uint32_t *dyes,
                             uint32_t slot, uint32_t flags);
