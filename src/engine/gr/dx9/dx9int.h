// The per-device context of the Direct3D 9 layer and the operations its
// files share. One thread uses the layer at a time (DdiProc binds it).
#pragma once
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9buf.h"
#include "engine/gr/dx9/dx9tex.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9enum.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct OsWindow;
struct OsWindowEvent;

// The layer's result of a request (DDI_OK, DDI_ERR_...).
using DxResult = uint32_t;
// Request 13 ends the scene and resets the device.
inline constexpr uint32_t DDI_CMD_PRESENT = DDI_CMD_RESET;

// The device's notices on the input queue (OsInputPostDeviceMessage): a
// reset is wanted at the end of the frame, and a reset is done.
inline constexpr uint32_t DX_DEVICE_MSG_RESET_REQUEST = 0;
inline constexpr uint32_t DX_DEVICE_MSG_RESET_DONE = 1;
inline constexpr uint32_t DX_LIGHTS = 32;
inline constexpr uint32_t DX_LIGHT_WORDS = 14;

// Cached device state of draw batches: what is bound now, so that an
// unchanged binding is not sent again.
struct DxDrawState {
    IDxIndexBuffer *indices = nullptr;
    IDxVertexBuffer *stream = nullptr;
    uint32_t streamStride = 0;
    // Depth states as the device holds them after creation or reset.
    uint32_t zFunc = 4;  // LESSEQUAL
    uint32_t zWrite = 1;
    uint32_t zEnable = 1;
    float depthBias = 0.0f;
    uint32_t declFvf = 0;  // vertex format of the declaration set last
    // What the batch walk has bound: shader record and pass, texture set,
    // frustum matrices, and the register word of each built-in constant.
    float cameraPos[4] = {0, 0, 0, 1};
    const struct DdiCmdSetTextureSet *textureSet = nullptr;
    const struct DdiCmdSetShader *shader = nullptr;
    const struct DdiCmdDraw *item = nullptr;
    uint32_t colourWrite = 0xFFFFFFFF;
    uint32_t textureFactor = 0xFFFFFFFF;
    int64_t frustum = -1;
    uint32_t drawFlagsCache = 0;
    float projection[16] = {};
    float view[16] = {};
    float viewProj[16] = {};
    uint32_t pass = 0;
    uint32_t samplerCount = 0;
    uint32_t texCoordCount = 0;
    int32_t constSlots[54] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct DxPerfHud;

struct DxContext {
    ~DxContext();  // frees the shader objects (dx9state)
    DxPerfHud *perfHud = nullptr;  // the performance overlay, once shown
    uint32_t clipPlanes = 0;
    uint32_t deviceId = 0;
    int32_t depthDisabled = 0;
    DxAdapterInfo adapter = {};
    IDxDevice *device = nullptr;
    int32_t devLost = 0;
    int32_t drawInBatch = 0;
    int32_t resetPending = 0;
    uint32_t frameNumber = 0;
    uint64_t resetVideoMemory = 0;
    uint32_t resourceBytes = 0;
    float fogColor[4] = {};
    uint32_t fogColorArgb = 0;
    int32_t fogEnabled = 0;
    float hazeParams[4] = {};
    int32_t hazeEnabled = 0;
    float fogParams[4] = {};
    int32_t sceneBegun = 0;
    uint32_t lights[DX_LIGHTS][DX_LIGHT_WORDS] = {};
    uint32_t maxBoneMatrices = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t multiSampleType = 0;
    uint32_t shaderLevel = 3;  // copy of metric 9
    int32_t softwareVertexProcessing = 0;
    int32_t stencilAvailable = 0;
    int32_t trilinearOn = 0;
    uint32_t textureDetail = 0;  // metric 13, for the texture layer
    IDxSurface *backBuffer = nullptr;
    D3DSURFACE_DESC backBufferDesc = {};
    std::vector<float> clipPlaneArray;  // four per plane
    uint32_t clipFrustumId = 0;
    void *cursorIcon = nullptr;  // the platform cursor
    uint32_t cursorHotSpot[2] = {};
    uint32_t cursorTexture = 0;
    IDxSurface *backBufferDepth = nullptr;
    IDxSurface *targetDepth = nullptr;
    uint32_t targetDepthWidth = 0;
    uint32_t targetDepthHeight = 0;
    uint32_t depthFormat = 0;
    D3DDISPLAYMODE displayMode = {};
    DxRect workArea = {};
    D3DDISPLAYMODE deviceDisplayMode = {};
    uint64_t lastPresentTime = 0;
    uint32_t frameIntervalMs = 0;
    uint32_t devMode = 0;
    DxRect windowRect = {};
    int32_t frameBorders[4] = {};  // left, top, right, bottom
    IDxSurface *readBackSurface = nullptr;
    uint32_t readBackWidth = 0;
    uint32_t readBackHeight = 0;
    uint32_t readBackFormat = 0;
    uint32_t devRenderTarget = 0;
    float viewportRect[4] = {};
    OsWindow *devWindow = nullptr;
    uint32_t pendingUpdateFlags = 0;
    bool visibleCounted = false;
    bool loaderHeld = false;  // the context holds a loader reference
    std::unordered_map<uint32_t, IDxVertexDeclaration *> declarations;
    DxDrawState drawState = {};
    DxBufferAllocator *bufferAllocator = nullptr;
    std::vector<DxGeosetIndexEntry> geosetIndexCache;
    std::vector<DxGeosetVertexEntry> geosetVertexCache;
    std::vector<DxTexture *> texArray;    // by texture id
    DxLink textureList = {};              // use order, least recent first
    uint32_t texSupportedTextures = 0;      // bit n: GrFormat n usable
    uint32_t texSupportedRenderTargets = 0;
    int32_t texHasRenderTarget = 0;
    int32_t texHasAlphaRenderTarget = 0;
    uint32_t texBound[DX_TEXTURE_SAMPLERS] = {};
    uint32_t texBoundCount = 0;
    uint32_t texReduceFrame = 0;  // frame of the last memory reduction
    int32_t texReduced = 0;
    uint32_t texSkippedCount = 0;  // textures skipping more than the global skip
    // Render, sampler and stage states held away from their defaults (dx9state).
    uint32_t renderMask[2] = {};
    uint32_t renderValues[64] = {};
    uint32_t samplerMask[7] = {};
    uint32_t samplerValues[7][32] = {};
    uint32_t stageMask[7] = {};
    uint32_t stageValues[7][32] = {};
    std::vector<class DxShader *> shaderArray;  // by shader id
    struct ShaderCache *shaderCache = nullptr;     // made on first use (dx9shadercache)
    IDxPixelShader *currentPixelShader = nullptr;  // what SetPixelShader was last given
    IDxVertexShader *currentVertexShader = nullptr;
    float vsConstCache[53][4] = {};  // vertex registers 0..52 as last sent (dx9draw)
    float psConstCache[8][4] = {};
    uint32_t batchAmbient = 0;  // D3DRS_AMBIENT as last sent by a batch
};

// Get-info request: {flag pointer, character count, wide buffer}.
struct DdiCmdGetInfo {
    DdiCommand hdr;
    uint32_t *flag;
    uint32_t chars;
    char16_t *buffer;
};

// Callback slot 31: one level of a 2-D texture converted into memory.
using DdiTextureBltProc = decltype(DdiCallbackTable::textureBlt);

// The frame cap's clock (100-ns units) and sleep; tests inject both.
void DxSetFrameClock(uint64_t (*now)(), void (*sleepMs)(uint32_t ms));

// Services of the graphics core, from the callback table of the last
// create-device request.
const DdiCallbackTable &DxCallbacks();
// A metric of the core's current mode; false when unset.
bool DxQueryMetric(const DxContext *context, uint32_t metric, uint32_t *value);
uint32_t DxMetricOr(const DxContext *context, uint32_t metric, uint32_t fallback);
void DxStoreMetric(const DxContext *context, uint32_t metric, uint32_t value, bool notify);

// Failed calls whose result matters end the process with the result shown.
void DxCheckResult(DxHresult result, const char *file, int line);
#define DX_CHECK(expr) DxCheckResult((expr), __FILE__, __LINE__)

// Loader (reference counted; the system object is shared by all devices).
bool DxLoad();
bool DxAddRef();
void DxRelease();
IDxSystem *DxGetD3D();
uint32_t DxGetRefCount();
// Drops a system loaded only for enumeration (no device holds it).
void DxUnloadIfUnused();

// Layers not built here plug in through these hooks (null: nothing to do).
struct DxLayerHooks {
    void (*releaseResources)(DxContext *context, bool full);   // buffers, default-pool textures
    void (*restoreAfterReset)(DxContext *context);             // draw cache, default states, textures
    void (*endFrame)(DxContext *context, uint32_t frameBufferBytes);
    // The surface and size of a render-target texture; answers a result code.
    uint32_t (*targetSurface)(DxContext *context, uint32_t textureId, IDxSurface **surface, uint32_t *width,
                              uint32_t *height);
    void (*freeObject)(DxContext *context, uint32_t kind, uint32_t id);
    uint32_t (*drawBatch)(DxContext *context, const uint8_t *record, size_t bytes);
    uint32_t (*validateMaterial)(DxContext *context, uint32_t shaderId);
    void (*texturesUsed)(DxContext *context, const uint8_t *record);
    void (*textureUpdate)(DxContext *context, const uint8_t *record);
};
void DxSetLayerHooks(const DxLayerHooks &hooks);
const DxLayerHooks &DxGetLayerHooks();

// Device window and lifetime.
uint32_t IDxDeviceCreate(DxContext *context, uint32_t adapterIndex);
bool IDxDeviceCreateWindow(DxContext *context, const char *title);
// The device window's procedure (user = the context).
bool IDxDeviceWindowProc(OsWindow *window, const OsWindowEvent &event, void *user);
bool IDxDeviceUpdate(DxContext *context, uint32_t bits);
bool IDxDeviceResetOrCreate(DxContext *context);
DxResult IDxDeviceBeginScene(DxContext *context);
void IDxDeviceEndScene(DxContext *context);
void IDxDeviceRequestReset(DxContext *context);
uint32_t IDxDeviceGetDisplayFormat(const DxContext *context);
void IDxDeviceReleaseResources(DxContext *context, bool full);
void IDxDeviceReleaseSurfaces(DxContext *context, bool full);
void IDxDeviceRefreshDisplayMode(DxContext *context);
void IDxDeviceDestroy(DxContext *context);
uint32_t IDxDeviceGetVisibleCount();
void IDxDeviceResetVisibleCount();

// Frame, target and view operations.
uint32_t IDxDeviceGetRenderTarget(const DxContext *context);
uint32_t IDxDeviceApplyClipPlanes(DxContext *context, const float *matrix);
uint32_t IDxDeviceSetClipFrustum(DxContext *context, const float *matrix, uint32_t frustumId);
uint32_t IDxDeviceGetClipFrustum(const DxContext *context);
uint32_t IDxDeviceApplyViewport(DxContext *context);
void Vec4Scale(float *dest, const float *source, float scalar);

// Shading parameters, cursor and gamma.
void IDxDeviceBuildCursor(DxContext *context);
void IDxDeviceApplyGamma(DxContext *context);

// Vertex formats.
uint32_t DxFvfFromGr(uint32_t grFlags);
// Fills the declaration of a code that needs one; answers the element count
// (without the end marker).
uint32_t DxBuildDeclaration(uint32_t fvf, bool ubyte4, D3DVERTEXELEMENT9 *elements);
void DxSetVertexFormat(DxContext *context, uint32_t fvf);
void DxReleaseDeclarations(DxContext *context);

// Request handlers (record, out advance).
uint32_t DxCmdClear(DxContext *context, const uint8_t *record);
uint32_t DxCmdClipPlanes(DxContext *context, const uint8_t *record);
uint32_t DxCmdCopyTarget(DxContext *context, const uint8_t *record);
uint32_t DxCmdEndFrame(DxContext *context, const uint8_t *record);
uint32_t DxCmdReadBack(DxContext *context, const uint8_t *record);
uint32_t DxCmdRenderTarget(DxContext *context, const uint8_t *record);
uint32_t DxCmdViewport(DxContext *context, const uint8_t *record);
uint32_t DxCmdFog(DxContext *context, const uint8_t *record);
uint32_t DxCmdHaze(DxContext *context, const uint8_t *record);
uint32_t DxCmdLight(DxContext *context, const uint8_t *record);
uint32_t DxCmdCursor(DxContext *context, const uint8_t *record);
uint32_t DxCmdWindow(DxContext *context, const uint8_t *record);
uint32_t DxCmdDestroyWindow(DxContext *context);
uint32_t DxCmdDisableCaps(DxContext *context, const uint8_t *record);
uint32_t DxCmdGetInfo(DxContext *context, const uint8_t *record);
uint32_t DxCmdGetWindow(DxContext *context, const uint8_t *record);
uint32_t DxCmdReset(DxContext *context);
uint32_t DxCmdUpdate(DxContext *context, const uint8_t *record);
uint32_t DxCmdEnumAdapters(const uint8_t *record);
uint32_t DxCmdEnumModes(const uint8_t *record);

// Test access: the context of a device index (null when none).
DxContext *DxGetContext(uint32_t deviceIndex);
// Forgets the thread binding and every context (test fixtures).
void DxResetForTests();
