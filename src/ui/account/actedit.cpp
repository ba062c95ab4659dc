/*
 * Runs the account edit screen as a small state machine over a table of child pages. On creation
 * the screen style and the account kind choose one state, whose bit decides which rows of the page
 * table apply. Clicks come back as notices: a task button stores its task as the next state and
 * shows the pages again, Next acts on that stored task, and Cancel fades the screen out. The
 * remaining procedures are the child classes named in the table; most name a base class when asked
 * and finish their setup once that base has handled creation.
 */
#include "ui/account/actedit.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/text/textapi.h"
#include "ui/account/actband.h"
#include "ui/account/actgcapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/store/storewizard.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t STYLE_SCREEN = 0x80;
constexpr uint32_t STYLE_TASK_BTN = 0x40000;
constexpr uint32_t STYLE_NEXT_LOOK = 0x4000 | 0x20000;
constexpr uint32_t STYLE_NOTICE_TITLE = 0x24000;
constexpr uint32_t TEXT_RESET = 31;
constexpr uint32_t TEXT_TYPE_EXPLAIN = 136;
constexpr uint32_t TEXT_QUOREL_EXPLAIN = 41047;
constexpr uint32_t TEXT_NOTICE_TITLE = 97913;
constexpr int32_t TEXT_STYLE_TITLE = 8;
constexpr uint32_t BAND_STYLE_EXPLAIN = ACT_BAND_STYLE_MUTED;
constexpr uint32_t BAND_STYLE_NOTICE = ACT_BAND_STYLE_ALT_ART | ACT_BAND_STYLE_MUTED;
constexpr int32_t NOTICE_TITLE = 1;

// The state must be below 32, the width of the mask; a larger shift is undefined. State 3, for
// example, gives 8.
constexpr uint32_t Bit(uint32_t state) {
    return 1u << state;
}
constexpr uint32_t MENUS = Bit(EDIT_STATE_DEFAULT) | Bit(EDIT_STATE_TYPE_9) | Bit(EDIT_STATE_TYPE_4) |
                           Bit(EDIT_STATE_TYPE_8);
constexpr uint32_t RESET = Bit(EDIT_STATE_PASSWORD_RESET);

struct StatePage {
    uint32_t state;
    ActStatePage page;
};
// Each state that ActEditFirstState can return needs a row here, because ActEditShow asserts that
// its page exists. The task states need none: they are stored as the next state, and the lookup
// uses the current one.
constexpr StatePage s_actEditStates[] = {
    {EDIT_STATE_PASSWORD_RESET, {339, u"ActEdit-Base"}},
    {EDIT_STATE_DEFAULT, {149, u"ActEdit-TypeDefault"}},
    {EDIT_STATE_TYPE_9, {151, u"ActEdit-TypeBrinmark"}},
    {EDIT_STATE_TYPE_4, {150, u"ActEdit-TypeBrinmark"}},
    {EDIT_STATE_TYPE_8, {153, u"ActEdit-TypeQuorel"}},
};

// By task button child code: its caption and the task state it chooses.
struct Task {
    int32_t code;
    uint32_t caption;
    uint32_t state;
};
// The order matters: the three task button procedures take their captions by index 0, 1 and 2,
// while OnNotify searches by code. Swapping two rows would swap captions but not what the buttons
// choose.
constexpr Task s_tasks[] = {
    {ACT_EDIT_TYPE_ACCOUNT_NAME, 137, ACT_EDIT_TASK_ACCOUNT_NAME},
    {ACT_EDIT_TYPE_PASSWORD, 140, ACT_EDIT_TASK_PASSWORD},
    {ACT_EDIT_TYPE_ADDRESS, 138, ACT_EDIT_TASK_ADDRESS},
};

// Shared body of the task buttons. The base class query is answered here in full, with the style
// bit added to those already set. The caption is set after FrameDefProc, when the base button has
// handled its own creation and can take a text.
int32_t TaskButton(uint32_t caption, const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= STYLE_TASK_BTN;
        *base->baseProc = UiCtlBtnProc;
        return 0;
    }
    const int32_t result = FrameDefProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_CREATE)
        CtlBtnSetCodedText(hdr->frameId, TextEncodeId(caption));
    return result;
}

}  // namespace

// The third column is the mask of states a row belongs to. BtnNext and BtnReset have masks that do
// not overlap, so a state has one or the other. The account name button belongs to the default
// state alone, which leaves the other menus with two tasks. Removing a row without lowering
// ACT_EDIT_PAGE_ROWS still compiles and leaves an empty row at the end of the table.
const ActPageRow s_actEditPages[ACT_EDIT_PAGE_ROWS] = {
    {u"BottomBar", ActBottomBarProc, ACT_PAGE_ALL_STATES, -1, 0, 0},
    {u"BtnCancel", WizardBtnCancelProc, RESET | MENUS, 1, 0, 0},
    {u"BtnNext", WizardBtnNextProc, MENUS, 1, ACT_PAGE_FLAG_BY_NEXT, 0},
    {u"BtnReset", ActEditBtnResetProc, RESET, 1, ACT_PAGE_FLAG_BY_NEXT, 0},
    {u"TopBarText", UiTopBarTextProc, ACT_PAGE_ALL_STATES, 1, 0, 0},
    {u"PasswordReset", ActEditWebPageProc, RESET, 0, ACT_PAGE_FLAG_FOCUS, 1},
    {u"TypeExplainText", ActEditTypeExplainTextProc, MENUS, -1, 0, 1},
    {u"TypeAccountNameBtn", ActEditTypeAccountNameBtnProc, Bit(EDIT_STATE_DEFAULT), 0, 0, 0},
    {u"TypePasswordBtn", ActEditTypePasswordBtnProc, MENUS, 0, 0, 0},
    {u"TypeAddressBtn", ActEditTypeAddressBtnProc, MENUS, 0, 0, 0},
    // Behind the task buttons it frames: a later sibling of a layer draws on top.
    {u"Border", ActEditBorderProc, MENUS, -1, 0, 0},
    {u"QuorelExplain", ActEditQuorelExplainProc, MENUS, 1, 0, 0},
};

// The style bit wins over the account kind: with it set, even kind 8 gets the password reset
// state. Without it, kinds 4 and 13 share one menu, and a kind not listed falls back to the
// default.
EEditState ActEditFirstState(uint32_t styles, uint32_t accountKind) {
    if (styles & ACT_EDIT_STYLE_PASSWORD_RESET)
        return EDIT_STATE_PASSWORD_RESET;
    switch (accountKind) {
    case 4:
    case 13:
        return EDIT_STATE_TYPE_4;
    case 8:
        return EDIT_STATE_TYPE_8;
    case 9:
        return EDIT_STATE_TYPE_9;
    default:
        // Kinds 10 and 12 have no menu of their own: they get the default one.
        return EDIT_STATE_DEFAULT;
    }
}

// The result points into the constant table, so it stays valid and must not be freed. A state
// without a row gives null.
const ActStatePage *ActEditStatePage(uint32_t state) {
    for (const StatePage &s : s_actEditStates)
        if (s.state == state)
            return &s.page;
    return nullptr;
}

// The current state must already be set. The whole m_state is handed on, not just the current
// state, so the call is repeated when only the next state has changed.
void ActEditShow(CActEdit *screen) {
    const uint32_t state = screen->m_state.GetState();
    const ActStatePage *page = ActEditStatePage(state);
    ASSERTMSG(page, "state has a page");
    ActPagesShow(screen->m_frameId, s_actEditPages, ACT_EDIT_PAGE_ROWS, screen->m_state, ACT_EDIT_TOP_BAR, *page);
}

// Without a chosen task the next state is outside the task range and the click does nothing. Tasks
// within the range lead to the same help page, and the current state stays as it is. The casts
// keep the comparison signed, so a negative next state counts as below the range.
void ActEditNext(CActEdit *screen) {
    const int32_t next = screen->m_state.GetNextState();
    if (next >= int32_t(EDIT_STATE_TASK_FIRST) && next <= int32_t(EDIT_STATE_TASK_LAST))
        UiLaunchUrlId(ACT_EDIT_URL_HELP);
}

// The frame is not destroyed here: the destroy flag leaves that to the fade. The parent is sent
// code 6 as soon as FrameFade returns.
void ActEditClose(CActEdit *screen) {
    FrameFade(screen->m_frameId, 1, 0, ACT_FADE_SECONDS, FRAME_FADE_DESTROY);
    FrameNotifyParent(screen->m_frameId, 6, 0, 0);
}

// The state comes first because ActEditShow looks up its page. The account kind is read this once,
// so a later change does not switch the menu of an open screen.
void CActEdit::OnCreate(const void *) {
    m_state.Set(ActEditFirstState(FrameTestStyles(m_frameId, ACT_EDIT_STYLE_PASSWORD_RESET), GcApiGetAccountType()));
    ActEditShow(this);
}

void CActEdit::OnNotify(const FrameMsgNotify *n) {
    switch (n->childCode) {
    case ACT_EDIT_BTN_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            ActEditClose(this);
        return;
    case ACT_EDIT_BTN_NEXT:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            ActEditNext(this);
        return;
    case ACT_EDIT_QUOREL_EXPLAIN:
        // The text reports the anchor's number in param1; a click on an anchor other than 1 is
        // ignored.
        if (n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK && n->param1 == 1)
            UiLaunchUrlId(ACT_EDIT_URL_PORTAL);
        return;
    default:
        break;
    }
    for (const Task &task : s_tasks) {
        if (n->childCode == task.code && n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            // Choosing a task changes the next state only, so the same menu stays up. It must be
            // stored before ActEditShow, which passes it on to the pages. Clicking another task
            // replaces the choice.
            m_state.SetNext(task.state);
            ActEditShow(this);
        }
    }
}

int32_t ActEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= STYLE_SCREEN;
        return FrameDefProc(hdr, msg, out);
    case ACT_EDIT_MSG_GET_STATE:
        // With no place for the result, or no instance behind the frame, nothing is written, yet
        // the return value is 0 either way. A caller should set its variable to a known value
        // beforehand.
        if (out && hdr->param && *hdr->param)
            *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CActEdit>(hdr)->m_state.GetState();
        return 0;
    default:
        return UiCtlInstanceProc<CActEdit>(hdr, msg, out);
    }
}

int32_t ActEditTypeAccountNameBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TaskButton(s_tasks[0].caption, hdr, msg, out);
}

int32_t ActEditTypePasswordBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TaskButton(s_tasks[1].caption, hdr, msg, out);
}

int32_t ActEditTypeAddressBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TaskButton(s_tasks[2].caption, hdr, msg, out);
}

// The caption travels as the base class's creation parameter, so unlike the task buttons this one
// needs no step after creation.
int32_t ActEditBtnResetProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= STYLE_NEXT_LOOK;
        *base->baseProc = UiCtlBtnProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_RESET));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t ActEditBorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlPanelProc;
        return 0;
    }
    const int32_t result = FrameDefProc(hdr, msg, out);
    // The mouse flags are set after the panel has handled creation, so its own setup cannot
    // overwrite them.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
    return result;
}

int32_t ActEditTypeExplainTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlTextProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_TYPE_EXPLAIN));
        return 0;
    }
    const int32_t result = FrameDefProc(hdr, msg, out);
    // Text style and background band are put on after the text class has handled creation; the
    // band is pushed onto the finished text frame as a further class.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        FrameSetTextStyle(hdr->frameId, TEXT_STYLE_TITLE);
        FramePushClass(hdr->frameId, AcctPanelBackgroundProc, BAND_STYLE_EXPLAIN);
    }
    return result;
}

// Uses the markup text class because the text holds a link; its anchor clicks reach
// CActEdit::OnNotify as notices from this child.
int32_t ActEditQuorelExplainProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlTextMlProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_QUOREL_EXPLAIN));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Names no base class and, unlike its neighbours, builds its content before FrameDefProc sees the
// creation message. The title is created with no text and gets it in the next call, and the form
// is applied last, when the title child exists.
int32_t ActEditWebPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const FrameId id = hdr->frameId;
        const FrameId title = FrameCreate(id, STYLE_NOTICE_TITLE, NOTICE_TITLE, CtlTextProc, 0, u"Title");
        CtlTextSetCodedText(title, TextEncodeId(TEXT_NOTICE_TITLE));
        FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        FramePushClass(id, AcctPanelBackgroundProc, BAND_STYLE_NOTICE);
        FrameSetForm(id, u"ActEditWeb");
    }
    return FrameDefProc(hdr, msg, out);
}
