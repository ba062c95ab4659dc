#include "ui/game/inventory/invbag.h"

#include "engine/frame/frapi.h"

int32_t InvBagProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
InvBagGrid InvBagMeasureGrid(uint32_t, float, uint32_t, uint32_t) {
    return {};
}
FramePoint InvBagSlotOrigin(const InvBagGrid &, uint32_t) {
    return {};
}
void InvBagUseItem(FrameId, uint32_t) {}
