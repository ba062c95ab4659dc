// Operations that shape one frame: clear, end of frame with present and the
// frame cap, read-back, copy of the back buffer, render targets, viewport
// and user clip planes.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osinput.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/dx9/dx9perfhud.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

void SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t (*s_now)() = TimeGetFileTime;
void (*s_sleep)(uint32_t) = SleepMs;

constexpr uint32_t COUNTER_VIDMEM_RESOURCES = 16;
constexpr uint32_t COUNTER_VIDMEM_TOTAL = 17;

uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D24S8:
        return 4;
    case D3DFMT_A8:
        return 1;
    default:
        return 2;
    }
}

uint32_t SurfaceBytes(IDxSurface *surface) {
    if (!surface)
        return 0;
    D3DSURFACE_DESC desc = {};
    DX_CHECK(surface->GetDesc(&desc));
    return desc.Width * desc.Height * BytesPerPixel(desc.Format);
}

uint32_t GrFormatOfDisplay(uint32_t format) {
    switch (format) {
    case D3DFMT_R8G8B8:
        return GR_FORMAT_RGB888;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return GR_FORMAT_ARGB8888;
    case D3DFMT_R5G6B5:
        return GR_FORMAT_RGB565;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return GR_FORMAT_ARGB1555;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return GR_FORMAT_ARGB4444;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'mode.Format'");
        return GR_FORMAT_ARGB8888;
    }
}

void PerfAdd(uint32_t counter, uint32_t amount) {
    if (DxCallbacks().perfAddCounter)
        DxCallbacks().perfAddCounter(counter, amount);
}

void KeepBackBuffer(DxContext *context) {
    if (!context->backBuffer)
        DX_CHECK(context->device->GetBackBuffer(&context->backBuffer));
    if (!context->backBufferDepth)
        DX_CHECK(context->device->GetDepthStencilSurface(&context->backBufferDepth));
}

// A render-target texture's surface; for a read-back its copy in memory.
uint32_t TargetSurface(DxContext *context, uint32_t id, IDxSurface **surface, uint32_t *w, uint32_t *h,
                       bool readBack = false) {
    *surface = nullptr;
    *w = *h = 0;
    if (DxGetLayerHooks().targetSurface)
        return DxGetLayerHooks().targetSurface(context, id, surface, w, h);
    uint32_t format = 0;
    return DxTextureGetTarget(context, id, readBack, &format, w, h, surface);
}

int32_t Round(float v) {
    return int32_t(std::lround(v));
}

}  // namespace

void DxSetFrameClock(uint64_t (*now)(), void (*sleepMs)(uint32_t ms)) {
    s_now = now ? now : TimeGetFileTime;
    s_sleep = sleepMs ? sleepMs : SleepMs;
}

void Vec4Scale(float *dest, const float *source, float scalar) {
    for (int i = 0; i < 4; ++i)
        dest[i] = source[i] * scalar;
}

uint32_t IDxDeviceGetRenderTarget(const DxContext *context) {
    return context->devRenderTarget;
}

uint32_t DxCmdClear(DxContext *context, const uint8_t *record) {
    DdiCmdClear cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (IDxDeviceBeginScene(context) != DDI_OK)
        return DDI_ERR_DEVICE_LOST;
    uint32_t flags = 0;
    if ((cmd.flags & DDI_CLEAR_COLOR) ||
        (context->devRenderTarget == DDI_INVALID_ID && (context->adapter.compatFlags & COMPAT_CLEAR_BACK_BUFFER)))
        flags |= D3DCLEAR_TARGET;
    if (cmd.flags & DDI_CLEAR_DEPTH)
        flags |= D3DCLEAR_ZBUFFER;
    if ((cmd.flags & DDI_CLEAR_STENCIL) && context->stencilAvailable)
        flags |= D3DCLEAR_STENCIL;
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
        ASSERTMSG(!context->depthDisabled, "!context->depthDisabled");
    context->device->Clear(0, nullptr, flags, cmd.argb, 1.0f, 0);
    return DDI_OK;
}

uint32_t DxCmdEndFrame(DxContext *context, const uint8_t *record) {
    DdiCmdEndFrame cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (!context->devWindow)
        return DDI_OK;
    IDxDeviceEndScene(context);
    if (context->perfHud && context->perfHud->visible && context->device && !context->devLost) {
        // The overlay draws with the fixed pipeline: no programs bound.
        context->device->SetPixelShader(nullptr);
        context->device->SetVertexShader(nullptr);
        context->currentPixelShader = nullptr;
        context->currentVertexShader = nullptr;
        DxPerfHudDraw(context->perfHud, context->device);
        // The overlay set blending and stage states behind the state cache.
        DxStateResetDevice(context);
    }
    const D3DDISPLAYMODE &mode = context->deviceDisplayMode;
    uint32_t frameBytes = mode.Width * mode.Height * (BytesPerPixel(mode.Format) >= 3 ? 4 : 2);
    frameBytes += SurfaceBytes(context->backBuffer) + SurfaceBytes(context->backBufferDepth) +
                  SurfaceBytes(context->targetDepth);
    PerfAdd(COUNTER_VIDMEM_RESOURCES, context->resourceBytes);
    PerfAdd(COUNTER_VIDMEM_TOTAL, context->resourceBytes + frameBytes);
    DxSafeRelease(context->backBuffer);
    DxSafeRelease(context->backBufferDepth);
    if (!cmd.skipPresent && context->device) {
        if (context->device->Present() == D3DERR_DEVICELOST)
            context->devLost = 1;
        if (context->frameIntervalMs) {
            uint64_t now = s_now();
            uint32_t elapsed = uint32_t((now - context->lastPresentTime) / 10000);
            if (elapsed < context->frameIntervalMs)
                s_sleep(context->frameIntervalMs - elapsed);
            context->lastPresentTime = now;
        }
    }
    DxBufferEndFrame(context);
    DxTextureManageMemory(context, frameBytes);
    if (DxGetLayerHooks().endFrame)
        DxGetLayerHooks().endFrame(context, frameBytes);
    context->frameNumber += 1;
    if (!context->frameNumber)
        context->frameNumber = 1;
    context->resourceBytes = 0;
    OsInputCompact();
    if (context->resetPending) {
        context->resetPending = 0;
        OsInputPostDeviceMessage(DX_DEVICE_MSG_RESET_REQUEST);
    }
    return DDI_OK;
}

uint32_t DxCmdReadBack(DxContext *context, const uint8_t *record) {
    DdiCmdReadBack cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (context->devLost)
        return DDI_ERR_DEVICE_LOST;
    IDxDeviceEndScene(context);
    uint32_t size[2] = {cmd.width, cmd.height};
    IDxSurface *source = nullptr;
    uint32_t grFormat = GR_FORMAT_ARGB8888;
    uint32_t width = 0, height = 0;
    uint32_t result = DDI_OK;
    if (context->devRenderTarget != DDI_INVALID_ID) {
        uint32_t lookup = TargetSurface(context, context->devRenderTarget, &source, &width, &height, true);
        if (lookup != DDI_OK)
            return lookup;
        if (!width || !height) {
            DxSafeRelease(source);
            return DDI_OK;
        }
        D3DSURFACE_DESC desc = {};
        DX_CHECK(source->GetDesc(&desc));
        grFormat = GrFormatOfDisplay(desc.Format);
    } else {
        width = context->backBufferDesc.Width;
        height = context->backBufferDesc.Height;
        if (!width || !height)
            return DDI_OK;
        uint32_t format = context->backBufferDesc.Format;
        grFormat = GrFormatOfDisplay(format);
        if (!context->readBackSurface || context->readBackWidth != width || context->readBackHeight != height ||
            context->readBackFormat != format) {
            DxSafeRelease(context->readBackSurface);
            DxHresult hr = context->device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM,
                                                                        &context->readBackSurface);
            if (hr == D3DERR_INVALIDCALL)
                LogMsgA(2, "(%u, %u, %u)\n", width, height, format);
            DX_CHECK(hr);
            context->readBackWidth = width;
            context->readBackHeight = height;
            context->readBackFormat = format;
        }
        IDxSurface *back = nullptr;
        DX_CHECK(context->device->GetBackBuffer(&back));
        IDxSurface *resolved = nullptr;
        if (context->multiSampleType != D3DMULTISAMPLE_NONE) {
            DxHresult hr = context->device->CreateRenderTarget(width, height, format, 0, 0, 0, &resolved);
            if (DxFailed(hr)) {
                context->device->EvictManagedResources();
                hr = context->device->CreateRenderTarget(width, height, format, 0, 0, 0, &resolved);
            }
            if (DxFailed(hr)) {
                LogMsg(2, u"Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
                       width, height, format, uint32_t(hr));
                resolved = nullptr;
            } else if (DxFailed(hr = context->device->StretchRect(back, nullptr, resolved, nullptr, D3DTEXF_POINT))) {
                LogMsg(2, u"StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", width, height, format,
                       uint32_t(hr));
                DxSafeRelease(resolved);
            }
        }
        DxHresult hr = context->device->GetRenderTargetData(resolved ? resolved : back, context->readBackSurface);
        DxSafeRelease(resolved);
        back->Release();
        if (hr == D3DERR_DEVICELOST)
            result = DDI_ERR_DEVICE_LOST;
        else if (hr == D3DERR_NOTAVAILABLE)
            result = DDI_ERR_NOT_SUPPORTED;
        else if (DxFailed(hr))
            result = DDI_ERR_UNKNOWN;
        source = context->readBackSurface;
        source->AddRef();
    }
    uint32_t sourceSize[2] = {width, height};
    D3DLOCKED_RECT locked = {};
    if (source && !DxFailed(source->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        cmd.callback(cmd.bits, cmd.format, size, uint32_t(locked.Pitch), grFormat, sourceSize, locked.pBits);
        DX_CHECK(source->UnlockRect());
    } else {
        cmd.callback(cmd.bits, cmd.format, size, 0, grFormat, sourceSize, nullptr);
    }
    DxSafeRelease(source);
    return result;
}

uint32_t DxCmdCopyTarget(DxContext *context, const uint8_t *record) {
    DdiCmdCopyTarget cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (context->devLost)
        return DDI_ERR_DEVICE_LOST;
    IDxDeviceEndScene(context);
    ASSERTMSG(context->devRenderTarget == DDI_INVALID_ID, "context->devRenderTarget == DDI_INVALID_ID");
    IDxSurface *back = nullptr;
    DX_CHECK(context->device->GetBackBuffer(&back));
    IDxSurface *dest = nullptr;
    uint32_t w = 0, h = 0;
    uint32_t result = DDI_ERR_NOT_SUPPORTED;
    if (TargetSurface(context, cmd.textureId, &dest, &w, &h) == DDI_OK && dest &&
        w == context->backBufferDesc.Width && h == context->backBufferDesc.Height) {
        DxHresult hr = context->device->StretchRect(back, nullptr, dest, nullptr, D3DTEXF_NONE);
        if (hr == D3DERR_DEVICELOST) {
            result = DDI_ERR_DEVICE_LOST;
        } else {
            if (DxFailed(hr)) {
                D3DSURFACE_DESC desc = {};
                dest->GetDesc(&desc);
                LogMsgA(2, "Failed to copy %u to %u.\n", context->deviceDisplayMode.Format, desc.Format);
            }
            DX_CHECK(hr);
            result = DDI_OK;
        }
    }
    DxSafeRelease(dest);
    back->Release();
    return result;
}

uint32_t DxCmdRenderTarget(DxContext *context, const uint8_t *record) {
    DdiCmdSetRenderTarget cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    if (context->devLost)
        return DDI_ERR_DEVICE_LOST;
    KeepBackBuffer(context);
    context->devRenderTarget = cmd.textureId;
    if (cmd.textureId == DDI_INVALID_ID) {
        context->depthDisabled = 0;
        DX_CHECK(context->device->SetRenderTarget(0, context->backBuffer));
        DX_CHECK(context->device->SetDepthStencilSurface(context->backBufferDepth));
        IDxDeviceApplyViewport(context);
        return DDI_OK;
    }
    IDxSurface *surface = nullptr;
    uint32_t w = 0, h = 0;
    uint32_t lookup = TargetSurface(context, cmd.textureId, &surface, &w, &h);
    if (!surface)
        return lookup;
    context->depthDisabled = cmd.useDepth ? 0 : 1;
    uint32_t result = DDI_OK;
    IDxSurface *depth = nullptr;
    if (cmd.useDepth || (context->adapter.compatFlags & COMPAT_DEPTH_FOR_TARGETS)) {
        if (w <= context->backBufferDesc.Width && h <= context->backBufferDesc.Height &&
            context->multiSampleType == D3DMULTISAMPLE_NONE) {
            depth = context->backBufferDepth;
        } else if (context->targetDepth && context->targetDepthWidth >= w && context->targetDepthHeight >= h) {
            depth = context->targetDepth;
        } else {
            uint32_t nw = std::max(w, context->targetDepthWidth);
            uint32_t nh = std::max(h, context->targetDepthHeight);
            DxSafeRelease(context->targetDepth);
            context->targetDepthWidth = context->targetDepthHeight = 0;
            context->device->EvictManagedResources();
            DxHresult hr = context->device->CreateDepthStencilSurface(nw, nh, context->depthFormat, 0, 0, 1,
                                                                       &context->targetDepth);
            if (hr == D3DERR_OUTOFVIDEOMEMORY) {
                context->targetDepth = nullptr;
                result = DDI_ERR_OUT_OF_VIDEO_MEMORY;
            } else {
                DX_CHECK(hr);
                context->targetDepthWidth = nw;
                context->targetDepthHeight = nh;
                depth = context->targetDepth;
            }
        }
    }
    DxHresult hr = context->device->SetRenderTarget(0, surface);
    surface->Release();
    if (hr == D3DERR_DRIVERINTERNALERROR) {
        context->resetPending = 1;
        return DDI_ERR_TARGET;
    }
    DX_CHECK(hr);
    DX_CHECK(context->device->SetDepthStencilSurface(depth));
    IDxDeviceApplyViewport(context);
    return result;
}

uint32_t IDxDeviceApplyViewport(DxContext *context) {
    uint32_t w = context->backBufferDesc.Width;
    uint32_t h = context->backBufferDesc.Height;
    if (context->devRenderTarget != DDI_INVALID_ID) {
        IDxSurface *surface = nullptr;
        TargetSurface(context, context->devRenderTarget, &surface, &w, &h);
        DxSafeRelease(surface);
    }
    const float *r = context->viewportRect;
    D3DVIEWPORT9 vp = {};
    int32_t x = Round(r[0] * float(w));
    int32_t y = Round((1.0f - r[3]) * float(h));
    int32_t width = Round(r[2] * float(w)) - x;
    int32_t height = Round((1.0f - r[1]) * float(h)) - y;
    if (width < 0 || height < 0) {
        LogMsgA(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget,
                uint32_t(width), uint32_t(height), context->backBufferDesc.Width, context->backBufferDesc.Height);
        ASSERTMSG(width >= 0, "(int)width >= 0");
        ASSERTMSG(height >= 0, "(int)height >= 0");
    }
    vp.X = uint32_t(x);
    vp.Y = uint32_t(y);
    vp.Width = uint32_t(width);
    vp.Height = uint32_t(height);
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    return DxFailed(context->device->SetViewport(&vp)) ? DDI_ERR_NOT_SUPPORTED : DDI_OK;
}

uint32_t DxCmdViewport(DxContext *context, const uint8_t *record) {
    DdiCmdSetViewport cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    context->viewportRect[0] = cmd.x0;
    context->viewportRect[1] = cmd.y0;
    context->viewportRect[2] = cmd.x1;
    context->viewportRect[3] = cmd.y1;
    if (cmd.applyNow) {
        ASSERTMSG(context->device, "context->device");
        if (!context->devLost)
            IDxDeviceApplyViewport(context);
    }
    return DDI_OK;
}

uint32_t DxCmdClipPlanes(DxContext *context, const uint8_t *record) {
    DdiCmdClipPlanes cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    // The plane count comes from the stream: it must fit the record.
    uint32_t size;
    std::memcpy(&size, record, sizeof(size));
    if (size < sizeof(cmd) || cmd.count > (size - sizeof(cmd)) / 16)
        return DDI_ERR_UNKNOWN;
    context->clipPlaneArray.resize(size_t(cmd.count) * 4);
    if (cmd.count)
        std::memcpy(context->clipPlaneArray.data(), record + sizeof(cmd), size_t(cmd.count) * 16);
    if (cmd.applyNow) {
        ASSERTMSG(context->device, "context->device");
        if (!context->devLost)
            IDxDeviceApplyClipPlanes(context, nullptr);
    }
    return DDI_OK;
}

uint32_t IDxDeviceApplyClipPlanes(DxContext *context, const float *matrix) {
    uint32_t n = uint32_t(context->clipPlaneArray.size() / 4);
    context->clipPlanes = n;
    if (context->adapter.compatFlags & COMPAT_NO_CLIP_PLANES)
        return DDI_OK;
    if (!matrix)
        context->clipFrustumId = DDI_INVALID_ID;
    bool ok = true;
    for (uint32_t i = 0; i < n; ++i) {
        const float *p = &context->clipPlaneArray[size_t(i) * 4];
        float q[4];
        for (int j = 0; j < 4; ++j) {
            q[j] = matrix ? p[0] * matrix[0 * 4 + j] + p[1] * matrix[1 * 4 + j] + p[2] * matrix[2 * 4 + j] +
                                p[3] * matrix[3 * 4 + j]
                          : p[j];
        }
        ok &= !DxFailed(context->device->SetClipPlane(i, q));
    }
    ok &= !DxFailed(context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1));
    return ok ? DDI_OK : DDI_ERR_NOT_SUPPORTED;
}

uint32_t IDxDeviceSetClipFrustum(DxContext *context, const float *matrix, uint32_t frustumId) {
    ASSERTMSG(frustumId == DDI_INVALID_ID || matrix, "frustumId == DDI_INVALID_ID || matrix");
    context->clipFrustumId = frustumId;
    return IDxDeviceApplyClipPlanes(context, matrix);
}

uint32_t IDxDeviceGetClipFrustum(const DxContext *context) {
    return context->clipFrustumId;
}
