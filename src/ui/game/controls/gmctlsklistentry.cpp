#include "ui/game/controls/gmctlsklistentry.h"

#include "engine/frame/frapi.h"

int32_t GmCtlSkillListEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t GmCtlSkillListEntryCode(uint32_t skillId, uint32_t copy) {
    return int32_t(skillId + copy * 65536);
}

int32_t GmCtlSkillListEntryCompareNames(FrameId, FrameId) {
    return 0;
}
