// Stand-in, recorded with NbRecord, of a service the game view's world
// notifications reach that is not built yet: closing a UI tip by its id.
#pragma once
#include <cstdint>

void GmNbUiTipClose(uint32_t tip);
