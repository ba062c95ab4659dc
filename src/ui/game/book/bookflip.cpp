#include "ui/game/book/bookflip.h"

#include "engine/frame/frapi.h"

int32_t BkBookProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
