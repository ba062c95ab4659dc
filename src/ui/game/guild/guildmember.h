// A roster member's row: rank-art menu button, character name and status
// column; the action menu its rank allows, behind confirmations; and the
// member tooltip that refreshes itself.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "guild/cli/gucliapi.h"

int32_t GuildMemberProc(const FrameMsgHdr *hdr, const void *msg, void *out);  // create param: const GuildMember *
int32_t GuildMemberMenuButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Pushed on each action-menu entry: at least 16 units high.
int32_t GuildMemberMenuEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GuildMemberTipProc(const FrameMsgHdr *hdr, const void *msg, void *out);  // create param: member index

inline constexpr int32_t GUILD_MEMBER_CHILD_MENU = 0;
inline constexpr int32_t GUILD_MEMBER_CHILD_NAME = 1;
inline constexpr int32_t GUILD_MEMBER_CHILD_STATUS = 2;
inline constexpr int32_t GUILD_MEMBER_CHILD_CONFIRM = 3;

inline constexpr uint32_t GUILD_MEMBER_MSG_GET_STATUS = 72;  // out u32
inline constexpr uint32_t GUILD_MEMBER_MSG_SET = 73;         // const GuildMember *
inline constexpr uint32_t GUILD_MEMBER_MSG_TICK = 74;        // time (FrameMsgValue)
inline constexpr uint32_t GUILD_MEMBER_MSG_GET_RECORD = 75;  // out const GuildMember *, the row's copy
// Notifications to the list: 7 pressed (select), 8 pressed twice.
inline constexpr int32_t GUILD_MEMBER_NOTIFY_SELECT = 7;
inline constexpr int32_t GUILD_MEMBER_NOTIFY_ACTIVATE = 8;

inline constexpr int32_t GUILD_MEMBER_TIP_CHILD_NAME = 0;
inline constexpr int32_t GUILD_MEMBER_TIP_CHILD_MEMBER = 1;
inline constexpr int32_t GUILD_MEMBER_TIP_CHILD_JOINED = 2;
inline constexpr int32_t GUILD_MEMBER_TIP_CHILD_SECOND = 3;
inline constexpr int32_t GUILD_MEMBER_TIP_CHILD_NOTE = 4;
inline constexpr int32_t GUILD_MEMBER_TIP_CHILD_STATUS = 5;

inline constexpr uint32_t GUILD_MEMBER_COLOR_NAME = 0xFFFFEAB8;
inline constexpr uint32_t GUILD_MEMBER_COLOR_OFFLINE = 0xFFA0A0A0;
inline constexpr uint32_t GUILD_MEMBER_MENU_ART_0 = 0x5229;  // file reference words of the rank art
inline constexpr uint32_t GUILD_MEMBER_MENU_ART_1 = 0x0102;

// Menu action besides the transaction types: a private chat message.
inline constexpr uint32_t GUILD_MEMBER_ACTION_WHISPER = 19;
inline constexpr uint32_t UI_MSG_CHAT_WHISPER_TO = 0x10000090;

// Status text by member status (1 494, 2 492, 3 491, otherwise 493).
uint32_t GuildMemberStatusText(uint32_t status);

// One entry of the action menu as the player's and member's ranks allow it.
struct GuildMemberMenuEntry {
    uint32_t action;
    uint32_t text;
    uint32_t group;
    bool enabled;
};
// The confirmation text of an action (0 when it needs none).
uint32_t GuildMemberConfirmText(uint32_t action);
// Fills up to `room` entries; returns how many.
uint32_t GuildMemberMenuBuild(const GuildMember &member, GuildMemberMenuEntry *entries, uint32_t room);
