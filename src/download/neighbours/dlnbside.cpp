/*
 * Keeps one list of recorded lines and one set of answers. The instance check logs its call, then
 * replies from the answers; a reset clears the list and puts the answers back to their defaults.
 */
#include "download/neighbours/dlnbside.h"

#include <mutex>

namespace {
std::mutex s_lock;
std::vector<std::string> s_records;
DownloadNbAnswers s_answers;
}  // namespace

void DownloadNbRecord(const std::string &line) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.push_back(line);
}

uint32_t OsCheckSingleInstance(const char16_t *, bool *noWindow) {
    DownloadNbRecord("OsCheckSingleInstance");
    *noWindow = s_answers.otherCopy && s_answers.otherCopyNoWindow;
    return s_answers.otherCopy;
}

DownloadNbAnswers &DownloadNbGetAnswers() { return s_answers; }

// Returns a copy made under the lock, so later records cannot disturb it.
std::vector<std::string> DownloadNbRecords() {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_records;
}

void DownloadNbReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.clear();
    s_answers = DownloadNbAnswers{};
}
