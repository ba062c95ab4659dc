#include "engine/gr/dx9/record/dxrec.h"

#include "engine/gr/dx9/dx9leveltex.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

std::vector<std::string> s_log;
std::vector<DxRecAdapter> s_adapters;
uint32_t s_faults;
bool s_refuseSystem;
int s_live;
D3DPRESENT_PARAMETERS s_params;
uint32_t s_renderStates[D3DRS_STATES + 64];
D3DVIEWPORT9 s_viewport;
D3DGAMMARAMP s_gamma;
bool s_lost;

void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_log.emplace_back(text);
}

// Reference counting shared by every recorded object.
template <class Base>
class Counted : public Base {
public:
    Counted() { ++s_live; }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        uint32_t left = --m_refs;
        if (!left)
            delete this;
        return left;
    }

protected:
    ~Counted() override { --s_live; }

private:
    uint32_t m_refs = 1;
};

uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D24S8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8:
        return 1;
    default:
        return 2;
    }
}

class RecSurface : public Counted<IDxSurface> {
public:
    RecSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t usage, uint32_t pool)
        : m_pixels(size_t(w) * h * BytesPerPixel(format)) {
        m_desc = {format, usage, pool, 0, w, h};
    }
    DxHresult GetDesc(D3DSURFACE_DESC *desc) override {
        *desc = m_desc;
        return D3D_OK;
    }
    DxHresult LockRect(D3DLOCKED_RECT *locked, const DxRect *, uint32_t) override {
        locked->Pitch = int32_t(m_desc.Width * BytesPerPixel(m_desc.Format));
        locked->pBits = m_pixels.data();
        return D3D_OK;
    }
    DxHresult UnlockRect() override { return D3D_OK; }
    D3DSURFACE_DESC m_desc;
    std::vector<uint8_t> m_pixels;
};

RecSurface *s_backBuffer;

class RecTexture : public DxLevelTexture<RecSurface, Counted<IDxTexture>> {
public:
    RecTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool) {
        for (uint32_t i = 0; i < levels; ++i) {
            m_levels.push_back(new RecSurface(w, h, format, usage, pool));
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    ~RecTexture() override {
        for (RecSurface *s : m_levels)
            s->Release();
    }
    DxHresult UnlockRect(uint32_t) override { return D3D_OK; }
};

class RecDecl : public Counted<IDxVertexDeclaration> {};

class RecDevice : public Counted<IDxDevice> {
public:
    explicit RecDevice(const D3DPRESENT_PARAMETERS &pp, const D3DDISPLAYMODE &desktop) : m_desktop(desktop) {
        Make(pp);
    }
    ~RecDevice() override { Drop(); }

    void Make(const D3DPRESENT_PARAMETERS &pp) {
        Drop();
        s_params = pp;
        m_back = new RecSurface(pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                D3DPOOL_DEFAULT);
        m_depth = new RecSurface(pp.BackBufferWidth, pp.BackBufferHeight, pp.AutoDepthStencilFormat, 0,
                                 D3DPOOL_DEFAULT);
        s_backBuffer = m_back;
    }
    void Drop() {
        if (s_backBuffer == m_back)
            s_backBuffer = nullptr;
        if (m_back)
            m_back->Release();
        if (m_depth)
            m_depth->Release();
        m_back = m_depth = nullptr;
    }

    DxHresult TestCooperativeLevel() override {
        Log("TestCooperativeLevel");
        return s_lost ? ((s_faults & DX_REC_FAULT_DEVICE_LOST) ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET) : D3D_OK;
    }
    DxHresult Reset(D3DPRESENT_PARAMETERS *pp) override {
        Log("Reset %ux%u depth=%u", pp->BackBufferWidth, pp->BackBufferHeight, pp->AutoDepthStencilFormat);
        if ((s_faults & (DX_REC_FAULT_RESET | DX_REC_FAULT_DEVICE_LOST)) ||
            ((s_faults & DX_REC_FAULT_D24S8) && pp->AutoDepthStencilFormat == D3DFMT_D24S8))
            return D3DERR_DEVICELOST;
        s_lost = false;
        Make(*pp);
        return D3D_OK;
    }
    DxHresult Present() override {
        Log("Present");
        if (s_faults & DX_REC_FAULT_DEVICE_LOST) {
            s_lost = true;
            return D3DERR_DEVICELOST;
        }
        return D3D_OK;
    }
    DxHresult BeginScene() override {
        Log("BeginScene");
        return s_lost ? D3DERR_INVALIDCALL : D3D_OK;
    }
    DxHresult EndScene() override {
        Log("EndScene");
        return D3D_OK;
    }
    DxHresult Clear(uint32_t, const DxRect *, uint32_t flags, uint32_t color, float, uint32_t) override {
        Log("Clear flags=%u color=%08x", flags, color);
        if ((flags & D3DCLEAR_TARGET) && m_back && BytesPerPixel(m_back->m_desc.Format) == 4) {
            for (size_t i = 0; i + 4 <= m_back->m_pixels.size(); i += 4)
                std::memcpy(&m_back->m_pixels[i], &color, 4);
        }
        return D3D_OK;
    }
    DxHresult GetDisplayMode(D3DDISPLAYMODE *mode) override {
        *mode = s_params.Windowed ? m_desktop
                                  : D3DDISPLAYMODE{s_params.BackBufferWidth, s_params.BackBufferHeight,
                                                   s_params.FullScreen_RefreshRateInHz, s_params.BackBufferFormat};
        return D3D_OK;
    }
    DxHresult GetBackBuffer(IDxSurface **surface) override {
        m_back->AddRef();
        *surface = m_back;
        return D3D_OK;
    }
    DxHresult GetDepthStencilSurface(IDxSurface **surface) override {
        m_depth->AddRef();
        *surface = m_depth;
        return D3D_OK;
    }
    DxHresult SetRenderTarget(uint32_t index, IDxSurface *surface) override {
        Log("SetRenderTarget %u %s", index, surface == m_back ? "back" : "texture");
        if ((s_faults & DX_REC_FAULT_DRIVER_ERROR) && surface != m_back)
            return D3DERR_DRIVERINTERNALERROR;
        return D3D_OK;
    }
    DxHresult SetDepthStencilSurface(IDxSurface *surface) override {
        Log("SetDepthStencilSurface %s", !surface ? "none" : surface == m_depth ? "back" : "own");
        return D3D_OK;
    }
    DxHresult CreateOffscreenPlainSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t pool,
                                          IDxSurface **surface) override {
        Log("CreateOffscreenPlainSurface %ux%u", w, h);
        *surface = new RecSurface(w, h, format, 0, pool);
        return D3D_OK;
    }
    DxHresult CreateRenderTarget(uint32_t w, uint32_t h, uint32_t format, uint32_t, uint32_t, int32_t,
                                 IDxSurface **surface) override {
        Log("CreateRenderTarget %ux%u", w, h);
        if (s_faults & DX_REC_FAULT_OUT_OF_VIDEO_MEMORY)
            return D3DERR_OUTOFVIDEOMEMORY;
        *surface = new RecSurface(w, h, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
        return D3D_OK;
    }
    DxHresult CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t, uint32_t, int32_t,
                                        IDxSurface **surface) override {
        Log("CreateDepthStencilSurface %ux%u", w, h);
        if (s_faults & DX_REC_FAULT_OUT_OF_VIDEO_MEMORY)
            return D3DERR_OUTOFVIDEOMEMORY;
        *surface = new RecSurface(w, h, format, 0, D3DPOOL_DEFAULT);
        return D3D_OK;
    }
    DxHresult GetRenderTargetData(IDxSurface *target, IDxSurface *dest) override {
        Log("GetRenderTargetData");
        if (s_lost)
            return D3DERR_DEVICELOST;
        auto *from = static_cast<RecSurface *>(target);
        auto *to = static_cast<RecSurface *>(dest);
        if (from->m_pixels.size() != to->m_pixels.size())
            return D3DERR_INVALIDCALL;
        to->m_pixels = from->m_pixels;
        return D3D_OK;
    }
    DxHresult StretchRect(IDxSurface *, const DxRect *, IDxSurface *, const DxRect *, uint32_t filter) override {
        Log("StretchRect %u", filter);
        return s_lost ? D3DERR_DEVICELOST : D3D_OK;
    }
    DxHresult EvictManagedResources() override {
        Log("EvictManagedResources");
        return D3D_OK;
    }
    DxHresult SetViewport(const D3DVIEWPORT9 *vp) override {
        Log("SetViewport %u %u %u %u", vp->X, vp->Y, vp->Width, vp->Height);
        s_viewport = *vp;
        return D3D_OK;
    }
    DxHresult SetScissorRect(const DxRect *r) override {
        Log("SetScissorRect %d %d %d %d", r->left, r->top, r->right, r->bottom);
        return D3D_OK;
    }
    DxHresult SetClipPlane(uint32_t index, const float p[4]) override {
        Log("SetClipPlane %u %g %g %g %g", index, double(p[0]), double(p[1]), double(p[2]), double(p[3]));
        return D3D_OK;
    }
    DxHresult SetRenderState(uint32_t state, uint32_t value) override {
        Log("SetRenderState %u %u", state, value);
        if (state < sizeof(s_renderStates) / sizeof(s_renderStates[0]))
            s_renderStates[state] = value;
        return D3D_OK;
    }
    DxHresult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
        Log("SetTextureStageState %u %u %u", stage, state, value);
        return D3D_OK;
    }
    DxHresult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
        Log("SetSamplerState %u %u %u", sampler, state, value);
        return D3D_OK;
    }
    void GetGammaRamp(uint32_t, D3DGAMMARAMP *ramp) override { *ramp = s_gamma; }
    void SetGammaRamp(uint32_t, uint32_t, const D3DGAMMARAMP *ramp) override {
        Log("SetGammaRamp");
        s_gamma = *ramp;
    }
    DxHresult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                            IDxTexture **texture) override {
        Log("CreateTexture %ux%u %u", w, h, format);
        if (s_faults & DX_REC_FAULT_OUT_OF_VIDEO_MEMORY)
            return D3DERR_OUTOFVIDEOMEMORY;
        if (s_faults & DX_REC_FAULT_REFUSE_FORMAT)
            return D3DERR_WRONGTEXTUREFORMAT;
        *texture = new RecTexture(w, h, levels ? levels : 1, usage, format, pool);
        return D3D_OK;
    }
    DxHresult SetTexture(uint32_t stage, IDxTexture *texture) override {
        Log("SetTexture %u %s", stage, texture ? "set" : "none");
        return D3D_OK;
    }
    DxHresult SetFVF(uint32_t fvf) override {
        Log("SetFVF 0x%x", fvf);
        return D3D_OK;
    }
    DxHresult CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDxVertexDeclaration **decl) override {
        int n = 0;
        while (elements[n].Stream != 0xFF)
            ++n;
        Log("CreateVertexDeclaration %d", n);
        *decl = new RecDecl;
        return D3D_OK;
    }
    DxHresult SetVertexDeclaration(IDxVertexDeclaration *) override {
        Log("SetVertexDeclaration");
        return D3D_OK;
    }
    DxHresult DrawPrimitiveUP(uint32_t type, uint32_t count, const void *, uint32_t stride) override {
        Log("DrawPrimitiveUP %u %u %u", type, count, stride);
        return D3D_OK;
    }

private:
    RecSurface *m_back = nullptr;
    RecSurface *m_depth = nullptr;
    D3DDISPLAYMODE m_desktop;
};

class RecSystem : public Counted<IDxSystem> {
public:
    uint32_t GetAdapterCount() override { return uint32_t(s_adapters.size()); }
    DxHresult GetDeviceCaps(uint32_t adapter, uint32_t, D3DCAPS9 *caps) override {
        if (adapter >= s_adapters.size())
            return D3DERR_INVALIDCALL;
        *caps = s_adapters[adapter].caps;
        return D3D_OK;
    }
    DxHresult GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9 *id) override {
        if (adapter >= s_adapters.size())
            return D3DERR_INVALIDCALL;
        *id = s_adapters[adapter].id;
        return D3D_OK;
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t) override {
        return adapter < s_adapters.size() ? uint32_t(s_adapters[adapter].modes.size()) : 0;
    }
    DxHresult EnumAdapterModes(uint32_t adapter, uint32_t, uint32_t mode, D3DDISPLAYMODE *out) override {
        if (adapter >= s_adapters.size() || mode >= s_adapters[adapter].modes.size())
            return D3DERR_INVALIDCALL;
        *out = s_adapters[adapter].modes[mode];
        return D3D_OK;
    }
    DxHresult GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE *mode) override {
        if (adapter >= s_adapters.size())
            return D3DERR_INVALIDCALL;
        *mode = s_adapters[adapter].desktop;
        return D3D_OK;
    }
    DxHresult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, int32_t, uint32_t type,
                                         uint32_t *levels) override {
        if (adapter >= s_adapters.size() || !((s_adapters[adapter].multiSampleTypes >> type) & 1))
            return D3DERR_NOTAVAILABLE;
        if (levels)
            *levels = s_adapters[adapter].qualityLevels;
        return D3D_OK;
    }
    DxHresult CreateDevice(uint32_t adapter, uint32_t, void *, uint32_t behaviour, D3DPRESENT_PARAMETERS *pp,
                           IDxDevice **device) override {
        Log("CreateDevice 0x%x %ux%u depth=%u", behaviour, pp->BackBufferWidth, pp->BackBufferHeight,
            pp->AutoDepthStencilFormat);
        s_params = *pp;
        if ((s_faults & DX_REC_FAULT_CREATE) ||
            ((s_faults & DX_REC_FAULT_D24S8) && pp->AutoDepthStencilFormat == D3DFMT_D24S8))
            return D3DERR_NOTAVAILABLE;
        *device = new RecDevice(*pp, s_adapters[adapter].desktop);
        s_lost = false;
        return D3D_OK;
    }
    uint64_t GetVideoMemory() override { return 0; }
};

}  // namespace

DxRecAdapter DxRecDefaultAdapter() {
    DxRecAdapter a = {};
    a.caps.DeviceType = D3DDEVTYPE_HAL;
    a.caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
    a.caps.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    a.caps.TextureCaps = 0;
    a.caps.TextureFilterCaps = D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC;
    a.caps.CubeTextureFilterCaps = D3DPTFILTERCAPS_MIPFPOINT;
    a.caps.MaxAnisotropy = 16;
    a.caps.MaxTextureBlendStages = 8;
    a.caps.MaxSimultaneousTextures = 8;
    a.caps.MaxUserClipPlanes = 8;
    a.caps.VertexShaderVersion = DxShaderVersionVs(2, 0);
    a.caps.MaxVertexShaderConst = 256;
    a.caps.PixelShaderVersion = DxShaderVersionPs(2, 0);
    std::strcpy(a.id.Description, "Recording adapter");
    a.id.VendorId = 0x1234;
    a.id.DeviceId = 0x5678;
    a.id.DriverVersion = 0x0001000200030004ull;
    a.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    a.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    a.multiSampleTypes = (1u << 2) | (1u << 4);
    return a;
}

IDxSystem *DxRecCreateSystem() {
    if (s_refuseSystem)
        return nullptr;
    return new RecSystem;
}

void DxRecReset() {
    s_log.clear();
    s_adapters = {DxRecDefaultAdapter()};
    s_faults = 0;
    s_refuseSystem = false;
    s_params = {};
    std::memset(s_renderStates, 0, sizeof(s_renderStates));
    s_viewport = {};
    s_gamma = {};
    s_lost = false;
}

void DxRecSetAdapters(const std::vector<DxRecAdapter> &adapters) {
    s_adapters = adapters;
}

void DxRecSetRefuseSystem(bool refuse) {
    s_refuseSystem = refuse;
}

void DxRecSetFaults(uint32_t faults) {
    s_faults = faults;
}

uint32_t DxRecGetFaults() {
    return s_faults;
}

const std::vector<std::string> &DxRecGetLog() {
    return s_log;
}

void DxRecClearLog() {
    s_log.clear();
}

int DxRecFind(const std::string &prefix, size_t from) {
    for (size_t i = from; i < s_log.size(); ++i) {
        if (s_log[i].compare(0, prefix.size(), prefix) == 0)
            return int(i);
    }
    return -1;
}

int DxRecLiveObjects() {
    return s_live;
}

const D3DPRESENT_PARAMETERS &DxRecGetPresentParams() {
    return s_params;
}

uint32_t DxRecGetRenderState(uint32_t state) {
    return state < sizeof(s_renderStates) / sizeof(s_renderStates[0]) ? s_renderStates[state] : 0;
}

D3DVIEWPORT9 DxRecGetViewport() {
    return s_viewport;
}

const D3DGAMMARAMP &DxRecGetGammaRamp() {
    return s_gamma;
}

void DxRecFillBackBuffer(uint32_t argb) {
    if (!s_backBuffer)
        return;
    for (size_t i = 0; i + 4 <= s_backBuffer->m_pixels.size(); i += 4)
        std::memcpy(&s_backBuffer->m_pixels[i], &argb, 4);
}
