#include "ui/neighbours/uinbscreens.h"

#include <cstring>

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"
#include "ui/uidefs.h"

namespace {
uint32_t s_pregameState = UI_STATE_PREGAME_LOGIN;
}  // namespace

int32_t UiPregameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        NbRecord("UiPregame create");
        break;
    case PREGAME_MSG_GET_STATE:
        if (out)
            *static_cast<uint32_t *>(out) = s_pregameState;
        return 1;
    case PREGAME_MSG_BACK_FROM_CREATE:
    case PREGAME_MSG_CREATE_OPENS:
    case PREGAME_MSG_AUTO_LOGIN:
    case PREGAME_MSG_LOGIN_DONE:
    case PREGAME_MSG_STORE_CLOSED:
        NbRecord("UiPregame msg %u", hdr->msgId);
        return 0;
    case PREGAME_MSG_SHOW_PAGE:
        NbRecord("UiPregame msg 83(%u)", msg ? *static_cast<const uint32_t *>(msg) : 0u);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void UiNbSetPregameState(uint32_t state) {
    s_pregameState = state;
}

int32_t CharCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("CharCreate create");
    return FrameDefProc(hdr, msg, out);
}

bool CharSummaryRead(uint32_t bytes, const uint8_t *data, CharSummaryInfo *info) {
    memset(info, 0, sizeof(*info));
    // Until the summary lands: {u32 last map, 16-byte guild-hall key}.
    if (!data || bytes < 20)
        return false;
    memcpy(&info->lastMap, data, 4);
    memcpy(info->guildHallKey, data + 4, 16);
    return true;
}

bool CharSummaryUpdateAndWrite(uint32_t storeLocation, uint32_t mission, uint32_t locationCode,
                               const uint8_t[16], uint32_t *bytes, uint8_t[64]) {
    NbRecord("CharSummaryUpdate(%u, %u, %u)", storeLocation, mission, locationCode);
    *bytes = 0;
    return false;
}

int32_t DlgOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        NbRecord("DlgOptions create");
    return FrameDefProc(hdr, msg, out);
}
