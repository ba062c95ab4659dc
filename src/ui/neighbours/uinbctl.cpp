#include "ui/neighbours/uinbctl.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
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

int32_t UiCtlBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlBtnProc, hdr, msg, out);
}

int32_t UiCtlViewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlViewProc, hdr, msg, out);
}

int32_t UiCtlPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlDefProc, hdr, msg, out);
}

int32_t UiCtlPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlPageProc, hdr, msg, out);
}

int32_t UiCtlMsgDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(DlgMsgProc, hdr, msg, out);
}

int32_t UiCtlDropListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlDropListProc, hdr, msg, out);
}

int32_t UiCtlEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlEditProc, hdr, msg, out);
}

int32_t UiCtlSliderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlSliderProc, hdr, msg, out);
}

int32_t UiCtlHeaderTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return Dress(CtlTextProc, hdr, msg, out);
}

// Pushed classes: the skin adds nothing of its own yet.
int32_t UiCtlDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlTipProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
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

int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 71) {
        FrameSetUserData(hdr->frameId, CtlMsgArg(msg) ? 1 : 0);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlUrlProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The rows the screens use: {URL id, text id}.
    static const uint32_t s_rows[][2] = {{13, 17}};
    static const uint32_t s_texts[] = {59044};
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlTextBtnProc;
        uint32_t textId = 0;
        for (uint32_t i = 0; i < sizeof(s_rows) / sizeof(s_rows[0]); ++i)
            textId = s_rows[i][0] == base->createParam ? s_texts[i] : textId;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(textId));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlPlaceProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto *param = reinterpret_cast<const UiCtlPlaceCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(param, "data.createParam");
        NbRecord("UiCtlPlace create %d %d %u", FrameGetChildCode(hdr->frameId), param->windowCode,
                 param->windowPref);
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
        NbRecord("UiCtlPlace destroy %d", FrameGetChildCode(hdr->frameId));
    }
    return FrameDefProc(hdr, msg, out);
}
