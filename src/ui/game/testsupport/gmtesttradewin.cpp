/*
 * Answers two questions from file-wide values, records other class messages with the frame's child
 * code, and leaves the rest to FrameDefProc. The values persist between tests until set again.
 */
#include "ui/game/testsupport/gmtesttradewin.h"

#include "engine/frame/frapi.h"
#include "main/testsupport/nbrecord.h"

namespace {

uint32_t s_tradePartner;
uint32_t s_tradeBusy;

}  // namespace

int32_t GmTestTradeWindowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 71 || hdr->msgId == 72) {
        if (out)
            *static_cast<uint32_t *>(out) = hdr->msgId == 71 ? s_tradeBusy : s_tradePartner;
        return 1;
    }
    // 71 and 72 have already returned, so they leave no record. A non-null msg must hold two
    // words, since both are read.
    if (hdr->msgId >= 70 && hdr->msgId < 0x10000000) {
        const auto *words = static_cast<const uint32_t *>(msg);
        NbRecord("Window %d msg %u(%u, %u)", FrameGetChildCode(hdr->frameId), hdr->msgId, words ? words[0] : 0,
                 words ? words[1] : 0);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

void GmTestTradeWindowSet(uint32_t partner, uint32_t busy) {
    s_tradePartner = partner;
    s_tradeBusy = busy;
}
