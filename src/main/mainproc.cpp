#include "main/mainproc.h"

#include <atomic>
#include <csignal>
#include <thread>

#include "base/os/exe/exemain.h"
#include "base/os/osdialog.h"
#include "engine/event/evtapi.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdev.h"
#include "main/maincli.h"

namespace {
sigset_t s_stopSignals;
std::thread s_signalThread;
std::atomic<bool> s_ending;

// SIGINT and SIGTERM quit the client the same way its own quit does: every
// context takes its exit event, and the last one's end shuts the executive
// down. The signals are taken by sigwait on a thread of their own, so the
// quit runs in ordinary code, not a signal handler.
void Startup() {
    ClientConnectExecutive();
    s_signalThread = std::thread([] {
        int signal = 0;
        sigwait(&s_stopSignals, &signal);
        if (s_ending)
            return;  // woken to end with the process
        OsDialogCancelAll();  // a modal dialog on the main thread ends too
        EventQuit();
    });
    ClientStartup();
}
}  // namespace

int ClientProcessMain() {
    // Blocked before any thread starts, so every thread inherits the mask.
    sigemptyset(&s_stopSignals);
    sigaddset(&s_stopSignals, SIGINT);
    sigaddset(&s_stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &s_stopSignals, nullptr);
    // The graphics device's driver is the Direct3D 9 layer on OpenGL.
    GrDeviceSetDriverProc(DdiProc);
    const int code = ExeProcessMain(Startup, ClientExitSequence);
    // The signal thread ends before the process's statics go: it may have
    // woken the scheduler, whose state the exit handlers destroy.
    if (s_signalThread.joinable()) {
        s_ending = true;
        pthread_kill(s_signalThread.native_handle(), SIGTERM);
        s_signalThread.join();
    }
    return code;
}
