// Temporary definitions until the owners' files land.
#include "engine/frame/frapi.h"
#include "ui/uidefs.h"

uint32_t UiGetState() {
    // Stays UI_STATE_NONE when no frame answers the broadcast.
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMsg(UI_MSG_GET_UI_STATE, nullptr, &state);
    return state;
}

int32_t UiGameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

void UiLanguageHoldAlternate() {}
void UiLanguageReleaseAlternate() {}
void UiDownloadStatusEnable(int32_t) {}

UiContext *UiContextGet() {
    // One context, built on the first call; every caller gets the same object and may change it.
    static UiContext s_context;
    return &s_context;
}
