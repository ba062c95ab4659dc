/*
 * A frame procedure that records two template messages and answers them itself with 0, while other
 * messages, the frame's own creation among them, go to FrameDefProc.
 */
#include "ui/game/neighbours/gmnbdeck.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "main/testsupport/nbrecord.h"

int32_t GmNbTemplateSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case GM_NB_TEMPLATE_MSG_AGENT:
        NbRecord("TemplateSkillList agent(%u)", uint32_t(CtlMsgArg(msg)));
        return 0;
    case GM_NB_TEMPLATE_MSG_CREATE:
        NbRecord("TemplateSkillList create");
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
