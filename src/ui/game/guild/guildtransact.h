// Guild transactions: every change the guild window asks of the game server
// is numbered here, handed to the guild client and answered by a chat line
// (success) or a message box (failure). The guild window owns the manager;
// its pages start requests through it and match the result notification
// (UI_MSG_GUILD_TRANSACTION_RESULT) against the id they were given.
#pragma once
#include <cstdint>

#include "ui/game/gmcli.h"

inline constexpr uint32_t TRANSACTION_NONE = 0;
inline constexpr uint32_t TRANSACTION_MEMBER_DEMOTE = 1;
inline constexpr uint32_t TRANSACTION_LEADER_TRANSFER = 2;
inline constexpr uint32_t TRANSACTION_LEADER_LEAVE = 3;
inline constexpr uint32_t TRANSACTION_INVITE_ACCEPT = 4;
inline constexpr uint32_t TRANSACTION_MEMBER_INVITE_ACCEPT = 5;
inline constexpr uint32_t TRANSACTION_ALLIANCE_INVITE = 6;
inline constexpr uint32_t TRANSACTION_INVITE_DECLINE = 7;
inline constexpr uint32_t TRANSACTION_MEMBER_INVITE_DECLINE = 8;
inline constexpr uint32_t TRANSACTION_GUEST_INVITE = 9;
inline constexpr uint32_t TRANSACTION_MEMBER_INVITE = 10;
inline constexpr uint32_t TRANSACTION_GUEST_REMOVE = 11;
inline constexpr uint32_t TRANSACTION_ALLIANCE_REMOVE = 12;
inline constexpr uint32_t TRANSACTION_MEMBER_REMOVE = 13;
inline constexpr uint32_t TRANSACTION_ALLIANCE_LEAVE = 14;
inline constexpr uint32_t TRANSACTION_LEAVE = 15;
inline constexpr uint32_t TRANSACTION_MEMBER_PROMOTE = 16;
inline constexpr uint32_t TRANSACTION_ALLIANCE_INVITE_CANCEL = 17;
inline constexpr uint32_t TRANSACTION_MEMBER_INVITE_CANCEL = 18;
inline constexpr uint32_t TRANSACTIONS = 19;

// Invitation kinds shared by the invitation lists, the invite editor and
// the guild client.
inline constexpr uint32_t GUILD_INVITE_ALLIANCE = 0;
inline constexpr uint32_t GUILD_INVITE_GUEST = 1;
inline constexpr uint32_t GUILD_INVITE_MEMBER = 2;

inline constexpr uint32_t GUILD_TRANSACTION_NAME_CHARS = 32;

struct GuildTransactionRequest {
    uint32_t type;
    uint32_t requestId;
    char16_t name[GUILD_TRANSACTION_NAME_CHARS];
};

// Data of UI_MSG_GUILD_TRANSACTION_RESULT; code 0 is success.
struct GuildTransactionResult {
    uint32_t requestId;
    uint32_t code;
};

// Created and destroyed by the guild window. Request ids are counted for
// the whole run, not per manager, so a late answer to a request of a closed
// window never matches a request of a later one.
void GuildTransactionMgrCreate();
void GuildTransactionMgrDestroy();
bool GuildTransactionMgrExists();

// Starts a request. `operand` is a name pointer (cast), an invitation index
// or a guild id by type; types 3, 14 and 15 take none (0). `name` is the
// operand name kept for the feedback texts (null = empty). Returns the
// request id, or 0 when the request was already answered (refused at once)
// or there is no manager (logged).
uint32_t GuildTransactionStart(uint32_t type, uintptr_t operand, const char16_t *name);
inline uint32_t GuildTransactionStart(uint32_t type, const char16_t *operandName, const char16_t *name) {
    return GuildTransactionStart(type, reinterpret_cast<uintptr_t>(operandName), name);
}

// Matches the result to its pending request (ignored when none) and posts
// the success line or shows the error box.
void GuildTransactionOnResult(const GuildTransactionResult *result);

// Pending requests, for tests and diagnostics.
uint32_t GuildTransactionPendingCount();
// Pending request by array slot (null past the end).
const GuildTransactionRequest *GuildTransactionPendingAt(uint32_t index);
