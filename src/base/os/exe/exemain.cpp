#include "base/os/exe/exemain.h"

#include "base/os/exe/exeapi.h"

int ExeProcessMain(ExeClientProc startup, ExeClientProc exitSequence) {
    // The system timer already runs at millisecond resolution here, so there
    // is no period to raise before the run or to restore after it.
    if (startup)
        startup();
    ExeWaitForShutdown();
    if (exitSequence)
        exitSequence();
    return 0;
}
