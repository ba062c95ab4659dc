// The guild window (registry row "Guild") and its navigation page: the page
// child follows the player's guild state (navigation page in a guild, the
// incoming-invitations page without one, nothing before the guild data
// arrives); the navigation page shows the guild and status lines, the hall
// travel button and four tabs. The guild context keeps the last tab and
// the collapsed categories while the game-UI context lives.
#pragma once
#include <cstdint>
#include <string>

#include "engine/frame/frmsg.h"
#include "ui/game/gmcli.h"

// ---------------------------------------------------------------- context
struct GuildContext {
    uint32_t lastPage;           // page code of the navigation tabs
    uint32_t allianceCollapsed;  // bit (1 << alliance category)
    uint32_t rosterCollapsed;    // bit (1 << rank)
};
void GuildContextCreate();
void GuildContextDestroy();
void GuildContextReset();
// Null (logged) outside the game-UI context's life.
GuildContext *GuildContextGet();

// --------------------------------------------------------- notifications
inline constexpr uint32_t UI_MSG_GUILD_HALL_TRAVEL = 0x10000177;  // data: 16-byte guild key
inline constexpr uint32_t UI_MSG_GUILD_HALL_RETURN = 0x10000179;  // no data

// ------------------------------------------------------------------ window
int32_t GuildWndProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_WND_CHILD_PAGE = 0;  // style 0x80
inline constexpr uint32_t GUILD_WND_PAGE_STYLES = 0x80;

// ------------------------------------------------------- navigation page
int32_t GuildNavProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_NAV_CHILD_GUILD = 0;   // "TxtGuild"
inline constexpr int32_t GUILD_NAV_CHILD_STATUS = 1;  // "TxtStatus"
inline constexpr int32_t GUILD_NAV_CHILD_TRAVEL = 2;  // "BtnTravel"
inline constexpr int32_t GUILD_NAV_CHILD_PAGES = 3;   // "Pages", the tab-page control

// Page codes of the navigation tabs; each tab's procedure is created by the
// page control with create parameter 0.
inline constexpr uint32_t GUILD_PAGE_ROSTER = 0;    // GuildRosterProc (guildroster.h)
inline constexpr uint32_t GUILD_PAGE_STATUS = 1;    // GuildStatusPageProc (guildstatus.h)
inline constexpr uint32_t GUILD_PAGE_INVITE = 2;    // GuildInvitePageProc (below)
inline constexpr uint32_t GUILD_PAGE_ALLIANCE = 3;  // GuildAlliancePageProc (guildalliance.h)
inline constexpr uint32_t GUILD_PAGES = 4;

struct GuildPageDef {
    uint32_t tabText;
    FrameProc proc;
};
// The tab table in page-code order.
const GuildPageDef *GuildNavGetPages();

// Incoming-invitations page: a guest-invitation list, and without a guild
// the two texts and the membership-invitation list.
int32_t GuildInvitePageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_INVITE_PAGE_CHILD_TITLE = 0;   // "TxtCreateTitle"
inline constexpr int32_t GUILD_INVITE_PAGE_CHILD_TEXT = 1;    // "TxtCreate"
inline constexpr int32_t GUILD_INVITE_PAGE_CHILD_MEMBER = 2;  // "InviteMember", kind 2
inline constexpr int32_t GUILD_INVITE_PAGE_CHILD_GUEST = 3;   // "InviteGuest", kind 1

// ------------------------------------------------------------ hall travel
// The current world (the last played mission's while observing) is not 1.
bool GuildHallTravelAllowed();
// The current mission is of type 4 and the own guild lacks flag bit 2.
bool GuildHallReturnShown();

// Shows the travel button unless the world is 1 or the level below 40.
void GuildNavUpdateTravel(FrameId nav, uint32_t level);
// Rewrites the navigation page's status line.
void GuildNavUpdateStatus(FrameId nav);
// Server text made fit to be a literal text parameter (null reads as "").
std::u16string GuildTextLiteral(const char16_t *text);
// Text 510: guild name and tag (either may be null).
const char16_t *GuildTextGuildLine(const char16_t *name, const char16_t *tag);

// Texts.
inline constexpr uint32_t GUILD_TEXT_GUILD_LINE = 510;  // 7 = name, 8 = tag
inline constexpr uint32_t GUILD_TEXT_NONE = 100298;
