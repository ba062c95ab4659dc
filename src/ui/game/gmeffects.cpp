/*
 * Hands its messages unchanged to the default frame procedure and returns that answer.
 */
#include "ui/game/gmeffects.h"

#include "engine/frame/frapi.h"

int32_t GmEffectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
