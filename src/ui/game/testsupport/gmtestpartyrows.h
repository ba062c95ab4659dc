// A recording party window for the commander panels' tests, as the panels
// meet its rows: the rows push and release their commander and
// pet buttons when a panel opens or closes, and a pet owner's row tells the
// number it shows.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The party window: a plain frame that records
// "Party commander pushed(agent)", "Party commander released(agent)",
// "Party pet pushed(pet)" and "Party pet released(pet)", and answers a pet
// panel's question for its number with the number given (0: no answer).
int32_t GmTestPartyProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void GmTestPartySetPetNumber(uint32_t number);
