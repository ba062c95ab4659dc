#include "ui/game/neighbours/gmnbitems.h"

#include <map>
#include <set>

#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

namespace {

std::set<uint32_t> s_marked;
std::map<uint32_t, uint32_t> s_gadgetFlags;
uint32_t s_tradePartner;
uint32_t s_tradeBusy;

// Records the messages a stand-in window gets from the view.
int32_t RecordingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= 70 && hdr->msgId < 0x10000000) {
        const auto *words = static_cast<const uint32_t *>(msg);
        NbRecord("Window %d msg %u(%u, %u)", FrameGetChildCode(hdr->frameId), hdr->msgId, words ? words[0] : 0,
                 words ? words[1] : 0);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

int32_t GmNbTradeWindowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == 71 || hdr->msgId == 72) {
        if (out)
            *static_cast<uint32_t *>(out) = hdr->msgId == 71 ? s_tradeBusy : s_tradePartner;
        return 1;
    }
    return RecordingProc(hdr, msg, out);
}

void GmNbTradeWindowSet(uint32_t partner, uint32_t busy) {
    s_tradePartner = partner;
    s_tradeBusy = busy;
}

bool GmNbAvCharHasInteractionMark(uint32_t agent) {
    return s_marked.count(agent) != 0;
}

void GmNbItemsSetInteractionMark(uint32_t agent, bool on) {
    if (on)
        s_marked.insert(agent);
    else
        s_marked.erase(agent);
}

uint32_t GmNbAvGadgetGetFlags(uint32_t agent) {
    const auto found = s_gadgetFlags.find(agent);
    return found == s_gadgetFlags.end() ? 0 : found->second;
}

void GmNbItemsSetGadgetFlags(uint32_t agent, uint32_t flags) {
    s_gadgetFlags[agent] = flags;
}

void GmNbItemsReset() {
    s_marked.clear();
    s_gadgetFlags.clear();
    s_tradePartner = 0;
    s_tradeBusy = 0;
}
