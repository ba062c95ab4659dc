#include "ui/game/inventory/invslot.h"

#include "engine/frame/frapi.h"

int32_t InvSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
FrameId InvSlotCreate(FrameId parent, int32_t code, uint32_t styles) {
    return FrameCreate(parent, styles, code, InvSlotProc, 0, nullptr);
}
uint32_t InvSlotGetItem(FrameId) {
    return 0;
}
uint32_t InvSlotGetFlags(FrameId) {
    return 0;
}
int32_t InvSlotJudge(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}
int32_t InvSlotJudgeSalvage(uint32_t, uint32_t) {
    return 0;
}
bool InvSlotIsEquipmentBag(uint32_t) {
    return false;
}
