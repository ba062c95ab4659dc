#include "engine/frame/frapi.h"
#include "ui/uidefs.h"

namespace {
int32_t TempBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return hdr->msgId == FRAME_MSG_GET_BASE_CLASS ? 0 : FrameDefProc(hdr, msg, out);
}
}  // namespace

const ClientOptions *UiGetClientOptions() {
    return nullptr;
}

uint32_t UiLanguageGet(uint32_t) {
    return 0;
}

uint32_t UiLanguageGetEffective(uint32_t) {
    return 0;
}

int32_t UiLanguageIsAllowed(uint32_t, uint32_t, uint32_t *reason) {
    if (reason)
        *reason = 0;
    return 1;
}

void UiLanguageApplyAllowed() {}

void UiContextReset(const uint8_t[16]) {}

void DistrictCountsPurge() {}

FrameId UiMsgBoxCreate(FrameId parent, int32_t childCode, const char16_t *, int32_t, int32_t) {
    return FrameCreate(parent, 0, childCode, TempBoxProc, 0, nullptr);
}

FrameId UiMsgBoxCreateForError(FrameId parent, int32_t childCode, uint32_t, const void *) {
    return FrameCreate(parent, 0, childCode, TempBoxProc, 0, nullptr);
}

void UiDownloadStatusEnable(int32_t) {}

void UiLanguageHoldAlternate() {}
void UiLanguageReleaseAlternate() {}

UiContext *UiContextGet() {
    static UiContext s_context;
    return &s_context;
}
