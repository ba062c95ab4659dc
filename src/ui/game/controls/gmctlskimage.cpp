#include "ui/game/controls/gmctlskimage.h"

#include "engine/frame/frapi.h"

int32_t GmCtlSkillImageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

uint32_t GmCtlSkillImageGetBorderIndex(uint32_t, uint32_t) {
    return 8;
}

uint32_t GmCtlSkillImageGetTypeColor(uint32_t, uint32_t) {
    return 0xffffffff;
}

HGrModel GmCtlSkillImageCreateModel(const FrameRect &, HGrMaterial, FramePoint, FrameSize) {
    return {};
}

void GmCtlSkillImageCacheAcquire() {}
void GmCtlSkillImageCacheRelease() {}
void GmCtlSkillImageCachePreload(uint32_t, const uint32_t *) {}
void GmCtlSkillImageCacheTrim(uint32_t) {}
