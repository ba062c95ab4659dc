#include "download/neighbours/dlnbside.h"

#include <mutex>

#include "download/dlchoose.h"

namespace {
std::mutex s_lock;
std::vector<std::string> s_records;
DownloadNbAnswers s_answers;
bool s_dlg;  // the update's progress window is open

void Record(const std::string &line) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.push_back(line);
}
}  // namespace

void DownloadRepairShow(uint32_t bar) { Record("repair " + std::to_string(bar)); }
void DownloadRepairClose() { Record("repair closed"); }
void DownloadDiscWindowOpen() { Record("disc window"); }
void DownloadDiscWindowClose() { Record("disc window closed"); }
void DownloadDiscWindowSetPercent(uint32_t percent) { Record("percent " + std::to_string(percent)); }
bool DownloadDiscWindowPump() { return true; }

bool DownloadAskDisc(uint32_t disc) {
    Record("insert disc " + std::to_string(disc));
    return s_answers.askDisc && s_answers.askDisc(disc);
}

bool DownloadSplashRun(bool installMode, bool imageFlag, bool discFlag, uint32_t installerArg) {
    Record("DownloadSplashRun " + std::to_string(installMode) + " " + std::to_string(imageFlag) + " " +
           std::to_string(discFlag) + " " + std::to_string(installerArg));
    s_dlg = true;
    return s_answers.splashRun;
}

void DownloadShowError(const char *message) { Record(std::string("DownloadShowError ") + message); }
bool DownloadNbProgressIsOpen() { return s_dlg; }

void DownloadNbProgressDestroy() {
    if (!s_dlg)
        return;
    Record("progress window destroyed");
    s_dlg = false;
}

void DownloadNbDialogOpen(const std::vector<DownloadCtlDef> &controls, const char16_t *path) {
    std::string line = "dialog " + std::to_string(controls.size()) + " ";
    for (const char16_t *p = path; p && *p; ++p)
        line += char(*p < 0x80 ? *p : '?');
    Record(line);
}

bool DownloadNbDialogWait(uint32_t *command) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_answers.dialogCommands.empty())
        return false;
    *command = s_answers.dialogCommands.front();
    s_answers.dialogCommands.erase(s_answers.dialogCommands.begin());
    return true;
}

void DownloadNbDialogClose() { Record("dialog closed"); }

uint32_t OsCheckSingleInstance(const char16_t *, bool *noWindow) {
    Record("OsCheckSingleInstance");
    *noWindow = s_answers.otherCopy && s_answers.otherCopyNoWindow;
    return s_answers.otherCopy;
}

DownloadNbAnswers &DownloadNbGetAnswers() { return s_answers; }

std::vector<std::string> DownloadNbRecords() {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_records;
}

void DownloadNbReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.clear();
    s_answers = DownloadNbAnswers{};
    s_dlg = false;
}
