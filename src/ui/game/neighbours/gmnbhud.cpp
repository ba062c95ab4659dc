#include "ui/game/neighbours/gmnbhud.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

int32_t GmNbMapThumbProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("MapThumb create(%u)", unsigned(*static_cast<const uintptr_t *>(msg)));
    return FrameDefProc(hdr, msg, out);
}


void GmNbGuildPostStoredTexts() {
    NbRecord("GuildPostStoredTexts");
}
