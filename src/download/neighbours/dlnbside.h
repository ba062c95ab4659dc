// Stand-ins for the download module's archive side, its windows and the
// platform's single-instance check until they are built. Each records its
// call as one line ("DownloadArchiveOpen 1") and answers what the test set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>


// The repair window (bar 0..4096) and the disc install window with its
// percent bar, its pump pass (false once no window is left) and the
// insert-disc prompt (false when closed).
void DownloadRepairShow(uint32_t bar);
void DownloadRepairClose();
void DownloadDiscWindowOpen();
void DownloadDiscWindowClose();
void DownloadDiscWindowSetPercent(uint32_t percent);
bool DownloadDiscWindowPump();
bool DownloadAskDisc(uint32_t disc);

// Windows: the update sequence (which shows the progress window), the modal
// error window and the progress window's end.
bool DownloadSplashRun(bool installMode, bool imageFlag, bool discFlag, uint32_t installerArg);
void DownloadShowError(const char *message);
bool DownloadNbProgressIsOpen();
void DownloadNbProgressDestroy();

// A modal dialog window of the download set: opened with its controls (after
// pattern and background) and the installed path, then waited on for one
// command at a time (false once the window was closed).
struct DownloadCtlDef;
void DownloadNbDialogOpen(const std::vector<DownloadCtlDef> &controls, const char16_t *path);
bool DownloadNbDialogWait(uint32_t *command);
void DownloadNbDialogClose();

// Platform: 0 when this is the only copy; 1 when another copy runs, with
// noWindow set when no window of it turned up.
uint32_t OsCheckSingleInstance(const char16_t *product, bool *noWindow);

struct DownloadNbAnswers {
    bool (*askDisc)(uint32_t disc) = nullptr;  // null: the prompt is closed
    bool splashRun = true;
    uint32_t otherCopy = 0;
    bool otherCopyNoWindow = false;
    std::vector<uint32_t> dialogCommands;  // sent in turn, then the window closes
};
DownloadNbAnswers &DownloadNbGetAnswers();
std::vector<std::string> DownloadNbRecords();
void DownloadNbReset();
