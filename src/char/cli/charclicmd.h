// The player's character commands that the server decides. Each checks
// only what the client can judge (a controlled character, alive, a game
// map, a point inside the map, arguments that fit their message), may stop
// the controlled character's client-side movement first, and sends one
// message on the game connection. The result says why nothing was sent;
// the outcome itself arrives later as server messages.
#pragma once
#include <cstdint>

#include "engine/agent/agmove.h"

enum CharCmdResult : uint32_t {
    CHAR_CMD_SENT = 0,
    CHAR_CMD_NO_CONTROLLED,  // no controlled character
    CHAR_CMD_DEAD,           // the controlled character is dead
    CHAR_CMD_NOT_GAME_MAP,   // not on a game map
    CHAR_CMD_OUTSIDE_MAP,    // the point lies outside the map rectangle
    CHAR_CMD_NO_BUNDLE,      // no bundle in hand
    CHAR_CMD_BAD_ARGUMENT,   // a value or list that does not fit the message
    CHAR_CMD_NO_CONNECTION,  // no game connection
};

inline constexpr uint32_t CHAR_AI_MODES = 3;
inline constexpr uint32_t CHAR_VOTES = 6;
inline constexpr uint32_t CHAR_AGENT_ACTIONS = 11;  // kinds 0-10 of message 38
inline constexpr uint32_t CHAR_COMPASS_KNOTS = 16;
inline constexpr uint32_t CHAR_PREF_BYTES = 256;
inline constexpr uint32_t CHAR_VENDOR_ITEMS = 16;

// A flag placed for a commanded agent: a point and a value.
struct CharCmdFlag {
    float x, y;
    uint32_t value;
};

CharCmdResult CharCliAgentSetAiMode(uint32_t agent, uint32_t mode);
CharCmdResult CharCliCommanderTarget(uint32_t agent, uint32_t target);
CharCmdResult CharCliCommanderClear(uint32_t agent);
CharCmdResult CharCliCommanderPlaceFlag(uint32_t agent, const CharCmdFlag &flag);
CharCmdResult CharCliCommanderPlaceFlagAll(const CharCmdFlag &flag);
CharCmdResult CharCliSend35(uint32_t value);
CharCmdResult CharCliEffectSend36(uint32_t agent, uint32_t value);
CharCmdResult CharCliEffectSend37(uint32_t agent, uint32_t value);
CharCmdResult CharCliAgentSendAction(uint32_t kind, uint32_t agent);
CharCmdResult CharCliSkillMonitorSend43(uint32_t agent, uint32_t value);
// Reports a weapon set's two items of the controlled agent.
CharCmdResult CharCliWeaponSetReport(uint32_t agent, uint32_t first, uint32_t second);
CharCmdResult CharCliCoreActionSend45(uint32_t agent, uint32_t value);
CharCmdResult CharCliSend47();
CharCmdResult CharCliEffectSend48(uint32_t value);
// Knots as (x, y) pairs, at most CHAR_COMPASS_KNOTS.
CharCmdResult CharCliCompassSend50(uint32_t value, uint32_t knotCount, const int32_t *knots);
CharCmdResult CharCliSend51(uint32_t value);
CharCmdResult CharCliSend51Pair(uint32_t value, uint32_t value2);
CharCmdResult CharCliBundleDrop();
CharCmdResult CharCliSend54(uint32_t value);
// The controlled character uses an item; a hero (by agent) is given one.
CharCmdResult CharCliItemUse(uint32_t item);
CharCmdResult CharCliHeroItemUse(uint32_t agent, uint32_t item);
CharCmdResult CharCliWeaponSetChange(uint32_t set);
CharCmdResult CharCliCoreActionSend58(uint32_t agent);
CharCmdResult CharCliGuildServiceSend59(uint32_t selection, uint32_t value, uint32_t count, const uint32_t *values);
CharCmdResult CharCliGuildFactionSend60(uint32_t a, uint32_t b, uint32_t c);
CharCmdResult CharCliGuildRegister(uint32_t value, const char16_t *name, const char16_t *tag);
// The tabard record: five byte values, a 16-bit value and a byte value.
CharCmdResult CharCliGuildTabard(uint32_t value, const uint32_t record[7]);
CharCmdResult CharCliCoreActionSend64(uint32_t agent, uint32_t value);
CharCmdResult CharCliNpcDialogSend(uint32_t answer);
CharCmdResult CharCliSkillPlaceSend67(uint32_t value);
CharCmdResult CharCliTemplateSend72(uint32_t agent, uint32_t value);
CharCmdResult CharCliSend73(uint32_t value);
CharCmdResult CharCliSend74(uint32_t value);
CharCmdResult CharCliSend75(uint32_t value);
// The account's stored preferences, at most CHAR_PREF_BYTES.
CharCmdResult CharCliPrefStore(uint32_t byteCount, const uint8_t *bytes);
// The preference store's character block: stored through CharCliPrefStore
// when this context runs the character client, else nothing.
void CharCliSendCharPrefs(uint32_t bytes, const void *data);
CharCmdResult CharCliControlledMoveToPoint(const AgentPoint &point);
CharCmdResult CharCliCoreActionSend80(uint32_t agent);
CharCmdResult CharCliTradeSend82(uint32_t value);
// A list of message 83: its leading value and up to 16 words.
struct CharCmdList {
    uint32_t value;
    uint32_t count;
    const uint32_t *words;
};
CharCmdResult CharCliTradeSend83(uint32_t a, uint32_t b, const CharCmdList &first, const CharCmdList &second);
// Items with their expected quantities (null: none expected): when every
// item still holds its expected quantity the message carries none. With no
// quantities on either side message 81 (ids only) goes, else 84, where a
// side without quantities carries 1 for each of its items.
struct CharCmdVendor {
    uint32_t kind;
    uint32_t value;
    uint32_t itemCount;
    const uint32_t *items;
    const uint8_t *expected;
    uint32_t value2;
    uint32_t count;
    const uint32_t *values;
    uint32_t byteCount;  // the closing block, at most 16 bytes
    const uint8_t *bytes;
};
CharCmdResult CharCliVendorTransact(const CharCmdVendor &vendor);
CharCmdResult CharCliAcctNameSet(uint32_t value, const char16_t *name);
// Moves the item equipped in a slot of the controlled character or of a
// hero into slot bagSlot of the bag with id bagId.
CharCmdResult CharCliItemUnequip(uint32_t equipSlot, uint32_t bagId, uint32_t bagSlot);
CharCmdResult CharCliHeroItemUnequip(uint32_t agent, uint32_t equipSlot, uint32_t bagId, uint32_t bagSlot);
CharCmdResult CharCliCoreActionSend88(uint32_t agent, uint32_t value);
CharCmdResult CharCliCoreActionSend89(uint32_t agent, uint32_t value);
CharCmdResult CharCliNpcInteractSend90(uint32_t value);
CharCmdResult CharCliHairStyleSend92(uint32_t value);
CharCmdResult CharCliSend94(uint32_t value, uint32_t value2);
CharCmdResult CharCliTitleSend95(uint32_t value);
CharCmdResult CharCliTitleSend96();
CharCmdResult CharCliSkillCaptureSend97();
CharCmdResult CharCliSkillCaptureSend98(uint32_t value);
// Character creation: the creation character takes the profession's
// starting outfit; campaign 0 for a PvP character.
CharCmdResult CharCliRequestProfession(uint32_t campaign, uint32_t profession);
CharCmdResult CharCliVote(const char16_t *name, uint32_t vote);

// The next skill after *index of `category` 1 with the chapter's low byte
// and the profession asked for; false past the last skill.
bool CharCliSkillFindNext(uint32_t chapter, uint32_t profession, uint32_t *index, uint32_t *skill);
