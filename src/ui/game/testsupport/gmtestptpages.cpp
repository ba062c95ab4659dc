/*
 * Two page procedures answer their own class messages first and leave the rest to Common, which
 * records creation and answers measuring before falling back to FrameDefProc. Their answers come
 * from file-wide values that the setters change, so both pages share one size. Those values
 * outlive a page, which is why GmTestPtReset exists.
 */
#include "ui/game/testsupport/gmtestptpages.h"

#include "engine/frame/frapi.h"
#include "main/testsupport/nbrecord.h"

namespace {

float s_w = 180, s_h = 120;
uint32_t s_listHeight = 60;
uint32_t s_placement = 2;
uint32_t s_changed;

int32_t Common(const char *name, const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        NbRecord("%s create(%u)", name, uint32_t(*static_cast<const uintptr_t *>(msg)));
        break;
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        measure->size[0] = s_w;
        measure->size[1] = s_h;
        // Returning here keeps FrameDefProc from handling the measure message after the size is
        // filled in.
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void Answer(void *out, uint32_t value) {
    if (out)
        *static_cast<uint32_t *>(out) = value;
}

}  // namespace

int32_t GmTestPtRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 71) {
        Answer(out, s_changed);
        // The flag is spent by the first question, even one with a null out: after setting 1, the
        // first 71 answers 1 and the next 0.
        s_changed = 0;
        return 0;
    }
    return Common("PtRoster", hdr, msg, out);
}

int32_t GmTestPtFormationProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case 70:
        Answer(out, s_placement);
        return 0;
    case 71:
        Answer(out, s_listHeight);
        return 0;
    case 72: {
        const auto *choice = static_cast<const uint32_t *>(msg);
        // A message without data is recorded as start(0, 0), the same as a real pair of zeros.
        NbRecord("PtFormation start(%u, %u)", choice ? choice[0] : 0, choice ? choice[1] : 0);
        return 0;
    }
    case 73:
        NbRecord("PtFormation hold(%d)", FrameMsgValue(msg));
        return 0;
    default:
        break;
    }
    return Common("PtFormation", hdr, msg, out);
}

void GmTestPtSetPreferred(float w, float h) {
    s_w = w;
    s_h = h;
}
void GmTestPtSetListHeight(uint32_t h) {
    s_listHeight = h;
}
void GmTestPtSetPlacement(uint32_t placement) {
    s_placement = placement;
}
void GmTestPtSetChanged(uint32_t changed) {
    s_changed = changed;
}
// These values repeat the initialisers above, so change both together, or tests would start
// differently before and after a reset.
void GmTestPtReset() {
    s_w = 180;
    s_h = 120;
    s_listHeight = 60;
    s_placement = 2;
    s_changed = 0;
}
