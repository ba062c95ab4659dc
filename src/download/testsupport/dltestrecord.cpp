/*
 * Guards one list of lines with a mutex; readers get a copy, so later records or a reset leave it
 * unchanged.
 */
#include "download/testsupport/dltestrecord.h"

#include <mutex>

namespace {
std::mutex s_lock;
std::vector<std::string> s_records;
}  // namespace

void DownloadNbRecord(const std::string &line) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.push_back(line);
}

std::vector<std::string> DownloadNbRecords() {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_records;
}

void DownloadNbReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.clear();
}
