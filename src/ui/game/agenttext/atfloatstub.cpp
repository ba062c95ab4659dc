// Empty entry points of the rising-text and model floaters until their
// modules define them (delete this file then).
#include "engine/frame/frapi.h"
#include "ui/game/agenttext/atbase.h"

void AtFloatInitialize() {}
void AtModelFloatInitialize() {}
void AtModelNumberInitialize() {}
void AtModelNumberShutdown() {}
int32_t AtFloatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return AtBaseProc(hdr, msg, out);
}
int32_t AtModelNumberProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return AtBaseProc(hdr, msg, out);
}
int32_t AtModelTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return AtBaseProc(hdr, msg, out);
}
