// Stand-in for the platform's single-instance check until it is built. It
// records its call as one line ("OsCheckSingleInstance") and answers what the
// test set; tests that replace the download windows record into the same list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Platform: 0 when this is the only copy; 1 when another copy runs, with
// noWindow set when no window of it turned up.
uint32_t OsCheckSingleInstance(const char16_t *product, bool *noWindow);

struct DownloadNbAnswers {
    uint32_t otherCopy = 0;
    bool otherCopyNoWindow = false;
};
DownloadNbAnswers &DownloadNbGetAnswers();
void DownloadNbRecord(const std::string &line);
std::vector<std::string> DownloadNbRecords();
void DownloadNbReset();
