/*
 * Three button procedures that differ in caption and style bits and share one helper. The helper
 * answers the base class query, which puts the frame on top of the game's button, and leaves the
 * other messages to the default procedure.
 */
#include "ui/store/storewizard.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"

namespace {

int32_t WizardButton(uint32_t caption, uint32_t styles, const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The styles are ORed in, so bits already set for the frame survive. Returning here keeps the
    // default procedure from answering the query a second time.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        // The button underneath takes its caption as its create parameter.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= styles;
        *base->baseProc = UiCtlBtnProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(caption));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

int32_t WizardBtnCancelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return WizardButton(WIZARD_TEXT_CANCEL, CTLBTN_STYLE_ESCAPE | UI_CTL_BTN_STYLE_SKINNED, hdr, msg, out);
}

int32_t WizardBtnBackProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return WizardButton(WIZARD_TEXT_BACK, CTLBTN_STYLE_ESCAPE | UI_CTL_BTN_STYLE_SKINNED, hdr, msg, out);
}

int32_t WizardBtnNextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return WizardButton(WIZARD_TEXT_NEXT, CTLBTN_STYLE_DEFAULT | UI_CTL_BTN_STYLE_SKINNED, hdr, msg, out);
}
