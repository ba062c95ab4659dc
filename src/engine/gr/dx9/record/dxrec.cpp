/*
 * Answers a Direct3D 9 style interface from ordinary memory, so tests can check which calls were
 * made and how a caller copes with failure. File-level variables tie it together: tests set
 * faults, adapters and limits through the DxRec functions, the Rec classes consult them while
 * answering, and tests then read back the log and the last values set. Control runs from
 * DxRecCreateSystem to CreateDevice, whose device makes the other resources. DxRecReset must run
 * before a system is used, because the adapter list starts empty and state carries over between
 * tests. Nothing is locked, so use one thread at a time.
 */
#include "engine/gr/dx9/record/dxrec.h"

#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9leveltex.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

std::vector<std::string> s_log;
std::vector<DxRecAdapter> s_adapters;
// A mask of DX_REC_FAULT bits, read afresh by each call that honours one, so a change takes effect
// on devices that already exist.
uint32_t s_faults;
DxRecPresentFilter s_presentFilter;
bool s_refuseSystem;
// Raised and lowered only by the Counted constructor and destructor. DxRecReset leaves it alone,
// because objects still alive will lower it when they are released later.
int s_live;
// Written by CreateDevice even when it then refuses, but by Reset only when it succeeds.
D3DPRESENT_PARAMETERS s_params;
uint32_t s_renderStates[D3DRS_STATES + 64];
D3DVIEWPORT9 s_viewport;
D3DGAMMARAMP s_gamma;
// Set by Present under the device-lost fault, and cleared by a successful Reset, a new device or
// DxRecReset. Clearing the fault bit alone does not clear it.
bool s_lost;
// The two sets differ in reach: a format in s_refusedTexture is refused for every usage, one in
// s_refusedTarget only when render-target usage is asked for.
std::set<uint32_t> s_refusedTexture;
std::set<uint32_t> s_refusedTarget;

// The attribute lets the compiler check arguments against the format string. Text beyond 255
// characters is cut off, since vsnprintf bounds the write and ends the string itself.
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
    // An object starts with one reference, which belongs to whoever created it, so a balanced
    // caller calls Release once more than AddRef.
    Counted() { ++s_live; }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        // The count is copied to a local because m_refs no longer exists after delete this, yet
        // the value must still be returned.
        uint32_t left = --m_refs;
        if (!left)
            delete this;
        return left;
    }

protected:
    // Protected, so that code holding a Counted pointer ends its use through Release rather than
    // delete. It overrides a virtual destructor in the interface, which makes delete this run the
    // most derived destructor.
    ~Counted() override { --s_live; }

private:
    uint32_t m_refs = 1;
};

// Takes the pitch of a row one pixel wide as the pixel size, which holds for formats that store
// each pixel separately.
uint32_t BytesPerPixel(uint32_t format) {
    return DxFormatPitch(format, 1);
}

// A surface whose pixels live in one zero-filled byte vector of pitch times rows. Both figures
// come from the format helpers, so the row count need not equal the height.
class RecSurface : public Counted<IDxSurface> {
public:
    RecSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t usage, uint32_t pool)
        : m_pixels(size_t(DxFormatPitch(format, w)) * DxFormatRows(format, h)) {
        m_desc = {format, usage, pool, 0, w, h};
    }
    DxHresult GetDesc(D3DSURFACE_DESC *desc) override {
        *desc = m_desc;
        return D3D_OK;
    }
    DxHresult LockRect(D3DLOCKED_RECT *locked, const DxRect *, uint32_t) override {
        // The pitch is computed with the same helper and width that sized m_pixels, so the two
        // agree. The rectangle and flags are not used: pBits is the start of the whole surface.
        locked->Pitch = int32_t(DxFormatPitch(m_desc.Format, m_desc.Width));
        locked->pBits = m_pixels.data();
        return D3D_OK;
    }
    DxHresult UnlockRect() override { return D3D_OK; }
    // Public, like m_pixels, because the device and DxRecFillBackBuffer read and write surfaces
    // directly instead of locking them.
    D3DSURFACE_DESC m_desc;
    std::vector<uint8_t> m_pixels;
};

// The back buffer of the device that last ran Make, or null. It holds no reference, so
// RecDevice::Drop has to clear it before that surface can go away.
RecSurface *s_backBuffer;

// A texture that owns one surface per level. Each level is a counted object too, so a texture with
// 3 levels adds 4 to the live count.
class RecTexture : public DxLevelTexture<RecSurface, Counted<IDxTexture>> {
public:
    RecTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool) {
        for (uint32_t i = 0; i < levels; ++i) {
            m_levels.push_back(new RecSurface(w, h, format, usage, pool));
            // Each side halves with rounding down and stops at 1, so 8x2 with 4 levels gives 8x2,
            // 4x1, 2x1 and 1x1.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    ~RecTexture() override {
        // Gives up only the texture's own reference. A level that a caller still holds outlives
        // the texture and stays in the live count.
        for (RecSurface *s : m_levels)
            s->Release();
    }
    DxHresult UnlockRect(uint32_t) override { return D3D_OK; }
    uint32_t SetLOD(uint32_t lod) override {
        Log("SetLOD %u", lod);
        return DxLevelTexture::SetLOD(lod);
    }
    uint32_t SetPriority(uint32_t priority) override {
        Log("SetPriority %u", priority);
        return DxLevelTexture::SetPriority(priority);
    }
    void PreLoad() override { Log("PreLoad"); }
    DxHresult AddDirtyRect(const DxRect *r) override {
        Log("AddDirtyRect %d %d %d %d", r->left, r->top, r->right, r->bottom);
        return D3D_OK;
    }
};

// A cube built from six square textures, which are counted along with their levels: with 3 levels
// the whole cube adds 1 + 6 * 4 = 25 live objects.
class RecCubeTexture : public DxTextureBase<Counted<IDxCubeTexture>> {
public:
    RecCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool) {
        for (auto &face : m_faces)
            face = new RecTexture(edge, edge, levels, usage, format, pool);
    }
    ~RecCubeTexture() override {
        for (RecTexture *face : m_faces)
            face->Release();
    }
    // Face 0 can answer for the whole cube, here and in GetLevelDesc, because the constructor
    // makes all six faces with the same arguments.
    uint32_t GetLevelCount() override { return m_faces[0]->GetLevelCount(); }
    uint32_t GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DxHresult GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) override {
        return m_faces[0]->GetLevelDesc(level, desc);
    }
    DxHresult LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT *locked, const DxRect *rect,
                       uint32_t flags) override {
        return face < 6 ? m_faces[face]->LockRect(level, locked, rect, flags) : D3DERR_INVALIDCALL;
    }
    DxHresult UnlockRect(uint32_t face, uint32_t level) override {
        return face < 6 ? m_faces[face]->UnlockRect(level) : D3DERR_INVALIDCALL;
    }
    uint32_t SetLOD(uint32_t lod) override {
        Log("SetLOD %u", lod);
        // Goes to the cube's own base and not to the faces, whose SetLOD would each add another
        // log line.
        return DxTextureBase::SetLOD(lod);
    }
    RecTexture *m_faces[6] = {};
};

// Vertex and index buffers: plain memory, with every lock logged.
template <class Base>
class RecBuffer : public Counted<Base> {
public:
    RecBuffer(const char *kind, uint32_t length) : m_kind(kind), m_bytes(length) {}
    DxHresult Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) override {
        // Logged before any check, so a refused lock leaves a line as well. The same order is used
        // in most calls here that can fail.
        Log("Lock %s %u %u 0x%x", m_kind, offset, size, flags);
        if (s_faults & DX_REC_FAULT_DRIVER_ERROR)
            return D3DERR_DRIVERINTERNALERROR;
        // The sum is made in size_t so that a 64-bit build does not wrap at 32 bits. With 100
        // bytes, offset 96 and size 4 fit, while size 8 reaches 104 and is refused. A size of 0
        // passes with the offset alone deciding.
        if (size_t(offset) + size > m_bytes.size())
            return D3DERR_INVALIDCALL;
        *data = m_bytes.data() + offset;
        return D3D_OK;
    }
    DxHresult Unlock() override {
        Log("Unlock %s", m_kind);
        return D3D_OK;
    }

private:
    // Only the pointer is kept, so the text must outlive the buffer; the callers pass the literals
    // "vb" and "ib".
    const char *m_kind;
    std::vector<uint8_t> m_bytes;
};

// Buffer creation faults: an internal error, no memory at all, or no video
// memory (the system-memory pool still works).
DxHresult BufferFault(uint32_t pool) {
    // The first matching test wins when several bits are set: a mask of 0x48 holds both the driver
    // error and the video memory fault, and reports the driver error.
    if (s_faults & DX_REC_FAULT_DRIVER_ERROR)
        return D3DERR_DRIVERINTERNALERROR;
    if (s_faults & DX_REC_FAULT_OUT_OF_MEMORY)
        return DX_E_OUTOFMEMORY;
    if (s_faults & DX_REC_FAULT_NO_BUFFERS)
        return D3DERR_OUTOFVIDEOMEMORY;
    if ((s_faults & DX_REC_FAULT_OUT_OF_VIDEO_MEMORY) && pool == D3DPOOL_DEFAULT)
        return D3DERR_OUTOFVIDEOMEMORY;
    return D3D_OK;
}

// Plain pointers without a reference. What DxRecGetTexture returns is usable only while the code
// that set the texture keeps it alive.
IDxBaseTexture *s_stageTextures[8];

class RecDecl : public Counted<IDxVertexDeclaration> {};
class RecVertexShader : public Counted<IDxVertexShader> {};
class RecPixelShader : public Counted<IDxPixelShader> {};

uint32_t s_shaderInstructionLimit = 0;
// Counts creations since the last DxRecReset and does not drop when shaders are released.
uint32_t s_shadersCreated = 0;
// 256 registers of four floats, written by SetVertexShaderConstantF.
float s_vsConstants[256][4] = {};

// The strict validation the GL back-end applies, plus the test's limit.
bool RecShaderAccepted(const uint32_t *tokens, size_t count, bool pixel) {
    if (s_faults & DX_REC_FAULT_REFUSE_SHADER)
        return false;
    // Parsing alone is not enough: a well-formed pixel program handed to CreateVertexShader must
    // also be refused, so the parsed kind is compared with the requested one.
    DxBcProgram program;
    if (!DxBcParse(tokens, count, &program, nullptr) || program.pixel != pixel)
        return false;
    // The limit is inclusive, so a limit of 64 accepts 64 instructions and refuses 65.
    return !s_shaderInstructionLimit || program.code.size() <= s_shaderInstructionLimit;
}

// The device owns a back buffer and a depth surface, replaced together by Make. Most setters only
// write a log line; those whose values tests read back also store them in the file-level
// variables.
class RecDevice : public Counted<IDxDevice> {
public:
    explicit RecDevice(const D3DPRESENT_PARAMETERS &pp, const D3DDISPLAYMODE &desktop) : m_desktop(desktop) {
        Make(pp);
    }
    ~RecDevice() override { Drop(); }

    // Used by both the constructor and Reset. It drops the old surfaces first, which is harmless
    // in the constructor because both pointers start as null.
    void Make(const D3DPRESENT_PARAMETERS &pp) {
        Drop();
        s_params = pp;
        m_back = new RecSurface(pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                D3DPOOL_DEFAULT);
        m_depth = new RecSurface(pp.BackBufferWidth, pp.BackBufferHeight, pp.AutoDepthStencilFormat, 0,
                                 D3DPOOL_DEFAULT);
        // The newest device takes over as the target of DxRecFillBackBuffer, even if an older one
        // still exists.
        s_backBuffer = m_back;
    }
    void Drop() {
        // The comparison matters when two devices overlap: dropping the older one must not clear
        // the pointer that the newer one has set.
        if (s_backBuffer == m_back)
            s_backBuffer = nullptr;
        // A back buffer fetched earlier with GetBackBuffer survives this through the caller's
        // reference, but is no longer the device's own, so SetRenderTarget would then log it as
        // "texture".
        if (m_back)
            m_back->Release();
        if (m_depth)
            m_depth->Release();
        m_back = m_depth = nullptr;
    }

    DxHresult TestCooperativeLevel() override {
        Log("TestCooperativeLevel");
        // Loss is played in two stages. After Present fails, this returns D3DERR_DEVICELOST while
        // the fault bit stays set; once the test clears the bit it returns D3DERR_DEVICENOTRESET,
        // until Reset succeeds.
        return s_lost ? ((s_faults & DX_REC_FAULT_DEVICE_LOST) ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET) : D3D_OK;
    }
    DxHresult Reset(D3DPRESENT_PARAMETERS *pp) override {
        Log("Reset %ux%u depth=%u", pp->BackBufferWidth, pp->BackBufferHeight, pp->AutoDepthStencilFormat);
        // Any refusal returns before Make, so the old surfaces, s_params and the lost flag stay as
        // they were and the caller can try again with other parameters.
        if ((s_faults & (DX_REC_FAULT_RESET | DX_REC_FAULT_DEVICE_LOST)) ||
            ((s_faults & DX_REC_FAULT_D24S8) && pp->AutoDepthStencilFormat == D3DFMT_D24S8) ||
            (s_presentFilter && !s_presentFilter(*pp)))
            return D3DERR_DEVICELOST;
        s_lost = false;
        Make(*pp);
        return D3D_OK;
    }
    DxHresult Present() override {
        Log("Present");
        if (s_faults & DX_REC_FAULT_DEVICE_LOST) {
            // Setting the fault does not lose the device by itself; the loss begins at the next
            // Present.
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
        // The colour goes to the device's own back buffer, whichever render target was set, and
        // only for 4-byte pixels. Buffers of other pixel sizes keep their contents.
        if ((flags & D3DCLEAR_TARGET) && m_back && BytesPerPixel(m_back->m_desc.Format) == 4) {
            // The i + 4 bound keeps the last write inside the vector. memcpy is used because the
            // storage is bytes, not 32-bit values.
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
        // The added reference belongs to the caller, who must Release it; otherwise the surface
        // outlives the device and shows up as a live object. GetDepthStencilSurface works the same
        // way.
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
        // The back buffer is exempt, so a caller can still return to it after a texture target has
        // failed.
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
        // Here, and in the depth, texture and cube creators, the video memory fault applies
        // whatever the pool, unlike BufferFault, which spares the pools other than the default
        // one.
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
        // Tested before the surfaces are looked at, so a lost device reports the loss even when
        // the sizes do not match.
        if (s_lost)
            return D3DERR_DEVICELOST;
        // The casts rely on both surfaces having been made by this back-end.
        auto *from = static_cast<RecSurface *>(target);
        auto *to = static_cast<RecSurface *>(dest);
        // Only the total byte counts are compared, not width, height or format. Equal counts let
        // the whole pixel vector be copied in one go.
        if (from->m_pixels.size() != to->m_pixels.size())
            return D3DERR_INVALIDCALL;
        to->m_pixels = from->m_pixels;
        return D3D_OK;
    }
    // No pixels move: the call leaves a log line with the filter and reports whether the device is
    // lost.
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
        // States past the end of the table are still logged, but not stored, and
        // DxRecGetRenderState gives 0 for them.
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
    DxHresult SetTransform(uint32_t state, const D3DMATRIX *) override {
        Log("SetTransform %u", state);
        return D3D_OK;
    }
    DxHresult SetMaterial(const D3DMATERIAL9 *) override {
        Log("SetMaterial");
        return D3D_OK;
    }
    DxHresult SetLight(uint32_t index, const D3DLIGHT9 *light) override {
        Log("SetLight %u %u", index, light ? light->Type : 0);
        return D3D_OK;
    }
    DxHresult LightEnable(uint32_t index, int32_t enable) override {
        Log("LightEnable %u %d", index, enable);
        return D3D_OK;
    }
    DxHresult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                            IDxTexture **texture) override {
        Log("CreateTexture %ux%u %u", w, h, format);
        if (s_faults & DX_REC_FAULT_OUT_OF_VIDEO_MEMORY)
            return D3DERR_OUTOFVIDEOMEMORY;
        // Checked after the memory fault, so with both bits set the caller sees the out-of-memory
        // result.
        if (s_faults & DX_REC_FAULT_REFUSE_FORMAT)
            return D3DERR_WRONGTEXTUREFORMAT;
        *texture = new RecTexture(w, h, levels ? levels : 1, usage, format, pool);
        return D3D_OK;
    }
    DxHresult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                IDxCubeTexture **texture) override {
        Log("CreateCubeTexture %u %u", edge, format);
        if (s_faults & DX_REC_FAULT_OUT_OF_VIDEO_MEMORY)
            return D3DERR_OUTOFVIDEOMEMORY;
        if (s_faults & DX_REC_FAULT_REFUSE_FORMAT)
            return D3DERR_WRONGTEXTUREFORMAT;
        *texture = new RecCubeTexture(edge, levels ? levels : 1, usage, format, pool);
        return D3D_OK;
    }
    DxHresult UpdateTexture(IDxBaseTexture *source, IDxBaseTexture *dest) override {
        Log("UpdateTexture");
        // The type test has to come before the casts below, which are valid only for plain
        // textures; cube textures are turned away here.
        if (!source || !dest || source->GetType() != D3DRTYPE_TEXTURE || dest->GetType() != D3DRTYPE_TEXTURE)
            return D3DERR_INVALIDCALL;
        auto *from = static_cast<IDxTexture *>(source);
        auto *to = static_cast<IDxTexture *>(dest);
        // Stops at the shorter chain: a 4-level source and a 1-level destination copy level 0
        // only.
        for (uint32_t level = 0; level < from->GetLevelCount() && level < to->GetLevelCount(); ++level) {
            IDxSurface *a = nullptr, *b = nullptr;
            from->GetSurfaceLevel(level, &a);
            to->GetSurfaceLevel(level, &b);
            // Replaces the whole pixel vector, so the two textures are expected to agree in size
            // and format at each level.
            static_cast<RecSurface *>(b)->m_pixels = static_cast<RecSurface *>(a)->m_pixels;
            // GetSurfaceLevel hands out a reference, so both must be released on each pass or the
            // live count would never fall back.
            a->Release();
            b->Release();
        }
        return D3D_OK;
    }
    DxHresult SetTexture(uint32_t stage, IDxBaseTexture *texture) override {
        Log("SetTexture %u %s", stage, texture ? "set" : "none");
        if (stage < 8)
            s_stageTextures[stage] = texture;
        return D3D_OK;
    }
    DxHresult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, uint32_t pool,
                                 IDxVertexBuffer **buffer) override {
        Log("CreateVertexBuffer %u 0x%x %u", length, usage, pool);
        // On failure the output pointer is left untouched, so callers must go by the result code.
        DxHresult hr = BufferFault(pool);
        if (hr == D3D_OK)
            *buffer = new RecBuffer<IDxVertexBuffer>("vb", length);
        return hr;
    }
    DxHresult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                IDxIndexBuffer **buffer) override {
        Log("CreateIndexBuffer %u 0x%x %u", length, usage, pool);
        // The format is tested before the faults, so anything but 16-bit indices gives
        // D3DERR_INVALIDCALL even while a buffer fault is set.
        DxHresult hr = format == D3DFMT_INDEX16 ? BufferFault(pool) : D3DERR_INVALIDCALL;
        if (hr == D3D_OK)
            *buffer = new RecBuffer<IDxIndexBuffer>("ib", length);
        return hr;
    }
    DxHresult SetStreamSource(uint32_t stream, IDxVertexBuffer *buffer, uint32_t offset, uint32_t stride) override {
        Log("SetStreamSource %u %s %u %u", stream, buffer ? "set" : "none", offset, stride);
        return D3D_OK;
    }
    DxHresult SetIndices(IDxIndexBuffer *buffer) override {
        Log("SetIndices %s", buffer ? "set" : "none");
        return D3D_OK;
    }
    DxHresult DrawIndexedPrimitive(uint32_t type, int32_t base, uint32_t minIndex, uint32_t vertices,
                                   uint32_t start, uint32_t primitives) override {
        Log("DrawIndexedPrimitive %u %d %u %u %u %u", type, base, minIndex, vertices, start, primitives);
        return (s_faults & DX_REC_FAULT_DRAW_ERROR) ? D3DERR_DRIVERINTERNALERROR : D3D_OK;
    }
    DxHresult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) override {
        Log("DrawPrimitive %u %u %u", type, startVertex, primitives);
        return (s_faults & DX_REC_FAULT_DRAW_ERROR) ? D3DERR_DRIVERINTERNALERROR : D3D_OK;
    }
    DxHresult SetFVF(uint32_t fvf) override {
        Log("SetFVF 0x%x", fvf);
        return D3D_OK;
    }
    DxHresult CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDxVertexDeclaration **decl) override {
        int n = 0;
        // The array must end with an element whose Stream is 0xFF, as Direct3D's end marker has;
        // the loop has no other stop. Two elements and the marker log a count of 2. The elements
        // themselves are not kept.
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
    DxHresult CreateVertexShader(const uint32_t *tokens, size_t count, IDxVertexShader **shader) override {
        if (!RecShaderAccepted(tokens, count, false)) {
            // This line begins with the same text as the success line, so a DxRecFind for
            // "CreateVertexShader" matches either; search for the longer text to find a refusal.
            Log("CreateVertexShader refused");
            return D3DERR_INVALIDCALL;
        }
        Log("CreateVertexShader");
        ++s_shadersCreated;
        *shader = new RecVertexShader;
        return D3D_OK;
    }
    DxHresult CreatePixelShader(const uint32_t *tokens, size_t count, IDxPixelShader **shader) override {
        if (!RecShaderAccepted(tokens, count, true)) {
            Log("CreatePixelShader refused");
            return D3DERR_INVALIDCALL;
        }
        Log("CreatePixelShader");
        ++s_shadersCreated;
        *shader = new RecPixelShader;
        return D3D_OK;
    }
    DxHresult SetVertexShader(IDxVertexShader *shader) override {
        Log("SetVertexShader %s", shader ? "set" : "none");
        return D3D_OK;
    }
    DxHresult SetPixelShader(IDxPixelShader *shader) override {
        Log("SetPixelShader %s", shader ? "set" : "none");
        return D3D_OK;
    }
    DxHresult SetVertexShaderConstantF(uint32_t start, const float *data, uint32_t count) override {
        Log("SetVertexShaderConstantF %u %u", start, count);
        // start and count are in registers: start 250 with count 6 ends exactly at 256 and passes,
        // while count 7 is refused.
        if (start + count > 256)
            return D3DERR_INVALIDCALL;
        // A register is four floats, hence 16 bytes each.
        std::memcpy(s_vsConstants[start], data, size_t(count) * 16);
        return D3D_OK;
    }
    DxHresult SetPixelShaderConstantF(uint32_t start, const float *, uint32_t count) override {
        Log("SetPixelShaderConstantF %u %u", start, count);
        // The limit is 32 registers, so start 30 with count 2 passes and count 3 does not. The
        // values are not stored.
        return start + count > 32 ? D3DERR_INVALIDCALL : D3D_OK;
    }

private:
    RecSurface *m_back = nullptr;
    RecSurface *m_depth = nullptr;
    D3DDISPLAYMODE m_desktop;
};

// Answers queries from s_adapters at the time of each call, so DxRecSetAdapters also affects a
// system that already exists.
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
        // Shifts the mask so that the bit for the type comes lowest. With the default mask 0x14,
        // type 4 gives 1 and is supported, while type 3 gives 2, whose lowest bit is 0, and is
        // refused. The type must be below 32 for the shift to be defined.
        if (adapter >= s_adapters.size() || !((s_adapters[adapter].multiSampleTypes >> type) & 1))
            return D3DERR_NOTAVAILABLE;
        // The quality count is optional for the caller and is written only on success.
        if (levels)
            *levels = s_adapters[adapter].qualityLevels;
        return D3D_OK;
    }
    DxHresult CheckDeviceFormat(uint32_t, uint32_t, uint32_t, uint32_t usage, uint32_t, uint32_t format) override {
        if (s_refusedTexture.count(format) || ((usage & D3DUSAGE_RENDERTARGET) && s_refusedTarget.count(format)))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    DxHresult CheckDepthStencilMatch(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return D3D_OK; }
    DxHresult CreateDevice(uint32_t adapter, uint32_t, void *, uint32_t behaviour, D3DPRESENT_PARAMETERS *pp,
                           IDxDevice **device) override {
        Log("CreateDevice 0x%x %ux%u depth=%u", behaviour, pp->BackBufferWidth, pp->BackBufferHeight,
            pp->AutoDepthStencilFormat);
        // Recorded before the checks, so tests can see the parameters of an attempt that was
        // refused.
        s_params = *pp;
        if ((s_faults & DX_REC_FAULT_CREATE) ||
            ((s_faults & DX_REC_FAULT_D24S8) && pp->AutoDepthStencilFormat == D3DFMT_D24S8) ||
            (s_presentFilter && !s_presentFilter(*pp)))
            return D3DERR_NOTAVAILABLE;
        *device = new RecDevice(*pp, s_adapters[adapter].desktop);
        s_lost = false;
        return D3D_OK;
    }
    uint64_t GetVideoMemory() override { return 0; }
};

}  // namespace

DxRecAdapter DxRecDefaultAdapter() {
    // Zeroes all fields first, so capabilities not named below read as absent and qualityLevels
    // stays 0.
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
    // Bits 2 and 4, that is 2 and 4 samples, giving 0x14. Bit 0 is clear, so a query for type 0 is
    // refused as well.
    a.multiSampleTypes = (1u << 2) | (1u << 4);
    return a;
}

IDxSystem *DxRecCreateSystem() {
    if (s_refuseSystem)
        return nullptr;
    // The caller receives the only reference and must Release it.
    return new RecSystem;
}

void DxRecSetPresentFilter(DxRecPresentFilter accept) {
    s_presentFilter = accept;
}

// Restores everything tests can set or read, except s_live and s_backBuffer: those follow objects
// that may still exist, and clearing the count would send it below zero when they are released.
void DxRecReset() {
    s_log.clear();
    s_presentFilter = nullptr;
    s_adapters = {DxRecDefaultAdapter()};
    s_faults = 0;
    s_refuseSystem = false;
    s_params = {};
    std::memset(s_renderStates, 0, sizeof(s_renderStates));
    s_viewport = {};
    s_gamma = {};
    s_lost = false;
    s_refusedTexture.clear();
    s_refusedTarget.clear();
    // Clearing without Release is right because SetTexture took no references.
    std::memset(s_stageTextures, 0, sizeof(s_stageTextures));
    s_shaderInstructionLimit = 0;
    s_shadersCreated = 0;
    std::memset(s_vsConstants, 0, sizeof(s_vsConstants));
}

void DxRecRefuseFormat(uint32_t format, bool target) {
    (target ? s_refusedTarget : s_refusedTexture).insert(format);
}

void DxRecClearRefusedFormats() {
    s_refusedTexture.clear();
    s_refusedTarget.clear();
}

// Stages from 8 up are not stored by SetTexture, so they give null here.
IDxBaseTexture *DxRecGetTexture(uint32_t stage) {
    return stage < 8 ? s_stageTextures[stage] : nullptr;
}

void DxRecSetAdapters(const std::vector<DxRecAdapter> &adapters) {
    s_adapters = adapters;
}

void DxRecSetRefuseSystem(bool refuse) {
    s_refuseSystem = refuse;
}

// Replaces the whole mask. To add one fault to those already set, pass DxRecGetFaults() combined
// with the new bit.
void DxRecSetFaults(uint32_t faults) {
    s_faults = faults;
}

uint32_t DxRecGetFaults() {
    return s_faults;
}

// Returns the live log, not a copy: later calls add to it, and DxRecClearLog or DxRecReset empties
// it. Copy any line that must last longer.
const std::vector<std::string> &DxRecGetLog() {
    return s_log;
}

void DxRecClearLog() {
    s_log.clear();
}

// The search includes position from itself, so pass the last result plus 1 to find the next match.
// Only the prefix has to match: "SetTexture" also finds "SetTextureStageState" lines, while
// "SetTexture 0" does not.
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

// Does nothing when there is no current back buffer. Unlike Clear, it writes the four bytes
// whatever the pixel format, so with 2-byte pixels one value spans two of them.
void DxRecFillBackBuffer(uint32_t argb) {
    if (!s_backBuffer)
        return;
    for (size_t i = 0; i + 4 <= s_backBuffer->m_pixels.size(); i += 4)
        std::memcpy(&s_backBuffer->m_pixels[i], &argb, 4);
}

void DxRecSetShaderInstructionLimit(uint32_t instructions) {
    s_shaderInstructionLimit = instructions;
}

uint32_t DxRecShadersCreated() {
    return s_shadersCreated;
}

const float *DxRecGetVertexShaderConstant(uint32_t reg) {
    // The mask keeps the index within the 256 registers by wrapping, so 260 reads register 4. The
    // result points at four floats in the live table, which later calls can overwrite.
    return s_vsConstants[reg & 255];
}
