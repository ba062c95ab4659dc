#include "ui/game/templates/templatesstorage.h"

#include "engine/frame/frapi.h"

int32_t TemplatesStorageMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

int32_t TemplatesStorageButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
