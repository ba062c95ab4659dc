// The effects display: what acts on one agent (effects mode) or what that
// agent maintains on others (upkeep mode), as a strip or block of square
// icons. Icons sort themselves into fixed groups, fly in with an effect
// floater, count down and blink before they run out, and report when
// clicked with the report key held. The game view makes two for the
// controlled character ("Effects" and "SkillUpkeep"); commander panels
// make a compact pair per hero or pet.
//
// Usage: FrameCreate(parent, style, code, GmEffectProc, 0, name), then
// message GM_EFFECT_MSG_SET_AGENT with the agent id as value
// (FrameMsgFromValue); the display rebuilds its icons from the character
// client and follows its notifications afterwards. No create parameter.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Display styles.
inline constexpr uint32_t GM_EFFECT_STYLE_FILL = 0x1000;     // preferred size is the maximum given
inline constexpr uint32_t GM_EFFECT_STYLE_UPKEEP = 0x2000;   // what the agent maintains on others
inline constexpr uint32_t GM_EFFECT_STYLE_COMPACT = 0x4000;  // commander panels: small icons, small fly-in
// The styles the view and the commander panels use.
inline constexpr uint32_t GM_EFFECT_STYLE_HUD_EFFECTS = 0x1000;
inline constexpr uint32_t GM_EFFECT_STYLE_HUD_UPKEEP = 0x3000;
inline constexpr uint32_t GM_EFFECT_STYLE_PANEL_EFFECTS = 0x4100;
inline constexpr uint32_t GM_EFFECT_STYLE_PANEL_UPKEEP = 0x6100;

// Messages of the display.
inline constexpr uint32_t GM_EFFECT_MSG_SET_AGENT = 70;      // value: agent id (0: none)
inline constexpr uint32_t GM_EFFECT_MSG_SET_ICON_SIZE = 71;  // const float *: the largest icon edge

inline constexpr float GM_EFFECT_ICON_SIZE_DEFAULT = 52.0f;

// Icon child codes. Children at or past GM_EFFECT_CODE_TERM are not icons.
inline constexpr uint32_t GM_EFFECT_CODE_MISSION = 1;
inline constexpr uint32_t GM_EFFECT_CODE_COUNTER = 2;
inline constexpr uint32_t GM_EFFECT_CODE_MORALE = 3;
inline constexpr uint32_t CTL_EFFECT_SKILL_FIRST = 4;  // + skill id
inline constexpr uint32_t CTL_EFFECT_SKILL_TERM = 0x1000004;
inline constexpr uint32_t CTL_EFFECT_UPKEEP_FIRST = 0x1000004;  // + buff id
inline constexpr uint32_t CTL_EFFECT_UPKEEP_TERM = 0x2000004;
inline constexpr uint32_t GM_EFFECT_CODE_TERM = CTL_EFFECT_UPKEEP_TERM;
// Skill and buff ids at or past this make no icon (logged).
inline constexpr uint32_t GM_EFFECT_ID_TERM = 0x1000000;

// Messages every icon takes.
inline constexpr uint32_t GM_EFFECT_ICON_MSG_ARRIVE = 70;     // play the fly-in
inline constexpr uint32_t GM_EFFECT_ICON_MSG_PLACEMENT = 71;  // value: placement flags
inline constexpr uint32_t GM_EFFECT_ICON_MSG_ADD_BUFF = 72;   // skill icons: const CharCliBuffTarget *
// Icon notifications to the display.
inline constexpr int32_t GM_EFFECT_ICON_NOTIFY_ACTIVE = 6;  // shown or changed: re-sort
inline constexpr int32_t GM_EFFECT_ICON_NOTIFY_EMPTY = 7;   // nothing left to show: destroyed

// Icon children.
inline constexpr int32_t GM_EFFECT_SKILL_CHILD_IMAGE = 0;  // skill icons: image 0, floater 1
inline constexpr int32_t GM_EFFECT_SKILL_CHILD_FLOATER = 1;
inline constexpr int32_t GM_EFFECT_ICON_CHILD_FLOATER = 0;  // other icons: floater 0, image 1, ...
inline constexpr int32_t GM_EFFECT_ICON_CHILD_IMAGE = 1;
inline constexpr int32_t GM_EFFECT_ICON_CHILD_PROGRESS = 2;  // mission-state icon
inline constexpr int32_t GM_EFFECT_ICON_CHILD_LABEL = 2;     // counter and morale icons
inline constexpr int32_t GM_EFFECT_MISSION_CHILD_LABEL = 3;

// Placement flags: where the display sits on the screen.
inline constexpr uint32_t GM_EFFECT_PLACE_RIGHT = 1;
inline constexpr uint32_t GM_EFFECT_PLACE_BOTTOM = 2;
inline constexpr uint32_t GM_EFFECT_PLACE_TALL = 4;

// Skills with a meaning of their own.
inline constexpr uint32_t GM_EFFECT_SKILL_MISSION = 1912;      // shows as the mission-state icon
inline constexpr uint32_t GM_EFFECT_SKILL_ACTION_8 = 2854;     // reports as agent action 8
// Sort groups; icons stay in group order, each new icon last in its group.
inline constexpr uint32_t GM_EFFECT_GROUP_UNSORTED = 14;

// Images of the morale icon.
inline constexpr uint32_t GM_EFFECT_MORALE_IMAGE_BOOST = 0;
inline constexpr uint32_t GM_EFFECT_MORALE_IMAGE_PENALTY = 1;

int32_t GmEffectProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The pieces of the display's rules on their own.
// The sort group of an icon code (skill codes by the skill's type);
// GM_EFFECT_GROUP_UNSORTED for a skill type that has no group.
uint32_t GmEffectSortGroup(uint32_t code);
// The preferred size for a maximum size, with `icons` icons.
FrameSize GmEffectMeasure(uint32_t style, uint32_t icons, float iconSize, float maxWidth, float maxHeight);
// The top-left corner of the icon at `index` (in child order) in a display
// of the size, with its placement flags.
FramePoint GmEffectLayoutPos(uint32_t index, float iconSize, float width, float height, uint32_t placement);
// How long before its end a countdown of the duration starts to blink.
float GmEffectBlinkLead(float seconds);
// The morale icon's text ("+10%" for 110); empty for 100.
void GmEffectMoraleText(int32_t morale, char16_t out[8]);
