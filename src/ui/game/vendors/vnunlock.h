// The unlock pages of the service window: heroes, item components and
// skills become available for the account in exchange for points (the
// character's statistic 11). Each page lists what the non-player character
// offers, shows the points available and the selected entry's cost, and
// unlocks through the character client; the answer comes back as the
// transaction notifications every page handles.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/game/vendors/vnwindow.h"

// ------------------------------------------------------------------ heroes
inline constexpr int32_t VN_UNLOCK_HERO_CHILD_HELP = 0;
inline constexpr int32_t VN_UNLOCK_HERO_CHILD_POINTS = 1;
inline constexpr int32_t VN_UNLOCK_HERO_CHILD_STATUS = 2;
inline constexpr int32_t VN_UNLOCK_HERO_CHILD_LIST = 3;
inline constexpr int32_t VN_UNLOCK_HERO_CHILD_UNLOCK = 4;
inline constexpr int32_t VN_UNLOCK_HERO_CHILD_EXIT = 5;
inline constexpr int32_t VN_UNLOCK_HERO_CHILD_ERROR = 6;

inline constexpr uint32_t VN_UNLOCK_HERO_TEXT_HELP = 54517;
inline constexpr uint32_t VN_UNLOCK_HERO_TEXT_POINTS = 1070;       // {num1}
inline constexpr uint32_t VN_UNLOCK_HERO_TEXT_IS_UNLOCKED = 54559; // {str1 the hero's name}
inline constexpr uint32_t VN_UNLOCK_HERO_TEXT_PRICE = 54516;       // {num1}
inline constexpr uint32_t VN_UNLOCK_HERO_TEXT_UNLOCK = 35046;
inline constexpr uint32_t VN_UNLOCK_HERO_COLOR_POINTS = 0xFFFFEAB8;
inline constexpr uint32_t VN_UNLOCK_HERO_COLOR_GREY = 0xFFA0A0A0;
inline constexpr uint32_t VN_UNLOCK_HERO_COLOR_PRICE = 0xFFF0F0F0;
inline constexpr uint32_t VN_UNLOCK_HERO_COLOR_SHORT = 0xFFFC423B;
// The answer naming the hero: the top byte marks a hero unlock.
inline constexpr uint32_t VN_UNLOCK_HERO_ANSWER = 0x0e000000;

int32_t VnUnlockHeroProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ------------------------------------------------- item and skill pages
// Their shared frame: a row of square picker buttons along the top, the
// help under it, the unlock and exit buttons in the foot's corners with the
// points between them, and the selection's cost (a reward points control)
// just above the buttons; the page's own lists take the room between.
struct VnUnlockFrame {
    int32_t firstPicker;
    uint32_t pickers;
    float pickerSide;
    int32_t help, unlock, exit, points, cost;
};
// The room left between the frame's top part and its foot, each counted from
// its own edge of the page.
struct VnUnlockRoom {
    float top, bottom;
};
VnUnlockRoom VnUnlockPlaceFrame(FrameId page, const VnUnlockFrame &frame, float width, float height);
// The unlock button is enabled when the page may unlock (nothing issued and
// a selection it can buy) and the cost control finds the cost affordable.
void VnUnlockUpdateButton(FrameId page, const VnUnlockFrame &frame, bool mayUnlock);

// ------------------------------------------------------------------- items
inline constexpr int32_t VN_UNLOCK_ITEM_CHILD_UNLOCK = 1;
inline constexpr int32_t VN_UNLOCK_ITEM_CHILD_EXIT = 2;
inline constexpr int32_t VN_UNLOCK_ITEM_CHILD_ERROR = 3;
inline constexpr int32_t VN_UNLOCK_ITEM_CHILD_DETAIL = 4;
inline constexpr int32_t VN_UNLOCK_ITEM_CHILD_GROUPS = 5;
inline constexpr int32_t VN_UNLOCK_ITEM_CHILD_POINTS = 6;
inline constexpr int32_t VN_UNLOCK_ITEM_CHILD_COST = 7;
inline constexpr int32_t VN_UNLOCK_ITEM_CHILD_HELP = 8;
inline constexpr int32_t VN_UNLOCK_ITEM_CHILD_TYPE_FIRST = 9;  // 9..20
inline constexpr uint32_t VN_UNLOCK_ITEM_TYPE_BUTTONS = 12;
inline constexpr uint32_t VN_UNLOCK_ITEM_TEXT_UNLOCK = 1072;
inline constexpr uint32_t VN_UNLOCK_ITEM_TEXT_HELP = 1073;
inline constexpr uint32_t VN_UNLOCK_ITEM_TEXT_UNLOCKED = 1076;
inline constexpr uint32_t VN_UNLOCK_ITEM_ANSWER = 0x0f000000;
inline constexpr uint32_t VN_UNLOCK_ITEM_DATA_COMPONENT = 8;  // ITEM_TYPE_COMPONENT
inline constexpr uint32_t VN_UNLOCK_ITEM_GROUP_HEADERLESS = 11;

// The item type of a type button's child code (9..20).
uint32_t VnUnlockItemButtonType(int32_t childCode);
// The unlock kind of a component's target item type: 0, 1, or 4 (logged)
// for a type the page does not know.
uint32_t VnUnlockItemKindOfTarget(uint32_t targetType);
// The kind the cost display gets for an item: 4 for one that is not a
// component or has no cost.
uint32_t VnUnlockItemKind(uint32_t itemId);

// Item-type button: a check button showing an item type's picture.
inline constexpr uint32_t VN_ITEM_TYPE_BUTTON_MSG_GET = 81;  // out u32
inline constexpr uint32_t VN_ITEM_TYPE_BUTTON_MSG_SET = 82;  // value: type below 46
inline constexpr uint32_t VN_ITEM_TYPE_NONE = 46;
// The background picture of an item type (24 for an unknown type).
uint32_t VnItemTypeButtonPicture(uint32_t itemType);
int32_t VnItemTypeButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Item group: the unlockable items of one profession.
inline constexpr uint32_t VN_UNLOCK_GROUP_MSG_CLEAR_SELECTION = 70;
inline constexpr uint32_t VN_UNLOCK_GROUP_MSG_ADD = 72;       // const uint32_t * item id
inline constexpr uint32_t VN_UNLOCK_GROUP_MSG_SELECTED = 74;  // out u32 item id or 0
inline constexpr int32_t VN_UNLOCK_GROUP_NOTIFY_SELECTED = 7;
inline constexpr int32_t VN_UNLOCK_GROUP_NOTIFY_DOUBLE = 8;
inline constexpr int32_t VN_UNLOCK_GROUP_NOTIFY_CLEARED = 9;
inline constexpr int32_t VN_UNLOCK_GROUP_NOTIFY_ITEM = 10;   // param1 item id
inline constexpr int32_t VN_UNLOCK_GROUP_CHILD_HEADER = 0;
inline constexpr int32_t VN_UNLOCK_GROUP_CHILD_LIST = 1;
int32_t VnUnlockItemGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out);

int32_t VnUnlockItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ------------------------------------------------------------------ skills
inline constexpr int32_t VN_UNLOCK_SKILL_CHILD_UNLOCK = 1;
inline constexpr int32_t VN_UNLOCK_SKILL_CHILD_EXIT = 2;
inline constexpr int32_t VN_UNLOCK_SKILL_CHILD_ERROR = 3;
inline constexpr int32_t VN_UNLOCK_SKILL_CHILD_LIST = 4;
inline constexpr int32_t VN_UNLOCK_SKILL_CHILD_POINTS = 5;
inline constexpr int32_t VN_UNLOCK_SKILL_CHILD_COST = 6;
inline constexpr int32_t VN_UNLOCK_SKILL_CHILD_HELP = 7;
inline constexpr int32_t VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST = 8;  // 8..17
inline constexpr uint32_t VN_UNLOCK_SKILL_PROFESSION_BUTTONS = 10;
inline constexpr uint32_t VN_UNLOCK_SKILL_TEXT_UNLOCK = 1078;
inline constexpr uint32_t VN_UNLOCK_SKILL_TEXT_HELP = 1079;
inline constexpr uint32_t VN_UNLOCK_SKILL_TEXT_HEADING = 58902;  // {str1 profession}
inline constexpr uint32_t VN_UNLOCK_SKILL_COST = 1000;
inline constexpr uint32_t VN_UNLOCK_SKILL_COST_ELITE = 3000;
inline constexpr uint32_t VN_UNLOCK_SKILL_ANSWER = 0x10000000;
// List entry flags.
inline constexpr uint32_t VN_UNLOCK_SKILL_FLAG_UNLOCKED = 0x1;
inline constexpr uint32_t VN_UNLOCK_SKILL_FLAG_FIRST_LIST = 0x4;

// The profession of a profession button's child code (8..17).
uint32_t VnUnlockSkillButtonProfession(int32_t childCode);
// Cost and kind of a locked skill.
uint32_t VnUnlockSkillCost(uint32_t skill);
uint32_t VnUnlockSkillKind(uint32_t skill);
// The answer that asks for a profession's skills.
uint32_t VnUnlockSkillRequest(uint32_t profession);

int32_t VnUnlockSkillProc(const FrameMsgHdr *hdr, const void *msg, void *out);
