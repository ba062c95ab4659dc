// A trade window for the selection's tests: answers 71 (busy) and 72 (its
// partner) as set, records the rest of its messages of 70 and above
// ("Window <code> msg <id>(<w0>, <w1>)").
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t GmTestTradeWindowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void GmTestTradeWindowSet(uint32_t partner, uint32_t busy);
