/*
 * Runs the account creation wizard, which goes from a choice page to an email form. The child
 * frames are rows of s_actCreatePages, and ActPagesShow creates, shows, hides and enables them to
 * fit m_state. OnNotify turns the children's notices into state changes, and each change must be
 * followed by ActCreateShow to become visible. Create locks the page and sends the request;
 * OnServerMsg then unlocks it or opens a box whose closing goes on from there.
 */
#include "ui/account/actcreate.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "ui/account/actemailpw.h"
#include "net/cli/gctrans.h"
#include "ui/account/actgcapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/store/storewizard.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t STYLE_WIZARD = 0x80;
constexpr uint32_t STYLE_LOGIN_BTN = 0x40000;
constexpr uint32_t STYLE_NEXT_LOOK = 0x4000 | 0x20000;
constexpr uint32_t TEXT_LOGIN_BTN = 162;
constexpr uint32_t TEXT_LOGIN_HEADER = 160;
constexpr uint32_t TEXT_CREATE = 447;
constexpr int32_t TEXT_STYLE_HEADER = 8;
constexpr uint32_t PANEL_CLASS_FLAGS = 16;
constexpr uint32_t BANNER_TEXTURE_FLAGS = 0x30;
constexpr uint32_t BANNER_OP = 7;
constexpr uint32_t BANNER_ARG = 26;
constexpr uint32_t BANNER_MATERIAL_FLAGS = 0x3E0;
constexpr FrameSize BANNER_SIZE{512, 64};
constexpr int32_t NOTIFY_LOGIN_CREATE = 8;

constexpr uint32_t CHOOSE = 1u << CREATE_STATE_CHOOSE;
constexpr uint32_t EMAIL = 1u << CREATE_STATE_EMAIL;

// Passes the button's click up as the page's own notice, which CActCreate::OnNotify receives under
// ACT_CREATE_LOGIN.
int32_t LoginPageNotify(FrameId page, const FrameMsgNotify *n) {
    if (n->childCode == ACT_CREATE_LOGIN_BTN && n->notifyCode == CTLBTN_NOTIFY_CLICK)
        FrameNotifyParent(page, NOTIFY_LOGIN_CREATE, 1, 0);
    return 0;
}

void LoginPageCreate(FrameId page) {
    const FrameId border = FrameCreate(page, 0, ACT_CREATE_LOGIN_BORDER, UiCtlPanelProc, 0, u"BorderCreate");
    FrameSetMouseFlags(border, 0, ~0u);
    FrameSetLayer(border, -1);
    FrameSetClassFlags(border, UiCtlPanelProc, PANEL_CLASS_FLAGS, 0);
    const FrameId button = FrameCreate(page, STYLE_LOGIN_BTN, ACT_CREATE_LOGIN_BTN, UiCtlBtnProc, 0, u"BtnCreate");
    CtlBtnSetCodedText(button, TextEncodeId(TEXT_LOGIN_BTN));
    const FrameId header = FrameCreate(page, 0, ACT_CREATE_LOGIN_HEADER, CtlTextProc, 0, u"Header");
    CtlTextSetCodedText(header, TextEncodeId(TEXT_LOGIN_HEADER));
    FrameSetTextStyle(header, TEXT_STYLE_HEADER);
    char16_t path[3];
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(ACT_CREATE_BANNER_ART, path), BANNER_TEXTURE_FLAGS);
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &BANNER_OP, &BANNER_ARG, nullptr, nullptr, BANNER_MATERIAL_FLAGS, 0);
    // A local passed by address, so it is valid only while FrameCreate runs. The material and
    // texture handles are closed after that call for the same reason.
    const CtlImgRecord banner{material, {1, 1}, {0, 0}, BANNER_SIZE};
    const FrameId image =
        FrameCreate(page, 0, ACT_CREATE_LOGIN_BANNER, CtlImgProc, reinterpret_cast<uintptr_t>(&banner), u"ImgBanner");
    FrameSetLayer(image, 1);
    if (material)
        GrMaterialClose(material);
    if (texture)
        GrTextureClose(texture);
    FrameSetForm(page, u"ActCreate-CreateLogin");
}

}  // namespace

// A row's index becomes the child code of its frame, so the ACT_CREATE_ codes used with
// FrameGetChild and in OnNotify must follow this order. After the procedure come the states that
// show the row, its layer, its flags and whether it gets the art panel.
const ActPageRow s_actCreatePages[ACT_CREATE_PAGE_ROWS] = {
    {u"BottomBar", ActBottomBarProc, ACT_PAGE_ALL_STATES, -1, 0, 0},
    {u"Email", ActCrEmailProc, EMAIL, 0, ACT_PAGE_FLAG_FOCUS, 1},
    {u"BtnCancel", WizardBtnCancelProc, CHOOSE, 1, 0, 0},
    {u"BtnCreate", ActBtnCreateProc, EMAIL, 1, ACT_PAGE_FLAG_BY_NEXT, 0},
    {u"Login", ActCreateLoginPageProc, CHOOSE, 0, 0, 1},
    {u"BtnNext", WizardBtnNextProc, CHOOSE, 1, ACT_PAGE_FLAG_BY_NEXT, 0},
    {u"BtnPrev", WizardBtnBackProc, EMAIL, 1, 0, 0},
    {u"TopBarText", UiTopBarTextProc, ACT_PAGE_ALL_STATES, 1, 0, 0},
};

// Indexed by state: the text id for the top bar, then the form.
const ActStatePage s_actCreateStates[ACT_CREATE_STATES] = {
    {78, u"ActCreate-Base"},
    {76, u"ActCreate-Base"},
};

// Brings the child frames in line with the current state. A frame is created when a state first
// needs it and afterwards only hidden, so it is the same frame when the user steps back and forth.
void ActPagesShow(FrameId window, const ActPageRow *rows, uint32_t rowCount, const UiInterfaceState &state,
                  int32_t topBarCode, const ActStatePage &page) {
    const uint32_t current = state.GetState();
    const bool nextSet = state.GetNextState() != -1;
    for (uint32_t r = 0; r < rowCount; ++r) {
        const ActPageRow &row = rows[r];
        FrameId child = FrameGetChild(window, int32_t(r));
        if (!(row.stateMask & (1u << current))) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (child) {
            FrameShow(child, 1);
        } else {
            child = FrameCreate(window, 0, int32_t(r), row.proc, 0, row.name);
            if (row.artPanel)
                FramePushClass(child, UiArtPanelProc, 0);
            FrameSetLayer(child, row.layer);
        }
        // Focus moves only when it is outside this page. Otherwise each refresh, such as the one
        // after a notice from the email page, would take it away from the field in use.
        if ((row.flags & ACT_PAGE_FLAG_FOCUS) && !FrameIsAncestor(child, FrameGetFocus()))
            FrameSetFocus(child);
        // Worked out again on each call: this is how a changed next state reaches the Next and
        // Create buttons.
        if (row.flags & ACT_PAGE_FLAG_BY_NEXT)
            FrameEnable(child, nextSet);
    }
    // Comes after the loop because the first call creates the top bar there.
    CtlTextSetCodedText(FrameGetChild(window, topBarCode), TextEncodeId(page.topBarText));
    FrameSetForm(window, page.form);
}

void ActCreateShow(CActCreate *wizard) {
    const uint32_t state = wizard->m_state.GetState();
    // The state is used as an index into s_actCreateStates below.
    ASSERTMSG(wizard->m_state.ValidateState(state), "m_state.ValidateState(state)");
    ActPagesShow(wizard->m_frameId, s_actCreatePages, ACT_CREATE_PAGE_ROWS, wizard->m_state, ACT_CREATE_TOP_BAR,
                 s_actCreateStates[state]);
}

// Reaches the rows created so far, hidden ones included. It ignores ACT_PAGE_FLAG_BY_NEXT; the
// next ActPagesShow sets those buttons again.
void ActCreateEnableAll(CActCreate *wizard, int32_t enabled) {
    for (uint32_t r = 0; r < ACT_CREATE_PAGE_ROWS; ++r)
        if (const FrameId child = FrameGetChild(wizard->m_frameId, int32_t(r)))
            FrameEnable(child, enabled);
}

// Ends the wizard from the Cancel button and from the success box alike, so the logout follows in
// both cases. The window is destroyed by the fade, and the parent hears of the end through code 6.
void ActCreateClose(CActCreate *wizard) {
    FrameFade(wizard->m_frameId, 1, 0, ACT_FADE_SECONDS, FRAME_FADE_DESTROY);
    FrameNotifyParent(wizard->m_frameId, 6, 0, 0);
    GcApiLogout();
}

void CActCreate::OnCreate(const void *) {
    // Must come before ActCreateShow, which reads the state.
    m_state.Init(ACT_CREATE_STATES, CREATE_STATE_CHOOSE);
    FrameRegisterMsg(m_frameId, FRAME_MSG_CLIENT_MSG);
    FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
    ActCreateShow(this);
}

void CActCreate::OnLanguageChange(const FrameMsgLanguage *) {
    ActCreateShow(this);
}

void CActCreate::Create() {
    // Keeps a second click from sending another request while this one is under way.
    ActCreateEnableAll(this, 0);
    if (!FrameGetChild(m_frameId, ACT_CREATE_NET_WAIT))
        FrameCreate(m_frameId, 0, ACT_CREATE_NET_WAIT, DlgNetCancelProc, 0, nullptr);
    // Zeroed first, then filled in by the email page through the message's output pointer.
    ActCrEmailRecord record{};
    FrameSendMsg(FrameGetChild(m_frameId, ACT_CREATE_EMAIL), ACT_CR_EMAIL_MSG_GET, nullptr, &record);
    GcApiCreateAccount(record.email, record.password);
}

void CActCreate::OnServerMsg(const FrameMsgClientMsg *m) {
    if (m->msgId != ACT_CREATE_REPLY)
        return;
    // The wait box goes first, whatever the result, since the paths below unlock the page or open
    // another box.
    if (const FrameId wait = FrameGetChild(m_frameId, ACT_CREATE_NET_WAIT))
        FrameDestroy(wait);
    if (!m->data || m->bytes < sizeof(uint32_t)) {
        // Nothing to show for a record without its result: give the page back.
        LogMsgA(2, "Account creation: reply %u without its result", m->msgId);
        ActCreateEnableAll(this, 1);
        return;
    }
    // The error box reads the whole record: a short one reads as zeros.
    GcCreateAccountResult record{};
    // A longer reply is cut to the size of the record. The check above makes sure that the result
    // word itself was received.
    memcpy(&record, m->data, std::min<size_t>(m->bytes, sizeof(record)));
    // 0 leaves the page locked behind the success box, whose notice closes the wizard. 1 unlocks
    // the page without a box. Other values open the error box, and the page is unlocked when that
    // box sends its notice.
    if (record.error == 0)
        UiMsgBoxCreate(m_frameId, ACT_CREATE_SUCCESS_BOX, TextEncodeId(ACT_CREATE_TEXT_SUCCESS), 1, 0);
    else if (record.error == 1)
        ActCreateEnableAll(this, 1);
    else
        UiMsgBoxCreateForError(m_frameId, ACT_CREATE_ERROR_BOX, ACT_CREATE_REPLY, &record);
}

void CActCreate::OnNotify(const FrameMsgNotify *n) {
    switch (n->childCode) {
    case ACT_CREATE_LOGIN:
        if (n->notifyCode == NOTIFY_LOGIN_CREATE) {
            // Only sets the next state, which enables the Next button; the step itself waits for
            // that button's click.
            m_state.SetNext(CREATE_STATE_EMAIL);
            ActCreateShow(this);
        }
        break;
    case ACT_CREATE_BTN_NEXT:
        // The sign is checked before the cast because -1 stands for no next state. ValidateState
        // turns away the marker that the email page's notice sets below.
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK && m_state.GetNextState() >= 0 &&
            m_state.ValidateState(uint32_t(m_state.GetNextState()))) {
            m_state.GoNext();
            ActCreateShow(this);
        }
        break;
    case ACT_CREATE_EMAIL:
        if (n->notifyCode == 6) {
            m_state.SetNext(ACT_CREATE_STATES);  // a marker no state has: enables Create
            ActCreateShow(this);
        } else if (n->notifyCode == 7) {
            // Back to no next state, which disables the Create button again.
            m_state.SetNext(uint32_t(-1));
            ActCreateShow(this);
        }
        break;
    case ACT_CREATE_BTN_PREV:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK && m_state.GetBack() >= 0) {
            m_state.GoBack();
            ActCreateShow(this);
        }
        break;
    case ACT_CREATE_BTN_CREATE:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            Create();
        break;
    case ACT_CREATE_BTN_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            ActCreateClose(this);
        break;
    case ACT_CREATE_SUCCESS_BOX:
        if (n->notifyCode == 6)
            ActCreateClose(this);
        break;
    case ACT_CREATE_ERROR_BOX:
        if (n->notifyCode == 6)
            ActCreateEnableAll(this, 1);
        break;
    case ACT_CREATE_NET_WAIT:
        // Cancels the request but unlocks nothing here; that is left to the reply in OnServerMsg.
        if (n->notifyCode == 7)
            GcApiCancelRequest(0);
        break;
    default:
        break;
    }
}

int32_t ActCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The style is added with OR so that those already set are kept, and the default handling
    // still follows.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= STYLE_WIZARD;
        return FrameDefProc(hdr, msg, out);
    }
    return UiCtlInstanceProc<CActCreate>(hdr, msg, out);
}

int32_t ActCreateLoginPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        LoginPageCreate(hdr->frameId);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        LoginPageNotify(hdr->frameId, static_cast<const FrameMsgNotify *>(msg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t ActBottomBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << UI_ART_LAYER))
            UiDrawBottomBand(hdr->frameId, paint->width, UI_ART_LAYER);
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t ActBtnCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        // Makes this a button class: the base procedure is UiCtlBtnProc and its parameter is the
        // coded label text. The message is fully answered here, so it returns without
        // FrameDefProc.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= STYLE_NEXT_LOOK;
        *base->baseProc = UiCtlBtnProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_CREATE));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}
