// The observer browser's match list: collapsible categories of match
// entries over a card that shows the selected match. Matches are read from
// the mission client's observe table by key; the list keeps only keys.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/frmsg.h"
#include "ui/game/gmcli.h"

// List messages, sent by the browser.
inline constexpr uint32_t OB_LIST_MSG_ADD = 70;           // const MissionObserveGame *
inline constexpr uint32_t OB_LIST_MSG_CLEAR = 71;
inline constexpr uint32_t OB_LIST_MSG_COLLECT = 72;       // ObKeyCollect *
inline constexpr uint32_t OB_LIST_MSG_REMOVE = 73;        // key
inline constexpr uint32_t OB_LIST_MSG_SELECT_DEFAULT = 74;  // out uint32_t * (optional)
// Kinds of OB_LIST_MSG_COLLECT.
inline constexpr uint32_t OB_COLLECT_COLLAPSED = 1;
inline constexpr uint32_t OB_COLLECT_EXPANDED = 2;
inline constexpr uint32_t OB_COLLECT_ALL = 3;

// Category messages.
inline constexpr uint32_t OB_CATEGORY_MSG_CLEAR_SELECTION = 70;
inline constexpr uint32_t OB_CATEGORY_MSG_ADD = 72;       // const MissionObserveGame *
inline constexpr uint32_t OB_CATEGORY_MSG_COLLECT = 73;   // ObKeyCollect *
inline constexpr uint32_t OB_CATEGORY_MSG_IS_EMPTY = 74;  // out int32_t
inline constexpr uint32_t OB_CATEGORY_MSG_GET_NAME = 75;  // out UiCtlGroupHeaderName
inline constexpr uint32_t OB_CATEGORY_MSG_SELECTED = 76;  // out uint32_t
inline constexpr uint32_t OB_CATEGORY_MSG_REMOVE = 77;    // key
inline constexpr uint32_t OB_CATEGORY_MSG_SELECT_FIRST = 78;  // out uint32_t

inline constexpr uint32_t OB_CARD_MSG_SHOW = 71;  // key, 0 hides
inline constexpr uint32_t OB_ENTRY_MSG_DESELECTED = 70;
inline constexpr uint32_t OB_ENTRY_MSG_SELECTED = 71;

inline constexpr int32_t OB_LIST_CHILD_VIEW = 0;
inline constexpr int32_t OB_LIST_CHILD_CARD = 1;
inline constexpr int32_t OB_CATEGORY_CHILD_HEADER = 0;
inline constexpr int32_t OB_CATEGORY_CHILD_LIST = 1;
inline constexpr int32_t OB_CARD_TEAM1 = 0, OB_CARD_TEAM2 = 1, OB_CARD_VERSUS = 2, OB_CARD_MISSION = 3,
                         OB_CARD_TIME = 4, OB_CARD_TABARD1 = 5, OB_CARD_TABARD2 = 6, OB_CARD_IMAGE = 7;
inline constexpr int32_t OB_ENTRY_ICON = 0, OB_ENTRY_SELECT = 1, OB_ENTRY_EVENT = 2, OB_ENTRY_TITLE = 3;

// Categories below this stand for game types; 10-12 split type 0 by
// sub-type; 13 collects the rest.
inline constexpr uint32_t CATEGORY_MAPPED_TERM = 10;
inline constexpr uint32_t OB_CATEGORY_OTHER = 13;
inline constexpr uint32_t OB_CATEGORY_NONE = 14;
inline constexpr uint32_t OB_ICON_NONE = 0xFFFFFFFF;
inline constexpr uint32_t OB_IMAGE_FILE = 158156;
inline constexpr uint32_t OB_IMAGE_COUNT = 31;
inline constexpr uint32_t OB_PREF_CATEGORY_FIRST = 27;
inline constexpr uint32_t OB_PREF_NONE = 93;
inline constexpr float OB_CARD_TICK_SECONDS = 30.0f;
inline constexpr uint32_t OB_TEXT_OTHER_TYPE = 3;
inline constexpr uint32_t OB_TEXT_VERSUS_TITLE = 835;
inline constexpr uint32_t OB_TEXT_NO_TEAM = 834;
inline constexpr uint32_t OB_TEXT_EVENT_NUMBER = 2670;
inline constexpr uint32_t OB_TEXT_TIME = 829;
inline constexpr uint32_t OB_COLOR_TEXT = 0xFFF0F0F0;
inline constexpr uint32_t OB_COLOR_SELECTED = 0xFFFFEAB8;

struct ObKeyCollect {
    uint32_t kind;
    std::vector<uint32_t> *gameKeys;
};

// Create param of a category item.
struct ObGameCategoryParam {
    uint32_t category;
    const char16_t *name;  // coded
};

uint32_t ObGameGetCategory(const MissionObserveGame &game);
// Coded name of the match's category.
const char16_t *ObGameCategoryGetName(uint32_t category, const MissionObserveGame &game);
// Collapsed-state preference flag of a category, OB_PREF_NONE for none.
uint32_t ObGameCategoryGetPref(uint32_t category);
uint32_t ObGameEntryGetIcon(const MissionObserveGame &game);
const char16_t *ObGameEntryGetTitle(const MissionObserveGame &game);
const char16_t *ObGameEntryGetEventText(const MissionObserveGame &game);
// Whole minutes counted since the base time, and the advanced base.
void ObGameCardAdvance(uint32_t now, uint32_t *minutes, uint32_t *baseMs);

int32_t ObGameCategoryCompare(FrameId a, FrameId b);
int32_t ObGameCompareByAge(FrameId a, FrameId b);

int32_t ObGameListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ObGameCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ObGameCardProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t ObGameEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
