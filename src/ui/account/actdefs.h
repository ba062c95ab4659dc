// What the account screens' files share: the calls one screen makes into
// another. Each is defined in the file of the screen that owns it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

#include "base/os/ostime.h"

// The 100-ns UTC time of a date and time of day (the day of the week is not
// read); 0 when the date does not exist. Lives beside OsTimeToDesc.
uint64_t OsTimeFromDesc(const OsTimeDesc &desc);

// ---- Dialogs of the login frame after a log-in (actdlg*.cpp).
// Reply 15's e-mail validation states that open the validation error dialog.
inline constexpr uint32_t NET_MAIL_VALIDATION_REJECTED = 2;
inline constexpr uint32_t NET_MAIL_VALIDATION_RETURNED = 3;

struct GcLoginResult;
// What the login dialog hands over with its notification 6.
struct LoginOutcome {
    const GcLoginResult *result;
    uint32_t emailStatus;
};

// Choose game account (actdlgaccount.cpp); no create parameter. Tells the
// parent 6 {const char16_t *name} once, 7 on cancel.
int32_t ActDlgChooseAccountProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Authorization code (actdlgauth.cpp); create parameter: the kind of code of
// reply 205. Tells the parent 6 when it is done (cancel or reply 14).
int32_t ActDlgAuthCodeProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Security matrix card (actdlgmatrix.cpp); create parameter: pointer to the
// three cell numbers. Tells the parent 6 on cancel, 7 {const char16_t
// *answer} on accept.
int32_t ActDlgMatrixCardProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Whether the cells of a login result's matrix-card request lie on the card
// (they come from the server); a cell outside it is logged. The login frame
// asks before it opens the dialog: on false it logs out and returns to the
// credentials with the matrix-card error box (context 191). The dialog
// itself skips such a cell.
bool ActDlgMatrixCardCellsValid(const uint32_t cells[3]);
// Licence agreement (actdlgeula.cpp); create parameter: the territory.
// Tells the parent 6 {version} on accept, 7 on decline.
int32_t ActDlgEulaProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// E-mail validation error (actdlgemail.cpp); create parameter: pointer to
// the LoginOutcome. Tells the parent 6 change, 7 cancel, 8 continue, 9 sent.
int32_t ActDlgValidationErrorProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Change of e-mail (actdlgemail.cpp); no create parameter. Tells the parent
// 6 {const GcChangeEmailResult *} when changed, 7 on cancel.
int32_t ActDlgChangeEmailProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ---- Login client additions of the login page (owned by the login client).
// The portal account's game accounts: one name per entry.
struct GcGameAccountList {
    const char16_t *const *items;
    uint32_t count;
};
void GcApiGetGameAccountList(GcGameAccountList *out);
// Hands an authorization code and the remember-this-computer flag to the
// login library; the log-in then ends with reply 14.
void GcApiSendAuthCode(const char16_t *code, uint32_t remember);
// Test seam: while set, GcApiGetGameAccountList answers this list (null
// restores the login library's).
void GcApiTestSetGameAccountList(const char16_t *const *names, uint32_t count);
