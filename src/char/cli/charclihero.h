// Heroes and pets: the player's hero pool, the heroes active on the map
// with their behaviour mode, target and move order, and the pets with their
// owner, name, mode and target, as the server reports them; and the
// commands that add, kick and hire heroes.
#pragma once
#include <cstdint>

#include "char/cli/charclictx.h"
#include "const/consthero.h"

// Hero ids are 1 to HEROES - 1.
inline constexpr uint32_t HEROES = CHAR_HEROES;
inline constexpr uint32_t HERO_UNUSED = 0;
inline constexpr uint32_t CHAR_AI_MODE_AGGRESSIVE = 0;
inline constexpr uint32_t HERO_FLAG_DISABLED = 0x1;
inline constexpr uint32_t HERO_FLAG_LISTED = 0x2;  // temporary records of message 120
inline constexpr uint32_t HERO_NAME_CHARS = 20;
// What a hero command returns for a hero id out of range.
inline constexpr uint32_t HERO_CMD_REFUSED = 0xFFFFFFFF;

inline constexpr uint32_t UI_MSG_HERO_ACTIVATED = 0x10000038;
inline constexpr uint32_t UI_MSG_HERO_ADDED = 0x10000039;
inline constexpr uint32_t UI_MSG_HERO_MODE = 0x1000003a;
inline constexpr uint32_t UI_MSG_HERO_DEACTIVATED = 0x1000003b;
inline constexpr uint32_t UI_MSG_HERO_DISABLED = 0x1000003c;
inline constexpr uint32_t UI_MSG_HERO_ENABLED = 0x1000003d;
inline constexpr uint32_t UI_MSG_HERO_LOOK_CHANGED = 0x1000003e;
inline constexpr uint32_t UI_MSG_HERO_TARGET = 0x1000003f;
inline constexpr uint32_t UI_MSG_HERO_MOVE_POINT = 0x1000009e;
inline constexpr uint32_t UI_MSG_HERO_LIST = 0x100000b5;
inline constexpr uint32_t UI_MSG_PET_ADDED = 0x10000049;
inline constexpr uint32_t UI_MSG_PET_REMOVED = 0x1000004a;
inline constexpr uint32_t UI_MSG_PET_MODE = 0x1000004b;
inline constexpr uint32_t UI_MSG_PET_TARGET = 0x1000004c;
inline constexpr uint32_t UI_MSG_PET_NAME_CHANGED = 0x100000ab;

// Payload of UI_MSG_HERO_LIST.
struct CharCliHeroListData {
    uint32_t value;
    uint32_t count;
    const CharCliHeroData *records;
};

const CharCliHeroActive *CharCliHeroEnum(uint32_t *cursor);
const CharCliHeroData *CharCliHeroPoolEnum(uint32_t *cursor);
uint32_t CharCliHeroGetCount();
uint32_t CharCliHeroPoolGetCount();
const CharCliHeroData *CharCliHeroDataGet(uint32_t hero);
const CharCliHeroActive *CharCliHeroGetByAgent(uint32_t agent);
uint32_t CharCliHeroIsDisabled(uint32_t hero);
// The hero id on an agent, 0 when it is not an active hero.
uint32_t CharCliHeroGetOnAgent(uint32_t agent);

// Outpost commands: the map kind when not in an outpost, 0 when sent,
// HERO_CMD_REFUSED for a hero id outside 1-37 (the kick also takes HEROES:
// every hero of the player).
uint32_t CharCliHeroAddToParty(uint32_t hero);
uint32_t CharCliHeroKick(uint32_t hero);
// Disables the hero and clears its copied look; kicks it in an outpost and
// releases it from the roster (message 93 {hero, 0}).
void CharCliHeroReleaseMercenary(uint32_t hero);
// Makes the hero wear the controlled player's look and name (the worn
// equipment, costumes the character shows) and hires it into roster slot
// `slot` (message 93 {hero, slot + 1}); kicks it first in an outpost.
void CharCliHeroSetMercenary(uint32_t hero, uint32_t slot);

uint32_t CharCliPetEnum(uint32_t *cursor);
bool CharCliPetGet(uint32_t agent, CharCliPet *out);
// The owner agent of a pet, 0 when the agent is not a pet.
uint32_t CharCliPetGetOwner(uint32_t agent);

// Server messages.
void CharCliHeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode);  // 114
// 115 (mercenary 0, no look) and 116.
void CharCliHeroDataAdd(const uint32_t values[8], uint32_t mercenary, const uint32_t *items, const uint32_t *dyes,
                        const char16_t *name);
void CharCliHeroDeactivate(uint32_t agent);                                  // 117
void CharCliHeroDisable(uint32_t hero);                                      // 118
void CharCliHeroEnable(uint32_t hero);                                       // 119
void CharCliHeroList(uint32_t value, uint32_t count, const uint32_t *entries);  // 120
void CharCliHeroSetPart(uint32_t hero, uint32_t value);                      // 121
void CharCliCommandSetMode(uint32_t agent, uint32_t mode);                   // 98
void CharCliCommandSetTarget(uint32_t agent, uint32_t target);               // 99
void CharCliCommandMoveToPoint(uint32_t agent, const AgentPoint &point);     // 102
void CharCliPetAdd(uint32_t agent, uint32_t owner, const char16_t *name, uint32_t value, uint32_t value2,
                   uint32_t aiMode);                                         // 179
void CharCliPetRemove(uint32_t agent);                                       // 180
void CharCliPetRename(uint32_t agent, const char16_t *name);                 // 181
// Agent value 37: the level of the hero on the agent.
void CharCliHeroSetLevelOnAgent(uint32_t agent, uint32_t level);

void CharCliHeroRemoveAgent(uint32_t agent);
void CharCliHeroReset(CharCliContext *context);
