// The battle guide ("PartyBattle", floating-dialog row 27): the battles the
// party client offers in a battle outpost (mission type 4 or 15), in sort
// order, with a party name for the battles that take one and a confirmation
// before joining a tournament.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t PartyBattleProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// A list item: create param = the battle index (non-zero).
int32_t BattleGuideItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Sort code of a battle type; types outside the table log and sort as 0.
uint32_t BattleTypeToSortCodeLut(uint32_t type);

inline constexpr int32_t PT_BATTLE_CHILD_ACTION = 0;
inline constexpr int32_t PT_BATTLE_CHILD_CANCEL = 1;
inline constexpr int32_t PT_BATTLE_CHILD_TOURNAMENT = 2;
inline constexpr int32_t PT_BATTLE_CHILD_CONFIRM = 3;
inline constexpr int32_t PT_BATTLE_CHILD_NAME = 4;
inline constexpr int32_t PT_BATTLE_CHILD_LIST = 5;  // view; its page is the selectable list
inline constexpr int32_t PT_BATTLE_CHILD_LABEL = 6;

inline constexpr int32_t PT_BATTLE_ITEM_ICON = 0;
inline constexpr int32_t PT_BATTLE_ITEM_HIGHLIGHT = 1;
inline constexpr int32_t PT_BATTLE_ITEM_DESC = 2;
inline constexpr int32_t PT_BATTLE_ITEM_TITLE = 3;

inline constexpr uint32_t PT_BATTLE_TYPE_NONE = 11;  // the remembered type when nothing is chosen
inline constexpr uint32_t PT_BATTLE_NAME_MAX_4 = 32;
inline constexpr uint32_t PT_BATTLE_NAME_MAX = 20;
inline constexpr uint32_t PT_BATTLE_ART_ICONS = 283989;  // 128 x 128: four 64 x 64 icons
inline constexpr uint32_t PT_BATTLE_ICONS = 4;
inline constexpr uint32_t ICON_INDICES = PT_BATTLE_ICONS;
inline constexpr float PT_BATTLE_BUTTON_MIN = 100;

// Broadcast with the chosen battle's tournament id by the third button.
inline constexpr uint32_t UI_MSG_TOURNAMENT_SHOW = 0x10000187;

// Texts.
inline constexpr uint32_t PT_BATTLE_TEXT_CANCEL = 24;
inline constexpr uint32_t PT_BATTLE_TEXT_YES = 25;
inline constexpr uint32_t PT_BATTLE_TEXT_NO = 26;
inline constexpr uint32_t PT_BATTLE_TEXT_TOURNAMENT = 63141;
inline constexpr uint32_t PT_BATTLE_TEXT_TITLE_4 = 61770;
inline constexpr uint32_t PT_BATTLE_TEXT_TITLE_15 = 61771;
inline constexpr uint32_t PT_BATTLE_TEXT_JOIN = 59871;
inline constexpr uint32_t PT_BATTLE_TEXT_NAMED = 63140;
inline constexpr uint32_t PT_BATTLE_TEXT_ENTER_TOURNAMENT = 59783;
inline constexpr uint32_t PT_BATTLE_TEXT_REGISTER = 59784;
inline constexpr uint32_t PT_BATTLE_TEXT_CHOOSE = 59780;
inline constexpr uint32_t PT_BATTLE_TEXT_LABEL_4 = 59813;
inline constexpr uint32_t PT_BATTLE_TEXT_LABEL_15 = 59814;
inline constexpr uint32_t PT_BATTLE_TEXT_CONFIRM_4 = 63142;
inline constexpr uint32_t PT_BATTLE_TEXT_CONFIRM_15 = 63143;
