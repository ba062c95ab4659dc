// Stand-ins, recorded with NbRecord, of the calls the shell makes at the
// interface's start and end; the client's process tests read the records.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Platform layer: the application name of its own messages (recorded).
void OsSetAppName(const char *name, bool flag);

// Mission client: resets the game libraries when a game was joined.
void MsCliResetGame();
