// The panel the friends window shows in place of its list while the friends
// service wants the player to log in again: a line of text and a button
// that opens the account login dialog.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t UI_REAUTH_CHILD_BUTTON = 0;
inline constexpr int32_t UI_REAUTH_CHILD_TEXT = 1;
inline constexpr int32_t UI_REAUTH_CHILD_DIALOG = 2;

inline constexpr uint32_t UI_REAUTH_TEXT_LABEL = 484;
inline constexpr uint32_t UI_REAUTH_TEXT_BUTTON = 485;

int32_t UiReauthProc(const FrameMsgHdr *hdr, const void *msg, void *out);
