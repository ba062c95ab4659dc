#include "engine/controls/neighbours/ctlnb.h"

#include <cstdio>

namespace {
std::vector<std::string> s_records;
}  // namespace

void CtlNbSetSysCursor(FrameId frameId, int32_t cursor) {
    char line[64];
    std::snprintf(line, sizeof(line), "SysCursor(%u,%d)", frameId, cursor);
    s_records.emplace_back(line);
}

std::vector<std::string> CtlNbRecords() {
    return s_records;
}

void CtlNbReset() {
    s_records.clear();
}
