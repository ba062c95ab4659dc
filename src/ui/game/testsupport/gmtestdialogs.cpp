/*
 * Stands in for the game's dialogs in tests: one frame procedure records creation, destruction and
 * a few chosen messages under the dialog's row and can refuse to close. Create parameters are kept
 * per frame and vetoes per row, so a veto can be set before its dialog exists.
 */
#include "ui/game/testsupport/gmtestdialogs.h"

#include <map>
#include <set>

#include "engine/frame/frapi.h"
#include "main/testsupport/nbrecord.h"
#include "ui/game/dialogs/gmdialog.h"

namespace {

std::map<FrameId, uintptr_t> s_params;
std::set<uint32_t> s_vetoes;

uint32_t RowOf(FrameId frame) {
    return uint32_t(FrameGetChildCode(frame)) - GM_DIALOG_CHILD_FIRST;
}

}  // namespace

int32_t GmTestDialogProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        s_params[frame] = *static_cast<const uintptr_t *>(msg);
        NbRecord("Dialog create(%u)", RowOf(frame));
        break;
    case FRAME_MSG_DESTROY:
        s_params.erase(frame);
        NbRecord("Dialog destroy(%u)", RowOf(frame));
        break;
    case FRAME_MSG_QUERY_CLOSE:
        if (s_vetoes.count(RowOf(frame)) && out)
            *static_cast<int32_t *>(out) = 1;
        break;
    case 70:
    case 71:
    case 72:
    case 73:
    case 75:
    case 0x10000042:
        NbRecord("Dialog msg(%u, 0x%x)", RowOf(frame), hdr->msgId);
        // The pet commander answers message 70 with its pet (its create
        // parameter).
        if (out && hdr->msgId == 70)
            *static_cast<uint32_t *>(out) = uint32_t(s_params[frame]);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Answers 0 for an unknown or destroyed frame, the same as for a parameter of 0.
uintptr_t GmTestDialogGetParam(FrameId frame) {
    const auto found = s_params.find(frame);
    return found == s_params.end() ? 0 : found->second;
}

void GmTestDialogSetVeto(uint32_t row, bool veto) {
    if (veto)
        s_vetoes.insert(row);
    else
        s_vetoes.erase(row);
}

// Parameters are left alone, since each entry goes when its frame is destroyed.
void GmTestDialogReset() {
    s_vetoes.clear();
}
