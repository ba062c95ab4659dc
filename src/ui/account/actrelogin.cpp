// The re-login dialog that the error box of error 14 hosts: the player logs
// in again without leaving the game, with the account's e-mail fixed and the
// character in play as security name.
#include <cstring>

#include "base/rtl/rtlstr.h"
#include "char/cli/charcliplayer.h"
#include "chat/ctapi.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gctrans.h"
#include "pref/prapi.h"
#include "ui/account/actdefs.h"
#include "ui/account/actgcapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/uidefs.h"

namespace {

// Child codes double as sender ids in OnNotify. The three box codes exist because the code alone
// decides where the focus goes once the box is closed.
enum : int32_t {
    CHILD_TITLE = 0,
    CHILD_LOGIN = 1,
    CHILD_BTN_LOGIN = 2,
    CHILD_BTN_CANCEL = 3,
    CHILD_WAIT = 4,
    CHILD_BOX_11 = 5,
    CHILD_BOX_3039 = 6,
    CHILD_BOX = 7,
};
constexpr uint32_t PREF_STRING_SECURITY_NAME = 2;

// One block per dialog: Create allocates it and stores its address in the frame's param, and
// FRAME_MSG_DESTROY deletes it. The login page gets the address of saved as its creation
// parameter, so the block must be on the heap and not on Create's stack.
struct ReloginData {
    char16_t email[LOGIN_NAME_CHARS];
    char16_t securityName[LOGIN_SECURITY_CHARS];
    LoginSavedCredentials saved;
};

// The order matters: the credentials are filled in before the login page is created from them, and
// the page must exist before it can be asked whether the log-in button may be enabled.
void Create(const FrameMsgHdr *hdr) {
    const FrameId dialog = hdr->frameId;
    auto *d = new ReloginData{};
    *hdr->param = reinterpret_cast<uintptr_t>(d);
    GcApiGetAccountEmail(d->email, LOGIN_NAME_CHARS);
    bool fromCharacter = false;
    // A player id of 0 means no character is in play. An empty name counts as no name too, so both
    // cases fall through to the stored preference.
    if (const uint32_t player = MissionCliGetPlayerId()) {
        if (const char16_t *name = CharCliPlayerGetCharNameAlt(player))
            ChatCopyPlainName(d->securityName, name, LOGIN_SECURITY_CHARS);
        fromCharacter = d->securityName[0] != 0;
    }
    if (!fromCharacter) {
        const char16_t *saved = PrefGetString(PREF_STRING_SECURITY_NAME);
        // A missing preference becomes an empty security name, so StrCopy is not handed a null
        // source.
        StrCopy(d->securityName, saved ? saved : u"", LOGIN_SECURITY_CHARS);
    }
    d->saved = {d->email, d->securityName};
    const FrameId title =
        FrameCreate(dialog, 0, CHILD_TITLE, CtlTextProc, reinterpret_cast<uintptr_t>(TextEncodeId(343)), u"TxtTitle");
    FrameSetTextStyle(title, 1);
    // The two styles differ in bit 0x2000, which is set only when the security name came from the
    // character.
    FrameCreate(dialog, fromCharacter ? 0x7000 : 0x5000, CHILD_LOGIN, LoginPageHostProc,
                reinterpret_cast<uintptr_t>(&d->saved), u"CtlLogin");
    const FrameId login = FrameCreate(dialog, 0x224002, CHILD_BTN_LOGIN, UiCtlBtnProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(344)), u"BtnLogin");
    // Starts at 0, so the log-in button stays disabled if the page writes no answer. Later changes
    // arrive as notifications from CHILD_LOGIN.
    int32_t complete = 0;
    FrameSendMsg(FrameGetChild(dialog, CHILD_LOGIN), LOGINPAGE_MSG_IS_COMPLETE, nullptr, &complete);
    FrameEnable(login, complete);
    FrameCreate(dialog, 0x222000, CHILD_BTN_CANCEL, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(345)),
                u"BtnCancel");
    FrameSetForm(dialog, u"ActDlgAuth");
}

// Puts up the wait dialog, subscribes to client messages and disables this dialog before sending
// the request, so the reply finds a listener and the player can't submit twice. OnResult ends this
// state.
void Submit(FrameId dialog) {
    LoginCredentials c{};
    FrameSendMsg(FrameGetChild(dialog, CHILD_LOGIN), LOGINPAGE_MSG_GET_CREDENTIALS, &c, nullptr);
    FrameCreate(dialog, 0, CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    FrameRegisterMsg(dialog, FRAME_MSG_CLIENT_MSG);
    FrameEnable(dialog, 0);
    GcApiPortalLogin(c.loginName, c.password, nullptr, c.securityName);
    memset(&c, 0, sizeof(c));
}

// Undoes the disabling left by Submit once an error box is answered. The focus argument is the
// message that tells the login page which focus to take.
void Reopen(FrameId dialog, FrameId box, uint32_t focus) {
    FrameDestroy(box);
    FrameEnable(dialog, 1);
    FrameSendMsg(FrameGetChild(dialog, CHILD_LOGIN), focus, nullptr, nullptr);
}

void OnNotify(FrameId dialog, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case CHILD_LOGIN:
        // Here param1 is the page's new completeness: nonzero enables the log-in button, zero
        // disables it.
        if (n->notifyCode == 6)
            FrameEnable(FrameGetChild(dialog, CHILD_BTN_LOGIN), n->param1 != 0);
        break;
    case CHILD_BTN_LOGIN:
        if (n->notifyCode == 6)
            Submit(dialog);
        break;
    case CHILD_BTN_CANCEL:
        if (n->notifyCode == 6)
            FrameNotifyParent(dialog, 7, 0, 0);
        break;
    case CHILD_WAIT:
        if (n->notifyCode == 7) {
            // Only asks for the request to be cancelled. The wait dialog stays, disabled so that
            // it can't ask again, until OnResult destroys it.
            GcApiCancelRequest(1);
            FrameEnable(n->childId, 0);
        }
        break;
    case CHILD_BOX_11:
    case CHILD_BOX_3039:  // handled as box 11: without it the dialog stayed disabled
        if (n->notifyCode == 6)
            Reopen(dialog, n->childId, LOGINPAGE_MSG_FOCUS);
        break;
    case CHILD_BOX:
        if (n->notifyCode == 6)
            Reopen(dialog, n->childId, LOGINPAGE_MSG_FOCUS_NAME);
        break;
    default:
        break;
    }
}

// The wait dialog goes first, whatever the result. After a cancel the dialog is enabled at once;
// after an error it stays disabled under the box until Reopen.
void OnResult(FrameId dialog, const LoginResult &r) {
    if (const FrameId wait = FrameGetChild(dialog, CHILD_WAIT))
        FrameDestroy(wait);
    switch (r.error) {
    case GC_ERROR_NONE:
        // The dialog stays disabled here, because the box that hosts it closes on this
        // notification.
        FrameNotifyParent(dialog, 6, 0, 0);
        return;
    case GC_ERROR_CANCELLED:
        FrameEnable(dialog, 1);
        return;
    case 11:
        UiMsgBoxCreateForError(dialog, CHILD_BOX_11, 14, &r);
        return;
    case 3039: {
        // The result is const, so the error is replaced in a copy: the box is built for error 247
        // instead of 3039, with the other fields unchanged.
        LoginResult copy = r;
        copy.error = 247;
        UiMsgBoxCreateForError(dialog, CHILD_BOX_3039, 14, &copy);
        return;
    }
    case 8:
        // Error 8 also logs out, then shares the general box below with the errors not listed
        // here.
        GcApiLogout();
        break;
    default:
        break;
    }
    UiMsgBoxCreateForError(dialog, CHILD_BOX, 14, &r);
}

}  // namespace

// Frame procedure of the dialog. Apart from the base class query, each message goes on to
// FrameDefProc after its own handling.
int32_t ActDlgAuthProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId dialog = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= 0x30;
        *base->baseProc = CtlDefDlgProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        Create(hdr);
        break;
    case FRAME_MSG_DESTROY:
        delete reinterpret_cast<ReloginData *>(*hdr->param);
        *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnNotify(dialog, static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_CLIENT_MSG: {
        const auto *m = static_cast<const FrameMsgClientMsg *>(msg);
        // The size check keeps memcpy from reading past a short message. A longer one is accepted
        // and its extra bytes are ignored.
        if (m->msgId == GC_MSG_LOGIN && m->bytes >= sizeof(LoginResult)) {
            LoginResult r;
            memcpy(&r, m->data, sizeof(r));
            OnResult(dialog, r);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The error box of error 14: it hosts the re-login dialog and answers for
// it, 7 (retry) after a log-in, 6 after a cancel, then goes.
int32_t UiError14BoxProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const FrameId dialog = FrameCreate(hdr->frameId, 0x30, 0, ActDlgAuthProc, 0, nullptr);
        // The skin class is pushed onto the finished dialog, as ActDlgAuthProc itself names only
        // CtlDefDlgProc as its base.
        FramePushClass(dialog, UiCtlDlgProc, 0);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == 0 && (n->notifyCode == 6 || n->notifyCode == 7)) {
            const FrameId box = hdr->frameId;
            FrameNotifyParent(box, n->notifyCode == 6 ? 7 : 6, 0, 0);
            // The parent may already have destroyed the box while handling the notification, so it
            // is destroyed only if still valid. Returning 0 then keeps the dead frame away from
            // FrameDefProc.
            if (FrameIsValid(box))
                FrameDestroy(box);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
