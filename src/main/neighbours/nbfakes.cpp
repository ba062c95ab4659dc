/*
 * Keeps a shared in-memory record of calls as counted runs of lines. NbRecord formats and appends,
 * NbRecords turns the runs into text, and NbRecordsDump writes that text out. One mutex guards the
 * list; the atomic flag lets a disabled call return before formatting or locking.
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/rtl/rtlstr.h"
#include "main/neighbours/nbrecord.h"

namespace {
std::mutex s_lock;
// Runs of one line: a call made every tick is kept once with its count, so
// the record stays small however long the client runs.
struct Run {
    std::string line;
    uint32_t count;
};
std::vector<Run> s_records;
std::atomic<bool> s_enabled{true};

}  // namespace

// ------------------------------------------------------------------ records

void NbRecordSetEnabled(bool on) {
    s_enabled = on;
}

void NbRecord(const char *format, ...) {
    if (!s_enabled)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    StrVPrintfA(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(s_lock);
    // Only the last run is compared, so A, A, B, A gives "A x2", "B", "A". With the list full, a
    // repeat of the last line still counts.
    if (!s_records.empty() && s_records.back().line == line)
        ++s_records.back().count;
    else if (s_records.size() < NB_RECORD_MAX_LINES)
        s_records.push_back({line, 1});
}

std::vector<std::string> NbRecords() {
    std::lock_guard<std::mutex> lock(s_lock);
    std::vector<std::string> out;
    for (const Run &run : s_records)
        out.push_back(run.count > 1 ? run.line + " x" + std::to_string(run.count) : run.line);
    return out;
}

void NbRecordsClear() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_records.clear();
}

void NbRecordsDump() {
    const char *path = getenv("KS_NEIGHBOUR_RECORD");
    if (!path || !*path)
        return;
    FILE *file = fopen(path, "w");
    if (!file)
        return;
    // NbRecords takes s_lock itself, so it must not be held here: std::mutex is not recursive.
    for (const std::string &line : NbRecords())
        fprintf(file, "%s\n", line.c_str());
    fclose(file);
}

void NbReset() {
    NbRecordsClear();
}
