// The deck builder: where the player arranges the skill bar of his character
// or of one of his heroes. A posse roster chooses the agent; the dialog shows
// its secondary profession, its attributes and either a skill list with a
// one-row skill bar to drag skills onto, or a description of the eight bar
// slots. Changes go through the skill bar's placement rules; the builder
// only chooses what the list offers. UI thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/frmsg.h"

// Children of the dialog (all but the builder hidden in chapter-5 missions).
inline constexpr int32_t GM_DECK_CHILD_ATTRIBUTES = 0;
inline constexpr int32_t GM_DECK_CHILD_PROFESSION = 1;
inline constexpr int32_t GM_DECK_CHILD_ART = 2;
inline constexpr int32_t GM_DECK_CHILD_LABEL = 3;
inline constexpr int32_t GM_DECK_CHILD_ROSTER = 4;
inline constexpr int32_t GM_DECK_CHILD_BUILDER = 5;
inline constexpr int32_t GM_DECK_CHILD_TEMPLATES = 6;

// Children of the builder.
inline constexpr int32_t GM_DECK_BUILD_CHILD_TOGGLE = 0;
inline constexpr int32_t GM_DECK_BUILD_CHILD_DESCRIBE = 1;
inline constexpr int32_t GM_DECK_BUILD_CHILD_BAR = 2;
inline constexpr int32_t GM_DECK_BUILD_CHILD_LIST = 3;
inline constexpr int32_t GM_DECK_BUILD_CHILD_EMPTY = 4;
inline constexpr int32_t GM_DECK_BUILD_CHILD_LOCKED = 5;

// Builder message: value the agent to edit.
inline constexpr uint32_t GM_DECK_BUILD_MSG_AGENT = 70;
// Descriptive view message: value the agent.
inline constexpr uint32_t GM_DECK_DESCRIBE_MSG_AGENT = 70;

// Preferences.
inline constexpr uint32_t GM_DECK_PREF_LIST_VIEW = 12;   // flag: list and bar, else the descriptions
inline constexpr uint32_t GM_DECK_PREF_ATTRIBUTES = 11;  // flag: attribute list shown
inline constexpr uint32_t GM_DECK_PREF_ATTRIB_HINT = 49;
inline constexpr uint32_t GM_DECK_PREF_SEALED_SEED = 34;
inline constexpr uint32_t GM_DECK_PREF_SEALED_COUNT = 35;
inline constexpr uint32_t GM_DECK_PREF_SEALED_FLAG_FIRST = 73;  // 73..77

// Texts.
inline constexpr uint32_t GM_DECK_TEXT_TITLE = 35886;
inline constexpr uint32_t GM_DECK_TEXT_TITLE_CHAPTER5 = 78942;
inline constexpr uint32_t GM_DECK_TEXT_TITLE_AGENT = 51772;  // {title, agent name}
inline constexpr uint32_t GM_DECK_TEXT_LABEL = 44161;
inline constexpr uint32_t GM_DECK_TEXT_PROFESSIONS = 44162;  // {primary, secondary}
inline constexpr uint32_t GM_DECK_TEXT_NONE = 3;
inline constexpr uint32_t GM_DECK_TEXT_HERO_LOCKED = 11;
inline constexpr uint32_t GM_DECK_TEXT_HERO_OPEN = 10;
inline constexpr uint32_t GM_DECK_TEXT_LIST_HEADER = 44160;  // {agent name}
inline constexpr uint32_t GM_DECK_TEXT_EMPTY = 43670;
inline constexpr uint32_t GM_DECK_TEXT_LOCKED = 43669;
inline constexpr uint32_t GM_DECK_TEXT_LOCKED_CHAPTER5 = 78941;
inline constexpr uint32_t GM_DECK_TEXT_SEALED = 82871;
inline constexpr uint32_t GM_DECK_TEXT_SLOT = 58889;   // {name, description}
inline constexpr uint32_t GM_DECK_TEXT_NO_SKILL = 58888;
inline constexpr uint32_t GM_DECK_TEXT_NO_SKILL_CHAPTER5 = 78940;
inline constexpr uint32_t GM_DECK_TEXT_ATTRIB_POINTS = 57737;  // {available, total}
inline constexpr uint32_t GM_DECK_SEALED_CHANNEL = 10;

// Broadcasts the builder answers.
inline constexpr uint32_t GM_DECK_MSG_SEALED_SEED = 0x10000061;  // {seed}: a new sealed deck

// A sealed deck's parameters; seed 0 none.
struct GmDeckSealed {
    uint32_t seed;
    uint32_t count;
    uint32_t options[5];
    uint32_t allProfessions;
};

// The skills the list offers an agent, in the order added, before the
// linked-skill rule: a chapter-5 mission's bar, the controlled character's
// sealed deck or owned copies, or a hero's unlocked skills of its
// professions. False (logged) for any other agent.
bool GmDeckCollectSkills(uint32_t agent, const GmDeckSealed &sealed, std::vector<uint32_t> *skills);
// The skill the list shows for a skill: on maps that show variants, a
// skill's linked skill.
uint32_t GmDeckListedSkill(uint32_t skill);
// The professions the secondary-profession list offers the agent, in list
// order. False (logged, list left empty) for an agent whose secondary
// profession equals its primary or is not on offer.
bool GmDeckProfessionChoices(uint32_t agent, std::vector<uint32_t> *professions);

int32_t GmDeckBuilderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmDeckBuildProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmDeckDescribeProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmDeckAttribPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
