// The headless setting of the interface benchmarks: a windowed device on the
// recording driver and an interactive property context with the fixed
// benchmark clock. Benchmarks derive their fixture from it, so that what
// they build is torn down (in their own destructor) before the device goes.
#pragma once
#include <cstdint>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/text/textapi.h"

class CBenchHeadless {
public:
    CBenchHeadless(uint32_t width, uint32_t height) {
        DdiRecReset();
        GrDeviceSetDriverProc(DdiRecProc);
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(uint64_t(1) << 40, 1000);
    }
    ~CBenchHeadless() {
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        GrDeviceDestroy(m_device);
        GrDeviceSetDriverProc(nullptr);
    }
    CBenchHeadless(const CBenchHeadless &) = delete;
    CBenchHeadless &operator=(const CBenchHeadless &) = delete;

private:
    HGrDevice m_device = nullptr;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

// String files that never arrive (texts stay coded, as before a download),
// one body font, and the frame system's root at the given size.
inline void BenchHeadlessFrames(uint32_t width, uint32_t height) {
    static const char16_t *const s_paths[1] = {u"/nonexistent/ks-bench-strings"};
    TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextSetFileIds(TEXT_LANGUAGE_ENGLISH, 1, s_paths);
    TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
    FrameFontResetAll();
    FrameDefineFont(0, 0, 0, 0, {18, 21}, 0, nullptr, nullptr);
    FrameDefineTextStyle(0, 0, 0, 0xFF80C0FF, u"Body");
    FrameSetUiMetrics(float(width), float(height), 1.0f);
    FrameCreateRoot();
}
