/*
 * Drives the frame system from events: a tick is smoothed into seconds, and a render event turns
 * those seconds into updates, layout, content and drawing, unless the last drawn frame can stay on
 * the screen. The handlers share the static state below; the tick handler leaves the time the
 * render handler uses, and the size handler decides whether anything is drawn. FrameInitialize
 * must come first, as it sets the device, registers the handlers and makes the root frame.
 * FrameShutdown restores the starting values, so the system can be started again.
 */
#include "engine/frame/frinit.h"
#include "engine/frame/frrest.h"
#include "engine/frame/frtext.h"

#include "engine/gr/grchange.h"
#include "engine/gr/grddi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospath.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtgr.h"
#include "engine/event/evtos.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frint.h"
#include "engine/gr/grimage.h"

#include <algorithm>

namespace {

constexpr uint32_t CAPTURE_W = 640, CAPTURE_H = 480;
// A kept frame is drawn afresh at least this often: what the change
// tracking cannot see (a window the desktop repainted) lasts no longer.
constexpr float REFRESH_SECONDS = 1.0f;

bool s_initialized;
HGrDevice s_device;
float s_smoothed, s_raw;
// The running mean starts at 30 ms. The carry is real time not yet passed on; it is negative when
// the smoothed seconds ran ahead.
float s_average = 0.03f, s_carry;
bool s_screenValid;
float s_pendingSeconds;
bool s_screenSizeChanged;
uint32_t s_clearColor;  // ARGB; 0: only a resize clears
ImgBits s_captureBits, s_bufferBits;
uint32_t s_captureCounter;
uint32_t s_lastBroadcast[2];
uint32_t s_imeState;
// The last drawn frame: the device's change stamp and reset count after it,
// the seconds since, and the renders in a row that kept it.
bool s_drawn;
uint32_t s_drawnStamp;
uint32_t s_drawnResets;
float s_sinceDrawn;
uint32_t s_restingRenders;
bool s_renderRequested;

// Turns a pixel size into the root size in UI units and the size of one pixel. Screens under 792 x
// 536 are enlarged by the tighter axis and keep their shape: 640 x 480 gives k = 640 / 792, so the
// root is 792 x 594.
void DeriveMetrics(uint32_t w, uint32_t h) {
    float rootW = float(w), rootH = float(h);
    float f = FrameGetUiScaleFactor();
    if (w < 792 || h < 536) {
        const float k = std::min(float(h) / 536, float(w) / 792);
        if (k > 0) {
            rootW /= k;
            rootH /= k;
        }
    } else {
        const uint32_t d = w * w + h * h;
        if (d < 913936) {
            float scale = 913936.0f / float(d);
            MathSqrt(&scale);
            rootW *= scale;
            rootH *= scale;
        }
        // 0x190000 is 1280 squared, a diagonal of 1280 pixels. 1024 x 768 lies exactly on it and
        // keeps its factor, while 800 x 600 gets 0.9 and, at UI factor 1, a root of about 889 x
        // 667.
        if (d < 0x190000)
            f *= 0.9f;
    }
    const float pixel = 1 / f;
    FrameSetUiMetrics(rootW * pixel, rootH * pixel, pixel);
    // A change of the UI scale alone causes no broadcast, as the pixel size is still the same.
    if (w != s_lastBroadcast[0] || h != s_lastBroadcast[1]) {
        s_lastBroadcast[0] = w;
        s_lastBroadcast[1] = h;
        FrameBroadcastSystemMsg(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    }
}

void DeriveFromEventScreen() {
    uint32_t size[2] = {0, 0};
    EventGetScreenSize(size);
    if (size[0] && size[1])
        DeriveMetrics(size[0], size[1]);
    else
        DeriveMetrics(1024, 768);
}

void OnTick(const EventInfo *info, const void *data) {
    ASSERTMSG(info->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    const float raw = float(*static_cast<const uint32_t *>(data)) / 1000;
    float smoothed;
    // Short ticks move the mean by an eighth and pay back an eighth of the carry, so apart from
    // rounding the smoothed seconds plus the carry add up to the real time. From the start, 16 ms
    // gives 0.03 - 0.014 / 8 = 0.02825 s and a carry of -0.01225. A tick of 250 ms or more passes
    // whole and settles the carry at once.
    if (raw < 0.25f) {
        s_average += (raw - s_average) * 0.125f;
        smoothed = s_average + s_carry * 0.125f;
        s_carry += raw - smoothed;
    } else {
        smoothed = raw + s_carry;
        s_carry = 0;
    }
    s_smoothed = smoothed;
    s_raw = raw;
    // Tiny ticks after longer ones can leave the sum at zero or below; then no tick is broadcast
    // and renders do nothing.
    if (smoothed > 0) {
        FrameIdFlush();
        const FrameMsgTick tick{smoothed, raw};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
}

void Capture() {
    char16_t name[16], path[260];
    StrPrintf(name, 16, u"%08u.bmp", s_captureCounter++);
    PathJoin(path, u"Capture", name, 260);
    const uint32_t size[2] = {CAPTURE_W, CAPTURE_H};
    GrDeviceReadBack(s_device, GR_FORMAT_ARGB8888, size, s_captureBits[0]);
    ASSERTMSG(s_bufferBits, "s_bufferBits");
    const Coord2u dims{CAPTURE_W, CAPTURE_H};
    GrImageBlt(s_bufferBits, nullptr, GR_FORMAT_RGB888, s_captureBits, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    // A file that cannot be written does not stop rendering.
    GrImageWriteFile(path, s_bufferBits, nullptr, GR_FORMAT_RGB888, dims, 1);
}

// Commands already queued for the device (a cursor handed over, a state
// change) are sent when a frame ends.
bool QueuedCommands() {
    for (uint32_t queue = 0; queue < GR_QUEUES; ++queue) {
        if (GrDeviceGetQueueBytes(s_device, queue))
            return true;
    }
    return false;
}

// Nothing a draw would show changed since the last frame drawn: no model,
// geometry or texture, no draw list, no scene of its own, no file still
// loading. The frame on the screen stays and the device presents nothing.
bool RenderIsDue() {
    if (!GrDeviceExists())
        return true;  // nothing is drawn; the custom renders run as before
    return !s_drawn || s_renderRequested || s_screenSizeChanged || s_captureBits ||
           s_sinceDrawn >= REFRESH_SECONDS || GrDeviceGetResetCount(s_device) != s_drawnResets ||
           GrDeviceGetChangeStamp() != s_drawnStamp || !FrCacheIsUnchanged() || GrDeviceHasPendingWork() ||
           QueuedCommands();
}

void OnRender(const EventInfo *info, const void *) {
    ASSERTMSG(info->extra, "param");
    // No tick yet, or smoothed time that fell to zero: not even the update goes out.
    if (!(s_smoothed > 0))
        return;
    // Updates and timers run even while the screen is unusable; the drawing half waits below.
    const FrameMsgUpdate update{s_smoothed, s_raw, *static_cast<const uint32_t *>(info->extra)};
    FrameBroadcastSystemMsg(FRAME_MSG_UPDATE, &update, nullptr);
    FrameTimersAdvance(s_raw);
    if (!s_screenValid) {
        s_pendingSeconds += s_smoothed;
        return;
    }
    float seconds = s_smoothed;
    if (s_pendingSeconds != 0) {
        // The collected seconds take the place of this tick's, and the cut to one second below
        // keeps a long wait from reaching the content as one jump: 1.6 s becomes 1.0.
        seconds = s_pendingSeconds;
        s_pendingSeconds = 0;
    }
    ASSERTMSG(seconds >= 0, "renderElapsed >= 0");
    seconds = std::min(seconds, 1.0f);
    FrameLayoutUpdate();
    FrameMouseRenderStep();
    GrDeviceValidate(s_device);
    const FrameMsgRenderBegin begin{seconds};
    FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
    FrameContentUpdate(seconds);
    FrameCursorHardwareStep();
    // Asked after layout, mouse, content and cursor have run, since changes they make can be a
    // reason to draw. A resting render sends no FRAME_MSG_RENDER_END and ends no device frame.
    if (!RenderIsDue()) {
        s_sinceDrawn += seconds;
        ++s_restingRenders;
        return;
    }
    // Cleared before drawing, so that a request made during the draw is kept for the next render.
    s_renderRequested = false;
    if (s_clearColor) {
        GrDeviceClear(s_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &s_clearColor);
        s_screenSizeChanged = false;
    } else if (s_screenSizeChanged) {
        const uint32_t black = 0;
        GrDeviceClear(s_device, 2, &black);
        s_screenSizeChanged = false;
    }
    FrCacheRender(seconds);
    FrameCursorRenderStep();
    if (s_captureBits)
        Capture();
    FrameBroadcastSystemMsg(FRAME_MSG_RENDER_END, nullptr, nullptr);
    GrDeviceEndFrame(s_device);
    // The stamp is read after the frame ended, so changes the drawing itself made do not count as
    // new ones.
    if (GrDeviceExists()) {
        s_drawn = true;
        s_drawnStamp = GrDeviceGetChangeStamp();
        s_drawnResets = GrDeviceGetResetCount(s_device);
    }
    s_sinceDrawn = 0;
    s_restingRenders = 0;
}

void OnScreenSize(const EventInfo *info, const void *data) {
    ASSERTMSG(info->bytes == 8, "hdr.bytes == sizeof(*data)");
    const auto *size = static_cast<const uint32_t *>(data);
    const bool usable = size[0] && size[1] && float(size[0]) / float(size[1]) > 0;
    // An unusable size such as 0 x 0 stops the drawing and keeps the old metrics. Time still
    // pending is dropped, so the wait starts counting from zero.
    if (s_screenValid && !usable)
        s_pendingSeconds = 0;
    s_screenValid = usable;
    if (!usable)
        return;
    // The layout needs the new root size, so the metrics come first. A repeated size is still laid
    // out and drawn again; just the broadcast is left out.
    DeriveMetrics(size[0], size[1]);
    FrameLayoutAll();
    FrameCursorDeviceChanged();
    s_screenSizeChanged = true;
}

void OnMessage(const EventInfo *, const void *data) {
    const auto *hdr = static_cast<const EventMessageHeader *>(data);
    const FrameMsgClientMsg msg{hdr->code, hdr->origin, hdr->bytes, hdr + 1};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &msg, nullptr);
}

void OnImeState(const EventInfo *, const void *data) {
    const auto *words = static_cast<const uint32_t *>(data);
    const uint32_t state = words[2];
    if (state == 3 && words[0] == 0 && GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE) == 0) {
        GrDeviceSetModeMetric(s_device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE, 1);
        GrDeviceSetModeMetric(s_device, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, 0);
    }
    const uint32_t old = s_imeState;
    s_imeState = state;
    FrameKeyImeState(words[1], state);
    if (old != state) {
        const FrameMsgImeStateChanged changed{old, state};
        FrameBroadcastSystemMsg(FRAME_MSG_IME_STATE_CHANGED, &changed, nullptr);
    }
}

void OnCursorShow(const EventInfo *, const void *data) {
    FrameShowCursor(*static_cast<const int32_t *>(data));
}


// Size first, then the mode, so that the hidden mode is entered at 640 x 480. The allocated
// buffers also serve as the sign that capture is on; the asserts forbid a second start before
// FrameShutdown frees them.
void StartCapture(HGrDevice device) {
    GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, CAPTURE_W);
    GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, CAPTURE_H);
    GrDeviceSetMode(device, GR_MODE_HIDDEN);
    ASSERTMSG(!s_captureBits, "!s_captureBits");
    ASSERTMSG(!s_bufferBits, "!s_bufferBits");
    const Coord2u dims{CAPTURE_W, CAPTURE_H};
    s_captureBits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    s_bufferBits = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
}

}  // namespace

FrameEventHandler FrameSystemHandler(uint32_t eventId) {
    switch (eventId) {
    case EVENT_TICK:
        return OnTick;
    case EVENT_RENDER:
        return OnRender;
    case 5:
        return OnCursorShow;
    case EVENT_IME_19:
        return OnImeState;
    case EVENT_MESSAGE:
        return OnMessage;
    case EVENT_WINDOW_SIZE:
        return OnScreenSize;
    default:
        return FrameMouseHandler(eventId) ? FrameMouseHandler(eventId) : FrameKeyHandler(eventId);
    }
}

void FrameCaptureStart() {
    ASSERTMSG(s_device, "s_device");
    StartCapture(s_device);
}

void FrameInitialize(HGrDevice device) {
    ASSERTMSG(device, "device");
    ASSERTMSG(!s_initialized, "!s_initialized");
    if (EventContextIsPlayback()) {
        FrameShowCursor(0);
        if (PathIsDirectory(u"Capture"))
            StartCapture(device);
    }
    // The event context's handle: the caller may close its own once the
    // frame system runs.
    EventSetGrDevice(device);
    s_device = EventGetGrDevice();
    FrCacheSetDevice(s_device);
    EventRegister(EVENT_TICK, OnTick, 0);
    EventRegister(EVENT_RENDER, OnRender, 0);
    EventRegister(5, OnCursorShow, 0);
    EventRegister(EVENT_IME_19, OnImeState, 0);
    EventRegister(EVENT_MESSAGE, OnMessage, 0);
    EventRegister(EVENT_WINDOW_SIZE, OnScreenSize, 0);
    for (uint32_t id : {3u, 15u, 16u, 17u, 18u, 20u, 21u, 22u, 23u, 25u, 26u})
        EventRegister(id, FrameKeyHandler(id), 0);
    for (uint32_t id = EVENT_MOUSE_RELATIVE; id <= EVENT_WHEEL; ++id)
        EventRegister(id, FrameMouseHandler(id), 0);
    uint32_t size[2] = {0, 0};
    EventGetScreenSize(size);
    s_screenValid = size[0] && size[1];
    // The metrics are set before the root is made; with no size from the event layer they start
    // from 1024 x 768.
    DeriveFromEventScreen();
    if (!s_screenValid) {
        // No window has told its size yet (a window system that sends none
        // until the window changes): the device's own mode is the screen.
        const uint32_t w = GrDeviceGetMetric(s_device, GR_METRIC_WIDTH);
        const uint32_t h = GrDeviceGetMetric(s_device, GR_METRIC_HEIGHT);
        if (w && h) {
            s_screenValid = true;
            DeriveMetrics(w, h);
        }
    }
    FrameCreateRoot();
    s_initialized = true;
}

// Does nothing when the system is not running, so it may be called twice.
void FrameShutdown() {
    if (!s_initialized)
        return;
    // The root goes first, while the device, the fonts and the art cache still exist. Every static
    // is then put back to its starting value; a new one has to be added below, or it leaks into
    // the next start.
    FrameDestroyRoot();
    // Frames outside the root's tree go with the system too.
    FrameCancelAllTextDecodes();
    if (s_captureBits) {
        GrImageFree(s_captureBits);
        GrImageFree(s_bufferBits);
        s_captureBits = s_bufferBits = nullptr;
    }
    FrameFlushArtCache();
    FrameFontsRelease();
    s_initialized = false;
    FrCacheSetDevice(nullptr);
    s_device = nullptr;
    EventReleaseGrDevice();
    s_smoothed = s_raw = 0;
    s_average = 0.03f;
    s_carry = 0;
    s_screenValid = false;
    s_pendingSeconds = 0;
    s_screenSizeChanged = false;
    s_captureCounter = 0;
    s_lastBroadcast[0] = s_lastBroadcast[1] = 0;
    s_imeState = 0;
    s_clearColor = 0;
    s_drawn = false;
    s_drawnStamp = s_drawnResets = 0;
    s_sinceDrawn = 0;
    s_restingRenders = 0;
    s_renderRequested = false;
}

void FrameRequestRender() {
    s_renderRequested = true;
}

uint32_t FrameGetRestingRenders() {
    return s_restingRenders;
}

HGrDevice FrameSystemGetDevice() {
    return s_device;
}

bool FrameIsInitialized() {
    return s_initialized;
}

void FrameSetUiScale(int32_t step) {
    FrameFontSetScaleStep(step);
    DeriveFromEventScreen();
    FrameLayoutAll();
}

int32_t FrameGetUiScale() {
    return FrameFontGetScaleStep();
}

int32_t FrameIsUiScaleAuto() {
    return 0;
}

float FrameGetUiScaleFactor() {
    return FrameFontGetScaleFactor();
}

void FrameSetLanguage(int32_t language, uint32_t flags) {
    // The language number doubles as the font set number. Titles and the broadcast follow either
    // way: flags 1 keeps the fonts and sends 0, flags 2 switches them and sends 1.
    if (!(flags & 1)) {
        FrameFontSetFontSet(uint32_t(language));
        DeriveFromEventScreen();
        FrameLayoutAll();
    }
    FrameNonClientDecodeTitles();
    const FrameMsgLanguage msg{language, int32_t((flags >> 1) & 1)};
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, &msg, nullptr);
}

void FrameGetTickSeconds(float *smoothed, float *raw) {
    *smoothed = s_smoothed;
    *raw = s_raw;
}

void FrameSetClearColor(uint32_t argb) {
    // Setting the same colour again does not wake a resting screen.
    if (argb != s_clearColor)
        s_renderRequested = true;
    s_clearColor = argb;
}
