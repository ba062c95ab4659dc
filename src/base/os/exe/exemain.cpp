#include "base/os/exe/exemain.h"

#include "base/os/exe/exeapi.h"

#include <atomic>

static std::atomic<int> s_exitCode{0};

void ExeSetExitCode(int code) { s_exitCode = code; }
int ExeGetExitCode() { return s_exitCode; }

int ExeProcessMain(ExeClientProc startup, ExeClientProc exitSequence) {
    // The system timer already runs at millisecond resolution here, so there
    // is no period to raise before the run or to restore after it.
    if (startup)
        startup();
    ExeWaitForShutdown();
    if (exitSequence)
        exitSequence();
    return s_exitCode;
}
