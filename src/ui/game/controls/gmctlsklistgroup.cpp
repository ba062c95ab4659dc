#include "ui/game/controls/gmctlsklistgroup.h"

#include "engine/frame/frapi.h"

int32_t GmCtlSkillListGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
