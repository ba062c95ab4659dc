/*
 * Builds the output's table of entry points once, during static initialisation, and holds the
 * arithmetic and result codes that do not depend on the device. The platform's file calls back
 * into it: a refused open is turned into a result here, and caps are gathered through a probe
 * function that the platform supplies.
 */
#include "Sono/win32/src/sono_output_winmm_shared.h"

#include "Sono/src/sono_format.h"
#include "Sono/src/sono_output_feed.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/win32/src/sono_output_winmm.h"

namespace {

// Entries not set here stay zero or null from the empty braces.
OutputDescription Build() {
    OutputDescription d{};
    d.name = "Sono WinMM Output";
    d.version = SONO_PLUGIN_VERSION;
    d.mixerPulls = 1;
    d.outputType = SONO_OUTPUT_WINMM;
    d.stateSize = WinmmStateSize();
    d.CountDrivers = WinmmCountDrivers;
    d.DriverName = WinmmDriverName;
    d.DriverCaps = WinmmDriverCaps;
    d.OpenBasic = WinmmOpen;
    d.Close = WinmmClose;
    d.Start = WinmmStart;
    d.Stop = WinmmStop;
    d.NativeHandle = WinmmNativeHandle;
    d.PlayCursor = WinmmPlayCursor;
    d.LockRange = WinmmLockRange;
    d.recordGetNumDrivers = WinmmRecordCountDrivers;
    d.recordGetDriverInfo = WinmmRecordDriverInfo;
    d.recordStart = WinmmRecordStart;
    d.recordStop = WinmmRecordStop;
    d.recordGetPosition = WinmmRecordCursor;
    d.recordLock = WinmmRecordLockRange;
    return d;
}

const OutputDescription s_description = Build();

}  // namespace

SonoResult WinmmPlayRefused(WinmmRefusal why) {
    switch (why) {
    case WINMM_REFUSED_BUSY:
        return WINMM_RESULT_DEVICE_BUSY;
    case WINMM_REFUSED_FORMAT:
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    default:
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    }
}

SonoResult WinmmRecordRefused(WinmmRefusal why) {
    switch (why) {
    case WINMM_REFUSED_BUSY:
        return WINMM_RESULT_DEVICE_BUSY;
    case WINMM_REFUSED_FORMAT:
        return WINMM_RESULT_FORMAT_REFUSED;
    default:
        return WINMM_RESULT_BUFFER_FAILED;
    }
}

// Each format is tried on its own and sets its own bit, so a device that opens only in 16 bits,
// with 8 and with 2 channels, gives 0x4 | 0x10 = 0x14.
uint32_t WinmmProbeCaps(WinmmProbe opens, void *context) {
    struct Probe {
        int32_t format;
        int32_t bits;
        int32_t channels;
        uint32_t bit;
    };
    static const Probe kProbes[] = {
        {SONO_FORMAT_PCM16, 16, 8, 0x4},  {SONO_FORMAT_PCM8, 8, 2, 0x8},   {SONO_FORMAT_PCM16, 16, 2, 0x10},
        {SONO_FORMAT_PCM24, 24, 2, 0x20}, {SONO_FORMAT_PCM32, 32, 2, 0x40}, {SONO_FORMAT_FLOAT, 32, 2, 0x80},
    };
    uint32_t caps = 0;
    for (const Probe &p : kProbes) {
        if (opens(context, p.format, p.bits, p.channels))
            caps |= p.bit;
    }
    return caps;
}

// The queued count is first held between 0 and written, or the unsigned subtraction would wrap.
// With 5000 written, 600 queued and a ring of 4096, 4400 frames were played and the cursor is 304.
// A ring of 0 frames skips the division.
uint32_t WinmmPlayCursorOf(uint64_t written, int64_t queued, uint32_t ringFrames) {
    if (queued < 0 || uint64_t(queued) > written)
        queued = queued < 0 ? 0 : int64_t(written);
    const uint64_t played = written - uint64_t(queued);
    return ringFrames ? uint32_t(played % ringFrames) : uint32_t(played);
}

// Multiplies before dividing and rounds down: 48000 gives 240, 44100 gives 220 and 199 gives 0.
uint32_t WinmmRecordBlockFrames(uint32_t rate) {
    return rate * 5 / 1000;
}

const OutputDescription *WinmmGetDescription() {
    return &s_description;
}
