// The guild window's status page: the message of the day, which officers
// and the leader may edit, and the guild history, newest first. UI thread
// only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t GuildStatusPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_STATUS_MOTD = 0;     // "MOTD"
inline constexpr int32_t GUILD_STATUS_HISTORY = 1;  // "History"

int32_t GuildMotdProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_MOTD_TITLE = 0;    // "TxtTitle"
inline constexpr int32_t GUILD_MOTD_AUTHOR = 1;   // "TxtAuthor"
inline constexpr int32_t GUILD_MOTD_EDIT = 2;     // "EditMessage"
inline constexpr int32_t GUILD_MOTD_BTN_EDIT = 3;
inline constexpr int32_t GUILD_MOTD_BTN_CANCEL = 4;
inline constexpr int32_t GUILD_MOTD_BTN_SUBMIT = 5;

int32_t GuildHistoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_HISTORY_TITLE = 0;   // "TxtTitle"
inline constexpr int32_t GUILD_HISTORY_EVENTS = 1;  // "ListEvents"

// The history's frame list (inside its scroll view).
FrameId GuildHistoryGetEvents(FrameId history);
