/*
 * Runs two account dialogs: one for an account whose e-mail address was refused or returned mail,
 * and one that changes the address. Each frame procedure passes messages to helpers that build the
 * children, answer their notifications and handle the reply of the login client. A request follows
 * one path in both: disable the dialog, show a wait child, register for client messages, send. The
 * matching reply undoes the wait and the registration, then either enables the dialog, tells the
 * parent or opens an error box. No state is kept outside the frames; children are found again by
 * their codes.
 */
#include "ui/account/actdlgemail.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "net/gamelib/gmrules.h"
#include "ui/controls/uictlbtn.h"
#include "ui/uidefs.h"

namespace {

using P = FrameMarginsParams;

// Ids 310, 334 and 1276 take an address, so they are encoded with TextEncode, TEXT_PARAM_STR1 and
// a final 0u. The others have no parameter and go through TextEncodeId.
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_AFFECTED = 334;
constexpr uint32_t TEXT_CHANGE = 335;
constexpr uint32_t TEXT_RESEND = 336;
constexpr uint32_t TEXT_CONTINUE = 337;
constexpr uint32_t TEXT_TITLE = 310;
constexpr uint32_t TEXT_EMAIL1 = 312;
constexpr uint32_t TEXT_EMAIL2 = 313;
constexpr uint32_t TEXT_PASSWORD = 172;
constexpr uint32_t TEXT_SUBMIT = 33;
constexpr uint32_t TEXT_INVALID = 1276;
constexpr uint32_t TEXT_SAME = 317;
constexpr uint32_t TEXT_DIFFER = 316;
constexpr uint32_t STYLE_AFFECTED = 0x20300;
constexpr uint32_t STYLE_LINK = 0x300;
constexpr uint32_t STYLE_VALIDATION_CANCEL = 0x222300;
constexpr uint32_t STYLE_TITLE = 0x40000;
constexpr uint32_t STYLE_SUBMIT = 0x224002;
constexpr uint32_t STYLE_CHANGE_CANCEL = 0x222000;
constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0;
constexpr uint32_t COLOR_LINK = 0xFFFFEAB8;
constexpr uint32_t COLOR_HOVER = 0xFFFFF5DF;
constexpr uint32_t COLOR_LABEL = 0xFFFFEAB8;
// Arguments for GcApiCancelRequest, one for the request behind each dialog's wait child.
constexpr uint32_t CANCEL_RESEND = 4;
constexpr uint32_t CANCEL_CHANGE_EMAIL = 2;

FrameId Child(FrameId parent, int32_t code) {
    return FrameGetChild(parent, code);
}

FrameId MakeButton(FrameId parent, uint32_t styles, int32_t code, uint32_t textId, const char16_t *name) {
    const FrameId f = FrameCreate(parent, styles, code, UiCtlBtnProc, 0, name);
    CtlBtnSetCodedText(f, TextEncodeId(textId));
    return f;
}

// Takes text that is already encoded, not an id as MakeButton does, because some labels carry an
// address inside their text.
FrameId MakeLabel(FrameId parent, uint32_t styles, int32_t code, const char16_t *coded, const char16_t *name) {
    const FrameId f = FrameCreate(parent, styles, code, CtlTextProc, 0, name);
    CtlTextSetCodedText(f, coded);
    return f;
}

// The u32 result that starts a reply record; false for a record too short
// to hold it.
bool ReplyResult(const FrameMsgClientMsg *m, uint32_t *result) {
    // Three bytes are refused and four are enough. On refusal *result stays as it was; both
    // callers start it at 0, which means success, so they must test the return value before they
    // look at it.
    if (!m->data || m->bytes < sizeof(uint32_t)) {
        LogMsgA(2, "Account: reply %u without its result", m->msgId);
        return false;
    }
    *result = *static_cast<const uint32_t *>(m->data);
    return true;
}

// ------------------------------------------------------ validation error

void ValidationCreate(FrameId dlg, const LoginOutcome *outcome) {
    // The creator must pass an outcome with a login result and one of the two statuses this dialog
    // is about. The account name is read from that result right away.
    ASSERTMSG(outcome && outcome->result, "login");
    ASSERTMSG(outcome->emailStatus == NET_MAIL_VALIDATION_REJECTED ||
                  outcome->emailStatus == NET_MAIL_VALIDATION_RETURNED,
              "login.emailStatus == NET_MAIL_VALIDATION_REJECTED || login.emailStatus == NET_MAIL_VALIDATION_RETURNED");
    char16_t email[ACT_EMAIL_CHARS + 1];
    StrCopy(email, outcome->result->accountName, ACT_EMAIL_CHARS + 1);
    MakeLabel(dlg, STYLE_AFFECTED, ACT_VALIDATION_CODE_TEXT, TextEncode(TEXT_AFFECTED, TEXT_PARAM_STR1, email, 0u),
              nullptr);
    const uint32_t texts[3] = {TEXT_CHANGE, TEXT_RESEND, TEXT_CONTINUE};
    // The child code is computed from the index, so the codes for change, resend and continue must
    // stay consecutive and in the order of texts: i = 1 gives code 2 with TEXT_RESEND.
    for (int32_t i = 0; i < 3; ++i) {
        const FrameId link = FrameCreate(dlg, STYLE_LINK, ACT_VALIDATION_CODE_CHANGE + i, CtlTextMlProc, 0, nullptr);
        FrameSendMsg(link, CTLTEXTML_MSG_SET_COLOR, &COLOR_TEXT, nullptr);
        FrameSendMsg(link, CTLTEXTML_MSG_SET_ANCHOR_COLOR, &COLOR_LINK, nullptr);
        FrameSendMsg(link, CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR, &COLOR_HOVER, nullptr);
        CtlTextMlSetCodedText(link, TextEncodeId(texts[i]));
    }
    MakeButton(dlg, STYLE_VALIDATION_CANCEL, ACT_VALIDATION_CODE_CANCEL, TEXT_CANCEL, nullptr);
}

// Reached from the resend link and from the error box's retry. The dialog stays disabled until
// ValidationReply decides otherwise, and a wait child that already exists is kept, so its code
// names one child.
void ValidationResend(FrameId dlg) {
    FrameEnable(dlg, 0);
    if (!Child(dlg, ACT_VALIDATION_CODE_WAIT))
        FrameCreate(dlg, 0, ACT_VALIDATION_CODE_WAIT, DlgNetCancelProc, 0, nullptr);
    // Registered before the request goes out, so the dialog is already listening whenever the
    // reply comes.
    FrameRegisterMsg(dlg, FRAME_MSG_CLIENT_MSG);
    GcApiRequestValidation();
}

// Replies to other requests arrive here too while the dialog is registered; they must leave the
// wait child and the registration alone, hence the id test comes first.
void ValidationReply(FrameId dlg, const FrameMsgClientMsg *m) {
    if (m->msgId != ACT_REPLY_RESEND)
        return;
    FrameUnregisterMsg(dlg, FRAME_MSG_CLIENT_MSG);
    if (const FrameId wait = Child(dlg, ACT_VALIDATION_CODE_WAIT))
        FrameDestroy(wait);
    uint32_t result = 0;
    // A reply that is too short has still ended the request, so the dialog is enabled again;
    // otherwise the player would be left with a disabled dialog and no wait child.
    if (!ReplyResult(m, &result)) {
        FrameEnable(dlg, 1);
        return;
    }
    // 0 reports 9 to the parent and leaves the dialog disabled, 1 (the request was cancelled) lets
    // the player go on here, and another value such as 242 opens the error box, again with the
    // dialog still disabled.
    if (result == 0)
        FrameNotifyParent(dlg, 9, 0, 0);
    else if (result == 1)
        FrameEnable(dlg, 1);
    else
        UiMsgBoxCreateForError(dlg, ACT_VALIDATION_CODE_ERROR_BOX, ACT_REPLY_RESEND, m->data);
}

// Turns what the children report into codes for the parent: 6 to change the address, 8 to
// continue, 7 to cancel. Resending stays inside the dialog until its reply, which may then report
// 9.
void ValidationNotify(FrameId dlg, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case ACT_VALIDATION_CODE_CHANGE:
        // Its text's link (the only thing it reports) asks for the change.
        if (n->notifyCode == 6 || n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
            FrameNotifyParent(dlg, 6, 0, 0);
        break;
    case ACT_VALIDATION_CODE_RESEND:
        if (n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
            ValidationResend(dlg);
        break;
    case ACT_VALIDATION_CODE_CONTINUE:
        if (n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
            FrameNotifyParent(dlg, 8, 0, 0);
        break;
    case ACT_VALIDATION_CODE_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(dlg, 7, 0, 0);
        break;
    // From the error box, 7 is a retry and sends the request again, while 6 is its OK and gives
    // the dialog back to the player.
    case ACT_VALIDATION_CODE_ERROR_BOX:
        if (n->notifyCode == 7)
            ValidationResend(dlg);
        else if (n->notifyCode == 6)
            FrameEnable(dlg, 1);
        break;
    case ACT_VALIDATION_CODE_WAIT:
        // The wait child is disabled so that cancelling is asked for once, but it is not
        // destroyed: the reply that follows still has to pass through ValidationReply, which
        // removes it.
        if (n->notifyCode == 7) {
            FrameEnable(n->childId, 0);
            GcApiCancelRequest(CANCEL_RESEND);
        }
        break;
    default:
        break;
    }
}

// Stacks the four texts from the top. Each placement takes its height out of m and the shrink
// takes one font height more, so m is always the space that is left.
void ValidationLayout(FrameId dlg, float width, float height) {
    const float f = FrameGetFontHeight(dlg);
    FrameRect m{0, 0, width, height};
    for (int32_t code = ACT_VALIDATION_CODE_TEXT; code <= ACT_VALIDATION_CODE_CONTINUE; ++code) {
        FrameMarginsPlace(Child(dlg, code), P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
        FrameMarginsShrink(f, P::TOP, &m);
    }
    FrameMarginsPlace(Child(dlg, ACT_VALIDATION_CODE_CANCEL), P::TOP | P::RIGHT | P::CONSUME_V, &m, nullptr);
}

// Must agree with ValidationLayout: five children are stacked with a gap of one font height after
// each of the four texts. With a font height of 16 and children totalling 120, the height is 120 +
// 4 * 16 = 184. The width is whatever is offered.
void ValidationMeasure(FrameId dlg, const FrameMsgMeasure *m) {
    const float f = FrameGetFontHeight(dlg);
    float h = 0;
    for (int32_t code = ACT_VALIDATION_CODE_TEXT; code <= ACT_VALIDATION_CODE_CANCEL; ++code)
        h += FrameGetPreferredSize(Child(dlg, code), m->maxWidth, m->maxHeight).h;
    m->size[0] = m->maxWidth;
    m->size[1] = h + 4 * f;
}

// ------------------------------------------------------- change of e-mail

void ChangeCreate(FrameId dlg) {
    // The current address is asked from the client, since this dialog, unlike the validation one,
    // gets no creation parameter.
    char16_t current[ACT_EMAIL_CHARS + 1];
    GcApiGetAccountName(current, ACT_EMAIL_CHARS + 1);
    MakeLabel(dlg, STYLE_TITLE, ACT_CHANGE_EMAIL_CODE_TITLE, TextEncode(TEXT_TITLE, TEXT_PARAM_STR1, current, 0u),
              u"TxtTitle");
    struct Field {
        int32_t labelCode;
        uint32_t textId;
        const char16_t *labelName;
        int32_t editCode;
        uint32_t editStyles;
        uint32_t chars;
        const char16_t *editName;
    };
    // One row builds a label and its edit. The order of the rows is the order in which the
    // children are created.
    const Field fields[3] = {
        {ACT_CHANGE_EMAIL_CODE_LABEL1, TEXT_EMAIL1, u"TxtEmail1", ACT_CHANGE_EMAIL_CODE_EMAIL1, 0, ACT_EMAIL_CHARS,
         u"EditEmail1"},
        {ACT_CHANGE_EMAIL_CODE_LABEL2, TEXT_EMAIL2, u"TxtEmail2", ACT_CHANGE_EMAIL_CODE_EMAIL2, 0, ACT_EMAIL_CHARS,
         u"EditEmail2"},
        {ACT_CHANGE_EMAIL_CODE_LABEL_PASSWORD, TEXT_PASSWORD, u"TxtPass", ACT_CHANGE_EMAIL_CODE_PASSWORD,
         CTL_EDIT_STYLE_PASSWORD, ACT_PASSWORD_CHARS + 1, u"EditPass"},
    };
    for (const Field &field : fields) {
        const FrameId label = MakeLabel(dlg, 0, field.labelCode, TextEncodeId(field.textId), field.labelName);
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &COLOR_LABEL, nullptr);
        const FrameId edit = FrameCreate(dlg, field.editStyles, field.editCode, UiCtlEditProc, 0, field.editName);
        // The count includes the terminator: 64 + 1 lets an address edit hold 64 characters. The
        // password row already adds one, so its edit holds 101, of which ChangeSubmit reads the
        // first 100.
        CtlEditSetMaxCount(edit, field.chars + 1);
    }
    MakeButton(dlg, STYLE_SUBMIT, ACT_CHANGE_EMAIL_CODE_SUBMIT, TEXT_SUBMIT, u"BtnSubmit");
    MakeButton(dlg, STYLE_CHANGE_CANCEL, ACT_CHANGE_EMAIL_CODE_CANCEL, TEXT_CANCEL, u"BtnCancel");
    // The form is set once the named children exist. ActDlgChangeEmailProc handles neither size
    // nor measure itself and leaves both to FrameDefProc.
    FrameSetForm(dlg, u"ActCtlChangeEmail");
}

// Looks only at whether the three edits are non-empty; whether the addresses are valid and equal
// is checked by ChangeSubmit.
void ChangeUpdateSubmit(FrameId dlg) {
    const bool full = CtlEditGetTextLength(Child(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL1)) &&
                      CtlEditGetTextLength(Child(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL2)) &&
                      CtlEditGetTextLength(Child(dlg, ACT_CHANGE_EMAIL_CODE_PASSWORD));
    FrameEnable(Child(dlg, ACT_CHANGE_EMAIL_CODE_SUBMIT), full);
}

// Destroys a box left from an earlier attempt first, so that ACT_CHANGE_EMAIL_CODE_BOX names a
// single child.
void ChangeBox(FrameId dlg, const char16_t *coded) {
    if (const FrameId old = Child(dlg, ACT_CHANGE_EMAIL_CODE_BOX))
        FrameDestroy(old);
    UiMsgBoxCreate(dlg, ACT_CHANGE_EMAIL_CODE_BOX, coded, 0, 0);
}

// Checks the first address, then that it differs from the current one, then that the second entry
// matches. The first check that fails shows its box and returns, before the dialog is disabled or
// anything is sent.
void ChangeSubmit(FrameId dlg) {
    char16_t address[ACT_EMAIL_CHARS + 1];
    CtlEditGetText(Child(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL1), address, ACT_EMAIL_CHARS + 1);
    char16_t copy[ACT_EMAIL_CHARS + 1];
    if (GmEmailValidate(copy, address, ACT_EMAIL_CHARS + 1, 0)) {
        ChangeBox(dlg, TextEncode(TEXT_INVALID, TEXT_PARAM_STR1, copy, 0u));
        return;
    }
    // Both addresses travel lower-cased: the same address in other letters
    // is no change.
    char16_t current[ACT_EMAIL_CHARS + 1];
    GcApiGetAccountName(current, ACT_EMAIL_CHARS + 1);
    if (!StrCmpI(address, current)) {
        ChangeBox(dlg, TextEncodeId(TEXT_SAME));
        return;
    }
    // This buffer is larger than the 64 characters the edit can hold, so the second address is
    // read whole and a difference at its very end still counts.
    char16_t again[ACT_PASSWORD_CHARS + 1];
    CtlEditGetText(Child(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL2), again, ACT_PASSWORD_CHARS + 1);
    if (StrCmp(again, address)) {
        ChangeBox(dlg, TextEncodeId(TEXT_DIFFER));
        return;
    }
    char16_t password[ACT_PASSWORD_CHARS + 1];
    CtlEditGetText(Child(dlg, ACT_CHANGE_EMAIL_CODE_PASSWORD), password, ACT_PASSWORD_CHARS + 1);
    // From here the dialog is disabled, which keeps a second submit from starting while this one
    // is under way.
    FrameEnable(dlg, 0);
    if (!Child(dlg, ACT_CHANGE_EMAIL_CODE_WAIT))
        FrameCreate(dlg, 0, ACT_CHANGE_EMAIL_CODE_WAIT, DlgNetCancelProc, 0, nullptr);
    FrameRegisterMsg(dlg, FRAME_MSG_CLIENT_MSG);
    GcApiChangeEmail(address, password);
}

// Works like ValidationReply, but a success carries a whole record, so its size is checked as well
// as its leading result.
void ChangeReply(FrameId dlg, const FrameMsgClientMsg *m) {
    if (m->msgId != ACT_REPLY_CHANGE_EMAIL)
        return;
    if (const FrameId wait = Child(dlg, ACT_CHANGE_EMAIL_CODE_WAIT))
        FrameDestroy(wait);
    FrameUnregisterMsg(dlg, FRAME_MSG_CLIENT_MSG);
    uint32_t result = 0;
    if (!ReplyResult(m, &result)) {
        FrameEnable(dlg, 1);
        return;
    }
    // Four bytes are enough to read the result but not the addresses behind it, so a short success
    // is logged and treated as if editing had not ended.
    if (result == 0 && m->bytes < sizeof(GcChangeEmailResult)) {
        LogMsgA(2, "Account: change of e-mail reply of %u bytes", m->bytes);
        FrameEnable(dlg, 1);
    } else if (result == 0) {
        // The parent gets a pointer to the reply record itself; this code makes no copy of it.
        FrameNotifyParent(dlg, 6, reinterpret_cast<intptr_t>(m->data), 0);
    } else if (result == 1) {
        FrameEnable(dlg, 1);
    } else {
        UiMsgBoxCreateForError(dlg, ACT_CHANGE_EMAIL_CODE_BOX, ACT_REPLY_CHANGE_EMAIL, m->data);
    }
}

void ChangeNotify(FrameId dlg, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case ACT_CHANGE_EMAIL_CODE_EMAIL1:
    case ACT_CHANGE_EMAIL_CODE_EMAIL2:
    case ACT_CHANGE_EMAIL_CODE_PASSWORD:
        if (n->notifyCode == CTL_EDIT_NOTIFY_TEXT)
            ChangeUpdateSubmit(dlg);
        break;
    case ACT_CHANGE_EMAIL_CODE_SUBMIT:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            ChangeSubmit(dlg);
        break;
    case ACT_CHANGE_EMAIL_CODE_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(dlg, 7, 0, 0);
        break;
    case ACT_CHANGE_EMAIL_CODE_WAIT:
        if (n->notifyCode == 7) {
            FrameEnable(n->childId, 0);
            GcApiCancelRequest(CANCEL_CHANGE_EMAIL);
        }
        break;
    case ACT_CHANGE_EMAIL_CODE_BOX:
        // A retry (7) runs ChangeSubmit from the start, reading the edits and checking them again.
        // OK (6) goes back to editing with an empty password.
        if (n->notifyCode == 7) {
            ChangeSubmit(dlg);
        } else if (n->notifyCode == 6) {
            const FrameId password = Child(dlg, ACT_CHANGE_EMAIL_CODE_PASSWORD);
            CtlEditSetText(password, u"");
            FrameDestroy(n->childId);
            FrameEnable(dlg, 1);
            // The password has just been emptied, so this disables Submit until one is typed
            // again.
            ChangeUpdateSubmit(dlg);
            FrameSetFocus(password);
        }
        break;
    default:
        break;
    }
}

// The create message begins with a pointer-sized value, the parameter given when the frame was
// made; here it is the address of a LoginOutcome.
const void *CreateParam(const void *msg) {
    return reinterpret_cast<const void *>(*static_cast<const uintptr_t *>(msg));
}

}  // namespace

int32_t ActDlgValidationErrorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE:
        ValidationCreate(id, static_cast<const LoginOutcome *>(CreateParam(msg)));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        ValidationNotify(id, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    // Unlike the other messages handled here, a client message goes on to FrameDefProc after the
    // helper has seen it.
    case FRAME_MSG_CLIENT_MSG:
        ValidationReply(id, static_cast<const FrameMsgClientMsg *>(msg));
        break;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        ValidationLayout(id, size->width, size->height);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The default runs first because ValidationMeasure writes the same size fields; in the
        // other order its result could be overwritten.
        const int32_t result = FrameDefProc(hdr, msg, out);
        ValidationMeasure(id, static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t ActDlgChangeEmailProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE:
        ChangeCreate(id);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        ChangeNotify(id, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_CLIENT_MSG:
        ChangeReply(id, static_cast<const FrameMsgClientMsg *>(msg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
