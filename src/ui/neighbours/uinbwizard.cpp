/*
 * Both wizard buttons share one helper that answers the base-class request with the standard
 * button procedure and an encoded caption. FrameDefProc gets the other messages.
 */
#include "ui/neighbours/uinbwizard.h"

#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"

namespace {

int32_t WizardButton(uint32_t caption, const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        // The button underneath takes its caption as its create parameter.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlBtnProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(caption));
        // The request ends here, so FrameDefProc does not see it after the base procedure and
        // parameter are filled in.
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

int32_t UiWizardBtnNextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return WizardButton(UI_WIZARD_TEXT_NEXT, hdr, msg, out);
}

int32_t UiWizardBtnPrevProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return WizardButton(UI_WIZARD_TEXT_BACK, hdr, msg, out);
}
