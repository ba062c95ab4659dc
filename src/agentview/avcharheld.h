// What a character holds: the items in its two hands, the weapon class that
// picks its animation column and its impact sound class, the special
// objects its status puts into its hands instead of weapons, and a weapon
// carried away from the hand.
#pragma once
#include <cstdint>

class CCharView;

// Status word parts: the held-object kind (bits 16-23), the extra kind
// (bits 24-30); any bit of the mask means a special object is held.
inline constexpr uint32_t CHAR_STATUS_HELD_OBJECT = 0x7FFF0000;
inline constexpr uint32_t CHAR_STATUS_WEAPON_CARRIED = 0x8000;
// Link types of the models held or carried in place of items.
inline constexpr uint32_t CHAR_LINK_HELD_FIRST = 7;
inline constexpr uint32_t CHAR_LINK_HELD_LAST = 10;
inline constexpr uint32_t CHAR_LINK_HELD_HAND = 9;

struct CharHeldClasses {
    uint8_t weapon;  // the animation table's column
    uint8_t impact;  // the impact sound class
};

// Classes of the item types in the two hands (46 none). `modifier598` and
// `weaponType` are those of item 0 (read for types 6, 22 and 26 only).
CharHeldClasses CharHeldGetClasses(uint32_t type0, uint32_t type1, uint32_t modifier598, uint32_t weaponType);

// Stores both hands, their types and classes; a changed class replays the
// idle while the character idles.
void SetHeldItems(CCharView *view, uint32_t item0, uint32_t item1);
// Puts the held items, or the special objects of the status, into the hands.
void ApplyHeldItems(CCharView *view);
// Puts item 0 into the hand, or its carried model on the body.
void ApplyCarriedWeapon(CCharView *view);
