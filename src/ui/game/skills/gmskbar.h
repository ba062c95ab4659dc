// The skill bar: the eight skill slots of one agent (the controlled
// character or a hero). The same class is the game screen's HUD bar, the
// bar inside the deck builder and the small per-hero bars that open it.
// Slots use their skill on a click (HUD bar on a game map), drag between
// each other, take skills dropped from skill lists, and mirror the live
// state the character client reports through the slot's skill image.
#pragma once
#include <cstdint>

#include "const/constskill.h"  // SKILL_BAR_SLOTS
#include "engine/frame/frmsg.h"

// Bar styles; 0x1000, 0x2000 and 0x4000 go on to the slots.
inline constexpr uint32_t SKILL_BAR_STYLE_BACKGROUND = 0x8000;  // draws the nine-grid frame
inline constexpr uint32_t SKILL_BAR_STYLE_ONE_ROW = 0x10000;    // one row of eight, always
// Slot styles.
inline constexpr uint32_t SKILL_SLOT_STYLE_ALWAYS_TIP = 0x1000;  // ignores the no-tooltip preference
inline constexpr uint32_t SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000;  // a click opens the deck builder
inline constexpr uint32_t SKILL_SLOT_STYLE_HUD = 0x4000;  // uses skills, shows hot keys and the usable glow
inline constexpr uint32_t SKILL_BAR_STYLE_SLOT_MASK = 0x7000;

// Bar messages.
inline constexpr uint32_t SKILL_BAR_MSG_GET_SLOT_SIZE = 70;  // out FrameSize of slot 0
inline constexpr uint32_t SKILL_BAR_MSG_AGENT = 71;          // agent id as value
// Slot messages.
inline constexpr uint32_t SKILL_SLOT_MSG_AGENT = 70;  // agent id as value
inline constexpr uint32_t SKILL_SLOT_MSG_MODE = 71;   // const SkillBarMode *

// Bar edges (where on the screen the bar sits) and mode types (art).
inline constexpr uint32_t SKILL_BAR_EDGE_BOTTOM = 0;
inline constexpr uint32_t SKILL_BAR_EDGE_LEFT = 1;
inline constexpr uint32_t SKILL_BAR_EDGE_RIGHT = 2;
inline constexpr uint32_t SKILL_BAR_EDGE_TOP = 3;
inline constexpr uint32_t SKILL_BAR_TYPE_LOCKED = 0;
inline constexpr uint32_t SKILL_BAR_TYPE_UNLOCKED = 1;

struct SkillBarMode {
    static constexpr uint32_t MODE_EDGES = 4;  // also: not yet set
    static constexpr uint32_t MODE_TYPES = 2;  // also: not yet set
    uint32_t m_modeEdge;
    uint32_t m_modeType;
};

// Child codes: slots 0..7 under the bar; under a slot the darkener and the
// skill image.
inline constexpr int32_t SKILL_SLOT_CHILD_DARKENER = 0;
inline constexpr int32_t SKILL_SLOT_CHILD_IMAGE = 2;

// Background art of the bar (64 x 64 nine-grids).
inline constexpr uint32_t SKILL_BAR_ART_LOCKED_HORZ = 143021;
inline constexpr uint32_t SKILL_BAR_ART_LOCKED_VERT = 143022;
inline constexpr uint32_t SKILL_BAR_ART_UNLOCKED_HORZ = 143023;
inline constexpr uint32_t SKILL_BAR_ART_UNLOCKED_VERT = 143024;
inline constexpr uint32_t SKILL_BAR_ART_SIZE = 64;

// The darkener over deck-builder buttons while the deck builder is open.
inline constexpr uint32_t SKILL_SLOT_DARKENER_ARGB = 0xA0000000;

// Notices the slots follow, besides the character client's skill-bar ones.
inline constexpr uint32_t UI_MSG_DECK_BUILDER_AGENT = 0x1000018B;  // {agent or 0}: opened or closed
inline constexpr uint32_t UI_MSG_SKILL_KEY_FLASH = 0x1000019A;     // code: hot-key index + 6
inline constexpr uint32_t SKILL_SLOT_FLASH_CODE_BASE = 6;
// Broadcasts raised.
inline constexpr uint32_t UI_MSG_DECK_BUILDER_QUERY = 0x1000018C;  // out: agent the deck builder edits
inline constexpr uint32_t UI_MSG_DECK_BUILDER_OPEN = 0x1000018D;   // {agent}
inline constexpr uint32_t UI_MSG_HERO_SLOT_TOGGLE = 0x1000019B;    // out flag: a click toggles a hero's slot

// Preference flag: no skill tooltips on the HUD bar.
inline constexpr uint32_t SKILL_BAR_PREF_NO_TIP = 52;
// Chat notice when a restricted skill leaves the bar for another.
inline constexpr uint32_t SKILL_BAR_TEXT_RESTRICTED_REMOVED = 72196;
inline constexpr uint32_t SKILL_BAR_NOTICE_CHANNEL = 10;
inline constexpr uint32_t SKILL_BAR_RESTRICTED_LIMIT = 3;

// Drag results.
inline constexpr int32_t SKILL_SLOT_ACCEPT = 3;
inline constexpr int32_t SKILL_SLOT_DROP_REMOVES = 5;  // the target took the skill off the bar

int32_t GmSkillBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmSkillSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The slot grid for a bar size: columns, rows and the square slot side.
struct SkillBarGrid {
    uint32_t columns;
    uint32_t rows;
    float size;
};
SkillBarGrid GmSkillBarComputeGrid(FrameSize bar, bool oneRow);
// The lower-left corner of slot index in a bar of height h (y up).
FramePoint GmSkillBarSlotPos(const SkillBarGrid &grid, float h, uint32_t index);
// The edge a bar of this placement sits on.
uint32_t GmSkillBarPickEdge(const FrameMsgMoved &moved);
// The rectangle the background nine-grid covers for a frame rectangle and
// mode (grown by the mode's insets, its edges swapped where it mirrors),
// and its art file.
FrameRect GmSkillBarBackgroundRect(const FrameRect &frame, const SkillBarMode &mode);
uint32_t GmSkillBarBackgroundArt(const SkillBarMode &mode);

// Puts skill into the agent's slot as the bar does for a skill dropped from
// a list: linked skills, copies, and emptying the slots it conflicts with.
// false when refused (no copy available, unknown agent).
bool GmSkillBarPlace(uint32_t agent, uint32_t hotKey, uint32_t skill);
