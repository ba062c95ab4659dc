/*
 * AvNbRecordf formats a line into whichever list its caller owns; the accessors copy out and clear
 * the separate list kept here.
 */
#include "agentview/neighbours/avnbparts.h"

#include <cstdarg>
#include <cstdio>

#include "agentview/avmanager.h"
#include "agentview/avview.h"

namespace {
std::vector<std::string> s_records;
void s_Record(const char *name) {
    s_records.emplace_back(name);
}
}  // namespace

void AvNbRecordf(std::vector<std::string> *records, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // Longer lines are cut to 255 characters plus the terminator.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    records->emplace_back(line);
}


std::vector<std::string> AvNbPartsRecords() { return s_records; }
void AvNbPartsReset() {
    s_records.clear();
}
