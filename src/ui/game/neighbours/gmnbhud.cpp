#include "ui/game/neighbours/gmnbhud.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

int32_t GmNbMapThumbProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("MapThumb create(%u)", unsigned(*static_cast<const uintptr_t *>(msg)));
    return FrameDefProc(hdr, msg, out);
}

const void *GmNbCompositeCreateMonster(uint32_t modelFile, uint32_t partFile) {
    NbRecord("CompositeCreateMonster(%u, %u)", modelFile, partFile);
    return nullptr;
}

void GmNbAvApplyPrefs() {
    NbRecord("AvApplyPrefs");
}
void GmNbGuildPostStoredTexts() {
    NbRecord("GuildPostStoredTexts");
}
