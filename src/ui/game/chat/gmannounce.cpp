/*
 * Puts a server announcement's coded text into a scroll view inside a default dialog. The text
 * pointer arrives as the create parameter, the view is made first, and the text then goes to the
 * view's page if it validates.
 */
#include "ui/game/chat/gmannounce.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"

int32_t GmAnnouncementProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE: {
        const auto *coded = reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(msg));
        // A null create parameter is a caller's error and asserts, whereas malformed text is
        // merely logged.
        ASSERTMSG(coded, "msg.createParam");
        const CtlViewChild page{0, CtlTextMlProc, 0};
        const FrameId view = FrameCreate(hdr->frameId, GM_ANNOUNCE_VIEW_STYLE, GM_ANNOUNCE_CHILD_VIEW, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), u"Text");
        // The text comes from the server: a malformed one shows nothing.
        if (!TextValidateCoded(coded)) {
            LogMsgA(2, "Announcement with a malformed coded text dropped");
            // The view already exists here, so the dialog stays open with an empty page.
            return 0;
        }
        CtlTextMlSetCodedText(CtlViewGetPage(view), coded);
        return 0;
    }
    default:
        return FrameDefProc(hdr, msg, out);
    }
}
