// The cipher book.
#include "ui/game/book/bookcipher.h"

#include "engine/frame/frapi.h"

int32_t BkCipherBookProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
