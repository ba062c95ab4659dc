// The client's log relay until the interface shows the log: every line goes
// to "Kestrune.log" in the user-data folder as it arrives, and warnings and
// failures also to standard error.
#pragma once
#include "base/rtl/rtllog.h"

// Writes what the queue holds (null: nothing); opens the file at first use.
void MainLogDrain(HLogQueue queue);
// The last lines, then the file is closed (the exit sequence).
void MainLogClose(HLogQueue queue);
