/*
 * Formats each hook call as one line of text and appends it to a shared list in call order, as
 * long as recording is on. Tests read the list through FrameNbRecords and start afresh with
 * FrameNbReset, which also puts the settings back to their defaults.
 */
#include "engine/frame/neighbours/frnb.h"

#include "base/rtl/rtlstr.h"

#include <cstdarg>

namespace {
FrameNbSettings s_settings;
std::vector<std::string> s_records;

void Record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char *format, ...) {
    // Checked before formatting, so a benchmark with recording off pays for neither the text nor
    // the allocation.
    if (!s_settings.record)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    StrVPrintfA(line, sizeof(line), format, args);
    va_end(args);
    s_records.push_back(line);
}
}  // namespace

void FrameNbContentRectChanged(FrameId frameId, int32_t kind) {
    Record("ContentRectChanged(%u,%d)", frameId, kind);
}

void FrameNbStateChanged(FrameId frameId, uint32_t oldState, uint32_t newState) {
    Record("StateChanged(%u,%#x,%#x)", frameId, oldState, newState);
}

void FrameNbRenderCacheInvalidate() {
    Record("RenderCacheInvalidate");
}

void FrameNbSetPerspective(float fov, float zFar, float aspect, uint32_t type) {
    Record("SetPerspective(%g,%g,%g,%u)", fov, zFar, aspect, type);
}

FrameNbSettings &FrameNbGetSettings() {
    return s_settings;
}

// Returns a copy, which later hook calls do not change.
std::vector<std::string> FrameNbRecords() {
    return s_records;
}

void FrameNbReset() {
    s_settings = FrameNbSettings();
    s_records.clear();
}
