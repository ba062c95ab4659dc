#include "ui/game/inventory/invequip.h"

#include "engine/frame/frapi.h"

uint32_t InvEquipmentGetAgent(FrameId) {
    return 0;
}

int32_t InvEquipmentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
