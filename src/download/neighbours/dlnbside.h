// Stand-ins for the download module's archive side, its windows and the
// platform's single-instance check until they are built. Each records its
// call as one line ("DownloadArchiveOpen 1") and answers what the test set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"

// Archive side: a reference, opening the archive on the first with open set.
bool DownloadArchiveOpen(bool open);
void DownloadArchiveRelease();
// The archive the file client works on (the default archive here).
HArchive DownloadArchiveGetInterface();

// Windows: the update sequence (which shows the progress window), the modal
// error window and the progress window's end.
bool DownloadSplashRun(bool installMode, bool imageFlag, bool discFlag, uint32_t installerArg);
void DownloadShowError(const char *message);
bool DownloadNbProgressIsOpen();
void DownloadNbProgressDestroy();

// Platform: 0 when this is the only copy; 1 when another copy runs, with
// noWindow set when no window of it turned up.
uint32_t OsCheckSingleInstance(const char16_t *product, bool *noWindow);

struct DownloadNbAnswers {
    bool archiveOpen = true;
    bool splashRun = true;
    uint32_t otherCopy = 0;
    bool otherCopyNoWindow = false;
};
DownloadNbAnswers &DownloadNbGetAnswers();
std::vector<std::string> DownloadNbRecords();
void DownloadNbReset();
