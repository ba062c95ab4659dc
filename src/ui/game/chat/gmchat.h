// The chat window (HUD child "Chat"): the log, six channel tabs, the channel
// filters and the edit boxes that turn typed text into one outgoing line
// with its channel designator. Also the services other game-screen windows
// use: channel colours, the log's line inset and the report key.
#pragma once
#include <cstdint>
#include <string>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CHAT_TABS = 6;
inline constexpr uint32_t CHAT_TAB_NONE = CHAT_TABS;  // no tab set yet
inline constexpr uint32_t CHAT_TAB_WHISPER = 5;
inline constexpr uint32_t CHAT_COMM_NONE = 15;

inline constexpr uint32_t CHAT_STATE_CLOSED = 0;
inline constexpr uint32_t CHAT_STATE_OPEN = 1;
inline constexpr uint32_t CHAT_STATE_TYPING = 2;
inline constexpr uint32_t CHAT_STATE_NONE = 3;  // until the first state is set

// Room of the built line and of the validation buffer (terminator included).
inline constexpr uint32_t CHAT_LINE_CHARS = 122;
inline constexpr uint32_t CHAT_MESSAGE_MAX = 121;
inline constexpr uint32_t CHAT_WHISPER_ROOM = 120;  // name and message together
inline constexpr uint32_t CHAT_APPEND_MAX = 120;
inline constexpr uint32_t CHAT_NAME_MAX = 20;

// Messages of the chat frame.
inline constexpr uint32_t GM_CHAT_MSG_CLOSE = 70;
inline constexpr uint32_t GM_CHAT_MSG_FOCUS = 71;
inline constexpr uint32_t GM_CHAT_MSG_IS_CLOSED = 72;     // out int32_t
inline constexpr uint32_t GM_CHAT_MSG_OPEN = 73;
inline constexpr uint32_t GM_CHAT_MSG_START_TYPING = 74;
inline constexpr uint32_t GM_CHAT_MSG_WHISPER = 75;       // name (char16_t *) or null

// Children of the chat frame.
inline constexpr int32_t GM_CHAT_CHILD_STATE_BUTTON = 0;
inline constexpr int32_t GM_CHAT_CHILD_EDIT_MESSAGE = 1;
inline constexpr int32_t GM_CHAT_CHILD_EDIT_NAME = 2;
inline constexpr int32_t GM_CHAT_CHILD_FILTERS = 3;
inline constexpr int32_t GM_CHAT_CHILD_LOG = 4;
inline constexpr int32_t GM_CHAT_CHILD_TABS = 5;
// The tip beside an edit box.
inline constexpr int32_t GM_CHAT_EDIT_CHILD_TIP = 0x1000000;

// Messages of the chat's state button, log and tab page control, and of
// its edit boxes.
inline constexpr uint32_t GM_CHAT_BTN_MSG_STATE = 81;
inline constexpr uint32_t GM_CHAT_LOG_MSG_OPEN = 70;
inline constexpr uint32_t GM_CHAT_PAGE_MSG_STATE = 79;
inline constexpr uint32_t GM_CHAT_EDIT_MSG_REFRESH = 84;
inline constexpr uint32_t GM_CHAT_EDIT_MSG_TIP = 85;  // text id, GM_CHAT_TEXT_NO_TIP removes it
// Notifications an edit box raises to the chat frame: its text colour
// (param1: uint32_t * to fill) and every key down (param1: FrameMsgKey *).
inline constexpr int32_t GM_CHAT_EDIT_NOTIFY_COLOUR = 12;
inline constexpr int32_t GM_CHAT_EDIT_NOTIFY_KEY = 13;

// UI notifications the chat window takes and raises.
inline constexpr uint32_t UI_MSG_CHAT_APPEND = 0x10000189;       // char16_t * text
inline constexpr uint32_t UI_MSG_GAME_EXAMINE = 0x10000191;
inline constexpr uint32_t UI_MSG_GAME_TOGGLE_EXAMINE = 0x10000192;
inline constexpr uint32_t UI_MSG_HELP_GUIDE_OPEN = 0x10000196;

// Texts.
inline constexpr uint32_t GM_CHAT_TEXT_TITLE = 845;
inline constexpr uint32_t GM_CHAT_TEXT_TIP_NOT_ALLOWED = 714;
inline constexpr uint32_t GM_CHAT_TEXT_TIP_INVALID = 715;
inline constexpr uint32_t GM_CHAT_TEXT_NO_TIP = 100298;
inline constexpr uint32_t GM_CHAT_TEXT_HINT_NEW_PLAYER = 728;
inline constexpr uint32_t GM_CHAT_TEXT_HINT_WHISPER = 729;
inline constexpr uint32_t GM_CHAT_TEXT_HINT_NAME = 730;
inline constexpr uint32_t GM_CHAT_TEXT_TOO_LONG = 63457;

// Preferences.
inline constexpr uint32_t GM_CHAT_PREF_STATE = 1;  // numeric
inline constexpr uint32_t GM_CHAT_PREF_TAB = 2;    // numeric
inline constexpr uint32_t GM_CHAT_PREF_NEW_PLAYER = 47;

// The frame procedure of the "Chat" frame.
int32_t GmChatProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The class both edit boxes carry on top of their edit skin.
int32_t GmChatEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The strip of six channel filter check buttons.
int32_t GmChatFiltersProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Channel of a tab (CHAT_COMM_NONE for none) and tab of a channel key
// (CHAT_TAB_NONE for none).
uint32_t GmChatTabToCommType(uint32_t tab);
uint32_t GmChatKeyToTab(uint32_t key);
// The designator character of a channel; 0 for a channel without one.
char16_t GmChatCommDesignator(uint32_t commType);
// The line sent for typed text on a tab: the text as typed when it begins
// with a designator or '/', else the tab's designator, on the whisper tab
// the name and a comma, then the text.
std::u16string GmChatBuildLineText(uint32_t tab, const char16_t *text, const char16_t *name);
// The message edit's limit on a tab with the whisper name given.
uint32_t GmChatMessageLimit(uint32_t tab, uint32_t nameLength);

// Colours of the chat log's lines by channel (ARGB).
void GmChatGetTextColor(uint32_t commType, uint32_t *argb);
void GmChatGetNameColor(uint32_t commType, uint32_t *argb);
// The edit box's text colour on a tab.
uint32_t GmChatGetEditColor(uint32_t tab, uint32_t failureFlags, const char16_t *text);
// The log's line inset for a text language.
float GmChatGetLineInset(uint32_t language);

// Whether the report key (action 148) is held: a click made meanwhile is a
// report to the party. Never while observing.
bool GmIsKey148Down();
