// Stand-in for the frame service the controls use that the frame system
// does not offer yet: system cursors. It records what it was told; it goes
// once the cursor module lands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frmsg.h"

void CtlNbSetSysCursor(FrameId frameId, int32_t cursor);

std::vector<std::string> CtlNbRecords();
void CtlNbReset();
