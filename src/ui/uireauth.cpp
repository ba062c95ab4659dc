/*
 * Runs a small panel with a line of text and a button that opens a dialog as the panel's third
 * child. UiReauthProc turns frame messages into steps: creation allocates a CReauth and makes both
 * controls, a size message places them, and child notifications drive the dialog. The button is
 * disabled on the click and enabled again only when the dialog child reports a cancel.
 */
#include "ui/uireauth.h"

#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/dialog/uierror.h"
#include "ui/controls/uictlbtn.h"

namespace {

constexpr uint32_t BUTTON_STYLES = 0x324000;
constexpr uint32_t LABEL_STYLES = 0x24000;
// The login dialog host answers 6 when the player cancelled; after a
// log-in it answers 7 and the friends window replaces the panel.
constexpr int32_t HOST_NOTIFY_CANCELLED = 6;

struct CReauth {
    FrameId frameId;
};

void Create(const FrameMsgHdr *hdr) {
    ASSERTMSG(!*hdr->param, "!obj");
    // The panel owns this object through the frame's parameter word, which must be zero
    // beforehand. The destroy case of UiReauthProc reads the word back, runs the destructor by
    // hand and returns the memory with MemFree.
    auto *obj = new (MEMALLOC(sizeof(CReauth))) CReauth{hdr->frameId};
    *hdr->param = reinterpret_cast<uintptr_t>(obj);
    const FrameId button = FrameCreate(obj->frameId, BUTTON_STYLES, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(UI_REAUTH_TEXT_BUTTON));
    const FrameId label = FrameCreate(obj->frameId, LABEL_STYLES, UI_REAUTH_CHILD_TEXT, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(label, TextEncodeId(UI_REAUTH_TEXT_LABEL));
}

void OnNotify(FrameId panel, const FrameMsgNotify &n) {
    const FrameId button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
    if (n.childCode == UI_REAUTH_CHILD_BUTTON && n.notifyCode == CTLBTN_NOTIFY_CLICK) {
        // The disabled button is what keeps a second dialog from opening.
        if (FrameGetChild(panel, UI_REAUTH_CHILD_DIALOG))
            return;
        FrameEnable(button, 0);
        UiErrorBoxCreateSpecial(panel, UI_REAUTH_CHILD_DIALOG);
    } else if (n.childCode == UI_REAUTH_CHILD_DIALOG && n.notifyCode == HOST_NOTIFY_CANCELLED) {
        if (button)
            FrameEnable(button, 1);
    }
}

void Layout(FrameId panel, float w, float h) {
    // The position is the first pair and the size the second: a 400 x 200 panel gives a label at
    // (50, 90) that is 300 x 100.
    FrameSetRect(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT), {0.125f * w, 0.45f * h}, {0.75f * w, 0.5f * h});
    const FrameId button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
    // Equal margins centre the button: with a preferred width of 100 in a 400 wide panel, x is
    // 150.
    const FrameSize size = FrameGetPreferredSize(button, w, h);
    FrameSetRect(button, {(w - size.w) / 2, 0.25f * h}, size);
}

}  // namespace

int32_t UiReauthProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    (void)out;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        break;
    case FRAME_MSG_DESTROY: {
        auto *obj = reinterpret_cast<CReauth *>(*hdr->param);
        ASSERTMSG(obj, "obj");
        obj->~CReauth();
        MemFree(obj);
        *hdr->param = 0;
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        OnNotify(hdr->frameId, *static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_SIZE: {
        const auto *m = static_cast<const FrameMsgSize *>(msg);
        Layout(hdr->frameId, m->width, m->height);
        break;
    }
    default:
        break;
    }
    return 0;
}
