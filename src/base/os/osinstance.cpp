#include "base/os/osinstance.h"

#include "base/os/osshell.h"

#include "base/rtl/rtllog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<OsFindRunningWindowProc> s_findWindow{nullptr};
std::atomic<uint32_t> s_attempts{240};
std::atomic<uint32_t> s_stepMs{250};

bool TryLock(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Waits up to ms for the lock; true once this process holds it.
bool WaitLock(int fd, uint32_t ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (TryLock(fd))
            return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(5)));
    }
}
}  // namespace

void OsSetFindRunningWindowProc(OsFindRunningWindowProc proc) {
    s_findWindow = proc;
}

void OsSingleInstanceSetWait(uint32_t attempts, uint32_t stepMs) {
    s_attempts = attempts;
    s_stepMs = stepMs;
}

uint32_t OsSingleInstanceAcquire(const char *title, uint32_t *timedOut) {
    *timedOut = 0;
    if (!title)
        title = "";
    const char *dir = getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir)
        dir = "/tmp";
    // The title is at most 255 characters; a slash would name a folder.
    char name[256];
    snprintf(name, sizeof(name), "MV-Mutex-Window-%s", title);
    for (char *c = name; *c; ++c)
        if (*c == '/')
            *c = '_';
    char path[4096];
    snprintf(path, sizeof(path), "%s/%s", dir, name);

    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        LogMsgA(2, "CreateMutexA() failed with GetLastError() %x", unsigned(errno));
        fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            LogMsgA(2, "OpenMutexA() failed with GetLastError() %x", unsigned(errno));
    }
    if (fd < 0) {
        *timedOut = 1;
        return 1;
    }
    // The lock is kept, and the descriptor never closed, for the life of the process.
    if (TryLock(fd))
        return 0;

    uint32_t attempts = s_attempts.load();
    for (uint32_t i = 0; i < attempts; ++i) {
        OsFindRunningWindowProc find = s_findWindow.load();
        if (find && find(title)) {
            close(fd);
            return 1;
        }
        // The holder ended without handing the guard on: it is ours now.
        if (WaitLock(fd, s_stepMs.load()))
            return 0;
    }
    close(fd);
    *timedOut = 1;
    return 1;
}

uint32_t OsCheckSingleInstance(const char16_t *product, bool *noWindow) {
    uint32_t timedOut = 0;
    const uint32_t result = OsSingleInstanceAcquire(OsShellToUtf8(product ? product : u"").c_str(), &timedOut);
    *noWindow = result && timedOut;
    return result;
}
