#pragma once
// "Sono WinMM Output" (type 7): the mixer thread writes into one ring that
// the sound device (ALSA here) plays round and round.

#include <cstdint>

#include "Sono/src/sono_pluginfactory.h"

// Frames of one 5 ms recording block at rate (100 of them make the ring).
uint32_t WinmmRecordBlockFrames(uint32_t rate);

const OutputDescription *WinmmGetDescription();

// Where the device plays in the ring: frames handed over less those still
// queued, in 64 bits, wrapped to the ring so that the cursor stays
// continuous however long the output runs.
uint32_t WinmmPlayCursorOf(uint64_t written, int64_t queued, uint32_t ringFrames);
