/*
 * Runs the store page where the user picks between an existing login and a new one, and types a
 * name and password for the existing one. Checking a radio button tells the parent the choice and
 * enables or disables the two fields; typing tells it whether both are filled. The parent fetches
 * the login or clears the password by message, and a reset message brings the fields back in line
 * with the checked button. The children must exist before any of this, since they hold all the
 * page's state.
 */
#include "ui/store/storelink.h"

#include <algorithm>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlsmall.h"
#include "ui/store/storeart.h"
#include "ui/store/storectl.h"
#include "ui/store/storemsg.h"
#include "ui/store/storereq.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t TEXT_HEADING = 34850;
constexpr uint32_t TEXT_NEW = 34851;
constexpr uint32_t TEXT_EXISTING = 34852;
constexpr uint32_t TEXT_NAME = 34877;
constexpr uint32_t TEXT_PASSWORD = 172;
constexpr uint32_t ART_PICTURE = 200561;
// Serves both as the image size and as the space OnLayout reserves, so the two stay equal.
constexpr FrameSize PICTURE_SIZE{256, 128};

constexpr uint32_t STYLE_CHILD = 0x300;
constexpr uint32_t STYLE_RADIO = 0x40300;
constexpr uint32_t STYLE_EDIT = 0x302;  // created disabled
// Width of the typing area alone; the label's width and a margin are added in OnLayout.
constexpr float EDIT_WIDTH = 120;

constexpr uint32_t LABEL_DISABLED = 0xFFA0A0A0;
constexpr uint32_t LABEL_ENABLED = 0xFFF0F0F0;

// A missing button, or one that leaves the answer untouched, counts as unchecked.
bool IsChecked(FrameId button) {
    uint32_t checked = 0;
    if (button)
        FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

// Keeps no data of its own: the choice is read from the radio buttons and the login from the
// edits, so nothing can drift out of step with what is displayed.
class CStoreLinkPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;

    void EnableFields(bool enable);
    void ReportFilled();
    void OnLinkReset();
    void GetLogin(StorePaymentLoginRecord *record) const;
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
};

void CStoreLinkPage::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    const FrameId panel = FrameCreate(id, STYLE_CHILD, STORE_LINK_CHILD_PANEL, UiCtlPanelProc, 0, nullptr);
    // The panel covers the same area as the radio buttons and fields, so all its mouse flags are
    // cleared.
    FrameSetMouseFlags(panel, 0, ~0u);
    FrameCreate(id, STYLE_CHILD, STORE_LINK_CHILD_HEADING, CtlTextProc, TextEncodeIdParam(TEXT_HEADING), nullptr);
    FrameCreate(id, STYLE_RADIO, STORE_LINK_CHILD_EXISTING, UiCtlBtnProc, TextEncodeIdParam(TEXT_EXISTING), nullptr);
    FrameCreate(id, STYLE_RADIO, STORE_LINK_CHILD_NEW, UiCtlBtnProc, TextEncodeIdParam(TEXT_NEW), nullptr);
    struct Field {
        int32_t code;
        uint32_t editStyles;
        uint32_t label;
        uint32_t chars;
    };
    for (const Field &f : {Field{STORE_LINK_CHILD_NAME, 0, TEXT_NAME, STORE_LINK_NAME_CHARS},
                           Field{STORE_LINK_CHILD_PASSWORD, CTL_EDIT_STYLE_PASSWORD, TEXT_PASSWORD,
                                 STORE_LINK_PASSWORD_CHARS}}) {
        // Passed by address and gone after this pass of the loop, so it must be consumed while
        // FrameCreate runs.
        const UiCtlLabelledEditCreate create{f.editStyles, TextEncodeId(f.label)};
        const FrameId edit =
            FrameCreate(id, STYLE_EDIT, f.code, UiCtlLabelledEditProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        // The character filter goes on the inner edit, the child that receives the typing, not on
        // the labelled frame around it.
        FramePushClass(FrameGetChild(edit, UI_CTL_LABELLED_EDIT_CHILD_EDIT), StoreCharFilterProc, 0);
        // The record keeps this many characters: typing more would be cut unseen.
        CtlEditSetMaxCount(edit, f.chars + 1);
    }
    const FrameId picture = FrameCreate(id, STYLE_CHILD, STORE_LINK_CHILD_PICTURE, CtlImgProc, 0, nullptr);
    char16_t path[3];
    // Without a material the picture frame stays empty but still takes its space, so the layout
    // does not change.
    if (HGrMaterial material = StoreCreateArtMaterial(UiArtPath(ART_PICTURE, path))) {
        CtlImgSetImage(picture, material, PICTURE_SIZE, {1, 1}, {0, 0});
        GrMaterialClose(material);
    }
    // The edits are already created disabled; this call also gives their labels the matching grey.
    EnableFields(false);
    FrameRegisterMsg(id, STORE_MSG_LINK_RESET);
}

void CStoreLinkPage::EnableFields(bool enable) {
    const uint32_t colour = enable ? LABEL_ENABLED : LABEL_DISABLED;
    for (int32_t code : {STORE_LINK_CHILD_NAME, STORE_LINK_CHILD_PASSWORD}) {
        const FrameId edit = Child(code);
        FrameEnable(edit, enable ? 1 : 0);
        FrameSendMsg(edit, UI_CTL_LABELLED_EDIT_MSG_LABEL_COLOR, &colour, nullptr);
    }
}

// Sends the result on every call, even if unchanged. A name with an empty password reports 0; only
// text in both fields reports 1.
void CStoreLinkPage::ReportFilled() {
    const bool filled = CtlEditGetTextLength(Child(STORE_LINK_CHILD_NAME)) > 0 &&
                        CtlEditGetTextLength(Child(STORE_LINK_CHILD_PASSWORD)) > 0;
    FrameNotifyParent(m_frameId, STORE_LINK_NOTIFY_FILLED, filled ? 1 : 0, 0);
}

// Reapplies the state that belongs to the checked button without announcing the choice again or
// moving focus into the name. With neither button checked it does nothing.
void CStoreLinkPage::OnLinkReset() {
    if (IsChecked(Child(STORE_LINK_CHILD_NEW))) {
        EnableFields(false);
        if (FrameHasFocus(m_frameId))
            FrameSetFocus(0);
    } else if (IsChecked(Child(STORE_LINK_CHILD_EXISTING))) {
        EnableFields(true);
        ReportFilled();
    }
}

void CStoreLinkPage::GetLogin(StorePaymentLoginRecord *record) const {
    // The lengths count the terminator, so each array in the caller's record must hold one more
    // than its character limit; the edits are capped with the same sum.
    CtlEditGetText(Child(STORE_LINK_CHILD_NAME), record->name, STORE_LINK_NAME_CHARS + 1);
    CtlEditGetText(Child(STORE_LINK_CHILD_PASSWORD), record->password, STORE_LINK_PASSWORD_CHARS + 1);
}

void CStoreLinkPage::OnNotify(const FrameMsgNotify *n) {
    const FrameId id = ThisFrame();
    switch (n->childCode) {
    case STORE_LINK_CHILD_EXISTING:
        // Only the button that becomes checked is acted on; other notifications from it are
        // ignored.
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED) {
            FrameNotifyParent(id, STORE_LINK_NOTIFY_CHOICE, 1, 0);
            // The fields are enabled first so that the name can take the focus. The final report
            // is needed because text typed earlier may still be there.
            EnableFields(true);
            FrameSetFocus(Child(STORE_LINK_CHILD_NAME));
            ReportFilled();
        }
        break;
    case STORE_LINK_CHILD_NEW:
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED) {
            FrameNotifyParent(id, STORE_LINK_NOTIFY_CHOICE, 0, 0);
            EnableFields(false);
            // Focus is released so that it does not stay in a field that has just been disabled.
            if (FrameHasFocus(id))
                FrameSetFocus(0);
        }
        break;
    case STORE_LINK_CHILD_NAME:
    case STORE_LINK_CHILD_PASSWORD:
        if (n->notifyCode == CTL_EDIT_NOTIFY_TEXT)
            ReportFilled();
        break;
    default:
        break;
    }
}

// Stacks the children from the top edge down; top is the upper limit of the space still free and
// shrinks after each one.
void CStoreLinkPage::OnLayout(const FrameMsgSize *s) {
    const FrameId id = ThisFrame();
    const float w = s->width, h = s->height;
    const float b = FrameGetFontHeight(id) / 2;
    float top = h;
    const FrameId picture = Child(STORE_LINK_CHILD_PICTURE);
    FrameSetRect(picture, {(w - PICTURE_SIZE.w) / 2, top - PICTURE_SIZE.h}, PICTURE_SIZE);
    top -= PICTURE_SIZE.h + b;
    const FrameId heading = Child(STORE_LINK_CHILD_HEADING);
    // Measures with a width of at least 1 even when the margins use up the whole page; the placed
    // width may then be 0.
    const float headingH = FrameGetPreferredSize(heading, std::max(1.0f, w - 2 * b), h).h;
    FrameSetRect(heading, {b, top - headingH}, {std::max(0.0f, w - 2 * b), headingH});
    top -= headingH + 2 * b;
    // The panel takes all the height left under the heading, and the radio buttons and fields are
    // laid out over it.
    FrameSetRect(Child(STORE_LINK_CHILD_PANEL), {0, 0}, {w, std::max(0.0f, top)});

    top -= b;
    const FrameSize newSize = FrameGetPreferredSize(Child(STORE_LINK_CHILD_NEW), w, h);
    const FrameSize oldSize = FrameGetPreferredSize(Child(STORE_LINK_CHILD_EXISTING), w, h);
    // Both buttons get the wider one's width, so their left edges line up while the pair stays
    // centred.
    const float radioW = std::max(newSize.w, oldSize.w);
    for (int32_t code : {STORE_LINK_CHILD_NEW, STORE_LINK_CHILD_EXISTING}) {
        const float rh = code == STORE_LINK_CHILD_NEW ? newSize.h : oldSize.h;
        FrameSetRect(Child(code), {(w - radioW) / 2, top - rh}, {radioW, rh});
        top -= rh + b;
    }
    // Starts at zero, so a label whose size is not filled in counts as having no width.
    float labels[2][2] = {};
    FrameSendMsg(Child(STORE_LINK_CHILD_NAME), UI_CTL_LABELLED_EDIT_MSG_LABEL_SIZE, nullptr, labels[0]);
    FrameSendMsg(Child(STORE_LINK_CHILD_PASSWORD), UI_CTL_LABELLED_EDIT_MSG_LABEL_SIZE, nullptr, labels[1]);
    const float longest = std::max(labels[0][0], labels[1][0]);
    // The x where labels end and typing areas begin, shared by both rows, with the block centred
    // on the longer label. For w 400, labels 50 and 80 and b 10, column is (400 - 210) / 2 + 80 =
    // 175; the rows start at 125 and 95 and both end at 305.
    const float column = (w - (longest + EDIT_WIDTH + b)) / 2 + longest;
    int32_t i = 0;
    // The codes must keep the order in which labels was filled, as i pairs each edit with its own
    // label width.
    for (int32_t code : {STORE_LINK_CHILD_NAME, STORE_LINK_CHILD_PASSWORD}) {
        const FrameId edit = Child(code);
        const float ew = labels[i][0] + EDIT_WIDTH + b;
        const float eh = FrameGetPreferredSize(edit, ew, h).h;
        FrameSetRect(edit, {column - labels[i][0], top - eh}, {ew, eh});
        top -= eh + b;
        ++i;
    }
}

}  // namespace

int32_t CStoreLinkPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        // Tab moves between the page's controls.
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case STORE_LINK_MSG_CLEAR_PASSWORD:
        // Works on the child frame alone, so it needs no page instance.
        CtlEditSetText(FrameGetChild(hdr->frameId, STORE_LINK_CHILD_PASSWORD), u"");
        return 0;
    case STORE_LINK_MSG_GET_LOGIN:
        // The instance slot is empty when no page object exists; then, or without an output
        // record, the request leaves everything untouched.
        if (out && hdr->param && *hdr->param)
            UiCtlInstancePtr<CStoreLinkPage>(hdr)->GetLogin(static_cast<StorePaymentLoginRecord *>(out));
        return 0;
    case STORE_MSG_LINK_RESET:
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CStoreLinkPage>(hdr)->OnLinkReset();
        return 0;
    default:
        // Creation, notifications and layout reach the page's overrides through this shared
        // procedure.
        return UiCtlInstanceProc<CStoreLinkPage>(hdr, msg, out);
    }
}
