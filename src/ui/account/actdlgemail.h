// The e-mail validation error dialog (the account's address refused or
// returned mail: change it, send the validation mail again, or go on) and
// the change of e-mail dialog. The procedures are declared in actdefs.h.
#pragma once
#include <cstdint>

#include "ui/account/actdefs.h"

inline constexpr int32_t ACT_VALIDATION_CODE_TEXT = 0;
inline constexpr int32_t ACT_VALIDATION_CODE_CHANGE = 1;
inline constexpr int32_t ACT_VALIDATION_CODE_RESEND = 2;
inline constexpr int32_t ACT_VALIDATION_CODE_CONTINUE = 3;
inline constexpr int32_t ACT_VALIDATION_CODE_CANCEL = 4;
inline constexpr int32_t ACT_VALIDATION_CODE_ERROR_BOX = 5;
inline constexpr int32_t ACT_VALIDATION_CODE_WAIT = 6;

inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_TITLE = 0;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_EMAIL1 = 1;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_EMAIL2 = 2;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_PASSWORD = 3;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_LABEL1 = 4;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_LABEL2 = 5;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_LABEL_PASSWORD = 6;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_SUBMIT = 7;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_CANCEL = 8;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_WAIT = 9;
inline constexpr int32_t ACT_CHANGE_EMAIL_CODE_BOX = 10;

inline constexpr uint32_t ACT_EMAIL_CHARS = 64;
inline constexpr uint32_t ACT_PASSWORD_CHARS = 100;
// Reply codes of the login client.
inline constexpr uint32_t ACT_REPLY_CHANGE_EMAIL = 16;
inline constexpr uint32_t ACT_REPLY_RESEND = 17;
