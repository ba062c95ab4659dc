/*
 * Records the button's creation, then lets FrameDefProc handle that and every other message.
 */
#include "ui/game/neighbours/gmnbfriends.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

int32_t GmNbCharActionBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The message points to the create parameter, an integer holding the struct's address; 0
        // records nothing.
        const auto *create = reinterpret_cast<const GmNbCharActionCreate *>(*static_cast<const uintptr_t *>(msg));
        if (create)
            NbRecord("CharActionBtn(0x%x, %S)", create->actions, create->name ? create->name : u"");
    }
    return FrameDefProc(hdr, msg, out);
}
