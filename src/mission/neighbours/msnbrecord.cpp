/*
 * Collects text lines in one shared list that callers append to, copy out and clear under a mutex.
 * Readers get copies, so a list already fetched does not change when more lines arrive.
 */
#include "mission/neighbours/msnbrecord.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex s_lock;
std::vector<std::string> s_records;
std::atomic<bool> s_recording{true};
}  // namespace

void MsnNbSetRecording(bool on) {
    s_recording = on;
}

void MsnNbRecord(const std::string &line) {
    // The flag is atomic, so calls made while recording is off return without taking the lock.
    if (!s_recording)
        return;
    std::lock_guard<std::mutex> lock(s_lock);
    // Once full, new lines are dropped and the oldest stay.
    if (s_records.size() < MSN_NB_RECORD_MAX_LINES)
        s_records.push_back(line);
}

std::vector<std::string> MsnNbRecords() {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_records;
}

std::vector<std::string> MsnNbRecords(const std::string &prefix) {
    std::lock_guard<std::mutex> lock(s_lock);
    std::vector<std::string> out;
    for (const std::string &line : s_records) {
        // A line shorter than the prefix compares unequal.
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    }
    return out;
}

void MsnNbReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.clear();
}

std::string MsnNbFormat(const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters plus the terminator.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return line;
}
