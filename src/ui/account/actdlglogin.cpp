/*
 * Runs the login dialog: it builds the controls, sends the player's credentials and turns the
 * server's replies into notices to the parent or error boxes. The credentials live in a page
 * inside a host frame, and LoginPageHostProc passes the login page messages on to whichever page
 * is selected. A submit disables the dialog, checks the name, puts up a wait frame and starts
 * listening for client messages. The result ends the waiting and the listening; a failure leads to
 * Reopen, at once or when its message box is closed.
 */
#include "ui/account/actdlglogin.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/install/ininstall.h"
#include "base/rtl/rtllog.h"
#include "base/os/ospath.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "net/cli/gctrans.h"
#include "net/diaglib/diaglib.h"
#include "net/gamelib/gmrules.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "ui/account/actdefs.h"
#include "ui/account/actgcapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlurl.h"
#include "ui/controls/uictllinkbullet.h"
#include "ui/uidefs.h"

namespace {

// These codes are how the handlers find and tell apart the children. CHILD_BOX and CHILD_BOX_3039
// are separate because closing the first runs Reopen, while the second is shown when the dialog is
// reopened anyway.
enum : int32_t {
    CHILD_LOGIN = 1,
    CHILD_BTN_LOGIN = 2,
    CHILD_BTN_CREATE = 3,
    CHILD_DRP_TERRITORY = 4,
    CHILD_TXT_TERRITORY = 5,
    CHILD_BTN_FORGOT = 6,
    CHILD_URL_SUPPORT = 8,
    CHILD_BTN_NET_DIAG = 9,
    CHILD_BOX_3039 = 10,
    CHILD_WAIT = 11,
    CHILD_BOX = 12,
};
constexpr int32_t HOST_PAGES = 0;
constexpr uint32_t HOST_PAGE_STYLES = 0x17000;
constexpr uint32_t PREF_FLAG_REMEMBER_EMAIL = 45;
constexpr uint32_t PREF_STRING_EMAIL = 0;
constexpr uint32_t PREF_STRING_SECURITY_NAME = 2;
constexpr uint32_t URL_PASSWORD_RESET = 11;
constexpr uint32_t RESULT_SHOWN_AS_247 = 3039;

struct TerritoryRow {
    uint32_t textId;
    int32_t realm;
    uint32_t index;
};
// The drop list is filled in this order and its row number indexes this array, so the two have to
// stay in step. The realm is what ActDlgLoginRealmTerritory returns; the index is what the page is
// told.
const TerritoryRow s_territories[3] = {{47369, 7, 0}, {47368, 5, 1}, {47759, 6, 2}};

// The dialog's record, the last e-mail validation status (reply 15), is
// its user data.
uint32_t Status(FrameId dialog) {
    return uint32_t(FrameGetUserData(dialog));
}

FrameId Host(FrameId dialog) {
    return FrameGetChild(dialog, CHILD_LOGIN);
}

// Goes to the host, not to the page itself. The host forwards only ids from
// LOGINPAGE_MSG_GET_CREDENTIALS to LOGINPAGE_MSG_SET_TERRITORY.
int32_t SendPage(FrameId dialog, uint32_t msgId, const void *data = nullptr, void *out = nullptr) {
    return FrameSendMsg(Host(dialog), msgId, data, out);
}

void ActDlgLoginUpdateButton(FrameId dialog, bool allowed) {
    // Stays 0 if no page answers, which keeps the button disabled.
    int32_t complete = 0;
    SendPage(dialog, LOGINPAGE_MSG_IS_COMPLETE, nullptr, &complete);
    FrameEnable(FrameGetChild(dialog, CHILD_BTN_LOGIN), allowed && complete);
}

// Runs at creation and again on a language change, since the language takes part in the choice.
// With language 0 and server territory 6, the realm is 6, which is row 2 and index 2.
void ActDlgLoginSelectTerritory(FrameId dialog) {
    const uint32_t language = UiLanguageGet(0);
    // -1 stands for unknown and leads to realm 7, unless the language decides.
    int32_t server = -1;
    GcApiGetServerTerritory(&server);
    const int32_t realm = ActDlgLoginRealmTerritory(language, server);
    const FrameId list = FrameGetChild(dialog, CHILD_DRP_TERRITORY);
    // The realm is 5, 6 or 7 and each has a row. A further realm without a row would select row 0
    // here and leave the page untold.
    int32_t row = 0;
    bool found = false;
    for (int32_t i = 0; i < 3 && !found; ++i) {
        if (s_territories[i].realm == realm) {
            row = i;
            found = true;
        }
    }
    // The row number itself travels in the pointer argument; it is not an address.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(row)), nullptr);
    if (found)
        SendPage(dialog, LOGINPAGE_MSG_SET_TERRITORY, reinterpret_cast<const void *>(uintptr_t(s_territories[row].index)));
    // Without install data the list shows only for language 7. A hidden list still has its row
    // selected, and the page has been told the territory all the same.
    const int32_t install = InstallIsInitialized() ? InstallGetTerritory() : -1;
    const bool shown = install == 5 || install == 6 || language == 7;
    FrameShow(list, shown);
    FrameShow(FrameGetChild(dialog, CHILD_TXT_TERRITORY), shown);
}

// The command line's name and character replace the remembered ones.
LoginSavedCredentials ActDlgLoginGetSavedCredentials() {
    LoginSavedCredentials saved{};
    // With the flag off the stored strings are left out, so only the command line can fill the
    // fields in.
    if (PrefGetFlag(PREF_FLAG_REMEMBER_EMAIL)) {
        saved.loginName = PrefGetString(PREF_STRING_EMAIL);
        saved.securityName = PrefGetString(PREF_STRING_SECURITY_NAME);
    }
    const char16_t *email = ParamGetString(PARAM_EMAIL);
    // An empty parameter counts as not given and keeps the remembered name.
    if (email && email[0])
        saved.loginName = email;
    const char16_t *character = ParamGetString(PARAM_CHARACTER);
    if (character && character[0])
        saved.securityName = character;
    return saved;
}

// Gives the link-like buttons one look. The frame procedure is a parameter because the support
// link is a URL control and the others are text buttons.
FrameId CreateTextButton(FrameId dialog, FrameProc proc, int32_t code, uintptr_t param, const char16_t *name) {
    const FrameId button = FrameCreate(dialog, 0, code, proc, param, name);
    const uint32_t normal = 0xFFFFEAB8, hover = 0xFFFFF5DF;
    FrameSendMsg(button, CTLTEXTBTN_MSG_SET_COLOR, &normal, nullptr);
    FrameSendMsg(button, CTLTEXTBTN_MSG_SET_HOVER_COLOR, &hover, nullptr);
    FramePushClass(button, UiLinkBulletProc, 0);
    return button;
}

void ActDlgLoginCreate(const FrameMsgHdr *hdr) {
    const FrameId dialog = hdr->frameId;
    // No status yet; GC_MSG_ACCOUNT_STATE_VALUE replaces this when it comes.
    FrameSetUserData(dialog, 0);
    // Static because its address goes through the host to the page as a create parameter and so
    // has to outlive this call. Each new dialog fills it in afresh.
    static LoginSavedCredentials s_saved;
    s_saved = ActDlgLoginGetSavedCredentials();
    const FrameId host = FrameCreate(dialog, 0, CHILD_LOGIN, LoginPageHostProc,
                                     reinterpret_cast<uintptr_t>(&s_saved), u"Login");
    FrameSetLayer(host, -1);
    const FrameId button =
        FrameCreate(dialog, 0x224002, CHILD_BTN_LOGIN, UiCtlBtnProc, TextEncodeIdParam(173), u"BtnLogin");
    FrameSetTextStyle(button, 1);
    FrameSetLayer(FrameCreate(dialog, 0, CHILD_TXT_TERRITORY, CtlTextProc, TextEncodeIdParam(47364), u"TxtTerritory"),
                  1);
    const FrameId list = FrameCreate(dialog, 0, CHILD_DRP_TERRITORY, UiCtlDropListProc, 0, u"DrpTerritory");
    FrameSetLayer(list, 1);
    for (const TerritoryRow &row : s_territories) {
        const CtlDropListAdd add{TextEncodeId(row.textId), row.index};
        FrameSendMsg(list, CTL_DROPLIST_MSG_ADD, &add, nullptr);
    }
    const float maxHeight = 100;
    FrameSendMsg(list, CTL_DROPLIST_MSG_SET_MAX_HEIGHT, &maxHeight, nullptr);
    // Needs the rows added above to select one, and the host and the label to exist as well.
    ActDlgLoginSelectTerritory(dialog);
    CreateTextButton(dialog, CtlTextBtnProc, CHILD_BTN_CREATE, TextEncodeIdParam(174), u"BtnCreate");
    CreateTextButton(dialog, CtlTextBtnProc, CHILD_BTN_FORGOT, TextEncodeIdParam(177), u"BtnForgot");
    CreateTextButton(dialog, CtlTextBtnProc, CHILD_BTN_NET_DIAG, TextEncodeIdParam(82770), u"BtnNetDiag");
    CreateTextButton(dialog, UiCtlUrlProc, CHILD_URL_SUPPORT, UI_CTL_URL_ROW_SUPPORT, u"UrlSupport");
    FrameSetForm(dialog, u"ActDlgLogin");
    FrameRegisterMsg(dialog, FRAME_MSG_LANGUAGE);
    // The host and the button both exist now, so the button can start in the state the page calls
    // for.
    ActDlgLoginUpdateButton(dialog, true);
}

void Reopen(FrameId dialog) {
    const FrameId host = Host(dialog);
    ASSERTMSG(host, "loginId");
    // Undoes what ActDlgLoginSubmit disabled. The name stays in the page, while the password has
    // to be typed again.
    FrameEnable(dialog, 1);
    FrameEnable(host, 1);
    ActDlgLoginUpdateButton(dialog, true);
    SendPage(dialog, LOGINPAGE_MSG_CLEAR_PASSWORD);
    SendPage(dialog, LOGINPAGE_MSG_FOCUS);
}

// A null password means the one typed into the page, as when the button is clicked.
// ACT_DLG_LOGIN_MSG_SUBMIT can bring its own, which replaces the typed one.
void ActDlgLoginSubmit(FrameId dialog, const char16_t *password) {
    LoginCredentials c{};
    SendPage(dialog, LOGINPAGE_MSG_GET_CREDENTIALS, &c);
    // The size counts the terminator, so at most LOGIN_PASSWORD_USED characters are taken.
    if (password)
        StrCopy(c.password, password, LOGIN_PASSWORD_USED + 1);
    // Done before the check and the send, so that no second submit starts meanwhile. Each way out
    // of here has to end in Reopen or in a successful login.
    FrameEnable(dialog, 0);
    FrameEnable(Host(dialog), 0);
    char16_t copy[LOGIN_NAME_CHARS];
    // A result other than zero means the name was refused. Nothing is sent then, and the dialog
    // stays disabled until the box is closed and ActDlgLoginOnNotify reopens it.
    if (GmEmailValidate(copy, c.loginName, LOGIN_NAME_CHARS, GM_EMAIL_FLAG_NO_DOT | GM_EMAIL_FLAG_BACKSLASH_AT)) {
        const FrameId box = UiMsgBoxCreate(dialog, CHILD_BOX, TextEncode(1276, TEXT_PARAM_STR1, copy, TEXT_PARAM_NONE), 0, 1);
        if (box)
            FrameSetSize(box, {500, 500});
        memset(&c, 0, sizeof(c));
        return;
    }
    FrameCreate(dialog, 0, CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    // Registered before the request goes out, so that the reply finds a listener.
    // ActDlgLoginOnResult takes it back, so the dialog listens only while a login is under way.
    FrameRegisterMsg(dialog, FRAME_MSG_CLIENT_MSG);
    FriendResetForLogin();
    const char16_t *character = ParamGetString(PARAM_CHARACTER);
    // The command line's character is also passed separately here, as null when it is missing or
    // empty.
    GcApiPortalLogin(c.loginName, c.password, character && character[0] ? character : nullptr, c.securityName);
    memset(&c, 0, sizeof(c));
}

void ActDlgLoginOnResult(const FrameMsgHdr *hdr, const LoginResult *result) {
    const FrameId dialog = hdr->frameId;
    // The wait frame goes whatever the result is. While it exists, OnFocusOrShown leaves the page
    // alone.
    if (const FrameId wait = FrameGetChild(dialog, CHILD_WAIT))
        FrameDestroy(wait);
    FrameUnregisterMsg(dialog, FRAME_MSG_CLIENT_MSG);
    if (result->error)
        LogMsgA(0, "OnAccountLogin err=%u", result->error);
    switch (result->error) {
    case GC_ERROR_NONE: {
        const bool remember = PrefGetFlag(PREF_FLAG_REMEMBER_EMAIL) != 0;
        // With the flag off empty strings are stored, which wipes a name remembered earlier.
        PrefSetString(PREF_STRING_EMAIL, remember ? result->accountName : u"");
        PrefSetString(PREF_STRING_SECURITY_NAME, remember ? result->loginText : u"");
        // Lives on the stack and is passed by address, so the parent can use it only until the
        // notice returns. It joins the result with the last status the server sent.
        const LoginOutcome outcome{result, Status(dialog)};
        FrameNotifyParent(dialog, 6, reinterpret_cast<intptr_t>(&outcome), 0);
        return;
    }
    // The player asked for this, so no box is shown.
    case GC_ERROR_CANCELLED:
        Reopen(dialog);
        return;
    case RESULT_SHOWN_AS_247: {
        // The code is changed in a copy, so the caller's result keeps 3039 while the box shows the
        // text for 247. The dialog is usable again at once instead of waiting for the box.
        LoginResult copy = *result;
        copy.error = 247;
        UiMsgBoxCreateForError(dialog, CHILD_BOX_3039, 14, &copy);
        Reopen(dialog);
        return;
    }
    // This error ends the session first, then shows the same box as the others.
    case 8:
        GcApiLogout();
        break;
    default:
        break;
    }
    // The dialog stays disabled behind this box; closing it runs Reopen.
    UiMsgBoxCreateForError(dialog, CHILD_BOX, 14, result);
}

void StartNetworkDiagnostic() {
    SndStopAll(100);
    char16_t folder[512], path[512];
    // The tool needs a place for its log, so without a user data folder it is not started.
    if (!InstallGetUserDataPath(folder, 512))
        return;
    // The folder and its parents may not exist yet, and the log is to be written there.
    PathCreateDirectory(folder, PATH_CREATE_PARENTS);
    PathJoin(path, folder, u"NetworkDiag.log", 512);
    // The tool runs in its own window and ends by itself.
    if (!DiagRunStart(path))
        LogMsgA(1, "Login: the network diagnostic did not start");
}

void ActDlgLoginOnNotify(const FrameMsgHdr *hdr, const FrameMsgNotify *n) {
    const FrameId dialog = hdr->frameId;
    switch (n->childCode) {
    case CHILD_LOGIN:
        // The host sends 6 with the page's completeness, so the button follows the typing without
        // asking the page again.
        if (n->notifyCode == 6)
            FrameEnable(FrameGetChild(dialog, CHILD_BTN_LOGIN), n->param1 != 0);
        break;
    case CHILD_BTN_LOGIN:
        if (n->notifyCode == 6)
            ActDlgLoginSubmit(dialog, nullptr);
        break;
    case CHILD_BTN_CREATE:
        if (n->notifyCode == 6)
            FrameNotifyParent(dialog, 7, 0, 0);
        break;
    case CHILD_DRP_TERRITORY:
        // The value indexes s_territories, so a selection outside rows 0 to 2 is ignored.
        if (n->notifyCode == 6 && n->param1 >= 0 && n->param1 < 3)
            SendPage(dialog, LOGINPAGE_MSG_SET_TERRITORY,
                     reinterpret_cast<const void *>(uintptr_t(s_territories[n->param1].index)));
        break;
    case CHILD_BTN_FORGOT:
        if (n->notifyCode == 6)
            UiLaunchUrlId(URL_PASSWORD_RESET);
        break;
    case CHILD_BTN_NET_DIAG:
        if (n->notifyCode == 6)
            StartNetworkDiagnostic();
        break;
    case CHILD_WAIT:
        // Cancelling only asks for the end of the request. The wait frame is disabled against a
        // second press and stays until the result arrives and ActDlgLoginOnResult destroys it.
        if (n->notifyCode == 7) {
            GcApiCancelRequest(1);
            FrameEnable(n->childId, 0);
        }
        break;
    case CHILD_BOX:
        if (n->notifyCode == 6) {
            FrameDestroy(n->childId);
            Reopen(dialog);
        }
        break;
    default:
        break;
    }
}

void OnServerMsg(const FrameMsgHdr *hdr, const FrameMsgClientMsg *m) {
    switch (m->msgId) {
    case GC_MSG_LOGIN:
        // A message shorter than the record is dropped and a longer one is accepted. The bytes are
        // copied out, so the alignment of the data does not matter; the cases below work the same
        // way.
        if (m->bytes >= sizeof(LoginResult)) {
            LoginResult result;
            memcpy(&result, m->data, sizeof(result));
            ActDlgLoginOnResult(hdr, &result);
        }
        break;
    case GC_MSG_ACCOUNT_STATE_VALUE:
        if (m->bytes >= 4) {
            uint32_t status;
            memcpy(&status, m->data, 4);
            // Kept for the outcome of a successful login, so it counts only if it arrives before
            // the login result.
            FrameSetUserData(hdr->frameId, int32_t(status));
        }
        break;
    case GC_MSG_SECONDARY_AUTH:
        if (m->bytes >= 4) {
            uint32_t kind;
            memcpy(&kind, m->data, 4);
            // The login is still under way here: the wait frame stays up and the dialog goes on
            // listening.
            FrameNotifyParent(hdr->frameId, 10, intptr_t(kind), 0);
        }
        break;
    default:
        break;
    }
}

void OnFocusOrShown(FrameId dialog, int32_t on) {
    // During a request these messages must not touch the page, or ActDlgLoginUpdateButton could
    // enable the login button before the reply is in.
    if (FrameGetChild(dialog, CHILD_WAIT))
        return;
    // Hidden or without focus, the dialog does not keep a typed password.
    if (!on) {
        SendPage(dialog, LOGINPAGE_MSG_CLEAR_PASSWORD);
    } else {
        SendPage(dialog, LOGINPAGE_MSG_FOCUS);
        ActDlgLoginUpdateButton(dialog, true);
    }
}

// ---- Page host ----

int32_t HostNotify(FrameId host, const FrameMsgNotify *n) {
    if (n->childCode != HOST_PAGES)
        return 0;
    // The newly selected page loses its password, then reports whether it is complete, so the
    // login button matches the page now in view.
    if (n->notifyCode == CTL_PAGE_NOTIFY_SELECTED) {
        const FrameId page = CtlPageGetPageFrame(n->childId, int32_t(n->param1));
        FrameSendMsg(page, LOGINPAGE_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        int32_t complete = 0;
        FrameSendMsg(page, LOGINPAGE_MSG_IS_COMPLETE, nullptr, &complete);
        FrameNotifyParent(host, 6, complete, 0);
    } else if (n->notifyCode == CTL_PAGE_NOTIFY_PAGE_NOTIFY) {
        // For a notice from a page, the first value is the address of a record with the page's own
        // code and value.
        const auto *p = reinterpret_cast<const CtlPageNotify *>(n->param1);
        // Codes up to 5 stop here. Higher ones go up under the host's name, which is how a page's
        // 6 reaches the login button.
        if (p && p->notifyCode > 5)
            FrameNotifyParent(host, p->notifyCode, p->value, 0);
    }
    return 0;
}

FrameId CurrentPage(FrameId host) {
    const FrameId pages = FrameGetChild(host, HOST_PAGES);
    // Stays 0, the first page, if the control does not fill it in.
    int32_t code = 0;
    FrameSendMsg(pages, CTL_PAGE_MSG_GET_SELECTED, nullptr, &code);
    return CtlPageGetPageFrame(pages, code);
}

}  // namespace

// Language 7 wins over the server: (7, 6) gives 5. Otherwise 5 and 6 are kept and the rest becomes
// 7, so (0, 6) gives 6 while (0, -1) and (0, 2) give 7.
int32_t ActDlgLoginRealmTerritory(uint32_t language, int32_t server) {
    if (language == 7)
        return 5;
    return server == 5 || server == 6 ? server : 7;
}

int32_t LoginPageHostProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId host = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The address of the saved credentials, handed on to the page without being read here.
        const uintptr_t saved = *static_cast<const uintptr_t *>(msg);
        const FrameId pages = FrameCreate(host, 0x22300, HOST_PAGES, UiCtlPageProc, 0, nullptr);
        const CtlPageItem item{TextEncodeId(89218), hdr->styles & HOST_PAGE_STYLES, 0, ActCtlLoginProc, saved};
        CtlPageAddPage(pages, item);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        HostNotify(host, static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_SIZE: {
        FramePoint pos;
        FrameSize size, parent;
        uint32_t flags;
        // Takes the host's size from its placement rather than from the message, and gives the
        // page control all of it.
        FrameGetPlacement(host, &pos, &size, &parent, &flags);
        FrameSetRect(FrameGetChild(host, HOST_PAGES), {0, 0}, size);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // The host is as large as its page control wants to be. Returning here keeps the default
        // handling from replacing that size.
        const FrameSize s = FrameGetPreferredSize(FrameGetChild(host, HOST_PAGES), m->maxWidth, m->maxHeight);
        m->size[0] = s.w;
        m->size[1] = s.h;
        return 0;
    }
    default:
        // The range covers the page's own messages, so a new one has to be numbered between these
        // two to reach the page. The page's answer is returned as it is.
        if (hdr->msgId >= LOGINPAGE_MSG_GET_CREDENTIALS && hdr->msgId <= LOGINPAGE_MSG_SET_TERRITORY)
            return FrameSendMsg(CurrentPage(host), hdr->msgId, msg, out);
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t ActDlgLoginProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId dialog = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE:
        ActDlgLoginCreate(hdr);
        break;
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_SHOW:
        // Both messages carry an on or off value and mean the same here: a page to get ready, or a
        // password to drop.
        OnFocusOrShown(dialog, FrameMsgValue(msg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        ActDlgLoginOnNotify(hdr, static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_LANGUAGE:
        // The choice depends on the text language, so the row and the list's visibility can both
        // change.
        ActDlgLoginSelectTerritory(dialog);
        break;
    case FRAME_MSG_CLIENT_MSG:
        OnServerMsg(hdr, static_cast<const FrameMsgClientMsg *>(msg));
        break;
    case ACT_DLG_LOGIN_MSG_SUBMIT:
        // The message data is the password itself, or null for the one in the page.
        ActDlgLoginSubmit(dialog, static_cast<const char16_t *>(msg));
        return 1;
    case ACT_DLG_LOGIN_MSG_CLEAR:
        SendPage(dialog, LOGINPAGE_MSG_CLEAR);
        return 1;
    case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
        SendPage(dialog, LOGINPAGE_MSG_CLEAR_PASSWORD);
        return 1;
    case ACT_DLG_LOGIN_MSG_GET_CREDENTIALS:
        // The caller's buffer goes through to the page, which fills it in.
        SendPage(dialog, LOGINPAGE_MSG_GET_CREDENTIALS, msg);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
