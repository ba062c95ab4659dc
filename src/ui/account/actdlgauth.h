// The authorization code dialog: the login library asks for a second proof
// of identity; the player types the code sent to them and may let the
// library remember the computer. ActDlgAuthCodeProc is declared in
// actdefs.h.
#pragma once
#include <cstdint>

#include "ui/account/actdefs.h"

inline constexpr int32_t ACT_AUTH_CODE_TEXT = 0;
inline constexpr int32_t ACT_AUTH_CODE_LINK = 1;
inline constexpr int32_t ACT_AUTH_CODE_LABEL = 2;
inline constexpr int32_t ACT_AUTH_CODE_EDIT = 3;
inline constexpr int32_t ACT_AUTH_CODE_REMEMBER = 4;
inline constexpr int32_t ACT_AUTH_CODE_CONTINUE = 5;
inline constexpr int32_t ACT_AUTH_CODE_CANCEL = 6;
inline constexpr uint32_t ACT_AUTH_CODE_CHARS = 8;
inline constexpr float ACT_AUTH_WIDTH = 400;
inline constexpr float ACT_AUTH_HEIGHT = 200;
inline constexpr uint32_t ACT_REPLY_LOGIN = 14;
