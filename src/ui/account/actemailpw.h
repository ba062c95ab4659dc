// The account creation wizard's e-mail and password page: the address and
// the password, each typed twice, checked after every change with a pass or
// fail mark beside each rule text. Tells the parent 6 when every rule passes
// and 7 when one fails; message 70 fills an ActCrEmailRecord.
#pragma once
#include <cstdint>

#include "engine/frame/frimglist.h"
#include "engine/frame/frmsg.h"

inline constexpr uint32_t ACT_CR_EMAIL_CHARS = 64;      // buffer, terminator counted
inline constexpr uint32_t ACT_CR_PASSWORD_CHARS = 101;  // buffer, terminator counted
inline constexpr uint32_t ACT_CR_EMAIL_MSG_GET = 70;    // out ActCrEmailRecord
inline constexpr uint32_t ACT_CR_EMAIL_ART = 157942;
inline constexpr uint32_t ACT_CR_EMAIL_IMAGE_PASS = 1;
inline constexpr uint32_t ACT_CR_EMAIL_IMAGE_FAIL = 3;
inline constexpr uint32_t ACT_CR_EMAIL_BAND_STYLE = 4;

// Child codes.
inline constexpr int32_t ACT_CR_EMAIL_EXPLAIN = 0;
inline constexpr int32_t ACT_CR_EMAIL_POLICY = 1;
inline constexpr int32_t ACT_CR_EMAIL_TEXT = 2;
inline constexpr int32_t ACT_CR_EMAIL_EDIT = 3;
inline constexpr int32_t ACT_CR_EMAIL_VERIFY_TEXT = 4;
inline constexpr int32_t ACT_CR_EMAIL_VERIFY_EDIT = 5;
inline constexpr int32_t ACT_CR_PASSWORD_TEXT = 6;
inline constexpr int32_t ACT_CR_PASSWORD_EDIT = 7;
inline constexpr int32_t ACT_CR_PASSWORD_VERIFY_TEXT = 8;
inline constexpr int32_t ACT_CR_PASSWORD_VERIFY_EDIT = 9;
inline constexpr int32_t ACT_CR_EMAIL_BORDER = 10;
inline constexpr int32_t ACT_CR_EMAIL_FIRST_MARK = 11;  // marks 11-14
inline constexpr int32_t ACT_CR_EMAIL_FIRST_RULE = 16;  // rule texts 16-19
inline constexpr uint32_t ACT_CR_EMAIL_RULES = 4;

struct ActCrEmailRecord {
    char16_t email[ACT_CR_EMAIL_CHARS];
    char16_t password[ACT_CR_PASSWORD_CHARS];
};

// The rules, each reading the page's edits afresh.
bool ActCrEmailCheckEmail(FrameId page);
bool ActCrEmailCheckEmailVerify(FrameId page);
bool ActCrEmailCheckPassword(FrameId page);
bool ActCrEmailCheckPasswordVerify(FrameId page);

int32_t ActCrEmailProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The marks' image list while a page exists (tests), else null.
HFrameImageList ActCrEmailImageList();
