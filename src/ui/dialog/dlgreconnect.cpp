/*
 * Runs a modal question with Yes and No buttons from a single frame procedure. The class messages
 * make and close an image list that the dialogs share, and the create message builds an instance
 * with its children. When a countdown is asked for, the instance also registers for ticks, which
 * update the timer until it ends and then remove it, enable Yes and stop the ticks. An answer
 * leaves as a notification to the parent; the dialog does not close itself.
 */
#include "ui/dialog/dlgreconnect.h"

#include "base/rtl/rtlfile.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/uicountdown.h"

namespace {

constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t STYLE_MESSAGE = 0x20000;
constexpr uint32_t STYLE_TIMER = 0x28000;
constexpr uint32_t STYLE_YES = 0x224000;
constexpr uint32_t STYLE_NO = 0x222000;
constexpr uint32_t ICON_IMAGE = 1;

// Shared by every reconnect dialog; lives from the class's first use to the
// frame system's last frame.
HFrameImageList s_imageList;

class CDlgReconnect : public CUiEngineCtl {
public:
    explicit CDlgReconnect(FrameId frameId) : CUiEngineCtl(frameId) {}
    // Counts upwards from a negative number of seconds and is over at 0. It stays 0 in a dialog
    // without a countdown.
    UiCountdown countdown{0};
};

FrameId Child(FrameId parent, int32_t code) {
    return FrameGetChild(parent, code);
}

void Create(const FrameMsgHdr *hdr, const DlgReconnectCreate *param) {
    CDlgReconnect *dlg = UiCtlInstanceCreate<CDlgReconnect>(hdr);
    const FrameId id = hdr->frameId;
    FramePushClass(id, UiCtlDlgProc, 0);

    const FrameId yes = FrameCreate(id, STYLE_YES, DLG_RECONNECT_CODE_YES, UiCtlBtnProc, 0, u"BtnYes");
    CtlBtnSetCodedText(yes, TextEncodeId(TEXT_YES));
    const FrameId no = FrameCreate(id, STYLE_NO, DLG_RECONNECT_CODE_NO, UiCtlBtnProc, 0, u"BtnNo");
    CtlBtnSetCodedText(no, TextEncodeId(TEXT_NO));

    // This is a local passed by address, so the view has to take what it needs from it before
    // FrameCreate returns.
    const CtlViewChild page{0, CtlTextMlProc, 0};
    const FrameId view = FrameCreate(id, STYLE_MESSAGE, DLG_RECONNECT_CODE_MESSAGE, UiCtlViewProc,
                                     reinterpret_cast<uintptr_t>(&page), u"TxtMessage");
    if (param->message)
        CtlTextMlSetCodedText(CtlViewGetPage(view), param->message);

    const FrameId icon = FrameCreate(id, 0, DLG_RECONNECT_CODE_ICON, CtlImageListProc, 0, u"ImgIcon");
    CtlImageListSetImage(icon, s_imageList, ICON_IMAGE);

    // The timer child and the tick registration exist only on this path, so other dialogs never
    // enter Tick.
    if (param->countdown) {
        UiCountdownSet(&dlg->countdown, -DLG_RECONNECT_COUNTDOWN_SECONDS);
        FrameEnable(yes, 0);
        FrameCreate(id, STYLE_TIMER, DLG_RECONNECT_CODE_TIMER, CtlTextProc,
                    reinterpret_cast<uintptr_t>(UiCountdownFormat(&dlg->countdown)), u"TxtTimer");
        FrameRegisterMsg(id, FRAME_MSG_TICK);
    }
    FrameSetForm(id, u"DlgReconnect");
    UiCtlInstanceCreated(dlg);
}

void Tick(const FrameMsgHdr *hdr, const FrameMsgTick *tick) {
    CDlgReconnect *dlg = Ptr<CDlgReconnect>(hdr);
    const FrameId id = hdr->frameId;
    bool changed = false;
    UiCountdownAdvance(&dlg->countdown, tick->smoothed, &changed);
    // Starting from -3, ticks of 1, 0.5, 0.5 and 1 seconds end the countdown on the fourth.
    // Unregistering at the end keeps this branch from running again.
    if (UiCountdownGetSeconds(&dlg->countdown) >= 0) {
        if (const FrameId timer = Child(id, DLG_RECONNECT_CODE_TIMER))
            FrameDestroy(timer);
        FrameEnable(Child(id, DLG_RECONNECT_CODE_YES), 1);
        FrameUnregisterMsg(id, FRAME_MSG_TICK);
    } else if (changed) {
        CtlTextSetCodedText(Child(id, DLG_RECONNECT_CODE_TIMER), UiCountdownFormat(&dlg->countdown));
    }
}

}  // namespace

int32_t DlgReconnectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // The style is added for the class, so each dialog is modal without its creator asking for it.
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_MODAL;
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_CLASS_INIT: {
        // The list may be made only once between shutdowns; the shutdown message sets the handle
        // back to null so that this holds again.
        ASSERTMSG(!s_imageList, "!s_imageList");
        char16_t art[3];
        BuildArchiveFilePath(DLG_RECONNECT_ART_FILE, art);
        s_imageList = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {64, 64}, {256, 64}, art, 3);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_imageList)
            FrameImageListClose(s_imageList);
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // The message points to a word that holds the creator's parameter, hence the two steps.
        // The parameter is used only while the dialog is created and no pointer to it is kept, so
        // it may be a local of the caller.
        const auto *param = reinterpret_cast<const DlgReconnectCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(param, "msg.createParam");
        Create(hdr, param);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CDlgReconnect>(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Other codes, and clicks from other children, end here and do not reach the parent.
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            if (n->childCode == DLG_RECONNECT_CODE_YES)
                FrameNotifyParent(hdr->frameId, UI_NOTIFY_DONE, 0, 0);
            else if (n->childCode == DLG_RECONNECT_CODE_NO)
                FrameNotifyParent(hdr->frameId, UI_NOTIFY_CANCEL, 0, 0);
        }
        return 0;
    }
    case FRAME_MSG_TICK:
        Tick(hdr, static_cast<const FrameMsgTick *>(msg));
        return 0;
    default:
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
}
