// The device window and the device's lifetime: creation, the pending-state
// update, placement in the three modes, reset and loss, and the commands
// that act on the device as a whole.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/ime/imeinput.h"
#include "base/os/osinput.h"
#include "base/os/oswindow.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/dx9/dx9perfhud.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Number of contexts whose visibleCounted flag is set, over all devices. JoinVisible and
// LeaveVisible change the flag and the number together.
int32_t s_visibleCount;
// Set while IDxDeviceUpdate or IDxDeviceDestroy runs, for whichever context. Window calls made in
// that time can raise events that come back into IDxDeviceWindowProc, which checks this flag so as
// not to record passing positions or start a nested update.
bool s_updating;
// One record of the adapter details is enough for the process, however often a device is created.
bool s_deviceInfoLogged;

// The masks are tested with a plain AND, so one shared bit is enough to run a step, and one
// request bit may run several. For example 0x2000 is in the device, clip, cursor, gamma and
// viewport masks.
constexpr uint32_t UPDATE_DEVICE = 0x2B8D;
// This bit lies in the device, display, clip, cursor, gamma and viewport masks. It does not touch
// the title, the frame cap, the filter, the shader level or the texture detail.
constexpr uint32_t UPDATE_FULL = 0x80;
constexpr uint32_t UPDATE_DISPLAY = 0x880;
constexpr uint32_t UPDATE_FRAME_CAP = 0x10;
constexpr uint32_t UPDATE_PLACE = 0x400;
constexpr uint32_t UPDATE_SHADER_LEVEL = 0x1000;
constexpr uint32_t UPDATE_TITLE = 0x10000;
constexpr uint32_t UPDATE_CLIP = 0x2082;
constexpr uint32_t UPDATE_CURSOR = 0x2080;
constexpr uint32_t UPDATE_GAMMA = 0x20A0;
constexpr uint32_t UPDATE_VIEWPORT = 0x42080;
constexpr uint32_t UPDATE_FILTER = 0x24000;
constexpr uint32_t UPDATE_TEXTURE_DETAIL = 0x8000;
constexpr uint32_t UPDATE_KEEP_TOP = 0x80000;
// Reaches the device step and the four that follow a reset, but not UPDATE_DISPLAY. In windowed
// mode the display mode is read again regardless of the bits.
constexpr uint32_t UPDATE_DISPLAY_CHANGE = 0x2005;


// Decides the default colour depth and whether dithering is turned on. A 24-bit format counts as
// 32; whatever is not listed is treated as 16.
bool Is32Bit(uint32_t format) {
    return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

uint32_t Compat(const DxContext *context) {
    return context->adapter.compatFlags;
}

// The flag makes a second call harmless to the count, and a hidden context is not counted at all.
void JoinVisible(DxContext *context) {
    if (context->devMode != GR_MODE_HIDDEN && !context->visibleCounted) {
        context->visibleCounted = true;
        ++s_visibleCount;
    }
}

// Looks at the flag and not at the mode, so it still works once the mode has changed.
void LeaveVisible(DxContext *context) {
    if (context->visibleCounted) {
        context->visibleCounted = false;
        --s_visibleCount;
    }
}

// Reads windowRect, so Place must have run for the current mode. The structure is filled afresh
// for each attempt, since the runtime may write into the one it was given.
void FillPresentParams(DxContext *context, D3DPRESENT_PARAMETERS *pp, uint32_t depthFormat) {
    std::memset(pp, 0, sizeof(*pp));
    bool fullscreen = context->devMode == GR_MODE_FULLSCREEN;
    // An empty rectangle gives a 1 by 1 back buffer, because Direct3D reads a zero in windowed
    // mode as a request to use the window's own size.
    pp->BackBufferWidth = uint32_t(std::max(1, context->windowRect.right - context->windowRect.left));
    pp->BackBufferHeight = uint32_t(std::max(1, context->windowRect.bottom - context->windowRect.top));
    if (fullscreen) {
        // Full screen knows two formats: a metric of 24 gives X8R8G8B8, one of 16 gives R5G6B5. A
        // window has to follow the desktop's format instead.
        uint32_t bits = DxMetricOr(context, GR_METRIC_COLOR_BITS, Is32Bit(context->displayMode.Format) ? 32 : 16);
        pp->BackBufferFormat = bits > 16 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        pp->FullScreen_RefreshRateInHz = DxMetricOr(context, GR_METRIC_REFRESH_RATE, 0);
    } else {
        pp->BackBufferFormat = context->displayMode.Format;
        pp->Windowed = 1;
    }
    uint32_t level = DxMetricOr(context, GR_METRIC_ANTIALIAS, 0);
    // Levels 1 to 4 count. Level 0 and levels from 5 up leave the zeroed fields, which means no
    // multisampling.
    if (!(Compat(context) & COMPAT_NO_MULTISAMPLE) && level && level < 5) {
        if (context->adapter.qualityMode) {
            pp->MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
            pp->MultiSampleQuality = DxAdapterQuality(context->adapter, level);
        } else {
            // The type number is the sample count, so level 3 asks for 4 samples and level 4 for
            // 8.
            const uint32_t types[5] = {0, 2, 3, 4, 8};
            pp->MultiSampleType = types[level];
        }
    }
    // Direct3D 9 allows multisampling with this swap effect alone.
    pp->SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp->hDeviceWindow = context->devWindow;
    pp->EnableAutoDepthStencil = 1;
    pp->AutoDepthStencilFormat = depthFormat;
    uint32_t vsync;
    // A metric that was not set differs from one set to 0: the first leaves the interval to the
    // driver, the second turns waiting off.
    if (!DxQueryMetric(context, GR_METRIC_VSYNC, &vsync))
        pp->PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    else
        pp->PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

// Runs from TryCreate after each successful creation, not after a reset. Without a metric callback
// the log and the crash report get nothing either.
void PublishCreatedDevice(DxContext *context) {
    const DdiCallbackTable &cb = DxCallbacks();
    if (!cb.reportMetric)
        return;
    const DxAdapterInfo &a = context->adapter;
    // The metric has 32 bits, so a card with 6 GB reports 0xFFFFFFFF instead of a wrapped, small
    // number.
    uint32_t memory = uint32_t(std::min<uint64_t>(a.videoMemory, 0xFFFFFFFFu));
    // Metrics are kept per mode; filling each mode means a later switch finds the adapter's values
    // too.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        cb.reportMetric(context->deviceId, mode, GR_METRIC_VIDEO_MEMORY, memory, 0);
        cb.reportMetric(context->deviceId, mode, GR_METRIC_COMPAT_LEVEL_A, a.sizeClassX, 0);
        cb.reportMetric(context->deviceId, mode, GR_METRIC_COMPAT_LEVEL_B, a.sizeClassY, 0);
        cb.reportMetric(context->deviceId, mode, GR_METRIC_DEVICE_ID, a.deviceId, 0);
        cb.reportMetric(context->deviceId, mode, GR_METRIC_VENDOR_ID, a.vendorId, 0);
    }
    if (!s_deviceInfoLogged) {
        // Set before the query, so a failed query is not repeated for the next device.
        s_deviceInfoLogged = true;
        D3DADAPTER_IDENTIFIER9 id = {};
        if (!DxFailed(DxGetD3D()->GetAdapterIdentifier(a.ordinal, 0, &id))) {
            // Four 16-bit fields, highest first: 0x0006000E000A1234 prints as 6.14.0010.4660.
            uint64_t v = id.DriverVersion;
            // Adding half a megabyte rounds to the nearest: 268000000 bytes print as 256 MB, not
            // 255.
            unsigned memoryMb = unsigned((a.videoMemory + (1u << 19)) >> 20);
            char text[1024];
            snprintf(text, sizeof(text),
                     "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
                     "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
                     id.VendorId, id.DeviceId, unsigned(v >> 48), unsigned((v >> 32) & 0xFFFF),
                     unsigned((v >> 16) & 0xFFFF), unsigned(v & 0xFFFF), id.Description, a.compatFlags,
                     memoryMb);
            // The details belong to crash reports; the log keeps one quiet line.
            ErrReportAddSection("DirectX Device Info", text);
            LogMsgA(0, "Graphics adapter: %s, vendor 0x%04x, device 0x%04x, %u MB, compat 0x%08x", id.Description,
                    id.VendorId, id.DeviceId, memoryMb, a.compatFlags);
        }
    }
}

// Stencil depends on the depth format that the last reset settled on, not on the adapter, so the
// value is worked out again after each reset and after caps are disabled.
uint32_t CapsMetric(const DxContext *context) {
    return context->adapter.caps | (context->stencilAvailable ? DX_CAPS_STENCIL : 0);
}

// Starts from a default for the mode, lets the size and position metrics override it, then fits a
// window to the desktop. The result goes to windowRect, which sizes the back buffer, and to the
// metrics, which Move reads. A hidden context gets 256 by 256 at the origin unless the size
// metrics say otherwise.
void Place(DxContext *context, uint32_t bits) {
    int32_t x = 0, y = 0, width = 256, height = 256;
    if (context->devMode == GR_MODE_FULLSCREEN) {
        width = int32_t(context->displayMode.Width);
        height = int32_t(context->displayMode.Height);
    } else if (context->devMode == GR_MODE_WINDOWED) {
        OsWindowRect client;
        // The current client area is the default, so a window without stored metrics stays where
        // it is.
        OsWindowGetClientRect(context->devWindow, &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
        x = int32_t(DxMetricOr(context, GR_METRIC_WINDOW_X, uint32_t(client.left)));
        y = int32_t(DxMetricOr(context, GR_METRIC_WINDOW_Y, uint32_t(client.top)));
    }
    width = int32_t(DxMetricOr(context, GR_METRIC_WIDTH, uint32_t(width)));
    height = int32_t(DxMetricOr(context, GR_METRIC_HEIGHT, uint32_t(height)));
    if (context->devMode == GR_MODE_WINDOWED) {
        // One monitor: the desktop is the monitor rectangle.
        OsWindowRect work;
        OsDesktopGetWorkArea(&work);
        DxRect monitor = {0, 0, int32_t(context->displayMode.Width), int32_t(context->displayMode.Height)};
        uint32_t fit = DxMetricOr(context, GR_METRIC_FRAMELESS, 0);
        // 1 fills the work area, 2 the whole display, and both override the requested size and
        // position. Other values keep a normal window.
        if (fit == 1) {
            x = work.left;
            y = work.top;
            width = work.right - work.left;
            height = work.bottom - work.top;
        } else if (fit == 2) {
            x = monitor.left;
            y = monitor.top;
            width = monitor.right - monitor.left;
            height = monitor.bottom - monitor.top;
        } else {
            bool parent = DxCallbacks().queryOwnerWindow && DxCallbacks().queryOwnerWindow(context->deviceId);
            // Room for the frame above the client area; a child window has no frame and needs
            // none.
            int32_t t = parent ? 0 : context->frameBorders[1];
            width = std::min(width, std::max(work.right - work.left,
                                             context->workArea.right - context->workArea.left));
            height = std::min(height, work.bottom - work.top - t);
            // The top is pinned below the frame, and x stays as requested without clamping.
            if (bits & UPDATE_KEEP_TOP) {
                y = work.top + t;
            } else {
                // Leaves a strip of t pixels within reach at either side. With a work area from 0
                // to 1920, t = 30 and a width of 800, x may run from -770 to 1890. The inner max
                // keeps the upper bound from falling below the lower one, which std::clamp does
                // not permit.
                x = std::clamp(x, work.left + t - width, std::max(work.left + t - width, work.right - t));
                // The client area may start as low as the bottom edge, since the frame above it is
                // then still on screen.
                y = std::clamp(y, work.top + t, std::max(work.top + t, int32_t(work.bottom)));
            }
        }
    }
    context->windowRect = {x, y, x + width, y + height};
    DxStoreMetric(context, GR_METRIC_WINDOW_X, uint32_t(x), false);
    DxStoreMetric(context, GR_METRIC_WINDOW_Y, uint32_t(y), false);
    DxStoreMetric(context, GR_METRIC_WIDTH, uint32_t(width), false);
    DxStoreMetric(context, GR_METRIC_HEIGHT, uint32_t(height), false);
}

// Takes its numbers from the metrics, so Place must come first. After a reset the size is that of
// the real back buffer, which IDxDeviceUpdate has stored by then.
void Move(DxContext *context) {
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    int32_t x = int32_t(DxMetricOr(context, GR_METRIC_WINDOW_X, 0));
    int32_t y = int32_t(DxMetricOr(context, GR_METRIC_WINDOW_Y, 0));
    int32_t w = int32_t(DxMetricOr(context, GR_METRIC_WIDTH, 0));
    int32_t h = int32_t(DxMetricOr(context, GR_METRIC_HEIGHT, 0));
    if (context->devMode == GR_MODE_FULLSCREEN) {
        // Place leaves the origin alone in full screen, so another value means the metrics were
        // changed in between.
        ASSERTMSG(!x, "!x");
        ASSERTMSG(!y, "!y");
    }
    // The platform window is placed by its client area, so the frame
    // borders need no adding here.
    OsWindowMove(context->devWindow, x, y, w, h);
}

// Comes before Place, because changing the frame or the parent can change the client area that
// Place measures.
void Restyle(DxContext *context) {
    // Every window here is a platform window, so is a parent the core names.
    void *parent = DxCallbacks().queryOwnerWindow ? DxCallbacks().queryOwnerWindow(context->deviceId) : nullptr;
    OsWindowSetParent(context->devWindow, static_cast<OsWindow *>(parent));
    if (parent)
        return;  // a child: no frame, never full screen
    bool fullscreen = context->devMode == GR_MODE_FULLSCREEN;
    // Full screen takes the display mode of the chosen size and rate; a
    // display without one near it keeps its own mode.
    const OsDesktopMode wanted = {DxMetricOr(context, GR_METRIC_WIDTH, context->displayMode.Width),
                                  DxMetricOr(context, GR_METRIC_HEIGHT, context->displayMode.Height),
                                  DxMetricOr(context, GR_METRIC_REFRESH_RATE, 0), 32};
    // A window skips the mode request and just leaves full screen. In full screen the second call
    // is the fallback when no fitting display mode was taken.
    if (!fullscreen || !OsWindowSetFullscreenMode(context->devWindow, wanted))
        OsWindowSetFullscreen(context->devWindow, fullscreen);
    if (context->devMode == GR_MODE_WINDOWED)
        OsWindowSetFrameless(context->devWindow, DxMetricOr(context, GR_METRIC_FRAMELESS, 0) != 0);
}

// Tries one behaviour and stores the device when it works. Failure leaves context->device as it
// was, so the caller can go on to the next behaviour.
bool TryCreate(DxContext *context, IDxSystem *system, D3DPRESENT_PARAMETERS *pp, uint32_t behaviour) {
    IDxDevice *device = nullptr;
    DxHresult hr;
    // An exception from the back-end becomes an ordinary failure, which keeps the chain of
    // attempts going.
    try {
        hr = system->CreateDevice(context->adapter.ordinal, D3DDEVTYPE_HAL, context->devWindow, behaviour, pp,
                                  &device);
    } catch (...) {
        hr = D3DERR_NOTAVAILABLE;
    }
    if (DxFailed(hr) || !device)
        return false;
    context->device = device;
    PublishCreatedDevice(context);
    return true;
}

// Switches the core to a mode and updates; false when the update failed.
bool SwitchMode(DxContext *context, uint32_t mode) {
    // The mode is reported first because IDxDeviceUpdate asks the core for it through queryMode
    // and takes that answer over devMode.
    if (DxCallbacks().reportMode)
        DxCallbacks().reportMode(context->deviceId, mode, 0);
    return IDxDeviceUpdate(context, UPDATE_FULL);
}

// Alt+Enter: windowed and full screen trade places. Full screen refused at
// the requested refresh rate is tried at the default one before giving up.
void ToggleFullscreen(DxContext *context) {
    uint32_t old = context->devMode;
    if (old == GR_MODE_HIDDEN)
        return;
    if (old == GR_MODE_WINDOWED) {
        // The update also answers true when a minimized window made it skip the device, so the
        // loss is checked separately.
        if (SwitchMode(context, GR_MODE_FULLSCREEN) && !context->devLost)
            return;
        bool hadRate = false;
        uint32_t rate = 0;
        hadRate = DxQueryMetric(context, GR_METRIC_REFRESH_RATE, &rate);
        // Rate 0 stands for the display's default. The old rate returns only if this second try
        // fails as well.
        DxStoreMetric(context, GR_METRIC_REFRESH_RATE, 0, false);
        if (SwitchMode(context, GR_MODE_FULLSCREEN) && !context->devLost)
            return;
        if (hadRate)
            DxStoreMetric(context, GR_METRIC_REFRESH_RATE, rate, false);
        SwitchMode(context, old);
        return;
    }
    // Leaving full screen has no second rate to try, so a failure goes straight back to the old
    // mode.
    if (!SwitchMode(context, GR_MODE_WINDOWED) || context->devLost)
        SwitchMode(context, old);
}

}  // namespace

// The user pointer is the context given in IDxDeviceCreateWindow. Moves and sizes are merely
// recorded as metrics here; the device is reset by the cases that call IDxDeviceUpdate.
bool IDxDeviceWindowProc(OsWindow *window, const OsWindowEvent &event, void *user) {
    auto *context = static_cast<DxContext *>(user);
    switch (event.type) {
    case OS_WINDOW_EVENT_MOVED:
        // Moves during an update come from the layer's own calls, and the position of a minimized
        // window is not one to restore.
        if (!s_updating && !OsWindowIsMinimized(window)) {
            // The coordinates are signed 16-bit values: 0xFFF6 must become -10, as on a monitor to
            // the left, and not 65526.
            DxStoreMetric(context, GR_METRIC_WINDOW_X, uint32_t(int32_t(int16_t(event.a))), true);
            DxStoreMetric(context, GR_METRIC_WINDOW_Y, uint32_t(int32_t(int16_t(event.b))), true);
        }
        return false;
    case OS_WINDOW_EVENT_RESIZED:
        if (!s_updating && !OsWindowIsMinimized(window)) {
            DxStoreMetric(context, GR_METRIC_WIDTH, uint32_t(int32_t(int16_t(event.a))), true);
            DxStoreMetric(context, GR_METRIC_HEIGHT, uint32_t(int32_t(int16_t(event.b))), true);
        }
        return false;
    case OS_WINDOW_EVENT_CLOSE:
        return true;  // the input layer still receives it and asks the game
    case OS_WINDOW_EVENT_ACTIVATED:
        // The desktop's accessibility hot keys are not the game's to switch
        // off here; the pointer stays in a full-screen window.
        OsWindowClipCursor(window, context->devMode == GR_MODE_FULLSCREEN);
        return false;
    case OS_WINDOW_EVENT_DEACTIVATED:
        OsWindowClipCursor(window, false);
        return false;
    case OS_WINDOW_EVENT_DISPLAY_CHANGED:
        // A windowed back buffer uses the desktop's format, so a changed display needs a reset.
        // While an update runs, a nested one would trip its assertion, so the bits wait in
        // pendingUpdateFlags for the next call.
        if (context->devMode == GR_MODE_WINDOWED) {
            if (s_updating)
                context->pendingUpdateFlags = UPDATE_DISPLAY_CHANGE;
            else
                IDxDeviceUpdate(context, UPDATE_DISPLAY_CHANGE);
        } else {
            IDxDeviceRefreshDisplayMode(context);
        }
        return false;
    case OS_WINDOW_EVENT_MAXIMIZED: {
        // Maximizing means full screen here; during an update the event is swallowed without
        // effect.
        if (s_updating)
            return true;
        uint32_t old = context->devMode;
        if (!SwitchMode(context, GR_MODE_FULLSCREEN))
            SwitchMode(context, old);
        return true;
    }
    case OS_WINDOW_EVENT_TOGGLE_FULLSCREEN:
        if (!s_updating)
            ToggleFullscreen(context);
        return true;  // swallowed even when nothing changes
    case OS_WINDOW_EVENT_CHAR:
        // Tab pages the performance overlay while there is one.
        if (event.a != '\t' || !context->perfHud)
            return false;
        DxPerfHudPage(context->perfHud, event.b != 0);
        return true;
    case OS_WINDOW_EVENT_SYSCHAR:
        if (!context->perfHud)
            return false;
        DxPerfHudKey(context->perfHud, char16_t(event.a));
        return true;
    default:
        return false;
    }
}

uint32_t IDxDeviceGetVisibleCount() {
    return uint32_t(s_visibleCount);
}

// Leaves the visibleCounted flags of the contexts alone. A context still flagged would take the
// count below zero when it leaves, so none may be counted at this point.
void IDxDeviceResetVisibleCount() {
    s_visibleCount = 0;
    s_updating = false;
}

void IDxDeviceRefreshDisplayMode(DxContext *context) {
    IDxSystem *system = DxGetD3D();
    DxHresult hr = system ? system->GetAdapterDisplayMode(context->adapter.ordinal, &context->displayMode)
                          : D3DERR_DEVICELOST;
    if (hr == D3DERR_DEVICELOST)
        context->displayMode = {1024, 768, 0, D3DFMT_X8R8G8B8};
    else
        DX_CHECK(hr);
    OsWindowRect work;
    OsDesktopGetWorkArea(&work);
    context->workArea = {work.left, work.top, work.right, work.bottom};
    DxStoreMetric(context, GR_METRIC_DISPLAY_REFRESH, context->displayMode.RefreshRate, false);
}

// Needs workArea filled in. The context is handed to the window as its user pointer and must
// therefore outlive it.
bool IDxDeviceCreateWindow(DxContext *context, const char *title) {
    OsWindowRect work = {context->workArea.left, context->workArea.top, context->workArea.right,
                         context->workArea.bottom};
    context->devWindow = OsWindowCreate(title, work);
    if (!context->devWindow)
        return false;
    OsWindowSetProc(context->devWindow, IDxDeviceWindowProc, context);
    return true;
}

// Prepares everything but the Direct3D device, which the first IDxDeviceUpdate makes. An early
// return leaves a partly built context that IDxDeviceDestroy can still take down.
uint32_t IDxDeviceCreate(DxContext *context, uint32_t adapterIndex) {
    // Stays hidden until the window is complete. IDxDeviceDestroy asserts this mode at its end,
    // and without a window nothing else would set it.
    context->devMode = GR_MODE_HIDDEN;
    // Set before the reference is tried, so IDxDeviceDestroy calls DxRelease even when DxAddRef
    // fails.
    context->loaderHeld = true;
    if (!DxAddRef())
        return DDI_ERR_RUNTIME;
    if (!DxAdapterGet(adapterIndex, &context->adapter))
        return DDI_ERR_NO_DEVICE;
    OsWindowRect work;
    OsDesktopGetWorkArea(&work);
    context->workArea = {work.left, work.top, work.right, work.bottom};
    const char *title = DxCallbacks().queryTitle ? DxCallbacks().queryTitle(context->deviceId) : "";
    if (!IDxDeviceCreateWindow(context, title))
        return DDI_ERR_NO_DEVICE;
    IDxDeviceRefreshDisplayMode(context);
    if (SDL_Window *sdl = OsWindowGetSdl(context->devWindow)) {
        if (!ImeIsInitialized())
            ImeInit();
        ImeAttachWindow(sdl);
    }
    // Place needs these to keep the frame inside the work area.
    OsWindowGetFrameBorders(context->devWindow, context->frameBorders);
    context->viewportRect[0] = context->viewportRect[1] = 0.0f;
    context->viewportRect[2] = context->viewportRect[3] = 1.0f;
    context->frameNumber = 1;
    context->clipFrustumId = DDI_INVALID_ID;
    context->cursorTexture = DDI_INVALID_ID;
    context->devRenderTarget = DDI_INVALID_ID;
    // Must precede JoinVisible, which does not count a hidden context.
    context->devMode = GR_MODE_WINDOWED;
    JoinVisible(context);
    if (context->adapter.caps & DX_CAPS_VS)
        context->maxBoneMatrices = (context->adapter.vsConstants - 53) / 3;
    return DDI_OK;
}

void IDxDeviceEndScene(DxContext *context) {
    if (context->sceneBegun) {
        context->device->EndScene();
        context->sceneBegun = 0;
    }
}

// This is where a lost device is brought back: a full update is tried before each new scene. A
// device that is missing or refuses the scene gives the same answer as a lost one.
DxResult IDxDeviceBeginScene(DxContext *context) {
    if (context->sceneBegun)
        return DDI_OK;
    if (context->devLost && !IDxDeviceUpdate(context, UPDATE_FULL))
        return DDI_ERR_DEVICE_LOST;
    if (!context->device || DxFailed(context->device->BeginScene()))
        return DDI_ERR_DEVICE_LOST;
    context->sceneBegun = 1;
    return DDI_OK;
}

void IDxDeviceRequestReset(DxContext *context) {
    context->resetPending = 1;
}

// The mode the device itself reported after its last reset, which need not equal displayMode, the
// adapter's mode as last read.
uint32_t IDxDeviceGetDisplayFormat(const DxContext *context) {
    return context->deviceDisplayMode.Format;
}

// Direct3D 9 refuses a reset while resources in its default pool or extra surfaces are alive, so
// this runs before one. The full flag, passed on to the textures and the layer hook, separates the
// end of the device from a mere reset.
void IDxDeviceReleaseResources(DxContext *context, bool full) {
    if (context->cursorIcon) {
        OsCursorDestroy(static_cast<OsCursor *>(context->cursorIcon));
        context->cursorIcon = nullptr;
    }
    DxReleaseDeclarations(context);
    DxBufferReleaseAll(context);
    DxTextureReleaseAll(context, full);
    if (DxGetLayerHooks().releaseResources)
        DxGetLayerHooks().releaseResources(context, full);
    DxSafeRelease(context->targetDepth);
    context->targetDepthWidth = context->targetDepthHeight = 0;
}

// References to the back buffer block a reset as well. With full the device goes last, after the
// surfaces it owns, and the scene mark is dropped without an EndScene call.
void IDxDeviceReleaseSurfaces(DxContext *context, bool full) {
    DxSafeRelease(context->backBuffer);
    DxSafeRelease(context->backBufferDepth);
    DxSafeRelease(context->readBackSurface);
    if (full) {
        context->sceneBegun = 0;
        DxSafeRelease(context->device);
    }
}

// Resets the device if there is one and creates it otherwise, trying a second depth format if the
// first is refused. It needs the rectangle from Place. On success it restores the states and
// textures; on failure it marks the device lost, and the next BeginScene tries again.
bool IDxDeviceResetOrCreate(DxContext *context) {
    IDxDeviceReleaseResources(context, false);
    IDxSystem *system = DxGetD3D();
    ASSERTMSG(system, "d3d");
    bool fullscreen = context->devMode == GR_MODE_FULLSCREEN;
    if (fullscreen) {
        uint32_t bits = DxMetricOr(context, GR_METRIC_COLOR_BITS, Is32Bit(context->displayMode.Format) ? 32 : 16);
        // Stores the depth that FillPresentParams will really use: a request for 24 is shown as
        // 32.
        DxStoreMetric(context, GR_METRIC_COLOR_BITS, bits > 16 ? 32 : 16, false);
    }
    ImeSetFullScreen(fullscreen);
    uint32_t depths[2] = {D3DFMT_D24S8, D3DFMT_D16};
    // Adapters with this flag start at the 16-bit format in a window, which leaves them a single
    // attempt.
    uint32_t first = (!fullscreen && (Compat(context) & COMPAT_DEPTH16_WINDOWED)) ? 1 : 0;
    bool created = false;
    bool ok = false;
    D3DPRESENT_PARAMETERS pp = {};
    uint32_t attempt = first;
    for (; attempt < 2 && !ok; ++attempt) {
        FillPresentParams(context, &pp, depths[attempt]);
        // Checked on each pass: a device whose reset failed stays in place and is reset again with
        // the next format.
        if (context->device) {
            IDxDeviceReleaseSurfaces(context, false);
            context->device->TestCooperativeLevel();
            ok = !DxFailed(context->device->Reset(&pp));
        } else {
            bool software = (Compat(context) & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
                            !(context->adapter.caps & DX_CAPS_VS);
            uint32_t vp = software ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
            // From the most demanding to the least: a pure device, the same without the pure flag,
            // then software vertex processing. The first that yields a device ends the chain.
            ok = TryCreate(context, system, &pp, D3DCREATE_PUREDEVICE | vp) || TryCreate(context, system, &pp, vp);
            context->softwareVertexProcessing = software;
            if (!ok && TryCreate(context, system, &pp, D3DCREATE_SOFTWARE_VERTEXPROCESSING)) {
                ok = true;
                context->softwareVertexProcessing = 1;
            }
            created = ok;
        }
    }
    if (!ok) {
        context->devLost = 1;
        return false;
    }
    // The loop steps on once more after a success, so the format used is one back: success with
    // D24S8 leaves attempt at 1 and gives index 0.
    uint32_t used = attempt - 1;
    context->stencilAvailable = depths[used] == D3DFMT_D24S8;
    context->devLost = 0;
    DX_CHECK(context->device->GetDisplayMode(&context->deviceDisplayMode));
    context->depthFormat = depths[used];
    context->multiSampleType = pp.MultiSampleType;
    context->multiSampleQuality = pp.MultiSampleQuality;
    context->resetVideoMemory = context->adapter.videoMemory;
    DX_CHECK(context->device->SetRenderState(D3DRS_NORMALIZENORMALS, (context->adapter.caps & DX_CAPS_HW_TNL) ? 1 : 0));
    // Dithering hides the colour steps of a 16-bit back buffer and is of no use at 32 bits.
    DX_CHECK(context->device->SetRenderState(D3DRS_DITHERENABLE, Is32Bit(pp.BackBufferFormat) ? 0 : 1));
    DX_CHECK(context->device->SetRenderState(D3DRS_LOCALVIEWER, 0));
    // Brings back the textures that IDxDeviceReleaseResources dropped at the start.
    DxTextureRecreate(context);
    // A reset puts the device's states back to their defaults (a GL device
    // only its render states): the state cache starts over from the
    // defaults it sends, or the first pass after the reset that matches the
    // last one before it would skip its blend and stage states.
    DxStateResetDevice(context);
    DxDrawStateReset(context);
    if (DxGetLayerHooks().restoreAfterReset)
        DxGetLayerHooks().restoreAfterReset(context);
    IDxDeviceApplyGamma(context);
    DxStoreMetric(context, GR_METRIC_CAPS, CapsMetric(context), false);
    // A new device is not announced; a reset is, to both the input queue and the core.
    if (!created) {
        OsInputPostDeviceMessage(DX_DEVICE_MSG_RESET_DONE);
        if (DxCallbacks().reportReset)
            DxCallbacks().reportReset(context->deviceId);
    }
    return true;
}

// Applies the requested state bits in a fixed order: mode, display, window and device, then the
// states that need a working device. It answers false when there is no window or the device could
// not be made or reset, and true even if a minimized window made it skip the device.
bool IDxDeviceUpdate(DxContext *context, uint32_t bits) {
    if (!context->devWindow)
        return false;
    // Bits parked by the window procedure join in. They are cleared at once, so those that arrive
    // during this run are kept for the next.
    bits |= context->pendingUpdateFlags;
    context->pendingUpdateFlags = 0;
    // A scene must be closed before the device can be reset.
    if (context->device)
        IDxDeviceEndScene(context);
    ASSERTMSG(!s_updating, "!s_updating");
    s_updating = true;

    // Out of the count before the mode changes and back in after, so a switch to or from hidden is
    // counted once.
    LeaveVisible(context);
    uint32_t mode = context->devMode;
    if (DxCallbacks().queryMode)
        DxCallbacks().queryMode(context->deviceId, &mode);
    // The core may ask for a window that the adapter cannot give. The mode really used is reported
    // back below.
    if ((Compat(context) & COMPAT_NO_WINDOWED) && mode == GR_MODE_WINDOWED)
        mode = GR_MODE_FULLSCREEN;
    context->devMode = mode;
    if (DxCallbacks().reportMode)
        DxCallbacks().reportMode(context->deviceId, mode, 0);
    JoinVisible(context);

    if (context->devMode == GR_MODE_WINDOWED || (bits & UPDATE_DISPLAY))
        IDxDeviceRefreshDisplayMode(context);
    if (bits & UPDATE_SHADER_LEVEL)
        DxReleaseDeclarations(context);
    if ((bits & UPDATE_TITLE) && DxCallbacks().queryTitle)
        OsWindowSetTitle(context->devWindow, DxCallbacks().queryTitle(context->deviceId));
    if (bits & UPDATE_FRAME_CAP) {
        uint32_t fps = DxMetricOr(context, GR_METRIC_MAX_FPS, 0);
        // Whole milliseconds: 60 frames give 16. A cap of 0, or one above 1000, ends up as no
        // interval.
        context->frameIntervalMs = fps ? 1000 / fps : 0;
    }
    // A minimized window has no useful size for a back buffer.
    if ((bits & UPDATE_DEVICE) && !OsWindowIsMinimized(context->devWindow)) {
        // The order matters: Restyle settles the frame, Place measures and sets windowRect, and
        // the reset sizes the back buffer from it.
        Restyle(context);
        Place(context, bits);
        bool ok = IDxDeviceResetOrCreate(context);
        if (context->device && !context->devLost) {
            IDxSurface *back = nullptr;
            DX_CHECK(context->device->GetBackBuffer(&back));
            DX_CHECK(back->GetDesc(&context->backBufferDesc));
            // GetBackBuffer adds a reference; kept, it would make the next reset fail.
            back->Release();
            // The size really obtained replaces the requested one, and Move then fits the window
            // to it.
            DxStoreMetric(context, GR_METRIC_WIDTH, context->backBufferDesc.Width, false);
            DxStoreMetric(context, GR_METRIC_HEIGHT, context->backBufferDesc.Height, false);
        } else {
            context->backBufferDesc.Width = context->backBufferDesc.Height = 0;
        }
        if (!ok) {
            ASSERTMSG(context->devLost, "context->devLost");
            // This early exit has to clear the mark itself, or the next update would assert.
            s_updating = false;
            return false;
        }
        Move(context);
        OsWindowShow(context->devWindow, context->devMode != GR_MODE_HIDDEN);
    } else if (bits & UPDATE_PLACE) {
        Place(context, bits);
        Move(context);
    }
    if (context->device && !context->devLost) {
        if (bits & UPDATE_CLIP)
            IDxDeviceApplyClipPlanes(context, nullptr);
        if (bits & UPDATE_CURSOR)
            IDxDeviceBuildCursor(context);
        if (bits & UPDATE_GAMMA)
            IDxDeviceApplyGamma(context);
        if (bits & UPDATE_VIEWPORT)
            IDxDeviceApplyViewport(context);
    }
    if (bits & UPDATE_FILTER)
        context->trilinearOn = DxMetricOr(context, GR_METRIC_TRILINEAR, 0) && (context->adapter.caps & DX_CAPS_TRILINEAR);
    // Read after the declarations were released above; without a metric the level is 3.
    if (bits & UPDATE_SHADER_LEVEL)
        context->shaderLevel = DxMetricOr(context, GR_METRIC_SHADER_LEVEL, 3);
    if (bits & UPDATE_TEXTURE_DETAIL)
        DxTextureSetGlobalSkip(context, DxMetricOr(context, GR_METRIC_TEXTURE_REDUCTION, 0));
    s_updating = false;
    return true;
}

// Takes down a context in whatever state creation or loss left it. What belongs to the device goes
// first, then the device, then the window it draws into, and last the reference on the system.
void IDxDeviceDestroy(DxContext *context) {
    ASSERTMSG(!s_updating, "!s_updating");
    // Keeps the window procedure from recording moves or starting updates while the window is
    // taken down.
    s_updating = true;
    DxPerfHudDestroy(context->perfHud);
    context->perfHud = nullptr;
    if (context->device) {
        IDxDeviceEndScene(context);
        // Shader objects belong to the device: they go while it still exists.
        DxShaderReleaseAll(context);
        IDxDeviceReleaseResources(context, true);
    } else if (context->cursorIcon) {
        OsCursorDestroy(static_cast<OsCursor *>(context->cursorIcon));
        context->cursorIcon = nullptr;
    }
    // Whatever is left when no device could be made again goes too.
    DxBufferReleaseAll(context);
    DxTextureReleaseAll(context, true);
    // Shader objects belong to the device: they go before it does.
    DxShaderReleaseAll(context);
    IDxDeviceReleaseSurfaces(context, true);
    DxCmdDestroyWindow(context);
    // Holds either because the window was just destroyed or because creation stopped before
    // leaving this mode.
    ASSERTMSG(context->devMode == GR_MODE_HIDDEN, "context->devMode == GR_MODE_HIDDEN");
    s_updating = false;
    if (context->loaderHeld) {
        context->loaderHeld = false;
        DxRelease();
    }
}

// A second call finds no window and answers success, so the core may send this before it destroys
// the device.
uint32_t DxCmdDestroyWindow(DxContext *context) {
    if (!context->devWindow)
        return DDI_OK;
    // What the window system's destroy notice does.
    if (context->devMode != GR_MODE_HIDDEN) {
        LeaveVisible(context);
        context->devMode = GR_MODE_HIDDEN;
    }
    // The input method has to let go of the window while it still exists.
    if (SDL_Window *sdl = OsWindowGetSdl(context->devWindow))
        ImeDetachWindow(sdl);
    OsWindowDestroy(context->devWindow);
    context->devWindow = nullptr;
    return DDI_OK;
}

// At least one of the three caps listed must be named; other bits are ignored. The change is made
// in the context's copy of the adapter data, so it outlasts resets, and a device created later
// without DX_CAPS_VS uses software vertex processing.
uint32_t DxCmdDisableCaps(DxContext *context, const uint8_t *record) {
    DdiCmdDisableCaps cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    const uint32_t allowDisable = DX_CAPS_PS_11 | DX_CAPS_VS_A | DX_CAPS_VS;
    ASSERTMSG(cmd.bits & allowDisable, "cmd.disabledDevCaps & allowDisable");
    uint32_t bits = cmd.bits & allowDisable;
    // The second vertex shader cap cannot stand without the first.
    if (bits & DX_CAPS_VS)
        bits |= DX_CAPS_VS_A;
    context->adapter.caps &= ~bits;
    DxStoreMetric(context, GR_METRIC_CAPS, CapsMetric(context), false);
    return DDI_OK;
}

// Both outputs are optional. The flag is inverted: the compat bit being set answers 0.
uint32_t DxCmdGetInfo(DxContext *context, const uint8_t *record) {
    DdiCmdGetInfo cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (cmd.flag)
        *cmd.flag = (Compat(context) & COMPAT_INFO_FLAG) ? 0 : 1;
    if (cmd.buffer && cmd.chars) {
        uint32_t i = 0;
        // Stops at the buffer, at 32 characters or at the end of the text, whichever comes first,
        // and leaves room for the terminator: 8 characters of space hold 7 and a zero.
        for (; i + 1 < cmd.chars && i < 32 && context->adapter.description[i]; ++i)
            cmd.buffer[i] = context->adapter.description[i];
        cmd.buffer[i] = 0;
    }
    return DDI_OK;
}

uint32_t DxCmdGetWindow(DxContext *context, const uint8_t *record) {
    DdiCmdGetWindow cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    ASSERTMSG(DxGetD3D(), "d3d");
    if (cmd.window)
        *cmd.window = context->devWindow;
    return DDI_OK;
}

// Answers success even if the reset fails, since that leaves devLost set for BeginScene to deal
// with. A device already lost is left to that path as well.
uint32_t DxCmdReset(DxContext *context) {
    ASSERTMSG(context->device, "context->device");
    IDxDeviceEndScene(context);
    if (!context->devLost && !(Compat(context) & COMPAT_NO_RESET_COMMAND))
        IDxDeviceResetOrCreate(context);
    return DDI_OK;
}

uint32_t DxCmdUpdate(DxContext *context, const uint8_t *record) {
    DdiCmdUpdateState cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    ASSERTMSG(DxGetD3D(), "d3d");
    // The window is tested first because IDxDeviceUpdate answers false without one, and here that
    // is not an error.
    if (context->devWindow && !IDxDeviceUpdate(context, cmd.pending))
        return DDI_ERR_STATE_NOT_APPLIED;
    return DDI_OK;
}
