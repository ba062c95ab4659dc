/*
 * Asks for an authorization code and sends it on with the remember choice. Create builds the
 * texts, edit, check box and buttons and registers the dialog for client messages; Continue then
 * sends what was typed and leaves the dialog waiting. It does not judge the answer: when the
 * log-in reply arrives it tells the parent 6, the same code that cancel sends, so the parent
 * learns only that the dialog is done. The dialog has a fixed size and centres itself on the root
 * whenever it is laid out.
 */
#include "ui/account/actdlgauth.h"
#include "ui/account/actgcapi.h"

#include <algorithm>

#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/uidefs.h"

namespace {

using P = FrameMarginsParams;

// The one kind that changes the question's wording; other values get the ordinary text.
constexpr uint32_t KIND_ALTERNATE = 4;
constexpr uint32_t TEXT_ASK = 88922;
constexpr uint32_t TEXT_ASK_ALTERNATE = 99707;
constexpr uint32_t TEXT_SITE = 100278;
constexpr uint32_t TEXT_CODE = 100276;
constexpr uint32_t TEXT_REMEMBER = 100277;
constexpr uint32_t TEXT_CONTINUE = 173;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t STYLE_EDIT = 0xC00100;
constexpr uint32_t STYLE_REMEMBER = 0x8000;
constexpr uint32_t STYLE_CONTINUE = 0x24100;
constexpr uint32_t STYLE_CANCEL = 0x22100;
constexpr uint32_t URL_ACCOUNT_SITE = 10;
// Size of both address buffers, the narrow one and the wide one it is converted into.
constexpr uint32_t URL_CHARS = 256;
constexpr float BUTTON_WIDTH = 100;
constexpr float EDIT_WIDTH = 100;
// The code is read into a buffer of this many characters.
constexpr uint32_t READ_CHARS = 16;

FrameId Child(FrameId parent, int32_t code) {
    return FrameGetChild(parent, code);
}

FrameId MakeButton(FrameId parent, uint32_t styles, int32_t code, uint32_t textId) {
    const FrameId f = FrameCreate(parent, styles, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(f, TextEncodeId(textId));
    return f;
}

void Create(const FrameMsgHdr *hdr, uint32_t kind) {
    CUiEngineCtl *dlg = UiCtlInstanceCreate<CUiEngineCtl>(hdr);
    const FrameId id = hdr->frameId;
    // Without this registration the log-in reply would not reach the dialog procedure, and the
    // dialog would stay open after the code was sent.
    FrameRegisterMsg(id, FRAME_MSG_CLIENT_MSG);
    const FrameId ask = FrameCreate(id, 0, ACT_AUTH_CODE_TEXT, CtlTextMlProc, 0, nullptr);
    CtlTextMlSetCodedText(ask, TextEncodeId(kind == KIND_ALTERNATE ? TEXT_ASK_ALTERNATE : TEXT_ASK));
    char url[URL_CHARS];
    UrlGet(URL_ACCOUNT_SITE, URL_CHARS, url);
    char16_t site[URL_CHARS];
    // The address comes as UTF-8, while the text parameter below is a char16_t string, so it is
    // converted first.
    StrUtf8ToUnicode(site, url, URL_CHARS);
    const FrameId link = FrameCreate(id, 0, ACT_AUTH_CODE_LINK, CtlTextMlProc, 0, nullptr);
    CtlTextMlSetCodedText(link, TextEncode(TEXT_SITE, TEXT_PARAM_STR1, site, 0u));
    const FrameId label = FrameCreate(id, 0, ACT_AUTH_CODE_LABEL, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(label, TextEncodeId(TEXT_CODE));
    const FrameId edit = FrameCreate(id, STYLE_EDIT, ACT_AUTH_CODE_EDIT, UiCtlEditProc, 0, nullptr);
    CtlEditSetMaxCount(edit, ACT_AUTH_CODE_CHARS + 1);
    const FrameId remember = MakeButton(id, STYLE_REMEMBER, ACT_AUTH_CODE_REMEMBER, TEXT_REMEMBER);
    // The box starts checked, so the player has to opt out of being remembered. The 1 travels as
    // the pointer's value, not as an address.
    FrameSendMsg(remember, CTLBTN_MSG_SET_CHECKED, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    MakeButton(id, STYLE_CONTINUE, ACT_AUTH_CODE_CONTINUE, TEXT_CONTINUE);
    MakeButton(id, STYLE_CANCEL, ACT_AUTH_CODE_CANCEL, TEXT_CANCEL);
    UiCtlInstanceCreated(dlg);
}

// Sends the code once. The dialog does not close here; it waits for the log-in reply.
void Continue(FrameId dlg) {
    // Disabled before anything is read or sent, so a second click cannot send the code again.
    // Nothing in this dialog enables it later.
    FrameEnable(Child(dlg, ACT_AUTH_CODE_CONTINUE), 0);
    char16_t code[READ_CHARS];
    CtlEditGetText(Child(dlg, ACT_AUTH_CODE_EDIT), code, READ_CHARS);
    uint32_t checked = 0;
    FrameSendMsg(Child(dlg, ACT_AUTH_CODE_REMEMBER), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    // The check box state is reduced to exactly 0 or 1 for the call.
    GcApiSendAuthCode(code, checked ? 1 : 0);
}

void Notify(FrameId dlg, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case ACT_AUTH_CODE_LINK:
        if (n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK && n->param1 == 1)
            UiLaunchUrlId(URL_ACCOUNT_SITE);
        break;
    case ACT_AUTH_CODE_CONTINUE:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            Continue(dlg);
        break;
    case ACT_AUTH_CODE_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            // The button is disabled before the parent is told, so that further clicks do not
            // report the cancel twice.
            FrameEnable(n->childId, 0);
            FrameNotifyParent(dlg, 6, 0, 0);
        }
        break;
    default:
        break;
    }
}

// Centred on the root; inside, the texts and the edit from the top left,
// the buttons in the bottom-right corner and the link at the bottom left.
void Layout(FrameId dlg, float width, float height) {
    FrameSize root{0, 0};
    FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
    // Half of the space left over goes on each side: a root 1000 wide and a dialog 400 wide would
    // give x = 300. The fixed size is used here, the same one the measure message reports.
    const FramePoint centred{(root.w - ACT_AUTH_WIDTH) / 2, (root.h - ACT_AUTH_HEIGHT) / 2};
    FramePoint at{0, 0};
    FrameGetPlacement(dlg, &at, nullptr, nullptr, nullptr);
    // Moves only when the place is wrong, so a layout of a dialog that is already centred causes
    // no further move.
    if (at.x != centred.x || at.y != centred.y)
        FrameMoveTo(dlg, centred);
    const float f = FrameGetFontHeight(dlg);
    FrameRect m{0, 0, width, height};
    // The bottom row works on its own copy, so the buttons and the link take width from each other
    // but not from the texts and the edit above.
    FrameRect bottom = m;
    P button{P::INPUT_MIN_WIDTH, BUTTON_WIDTH, 0, 0, 0, 0, 0};
    // Cancel is placed first and takes the corner; continue then goes to its left, and the link
    // gets the left end of what remains.
    FrameMarginsPlace(Child(dlg, ACT_AUTH_CODE_CANCEL), P::BOTTOM | P::RIGHT | P::CONSUME_H, &bottom, &button);
    FrameMarginsPlace(Child(dlg, ACT_AUTH_CODE_CONTINUE), P::BOTTOM | P::RIGHT | P::CONSUME_H, &bottom, &button);
    FrameMarginsPlace(Child(dlg, ACT_AUTH_CODE_LINK), P::BOTTOM | P::LEFT | P::CONSUME_H, &bottom, nullptr);
    FrameMarginsPlace(Child(dlg, ACT_AUTH_CODE_TEXT), P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
    FrameMarginsShrink(f, P::TOP, &m);
    FrameMarginsPlace(Child(dlg, ACT_AUTH_CODE_LABEL), P::TOP | P::LEFT | P::CONSUME_V, &m, nullptr);
    FrameMarginsShrink(f, P::TOP, &m);
    P edit{P::INPUT_MIN_WIDTH, EDIT_WIDTH, 0, 0, 0, 0, 0};
    FrameMarginsPlace(Child(dlg, ACT_AUTH_CODE_EDIT), P::TOP | P::LEFT | P::CONSUME_V, &m, &edit);
    // Half a line here, against a full line above, keeps the check box visibly tied to the edit.
    FrameMarginsShrink(f / 2, P::TOP, &m);
    FrameMarginsPlace(Child(dlg, ACT_AUTH_CODE_REMEMBER), P::TOP | P::LEFT | P::CONSUME_V, &m, nullptr);
}

}  // namespace

int32_t ActDlgAuthCodeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The create parameter is the kind itself, stored as a pointer-sized integer, and not a
        // pointer to it.
        Create(hdr, uint32_t(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CUiEngineCtl>(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        Notify(id, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_CLIENT_MSG:
        // The log-in ended, whatever its result: the login dialog reports it.
        if (static_cast<const FrameMsgClientMsg *>(msg)->msgId == ACT_REPLY_LOGIN)
            FrameNotifyParent(id, 6, 0, 0);
        return 0;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Layout(id, size->width, size->height);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The default handling supplies the result, but its size is overwritten so that the
        // contents cannot change the dialog's dimensions.
        const int32_t result = FrameDefProc(hdr, msg, out);
        float *size = static_cast<const FrameMsgMeasure *>(msg)->size;
        size[0] = ACT_AUTH_WIDTH;
        size[1] = ACT_AUTH_HEIGHT;
        return result;
    }
    default:
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
}
