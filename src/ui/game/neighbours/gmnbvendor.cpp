/*
 * Answers the frame messages of a placeholder service page: creation stores the service type in
 * the frame's own parameter, the tab switch reads it back for the record, and a press on child 0
 * goes up to the parent as a close notification.
 */
#include "ui/game/neighbours/gmnbvendor.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"
#include "ui/game/vendors/vnwindow.h"

int32_t GmNbVendorPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uintptr_t param = msg ? *static_cast<const uintptr_t *>(msg) : 0;
        const auto *desc = reinterpret_cast<const VnTabDesc *>(param);
        // Without a description the type becomes CHAR_TRANSACTION_TYPES, so the later switch
        // message still has a value to read.
        const uint32_t type = desc ? uint32_t(desc->service) : CHAR_TRANSACTION_TYPES;
        *hdr->param = type;
        NbRecord("Vendor page create(%u)", type);
        break;
    }
    case VN_MSG_PAGE_SWITCHED:
        NbRecord("Vendor page switched(%u)", uint32_t(*hdr->param));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == 0 && n->notifyCode == VN_NOTIFY_PRESSED)
            FrameNotifyParent(hdr->frameId, VN_NOTIFY_CLOSE, 0, 0);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
