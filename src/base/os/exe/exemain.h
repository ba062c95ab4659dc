// The process main: runs the client's start-up, blocks until the executive is
// told to shut down, then runs the client's exit sequence.
#pragma once

using ExeClientProc = void (*)();
// Returns the process exit code, 0.
int ExeProcessMain(ExeClientProc startup, ExeClientProc exitSequence);
