// Skill texts and queries of the game screen (descriptions, type and
// attribute texts, power level, activation, whether a skill may be used on
// the current map), the one path by which the player uses a skill-bar slot,
// and small text helpers of the game screen.
#pragma once
#include <cstdint>

// Text ids: no text, the empty text, a lone number, the placeholder.
inline constexpr uint32_t GMSK_TEXT_NONE = 100298;
inline constexpr uint32_t GMSK_TEXT_EMPTY = 1;
inline constexpr uint32_t GMSK_TEXT_PLACEHOLDER = 3;
inline constexpr uint32_t GMSK_TEXT_NUMBER = 4;
// Preference flag: concise skill descriptions.
inline constexpr uint32_t GMSK_PREF_FLAG_CONCISE = 50;
// Preference value: the seed of the player's sealed deck.
inline constexpr uint32_t GMSK_PREF_SEALED_SEED = 34;

// Coded texts (valid until the text buffers are flushed).
const char16_t *GmSkillGetDescription(uint32_t skill);
const char16_t *GmSkillGetDescriptionAtLevel(uint32_t skill, uint32_t level);
// The description over levels lo..hi in the concise or the full form.
const char16_t *GmSkillGetDescriptionRange(uint32_t skill, uint32_t lo, uint32_t hi, bool concise);
// The highest level a description spans: 15 for a title skill, else 12.
uint32_t GmSkillGetDescriptionTopLevel(uint32_t skill);
const char16_t *GmSkillGetTypeText(uint32_t skill);
// The type text's id: the long form keeps the modifier flags, the short
// form drops them; concise keeps touch and half range in the long form.
uint32_t GmSkillGetTypeTextId(uint32_t skill, bool longForm, bool concise);
const char16_t *GmSkillGetAttributeText(uint32_t skill);
// A number with a quarter fraction character: 1.25 gives "1¼".
const char16_t *GmSkillFormatQuarters(float value);

// Level 0..15 of the skill for the agent.
uint32_t GmSkillGetPowerLevel(uint32_t skill, uint32_t agent);
float GmSkillGetActivation(uint32_t skill);
bool GmSkillIsAllowedOnMap(uint32_t skill);

// Uses the skill in the agent's bar slot on the target its rules pick; the
// character client's answer, 0 for an empty slot or before the server has
// named the controlled character.
uint32_t GmSkillUse(uint32_t agent, uint32_t hotKey);

// Seconds a decoded text stays on screen.
float GmTextGetDisplaySeconds(const char16_t *text);
// The text naming an item type; GMSK_TEXT_NONE when it has none.
uint32_t GmItemTypeGetTextId(uint32_t itemType, uint32_t itemFlags);
