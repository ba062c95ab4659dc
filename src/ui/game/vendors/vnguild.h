// The guild-hall pages of the service window: hall services sold to the
// player's guild for gold, and faction donations of 5000 points to the
// guild's alliance, confirmed by retyping the character's name.
#pragma once
#include <cstdint>

#include "const/programmer/constaccount.h"
#include "engine/frame/frmsg.h"

// Gold cost and texts of a hall service (none past the table).
uint32_t VnGuildServiceCost(uint32_t service);
uint32_t VnGuildServiceNameId(uint32_t service);
uint32_t VnGuildServiceDescId(uint32_t service);
// The icon of a service in the shared list, -1 for none.
int32_t VnGuildServiceIcon(uint32_t service);

// ------------------------------------------------------------ hall services
inline constexpr int32_t VN_GUILD_SERVICE_CHILD_HELP = 0;
inline constexpr int32_t VN_GUILD_SERVICE_CHILD_BUY = 1;
inline constexpr int32_t VN_GUILD_SERVICE_CHILD_EXIT = 2;
inline constexpr int32_t VN_GUILD_SERVICE_CHILD_LIST = 3;
inline constexpr int32_t VN_GUILD_SERVICE_CHILD_DETAIL = 4;
inline constexpr int32_t VN_GUILD_SERVICE_CHILD_ERROR = 5;
inline constexpr uint32_t VN_GUILD_SERVICE_TEXT_HELP = 985;
inline constexpr uint32_t VN_GUILD_SERVICE_TEXT_BUY = 982;
inline constexpr uint32_t VN_GUILD_SERVICE_TEXT_OWNED = 981;
inline constexpr uint32_t VN_GUILD_SERVICE_TEXT_TIP_OWNED = 984;  // {str1 name}
inline constexpr uint32_t VN_GUILD_SERVICE_TEXT_TIP_SHORT = 983;  // {str1 name, str2 shortfall}
inline constexpr uint32_t VN_GUILD_SERVICE_TEXT_BOUGHT = 1834;    // {str1 name}
inline constexpr uint32_t VN_GUILD_SERVICE_TEXT_NONE = 100298;
inline constexpr uint32_t VN_GUILD_CHAT_CHANNEL = 10;
// Art of the shared icon list: 14 icons of 64 x 64 on a 256 x 256 sheet.
// The archive file of the icon sheet.
uint32_t VnGuildServiceIconFileId();

// Service row: child code = service index; create record {index, owned}.
struct VnGuildServiceRowCreate {
    uint32_t service;
    uint32_t owned;
};
inline constexpr uint32_t VN_GUILD_ROW_STYLE_DETAIL = 0x1000;
inline constexpr uint32_t VN_GUILD_ROW_MSG_DESELECT = 70;
inline constexpr uint32_t VN_GUILD_ROW_MSG_SELECT = 71;
inline constexpr uint32_t VN_GUILD_ROW_MSG_OWNED = 72;    // value 0 or 1
inline constexpr uint32_t VN_GUILD_ROW_MSG_SERVICE = 73;  // value: service index
inline constexpr int32_t VN_GUILD_ROW_CHILD_ICON = 0;
inline constexpr int32_t VN_GUILD_ROW_CHILD_OWNED = 1;
inline constexpr int32_t VN_GUILD_ROW_CHILD_NAME = 2;
inline constexpr int32_t VN_GUILD_ROW_CHILD_DESC = 3;
inline constexpr int32_t VN_GUILD_ROW_CHILD_GOLD = 4;
inline constexpr int32_t VN_GUILD_ROW_CHILD_HIGHLIGHT = 5;
int32_t VnGuildServiceRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);

int32_t VnGuildAddServiceProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ---------------------------------------------------------------- factions
inline constexpr int32_t VN_GUILD_FACTION_CHILD_DESC = 0;
inline constexpr int32_t VN_GUILD_FACTION_CHILD_HEADING = 1;
inline constexpr int32_t VN_GUILD_FACTION_CHILD_DONATE = 2;
inline constexpr int32_t VN_GUILD_FACTION_CHILD_EXIT = 3;
inline constexpr int32_t VN_GUILD_FACTION_CHILD_CONFIRM = 4;
inline constexpr int32_t VN_GUILD_FACTION_CHILD_ERROR = 5;
inline constexpr uint32_t VN_GUILD_FACTION_DONATION = 5000;
inline constexpr uint32_t VN_GUILD_FACTION_HALF = 2500;
inline constexpr uint32_t VN_GUILD_FACTION_TEXT_DONATE = 1010;
inline constexpr uint32_t VN_GUILD_FACTION_TEXT_HINT = 1009;
inline constexpr uint32_t VN_GUILD_ALLEGIANCE_NONE = 4;
inline constexpr uint32_t VN_GUILD_FACTION_NAME_CHARS = 20;
// The twelve words of a faction (0 or 1); null for another value.
const uint32_t *VnGuildFactionTable(uint32_t faction);

// The description (numbers: alliance amount, points, 5000; strings: the
// character's name, the alliance leader's guild) and the confirmation line.
const char16_t *VnGuildFactionText(uint32_t textId, uint32_t amount, uint32_t points, const char16_t *name,
                                   const char16_t *leader);
const char16_t *VnGuildFactionLine(uint32_t textId, const char16_t *name, const char16_t *leader);

// Confirmation panel: create param = faction.
inline constexpr uint32_t VN_GUILD_CONFIRM_MSG_MATCH = 70;  // out u32
inline constexpr uint32_t VN_GUILD_CONFIRM_MSG_NAME = 71;   // const char16_t * plain name
inline constexpr int32_t VN_GUILD_CONFIRM_NOTIFY_MATCH = 6;  // param1 0 or 1
inline constexpr int32_t VN_GUILD_CONFIRM_NOTIFY_ENTER = 7;
inline constexpr int32_t VN_GUILD_CONFIRM_NOTIFY_NAME = 8;   // param1: const char16_t ** to fill
inline constexpr int32_t VN_GUILD_CONFIRM_CHILD_PROMPT = 0;
inline constexpr int32_t VN_GUILD_CONFIRM_CHILD_LINE = 1;
inline constexpr int32_t VN_GUILD_CONFIRM_CHILD_EDIT = 2;
int32_t VnGuildFactionConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out);

int32_t VnGuildAdjustFactionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
