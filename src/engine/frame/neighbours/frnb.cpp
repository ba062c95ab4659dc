#include "engine/frame/neighbours/frnb.h"

#include "base/rtl/rtlstr.h"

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

float FrameNbGetTextStyleHeight(int32_t) {
    return s_settings.textStyleHeight;
}

bool FrameNbFormControlSize(FrameId, uint32_t, uint32_t, uint32_t *w, uint32_t *h) {
    *w = 0;
    *h = 0;
    return false;
}

bool FrameNbFormControlPlace(FrameId, FrameSize *place) {
    *place = {0, 0};
    return false;
}

FrameSize FrameNbFormDefSize(FrameId) {
    return {0, 0};
}

void FrameNbContentRectChanged(FrameId frameId, int32_t kind) {
    Record("ContentRectChanged(%u,%d)", frameId, kind);
}

void FrameNbStateChanged(FrameId frameId, uint32_t oldState, uint32_t newState) {
    Record("StateChanged(%u,%#x,%#x)", frameId, oldState, newState);
}

void FrameNbRenderCacheInvalidate() {
    Record("RenderCacheInvalidate");
}

void FrameNbLayoutText(FrameId frameId, const char16_t *, uint32_t length, const FrameRect *, uint32_t layoutFlags,
                       int32_t style, uint32_t, uint32_t argb, void *, TArray<HGrModel> *) {
    Record("LayoutText(%u,%u,%#x,%d,%#x)", frameId, length, layoutFlags, style, argb);
}

uint32_t FrameNbGetTextStyleColor(int32_t) {
    return 0xFFFFFFFF;
}

void FrameNbSetFocus(FrameId frameId) {
    Record("SetFocus(%u)", frameId);
}

void FrameNbSetPerspective(float fov, float zFar, float aspect, uint32_t type) {
    Record("SetPerspective(%g,%g,%g,%u)", fov, zFar, aspect, type);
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
}
