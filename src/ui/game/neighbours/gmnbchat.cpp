#include "ui/game/neighbours/gmnbchat.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"
#include "ui/controls/uictlbtn.h"

namespace {

bool s_allowsAnyScript = true;

}  // namespace

int32_t GmChatBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case 81:
        NbRecord("ChatBtn state(%d)", int(CtlMsgArg(msg)));
        return 0;
    case FRAME_MSG_MOUSE_UP:
        FrameNotifyParent(hdr->frameId, FRAME_NOTIFY_EX, 0, 0);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmChatLogProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case 70:
        NbRecord("ChatLog open(%d)", int(CtlMsgArg(msg)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmChatPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 79) {
        NbRecord("ChatPage state(%d)", int(CtlMsgArg(msg)));
        return 0;
    }
    return UiCtlPageProc(hdr, msg, out);
}

bool MissionCliMapAllowsAnyScript() {
    return s_allowsAnyScript;
}

void GmNbChatSetMapAllowsAnyScript(bool allows) {
    s_allowsAnyScript = allows;
}
