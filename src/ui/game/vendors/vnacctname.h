// The account name page of the service window: the account shows one of
// its characters' names to other players; the page lists them sorted,
// marks the one shown now, and sets another once the player has retyped it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t VN_ACCT_NAME_CHILD_HELP = 0;
inline constexpr int32_t VN_ACCT_NAME_CHILD_LIST = 1;
inline constexpr int32_t VN_ACCT_NAME_CHILD_EXIT = 2;
inline constexpr int32_t VN_ACCT_NAME_CHILD_SET = 3;
inline constexpr int32_t VN_ACCT_NAME_CHILD_CONFIRM = 4;
inline constexpr int32_t VN_ACCT_NAME_CHILD_ERROR = 5;
inline constexpr uint32_t VN_ACCT_NAME_TEXT_HELP = 58767;
inline constexpr uint32_t VN_ACCT_NAME_TEXT_SET = 58766;
inline constexpr uint32_t VN_ACCT_NAME_TEXT_CURRENT = 63278;
inline constexpr uint32_t VN_ACCT_NAME_TEXT_CONFIRM = 58768;  // {str1 name}
inline constexpr uint32_t VN_ACCT_NAME_TEXT_DONE = 58769;     // {str1 name}
inline constexpr uint32_t VN_ACCT_NAME_TEXT_CANCEL = 24;
inline constexpr uint32_t VN_ACCT_NAME_CHARS = 20;

// Name row: create record {current, name}.
struct VnAcctNameRowCreate {
    uint32_t current;
    const char16_t *name;
};
inline constexpr uint32_t VN_ACCT_NAME_ROW_MSG_DESELECT = 70;
inline constexpr uint32_t VN_ACCT_NAME_ROW_MSG_SELECT = 71;
inline constexpr uint32_t VN_ACCT_NAME_ROW_MSG_NAME = 72;  // out: char16_t[128]
inline constexpr int32_t VN_ACCT_NAME_ROW_CHILD_HIGHLIGHT = 0;
inline constexpr int32_t VN_ACCT_NAME_ROW_CHILD_NAME = 1;
inline constexpr int32_t VN_ACCT_NAME_ROW_CHILD_CURRENT = 2;
int32_t VnAcctNameRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Confirmation dialog: create param = the name.
inline constexpr int32_t VN_ACCT_CONFIRM_CHILD_TEXT = 0;
inline constexpr int32_t VN_ACCT_CONFIRM_CHILD_EDIT = 1;
inline constexpr int32_t VN_ACCT_CONFIRM_CHILD_ACCEPT = 2;
inline constexpr int32_t VN_ACCT_CONFIRM_CHILD_CANCEL = 3;
inline constexpr int32_t VN_ACCT_CONFIRM_NOTIFY_ACCEPT = 6;
inline constexpr int32_t VN_ACCT_CONFIRM_NOTIFY_CANCEL = 7;
int32_t VnAcctNameConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out);

int32_t VnAcctNameSetProc(const FrameMsgHdr *hdr, const void *msg, void *out);
