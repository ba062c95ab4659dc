#include "engine/frame/neighbours/frnb.h"

#include "base/rtl/rtlstr.h"
#include "engine/event/evtos.h"

#include <cstdarg>

namespace {
FrameNbSettings s_settings;
std::vector<std::string> s_records;

void Record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char *format, ...) {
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

namespace {
HGrDevice s_eventDevice;
uint32_t s_screen[2];
}  // namespace

void EventSetGrDevice(HGrDevice device) {
    s_eventDevice = device;
    Record("EventSetGrDevice");
}

void EventGetScreenSize(uint32_t size[2]) {
    size[0] = s_screen[0];
    size[1] = s_screen[1];
    // Without a size of its own the stand-in answers the event layer's
    // window size.
    if (!size[0] && !size[1])
        EventGetWindowSize(&size[0], &size[1]);
}

void EventNbSetScreenSize(uint32_t w, uint32_t h) {
    s_screen[0] = w;
    s_screen[1] = h;
}

HGrDevice EventNbGetGrDevice() {
    return s_eventDevice;
}

FrameNbSettings &FrameNbGetSettings() {
    return s_settings;
}

std::vector<std::string> FrameNbRecords() {
    return s_records;
}

void FrameNbReset() {
    s_settings = FrameNbSettings();
    s_records.clear();
    s_eventDevice = nullptr;
    s_screen[0] = s_screen[1] = 0;
}
