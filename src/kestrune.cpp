#include "base/os/exe/exeapi.h"
#include "base/os/exe/exemain.h"

#include <csignal>
#include <thread>

namespace {
sigset_t s_stopSignals;

// The client so far: start the executive and run until SIGINT or SIGTERM
// asks for shutdown. The signals are taken by sigwait on a thread of their
// own, so shutdown is requested from ordinary code, not a signal handler.
void Startup() {
    ExeInitialize();
    std::thread([] {
        int signal = 0;
        sigwait(&s_stopSignals, &signal);
        ExeRequestShutdown();
    }).detach();
}
}  // namespace

int main() {
    // Blocked before any thread starts, so every thread inherits the mask.
    sigemptyset(&s_stopSignals);
    sigaddset(&s_stopSignals, SIGINT);
    sigaddset(&s_stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &s_stopSignals, nullptr);
    return ExeProcessMain(Startup, nullptr);
}
