// The guild client: the own guild, the guilds of the current map, the
// alliance, the roster, invitations, history, message of the day and the
// guild-held locations, as the game server reports them; and the player's
// guild requests, refused locally when the rank does not allow them.
#pragma once
#include <cstdint>

inline constexpr uint32_t GUILD_RANKS = 6;
inline constexpr uint32_t GUILD_INVITE_KINDS = 3;
inline constexpr uint32_t GUILD_LOCATION_SIDES = 2;
inline constexpr uint32_t GUILD_NAME_CHARS = 32;
inline constexpr uint32_t GUILD_TAG_CHARS = 5;  // four kept, then the terminator
inline constexpr uint32_t GUILD_MEMBER_NAME_CHARS = 20;
inline constexpr uint32_t GUILD_NOTE_CHARS = 64;
inline constexpr uint32_t GUILD_EVENT_CHARS = 64;
inline constexpr uint32_t GUILD_MOTD_CHARS = 256;
inline constexpr uint32_t GUILD_CAPE_VALUES = 7;
inline constexpr uint32_t GUILD_GUID_BYTES = 16;
inline constexpr uint32_t GUILD_NO_MISSION = 877;
inline constexpr uint32_t GUILD_NO_FACTION = 4;
inline constexpr uint32_t GUILD_NO_LAST_VALUE = 7;
inline constexpr uint32_t GUILD_CAPE_LEVEL = 20;
inline constexpr uint32_t GUILD_HALL_LEVEL = 40;
inline constexpr uint32_t GUILD_ALLIANCE_LEADER = 3;

inline constexpr uint32_t GUILD_RESULT_NO_INVITE = 17;
inline constexpr uint32_t GUILD_RESULT_RANK = 25;

// Guild flags.
inline constexpr uint32_t GUILD_FLAG_ALLIANCE = 0x1;
inline constexpr uint32_t GUILD_FLAG_FULL = 0x2;
inline constexpr uint32_t GUILD_FLAG_4 = 0x4;
inline constexpr uint32_t GUILD_FLAG_MARKED = 0x8;

inline constexpr uint32_t UI_MSG_GUILD_ALLIANCE_ADD = 0x100000c6;     // {entry}
inline constexpr uint32_t UI_MSG_GUILD_ALLIANCE_REMOVE = 0x100000c7;  // {guild id}
inline constexpr uint32_t UI_MSG_GUILD_ALLIANCE_CLEAR = 0x100000c8;
inline constexpr uint32_t UI_MSG_GUILD_JOINED = 0x100000c9;  // GuildJoinedNotice
inline constexpr uint32_t UI_MSG_GUILD_LEFT = 0x100000ca;
inline constexpr uint32_t UI_MSG_GUILD_LOCATIONS = 0x100000cb;
inline constexpr uint32_t UI_MSG_GUILD_REFRESH = 0x100000cc;
inline constexpr uint32_t UI_MSG_GUILD_RANK = 0x100000cd;       // {rank}
inline constexpr uint32_t UI_MSG_GUILD_INFO_FULL = 0x100000ce;  // {guild id, guild}
inline constexpr uint32_t UI_MSG_GUILD_INFO = 0x100000cf;       // {guild id, guild}
inline constexpr uint32_t UI_MSG_GUILD_VALUE289 = 0x100000d0;   // {value}
inline constexpr uint32_t UI_MSG_GUILD_EVENT = 0x100000d1;      // {event}
inline constexpr uint32_t UI_MSG_GUILD_FACTION = 0x100000d2;    // {faction, amount}
inline constexpr uint32_t UI_MSG_GUILD_INVITE_ADD = 0x100000d3;     // {invitation}
inline constexpr uint32_t UI_MSG_GUILD_INVITE_REMOVE = 0x100000d4;  // {invitation id}
inline constexpr uint32_t UI_MSG_GUILD_LEVEL = 0x100000d5;          // {guild id, level}
inline constexpr uint32_t UI_MSG_GUILD_MEMBER_ADD = 0x100000d6;     // {member}
inline constexpr uint32_t UI_MSG_GUILD_MEMBER_REMOVE = 0x100000d7;  // {member id}
inline constexpr uint32_t UI_MSG_GUILD_MEMBER_UPDATE = 0x100000d8;  // {member, previous time, previous value C}
inline constexpr uint32_t UI_MSG_GUILD_HALL = 0x100000d9;           // {mission id}
inline constexpr uint32_t UI_MSG_GUILD_MOTD = 0x100000da;           // {text, author}
inline constexpr uint32_t UI_MSG_GUILD_VALUE296 = 0x100000db;       // {value}
inline constexpr uint32_t UI_MSG_GUILD_VALUE307 = 0x100000dc;       // {value}
inline constexpr uint32_t UI_MSG_GUILD_RESULT = 0x100000dd;         // {transaction id, result code}
inline constexpr uint32_t UI_MSG_GUILD_CHANGED = 0x100000de;

namespace GuildClient {
struct Guild {
    uint8_t guid[GUILD_GUID_BYTES];
    uint32_t guildId;
    uint32_t value296;
    uint32_t level;
    char16_t name[GUILD_NAME_CHARS];
    uint32_t value307;
    uint32_t faction;
    uint32_t factionAmount;
    uint32_t value289;
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t flags;
    uint32_t cape[GUILD_CAPE_VALUES];
    uint32_t lastValue;
};
}  // namespace GuildClient

struct GuildAllianceEntry {
    uint32_t guildId;  // 0 after a map change until the guild is described again
    uint32_t value;
    uint32_t allianceRank;
    uint8_t guid[GUILD_GUID_BYTES];
};

struct GuildLocation {
    uint32_t value;
    uint32_t side;
    uint32_t number;
    char16_t guildName[GUILD_NAME_CHARS];
    char16_t guildTag[GUILD_TAG_CHARS];
    uint32_t cape[GUILD_CAPE_VALUES];
    uint32_t key;
};

struct GuildInvite {
    char16_t guildName[GUILD_NAME_CHARS];
    char16_t guildTag[GUILD_TAG_CHARS];
    char16_t inviterName[GUILD_NAME_CHARS];
    uint32_t secondValue;
    uint32_t arrivalTime;
    uint32_t firstValue;
    uint32_t inviteId;
    uint32_t kind;
    uint8_t guid[GUILD_GUID_BYTES];
};

struct GuildMember {
    char16_t name[GUILD_MEMBER_NAME_CHARS];
    char16_t shownName[GUILD_MEMBER_NAME_CHARS];
    char16_t thirdName[GUILD_MEMBER_NAME_CHARS];
    char16_t note[GUILD_NOTE_CHARS];
    uint32_t valueA;
    uint32_t changeTime;
    uint32_t valueB;
    uint32_t rank;
    uint32_t valueC;
    uint32_t memberId;
};

struct GuildEvent {
    uint32_t value;
    char16_t text[GUILD_EVENT_CHARS];
    uint32_t index;
};

// Data of UI_MSG_GUILD_JOINED.
struct GuildJoinedNotice {
    const char16_t *name;
    const char16_t *tag;
    uint32_t cape[GUILD_CAPE_VALUES];
};

// Queries; guild id 0 is the own guild.
uint32_t GuildCliGetPlayerGuildId();
const uint8_t *GuildCliGetPlayerMemberInfo();
uint32_t GuildCliGetPlayerRank();
const char16_t *GuildCliGetPlayerName();
const char16_t *GuildCliGuildGetName(uint32_t guildId);
const char16_t *GuildCliGuildGetTag(uint32_t guildId);
uint32_t GuildCliGuildGetLevel(uint32_t guildId);
const uint32_t *GuildCliGuildGetCape(uint32_t guildId);
void GuildCliGuildGetFaction(uint32_t guildId, uint32_t *faction, uint32_t *amount);
uint32_t GuildCliGuildGetValue289(uint32_t guildId);
uint32_t GuildCliGuildGetValue296(uint32_t guildId);
uint32_t GuildCliGuildGetValue307(uint32_t guildId);
uint32_t GuildCliGuildGetLastValue(uint32_t guildId);
bool GuildCliGuildInAlliance(uint32_t guildId);
bool GuildCliGuildHasFlag4(uint32_t guildId);
uint32_t GuildCliGetMarkedGuildId();
uint32_t GuildCliGetHallMissionId();
const char16_t *GuildCliGetMotd();
const char16_t *GuildCliGetMotdAuthor();
// The texts a player is reminded of on arriving in an outpost: the message
// of the day (0), its author (1) and the own guild's name (2); null when
// absent (no message, no author, no guild or its name not known yet).
inline constexpr uint32_t GUILD_TEXT_MOTD = 0;
inline constexpr uint32_t GUILD_TEXT_MOTD_AUTHOR = 1;
inline constexpr uint32_t GUILD_TEXT_GUILD_NAME = 2;
inline constexpr uint32_t GUILD_TEXTS = 3;
const char16_t *GuildCliGetText(uint32_t index);
uint32_t GuildCliGetRankValue();
bool GuildCliGetRefreshSent();
uint32_t GuildCliGetAllianceLeaderId();
void GuildCliGetAllianceFaction(uint32_t *faction, uint32_t *amount);
bool GuildCliIsAllianceLeader();
uint32_t GuildCliAllianceGetKind(uint32_t guildId);
const uint8_t *GuildCliAllianceGetGuid(uint32_t guildId);
const GuildAllianceEntry *GuildCliAllianceGetNext(const GuildAllianceEntry *entry);
const GuildLocation *GuildCliLocationFind(uint32_t key);
uint32_t GuildCliLocationGetValue();
const GuildEvent *GuildCliEventGet(uint32_t index);
const GuildInvite *GuildCliInviteGet(uint32_t inviteId);
const uint8_t *GuildCliInviteGetGuid(uint32_t inviteId);
const GuildInvite *GuildCliInviteGetNext(uint32_t *cursor);
uint32_t GuildCliInviteGetCount(uint32_t kind);
const GuildMember *GuildCliMemberGet(uint32_t memberId);
const GuildMember *GuildCliMemberGetNext(uint32_t *cursor);
uint32_t GuildCliMemberCountHighRanks();

// Requests, each tagged with the caller's transaction id; a refused one
// raises UI_MSG_GUILD_RESULT with that id and the reason.
void GuildCliRequest187(const char16_t *name, uint32_t transId);
void GuildCliRequest188(const char16_t *name, uint32_t transId);
void GuildCliInvite(const char16_t *name, uint32_t kind, uint32_t transId);
void GuildCliInviteAccept(uint32_t inviteId, uint32_t transId);
void GuildCliInviteDecline(uint32_t inviteId, uint32_t transId);
void GuildCliRequest192(const char16_t *name, uint32_t transId);
void GuildCliRequest193(uint32_t value, uint32_t transId);
void GuildCliRequest194(const char16_t *name, uint32_t transId);
void GuildCliRequest195(uint32_t transId);
void GuildCliAllianceRequest(uint32_t transId);
void GuildCliRequest197(const char16_t *name, uint32_t transId);
void GuildCliSetMotd(const char16_t *text, uint32_t transId);
void GuildCliRequest199A(const char16_t *name, uint32_t transId);
void GuildCliRequest199B(const char16_t *name, uint32_t transId);

// Travel and map entry.
void GuildCliClearPlayerGuild();
void GuildCliMapReset();
void GuildCliReset();

// Who asks the log-in server to refresh the guild the first time the game
// server says so (test seam; null restores the default, which only logs
// until the log-in client offers the request).
using GuildRefreshProc = void (*)();
void GuildCliSetRefreshProc(GuildRefreshProc proc);

// Server message handlers (records unpacked by the message layer).
int GuildCliRecv(const void *record, void *param);
