// The guild registrar's pages: founding a guild from a name and a tag for
// gold (or showing the guild the player is in), and designing the guild's
// tabard on a preview of the character and buying it (officers only).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// ------------------------------------------------------------ registration
inline constexpr uint32_t MODE_UNINITIALIZED = 0, MODE_IN_GUILD = 1, MODE_REGISTER = 2;
inline constexpr int32_t VN_GUILD_REG_CHILD_REGISTER = 0;
inline constexpr int32_t VN_GUILD_REG_CHILD_EXIT = 1;
inline constexpr int32_t VN_GUILD_REG_CHILD_FORM = 2;
inline constexpr int32_t VN_GUILD_REG_CHILD_GUILD = 3;
inline constexpr int32_t VN_GUILD_REG_CHILD_GOLD = 4;
inline constexpr int32_t VN_GUILD_REG_CHILD_ERROR = 5;
inline constexpr uint32_t VN_GUILD_REG_TEXT_REGISTER = 35;
inline constexpr uint32_t VN_GUILD_REG_TEXT_IN_GUILD = 1032;  // {str1 guild name}
inline constexpr uint32_t VN_GUILD_REG_TEXT_NAME = 1025;
inline constexpr uint32_t VN_GUILD_REG_TEXT_TAG = 1026;
inline constexpr uint32_t VN_GUILD_REG_NAME_CHARS = 32, VN_GUILD_REG_TAG_CHARS = 5;
inline constexpr uint32_t VN_GUILD_REG_ERROR_NAME_TAKEN = 14;
int32_t VnGuildRegisterProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The mode of a registration page (MODE_UNINITIALIZED for another frame).
uint32_t VnGuildRegisterGetMode(FrameId page);

// Name-and-tag form.
inline constexpr int32_t VN_GUILD_FORM_CHILD_NAME = 0;
inline constexpr int32_t VN_GUILD_FORM_CHILD_TAG = 1;
inline constexpr int32_t VN_GUILD_FORM_CHILD_NAME_LABEL = 2;
inline constexpr int32_t VN_GUILD_FORM_CHILD_TAG_LABEL = 3;
inline constexpr uint32_t VN_GUILD_FORM_MSG_NAME = 70;   // value: room; out char16_t[room]
inline constexpr uint32_t VN_GUILD_FORM_MSG_TAG = 71;    // value: room; out char16_t[room]
inline constexpr uint32_t VN_GUILD_FORM_MSG_VALID = 72;  // out u32
int32_t VnGuildNameTagProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ------------------------------------------------------------------ tabard
inline constexpr int32_t VN_GUILD_TABARD_CHILD_HELP = 0;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_DOLL = 1;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_COLOR = 2;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_EMBLEM = 3;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_PATTERN = 4;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_ZOOM = 5;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_ACCEPT = 6;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_RANDOM = 7;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_CANCEL = 8;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_GOLD = 9;
inline constexpr int32_t VN_GUILD_TABARD_CHILD_ERROR = 10;
inline constexpr uint32_t VN_GUILD_TABARD_RANK_BUY = 5;
inline constexpr uint32_t VN_GUILD_TABARD_CAMERA_ZOOMED = 6, VN_GUILD_TABARD_CAMERA_FULL = 1;
int32_t VnGuildTabardProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The face of a tabard page (0 none, 1 empty, 2 full) and its edited tabard.
uint32_t VnGuildTabardGetMode(FrameId page);
bool VnGuildTabardGetEdited(FrameId page, uint32_t out[7]);
