// What the account screens' files share: the calls one screen makes into
// another. Each is defined in the file of the screen that owns it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// ---- The login page (actfrlogin.cpp, actdlglogin.cpp, actlogincreds.cpp).
// Reply 15's e-mail validation states that open the validation error dialog.
inline constexpr uint32_t NET_MAIL_VALIDATION_REJECTED = 2;
inline constexpr uint32_t NET_MAIL_VALIDATION_RETURNED = 3;

struct GcLoginResult;
// The login client's result record of reply 14, as the login page knows it.
using LoginResult = GcLoginResult;
// What the login dialog hands over with its notification 6.
struct LoginOutcome {
    const LoginResult *result;
    uint32_t emailStatus;
};

// Login frame: the pre-game frame's child 0 (style 0x80, 0x81 hidden). Tells
// the parent 6 {const LoginResult *} when logged in, 7 {const int32_t
// *territory} to create an account, 8 passed on.
int32_t ActFrLoginProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Logs in with the credentials on screen and this password.
void ActFrLoginSubmitPassword(FrameId loginFrame, const char16_t *password);

// Login dialog ("Login", child 11 of the login frame).
int32_t ActDlgLoginProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t ACT_DLG_LOGIN_MSG_SUBMIT = 70;  // password text
inline constexpr uint32_t ACT_DLG_LOGIN_MSG_CLEAR = 71;
inline constexpr uint32_t ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 72;
inline constexpr uint32_t ACT_DLG_LOGIN_MSG_GET_CREDENTIALS = 73;

// Saved credentials handed to the page host: either may be null.
struct LoginSavedCredentials {
    const char16_t *loginName;
    const char16_t *securityName;
};
inline constexpr uint32_t LOGIN_NAME_CHARS = 64;
inline constexpr uint32_t LOGIN_PASSWORD_CHARS = 202;
inline constexpr uint32_t LOGIN_PASSWORD_USED = 100;  // characters sent
inline constexpr uint32_t LOGIN_SECURITY_CHARS = 20;
struct LoginCredentials {
    char16_t loginName[LOGIN_NAME_CHARS];
    char16_t password[LOGIN_PASSWORD_CHARS];
    char16_t securityName[LOGIN_SECURITY_CHARS];
};
inline constexpr uint32_t LOGIN_TERRITORIES = 3;
// The page host's messages, answered by the credentials page.
inline constexpr uint32_t LOGINPAGE_MSG_GET_CREDENTIALS = 1070;  // LoginCredentials to fill
inline constexpr uint32_t LOGINPAGE_MSG_CLEAR = 1071;
inline constexpr uint32_t LOGINPAGE_MSG_CLEAR_PASSWORD = 1072;
inline constexpr uint32_t LOGINPAGE_MSG_IS_COMPLETE = 1073;      // out int
inline constexpr uint32_t LOGINPAGE_MSG_FOCUS_NAME = 1074;
inline constexpr uint32_t LOGINPAGE_MSG_FOCUS = 1075;
inline constexpr uint32_t LOGINPAGE_MSG_SET_TERRITORY = 1076;    // index < LOGIN_TERRITORIES
// Page host: create parameter LoginSavedCredentials; style bits 0x1000 (name
// fixed), 0x2000 (security name fixed), 0x4000 (no remember box) reach the
// page. Tells the parent 6 {complete} and the page's notifications above 5.
int32_t LoginPageHostProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Credentials page and its login-name edit (actlogincreds.cpp).
int32_t ActCtlLoginProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t LoginNameEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t LOGIN_NAME_MSG_GET_NAME = 82;       // max chars, out buffer: typed text + suffix
inline constexpr uint32_t LOGIN_NAME_MSG_SET_TERRITORY = 83;  // territory index

// Re-login dialog (actrelogin.cpp), hosted by the error box of error 14.
// Tells the parent 6 after a log-in, 7 on cancel.
int32_t ActDlgAuthProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The error box of error 14 (the shell's boxes create it): hosts the
// re-login dialog; tells its parent 7 (retry) after a log-in, 6 on cancel.
int32_t UiError14BoxProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Concise skill text offer (actskilloffer.cpp): the Game frame's child 7.
// Tells the parent 6 (concise chosen) or 7 (full chosen), then goes.
int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ---- Dialogs the login frame opens (other files of this library).
// Choose game account; no create parameter. 6 {const char16_t *name}, 7 cancel.
int32_t ActDlgChooseAccountProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Authorization code; create parameter: reply 205's kind. 6 when done.
int32_t ActDlgAuthCodeProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Matrix card; create parameter: pointer to three cells. 6 cancel, 7 {answer}.
int32_t ActDlgMatrixCardProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Whether a login result's matrix-card cells lie on the card (server data).
bool ActDlgMatrixCardCellsValid(const uint32_t cells[3]);
// Licence agreement; create parameter: the territory. 6 {version}, 7 decline.
int32_t ActDlgEulaProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// E-mail validation error; create parameter: pointer to the LoginOutcome.
// 6 change, 7 cancel, 8 continue, 9 sent.
int32_t ActDlgValidationErrorProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Change of e-mail; no create parameter. 6 {reply 16 record}, 7 cancel.
int32_t ActDlgChangeEmailProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Message-of-the-day panel (child 4 "Motd" of the login frame).
int32_t ActMotdProc(const FrameMsgHdr *hdr, const void *msg, void *out);
