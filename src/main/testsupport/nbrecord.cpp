/*
 * Collects formatted call lines in one list guarded by a mutex and hands out copies, so a reader
 * does not hold up later recording. Equal neighbouring lines are folded into a run with a count.
 */
#include "main/testsupport/nbrecord.h"

#include <cstdarg>
#include <mutex>

#include "base/rtl/rtlstr.h"

namespace {
std::mutex s_lock;
// Runs of one line: a call made every tick is kept once with its count.
struct Run {
    std::string line;
    uint32_t count;
};
std::vector<Run> s_records;

}  // namespace

void NbRecord(const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    StrVPrintfA(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(s_lock);
    // Looks at the last run only: A, A, B, A becomes "A x2", "B", "A". Repeats of the last line
    // still count when the list is full.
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

void NbReset() {
    NbRecordsClear();
}
