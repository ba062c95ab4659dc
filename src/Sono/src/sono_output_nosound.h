#pragma once
// The output that needs no device and mixes only when the system updates;
// the mixed audio is thrown away.

#include "Sono/src/sono_pluginfactory.h"

const SonoOutputDescription *SonoOutputNoSoundNrtGetDescription();
