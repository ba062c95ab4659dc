/*
 * Runs the login screen as a chain of child dialogs, each of whose notifications decides the next
 * step. A successful login passes the mail validation status, then the licence check, then the
 * matrix card if one is requested, and ends by disabling the frame and sending the parent 6 with
 * the result. The state between steps is a LoginFrameData kept in the frame's parameter from
 * create to destroy. The login dialog is only hidden while other dialogs run, so each way back
 * shows it again; the others are destroyed when done. Server messages arrive separately and change
 * the rating, the message of the day and the card's outcome.
 */
#include "ui/account/actfrlogin.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/constview.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/text/textapi.h"
#include "net/cli/gctrans.h"
#include "pref/prapi.h"
#include "ui/account/actdefs.h"
#include "ui/account/actgcapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlhideui.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"

namespace {

enum : int32_t {
    CHILD_BOTTOM_BAR = 0,
    CHILD_HIDE_UI = 1,
    CHILD_RATING = 2,
    CHILD_RATING_REASON = 3,
    CHILD_MOTD = 4,
    CHILD_OPTIONS = 5,
    CHILD_BOX_SENT = 6,
    CHILD_BOX_MATRIX = 7,
    // The bottom band keeps 0; the change-of-e-mail box needs a code of its own.
    CHILD_BOX_EMAIL_CHANGED = 8,
    CHILD_RATING_TEXT = 9,
};
// A dialog's child code is 10 plus its index, so the licence is 10 and the authentication code 16.
// Other children and message boxes must stay below 10.
constexpr int32_t CHILD_DIALOGS = 10;

// These values index s_loginDialogs and fix the child codes, so a new dialog needs its row at the
// same position.
enum : int32_t {
    DLG_EULA = 0,
    DLG_LOGIN = 1,
    DLG_MATRIX_CARD = 2,
    DLG_CHANGE_EMAIL = 3,
    DLG_VALIDATION_ERROR = 4,
    DLG_CHOOSE_ACCOUNT = 5,
    DLG_AUTH_CODE = 6,
    DIALOGS = 7,
};

struct LoginDialogInfo {
    FrameProc proc;
    const char16_t *name;
    uint32_t skinFlags;
    uint32_t titleId;
};
const LoginDialogInfo s_loginDialogs[DIALOGS] = {
    {ActDlgEulaProc, u"Eula", 0, 292},
    {ActDlgLoginProc, u"Login", 0, 173},
    {ActDlgMatrixCardProc, u"MatrixCard", 0, 58760},
    {ActDlgChangeEmailProc, u"Rename", 0, 311},
    {ActDlgValidationErrorProc, u"ValidationError", 0, 333},
    {ActDlgChooseAccountProc, u"ChooseAccount", 0, 1},
    {ActDlgAuthCodeProc, nullptr, 0, 1},
};
constexpr uint32_t TEXT_NONE = 100298;

constexpr uint32_t PREF_FLAG_AUTO_HIDE_UI = 20;
constexpr uint32_t UI_MSG_OPTIONS_SHOW = 0x1000016D;
constexpr uint32_t TERRITORIES = CONST_TERRITORIES;
// Licence versions by account territory.

struct LoginFrameData {
    // -1 until the server names a territory; localeTerritory is used in the meantime.
    int32_t territory;
    int32_t localeTerritory;
    // The frame's own copy. The parent and some dialogs receive pointers into it, so it has to
    // live as long as the frame.
    LoginResult result;
    uint32_t emailStatus;
    uintptr_t createParam;
};

// Valid only between FRAME_MSG_CREATE, which fills the parameter, and FRAME_MSG_DESTROY, which
// clears it.
LoginFrameData *Data(const FrameMsgHdr *hdr) {
    return reinterpret_cast<LoginFrameData *>(*hdr->param);
}

int32_t EffectiveTerritory(const LoginFrameData *d) {
    return d->territory != -1 ? d->territory : d->localeTerritory;
}

FrameId GetDialog(FrameId frame, int32_t dialog) {
    return FrameGetChild(frame, CHILD_DIALOGS + dialog);
}

void DestroyDialog(FrameId frame, int32_t dialog) {
    if (const FrameId d = GetDialog(frame, dialog))
        FrameDestroy(d);
}

// Opens one dialog under its fixed code, which must be free; a caller reopening a dialog has to
// destroy the old one first. The meaning of createParam depends on the dialog: the licence takes a
// territory number, the matrix card a pointer to its cells.
FrameId ActFrLoginOpenDialog(FrameId frame, int32_t dialog, uintptr_t createParam) {
    ASSERTMSG(dialog >= 0 && dialog < DIALOGS, "dialog < DIALOGS");
    const int32_t code = CHILD_DIALOGS + dialog;
    ASSERTMSG(!FrameGetChild(frame, code), "!FrameGetChild(frame, code)");
    const LoginDialogInfo &info = s_loginDialogs[dialog];
    const FrameId d = FrameCreate(frame, 0, code, info.proc, createParam, info.name);
    FramePushClass(d, UiCtlDlgProc, info.skinFlags);
    if (info.titleId < TEXT_NONE)
        FrameSetTitle(d, TextEncodeId(info.titleId));
    // The form is applied again after each new child so that the child gets its place.
    FrameSetForm(frame, u"ActFrLogin");
    return d;
}

// Hidden and not destroyed, because the steps that go back to the login expect the dialog to be
// there.
void HideLogin(FrameId frame) {
    const FrameId login = GetDialog(frame, DLG_LOGIN);
    ASSERTMSG(login, "GetDialog(frame, DLG_LOGIN)");
    FrameShow(login, 0);
}

void ShowMotd(FrameId frame, int32_t show) {
    if (const FrameId motd = FrameGetChild(frame, CHILD_MOTD))
        FrameShow(motd, show);
}

// The common way back from every other dialog. It undoes HideLogin and any disabling, moves the
// focus, and brings the message of the day back as well.
void ActFrLoginShowLogin(FrameId frame) {
    if (const FrameId login = GetDialog(frame, DLG_LOGIN)) {
        FrameShow(login, 1);
        FrameEnable(login, 1);
        FrameSetFocus(login);
    }
    ShowMotd(frame, 1);
}

void CreateMotd(FrameId frame) {
    // Both the frame's creation and the server's message call this, so a second call must do
    // nothing.
    if (FrameGetChild(frame, CHILD_MOTD))
        return;
    const FrameId motd = FrameCreate(frame, 0, CHILD_MOTD, ActMotdProc, 0, u"Motd");
    FrameSetForm(frame, u"ActFrLogin");
    // The message can arrive while the code is being asked for; it then stays hidden until
    // ActFrLoginShowLogin shows it.
    if (GetDialog(frame, DLG_AUTH_CODE))
        FrameShow(motd, 0);
}

void ActFrLoginUpdateRating(FrameId frame, const LoginFrameData *d) {
    const int32_t t = EffectiveTerritory(d);
    const FrameId badge = FrameGetChild(frame, CHILD_RATING);
    // The badge keeps its territory as user data, so an unchanged territory costs nothing. If the
    // locale suggested 1 and the server then says 0, the badge's 1 differs, all three children go
    // and none is made.
    if (badge && FrameGetUserData(badge) == t)
        return;
    for (int32_t code : {CHILD_RATING, CHILD_RATING_REASON, CHILD_RATING_TEXT}) {
        if (const FrameId c = FrameGetChild(frame, code))
            FrameDestroy(c);
    }
    if (t == 1) {
        FrameCreate(frame, 0, CHILD_RATING_REASON, CtlDefProc, 0, u"RatingKoreaReason");
        const FrameId rating = FrameCreate(frame, 0, CHILD_RATING, CtlDefProc, 0, u"RatingKorea");
        FrameSetUserData(rating, t);
        const FrameId text = FrameCreate(frame, 0x4000, CHILD_RATING_TEXT, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(TextEncodeId(73187)), u"RatingKoreaTxt");
        FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, reinterpret_cast<const void *>(uintptr_t(8)), nullptr);
        FrameSetTextStyle(text, 7);
    }
    FrameSetForm(frame, u"ActFrLogin");
}

// The last step before the parent takes over. With a card requested the chain pauses at its
// dialog, and the reply in OnServerMsg completes it; without one it ends here.
void ActFrLoginFinish(FrameId frame, LoginFrameData *d) {
    if (d->result.matrixCardRequested) {
        if (!ActDlgMatrixCardCellsValid(d->result.matrixCardCells)) {
            // Server data: the card cannot hold these cells.
            GcApiLogout();
            ActFrLoginShowLogin(frame);
            const uint32_t refused[1] = {GC_ERROR_LOGIN_STATE};
            // The box has the same code as the one for a wrong answer, so closing it goes through
            // the same handler, which copes with there being no card dialog.
            UiMsgBoxCreateForError(frame, CHILD_BOX_MATRIX, 191, refused);
            return;
        }
        HideLogin(frame);
        ShowMotd(frame, 0);
        // The cells stay inside the frame's result, so the pointer remains valid while the dialog
        // is open.
        ActFrLoginOpenDialog(frame, DLG_MATRIX_CARD, reinterpret_cast<uintptr_t>(d->result.matrixCardCells));
        return;
    }
    // Disabled before the parent is told, so that no further input reaches the finished login.
    FrameEnable(frame, 0);
    FrameNotifyParent(frame, 6, reinterpret_cast<intptr_t>(&d->result), 0);
}

void ActFrLoginCheckEula(FrameId frame, LoginFrameData *d) {
    const uint32_t territory = GcApiGetAccountTerritory();
    // The all-ones value means there is no territory, and the login goes on without a licence
    // check.
    if (territory != 0xFFFFFFFFu) {
        if (territory >= TERRITORIES) {
            LogMsgA(2, "Login: account territory %u is not known; no licence check", territory);
        } else {
            const uint32_t version = ActFrLoginEulaVersion(territory);
            // Version 0 means the territory has no licence to show. Otherwise any difference asks
            // again, not just a newer version: accepted 3 against current 2 opens the dialog too.
            if (version && version != d->result.eulaVersion) {
                HideLogin(frame);
                ShowMotd(frame, 0);
                ActFrLoginOpenDialog(frame, DLG_EULA, territory);
                return;
            }
        }
    }
    ActFrLoginFinish(frame, d);
}

void ActFrLoginOnLoginDialog(FrameId frame, LoginFrameData *d, const FrameMsgNotify *n) {
    switch (n->notifyCode) {
    case 6: {
        const auto *outcome = reinterpret_cast<const LoginOutcome *>(n->param1);
        // Copied first, since the outcome is only a pointer from the sender and the later steps
        // need the result after this notification is over.
        d->result = *outcome->result;
        d->emailStatus = outcome->emailStatus;
        DestroyDialog(frame, DLG_AUTH_CODE);
        if (d->emailStatus == NET_MAIL_VALIDATION_REJECTED || d->emailStatus == NET_MAIL_VALIDATION_RETURNED) {
            HideLogin(frame);
            // Static because the dialog gets its address and this function returns while the
            // dialog is open. It is assigned in a separate statement, as an initialiser would run
            // only the first time.
            static LoginOutcome s_outcome;
            s_outcome = {&d->result, d->emailStatus};
            ActFrLoginOpenDialog(frame, DLG_VALIDATION_ERROR, reinterpret_cast<uintptr_t>(&s_outcome));
            return;
        }
        ActFrLoginCheckEula(frame, d);
        return;
    }
    case 7: {
        // Static so that the address handed to the parent does not point into this call's stack.
        static int32_t s_territory;
        s_territory = EffectiveTerritory(d);
        FrameNotifyParent(frame, 7, reinterpret_cast<intptr_t>(&s_territory), 0);
        return;
    }
    case 8:
        FrameNotifyParent(frame, 8, 0, 0);
        return;
    case 9:
        HideLogin(frame);
        ShowMotd(frame, 0);
        // The account choice can follow the code dialog, which is finished by then and would
        // otherwise stay open beside it.
        DestroyDialog(frame, DLG_AUTH_CODE);
        ActFrLoginOpenDialog(frame, DLG_CHOOSE_ACCOUNT, 0);
        return;
    case 10:
        HideLogin(frame);
        ShowMotd(frame, 0);
        ActFrLoginOpenDialog(frame, DLG_AUTH_CODE, uintptr_t(n->param1));
        return;
    default:
        return;
    }
}

// The shared answer to a refusal: the licence, the matrix card and the e-mail change all give up
// the session and return to the login.
void LogOutToLogin(FrameId frame, FrameId dialog) {
    FrameDestroy(dialog);
    GcApiLogout();
    ActFrLoginShowLogin(frame);
}

// A notify code has a meaning only together with its child: 7 refuses the licence but sends the
// matrix card's answer. Hence the child is chosen first and the code second.
void ActFrLoginOnNotify(const FrameMsgHdr *hdr, const FrameMsgNotify *n) {
    const FrameId frame = hdr->frameId;
    LoginFrameData *d = Data(hdr);
    const int32_t code = n->notifyCode;
    switch (n->childCode) {
    case CHILD_HIDE_UI:
        if (code == 7 || code == 8)
            PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, code == 7 ? 1 : 0);
        break;
    case CHILD_OPTIONS:
        if (code == 6)
            FrameBroadcastMsg(UI_MSG_OPTIONS_SHOW, nullptr, nullptr);
        break;
    case CHILD_BOX_SENT:
        // The login was held back while the user read that the mail was sent; closing the box
        // resumes it at the licence check.
        if (code == 6)
            ActFrLoginCheckEula(frame, d);
        break;
    // Serves both refused cells and a wrong answer. In the first case no card dialog exists, which
    // DestroyDialog accepts.
    case CHILD_BOX_MATRIX:
        if (code == 6) {
            FrameDestroy(n->childId);
            DestroyDialog(frame, DLG_MATRIX_CARD);
            GcApiLogout();
            ActFrLoginShowLogin(frame);
        }
        break;
    case CHILD_DIALOGS + DLG_EULA:
        if (code == 6) {
            // Only the low byte of the parameter is used as the version, so 0x102 would be
            // accepted as 2.
            GcApiAcceptEula(uint32_t(n->param1) & 0xFF);
            FrameDestroy(n->childId);
            // Goes straight to the finish; another licence check would compare with the old
            // version in the result and ask again.
            ActFrLoginFinish(frame, d);
        } else if (code == 7) {
            LogOutToLogin(frame, n->childId);
        }
        break;
    case CHILD_DIALOGS + DLG_LOGIN:
        ActFrLoginOnLoginDialog(frame, d, n);
        break;
    case CHILD_DIALOGS + DLG_MATRIX_CARD:
        if (code == 7) {
            GcApiSendMatrixCardAnswer(reinterpret_cast<const char16_t *>(n->param1));
            // Disabled until GC_MSG_SUBMIT_CODE arrives, so that one answer cannot be sent twice.
            FrameEnable(n->childId, 0);
        } else if (code == 6) {
            LogOutToLogin(frame, n->childId);
        }
        break;
    case CHILD_DIALOGS + DLG_CHANGE_EMAIL:
        if (code == 6) {
            // Reply 16: {result, previous e-mail (64), new e-mail (64)}.
            const auto *record = reinterpret_cast<const uint8_t *>(n->param1);
            char16_t before[GC_EMAIL_CHARS], after[GC_EMAIL_CHARS];
            // Both addresses are copied out before the dialog that supplied the record is
            // destroyed. With 64 two-byte characters each, the first starts at byte 4 and the
            // second at 4 + 128 = 132.
            memcpy(before, record + 4, sizeof(before));
            memcpy(after, record + 4 + sizeof(before), sizeof(after));
            // The record's text may fill its whole field, so the last character is set to zero
            // before the text is formatted.
            before[GC_EMAIL_CHARS - 1] = after[GC_EMAIL_CHARS - 1] = 0;
            FrameDestroy(n->childId);
            GcApiLogout();
            FrameSendMsg(GetDialog(frame, DLG_LOGIN), ACT_DLG_LOGIN_MSG_CLEAR, nullptr, nullptr);
            ActFrLoginShowLogin(frame);
            UiMsgBoxCreate(frame, CHILD_BOX_EMAIL_CHANGED,
                           TextEncode(315, TEXT_PARAM_STR1, before, TEXT_PARAM_STR1 + 1, after, TEXT_PARAM_NONE), 1, 0);
        } else if (code == 7) {
            LogOutToLogin(frame, n->childId);
        }
        break;
    case CHILD_DIALOGS + DLG_VALIDATION_ERROR:
        // Codes outside 6 to 9 leave the dialog open; the four known ones all close it before
        // their branch runs.
        if (code < 6 || code > 9)
            break;
        FrameDestroy(n->childId);
        if (code == 6) {
            HideLogin(frame);
            ActFrLoginOpenDialog(frame, DLG_CHANGE_EMAIL, 0);
        } else if (code == 7) {
            GcApiLogout();
            ActFrLoginShowLogin(frame);
        } else if (code == 8) {
            ActFrLoginCheckEula(frame, d);
        } else if (code == 9) {
            ActFrLoginShowLogin(frame);
            UiMsgBoxCreate(frame, CHILD_BOX_SENT,
                           TextEncode(338, TEXT_PARAM_STR1, d->result.accountName, TEXT_PARAM_NONE), 1, 0);
        }
        break;
    case CHILD_DIALOGS + DLG_CHOOSE_ACCOUNT:
        if (code == 6) {
            // The name comes by pointer from the dialog, so it is used before the dialog is
            // destroyed.
            GcApiSelectGameAccount(reinterpret_cast<const char16_t *>(n->param1));
            FrameDestroy(n->childId);
            ActFrLoginShowLogin(frame);
        } else if (code == 7) {
            FrameDestroy(n->childId);
            GcApiCancelRequest(1);
            ActFrLoginShowLogin(frame);
        }
        break;
    case CHILD_DIALOGS + DLG_AUTH_CODE:
        if (code == 6) {
            FrameDestroy(n->childId);
            // The login request is still waiting for the code, so closing the dialog has to cancel
            // it as well.
            GcApiCancelRequest(1);
            ActFrLoginShowLogin(frame);
        }
        break;
    default:
        break;
    }
}

// Handles what the server sends on its own or in reply, which can come at any step; each case
// therefore looks up the children it needs and does not assume that they exist.
void OnServerMsg(const FrameMsgHdr *hdr, const FrameMsgClientMsg *m) {
    const FrameId frame = hdr->frameId;
    LoginFrameData *d = Data(hdr);
    switch (m->msgId) {
    case GC_MSG_SERVER_VALUE:
        if (m->bytes >= 4) {
            // Copied bytewise because the message data need not be aligned for an int32_t.
            memcpy(&d->territory, m->data, 4);
            ActFrLoginUpdateRating(frame, d);
        }
        break;
    case GC_MSG_MOTD:
        CreateMotd(frame);
        break;
    case GC_MSG_SUBMIT_CODE: {
        const FrameId matrix = GetDialog(frame, DLG_MATRIX_CARD);
        if (matrix)
            FrameEnable(matrix, 1);
        uint32_t result = 0;
        if (m->bytes >= 4)
            memcpy(&result, m->data, 4);
        if (result) {
            // Closing this box destroys the card and logs out, so a wrong answer starts the login
            // over.
            UiMsgBoxCreateForError(frame, CHILD_BOX_MATRIX, 191, m->data);
        } else if (matrix) {
            // The card is the last step, so success ends exactly as ActFrLoginFinish does without
            // one.
            FrameDestroy(matrix);
            FrameEnable(frame, 0);
            FrameNotifyParent(frame, 6, reinterpret_cast<intptr_t>(&d->result), 0);
        }
        break;
    }
    default:
        break;
    }
}

// The bottom band lets the mouse through.
int32_t ActFrLoginBottomBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
    else if (hdr->msgId == FRAME_MSG_PAINT)
        UiArtAddBottomBar(hdr->frameId, static_cast<const FrameMsgPaint *>(msg)->width, 1);
    return FrameDefProc(hdr, msg, out);
}

// Sets up the frame in an order that matters: the data first, since the handlers read it, then the
// login dialog, then the territory and the rating that depends on it.
void ActFrLoginCreate(const FrameMsgHdr *hdr, uintptr_t createParam) {
    ASSERTMSG(!*hdr->param, "!obj");
    auto *d = new LoginFrameData{};
    *hdr->param = reinterpret_cast<uintptr_t>(d);
    const FrameId frame = hdr->frameId;
    d->createParam = createParam;
    const FrameId hide = FrameCreate(frame, 4, CHILD_HIDE_UI, UiCtlHideUiProc, 0, u"HideUi");
    FramePushClass(hide, UiCtlPanelProc, 0);
    if (PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI))
        FrameSendMsg(hide, CTLBTN_MSG_SET_CHECKED, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    ActFrLoginOpenDialog(frame, DLG_LOGIN, createParam);
    FrameCreate(frame, 0x20000, CHILD_OPTIONS, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(1345)),
                u"OptionsBtn");
    const FrameId band = FrameCreate(frame, 0, CHILD_BOTTOM_BAR, ActFrLoginBottomBarProc, 0, u"BottomBar");
    FrameSetLayer(band, -1);
    // The new record is all zeros, and 0 would count as a territory named by the server, so -1 has
    // to be set before the rating is worked out.
    d->territory = -1;
    d->localeTerritory = LangGetLocaleTerritory() == 1 ? 1 : 0;
    // Registered before the territory is asked for. A value already known comes from the query
    // below, a later one through the message.
    FrameRegisterMsg(frame, FRAME_MSG_CLIENT_MSG);
    int32_t server = -1;
    if (GcApiGetServerTerritory(&server) != -1 && server >= 0)
        d->territory = server;
    ActFrLoginUpdateRating(frame, d);
    d->emailStatus = 0;
    ActFrLoginShowLogin(frame);
    if (FrameGetChild(frame, CHILD_MOTD))
        ShowMotd(frame, 1);
    else
        CreateMotd(frame);
    FrameSetForm(frame, u"ActFrLogin");
    FrameRegisterMsg(frame, FRAME_MSG_LANGUAGE);
}

// Draws the logo 512 wide and centred, so a frame 1000 wide has it from 244 to 756. Its vertical
// place depends on the language: by default 128 high from h - 146 to h - 18, for 6 from h - 256 to
// h, for 7 from h - 230 to h + 26. Either the text or the user language is enough, and 6 is tested
// before 7.
void PaintLogo(FrameId frame, const FrameMsgPaint *paint) {
    const uint32_t text = UiLanguageGet(0), user = LangGetUserDefault();
    uint32_t art = 134737, artH = 128;
    float offset = -18;
    if (text == 6 || user == 6) {
        art = 164309;
        artH = 256;
        offset = 0;
    } else if (text == 7 || user == 7) {
        art = 199311;
        artH = 256;
        offset = 26;
    }
    const float w = paint->width, h = paint->height;
    const FrameRect rect{w / 2 - 256, h - float(artH) + offset, w / 2 + 256, h + offset};
    char16_t path[3];
    BuildArchiveFilePath(art, path);
    FrameContentAddArt(frame, &rect, path, {512, artH}, {0, 0}, {512, artH}, 7, 18, 5, nullptr);
}

}  // namespace

// An unknown territory gives 0, the same answer as one without a licence, so callers need no range
// check of their own.
uint32_t ActFrLoginEulaVersion(uint32_t territory) {
    return territory < CONST_TERRITORIES ? ConstEulaGet(territory).version : 0;
}

// Lets code outside submit a password through the login dialog, so it takes the same path as a
// typed one. Without that dialog nothing happens.
void ActFrLoginSubmitPassword(FrameId frame, const char16_t *password) {
    if (const FrameId login = GetDialog(frame, DLG_LOGIN))
        FrameSendMsg(login, ACT_DLG_LOGIN_MSG_SUBMIT, password, nullptr);
}

int32_t ActFrLoginProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_DRAW_RECT:
        // The page lies over the pre-game stage: no background of its own.
        if (static_cast<const FrameMsgDrawRect *>(msg)->layer == 0)
            return 0;
        break;
    case FRAME_MSG_PAINT:
        if (static_cast<const FrameMsgPaint *>(msg)->layers & (1u << 5))
            PaintLogo(hdr->frameId, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_CREATE:
        ActFrLoginCreate(hdr, *static_cast<const uintptr_t *>(msg));
        break;
    // The data goes with the frame, so pointers to the result handed to the parent are dead from
    // here on.
    case FRAME_MSG_DESTROY:
        ASSERTMSG(*hdr->param, "obj");
        delete Data(hdr);
        *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        ActFrLoginOnNotify(hdr, static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_SHOW:
        // Showing the frame returns the focus to the login dialog; hiding it changes nothing here.
        if (FrameMsgValue(msg))
            ActFrLoginShowLogin(hdr->frameId);
        break;
    case FRAME_MSG_LANGUAGE:
        // The logo is chosen by language at paint time, so a repaint is enough to change it.
        FrameInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_CLIENT_MSG:
        OnServerMsg(hdr, static_cast<const FrameMsgClientMsg *>(msg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
