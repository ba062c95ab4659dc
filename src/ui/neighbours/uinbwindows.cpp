/*
 * Holds one process-wide answer to the window query; a frame of UiNbWindowQueryProc registers for
 * the query at creation and copies the answer out when asked.
 */
#include "ui/neighbours/uinbwindows.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

namespace {
GmWindowQuery s_answer;
bool s_hasAnswer;
}  // namespace

void UiNbSetWindowQuery(const GmWindowQuery *answer) {
    s_hasAnswer = answer != nullptr;
    s_answer = answer ? *answer : GmWindowQuery{};
}

int32_t UiNbWindowQueryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameRegisterMsg(hdr->frameId, UI_MSG_WINDOW_QUERY);
        break;
    case UI_MSG_WINDOW_QUERY:
        NbRecord("GmWindowQuery");
        // Without an answer the asker's record stays untouched, but the query still returns 0.
        if (s_hasAnswer && out)
            *static_cast<GmWindowQuery *>(out) = s_answer;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
