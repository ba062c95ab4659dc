// The feat board: one ranking board of the game, with a tab per list type
// holding its ranked entries (place, score, label), the first three places
// marked by icons and a tooltip per entry with a medal and up to eight names.
// The server opens it; the mission client holds the lists.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t FEAT_BOARD_NONE = 13;  // board index: none shown
inline constexpr uint32_t FEAT_LIST_TYPES = 3;
inline constexpr uint32_t FEAT_NAMES_MAX = 8;
inline constexpr float FEAT_REFRESH_SECONDS = 30;
inline constexpr int32_t FEAT_TIMER_REFRESH = 0;

inline constexpr int32_t FEAT_BOARD_CHILD_DESCRIPTION = 0;
inline constexpr int32_t FEAT_BOARD_CHILD_PAGES = 1;
inline constexpr int32_t FEAT_PAGE_CHILD_HEADING = 0;
inline constexpr int32_t FEAT_PAGE_CHILD_LIST = 1;
inline constexpr uint32_t FEAT_PAGE_MSG_ADD = 70;     // {const FeatEntry *}
inline constexpr uint32_t FEAT_PAGE_MSG_CLEAR = 71;

inline constexpr int32_t FEAT_ENTRY_CHILD_PLACE = 0;
inline constexpr int32_t FEAT_ENTRY_CHILD_SCORE = 1;
inline constexpr int32_t FEAT_ENTRY_CHILD_LABEL = 2;
inline constexpr int32_t FEAT_ENTRY_CHILD_ICON = 3;
inline constexpr uint32_t FEAT_ENTRY_BACKGROUND = 0x20FFFFFF;

inline constexpr int32_t FEAT_DETAIL_CHILD_MEDAL = 0;
inline constexpr int32_t FEAT_DETAIL_CHILD_PLACE = 1;
inline constexpr int32_t FEAT_DETAIL_CHILD_MISSION = 2;
inline constexpr int32_t FEAT_DETAIL_CODE_NAME = 2;     // + name number (1-based)
inline constexpr int32_t FEAT_DETAIL_CODE_BULLET = 10;  // + number of the name after it

inline constexpr uint32_t FEAT_ART_ICONS = 193161;
inline constexpr uint32_t FEAT_ART_MEDALS = 193163;
inline constexpr uint32_t FEAT_TEXT_PLACE = 27505;
inline constexpr uint32_t FEAT_TEXT_SCORE = 4;
inline constexpr uint32_t FEAT_TEXT_NAME = 8;
inline constexpr uint32_t FEAT_TEXT_DETAIL = 34034;

// Create record of an entry's tooltip.
struct FeatDetailCreate {
    uint32_t board;
    uint32_t type;
    uint32_t place;
};

// Tab and page heading texts of a list type; 100298 for another type.
uint32_t FeatTypeGetText(uint32_t type);
uint32_t FeatTypeGetHeading(uint32_t type);
// The text style of an entry's texts at a place.
int32_t FeatEntryTextStyle(uint32_t place);

// Registry row "FeatBoard".
int32_t FeatBoardProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: the list type.
int32_t FeatPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: the const FeatEntry *.
int32_t FeatEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: FeatDetailCreate.
int32_t FeatDetailProc(const FrameMsgHdr *hdr, const void *msg, void *out);
