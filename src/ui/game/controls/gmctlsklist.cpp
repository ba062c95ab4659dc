#include "ui/game/controls/gmctlsklist.h"

#include "engine/frame/frapi.h"

int32_t GmCtlSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t GmCtlSkListMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t GmCtlSkListMenuIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
