// Download requests: libraries and screens hand the file ids they need to this
// module, which passes them to the file client by priority, batches them
// while a batch mode is set, holds cancelable ones back during cut-scenes,
// runs callbacks once everything has arrived and measures progress for the
// loading screen and the download windows. One state for the process.
#pragma once
#include <cstdint>

#include "net/filecli/fcapi.h"

inline constexpr uint32_t DOWNLOAD_FLAG_CANCELABLE = 0x1;
inline constexpr uint32_t DOWNLOAD_FLAG_TRACK_START = 0x2;
inline constexpr uint32_t DOWNLOAD_FLAG_NO_DEPS = 0x4;
inline constexpr uint32_t DOWNLOAD_FLAG_LOW_PRIORITY = 0x8;
inline constexpr uint32_t DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10;
inline constexpr uint32_t DOWNLOAD_FLAG_ALL = 0x20;
inline constexpr uint32_t DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000;

// Phases of DownloadGetStatus.
enum : uint32_t {
    DOWNLOAD_PHASE_CONNECTING = 0,
    DOWNLOAD_PHASE_DOWNLOADING = 2,
    DOWNLOAD_PHASE_DECOMPRESSING = 3,
    DOWNLOAD_PHASE_DONE = 4,
    DOWNLOAD_PHASE_FAILED = 5,
};

inline constexpr uint32_t DOWNLOAD_PROGRESS_DONE = 4096;

using DownloadProc = void (*)();

struct DownloadStatus {
    uint32_t changeCode;  // windows redraw only when it changes
    uint32_t percent;
    uint32_t phase;
    uint32_t bytes;
    uint32_t speed;       // bytes a second
    int32_t filesLeft;    // -1 while unknown
};

// On the main context's creation: starts the file client on the archive
// and runs the update sequence; false means the client must not continue.
// installMode: not run from an established installation; discFlag: update
// or repair asked for; installerArg is 0.
bool DownloadRun(bool installMode, bool imageFlag, bool discFlag, uint32_t installerArg, bool fqdnFlag);
// Destroys the update's progress window if one is open.
void DownloadCloseProgress();
// Stops the file client and frees the requests (DownloadShutdown's part
// that the start-up stand-ins do not own).
void DownloadRequestsShutdown();
bool DownloadPump();

void DownloadRequestFiles(uint32_t count, const uint32_t *fileIds, uint32_t flags);
void DownloadFlushBatch();
void DownloadCancelAll();

void DownloadSetEnabled(bool enabled);
bool DownloadIsEnabled();
bool DownloadIsBusy();
// 0..4; any nonzero mode batches requests.
void DownloadSetMode(uint32_t mode);
// While paused (cut-scenes) cancelable requests are held back.
void DownloadSetPaused(bool paused);

// Runs proc now when nothing is outstanding, else once everything requested
// has completed (completed) or been downloaded (!completed).
void DownloadCallWhenDone(DownloadProc proc, bool completed);
void DownloadCancelCallback(DownloadProc proc);

void DownloadRequestExtraManifests();
void DownloadRequestManifest1();

void DownloadTrackBegin(bool hold, bool loadingScreen);
void DownloadTrackEnd();
bool DownloadIsLoadingScreenActive();
void DownloadGetProgressBytes(uint32_t *bytes);
// progress (0..4096) is optional.
void DownloadGetStatus(DownloadStatus *status, uint32_t *progress = nullptr);

// The file client as this module uses it; tests substitute their own.
struct DownloadFileClient {
    uint32_t (*request)(const uint32_t *ids, uint32_t count, uint32_t flags);
    void (*cancel)(uint32_t taskId);
    uint32_t (*state)(uint32_t taskId);
    uint32_t (*progress)(FcProgress *progress);
    void (*setMode)(uint32_t mode);
    bool (*pump)();
    void (*stop)();
    void (*setAutoCommit)(bool autoCommit);
    uint32_t (*nowMs)();
    void (*start)(HArchive archive, uint32_t nameFlags);
};
// Null restores the real file client. Also resets the module's state.
void DownloadTestSetFileClient(const DownloadFileClient *client);
