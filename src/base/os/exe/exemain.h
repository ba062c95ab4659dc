// The process main: runs the client's start-up, blocks until the executive is
// told to shut down, then runs the client's exit sequence.
#pragma once

using ExeClientProc = void (*)();
// Returns the process exit code: 0, or what ExeSetExitCode last set.
int ExeProcessMain(ExeClientProc startup, ExeClientProc exitSequence);
// A start-up that fails sets a non-zero code before it quits.
void ExeSetExitCode(int code);
int ExeGetExitCode();
