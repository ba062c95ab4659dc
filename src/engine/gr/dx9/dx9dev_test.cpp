/*
 * Drives the Direct3D 9 device layer through DDI commands and compares the outcome with a
 * recording device's log, render states and present parameters. Metrics set in g_dxCore before
 * CreateLive shape the device; later metric changes take effect through Update, which resets the
 * live device. Faults switched on with DxRecSetFaults steer the error paths, and DxRecFind gives
 * -1 when the log lacks an entry, so many cases clear the log just before the step they check. The
 * context, the core's metrics and its reset count are shared by the layer and the tests, which
 * sometimes write to them directly to set up a state.
 */
#include "engine/gr/dx9/testsupport/dxtestcore.h"

#include "engine/gr/dx9/dx9state.h"

#include "base/os/ime/imeinput.h"
#include "base/os/osinput.h"
#include "base/os/osmem.h"
#include "base/os/oswindow.h"
#include "engine/gr/grint.h"
#include "engine/gr/img/imgfmt.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace {

using DxDeviceTest = DxTest;

// The windowed size is set before creation because the first Update builds the present parameters
// from the metrics. What the device really got is then written back to the metrics, so the test
// checks both directions.
TEST_F(DxDeviceTest, FirstUpdateCreatesTheDeviceAndPublishesWhatItGot) {
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 480);
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxContext *context = DxGetContext(0);
    ASSERT_NE(context->device, nullptr);
    const D3DPRESENT_PARAMETERS &pp = DxRecGetPresentParams();
    EXPECT_EQ(pp.BackBufferWidth, 640u);
    EXPECT_EQ(pp.BackBufferHeight, 480u);
    EXPECT_EQ(pp.Windowed, 1);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);  // the desktop's
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    // Hardware vertex processing on a pure device first.
    EXPECT_NE(DxRecFind("CreateDevice 0x50"), -1);
    // Facts about the adapter do not depend on the mode, so they are expected in the metrics of
    // every mode, while size, caps and refresh rate are checked for the windowed mode only. The
    // video memory is 256u << 20 = 268435456.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        EXPECT_EQ(g_dxCore.metrics[mode][GR_METRIC_VENDOR_ID], 0x1234u);
        EXPECT_EQ(g_dxCore.metrics[mode][GR_METRIC_DEVICE_ID], 0x5678u);
        EXPECT_EQ(g_dxCore.metrics[mode][GR_METRIC_VIDEO_MEMORY], 256u << 20);
        EXPECT_EQ(g_dxCore.metrics[mode][GR_METRIC_COMPAT_LEVEL_A], 2u);
    }
    EXPECT_EQ(g_dxCore.metrics[GR_MODE_WINDOWED][GR_METRIC_WIDTH], 640u);
    EXPECT_TRUE(g_dxCore.metrics[GR_MODE_WINDOWED][GR_METRIC_CAPS] & DX_CAPS_STENCIL);
    EXPECT_EQ(g_dxCore.metrics[GR_MODE_WINDOWED][GR_METRIC_DISPLAY_REFRESH], 60u);
    EXPECT_TRUE(context->stencilAvailable);
    EXPECT_TRUE(OsWindowIsVisible(context->devWindow));
    EXPECT_EQ(g_dxCore.resets, 0u);  // a creation is not a reset
    EXPECT_EQ(DxRecGetRenderState(D3DRS_NORMALIZENORMALS), 1u);
    EXPECT_EQ(DxRecGetRenderState(D3DRS_DITHERENABLE), 0u);
}

// The depth format is chosen during creation, so the fault that refuses D24S8 must be set before
// CreateLive. Falling back to D16 costs the stencil bits, and this has to show both in the context
// and in the published caps metric.
TEST_F(DxDeviceTest, DepthFallsBackToSixteenBitsWithoutStencil) {
    DxRecSetFaults(DX_REC_FAULT_D24S8);
    ASSERT_EQ(CreateLive(0), DDI_OK);
    EXPECT_EQ(DxRecGetPresentParams().AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_FALSE(DxGetContext(0)->stencilAvailable);
    EXPECT_FALSE(g_dxCore.metrics[GR_MODE_WINDOWED][GR_METRIC_CAPS] & DX_CAPS_STENCIL);
    // A stencil clear without a stencil buffer clears less.
    DxRecClearLog();
    // D3DCLEAR_TARGET is 1 and D3DCLEAR_STENCIL is 4, so passing both on would log flags=5.
    // Without a stencil buffer the layer drops the 4 and clears the colour only. The space after
    // the 1 keeps longer numbers from matching.
    Clear(0, 0, DDI_CLEAR_COLOR | DDI_CLEAR_STENCIL);
    EXPECT_NE(DxRecFind("Clear flags=1 "), -1);
}

// Creating the DDI device succeeds even under the fault, since the Direct3D device is only made by
// Update. A failure there marks the context lost, and from then on each scene start tries the
// creation again.
TEST_F(DxDeviceTest, FailedCreationLeavesTheDeviceLostAndBeginSceneRetries) {
    DxRecSetFaults(DX_REC_FAULT_CREATE);
    ASSERT_EQ(CreateDevice(0), DDI_OK);
    EXPECT_EQ(Update(0, GR_PENDING_ALL), DDI_ERR_STATE_NOT_APPLIED);
    EXPECT_TRUE(DxGetContext(0)->devLost);
    // Clearing the log here makes sure that the CreateDevice entry found below comes from the
    // retry and not from the failed Update.
    DxRecClearLog();
    EXPECT_EQ(Clear(0, 0), DDI_OK);  // lost: nothing drawn, answered as done
    EXPECT_NE(DxRecFind("CreateDevice"), -1);
    EXPECT_EQ(DxRecFind("Clear"), -1);
    // With the fault gone the same command recreates the device and then goes on to clear, so the
    // frame that recovers the device is already drawn.
    DxRecSetFaults(0);
    DxRecClearLog();
    EXPECT_EQ(Clear(0, 0xFF00FF00), DDI_OK);
    EXPECT_NE(DxRecFind("Clear flags=1 color=ff00ff00"), -1);
    EXPECT_FALSE(DxGetContext(0)->devLost);
}

// A loss during a frame marks the context lost by the time EndFrame returns. Recovery then goes
// through Reset on the existing device, unlike a failed creation, where there is no device to
// reset.
TEST_F(DxDeviceTest, LostAtPresentIsResetByTheNextSceneAndReported) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxRecSetFaults(DX_REC_FAULT_DEVICE_LOST);
    Clear(0, 0);
    EndFrame(0);
    EXPECT_TRUE(DxGetContext(0)->devLost);
    // Still lost: draws are skipped, read-back says so.
    static bool s_called;
    // The callback is a lambda without captures, so it can report only through static state. The
    // flag is set back by hand because a static keeps its value if the test runs again in the same
    // process.
    s_called = false;
    DdiCmdReadBack readBack{};
    readBack.callback = [](void *, uint32_t, const uint32_t *, uint32_t, uint32_t, const uint32_t *, const void *) {
        s_called = true;
    };
    EXPECT_EQ(Send(0, readBack, DDI_CMD_READ_BACK), DDI_OK);  // 2 is reported as done
    EXPECT_FALSE(s_called);
    // The fault is still on, so starting another scene cannot bring the device back; the command
    // reports success all the same and the context stays lost.
    EXPECT_EQ(Clear(0, 0), DDI_OK);
    EXPECT_TRUE(DxGetContext(0)->devLost);
    DxRecSetFaults(0);
    DxRecClearLog();
    Clear(0, 0);
    EXPECT_FALSE(DxGetContext(0)->devLost);
    EXPECT_NE(DxRecFind("Reset"), -1);
    EXPECT_EQ(DxRecFind("CreateDevice"), -1);
    // Only the reset that succeeded is counted: the scene started under the fault left the count
    // alone.
    EXPECT_EQ(g_dxCore.resets, 1u);
    EndFrame(0);
    EXPECT_EQ(SendEmpty(0, DDI_CMD_DESTROY_DEVICE), DDI_OK);
    // After a loss and a reset, destruction must still release each object the layer made, or the
    // recorder's count would stay above zero.
    EXPECT_EQ(DxRecLiveObjects(), 0);
}

// Follows the depth surface through four switches: no memory for it, enough memory, back to the
// back buffer, and a driver error. The fault is raised only after the test has its own texture, so
// that it strikes the layer's allocation and not the one made here.
TEST_F(DxDeviceTest, OutOfVideoMemoryForATargetDepthGivesEight) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    static IDxSurface *s_target;
    IDxTexture *texture = nullptr;
    ASSERT_FALSE(DxFailed(DxGetContext(0)->device->CreateTexture(2048, 2048, 1, D3DUSAGE_RENDERTARGET,
                                                                 D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture)));
    // GetSurfaceLevel adds a reference that belongs to the test, so the texture pointer can be
    // released at once while the surface stays usable until the final Release.
    texture->GetSurfaceLevel(0, &s_target);
    texture->Release();
    DxLayerHooks hooks{};
    hooks.targetSurface = [](DxContext *, uint32_t, IDxSurface **surface, uint32_t *w, uint32_t *h) {
        // The hook gives the caller a reference of its own, as COM out parameters do. Without the
        // AddRef, the caller's Release would use up the reference held in s_target.
        s_target->AddRef();
        *surface = s_target;
        *w = *h = 2048;
        // The cast fixes the lambda's return type as uint32_t; without it the type would be
        // deduced from DDI_OK itself.
        return uint32_t(DDI_OK);
    };
    DxSetLayerHooks(hooks);
    DdiCmdSetRenderTarget target{};
    target.textureId = 7;
    target.useDepth = 1;
    DxRecSetFaults(DX_REC_FAULT_OUT_OF_VIDEO_MEMORY);
    EXPECT_EQ(Send(0, target, DDI_CMD_SET_RENDER_TARGET), DDI_ERR_OUT_OF_VIDEO_MEMORY);
    EXPECT_NE(DxRecFind("SetDepthStencilSurface none"), -1);
    // With memory: a shared depth surface of the target's size.
    DxRecSetFaults(0);
    // The earlier attempt also left entries in the log, so it is emptied to show that this switch
    // creates and binds the depth surface.
    DxRecClearLog();
    EXPECT_EQ(Send(0, target, DDI_CMD_SET_RENDER_TARGET), DDI_OK);
    EXPECT_NE(DxRecFind("CreateDepthStencilSurface 2048x2048"), -1);
    EXPECT_NE(DxRecFind("SetDepthStencilSurface own"), -1);
    // Back to the back buffer and its depth.
    target.textureId = DDI_INVALID_ID;
    EXPECT_EQ(Send(0, target, DDI_CMD_SET_RENDER_TARGET), DDI_OK);
    EXPECT_NE(DxRecFind("SetDepthStencilSurface back"), -1);
    // A driver error on the switch asks for a reset.
    DxRecSetFaults(DX_REC_FAULT_DRIVER_ERROR);
    // The switch itself answers DDI_OK even though the driver failed; the error survives only as
    // resetPending, which the end of the frame acts on and clears.
    target.textureId = 7;
    EXPECT_EQ(Send(0, target, DDI_CMD_SET_RENDER_TARGET), DDI_OK);  // 3 is reported as done
    EXPECT_TRUE(DxGetContext(0)->resetPending);
    EndFrame(0);
    EXPECT_FALSE(DxGetContext(0)->resetPending);
    s_target->Release();
}

// Two compatibility flags are tried: one limits the depth format while windowed, the other rules
// out windowed mode altogether.
TEST_F(DxDeviceTest, CompatibilityForbidsWindowedMode) {
    DxRecAdapter adapter = DxRecDefaultAdapter();
    adapter.id.VendorId = 0x10DE;
    adapter.id.DriverVersion = 0x0005000000000000ull;  // old driver: 16-bit depth when windowed
    DxRecSetAdapters({adapter});
    ASSERT_EQ(CreateDevice(0), DDI_OK);
    DxContext *context = DxGetContext(0);
    // The flag comes from matching the adapter's vendor and driver version, not from a refused
    // format: no fault is set, yet the windowed device gets D16.
    EXPECT_TRUE(context->adapter.compatFlags & COMPAT_DEPTH16_WINDOWED);
    ASSERT_EQ(Update(0, GR_PENDING_ALL), DDI_OK);
    EXPECT_EQ(DxRecGetPresentParams().AutoDepthStencilFormat, D3DFMT_D16);
    // Setting the flag by hand on a live context acts only when Update next runs. The layer then
    // moves to full screen and also changes the core's mode, so that the two agree.
    context->adapter.compatFlags |= COMPAT_NO_WINDOWED;
    ASSERT_EQ(Update(0, 0x80), DDI_OK);
    EXPECT_EQ(context->devMode, GR_MODE_FULLSCREEN);
    EXPECT_EQ(g_dxCore.mode, GR_MODE_FULLSCREEN);
    EXPECT_EQ(DxRecGetPresentParams().Windowed, 0);
    // The 16-bit limit holds for windowed mode only, so the same adapter gets D24S8 again after
    // the switch.
    EXPECT_EQ(DxRecGetPresentParams().AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(g_dxCore.metrics[GR_MODE_FULLSCREEN][GR_METRIC_COLOR_BITS], 32u);
    // The mode switch keeps the device and resets it; the first creation is not counted, which
    // leaves exactly one.
    EXPECT_EQ(g_dxCore.resets, 1u);
}

// The device window's procedure: moves and sizes become notified metrics
// (not while minimised), Alt+Enter trades windowed and full screen, and the
// pointer is kept inside an active full-screen window.
TEST_F(DxDeviceTest, WindowNoticesBecomeMetricsAndModeSwitches) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxContext *context = DxGetContext(0);
    OsWindow *window = context->devWindow;
    const uint32_t m = GR_MODE_WINDOWED;
    // Creation may already have notified some metrics. Starting from zero lets the check below
    // demand exactly the two position bits and no others.
    g_dxCore.notified[m] = 0;
    // A move returns false, while close and the full-screen toggle return true. The position -20
    // is stored in an unsigned metric, so it has to be cast back to int32_t to compare.
    EXPECT_FALSE(OsWindowDispatch(window, {OS_WINDOW_EVENT_MOVED, 30, -20}));
    EXPECT_EQ(g_dxCore.metrics[m][GR_METRIC_WINDOW_X], 30u);
    EXPECT_EQ(int32_t(g_dxCore.metrics[m][GR_METRIC_WINDOW_Y]), -20);
    EXPECT_EQ(g_dxCore.notified[m], (1u << GR_METRIC_WINDOW_X) | (1u << GR_METRIC_WINDOW_Y));
    // The height arrives as 0x10000 + 480 = 66016. Only its low 16 bits are kept, which gives 480.
    OsWindowDispatch(window, {OS_WINDOW_EVENT_RESIZED, 640, 0x10000 + 480});  // 16 bits each
    EXPECT_EQ(g_dxCore.metrics[m][GR_METRIC_WIDTH], 640u);
    EXPECT_EQ(g_dxCore.metrics[m][GR_METRIC_HEIGHT], 480u);
    // Minimised: sizes and moves change nothing; restored, moves count again.
    OsWindowDispatch(window, {OS_WINDOW_EVENT_MINIMIZED, 0, 0});
    OsWindowDispatch(window, {OS_WINDOW_EVENT_RESIZED, 0, 0});
    // Windows parks minimised windows at -32000, -32000. Taking that as a real position, or 0 by 0
    // as a real size, would overwrite the values that the window needs when it is restored.
    OsWindowDispatch(window, {OS_WINDOW_EVENT_MOVED, -32000, -32000});
    EXPECT_EQ(g_dxCore.metrics[m][GR_METRIC_WIDTH], 640u);
    EXPECT_EQ(g_dxCore.metrics[m][GR_METRIC_WINDOW_X], 30u);
    OsWindowDispatch(window, {OS_WINDOW_EVENT_RESTORED, 0, 0});
    OsWindowDispatch(window, {OS_WINDOW_EVENT_MOVED, 31, 5});
    EXPECT_EQ(g_dxCore.metrics[m][GR_METRIC_WINDOW_X], 31u);
    EXPECT_TRUE(OsWindowDispatch(window, {OS_WINDOW_EVENT_CLOSE, 0, 0}));

    EXPECT_TRUE(OsWindowDispatch(window, {OS_WINDOW_EVENT_TOGGLE_FULLSCREEN, 0, 0}));
    EXPECT_EQ(context->devMode, GR_MODE_FULLSCREEN);
    EXPECT_EQ(g_dxCore.mode, GR_MODE_FULLSCREEN);
    EXPECT_EQ(DxRecGetPresentParams().Windowed, 0);
    EXPECT_TRUE(OsWindowIsFullscreen(window));
    // Activation confines the pointer only in full screen and deactivation frees it; the same
    // event after the switch back to windowed leaves it free.
    OsWindowDispatch(window, {OS_WINDOW_EVENT_ACTIVATED, 0, 0});
    EXPECT_TRUE(OsWindowIsCursorClipped(window));
    OsWindowDispatch(window, {OS_WINDOW_EVENT_DEACTIVATED, 0, 0});
    EXPECT_FALSE(OsWindowIsCursorClipped(window));
    EXPECT_TRUE(OsWindowDispatch(window, {OS_WINDOW_EVENT_TOGGLE_FULLSCREEN, 0, 0}));
    EXPECT_EQ(context->devMode, GR_MODE_WINDOWED);
    EXPECT_EQ(DxRecGetPresentParams().Windowed, 1);
    OsWindowDispatch(window, {OS_WINDOW_EVENT_ACTIVATED, 0, 0});
    EXPECT_FALSE(OsWindowIsCursorClipped(window));

    // Hidden: Alt+Enter is swallowed and changes nothing.
    g_dxCore.mode = GR_MODE_HIDDEN;
    // Writing the core's mode is not enough by itself; Update carries it over to context->devMode.
    // The log is cleared afterwards, so any Reset found later could only come from the toggle.
    ASSERT_EQ(Update(0, 0x80), DDI_OK);
    DxRecClearLog();
    EXPECT_TRUE(OsWindowDispatch(window, {OS_WINDOW_EVENT_TOGGLE_FULLSCREEN, 0, 0}));
    EXPECT_EQ(context->devMode, GR_MODE_HIDDEN);
    EXPECT_EQ(DxRecFind("Reset"), -1);
}

// Antialias 3 comes out as multisample type 4, so the metric is not passed on as it is. Vsync 0
// gives the immediate interval and an explicit 1 gives INTERVAL_ONE, whereas the untouched metric
// in the first test gives the default interval.
TEST_F(DxDeviceTest, PresentParametersFollowTheMetrics) {
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_VSYNC, 0);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, 3);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 0);  // never a zero-sized back buffer
    ASSERT_EQ(CreateLive(0), DDI_OK);
    const D3DPRESENT_PARAMETERS &pp = DxRecGetPresentParams();
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(pp.MultiSampleType, 4u);
    EXPECT_GE(pp.BackBufferWidth, 1u);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_VSYNC, 1);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 320);
    // Changed metrics reach the live device through this Update. The stored back buffer
    // description must be refreshed too, or code that reads its Width would still work with the
    // old size.
    ASSERT_EQ(Update(0, 0x2000), DDI_OK);
    EXPECT_EQ(DxRecGetPresentParams().PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(DxRecGetPresentParams().BackBufferWidth, 320u);
    EXPECT_EQ(DxGetContext(0)->backBufferDesc.Width, 320u);
}

// The rectangle is x0, y0, x1, y1 as fractions of the target with y counted from the bottom, while
// Direct3D counts Y from the top. The layer therefore has to flip it.
TEST_F(DxDeviceTest, ViewportFractionsBecomePixels) {
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 600);
    ASSERT_EQ(CreateLive(0), DDI_OK);
    struct Case {
        float rect[4];
        D3DVIEWPORT9 expect;
    };
    // On 800x600, the second case covers y 0 to 0.5: height 0.5 * 600 = 300 and Y = 600 - 300 =
    // 300. The third covers x 0.25 to 0.75 and y 0.5 to 1: X = 200, width 400, Y = 600 - 600 = 0,
    // height 300.
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 800, 600, 0, 1}},
        {{0, 0, 0.5f, 0.5f}, {0, 300, 400, 300, 0, 1}},
        {{0.25f, 0.5f, 0.75f, 1}, {200, 0, 400, 300, 0, 1}},
    };
    for (const Case &c : cases) {
        DdiCmdSetViewport cmd{};
        // Copies four floats starting at x0, so the command's x0, y0, x1 and y1 must stay next to
        // each other in that order.
        std::memcpy(&cmd.x0, c.rect, sizeof(c.rect));
        cmd.applyNow = 1;
        EXPECT_EQ(Send(0, cmd, DDI_CMD_SET_VIEWPORT), DDI_OK);
        D3DVIEWPORT9 vp = DxRecGetViewport();
        // Comparing whole vectors prints all four numbers on a mismatch. The streamed value is x1,
        // which differs in each case and so tells them apart.
        EXPECT_EQ((std::vector<uint32_t>{vp.X, vp.Y, vp.Width, vp.Height}),
                  (std::vector<uint32_t>{c.expect.X, c.expect.Y, c.expect.Width, c.expect.Height}))
            << c.rect[2];
    }
    // Here the width is 0.25 - 0.75 = -0.5. A reversed rectangle is a caller's error that stops
    // the program with an assertion; it is not swapped or clamped.
    DdiCmdSetViewport bad{};
    bad.x0 = 0.75f;
    bad.x1 = 0.25f;
    bad.y1 = 1;
    bad.applyNow = 1;
    EXPECT_DEATH(Send(0, bad, DDI_CMD_SET_VIEWPORT), "width >= 0");
}

// A 4x2 target keeps the numbers easy to check: four pixels of four bytes give a pitch of 16, and
// 4 * 2 = 8 pixels all hold the clear colour.
TEST_F(DxDeviceTest, ReadBackHandsTheBackBufferToTheCallback) {
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 4);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 2);
    ASSERT_EQ(CreateLive(0), DDI_OK);
    Clear(0, 0xFF336699);
    static std::vector<uint32_t> s_pixels;
    static uint32_t s_pitch, s_format, s_size[2];
    s_pixels.clear();
    DdiCmdReadBack cmd{};
    cmd.callback = [](void *, uint32_t, const uint32_t *, uint32_t pitch, uint32_t format, const uint32_t *size,
                      const void *bits) {
        s_pitch = pitch;
        s_format = format;
        s_size[0] = size[0];
        s_size[1] = size[1];
        if (bits) {
            auto *p = static_cast<const uint32_t *>(bits);
            // The pixels can be taken as one run because the pitch of 16 bytes equals the row
            // size, with no padding between rows.
            s_pixels.assign(p, p + size[0] * size[1]);
        }
    };
    EXPECT_EQ(Send(0, cmd, DDI_CMD_READ_BACK), DDI_OK);
    EXPECT_EQ(s_pitch, 16u);
    EXPECT_EQ(s_format, GR_FORMAT_ARGB8888);
    EXPECT_EQ(s_size[0], 4u);
    EXPECT_EQ(s_pixels, std::vector<uint32_t>(8, 0xFF336699));
    // The kept surface is reused for the same size.
    DxRecClearLog();
    EXPECT_EQ(Send(0, cmd, DDI_CMD_READ_BACK), DDI_OK);
    EXPECT_EQ(DxRecFind("CreateOffscreenPlainSurface"), -1);
    // A render-target texture the core does not have: no texture.
    DxGetContext(0)->devRenderTarget = 3;
    // With a render target selected, the read-back must fetch that texture from the core instead
    // of using the back buffer. The id is put back afterwards so that teardown sees the normal
    // state.
    EXPECT_EQ(Send(0, cmd, DDI_CMD_READ_BACK), DDI_ERR_OUT_OF_VIDEO_MEMORY);
    DxGetContext(0)->devRenderTarget = DDI_INVALID_ID;
}

// The limit of 50 frames a second becomes an interval of 1000 / 50 = 20 ms. The clock and the
// sleep are replaced, so the test never really waits and the numbers are exact.
TEST_F(DxDeviceTest, EndOfFrameCapsTheRateUnlessSkipped) {
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_MAX_FPS, 50);  // 20 ms a frame
    ASSERT_EQ(CreateLive(0), DDI_OK);
    EXPECT_EQ(DxGetContext(0)->frameIntervalMs, 20u);
    static uint64_t s_now;
    static uint32_t s_slept;
    // The clock counts 10000 units to the millisecond, so the 5 * 10000 added below stands for 5
    // ms.
    s_now = 1000000000;
    s_slept = 0;
    DxSetFrameClock([] { return s_now; }, [](uint32_t ms) { s_slept += ms; });
    // This first frame only gives the limiter a time to measure from. Whatever it slept is thrown
    // away by the next line.
    EndFrame(0);
    s_slept = 0;
    s_now += 5 * 10000;  // 5 ms later
    DxRecClearLog();
    EndFrame(0);
    // 5 ms of the 20 ms have passed since the last frame, so the remaining 15 ms are slept.
    EXPECT_EQ(s_slept, 15u);
    EXPECT_NE(DxRecFind("Present"), -1);
    uint32_t frame = DxGetContext(0)->frameNumber;
    s_now += 1 * 10000;
    s_slept = 0;
    DxRecClearLog();
    // The second argument skips both Present and the wait, although only 1 ms has passed, but the
    // frame is still counted.
    EndFrame(0, 1);
    EXPECT_EQ(DxRecFind("Present"), -1);
    EXPECT_EQ(s_slept, 0u);
    EXPECT_EQ(DxGetContext(0)->frameNumber, frame + 1);
    // Adding one to the largest value would wrap to 0; the counter passes over 0 and goes on at 1.
    DxGetContext(0)->frameNumber = 0xFFFFFFFF;
    EndFrame(0);
    EXPECT_EQ(DxGetContext(0)->frameNumber, 1u);
    EXPECT_GT(g_dxCore.counters[17], 0u);
}

TEST_F(DxDeviceTest, ClearingDepthWithoutDepthIsFatal) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxGetContext(0)->depthDisabled = 1;
    // The death test runs the statement in a child process, so the device here stays usable for
    // the colour clear that follows, which must still work with depth disabled.
    EXPECT_DEATH(Clear(0, 0, DDI_CLEAR_DEPTH), "!context->depthDisabled");
    EXPECT_EQ(Clear(0, 0, DDI_CLEAR_COLOR), DDI_OK);
}

// The planes travel directly behind the command header in the same record, which is why a local
// struct holds both and is sent whole.
TEST_F(DxDeviceTest, ClipPlanesAreStoredAndTransformedAsRows) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxContext *context = DxGetContext(0);
    struct {
        DdiCmdClipPlanes cmd;
        float planes[2][4];
    } rec{};
    rec.cmd.count = 2;
    rec.cmd.applyNow = 1;
    const float planes[2][4] = {{1, 0, 0, -1}, {0, 1, 0, 2}};
    std::memcpy(rec.planes, planes, sizeof(planes));
    DxRecClearLog();
    EXPECT_EQ(Send(0, rec, DDI_CMD_SET_CLIP_PLANES), DDI_OK);
    // Hardware adapters fold clip planes into the projection instead.
    EXPECT_EQ(DxRecFind("SetClipPlane"), -1);
    EXPECT_EQ(context->clipPlanes, 2u);
    // Clearing the flag makes the layer hand the planes to the device. The planes stored by the
    // earlier command are then transformed by the matrix given to IDxDeviceSetClipFrustum, without
    // being sent again.
    context->adapter.compatFlags &= ~COMPAT_NO_CLIP_PLANES;
    // p'j = sum of p_i M_ij: {1, 0, 0, -1} gives {2 - 3, 0, 0, -1}; {0, 1, 0, 2} gives {6, 1, 0, 2}.
    const float m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    EXPECT_EQ(IDxDeviceSetClipFrustum(context, m, 5), DDI_OK);
    EXPECT_NE(DxRecFind("SetClipPlane 0 -1 0 0 -1"), -1);
    EXPECT_NE(DxRecFind("SetClipPlane 1 6 1 0 2"), -1);
    // One enable bit per plane: two planes give binary 11, which is 3.
    EXPECT_EQ(DxRecGetRenderState(D3DRS_CLIPPLANEENABLE), 3u);
    EXPECT_EQ(IDxDeviceGetClipFrustum(context), 5u);
    // A count larger than the record is refused.
    rec.cmd.count = 9;
    // Nine planes would need 9 * 16 = 144 bytes, but the record carries 32. The count is checked
    // against the record's size, so the handler does not read past its end.
    EXPECT_EQ(Send(0, rec, DDI_CMD_SET_CLIP_PLANES), DDI_ERR_UNKNOWN);
}

// Only CreateDevice is called, without an Update: fog and haze are kept in the context and need no
// live Direct3D device.
TEST_F(DxDeviceTest, FogAndHazeRanges) {
    ASSERT_EQ(CreateDevice(0), DDI_OK);
    DxContext *context = DxGetContext(0);
    struct Case {
        float start, end;
        bool fog, haze;
    };
    // An end at 0 or before the start turns both off. Equal positive values, as in 5 to 5, keep
    // fog on but turn haze off, since haze needs an end beyond its start.
    const Case cases[] = {{10, 0, false, false}, {0, 0, false, false}, {5, 5, true, false}, {10, 30, true, true},
                          {30, 10, false, false}};
    for (const Case &c : cases) {
        DdiCmdSetFog fog{};
        fog.color = 0x00FF8000;
        fog.start = c.start;
        fog.end = c.end;
        Send(0, fog, DDI_CMD_SET_FOG);
        EXPECT_EQ(bool(context->fogEnabled), c.fog) << c.start << " " << c.end;
        DdiCmdSetHaze haze{};
        haze.start = c.start;
        haze.end = c.end;
        Send(0, haze, DDI_CMD_SET_HAZE);
        EXPECT_EQ(bool(context->hazeEnabled), c.haze) << c.start << " " << c.end;
    }
    // These values come from the 10 to 30 case: 1 / (30 - 10) and 30 / (30 - 10) = 1.5. The last
    // case, 30 to 10, is disabled and must leave the earlier parameters untouched. The green byte
    // 0x80 is 128, hence 128 / 255.
    EXPECT_FLOAT_EQ(context->fogParams[2], 1.0f / 20);
    EXPECT_FLOAT_EQ(context->fogParams[3], 30.0f / 20);
    EXPECT_FLOAT_EQ(context->fogColor[1], 128.0f / 255);
    EXPECT_FLOAT_EQ(context->hazeParams[1], 1.0f / 40);
}

// A light is rearranged on its way into the slot: the position moves to the front and both colours
// are stored in reverse order. Slot 31 is the last valid one, and 32 is refused.
TEST_F(DxDeviceTest, LightSlotsReverseColoursAndLimitTheFarDistance) {
    ASSERT_EQ(CreateDevice(0), DDI_OK);
    DdiCmdSetLight light{};
    light.slot = 31;
    // In order: a first colour, a second colour, the position 7, 8, 9, then two more values, the
    // last being an infinite far distance. The slot must hold the finite 1e19 in its place.
    const float values[11] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 7, 8, 9, 1, INFINITY};
    light.words[0] = 1;
    std::memcpy(&light.words[1], values, sizeof(values));
    EXPECT_EQ(Send(0, light, DDI_CMD_SET_LIGHT), DDI_OK);
    const uint32_t *slot = DxGetContext(0)->lights[31];
    float f[14];
    // The slot mixes an integer first word with floats, so it is copied bytewise instead of being
    // read through a float pointer, which would break the aliasing rules.
    std::memcpy(f, slot, sizeof(f));
    EXPECT_EQ(slot[0], 1u);
    EXPECT_EQ((std::vector<float>{f[1], f[2], f[3], f[4], f[5], f[6], f[8], f[9], f[10]}),
              (std::vector<float>{7, 8, 9, 0.3f, 0.2f, 0.1f, 0.6f, 0.5f, 0.4f}));
    EXPECT_EQ(f[12], 0.0f);
    EXPECT_EQ(f[13], 1e19f);
    light.slot = 32;
    EXPECT_EQ(Send(0, light, DDI_CMD_SET_LIGHT), DDI_ERR_UNKNOWN);
}

TEST_F(DxDeviceTest, GammaRampFromTheMetricAlternatesWhenRepeated) {
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x8000);
    ASSERT_EQ(CreateLive(0), DDI_OK);
    D3DGAMMARAMP first = DxRecGetGammaRamp();
    // The metric 0x8000 gives a ramp of x squared, rounded down: entry 128 is (128 / 255)² *
    // 65535, about 16512.5, so 16512. Entry 255 is left out because its value alternates.
    for (uint32_t i : {0u, 1u, 128u, 254u}) {
        double x = i / 255.0;
        EXPECT_EQ(first.green[i], uint16_t(std::floor(x * x * 65535.0))) << i;
    }
    // Applying the same gamma again flips the lowest bit of the last red entry, so two ramps in a
    // row are never identical, while entry 128 stays as it was.
    IDxDeviceApplyGamma(DxGetContext(0));
    D3DGAMMARAMP second = DxRecGetGammaRamp();
    EXPECT_EQ(second.red[255] ^ first.red[255], 1);
    EXPECT_EQ(second.blue[128], first.blue[128]);
}

TEST_F(DxDeviceTest, CursorFromTextureAlphaAndRefusedWithoutTheCapability) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxContext *context = DxGetContext(0);
    DdiCmdSetCursor cmd{};
    cmd.textureId = 4;
    cmd.x = 3;
    cmd.y = 5;
    g_dxCore.textureColor = 0x7F112233;  // alpha 127: transparent
    EXPECT_EQ(Send(0, cmd, DDI_CMD_SET_CURSOR), DDI_OK);
    ASSERT_NE(context->cursorIcon, nullptr);
    EXPECT_EQ(OsCursorGetCurrent(), context->cursorIcon);
    g_dxCore.textureColor = 0x80112233;  // alpha 128: opaque
    EXPECT_EQ(Send(0, cmd, DDI_CMD_SET_CURSOR), DDI_OK);
    void *opaque = context->cursorIcon;
    context->adapter.caps &= ~DX_CAPS_CURSOR;
    // A refused command must leave the earlier cursor alone: the icon and the hot spot are still
    // those of the last accepted one.
    EXPECT_EQ(Send(0, cmd, DDI_CMD_SET_CURSOR), DDI_ERR_NOT_SUPPORTED);
    EXPECT_EQ(context->cursorIcon, opaque);
    EXPECT_EQ(context->cursorHotSpot[1], 5u);
}

TEST_F(DxDeviceTest, WholeDeviceCommands) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxContext *context = DxGetContext(0);
    void *window = nullptr;
    DdiCmdGetWindow get{};
    get.window = &window;
    EXPECT_EQ(Send(0, get, DDI_CMD_GET_WINDOW), DDI_OK);
    EXPECT_EQ(window, context->devWindow);
    DdiCmdDisableCaps caps{};
    // Only DX_CAPS_VS is asked for, but DX_CAPS_VS_A has to go with it, and the published caps
    // metric must follow the context.
    caps.bits = DX_CAPS_VS;
    EXPECT_EQ(Send(0, caps, DDI_CMD_DISABLE_CAPS), DDI_OK);
    EXPECT_FALSE(context->adapter.caps & (DX_CAPS_VS | DX_CAPS_VS_A));
    EXPECT_FALSE(g_dxCore.metrics[GR_MODE_WINDOWED][GR_METRIC_CAPS] & DX_CAPS_VS_A);
    caps.bits = DX_CAPS_GAMMA;
    // Only certain capabilities may be switched off; naming another one is a programming error
    // that ends in an assertion.
    EXPECT_DEATH(Send(0, caps, DDI_CMD_DISABLE_CAPS), "allowDisable");
    // The flag starts at 9 so that the 1 expected below proves that the handler wrote to it.
    uint32_t flag = 9;
    char16_t name[8];
    DdiCmdGetInfo info{};
    info.flag = &flag;
    info.chars = 8;
    info.buffer = name;
    EXPECT_EQ(Send(0, info, DDI_CMD_GET_INFO), DDI_OK);
    EXPECT_EQ(flag, 1u);
    // The reset request resets a live device and tells the core.
    DxRecClearLog();
    EXPECT_EQ(SendEmpty(0, DDI_CMD_RESET), DDI_OK);
    EXPECT_NE(DxRecFind("Reset"), -1);
    EXPECT_EQ(g_dxCore.resets, 1u);
    // Destroying the window first leaves the device hidden; destruction then releases all.
    EXPECT_EQ(SendEmpty(0, DDI_CMD_DESTROY_WINDOW), DDI_OK);
    EXPECT_EQ(context->devWindow, nullptr);
    EXPECT_EQ(IDxDeviceGetVisibleCount(), 0u);
    EXPECT_EQ(SendEmpty(0, DDI_CMD_DESTROY_DEVICE), DDI_OK);
    EXPECT_EQ(DxRecLiveObjects(), 0);
}

// A reset puts the device's states back to their defaults; the state cache
// must forget what it set before, or a pass equal to the last one before the
// reset finds nothing to send and draws without its blending.
TEST_F(DxDeviceTest, AResetStartsTheStateCacheOverSoTheSameBlendIsSentAgain) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxContext *context = DxGetContext(0);
    DxStateApply2D(context);
    // Without this check first, the state found after the reset could not be told from a blend
    // that had never been switched on.
    ASSERT_EQ(DxRecGetRenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(SendEmpty(0, DDI_CMD_RESET), DDI_OK);
    // Direct3D's own defaults after a reset are blending off and a source factor of ONE, so the
    // cached values no longer describe the device.
    EXPECT_EQ(DxRecGetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(DxRecGetRenderState(D3DRS_SRCBLEND), uint32_t(D3DBLEND_ONE));
    DxStateApply2D(context);
    EXPECT_EQ(DxRecGetRenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(DxRecGetRenderState(D3DRS_SRCBLEND), uint32_t(D3DBLEND_SRCALPHA));
    EXPECT_EQ(DxRecGetRenderState(D3DRS_DESTBLEND), uint32_t(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(SendEmpty(0, DDI_CMD_DESTROY_DEVICE), DDI_OK);
}

// Kept at namespace scope because the platform's callbacks are lambdas without captures. The order
// of the entries is part of what is checked, so the list is emptied at the start of the test.
std::vector<std::string> s_imeCalls;

// The input-method request reaches the input method of the device window,
// and goes nowhere once the window is gone; full screen is told on every
// reset or creation.
TEST_F(DxDeviceTest, InputMethodRequestsReachTheInputMethod) {
    // Static because ImeSetPlatform receives only its address, so the table must outlive the calls
    // made through it. It is installed before ImeInit and removed only after ImeShutdown.
    static const ImePlatform platform{
        [] { s_imeCalls.push_back("start"); }, [] { s_imeCalls.push_back("stop"); },
        [](int32_t, int32_t, int32_t, int32_t) {}, [] { s_imeCalls.push_back("clear"); },
        [](bool show) { s_imeCalls.push_back(show ? "system ui" : "own ui"); }};
    s_imeCalls.clear();
    ImeSetPlatform(&platform);
    OsInputReset();
    ImeInit();
    ASSERT_EQ(CreateLive(0), DDI_OK);
    EXPECT_FALSE(ImeIsFullScreen());
    DdiCmdWindow cmd{};
    // Seven requests are accepted, yet only three calls may reach the platform, in the order
    // listed below. The other requests succeed without a call to it.
    for (uint32_t op : {1u, 5u, 6u, 2u, 3u, 4u, 0u}) {
        cmd.op = op;
        EXPECT_EQ(Send(0, cmd, DDI_CMD_WINDOW), DDI_OK);
    }
    EXPECT_EQ(s_imeCalls, (std::vector<std::string>{"system ui", "start", "stop"}));
    cmd.op = 7;
    EXPECT_DEATH(Send(0, cmd, DDI_CMD_WINDOW), "No valid case for switch variable 'command'");
    EXPECT_EQ(SendEmpty(0, DDI_CMD_DESTROY_WINDOW), DDI_OK);
    cmd.op = 1;
    // With the window gone the request still answers DDI_OK but reaches nobody, so the last
    // recorded call remains the earlier stop.
    EXPECT_EQ(Send(0, cmd, DDI_CMD_WINDOW), DDI_OK);
    EXPECT_EQ(s_imeCalls.back(), "stop");
    ImeShutdown();
    ImeSetPlatform(nullptr);
    OsInputEvent e;
    // Whoever takes an event from the queue also takes over its data block, so the remaining
    // events are drained and freed before the input state is reset.
    while (OsInputGetEvent(&e))
        MemFree(e.data);
    OsInputReset();
}

}  // namespace
