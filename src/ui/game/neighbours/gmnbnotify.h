// Stand-ins, recorded with NbRecord, of the services the game view's world
// notifications reach that are not built yet: closing a UI tip by its id
// and the agent view's options.
#pragma once
#include <cstdint>

void GmNbUiTipClose(uint32_t tip);
// Agent-view and targeting options of the options window (17, 57-59).
void GmNbAvSetOption(uint32_t option, uint32_t value);
