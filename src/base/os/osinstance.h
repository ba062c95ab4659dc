// The guard that keeps a second copy of the game from starting. The running
// copy holds a lock file "MV-Mutex-Window-<title>" in the runtime folder
// ($XDG_RUNTIME_DIR, else /tmp) for its whole life; the kernel drops the lock
// when the process ends, however it ends.
#pragma once
#include <cstdint>

// 0 when this process may run (it now holds the guard until it exits), 1 when
// it must not. *timedOut is 1 when no decision came within the wait (60 s by
// default), else 0. A copy that finds the guard held looks for the running
// copy's window (see OsSetFindRunningWindowProc) and otherwise waits for the
// guard; with no window system the result for a live holder is 1 after the wait.
uint32_t OsSingleInstanceAcquire(const char *title, uint32_t *timedOut);

// The product's guard as the download start-up asks for it: 0 when this is
// the only copy; 1 when another copy runs, with *noWindow set when its window
// never turned up within the wait.
uint32_t OsCheckSingleInstance(const char16_t *product, bool *noWindow);

// Brings the running copy's window (title exactly `title`) to the front and
// returns true, or returns false when there is none. Installed by the window
// layer; none means no window is ever found.
using OsFindRunningWindowProc = bool (*)(const char *title);
void OsSetFindRunningWindowProc(OsFindRunningWindowProc proc);

// The wait: attempts x stepMs (240 x 250 ms unless changed).
void OsSingleInstanceSetWait(uint32_t attempts, uint32_t stepMs);
