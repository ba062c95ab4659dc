#include "ui/neighbours/uinbctl.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "main/neighbours/nbrecord.h"
#include "ui/uiicon.h"

namespace {
// A skinned control is its standard control: the stand-in names it as the
// base class and passes everything on.
int32_t Dress(FrameProc base, const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = base;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}
}  // namespace

int32_t UiCtlProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlProgressProc, hdr, msg, out);
}

void GmCtlSkillImageCacheAddRef() {
    NbRecord("GmCtlSkillImageCacheAddRef");
}

void GmCtlSkillImageCacheRelease() {
    NbRecord("GmCtlSkillImageCacheRelease");
}

void GmCtlSkillImageCachePurge() {
    NbRecord("GmCtlSkillImageCachePurge");
    // The skill icons of the icon caches stand for the control's own cache.
    UiIconCacheEmpty(UiIconGetCache(UI_ICON_KIND_SKILLS));
}

void GmCtlSkillImageFeed(uint32_t a, uint32_t b) {
    NbRecord("GmCtlSkillImageFeed(%u, %u)", a, b);
}

int32_t UiCtlBtnExpandProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlBtnProc, hdr, msg, out);
}

int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 71) {
        FrameSetUserData(hdr->frameId, CtlMsgArg(msg) ? 1 : 0);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlHideUiProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= CTLBTN_STYLE_CHECKBOX;
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
