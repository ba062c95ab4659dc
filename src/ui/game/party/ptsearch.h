// The party search window (floating dialog "PartySearch") and its three
// pages: the district's party listings grouped by category, the player's
// heroes and the outpost's henchmen. The window's buttons act on the shown
// page's selection; a party that may be managed publishes its own listing
// from the description panel.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// ------------------------------------------------------------ lists
inline constexpr uint32_t LIST_PARTIES = 0;
inline constexpr uint32_t LIST_HEROES = 1;
inline constexpr uint32_t LIST_HENCHMEN = 2;
inline constexpr uint32_t LISTS = 3;

// ------------------------------------------------------- categories
inline constexpr uint32_t PT_SEARCH_CATEGORIES = 5;
inline constexpr uint32_t PT_SEARCH_CATEGORY_NONE = 5;  // also the order table's end marker
inline constexpr uint32_t PT_SEARCH_CATEGORY_DEFAULT = 1;
uint32_t PtSearchCategoryFromOrder(uint32_t position);
int32_t PtSearchCategoryToOrder(uint32_t category);
uint32_t PtSearchCategoryGetTextId(uint32_t category);
// The collapse preference flag of a category; logs and answers PREF_FLAGS
// for anything else.
uint32_t PtSearchCategoryGetPrefFlag(uint32_t category);
inline constexpr uint32_t PT_SEARCH_PREF_ALL_LANGUAGES = 43;

// ------------------------------------------------------------ window
int32_t PtSearchProc(const FrameMsgHdr *hdr, const void *msg, void *out);

inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_ACCEPT = 0;
inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_HERO_ADD = 1;
inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_HIRE = 2;
inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_DECLINE = 3;
inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_CLOSE = 4;
inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_ASK = 5;
inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_REMOVE = 6;
inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_WITHDRAW = 7;
inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_WHISPER = 8;
inline constexpr int32_t PT_SEARCH_CHILD_BUTTON_VOTE = 9;
inline constexpr int32_t PT_SEARCH_BUTTONS = 10;
inline constexpr int32_t PT_SEARCH_CHILD_LANGUAGE = 10;
inline constexpr int32_t PT_SEARCH_CHILD_LISTING = 11;
inline constexpr int32_t PT_SEARCH_CHILD_DESCRIPTION = 12;
inline constexpr int32_t PT_SEARCH_CHILD_PAGES = 13;
inline constexpr int32_t PT_SEARCH_CHILD_HEADER = 14;

// UI notifications of the window.
inline constexpr uint32_t PT_UI_MSG_SEARCH_CLOSED = 0x100001A5;
inline constexpr uint32_t PT_UI_MSG_SEARCH_QUERY = 0x100001A6;  // out u32: 1 while a window exists
inline constexpr uint32_t PT_UI_MSG_SEARCH_OPENED = 0x100001A7;

// Messages from the window to a page.
inline constexpr uint32_t PT_SEARCH_PAGE_MSG_SELECTION = 70;  // out u32
inline constexpr uint32_t PT_SEARCH_PAGE_MSG_OWN_SIZE = 71;   // own size (FrameMsgValue)
inline constexpr uint32_t PT_SEARCH_PAGE_MSG_FILTER = 72;     // listing page only
// Notifications of a page (inside the page control's notification 7).
inline constexpr int32_t PT_SEARCH_PAGE_NOTIFY_ACTIVATE = 6;
inline constexpr int32_t PT_SEARCH_PAGE_NOTIFY_SELECT = 7;  // param1 = id, 0 none

// ------------------------------------------------- description panel
int32_t PtSearchDescriptionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t PT_SEARCH_DESC_CHILD_FIELD = 0;
inline constexpr int32_t PT_SEARCH_DESC_CHILD_CATEGORY = 1;
inline constexpr uint32_t PT_SEARCH_DESC_MSG_GET_TEXT = 70;      // max chars (FrameMsgValue) / out buffer
inline constexpr uint32_t PT_SEARCH_DESC_MSG_GET_LENGTH = 71;    // out u32
inline constexpr uint32_t PT_SEARCH_DESC_MSG_GET_CATEGORY = 72;  // out u32
inline constexpr uint32_t PT_SEARCH_DESC_MSG_REFRESH = 73;       // reset flag (FrameMsgValue)
inline constexpr int32_t PT_SEARCH_DESC_NOTIFY_SUBMIT = 6;
inline constexpr int32_t PT_SEARCH_DESC_NOTIFY_CATEGORY = 7;  // param1 = category

// ------------------------------------------------------ listing page
int32_t PtSearchPartyListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtSearchCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtSearchPartyProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtSearchColumnsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtSearchTextInsetsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Whether the language filter hides a listing.
bool PtSearchIsFiltered(uint32_t searchId);

inline constexpr int32_t PT_SEARCH_LIST_CHILD_COLUMNS = 0;
inline constexpr int32_t PT_SEARCH_LIST_CHILD_VIEW = 1;
inline constexpr int32_t PT_SEARCH_GROUP_CHILD_HEADER = 0;
inline constexpr int32_t PT_SEARCH_GROUP_CHILD_LIST = 1;
inline constexpr int32_t PT_SEARCH_ENTRY_CHILD_ICON = 0;
inline constexpr int32_t PT_SEARCH_ENTRY_CHILD_NAME = 1;
inline constexpr int32_t PT_SEARCH_ENTRY_CHILD_REQUEST = 2;
inline constexpr int32_t PT_SEARCH_ENTRY_CHILD_SIZE = 3;
inline constexpr int32_t PT_SEARCH_ENTRY_CHILD_DISTRICT = 4;
inline constexpr int32_t PT_SEARCH_ENTRY_CHILD_DESCRIPTION = 5;
inline constexpr int32_t PT_SEARCH_ENTRY_CHILD_HIGHLIGHT = 6;
inline constexpr uint32_t PT_SEARCH_ENTRY_STYLE_TIP = 0x1000;

// Category group messages.
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_ADD = 70;           // const uint32_t *search id
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_ADD_QUIET = 71;     // const uint32_t *search id
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_OWN = 72;           // own id (FrameMsgValue)
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_OWN_SIZE = 73;      // own size (FrameMsgValue)
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_SORTED = 74;
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_COUNT = 75;         // out u32 unfiltered
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_REMOVE = 76;        // search id / out u32 flag
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_SELECT_FIRST = 77;  // out u32 (optional)
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_REQUEST = 78;       // const PtSearchRequest *
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_SELECT = 79;        // search id or 0
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_CHANGED_ALL = 80;   // change bits
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_FILTER = 81;
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_CHANGED = 82;       // const uint32_t[2] / out u32 flag
inline constexpr uint32_t PT_SEARCH_GROUP_MSG_TOTAL = 83;         // out u32 (tests, bench)
// Notifications of a group to the page (through the view's list).
inline constexpr int32_t PT_SEARCH_GROUP_NOTIFY_ACTIVATE = 6;
inline constexpr int32_t PT_SEARCH_GROUP_NOTIFY_SELECT = 7;  // param1: search id, 0 = none

// Entry messages.
inline constexpr uint32_t PT_SEARCH_ENTRY_MSG_DESELECT = 70;
inline constexpr uint32_t PT_SEARCH_ENTRY_MSG_SELECT = 71;
inline constexpr uint32_t PT_SEARCH_ENTRY_MSG_SIZE = 72;
inline constexpr uint32_t PT_SEARCH_ENTRY_MSG_REFRESH = 74;
inline constexpr uint32_t PT_SEARCH_ENTRY_MSG_REQUEST = 75;  // const PtSearchRequest *
inline constexpr uint32_t PT_SEARCH_ENTRY_MSG_CHANGED = 76;  // change bits
inline constexpr uint32_t PT_SEARCH_ENTRY_MSG_MARKS = 77;    // out u32 request marks
inline constexpr uint32_t PT_SEARCH_ENTRY_MSG_SET = 78;      // const uint32_t[2] {search id, marks}
// Notifications of an entry: pressed (select), pressed twice (activate).
inline constexpr int32_t PT_SEARCH_ENTRY_NOTIFY_SELECT = 7;
inline constexpr int32_t PT_SEARCH_ENTRY_NOTIFY_ACTIVATE = 8;
inline constexpr uint32_t PT_SEARCH_MARK_IN = 0x1;
inline constexpr uint32_t PT_SEARCH_MARK_OUT = 0x2;

struct PtSearchRequest {
    uint32_t searchId;
    uint32_t one;
    uint32_t bits;
    uint32_t mask;
};

// ------------------------------------------- hero and henchman pages
int32_t PtSearchHeroListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtSearchHenchmanListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtSearchHeroProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtSearchHenchmanProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t PT_SEARCH_ROW_CHILD_NAME = 0;
inline constexpr int32_t PT_SEARCH_ROW_CHILD_TAG = 1;
inline constexpr int32_t PT_SEARCH_ROW_CHILD_HIGHLIGHT = 2;
inline constexpr uint32_t PT_SEARCH_ROW_MSG_DESELECT = 70;
inline constexpr uint32_t PT_SEARCH_ROW_MSG_SELECT = 71;
inline constexpr uint32_t PT_SEARCH_ROW_MSG_IN_PARTY = 73;  // flag (FrameMsgValue)
inline constexpr uint32_t PT_SEARCH_ROW_MSG_STATE = 74;     // out u32: bit 0 in party, bit 1 selected

// The list frame of a page (its view's page), 0 without one.
FrameId PtSearchPageGetList(FrameId page);
