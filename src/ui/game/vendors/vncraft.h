// The crafter page of the service window: what the crafter makes, what each
// item costs in gold, skill points and materials against what the player
// holds, a quantity limited to what can be paid, and the craft itself,
// which hands over the material stacks the formula needs (smallest first).
// The page keeps the crafting element cache for as long as it lives.
#pragma once
#include <cstdint>

#include "const/constitem.h"
#include "engine/frame/frmsg.h"

// Page children (form "VnCraft").
inline constexpr int32_t VN_CRAFT_CHILD_CRAFT = 0;     // "BtnCraft"
inline constexpr int32_t VN_CRAFT_CHILD_EXIT = 1;      // "BtnExit"
inline constexpr int32_t VN_CRAFT_CHILD_LIST = 2;      // "ListItems"
inline constexpr int32_t VN_CRAFT_CHILD_GOLD = 3;      // "GoldInv"
inline constexpr int32_t VN_CRAFT_CHILD_DETAIL = 4;    // "Detail"
inline constexpr int32_t VN_CRAFT_CHILD_HELP = 5;      // "TxtHelp"
inline constexpr int32_t VN_CRAFT_CHILD_TXT_GOLD = 6;  // "TxtGold"
inline constexpr int32_t VN_CRAFT_CHILD_MSGBOX = 7;    // message boxes

inline constexpr uint32_t VN_CRAFT_PAGE_FLAG_ISSUED = 0x1;

// Crafter row children beside the item row's.
inline constexpr int32_t VN_CRAFT_ROW_CHILD_FORMULA = 4;   // "Formula"
inline constexpr int32_t VN_CRAFT_ROW_CHILD_GOLD = 5;      // "Gold"
inline constexpr int32_t VN_CRAFT_ROW_CHILD_QUANTITY = 6;  // "QuantityEdit", detail variant
inline constexpr int32_t VN_CRAFT_ROW_CHILD_SKILL = 7;     // "SkillPoint"
inline constexpr uint32_t VN_CRAFT_DETAIL_HEIGHT = 155;

// Crafter row messages: out u32 the quantity; an element's held total
// changed (value; 41 = every element).
inline constexpr uint32_t VN_CRAFT_ROW_MSG_QUANTITY = 77;
inline constexpr uint32_t VN_CRAFT_ROW_MSG_ELEMENT = 78;
// Detail row notification: whether at least one unit can be paid (param1).
inline constexpr int32_t VN_CRAFT_ROW_NOTIFY_CRAFTABLE = 9;

// Element cost display: four slots (children 0-3) laid out right to left.
// Its message and the slots' carry these records.
inline constexpr uint32_t VN_CRAFT_MSG_SET = 70;
struct VnCraftFormulaSet {
    uint32_t formula;
    uint32_t multiplier;
    uint32_t quantity;
};
struct VnCraftElementSet {
    uint32_t element;
    uint32_t needed;
    uint32_t held;
};
inline constexpr uint32_t VN_CRAFT_STYLE_SLOT_TEXT = 0x1000;  // slots show the needed count
inline constexpr uint32_t VN_CRAFT_STYLE_SLOT_TIP = 0x2000;   // slots have tooltips
inline constexpr int32_t VN_CRAFT_SLOT_CHILD_TEXT = 0;
inline constexpr int32_t VN_CRAFT_SLOT_CHILD_IMAGE = 1;
inline constexpr float VN_CRAFT_SLOT_ICON = 16;
inline constexpr float VN_CRAFT_SLOT_TEXT_W = 28;
// Skill point cost display children.
inline constexpr int32_t VN_CRAFT_SKILL_CHILD_TEXT = 0;
inline constexpr int32_t VN_CRAFT_SKILL_CHILD_ICON = 1;

// Data.
inline constexpr uint32_t VN_CRAFT_STAT_SKILL_POINTS = 13;
inline constexpr uint32_t VN_CRAFT_ITEM_FLAG_SINGLE = 0x2;
inline constexpr uint32_t VN_CRAFT_ITEM_FLAG_STACKABLE = 0x80000;
inline constexpr uint32_t VN_CRAFT_STACK_MAX = 250;
inline constexpr uint32_t VN_CRAFT_UNSTACKED_MAX = 10;
inline constexpr uint32_t VN_CRAFT_GIVE_MAX = 16;  // stacks one transaction takes

// Art: the element images (41 of 16 x 16 in a 128 x 128 art) and the skill
// point icon (16 x 16).
inline constexpr uint32_t VN_CRAFT_ART_ELEMENTS = 143027;
inline constexpr uint32_t VN_CRAFT_ART_SKILL_POINT = 329774;

// Colours.
inline constexpr uint32_t VN_CRAFT_COLOR_TEXT = 0xFFFFEAB8;
inline constexpr uint32_t VN_CRAFT_COLOR_SHORT = 0xFFFC423B;
inline constexpr uint32_t VN_CRAFT_COLOR_SKILL = 0xFFFFFFFF;
inline constexpr uint32_t VN_CRAFT_COLOR_SKILL_SHORT = 0xFFFF0000;

// Texts.
inline constexpr uint32_t VN_CRAFT_TEXT_NUMBER = 4;  // {num1}
inline constexpr uint32_t VN_CRAFT_TEXT_NO_NAME = 3;
inline constexpr uint32_t VN_CRAFT_TEXT_CRAFT = 972;
inline constexpr uint32_t VN_CRAFT_TEXT_HAVE = 973;   // {str1 the cost}
inline constexpr uint32_t VN_CRAFT_TEXT_SHORT = 974;  // {str1 the cost, num1 the shortfall}
inline constexpr uint32_t VN_CRAFT_TEXT_HELP = 975;
inline constexpr uint32_t VN_CRAFT_TEXT_TOO_MANY = 976;  // too many stacks for one craft
inline constexpr uint32_t VN_CRAFT_TEXT_GOLD = 1043;
inline constexpr uint32_t VN_CRAFT_TEXT_COST = 2506;  // {num1 count, str1 what}
inline constexpr uint32_t VN_CRAFT_TEXT_SKILL_POINTS = 69952;

// How many of an item can be paid for: gold, skill points and the held
// totals of the formula's elements, then one at a time (flag 0x2), 250
// for stacks, else 10. 0 when the formula is missing or unusable.
struct VnCraftFunds {
    uint32_t gold;
    uint32_t skillPoints;
    const uint32_t *elementTotals;  // ITEM_ELEMENTS entries
};
uint32_t VnCraftLimit(uint32_t formula, uint32_t multiplier, uint32_t itemFlags, const VnCraftFunds &funds);
// The element image of an element id (38 and 40 swap); none above 40.
uint32_t VnCraftElementImage(uint32_t element);

// The material stacks a craft of `quantity` units of the item hands over,
// from the element cache in its order until each need is covered. Returns
// the stack count, which may exceed VN_CRAFT_GIVE_MAX (then `ids` holds
// only the first VN_CRAFT_GIVE_MAX).
uint32_t VnCraftCollectStacks(uint32_t formula, uint32_t multiplier, uint32_t quantity,
                              uint32_t ids[VN_CRAFT_GIVE_MAX]);

int32_t VnCraftRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnCraftFormulaProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnCraftElementProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnCraftSkillPointProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// VnCraftProc, the page, is declared with the other pages in vnwindow.h.
