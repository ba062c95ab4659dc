// The guild window's alliance page: the guilds of the own guild's alliance
// in three categories (leader, members, invited), the leader's tabard, the
// alliance requests behind confirmations, travel to a listed guild's hall
// and the alliance invitations the own guild has received. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t GuildAlliancePageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_ALLIANCE_LIST = 0;
inline constexpr int32_t GUILD_ALLIANCE_TABARD = 1;
inline constexpr int32_t GUILD_ALLIANCE_INVITES = 2;  // "InviteList", while alliance invitations exist
inline constexpr int32_t GUILD_ALLIANCE_BTN_REMOVE = 3;
inline constexpr int32_t GUILD_ALLIANCE_BTN_LEAVE = 4;
inline constexpr int32_t GUILD_ALLIANCE_BTN_RETURN = 5;
inline constexpr int32_t GUILD_ALLIANCE_BTN_CANCEL = 6;
inline constexpr int32_t GUILD_ALLIANCE_BTN_TRAVEL = 7;
inline constexpr int32_t GUILD_ALLIANCE_CONFIRM = 8;

// The alliance list (child 0). Class messages, data as noted.
int32_t GuildAllianceListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_ADD = 70;     // const GuildAllianceEntry *
inline constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_REMOVE = 71;  // guild id
inline constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_CHANGE = 72;  // const GuildAllianceEntry *
inline constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_CLEAR = 73;
inline constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_KEEP = 74;    // flag: keep category 1 when empty
inline constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_SELECT_FIRST = 75;  // out uint32_t guild id

// The category of the list whose child code is `category` (0 when absent).
FrameId GuildAllianceListGetCategory(FrameId list, uint32_t category);

// An alliance category; create param: the category (3 leader, 2, 1 invited).
int32_t GuildAllianceCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_ALLIANCE_CATEGORY_HEADER = 0;
inline constexpr int32_t GUILD_ALLIANCE_CATEGORY_EDITOR = 1;
inline constexpr int32_t GUILD_ALLIANCE_CATEGORY_GUILDS = 2;  // rows with child code = guild id
inline constexpr int32_t GUILD_ALLIANCE_CATEGORY_HINT = 3;

// A guild row; create param: const GuildAllianceEntry *.
int32_t GuildAllianceMemberProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_ALLIANCE_MEMBER_SELECTION = 0;  // "Selection"
inline constexpr int32_t GUILD_ALLIANCE_MEMBER_TABARD = 1;     // "Tabard"
inline constexpr int32_t GUILD_ALLIANCE_MEMBER_FACTION = 2;    // "TxtFaction"
inline constexpr int32_t GUILD_ALLIANCE_MEMBER_TITLE = 3;      // "TxtTitle"
inline constexpr int32_t GUILD_ALLIANCE_MEMBER_DATE = 4;       // "TxtJoinDate"
