// The friends dialog: the friend table's five categories in collapsible
// groups (friends online and offline, ignored players, two lists kept on
// this client), the player's own status, adding by name, whispering,
// moving, removing and renaming entries. It works only while the login
// connection is up and shows the shell's re-authentication panel otherwise.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children of the dialog: the list or the re-authentication panel.
inline constexpr int32_t GM_FRIENDS_CHILD_LIST = 0;
inline constexpr int32_t GM_FRIENDS_CHILD_REAUTH = 1;
// Children of the list: the scroll view, whose page holds the status bar
// (code 1) and the five groups (codes 2-6, group kind + 2).
inline constexpr int32_t GM_FRIENDS_LIST_CHILD_VIEW = 0;
inline constexpr int32_t GM_FRIENDS_PAGE_CHILD_STATUS = 1;
inline constexpr int32_t GM_FRIENDS_PAGE_CHILD_GROUP = 2;
// Children of the status bar (form "FriendsListStatus").
inline constexpr int32_t GM_FRIENDS_STATUS_CHILD_NAME = 0;
inline constexpr int32_t GM_FRIENDS_STATUS_CHILD_LABEL = 1;
inline constexpr int32_t GM_FRIENDS_STATUS_CHILD_LIST = 2;
inline constexpr const char16_t *GM_FRIENDS_STATUS_FORM = u"FriendsListStatus";
// Children of a group.
inline constexpr int32_t GM_FRIENDS_GROUP_CHILD_ADD_FRIEND = 1;
inline constexpr int32_t GM_FRIENDS_GROUP_CHILD_ADD_IGNORED = 2;
inline constexpr int32_t GM_FRIENDS_GROUP_CHILD_ENTRIES = 3;
inline constexpr int32_t GM_FRIENDS_GROUP_CHILD_HEADER = 4;
inline constexpr int32_t GM_FRIENDS_GROUP_CHILD_RENAME = 5;
// Children of an entry (its own code is the record's id).
inline constexpr int32_t GM_FRIENDS_ENTRY_CHILD_ACTIONS = 0;
inline constexpr int32_t GM_FRIENDS_ENTRY_CHILD_NAME = 1;
inline constexpr int32_t GM_FRIENDS_ENTRY_CHILD_STATUS = 2;
// Children of the rename dialog.
inline constexpr int32_t GM_FRIENDS_RENAME_CHILD_OK = 0;
inline constexpr int32_t GM_FRIENDS_RENAME_CHILD_CANCEL = 1;
inline constexpr int32_t GM_FRIENDS_RENAME_CHILD_OLD_LABEL = 2;
inline constexpr int32_t GM_FRIENDS_RENAME_CHILD_OLD = 3;
inline constexpr int32_t GM_FRIENDS_RENAME_CHILD_NEW_LABEL = 4;
inline constexpr int32_t GM_FRIENDS_RENAME_CHILD_NEW = 5;
inline constexpr int32_t GM_FRIENDS_RENAME_CHILD_WARNING = 6;

inline constexpr uint32_t GM_FRIENDS_GROUPS = 5;
// Group kinds.
inline constexpr uint32_t GM_FRIENDS_KIND_ONLINE = 0;
inline constexpr uint32_t GM_FRIENDS_KIND_OFFLINE = 1;
inline constexpr uint32_t GM_FRIENDS_KIND_IGNORED = 2;
inline constexpr uint32_t GM_FRIENDS_KIND_LOCAL_3 = 3;
inline constexpr uint32_t GM_FRIENDS_KIND_LOCAL_4 = 4;
// Group flags: whisper by a click, the add edits, the entry's actions.
inline constexpr uint32_t GM_FRIENDS_FLAG_WHISPER = 0x01;
inline constexpr uint32_t GM_FRIENDS_FLAG_ACTIONS = 0x3F;
inline constexpr uint32_t GM_FRIENDS_FLAG_ADD_FRIEND = 0x40;
inline constexpr uint32_t GM_FRIENDS_FLAG_ADD_IGNORED = 0x80;

// Group messages.
inline constexpr uint32_t GM_FRIENDS_GROUP_MSG_ADD = 70;     // const FriendEntry *
inline constexpr uint32_t GM_FRIENDS_GROUP_MSG_ENABLE = 71;  // value: enable
inline constexpr uint32_t GM_FRIENDS_GROUP_MSG_REMOVE = 72;  // value: the record's id
inline constexpr uint32_t GM_FRIENDS_GROUP_MSG_RESET = 73;   // value: empty the edits
// An add edit's name, from a group to the list (param1: const char16_t *).
inline constexpr int32_t GM_FRIENDS_NOTIFY_NAME = 6;
// An entry's chosen action, to its group (param1: the action).
inline constexpr int32_t GM_FRIENDS_ENTRY_NOTIFY_ACTION = 6;
// The action menu's choice, to its entry (param1: the action).
inline constexpr int32_t GM_FRIENDS_ACTIONS_NOTIFY_CHOSEN = 9;

// Entry actions.
inline constexpr uint32_t GM_FRIENDS_ACTION_WHISPER = 0;
inline constexpr uint32_t GM_FRIENDS_ACTION_TO_FRIENDS = 1;
inline constexpr uint32_t GM_FRIENDS_ACTION_REMOVE = 2;
inline constexpr uint32_t GM_FRIENDS_ACTION_TO_IGNORED = 3;
inline constexpr uint32_t GM_FRIENDS_ACTION_REMOVE_2 = 4;
inline constexpr uint32_t GM_FRIENDS_ACTION_RENAME = 5;

inline constexpr uint32_t GM_FRIENDS_MAX_FRIENDS = 100;
inline constexpr uint32_t GM_FRIENDS_MAX_IGNORED = 20;
inline constexpr uint32_t GM_FRIENDS_EDIT_STYLE = 0x92E000;
inline constexpr uint32_t GM_FRIENDS_WHISPER_MSG = 0x10000090;  // the character name
inline constexpr uint32_t GM_FRIENDS_NAME_COLOR_ONLINE = 0xFFFFEAB8;
inline constexpr uint32_t GM_FRIENDS_NAME_COLOR_OFFLINE = 0xFFA0A0A0;
inline constexpr uint32_t GM_FRIENDS_NAME_COLOR_OTHER = 0xFFF0F0F0;
inline constexpr uint32_t GM_FRIENDS_NAME_COLOR_HOVER = 0xFFFFF5DF;
inline constexpr uint32_t GM_FRIENDS_WARNING_COLOR = 0xFFFC423B;

// A group kind's row of the table.
struct GmFriendsGroupInfo {
    uint32_t kind;
    uint32_t title;
    uint32_t flags;
};
const GmFriendsGroupInfo &GmFriendsGetGroupInfo(uint32_t kind);
// The group kind a record is listed under; GM_FRIENDS_GROUPS for none.
uint32_t GmFriendsKindOf(uint32_t category, uint32_t status);

int32_t GmFriendsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmFriendsListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmFriendsStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmFriendsGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmFriendsEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmFriendsRenameProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Which groups are expanded, bit k for kind k; shared by every friends
// dialog for as long as the program runs.
uint32_t GmFriendsGetExpanded();
void GmFriendsSetExpanded(uint32_t mask);
// Whether the login connection is usable; tests put their own in (null
// restores the login client's).
void GmFriendsSetConnectedProbe(bool (*probe)());
