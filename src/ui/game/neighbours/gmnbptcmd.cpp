/*
 * One selection is shared by all roster frames and copied out to whoever asks. It starts zeroed
 * and stays until a test sets another.
 */
#include "ui/game/neighbours/gmnbptcmd.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"
#include "ui/game/party/ptwindow.h"

namespace {

PtSelection s_selection{};

}  // namespace

int32_t GmNbPtRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Creation is recorded and still passed on to FrameDefProc; a null message counts as party
        // 0.
        NbRecord("PtRoster create(styles 0x%x, party %u)", hdr->styles,
                 msg ? unsigned(*static_cast<const uintptr_t *>(msg)) : 0u);
        break;
    case PT_ROSTER_MSG_SELECTION:
        if (out)
            *static_cast<PtSelection *>(out) = s_selection;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void GmNbPtRosterSetSelection(const PtSelection &selection) {
    s_selection = selection;
}
