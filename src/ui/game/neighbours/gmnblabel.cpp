/*
 * Shows a label by replacing what the parent holds at that code with an empty frame. Texts are
 * recorded as 1 or 0, where null and empty both count as 0.
 */
#include "ui/game/neighbours/gmnblabel.h"

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

namespace {

int32_t LabelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

FrameId GmNbLabelShow(FrameId parent, int32_t code, const char16_t *first, const char16_t *second, float seconds) {
    NbRecord("LabelShow(%d, %d, %d, %g)", code, first && *first ? 1 : 0, second && *second ? 1 : 0, double(seconds));
    // Loops because several children may share the code.
    while (const FrameId old = FrameGetChild(parent, code))
        FrameDestroy(old);
    return FrameCreate(parent, 0, code, LabelProc, 0, nullptr);
}
