// The download module's start-up and shutdown, run while no event context is
// current: the client core's start-up calls them before its first context
// and after its last.
#pragma once
#include <cstdint>

// Before the main context: the self-patch step, the single-instance check,
// then the archive. False means the client must not go on.
bool DownloadStartup();
// At exit: closes the progress window, stops the file client, frees the
// requests and releases the archive.
void DownloadShutdown();

// The self-patch step: 0 when this process must end. Null restores the
// platform's.
using DownloadPatchStepProc = int (*)();
void DownloadTestSetPatchStep(DownloadPatchStepProc proc);
// The single-instance check (null: the platform's guard).
using DownloadInstanceCheckProc = uint32_t (*)(const char16_t *product, bool *noWindow);
void DownloadTestSetInstanceCheck(DownloadInstanceCheckProc proc);
