/*
 * Runs three dialogs about a character's name: confirming a deletion by typing the name, renaming,
 * and renaming for a credit. Each copies the name it is created with, enables its OK button only
 * while the input fits, and tells its parent the outcome before destroying itself. A rename
 * disables the dialog and puts up a wait box, and the server's answer, a client message, is taken
 * only while that box exists. The paid dialog shares the request and result code with the plain
 * one and steers it by m_paid. Stack both measures and places the children of all three.
 */
#include "ui/dialog/dlgcharname.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/gamelib/gmname.h"
#include "ui/uinamecreator.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t STYLE_LABEL = 0x300;
constexpr uint32_t STYLE_EDIT = 0x2C300;
constexpr uint32_t STYLE_DELETE_OK = 0x24300;
constexpr uint32_t STYLE_DELETE_CANCEL = 0x22300;
constexpr uint32_t STYLE_RENAME_CANCEL = 0x222300;
constexpr uint32_t STYLE_RENAME_OK = 0x224300;
constexpr uint32_t STYLE_STATE_TEXT = 0x20300;
constexpr uint32_t STYLE_CONFIRM = 0x254000;
constexpr int32_t TEXT_STYLE_DIALOG = 8;

constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t TEXT_RENAME_CANCEL = 444;
constexpr uint32_t TEXT_RENAME_OK = 445;
constexpr uint32_t TEXT_RENAME_PROMPT = 446;
constexpr uint32_t TEXT_DELETE_OK = 448;
constexpr uint32_t TEXT_DELETE_PROMPT = 469;
constexpr uint32_t TEXT_PAID_INFO = 87530;
constexpr uint32_t TEXT_PAID_RETYPE = 87531;
constexpr uint32_t TEXT_PAID_NEW = 87532;
constexpr uint32_t TEXT_CREDIT_NONE = 87733;
constexpr uint32_t TEXT_CREDIT_LEFT = 87734;
constexpr uint32_t TEXT_RETYPE_WRONG = 87735;
constexpr uint32_t TEXT_RETYPE_RIGHT = 87736;
constexpr uint32_t TEXT_PAID_CONFIRM = 87755;

// Indexes into the paid dialog's image list. Passed marks a credit left or a correctly retyped
// name, failed the opposite.
constexpr uint32_t IMAGE_PASSED = 1;
constexpr uint32_t IMAGE_FAILED = 3;


constexpr float DELETE_TEXT_WIDTH = 300;
constexpr float DELETE_BUTTON_WIDTH = 120;
constexpr float DELETE_MIN_WIDTH = 240;
constexpr float RENAME_BUTTON_WIDTH = 100;
constexpr float RENAME_MAX_WIDTH = 450;
constexpr float PAID_EDIT_WIDTH = 250;

// The create parameter is a pointer to the name pointer, so both levels are asserted. The name
// still belongs to the caller, which is why each create handler copies it.
const char16_t *CreateName(const void *msg) {
    const auto *param = reinterpret_cast<const char16_t *const *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(param, "msg.createParam");
    ASSERTMSG(*param, "*msg.createParam");
    return *param;
}

// A name fit to be a literal text parameter.
const char16_t *Literal(const char16_t *name, char16_t out[GC_NAME_CHARS]) {
    // Cleaning is done on a copy, because the name itself must stay as it is for comparing and for
    // the request. The result is the caller's buffer, which has to last until the text is encoded.
    StrCopy(out, name, GC_NAME_CHARS);
    TextCleanLiteral(out);
    return out;
}

// Whether the typed text, normalised, is the name.
bool TypedNameMatches(FrameId edit, const char16_t *expected) {
    // Twice the size of a name, which leaves room for typed text longer than a name before it is
    // normalised.
    char16_t text[GC_NAME_CHARS * 2];
    CtlEditGetText(edit, text, GC_NAME_CHARS * 2);
    // Only the typed side is normalised, in place, and the expected name is compared as it stands.
    // A nonzero result counts as no match.
    if (GmNameNormalize(text))
        return false;
    return !StrCmp(text, expected);
}

// The code given here comes back as childCode in the notifications the parent receives, so it is
// what the notify handlers switch on.
FrameId Button(FrameId parent, uint32_t style, int32_t code, uint32_t textId) {
    const FrameId button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(textId));
    return button;
}

// One row of a dialog's stack: a frame at full width (or `width`), with up
// to two frames beside it.
struct Row {
    // A row whose main frame is 0 or hidden is skipped whole: it takes no height and no gap, and
    // its side frames are not placed.
    FrameId main;
    // 0 lets the main frame fill what its side frames leave free; any other value is kept when
    // measuring and when placing.
    float width;
    FrameId side1;
    FrameId side2;
};

// The spec only points to its rows, so the array must live until Stack returns. That is why
// DeleteSpec and PaidSpec fill an array owned by their caller.
struct StackSpec {
    const Row *rows;
    size_t count;
    // From left to right: the second ends at the dialog's right edge.
    FrameId buttons[2];
    float rowMaxWidth;  // 0: unbounded
    float buttonMinWidth;
    float minWidth;
    float maxWidth;  // 0: unbounded
};

// Rows from the top, the buttons side by side along the bottom right, gaps
// of the font height. Measures, and places when `client` is given.
FrameSize Stack(FrameId dlg, const StackSpec &spec, const FrameSize *client) {
    const float gap = FrameGetFontHeight(dlg);
    float width = spec.minWidth, height = 0;
    const float limit = spec.maxWidth > 0 ? spec.maxWidth : 0;
    // Heights count upwards from the bottom edge, so rows start at the client's full height and
    // work down, while the buttons sit at 0.
    float y = client ? client->h : 0;
    for (size_t i = 0; i < spec.count; ++i) {
        const Row &row = spec.rows[i];
        if (!row.main || !FrameIsShown(row.main))
            continue;
        FrameSize s1{}, s2{};
        if (row.side1)
            s1 = FrameGetPreferredSize(row.side1, 0, 0);
        if (row.side2)
            s2 = FrameGetPreferredSize(row.side2, limit, 0);
        float mainWidth = row.width > 0 ? row.width : spec.rowMaxWidth;
        // Placing uses the width really available instead of the measuring bound. With a client
        // 450 wide and side frames of 30 and 100, the main frame gets 320; a client too narrow for
        // the side frames gives 0, not a negative width.
        if (client && row.width <= 0)
            mainWidth = std::max(0.0f, client->w - s1.w - s2.w);
        const FrameSize s = FrameGetPreferredSize(row.main, mainWidth, 0);
        const float w = (row.width > 0 ? row.width : s.w) + s1.w + s2.w;
        const float h = std::max({s.h, s1.h, s2.h});
        // The gap goes only between rows that are shown. Heights 20, 30 and 20 with a gap of 10
        // add up to 90, and buttons 25 high bring the dialog to 125.
        if (height > 0)
            height += gap;
        height += h;
        width = std::max(width, w);
        if (client) {
            // A rectangle is given by its lower left corner, so the height comes off first. In a
            // client 125 high, rows of 20, 30 and 20 with a gap of 10 land at 105, 65 and 35, and
            // the last gap ends at 25, the top of buttons that high.
            y -= h;
            const float mw = row.width > 0 ? row.width : mainWidth;
            FrameSetRect(row.main, {0, y}, {mw, h});
            if (row.side1)
                FrameSetRect(row.side1, {mw, y}, {s1.w, h});
            if (row.side2)
                FrameSetRect(row.side2, {mw + s1.w, y}, {s2.w, h});
            y -= gap;
        }
    }
    float buttonsWidth = 0, buttonHeight = 0;
    FrameSize bs[2]{};
    for (int i = 0; i < 2; ++i) {
        bs[i] = FrameGetPreferredSize(spec.buttons[i], 0, 0);
        // The minimum applies to each button separately, and both later share the greater height,
        // so short captions still give an even pair.
        bs[i].w = std::max(bs[i].w, spec.buttonMinWidth);
        buttonsWidth += bs[i].w;
        buttonHeight = std::max(buttonHeight, bs[i].h);
    }
    height += (height > 0 ? gap : 0) + buttonHeight;
    width = std::max(width, buttonsWidth);
    // The cap comes last and so wins over wide rows, wide buttons and the minimum width alike.
    if (limit > 0)
        width = std::min(width, limit);
    if (client) {
        float x = client->w;
        // Goes from the right edge leftwards, hence the second button first. In a client 450 wide
        // with buttons of 100, it gets x 350 and the first gets 250.
        for (int i = 1; i >= 0; --i) {
            x -= bs[i].w;
            FrameSetRect(spec.buttons[i], {x, 0}, {bs[i].w, buttonHeight});
        }
    }
    return {width, height};
}

// The answer is written through the pointer the message carries, so it reaches the sender although
// the message is const.
int32_t AnswerMeasure(const void *msg, FrameSize size) {
    const auto *m = static_cast<const FrameMsgMeasure *>(msg);
    m->size[0] = size.w;
    m->size[1] = size.h;
    return 1;
}

// The bound of 300 is what the prompt is measured against, and the minimum of 240 equals two
// buttons at their minimum of 120.
StackSpec DeleteSpec(FrameId dlg, Row (&rows)[2]) {
    rows[0] = {FrameGetChild(dlg, DLG_CHAR_DELETE_CHILD_TEXT), 0, 0, 0};
    rows[1] = {FrameGetChild(dlg, DLG_CHAR_DELETE_CHILD_EDIT), 0, 0, 0};
    return {rows,
            2,
            {FrameGetChild(dlg, DLG_CHAR_DELETE_CHILD_OK), FrameGetChild(dlg, DLG_CHAR_DELETE_CHILD_CANCEL)},
            DELETE_TEXT_WIDTH,
            DELETE_BUTTON_WIDTH,
            DELETE_MIN_WIDTH,
            0};
}

}  // namespace

// ------------------------------------------------------------ delete dialog

void DlgConfirmNameOnNotify(FrameId dialog, const char16_t *expectedName, const FrameMsgNotify *notify) {
    // The edit and both buttons are acted on for this one code; their other notifications change
    // nothing.
    if (notify->notifyCode != 6)
        return;
    switch (notify->childCode) {
    case DLG_CHAR_DELETE_CHILD_EDIT:
        // Checked afresh on each edit notification, so OK goes off again when a matching name is
        // altered.
        FrameEnable(FrameGetChild(dialog, DLG_CHAR_DELETE_CHILD_OK), TypedNameMatches(notify->childId, expectedName));
        break;
    case DLG_CHAR_DELETE_CHILD_OK:
        // The parent receives the pointer, not a copy, and must be done with it before this call
        // returns: in the delete dialog, destroying the frame leads to the handler that frees the
        // string.
        FrameNotifyParent(dialog, UI_NOTIFY_DONE, reinterpret_cast<intptr_t>(expectedName), 0);
        FrameDestroy(dialog);
        break;
    case DLG_CHAR_DELETE_CHILD_CANCEL:
        FrameNotifyParent(dialog, UI_NOTIFY_CANCEL, 0, 0);
        FrameDestroy(dialog);
        break;
    default:
        break;
    }
}

int32_t DlgCharDeleteProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE: {
        const char16_t *name = CreateName(msg);
        // The frame's param slot holds the dialog's own copy of the name until the destroy message
        // frees it. A slot already in use would lose its earlier string, hence the assertion.
        ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
        *hdr->param = reinterpret_cast<uintptr_t>(StrDup(name));
        FrameSetTextStyle(id, TEXT_STYLE_DIALOG);
        char16_t literal[GC_NAME_CHARS];
        const FrameId text = FrameCreate(id, STYLE_LABEL, DLG_CHAR_DELETE_CHILD_TEXT, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(text, TextEncode(TEXT_DELETE_PROMPT, TEXT_PARAM_STR1, Literal(name, literal), TEXT_PARAM_NONE));
        const FrameId edit = FrameCreate(id, STYLE_EDIT, DLG_CHAR_DELETE_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        const FrameId ok = Button(id, STYLE_DELETE_OK, DLG_CHAR_DELETE_CHILD_OK, TEXT_DELETE_OK);
        // Nothing is typed yet, so OK starts disabled; only a matching text reported by the edit
        // enables it.
        FrameEnable(ok, 0);
        Button(id, STYLE_DELETE_CANCEL, DLG_CHAR_DELETE_CHILD_CANCEL, TEXT_CANCEL);
        FrameSetFocus(edit);
        FrameSetForm(id, u"DlgCharDelete");
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        // An empty slot means no name was stored. Setting it to 0 after freeing keeps a repeated
        // destroy message from freeing the string twice.
        if (hdr->param && *hdr->param) {
            MemFree(reinterpret_cast<void *>(*hdr->param));
            *hdr->param = 0;
        }
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *name = reinterpret_cast<const char16_t *>(*hdr->param);
        DlgConfirmNameOnNotify(id, name, static_cast<const FrameMsgNotify *>(msg));
        // The dialog may be gone now.
        return FrameIsValid(id) && !FrameIsDestroying(id) ? FrameDefProc(hdr, msg, out) : 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Row rows[2];
        const FrameSize client{size->width, size->height};
        // Uses the spec that the measure message uses, so what is placed matches the size that was
        // asked for.
        Stack(id, DeleteSpec(id, rows), &client);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        Row rows[2];
        return AnswerMeasure(msg, Stack(id, DeleteSpec(id, rows), nullptr));
    }
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

// ------------------------------------------------------------ rename dialogs

uint32_t DlgCharRenameCreditsLeft() {
    const uint32_t held = GcApiGetAccountItemCount(DLG_CHAR_ACCOUNT_ITEM_RENAME_CREDITS);
    const uint32_t used = GcApiGetRenameCreditsUsed();
    // Both counts are unsigned: 2 held and 3 used would wrap round to 4294967295 credits, so the
    // result is held at 0.
    return held >= used ? held - used : 0;
}

int32_t CUiCharRename::Proc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CUiCharRename>(hdr, msg, out);
}

void CUiCharRename::ReadEnteredName(char16_t name[GC_NAME_CHARS]) const {
    // Emptied first so that a missing entry reads as an empty name. The entry writes straight into
    // this buffer through text, and the last character is then zeroed so that the result always
    // ends.
    name[0] = 0;
    UiNameCreatorText text{GC_NAME_CHARS, name};
    if (const FrameId entry = Child(m_paid ? DLG_CHAR_PAID_CHILD_ENTRY : DLG_CHAR_RENAME_CHILD_ENTRY))
        FrameSendMsg(entry, UI_NAME_CREATOR_MSG_GET_TEXT, &text, nullptr);
    name[GC_NAME_CHARS - 1] = 0;
}

void CUiCharRename::OnCreate(const void *msg) {
    StrCopy(m_oldCharacterName, CreateName(msg), GC_NAME_CHARS);
    const FrameId id = ThisFrame();
    Button(id, STYLE_RENAME_CANCEL, DLG_CHAR_RENAME_CHILD_CANCEL, TEXT_RENAME_CANCEL);
    Button(id, STYLE_RENAME_OK, DLG_CHAR_RENAME_CHILD_OK, TEXT_RENAME_OK);
    const FrameId entry = FrameCreate(id, STYLE_LABEL, DLG_CHAR_RENAME_CHILD_ENTRY, UiNameCreatorProc,
                                      NAME_CREATOR_CHARACTER, nullptr);
    char16_t literal[GC_NAME_CHARS];
    const FrameId label = FrameCreate(id, STYLE_LABEL, DLG_CHAR_RENAME_CHILD_LABEL, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(label, TextEncode(TEXT_RENAME_PROMPT, TEXT_PARAM_STR1, Literal(m_oldCharacterName, literal),
                                          TEXT_PARAM_NONE));
    FrameSetFocus(entry);
    FrameSetForm(id, u"DlgCharRename");
    // Needs the entry and both buttons to exist, since it looks them up by code and asks the entry
    // whether its name is valid.
    UpdateButtons();
    // The server's answer reaches OnServerMsg as this message, so the dialog has to be registered
    // before a request is sent.
    FrameRegisterMsg(id, FRAME_MSG_CLIENT_MSG);
}

void CUiCharRename::UpdateButtons() {
    // The dialog's own state takes part so that both buttons stay off while a request is waiting,
    // whatever the entry holds.
    const int32_t enabled = FrameIsEnabled(m_frameId);
    FrameEnable(Child(DLG_CHAR_RENAME_CHILD_CANCEL), enabled);
    int32_t valid = 0;
    FrameSendMsg(Child(DLG_CHAR_RENAME_CHILD_ENTRY), UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
    char16_t name[GC_NAME_CHARS];
    ReadEnteredName(name);
    // A name equal to the old one may be valid but is no rename, so OK needs a difference as well.
    FrameEnable(Child(DLG_CHAR_RENAME_CHILD_OK), enabled && valid && StrCmp(name, m_oldCharacterName));
}

void CUiCharRename::SendRequest() {
    // The wait box doubles as the mark of a request under way: it blocks a second one here and
    // lets OnServerMsg accept the answer.
    if (Child(DLG_CHAR_RENAME_CHILD_WAIT))
        return;  // one request at a time
    char16_t name[GC_NAME_CHARS];
    ReadEnteredName(name);
    // Disabling also locks the entry through OnEnable. The name must not change while waiting,
    // because OnResult reads it again to compare it with the answer.
    FrameEnable(m_frameId, 0);
    FrameCreate(m_frameId, 0, DLG_CHAR_RENAME_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    if (m_paid)
        GcApiPaidRename(m_oldCharacterName, name);
    else
        GcApiRenameCharacter(m_oldCharacterName, name);
}

void CUiCharRename::OnNotify(const FrameMsgNotify *msg) {
    const auto *n = static_cast<const FrameMsgNotify *>(msg);
    if (n->notifyCode != 6)
        return;  // the wait box's cancel changes nothing: the request goes on
    switch (n->childCode) {
    case DLG_CHAR_RENAME_CHILD_CANCEL:
        FrameNotifyParent(m_frameId, UI_NOTIFY_CANCEL, 0, 0);
        // Destroying comes last, after the parent has been told, because this object may not
        // outlive its frame.
        FrameDestroy(m_frameId);
        break;
    case DLG_CHAR_RENAME_CHILD_OK:
        SendRequest();
        break;
    case DLG_CHAR_RENAME_CHILD_ENTRY:
        UpdateButtons();
        break;
    default:
        break;
    }
}

// Returns true only when the rename went through and the dialog was destroyed; the caller must not
// touch the object after that. On false the dialog is still there for another try.
bool CUiCharRename::OnResult(uint32_t event, const void *data, uint32_t bytes) {
    if (const FrameId wait = Child(DLG_CHAR_RENAME_CHILD_WAIT))
        FrameDestroy(wait);
    // Done before the result is looked at, so that each failure below leaves a dialog the player
    // can use again.
    FrameEnable(m_frameId, 1);
    UpdateButtons();
    GcRenameResult result{};
    // Nothing is read from a result that is too short. A zeroed one with a substitute error code
    // is passed to the message box instead.
    if (bytes < sizeof(result)) {
        LogMsgA(2, "Rename: result %u of %u bytes is too short", event, bytes);
        result.error = GC_ERROR_LOGIN_STATE;
        UiMsgBoxCreateForError(m_frameId, DLG_CHAR_RENAME_CHILD_ERROR, event, &result);
        return false;
    }
    // Copied out because message bytes need not be aligned for the struct, and because the names
    // are changed next.
    memcpy(&result, data, sizeof(result));
    // The names come from the message and may lack a closing zero, without which the comparisons
    // below could run past the arrays.
    result.oldName[GC_NAME_CHARS - 1] = result.newName[GC_NAME_CHARS - 1] = 0;
    char16_t entered[GC_NAME_CHARS];
    ReadEnteredName(entered);
    if (StrCmp(m_oldCharacterName, result.oldName) || StrCmp(entered, result.newName)) {
        // Not the answer to this dialog's request: nothing was renamed here.
        LogMsgA(2, "Rename: result %u names other characters than the request; ignored", event);
        return false;
    }
    if (result.error == 0) {
        // Counted only after success, so a refused paid rename uses up no credit.
        if (m_paid)
            GcApiCountRenameCreditUsed();
        // Lives on this function's stack, so the parent has to copy the names during the
        // notification.
        DlgCharRenameDone done{};
        StrCopy(done.oldName, m_oldCharacterName, GC_NAME_CHARS);
        StrCopy(done.newName, entered, GC_NAME_CHARS);
        // Kept in a local because the parent may destroy the dialog while being notified, and
        // m_frameId could then no longer be read.
        const FrameId id = m_frameId;
        FrameNotifyParent(id, UI_NOTIFY_DONE, reinterpret_cast<intptr_t>(&done), 0);
        FrameDestroy(id);
        return true;
    }
    // Error 1 leaves the dialog open without a message box; the other errors are shown.
    if (result.error != 1)
        UiMsgBoxCreateForError(m_frameId, DLG_CHAR_RENAME_CHILD_ERROR, event, &result);
    return false;
}

void CUiCharRename::OnServerMsg(const FrameMsgClientMsg *msg) {
    const auto *m = static_cast<const FrameMsgClientMsg *>(msg);
    const uint32_t event = m_paid ? GC_MSG_PAID_RENAME : GC_MSG_RENAME_CHARACTER;
    // An answer for the other kind of rename, or one that comes with no request waiting, is
    // dropped here.
    if (m->msgId == event && Child(DLG_CHAR_RENAME_CHILD_WAIT))
        OnResult(event, m->data, m->bytes);
}

void CUiCharRename::OnLayout(const FrameMsgSize *msg) {
    const auto *size = static_cast<const FrameMsgSize *>(msg);
    const Row rows[] = {{Child(DLG_CHAR_RENAME_CHILD_LABEL), 0, 0, 0}, {Child(DLG_CHAR_RENAME_CHILD_ENTRY), 0, 0, 0}};
    // The rows are measured against the same 450 that caps the dialog, so long text is fitted to
    // the width it will really have.
    const StackSpec spec{rows, 2, {Child(DLG_CHAR_RENAME_CHILD_OK), Child(DLG_CHAR_RENAME_CHILD_CANCEL)},
                         RENAME_MAX_WIDTH, RENAME_BUTTON_WIDTH, 0, RENAME_MAX_WIDTH};
    const FrameSize client{size->width, size->height};
    Stack(m_frameId, spec, &client);
}

void CUiCharRename::OnEnable(const void *msg) {
    const int32_t enable = FrameMsgValue(msg);
    // The two dialogs keep their name creator under different child codes, so m_paid must be set
    // before the first enable message is handled.
    const int32_t entry = m_paid ? DLG_CHAR_PAID_CHILD_ENTRY : DLG_CHAR_RENAME_CHILD_ENTRY;
    FrameEnable(Child(entry), enable);
    if (m_paid)
        FrameEnable(Child(DLG_CHAR_PAID_CHILD_RETYPE), enable);
    UpdateButtons();
}

void CUiCharRename::OnMeasure(const FrameMsgMeasure *msg) {
    // Has to list the same rows and limits as OnLayout; a change in one alone would make the
    // measured size and the placing disagree.
    const Row rows[] = {{Child(DLG_CHAR_RENAME_CHILD_LABEL), 0, 0, 0}, {Child(DLG_CHAR_RENAME_CHILD_ENTRY), 0, 0, 0}};
    const StackSpec spec{rows, 2, {Child(DLG_CHAR_RENAME_CHILD_OK), Child(DLG_CHAR_RENAME_CHILD_CANCEL)},
                         RENAME_MAX_WIDTH, RENAME_BUTTON_WIDTH, 0, RENAME_MAX_WIDTH};
    AnswerMeasure(msg, Stack(m_frameId, spec, nullptr));
}

// ------------------------------------------------------------ paid rename

HFrameImageList CUiCharPaidRename::sm_imageList;

namespace {

StackSpec PaidSpec(FrameId dlg, Row (&rows)[5]) {
    auto c = [dlg](int32_t code) { return FrameGetChild(dlg, code); };
    rows[0] = {c(DLG_CHAR_PAID_CHILD_INFO), 0, 0, 0};
    rows[1] = {c(DLG_CHAR_PAID_CHILD_CREDIT_IMAGE), 0, c(DLG_CHAR_PAID_CHILD_CREDIT_TEXT), 0};
    rows[2] = {c(DLG_CHAR_PAID_CHILD_RETYPE_LABEL), 0, 0, 0};
    // A fixed 250 keeps the edit from filling the row: the mark starts at x 250 and its text
    // follows the mark, with 200 left for both at the greatest width.
    rows[3] = {c(DLG_CHAR_PAID_CHILD_RETYPE), PAID_EDIT_WIDTH, c(DLG_CHAR_PAID_CHILD_CHECK_IMAGE),
               c(DLG_CHAR_PAID_CHILD_CHECK_TEXT)};
    rows[4] = {c(DLG_CHAR_PAID_CHILD_ENTRY), 0, 0, 0};
    // OK and Cancel keep the codes of the plain dialog.
    return {rows, 5, {c(DLG_CHAR_RENAME_CHILD_OK), c(DLG_CHAR_RENAME_CHILD_CANCEL)}, RENAME_MAX_WIDTH,
            RENAME_BUTTON_WIDTH, 0, RENAME_MAX_WIDTH};
}

void SetStateText(FrameId text, uint32_t textId) {
    CtlTextSetCodedText(text, TextEncodeId(textId));
}

}  // namespace

// Class messages are handled here and not by an instance, because the image list belongs to the
// class and is shared by all paid dialogs.
int32_t CUiCharPaidRename::Proc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        ASSERTMSG(!sm_imageList, "!sm_imageList");
        char16_t art[3];
        BuildArchiveFilePath(DLG_CHAR_RENAME_ART_FILE, art);
        sm_imageList = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, {32, 32}, {64, 64}, art, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(sm_imageList, "sm_imageList");
        FrameImageListClose(sm_imageList);
        // Cleared so that a later class init passes its assertion and no dialog picks up the
        // closed list.
        sm_imageList = nullptr;
        return 0;
    default:
        return UiCtlInstanceProc<CUiCharPaidRename>(hdr, msg, out);
    }
}

void CUiCharPaidRename::OnCreate(const void *msg) {
    // Set before anything else, because ReadEnteredName, reached through UpdateButtons below,
    // picks the entry by it.
    m_paid = true;
    m_entryCode = DLG_CHAR_PAID_CHILD_ENTRY;
    StrCopy(m_oldCharacterName, CreateName(msg), GC_NAME_CHARS);
    const FrameId id = ThisFrame();
    // Read once so that the info text, the mark and the credit line agree with each other.
    // UpdateButtons asks again each time it decides on OK.
    const uint32_t credits = DlgCharRenameCreditsLeft();
    Button(id, STYLE_RENAME_CANCEL, DLG_CHAR_RENAME_CHILD_CANCEL, TEXT_RENAME_CANCEL);
    Button(id, STYLE_RENAME_OK, DLG_CHAR_RENAME_CHILD_OK, TEXT_RENAME_OK);
    const FrameId retypeLabel = FrameCreate(id, STYLE_LABEL, DLG_CHAR_PAID_CHILD_RETYPE_LABEL, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(retypeLabel, TextEncodeId(TEXT_PAID_RETYPE));
    const FrameId retype = FrameCreate(id, STYLE_EDIT, DLG_CHAR_PAID_CHILD_RETYPE, UiCtlEditProc, 0, nullptr);
    const FrameId newLabel = FrameCreate(id, STYLE_LABEL, DLG_CHAR_PAID_CHILD_NEW_LABEL, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(newLabel, TextEncodeId(TEXT_PAID_NEW));
    FrameCreate(id, STYLE_LABEL, DLG_CHAR_PAID_CHILD_ENTRY, UiNameCreatorProc, NAME_CREATOR_CHARACTER, nullptr);
    char16_t literal[GC_NAME_CHARS];
    const FrameId info = FrameCreate(id, STYLE_LABEL, DLG_CHAR_PAID_CHILD_INFO, CtlTextMlProc, 0, nullptr);
    CtlTextMlSetCodedText(info, TextEncode(TEXT_PAID_INFO, TEXT_PARAM_STR1, Literal(m_oldCharacterName, literal),
                                           TEXT_PARAM_NUM1 + 1, credits, TEXT_PARAM_NONE));
    const FrameId creditImage = FrameCreate(id, 0, DLG_CHAR_PAID_CHILD_CREDIT_IMAGE, CtlImageListProc, 0, nullptr);
    CtlImageListSetImage(creditImage, sm_imageList, credits ? IMAGE_PASSED : IMAGE_FAILED);
    const FrameId creditText = FrameCreate(id, STYLE_STATE_TEXT, DLG_CHAR_PAID_CHILD_CREDIT_TEXT, CtlTextProc, 0, nullptr);
    SetStateText(creditText, credits ? TEXT_CREDIT_LEFT : TEXT_CREDIT_NONE);
    const FrameId checkImage = FrameCreate(id, 0, DLG_CHAR_PAID_CHILD_CHECK_IMAGE, CtlImageListProc, 0, nullptr);
    // A starting state only: UpdateButtons at the end sets this mark and its text from what the
    // retype field holds.
    CtlImageListSetImage(checkImage, sm_imageList, IMAGE_FAILED);
    const FrameId checkText = FrameCreate(id, STYLE_STATE_TEXT, DLG_CHAR_PAID_CHILD_CHECK_TEXT, CtlTextProc, 0, nullptr);
    SetStateText(checkText, TEXT_PAID_NEW);
    FrameSetFocus(retype);
    FrameSetForm(id, u"DlgCharPaidRename");
    // Looks up the retype field, the entry, the mark and the buttons by code, so it has to follow
    // their creation.
    UpdateButtons();
    FrameRegisterMsg(id, FRAME_MSG_CLIENT_MSG);
}

void CUiCharPaidRename::UpdateButtons() {
    const int32_t enabled = FrameIsEnabled(m_frameId);
    FrameEnable(Child(DLG_CHAR_RENAME_CHILD_CANCEL), enabled);
    // The same test as in the delete dialog: the typed name is normalised and then compared with
    // the old name.
    const bool retyped = TypedNameMatches(Child(DLG_CHAR_PAID_CHILD_RETYPE), m_oldCharacterName);
    CtlImageListSetImage(Child(DLG_CHAR_PAID_CHILD_CHECK_IMAGE), sm_imageList, retyped ? IMAGE_PASSED : IMAGE_FAILED);
    SetStateText(Child(DLG_CHAR_PAID_CHILD_CHECK_TEXT), retyped ? TEXT_RETYPE_RIGHT : TEXT_RETYPE_WRONG);
    int32_t valid = 0;
    FrameSendMsg(Child(DLG_CHAR_PAID_CHILD_ENTRY), UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
    char16_t name[GC_NAME_CHARS];
    ReadEnteredName(name);
    // Each condition can keep OK off by itself. With one credit, a correct retype and a valid new
    // name equal to the old one, it stays disabled, as it does with no credits and all else right.
    FrameEnable(Child(DLG_CHAR_RENAME_CHILD_OK),
                enabled && valid && StrCmp(name, m_oldCharacterName) && retyped && DlgCharRenameCreditsLeft() > 0);
}

void CUiCharPaidRename::OnNotify(const FrameMsgNotify *msg) {
    const auto *n = static_cast<const FrameMsgNotify *>(msg);
    switch (n->childCode) {
    case DLG_CHAR_RENAME_CHILD_CANCEL:
        if (n->notifyCode == 6) {
            FrameNotifyParent(m_frameId, UI_NOTIFY_CANCEL, 0, 0);
            FrameDestroy(m_frameId);
        }
        break;
    case DLG_CHAR_RENAME_CHILD_OK:
        // OK only asks for confirmation and sends nothing yet. The child check keeps a second
        // click from opening a second box.
        if (n->notifyCode == 6 && !Child(DLG_CHAR_PAID_CHILD_CONFIRM)) {
            const FrameId box = FrameCreate(m_frameId, STYLE_CONFIRM, DLG_CHAR_PAID_CHILD_CONFIRM, UiCtlMsgDlgProc, 0,
                                            nullptr);
            FramePushClass(box, UiCtlDlgProc, 0);
            FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncodeId(TEXT_PAID_CONFIRM), nullptr);
            FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(TEXT_YES), nullptr);
            FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(TEXT_NO), nullptr);
        }
        break;
    case DLG_CHAR_PAID_CHILD_CONFIRM:
        // Only the button labelled Yes sends the request; another answer leaves the dialog as it
        // was, with both names still entered.
        if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6)
            SendRequest();
        break;
    case DLG_CHAR_PAID_CHILD_RETYPE:
    case DLG_CHAR_PAID_CHILD_ENTRY:
        // Both fields decide whether OK is enabled, so a change in either one runs the whole check
        // again.
        if (n->notifyCode == 6)
            UpdateButtons();
        break;
    default:
        break;
    }
}

void CUiCharPaidRename::OnLayout(const FrameMsgSize *msg) {
    const auto *size = static_cast<const FrameMsgSize *>(msg);
    Row rows[5];
    const FrameSize client{size->width, size->height};
    // Layout and measuring both take their rows from PaidSpec, so a row added there reaches both,
    // provided the arrays of five grow with it.
    Stack(m_frameId, PaidSpec(m_frameId, rows), &client);
}

void CUiCharPaidRename::OnMeasure(const FrameMsgMeasure *msg) {
    Row rows[5];
    AnswerMeasure(msg, Stack(m_frameId, PaidSpec(m_frameId, rows), nullptr));
}
