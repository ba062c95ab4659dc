// Stand-ins, recorded with NbRecord, of the item windows and services the
// game view's selection and item handling calls before they are built: the
// trade window and the agent view's interaction mark of a
// character and flags of a gadget.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The trade window: answers 71 (busy) and 72 (its partner) as set, records
// the rest of its messages of 70 and above.
int32_t GmNbTradeWindowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void GmNbTradeWindowSet(uint32_t partner, uint32_t busy);

bool GmNbAvCharHasInteractionMark(uint32_t agent);
void GmNbItemsSetInteractionMark(uint32_t agent, bool on);
// The agent view's flags of a gadget (0 unless set).
uint32_t GmNbAvGadgetGetFlags(uint32_t agent);
void GmNbItemsSetGadgetFlags(uint32_t agent, uint32_t flags);
// Clears every test setting above.
void GmNbItemsReset();
