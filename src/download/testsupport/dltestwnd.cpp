/*
 * Replaces the download windows with a table of functions that write a line for most requests and
 * answer from s_answers. DownloadTestWindowsRecord resets the answers and installs the table; the
 * caller then edits the answers through the returned reference. A flag stands for the progress
 * window: the splash run sets it and the destroy call clears it.
 */
#include "download/testsupport/dltestwnd.h"

#include <string>

#include "download/dlwnd.h"
#include "download/testsupport/dltestrecord.h"

namespace {

DownloadTestWindowAnswers s_answers;
bool s_progressOpen;

void Record(const std::string &line) { DownloadNbRecord(line); }

// Entries bind to the members of DownloadWindowProcs by position, so their order must follow that
// struct.
const DownloadWindowProcs s_recording = {
    [](uint32_t bar) { Record("repair " + std::to_string(bar)); },
    [] { Record("repair closed"); },
    [] { Record("disc window"); },
    [] { Record("disc window closed"); },
    [](uint32_t percent) { Record("percent " + std::to_string(percent)); },
    [] { return true; },
    [](uint32_t disc) {
        Record("insert disc " + std::to_string(disc));
        return s_answers.askDisc && s_answers.askDisc(disc);
    },
    [](const char *message) { Record(std::string("DownloadShowError ") + message); },
    [](bool installMode, bool imageFlag, bool discFlag, uint32_t installerArg) {
        Record("DownloadSplashRun " + std::to_string(installMode) + " " + std::to_string(imageFlag) + " " +
               std::to_string(discFlag) + " " + std::to_string(installerArg));
        s_progressOpen = true;
        return s_answers.splashRun;
    },
    [] {
        // Records a line just when a window was open, so repeated destroy calls add nothing.
        if (s_progressOpen)
            Record("progress window destroyed");
        s_progressOpen = false;
    },
    [] { return s_progressOpen; },
};

}  // namespace

DownloadTestWindowAnswers &DownloadTestWindowsRecord() {
    s_answers = DownloadTestWindowAnswers{};
    s_progressOpen = false;
    DownloadTestSetWindows(&s_recording);
    return s_answers;
}

void DownloadTestWindowsOff() {
    DownloadTestSetWindows(nullptr);
    s_progressOpen = false;
}

bool DownloadTestProgressOpen() { return s_progressOpen; }
