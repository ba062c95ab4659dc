// The download module's own windows, shown before the game's interface
// exists: the update's progress window and the first run's install window
// driven by the update sequence, the modal error window, the repair window,
// and the disc install window with its insert-disc prompt. Without a display
// no window appears and each call takes its quiet path.
#pragma once
#include <cstdint>
#include <string>

#include "download/dldlg.h"
#include "download/dlsplash.h"
#include "net/filecli/fcapi.h"

// The update sequence: checks the program's version, fetches and starts a
// new program, installs from discs, then fetches the base data. True when
// the client may go on.
bool DownloadSplashRun(bool installMode, bool imageFlag, bool discFlag, uint32_t installerArg);
// The update's progress window, open from the sequence until closed.
bool DownloadProgressIsOpen();
// Why the last update sequence returned false ("" when it did not).
const char *DownloadGetFailure();
void DownloadProgressDestroy();
// Modal: the message with an OK button, until it is dismissed (or the
// dialogs are cancelled); the message goes to standard error first, on one line.
void DownloadShowError(const char *message);
// "Title\n\nReason" as one line: "Title: Reason".
std::string DownloadErrorLine(const char *message);

// The repair window (bar 0..4096), shown while the archive repairs itself.
void DownloadRepairShow(uint32_t bar);
void DownloadRepairClose();
// The disc install window: its percent bar, one pump pass (false once its
// window was closed) and the insert-disc prompt (false when closed).
void DownloadDiscWindowOpen();
void DownloadDiscWindowClose();
void DownloadDiscWindowSetPercent(uint32_t percent);
bool DownloadDiscWindowPump();
bool DownloadAskDisc(uint32_t disc);

// Layout tables, for drawing and for tests.
enum : uint32_t {
    DOWNLOAD_LAYOUT_CONNECTING,
    DOWNLOAD_LAYOUT_SHINE,  // added to the connecting screen once connected
    DOWNLOAD_LAYOUT_FOLDER,
    DOWNLOAD_LAYOUT_DOWNLOADING,
    DOWNLOAD_LAYOUT_CANNOT_CONNECT,
    DOWNLOAD_LAYOUT_CANNOT_INSTALL,
    DOWNLOAD_LAYOUT_PROGRESS,
    DOWNLOAD_LAYOUT_FAILURE_PANEL,
    DOWNLOAD_LAYOUT_REPAIR,
    DOWNLOAD_LAYOUT_DISC,
    DOWNLOAD_LAYOUT_DISC_PROMPT,
    DOWNLOAD_LAYOUT_ERROR,
    DOWNLOAD_LAYOUT_COUNT,
};
const DownloadCtlDef *DownloadLayoutGet(uint32_t layout, size_t *count);

// The file client as the update sequence uses it; tests substitute theirs.
struct DownloadSplashFileClient {
    bool (*pump)();
    uint32_t (*programState)(uint32_t *fileId);
    uint32_t (*progress)(FcProgress *progress);
    uint32_t (*requestProgram)();
    uint32_t (*requestFiles)(const uint32_t *ids, uint32_t count, uint32_t flags);
    uint32_t (*taskState)(uint32_t taskId);
};
// The platform steps of the sequence; tests substitute theirs.
struct DownloadSplashPlatform {
    bool (*checkAdmin)();
    void (*defaultFolder)(unsigned chars, char16_t *folder);
    bool (*installPathKnown)();
    bool (*prepareFolder)(unsigned chars, char16_t *folder);
    bool (*chooseFolder)(unsigned chars, char16_t *folder);
    // Creates the file for writing and closes it; 0 or the errno.
    int (*probeWrite)(const char16_t *path);
    uint32_t (*nowMs)();
};
// Null restores the real ones.
void DownloadTestSetSplashFileClient(const DownloadSplashFileClient *client);
void DownloadTestSetSplashPlatform(const DownloadSplashPlatform *platform);
// The windows other parts of the module open, replaceable as a whole by
// tests that only look at what was asked for (null: the real windows).
struct DownloadWindowProcs {
    void (*repairShow)(uint32_t bar);
    void (*repairClose)();
    void (*discOpen)();
    void (*discClose)();
    void (*discPercent)(uint32_t percent);
    bool (*discPump)();
    bool (*askDisc)(uint32_t disc);
    void (*showError)(const char *message);
    bool (*splashRun)(bool installMode, bool imageFlag, bool discFlag, uint32_t installerArg);
    void (*progressDestroy)();
    bool (*progressIsOpen)();
};
void DownloadTestSetWindows(const DownloadWindowProcs *procs);
// The open progress or install window, for tests that drive it.
CDownloadDlg *DownloadTestGetProgressDlg();
