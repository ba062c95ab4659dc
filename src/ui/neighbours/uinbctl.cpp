#include "ui/neighbours/uinbctl.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"
#include "ui/uiicon.h"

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

int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
