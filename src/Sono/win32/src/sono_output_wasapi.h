#pragma once
// "Sono WASAPI Output" (type 9), the automatic choice: the timer feed writes
// each mixer block into the device queue of a sound device (ALSA here).

#include "Sono/src/sono_pluginfactory.h"

const OutputDescription *WasapiGetDescription();
