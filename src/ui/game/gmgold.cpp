/*
 * Works out how much carried gold still fits into storage, and gives the gold icon a procedure
 * with default behaviour.
 */
#include "ui/game/gmgold.h"

#include <algorithm>

#include "engine/frame/frapi.h"
#include "item/cli/itclibag.h"

uint32_t GmGoldGetDepositMax() {
    const uint32_t stored = ItemCliGetGoldStorage();
    // Without this return, a stored amount above the maximum would wrap the unsigned subtraction
    // below to a huge number.
    if (stored >= GM_GOLD_STORED_MAX)
        return 0;
    return std::min(ItemCliGetGold(), GM_GOLD_STORED_MAX - stored);
}

int32_t GmGoldIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}
