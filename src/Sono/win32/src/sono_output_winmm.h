#pragma once
// "Sono WinMM Output" (type 7): the mixer thread writes into one ring that
// the sound device (ALSA here) plays round and round.

#include "Sono/src/sono_pluginfactory.h"

const OutputDescription *WinmmGetDescription();
