#include "engine/map/neighbours/mapnbrecord.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> s_recording{true};
}  // namespace

void MapNbSetRecording(bool on) {
    s_recording = on;
}

bool MapNbIsRecording() {
    return s_recording;
}

void MapNbRecordV(std::vector<std::string> *lines, const char *format, va_list args) {
    if (lines->size() >= MAP_NB_RECORD_MAX_LINES)
        return;
    char line[256];
    vsnprintf(line, sizeof line, format, args);
    lines->emplace_back(line);
}
