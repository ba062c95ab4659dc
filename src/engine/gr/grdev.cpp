/*
 * Runs graphics devices between the engine and a driver. Requests are written as records into a
 * device's queues, and IGrDeviceFlushQueues hands these to the driver procedure in queue order;
 * the driver asks back through one shared callback table. Drawing is grouped into sub-frames
 * inside a frame: opening one sends pending state first, closing one flushes the queues and gives
 * back models and light slots. Requests that need an answer are flushed at once, while enumeration
 * goes straight to the driver and needs no device. A null handle stands for the default device.
 */
#include "engine/gr/grdev.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grchange.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grdevint.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelqueue.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grperfgraph.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/grmatint.h"

#include <cstring>

namespace {

// Holds no reference. The first device created is put here, and the destructor clears it, so the
// pointer does not outlive the device.
CGrDevice *s_defaultDevice;
uint32_t s_liveDevices;
uint32_t s_drawCount;  // draws, clears and target changes asked of any device
float s_smoothTime;
float s_smoothResidual;
// 0 means not probed yet; GrDeviceSetDriverProc puts it back to 0 so that the next probe asks the
// new driver.
uint32_t s_probedInterface;
DdiProcType s_driverProc = DdiRecProc;
uint64_t (*s_clock)() = TimeGetFileTime;

DdiProcType DriverOf(uint32_t interfaceId) {
    switch (interfaceId) {
    case GR_INTERFACE_D3D9:
        return s_driverProc;
    case GR_INTERFACE_NULL:
        return DdiNullProc;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'interfaceId'");
        return DdiNullProc;
    }
}

uint32_t ResolveInterface(uint32_t interfaceId) {
    return interfaceId == GR_INTERFACE_PROBE ? GrDeviceProbeInterface() : interfaceId;
}

// The allocation has already zeroed the record and set its size, so the type is what is left to
// fill in. The pointer holds until the next request on the same queue, which may move the buffer:
// fill the record before queueing another.
template <class T>
T *Queue(CGrDevice *dev, uint32_t queue, uint32_t type, size_t bytes = sizeof(T)) {
    auto *cmd = static_cast<T *>(IGrDeviceQueueAlloc(dev, queue, bytes));
    cmd->hdr.type = type;
    return cmd;
}

void OpenFrame(CGrDevice *dev) {
    IGrDeviceOpenFrame(dev);
}

// What was queued is with the driver now: the models and light slots of the
// sub-frame are given back.
bool CloseSubFrame(CGrDevice *dev) {
    // The driver may ask for model data through its callbacks while it executes, so the models are
    // released after the flush.
    bool ok = IGrDeviceFlushQueues(dev);
    GrModelQueueRelease(dev->m_id);
    GrLightEndPass();
    dev->m_inSubFrame = 0;
    return ok;
}

// Takes the new reference before dropping the old one, so that setting the same object again
// cannot destroy it in between.
void ReplaceHeld(GrIdObject **slot, GrIdObject *obj) {
    if (obj)
        GrIdObjectAddRef(obj);
    if (*slot)
        GrIdObjectRelease(*slot);
    *slot = obj;
}

CIGrTextureData *TextureOf(HGrTexture texture) {
    return GrTextureDataFromHandle(texture);
}

uint32_t TextureId(GrIdObject *texture) {
    return texture ? texture->m_id : DDI_INVALID_ID;
}

void UpdateFrameGraph(CGrDevice *dev) {
    if (!dev->m_frameGraph)
        return;
    uint64_t now = s_clock();
    // The clock counts in units of 100 ns, so 10000 make a millisecond: a difference of 250000 is
    // t = 25 ms and s = 0.025.
    float t = float(double(now - dev->m_lastFrameTime) / 10000.0);
    float s = t / 1000.0f;
    dev->m_lastFrameTime = now;
    float shown;
    if (s < 0.25f) {
        // Moves the average an eighth of the way to the new time and carries the part not shown in
        // the residual. From zero, s = 0.025 gives an average of 0.003125, shown as 3.125 ms, and
        // leaves a residual of 0.021875 for later frames.
        s_smoothTime = s_smoothTime + (s - s_smoothTime) * 0.125f;
        shown = s_smoothTime + s_smoothResidual * 0.125f;
        s_smoothResidual = s_smoothResidual + (s - shown);
    } else {
        // A frame of a quarter second or more is shown directly, plus what is still owed, and
        // leaves the average alone, so one long stall does not distort it.
        shown = s + s_smoothResidual;
        s_smoothResidual = 0.0f;
    }
    float values[2] = {t, shown * 1000.0f};
    IGrPerfGraphAddValues(dev->m_frameGraph, values);
}

// Callbacks of the driver.
const char *GrDeviceQueryTitle(uint32_t device) {
    CGrDevice *dev = IGrDeviceFromIndex(device);
    return dev->m_hasTitle ? dev->m_title.c_str() : "Untitled";
}

void *GrDeviceQueryOwnerWindow(uint32_t device) {
    return IGrDeviceFromIndex(device)->m_ownerWindow;
}

// Called by the driver. The count serves GrDeviceGetResetCount; the flag makes the next
// GrDeviceEndFrame ask for its present to be skipped.
void GrDeviceReportReset(uint32_t device) {
    CGrDevice *dev = IGrDeviceFromIndex(device);
    dev->m_resetCount += 1;
    dev->m_resetFlag = 1;
}

bool GrDeviceQueryMetric(uint32_t device, uint32_t metric, uint32_t *value) {
    CGrDevice *dev = IGrDeviceFromIndex(device);
    ASSERT(dev->m_mode < GR_MODES);
    // Metrics are kept per mode, with a bit each that tells whether the metric was set. An unset
    // one returns false and leaves the output alone, so 0 can be a real value.
    if (dev->m_mode >= GR_MODES || metric >= GR_METRICS || !((dev->m_metricSet[dev->m_mode] >> metric) & 1))
        return false;
    *value = dev->m_metrics[dev->m_mode][metric];
    return true;
}

bool GrDeviceQueryMode(uint32_t device, uint32_t *mode) {
    CGrDevice *dev = IGrDeviceFromIndex(device);
    if (dev->m_mode >= GR_MODES)
        return false;
    *mode = dev->m_mode;
    return true;
}

void GrDeviceGetShaderConstants(uint32_t device, uint32_t *count, const float **constants) {
    // The count is in groups of four floats, so 8 floats give 2. The pointer stays good until the
    // vector changes.
    CGrDevice *dev = IGrDeviceFromIndex(device);
    *count = uint32_t(dev->m_shaderConstants.size() / 4);
    *constants = dev->m_shaderConstants.data();
}

void PerfAddCounterCb(uint32_t counter, uint32_t amount) {
    GrPerfAddCounter(counter, amount);
}

DdiCallbackTable MakeCallbacks() {
    DdiCallbackTable table;
    // Treats the table as an array of function pointers and fills it first, so a slot not assigned
    // below holds DdiDoNothing instead of null. This requires that the table has no other kind of
    // member.
    DdiCallback *slots = reinterpret_cast<DdiCallback *>(&table);
    for (size_t i = 0; i < sizeof(table) / sizeof(DdiCallback); ++i)
        slots[i] = DdiDoNothing;
    table.queryShaderConstants = GrDeviceGetShaderConstants;
    table.queryMetric = GrDeviceQueryMetric;
    table.queryMode = GrDeviceQueryMode;
    table.queryOwnerWindow = GrDeviceQueryOwnerWindow;
    table.queryTitle = GrDeviceQueryTitle;
    table.reportMetric = GrDeviceReportMetric;
    table.reportMode = GrDeviceReportMode;
    table.reportReset = GrDeviceReportReset;
    table.markCreated = DdiIdMarkHeld;
    table.matConstRegister = GrMatConstRegisterCount;
    table.matConstGetName = DdiMatConstGetName;
    table.perfAddCounter = PerfAddCounterCb;
    table.perfGraphQuery = GrPerfGraphQuery;
    table.perfGraphSetToggles = GrPerfGraphSetToggles;
    table.frustumMatrices = GrFrustumGetMatrices;
    table.submodelDepthPlanes = GrModelGetViewPlanes;
    table.submodelTransforms = GrModelGetMatrices;
    table.submodelMatrices = GrModelGetTransforms;
    table.textureTransforms = GrModelGetTexturePerturb;
    table.stageTransforms = GrModelGetTexTransforms;
    table.dynasetGetVertexFvf = DdiDynasetGetVertexFvf;
    table.dynasetGetIndexCount = DdiDynasetGetIndexCount;
    table.dynasetGetVertexCount = DdiDynasetGetVertexCount;
    table.dynasetOutput = DdiDynasetOutput;
    table.fvfComputeDistances = DdiFvfComputeDistances;
    table.fvfConvert = DdiFvfConvert;
    table.geosetGetIndices = GrGeosetGetIndexData;
    table.geosetGetVertices = GrGeosetGetVertexData;
    table.modelGetTag = GrModelGetTag;
    table.textureUploaded = DdiTextureUploaded;
    table.textureBlt = DdiTextureBlt;
    table.textureBltRect = DdiTextureBltRect;
    table.textureCubeBlt = DdiTextureCubeBlt;
    table.textureGetInfo = DdiTextureGetInfo;
    table.textureGetFormat = DdiTextureGetFormat;
    table.textureGetType = DdiTextureGetType;
    table.textureExists = DdiTextureExists;
    table.textureSetQuery = GrTextureSetGetLayers;
    table.shaderGetPass = GrShaderGetPass;
    table.shaderGetFileChunk = DdiShaderGetFileChunk;
    table.programQuery = DdiProgramQuery;
    table.programOtherQuery = DdiProgramOtherQuery;
    table.shaderIsFile = DdiShaderIsFile;
    return table;
}

// One table for all devices. Its address goes out with the create request, so it has to last as
// long as a driver may use it.
const DdiCallbackTable s_callbacks = MakeCallbacks();

}  // namespace

// ---- record

CGrDevice::CGrDevice() : GrIdObject(DDI_ID_DEVICE) {
    m_fogStack.push_back(GrFogEntry{});
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        m_metrics[mode][GR_METRIC_SHADER_LEVEL] = 3;
        // Marks the shader level as set, so that a query for it succeeds before anyone reports
        // metrics; the others start unset.
        m_metricSet[mode] = 1u << GR_METRIC_SHADER_LEVEL;
    }
    ++s_liveDevices;
    const char16_t *names[2] = {u"Time", u"Smooth time"};
    const uint32_t colors[2] = {0xFF4040FF, 0xFFFFFF00};
    const float range[2] = {0.0f, 100.0f};
    m_frameGraph = IGrPerfGraphCreate(u"Frame Time (ms)", 2, names, colors, range, 0, nullptr);
}

// The destroy request is flushed before GrIdFreeDevice, since the driver's callbacks look the
// device up by its id. The held objects are dropped after that, and the shared caches go with the
// last device.
CGrDevice::~CGrDevice() {
    GrModelQueueRelease(m_id);
    GrFontEndFrame();
    // 0xFFFFFFFF means that the driver has no device, as after a failed creation. During a flush
    // no request is sent either, because flushes do not nest.
    if (m_interfaceId != 0xFFFFFFFF && m_queueFlushing == GR_QUEUES) {
        Queue<DdiCmdDestroyDevice>(this, 2, DDI_CMD_DESTROY_DEVICE);
        IGrDeviceFlushQueues(this);
    }
    GrIdFreeDevice(m_id);
    ReplaceHeld(&m_debugObject, nullptr);
    ReplaceHeld(&m_cursorTexture, nullptr);
    ReplaceHeld(&m_renderTarget, nullptr);
    if (m_frameGraph) {
        CGrPerfGraph *graph = m_frameGraph;
        m_frameGraph = nullptr;
        GrIdObjectRelease(graph);
    }
    if (s_defaultDevice == this)
        s_defaultDevice = nullptr;
    if (--s_liveDevices == 0) {
        GrFrustumShutdown();
        GrRasterCacheTrim(true);
    }
}

// Pending state goes out here once, at the start of a sub-frame; further calls within it just keep
// the frame marked as open.
void IGrDeviceOpenFrame(CGrDevice *dev) {
    dev->m_inFrame = 1;
    if (!dev->m_inSubFrame) {
        IGrDeviceSendPendingState(dev);
        dev->m_inSubFrame = 1;
    }
}

CGrDevice *IGrDeviceFromHandle(HGrDevice device) {
    if (!device) {
        ASSERTMSG(s_defaultDevice, "ptr");
        return s_defaultDevice;
    }
    return static_cast<CGrDevice *>(GrIdObjectFromHandle(HandleToRec(device), HANDLE_KEY_GRDEVICE, DDI_ID_DEVICE));
}

CGrDevice *IGrDeviceFromIndex(uint32_t deviceIndex) {
    return static_cast<CGrDevice *>(GrIdObjectFromId(DDI_ID_DEVICE, deviceIndex));
}

// ---- creation and identity

HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice shareDevice) {
    CGrDevice *share = shareDevice ? IGrDeviceFromHandle(shareDevice) : nullptr;
    uint32_t resolved = ResolveInterface(interfaceId);
    // Called for its assertion: a bad interface is caught before a device exists.
    DriverOf(resolved);
    auto *dev = new CGrDevice;
    GrIdObjectAddRef(dev);
    // Copied before the create request is sent, as the driver may query mode, metrics and title
    // through the callbacks while it executes it.
    if (share) {
        std::memcpy(dev->m_metrics, share->m_metrics, sizeof(dev->m_metrics));
        std::memcpy(dev->m_metricSet, share->m_metricSet, sizeof(dev->m_metricSet));
        dev->m_mode = share->m_mode;
        dev->m_title = share->m_title;
        dev->m_hasTitle = share->m_hasTitle;
    }
    auto *cmd = Queue<DdiCmdCreateDevice>(dev, 2, DDI_CMD_CREATE_DEVICE);
    cmd->adapter = adapter;
    cmd->callbacks = &s_callbacks;
    // The flush below chooses the driver by this field, so it must be set first.
    dev->m_interfaceId = resolved;
    if (!IGrDeviceFlushQueues(dev)) {
        dev->m_interfaceId = 0xFFFFFFFF;  // the driver has no device to destroy
        GrIdObjectRelease(dev);
        return nullptr;
    }
    if (!s_defaultDevice)
        s_defaultDevice = dev;
    ASSERT(PropIsInteractive());
    HandleRec *rec = HandleCreate(dev, "HGrDevice", HANDLE_KEY_GRDEVICE, nullptr, nullptr);
    GrIdObjectRelease(dev);  // the handle holds it now
    return HandleFromRec<HGrDevice>(rec);
}

void GrDeviceDestroy(HGrDevice device) {
    HandleClose(HandleToRec(device));
}

uint32_t IGrDeviceGetCount() {
    return s_liveDevices;
}

bool GrDeviceExists() {
    return s_defaultDevice != nullptr;
}

void GrDeviceSetDefault(HGrDevice device) {
    s_defaultDevice = device ? IGrDeviceFromHandle(device) : nullptr;
}

uint32_t GrDeviceGetDefaultId() {
    return s_defaultDevice ? s_defaultDevice->m_id : DDI_INVALID_ID;
}

uint32_t GrDeviceGetId(HGrDevice device) {
    return IGrDeviceFromHandle(device)->m_id;
}

uint32_t GrDeviceGetInterface(HGrDevice device) {
    if (!device && !s_defaultDevice)
        return 3;
    return IGrDeviceFromHandle(device)->m_interfaceId;
}

uint32_t GrDeviceGetDriverKind() {
    return GrDeviceGetInterface(nullptr);
}

uint32_t GrDeviceProbeInterface() {
    if (s_probedInterface)
        return s_probedInterface;
    // The fallback when no candidate answers. The null driver is tried first, and a driver that
    // reports DDI_CAPS_REFERENCE is passed over.
    s_probedInterface = GR_INTERFACE_D3D9;
    for (uint32_t candidate : {GR_INTERFACE_NULL, GR_INTERFACE_D3D9}) {
        uint32_t caps = 0;
        DdiCmdEnumAdapters cmd{};
        cmd.hdr = {uint32_t(DdiAlign(sizeof(cmd))), DDI_CMD_ENUM_ADAPTERS};
        cmd.capsFlags = &caps;
        alignas(8) uint8_t buffer[DdiAlign(sizeof(cmd))] = {};
        std::memcpy(buffer, &cmd, sizeof(cmd));
        if (DriverOf(candidate)(0, cmd.hdr.size, buffer) == DDI_OK && !(caps & DDI_CAPS_REFERENCE)) {
            s_probedInterface = candidate;
            break;
        }
    }
    return s_probedInterface;
}

void GrDeviceSetDriverProc(DdiProcType proc) {
    // Null brings back the recording driver. Existing devices on this interface switch too, since
    // each flush looks the procedure up again.
    s_driverProc = proc ? proc : DdiRecProc;
    s_probedInterface = 0;
}

void GrDeviceSetClock(uint64_t (*clock)()) {
    s_clock = clock ? clock : TimeGetFileTime;
}

void GrDeviceResetFrameTime() {
    s_smoothTime = 0.0f;
    s_smoothResidual = 0.0f;
}

namespace {

// Sends one request around the queues, so it works without a device. The copy pads the record to
// the aligned size, which also goes into its header.
template <class T>
uint32_t SendDirect(uint32_t interfaceId, uint32_t device, const T &cmd) {
    alignas(8) uint8_t buffer[DdiAlign(sizeof(T))] = {};
    std::memcpy(buffer, &cmd, sizeof(T));
    reinterpret_cast<DdiCommand *>(buffer)->size = uint32_t(sizeof(buffer));
    return DriverOf(ResolveInterface(interfaceId))(device, sizeof(buffer), buffer);
}

}  // namespace

bool GrDeviceEnumAdapter(uint32_t interfaceId, uint32_t index, uint32_t nameChars, char16_t *name,
                         uint32_t *capsFlags, uint64_t *videoMemory) {
    // Cleared first, so a failed call leaves an empty name and zeros rather than stale values.
    if (name && nameChars)
        name[0] = 0;
    if (capsFlags)
        *capsFlags = 0;
    if (videoMemory)
        *videoMemory = 0;
    DdiCmdEnumAdapters cmd{};
    cmd.hdr.type = DDI_CMD_ENUM_ADAPTERS;
    cmd.adapter = index;
    cmd.nameChars = nameChars;
    cmd.name = name;
    cmd.capsFlags = capsFlags;
    cmd.videoMemory = videoMemory;
    return SendDirect(interfaceId, 0, cmd) == DDI_OK;
}

bool GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t index, uint32_t *width,
                      uint32_t *height, uint32_t *colorBits, uint32_t *refreshRate) {
    ASSERT(width);
    ASSERT(height);
    ASSERT(refreshRate);
    ASSERT(colorBits);
    if (!width || !height || !refreshRate || !colorBits)
        return false;
    *width = *height = *colorBits = *refreshRate = 0;
    DdiCmdEnumModes cmd{};
    cmd.hdr.type = DDI_CMD_ENUM_MODES;
    cmd.adapter = adapter;
    cmd.mode = index;
    cmd.width = width;
    cmd.height = height;
    cmd.colorBits = colorBits;
    cmd.refreshRate = refreshRate;
    return SendDirect(interfaceId, 0, cmd) == DDI_OK;
}

// ---- queues

void *IGrDeviceQueueAlloc(CGrDevice *dev, uint32_t queue, size_t bytes) {
    ASSERTMSG(queue < GR_QUEUES, "type < GR_QUEUES");
    ASSERT(bytes >= sizeof(DdiCommand) && bytes <= 0xFFFFFFF8u);
    // A queue being sent must not grow, since that could move the buffer the driver is reading.
    // The request goes to the next queue instead; from the last one it wraps to queue 0 and waits
    // for the next flush.
    if (queue == dev->m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    GrDeviceQueue &q = dev->m_queues[queue];
    size_t size = DdiAlign(bytes);
    size_t words = (q.bytes + size) / 8;
    // Grows to at least twice the size plus 8192 words, so many small records cause few moves. A
    // 16-byte record in an empty queue needs 2 words and gets 8192, which is 64 KiB.
    if (q.words.size() < words)
        q.words.resize(std::max(words, q.words.size() * 2 + 8192));
    auto *rec = reinterpret_cast<uint8_t *>(q.words.data()) + q.bytes;
    // The buffer is reused after a flush, so old bytes are wiped; callers rely on this and leave
    // fields they do not need at zero.
    std::memset(rec, 0, size);
    reinterpret_cast<DdiCommand *>(rec)->size = uint32_t(size);
    q.bytes += size;
    return rec;
}

void *GrDeviceQueueAlloc(uint32_t deviceIndex, uint32_t queue, size_t bytes) {
    return IGrDeviceQueueAlloc(IGrDeviceFromIndex(deviceIndex), queue, bytes);
}

void *GrDeviceQueueAt(uint32_t deviceIndex, uint32_t queue, size_t offset) {
    ASSERTMSG(queue < GR_QUEUES, "type < GR_QUEUES");
    CGrDevice *dev = IGrDeviceFromIndex(deviceIndex);
    // The same redirection as in the allocation, so an offset taken during a flush finds its
    // record.
    if (queue == dev->m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    ASSERT(offset + sizeof(DdiCommand) <= dev->m_queues[queue].bytes);
    return reinterpret_cast<uint8_t *>(dev->m_queues[queue].words.data()) + offset;
}

bool IGrDeviceFlushQueues(CGrDevice *dev) {
    // GR_QUEUES means that no queue is being sent. Flushing does not nest, so a driver callback
    // must not come back here.
    ASSERT(dev->m_queueFlushing == GR_QUEUES);
    DdiProcType proc = DriverOf(dev->m_interfaceId);
    // Texture work comes before the loop, so whatever it adds to the queues still leaves in this
    // flush.
    GrTextureFlushDirty();
    GrIdSendTexturesUsed(dev->m_id);
    bool ok = true;
    for (uint32_t queue = 0; queue < GR_QUEUES; ++queue) {
        dev->m_queueFlushing = queue;
        GrDeviceQueue &q = dev->m_queues[queue];
        if (!q.bytes)
            continue;
        size_t bytes = q.bytes;
        // Requests queued from callbacks go to the next queue meanwhile.
        uint32_t result = proc(dev->m_id, bytes, q.words.data());
        // The buffer may have been appended to only if redirected, which
        // never targets the queue being sent.
        q.bytes = 0;
        ok = result == DDI_OK;
    }
    dev->m_queueFlushing = GR_QUEUES;
    GrIdClearTexturesUsed(dev->m_id);
    return ok;
}

bool GrDeviceFlushQueues(HGrDevice device) {
    return IGrDeviceFlushQueues(IGrDeviceFromHandle(device));
}

size_t GrDeviceGetQueueBytes(HGrDevice device, uint32_t queue) {
    ASSERT(queue < GR_QUEUES);
    return IGrDeviceFromHandle(device)->m_queues[queue].bytes;
}

// ---- frame protocol

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t *argb) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    OpenFrame(dev);
    IGrDeviceNoteDraw();
    auto *cmd = Queue<DdiCmdClear>(dev, 2, DDI_CMD_CLEAR);
    cmd->flags = flags;
    cmd->argb = argb ? *argb : 0;
    if (dev->m_debugObject)
        GrDebugAdjustClear(static_cast<CGrDebugMaterialSet *>(dev->m_debugObject), &cmd->flags, &cmd->argb);
}

bool GrDeviceFlush(HGrDevice device) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    // Opening a sub-frame first makes sure that pending state is sent even if nothing was drawn
    // since the last flush.
    OpenFrame(dev);
    return CloseSubFrame(dev);
}

void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer) {
    ASSERT(texture || useDepthBuffer);
    CGrDevice *dev = IGrDeviceFromHandle(device);
    CIGrTextureData *tex = TextureOf(texture);
    // Only the way back to the back buffer may end an open sub-frame.
    if (tex)
        ASSERTMSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    // State and requests queued so far belong to the old target, so they go out before the switch.
    IGrDeviceSendPendingState(dev);
    IGrDeviceFlushQueues(dev);
    IGrDeviceNoteDraw();
    // The device holds the target, so the texture lives on even if its last handle is closed while
    // it is drawn to.
    ReplaceHeld(&dev->m_renderTarget, tex);
    auto *cmd = Queue<DdiCmdSetRenderTarget>(dev, 2, DDI_CMD_SET_RENDER_TARGET);
    cmd->textureId = TextureId(tex);
    cmd->useDepth = useDepthBuffer ? 1 : 0;
    OpenFrame(dev);
    // For a texture the sub-frame stays open for drawing; for the back buffer it is closed at
    // once, which sends the switch.
    if (!tex)
        CloseSubFrame(dev);
}

void GrDeviceEndFrame(HGrDevice device) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    OpenFrame(dev);
    ASSERTMSG(dev->InFrame(), "InFrame()");
    UpdateFrameGraph(dev);
    auto *cmd = Queue<DdiCmdEndFrame>(dev, 2, DDI_CMD_END_FRAME);
    cmd->skipPresent = dev->m_resetFlag;
    dev->m_resetFlag = 0;
    // The clean-up of fonts, lights and textures comes after this flush, because the driver may
    // still read them while it executes.
    CloseSubFrame(dev);
    dev->m_inFrame = 0;
    GrFontEndFrame();
    GrLightEndFrame();
    GrPerfEndFrame();
    GrMaterialUpdatePendingFiles();
    // Also starts the texture modification budget afresh.
    GrTextureUpdateFrame();
    GrTextureCubeLoadPump();
    GrRasterCacheTrim(false);
}

void GrDeviceReset(HGrDevice device) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    // What is queued goes first, as the reset itself bypasses the queues.
    IGrDeviceFlushQueues(dev);
    DdiCommand cmd{uint32_t(DdiAlign(sizeof(DdiCommand))), DDI_CMD_RESET};
    DriverOf(dev->m_interfaceId)(dev->m_id, sizeof(cmd), &cmd);
    dev->m_resetCount += 1;
}

void IGrDeviceNoteDraw() {
    ++s_drawCount;
}

uint32_t GrDeviceGetDrawCount() {
    return s_drawCount;
}

bool GrDeviceHasPendingWork() {
    // Absent files stay in the pending count, so equal counts mean that no file is still awaited:
    // 3 pending with 3 absent is no work.
    return GrTextureGetPendingFileCount() != GrTextureGetAbsentFileCount() || GrTextureHasQueuedWork() ||
           GrMaterialGetPendingFileCount();
}

uint32_t GrDeviceGetResetCount(HGrDevice device) {
    return IGrDeviceFromHandle(device)->m_resetCount;
}

bool GrDeviceInFrame(HGrDevice device) {
    return IGrDeviceFromHandle(device)->m_inFrame != 0;
}

bool GrDeviceInSubFrame(HGrDevice device) {
    return IGrDeviceFromHandle(device)->m_inSubFrame != 0;
}

void GrDeviceCopyTarget(HGrDevice device, HGrTexture texture) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    IGrDeviceNoteDraw();
    CIGrTextureData *tex = TextureOf(texture);
    ASSERT(tex);
    ASSERTMSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    auto *cmd = Queue<DdiCmdCopyTarget>(dev, 2, DDI_CMD_COPY_TARGET);
    cmd->textureId = TextureId(tex);
    IGrDeviceFlushQueues(dev);
}

void GrDeviceReadBack(HGrDevice device, uint32_t format, const uint32_t size[2], void *bits) {
    ASSERT(bits);
    ASSERT(format < GR_FORMATS);
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED), "!(flags & IMG_FMT_COMPRESSED)");
    CGrDevice *dev = IGrDeviceFromHandle(device);
    if (dev->m_inSubFrame)
        CloseSubFrame(dev);
    auto *cmd = Queue<DdiCmdReadBack>(dev, 2, DDI_CMD_READ_BACK);
    cmd->callback = GrDeviceReadBackCallback;
    cmd->format = format;
    cmd->width = size[0];
    cmd->height = size[1];
    cmd->bits = bits;
    // The recording driver runs the callback within this flush, so the pixels are in place when
    // the call returns.
    IGrDeviceFlushQueues(dev);
}

void GrDeviceReadBackCallback(void *bits, uint32_t format, const uint32_t *size, uint32_t sourcePitch,
                              uint32_t sourceFormat, const uint32_t *sourceSize, const void *sourceBits) {
    uint32_t bpp = ImgFmtBitsPerPixel(format);
    // A pitch of 0 means that the driver has no pixels, and the whole destination is zeroed: 2 x 2
    // at 32 bits gives 16 bytes.
    if (!sourcePitch) {
        std::memset(bits, 0, size_t(size[0]) * size[1] * bpp / 8);
        return;
    }
    uint32_t w = std::min(size[0], sourceSize[0]);
    uint32_t h = std::min(size[1], sourceSize[1]);
    void *destLevels[1] = {bits};
    void *sourceLevels[1] = {const_cast<void *>(sourceBits)};
    // Taken from the full destination width, not from w, so rows land in place when the source is
    // narrower: 64 pixels at 32 bits give 256.
    uint32_t destPitch[1] = {size[0] * bpp / 8};
    uint32_t sourcePitches[1] = {sourcePitch};
    uint32_t passes = 0;
    ImgBltImage(destLevels, nullptr, format, destPitch, sourceLevels, nullptr, sourceFormat, sourcePitches,
                Coord2u{w, h}, 1, 0, &passes);
}

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t hotSpot[2]) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    CIGrTextureData *tex = TextureOf(texture);
    if (tex)
        ASSERTMSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    IGrDeviceSendPendingState(dev);
    IGrDeviceFlushQueues(dev);
    // The driver reads the cursor's pixels when it executes the request.
    if (tex)
        tex->Update();
    ReplaceHeld(&dev->m_cursorTexture, tex);
    auto *cmd = Queue<DdiCmdSetCursor>(dev, 2, DDI_CMD_SET_CURSOR);
    cmd->textureId = TextureId(tex);
    cmd->x = hotSpot ? hotSpot[0] : 0;
    cmd->y = hotSpot ? hotSpot[1] : 0;
}

void *GrDeviceGetWindow(HGrDevice device) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    ASSERTMSG(!dev->m_inSubFrame, "!ptr->InSubFrame()");
    IGrDeviceSendPendingState(dev);
    void *window = nullptr;
    auto *cmd = Queue<DdiCmdGetWindow>(dev, 2, DDI_CMD_GET_WINDOW);
    // The driver writes to this local variable, so the request must be flushed before the function
    // returns. It stays null if the driver gives no window.
    cmd->window = &window;
    IGrDeviceFlushQueues(dev);
    return window;
}

void GrDeviceImeCommand(HGrDevice device, uint32_t operation, uint32_t a, uint32_t b) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    ASSERTMSG(!dev->m_inSubFrame, "!ptr->InSubFrame()");
    auto *cmd = Queue<DdiCmdWindow>(dev, 2, DDI_CMD_WINDOW);
    cmd->op = operation;
    cmd->a = a;
    cmd->b = b;
    IGrDeviceFlushQueues(dev);
}

void GrDeviceSetTitle(HGrDevice device, const char16_t *title) {
    ASSERT(title);
    CGrDevice *dev = IGrDeviceFromHandle(device);
    // The window title is narrow text: UTF-8 on this platform.
    std::string narrow;
    for (const char16_t *p = title; *p; ++p) {
        uint32_t c = *p;
        // Joins a surrogate pair: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // written as F0 9F 98 80. Reading p[1] stays in bounds, because it is at worst the
        // terminator.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Half a pair on its own becomes the replacement character, EF BF BD in UTF-8.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            narrow += char(c);
        } else if (c < 0x800) {
            narrow += char(0xC0 | (c >> 6));
            narrow += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            narrow += char(0xE0 | (c >> 12));
            narrow += char(0x80 | ((c >> 6) & 0x3F));
            narrow += char(0x80 | (c & 0x3F));
        } else {
            narrow += char(0xF0 | (c >> 18));
            narrow += char(0x80 | ((c >> 12) & 0x3F));
            narrow += char(0x80 | ((c >> 6) & 0x3F));
            narrow += char(0x80 | (c & 0x3F));
        }
    }
    dev->m_title = narrow;
    dev->m_hasTitle = true;
    // The driver hears of the title when pending state is next sent.
    dev->m_pending |= GR_PENDING_TITLE;
}

const char *GrDeviceGetTitle(HGrDevice device) {
    return GrDeviceQueryTitle(IGrDeviceFromHandle(device)->m_id);
}

void GrDeviceDisableCaps(HGrDevice device, uint32_t bits) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    Queue<DdiCmdDisableCaps>(dev, 2, DDI_CMD_DISABLE_CAPS)->bits = bits;
    IGrDeviceFlushQueues(dev);
}

void GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture *textures) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    std::vector<uint32_t> ids(count);
    for (uint32_t i = 0; i < count; ++i) {
        GrIdObject *texturePtr = TextureOf(textures[i]);
        ASSERT(texturePtr);
        ids[i] = TextureId(texturePtr);
    }
    // This marks the textures as used; the flush then sends the marks to the driver and clears
    // them.
    GrIdMarkTexturesUsed(dev->m_id, count, ids.data(), 0xFFFFFFFF, 0.0f);
    IGrDeviceFlushQueues(dev);
}

void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode) {
    ASSERTMSG(mode < GR_DEBUGS, "debugMode < GR_DEBUGS");
    CGrDevice *dev = IGrDeviceFromHandle(device);
    if (mode >= GR_DEBUGS)
        return;
    // The old set is let go before the new one is made, so the device does not hold two sets of
    // materials at once.
    ReplaceHeld(&dev->m_debugObject, nullptr);
    CGrDebugMaterialSet *set = GrDebugCreate(dev->m_id, mode);
    ReplaceHeld(&dev->m_debugObject, set);
    if (set)
        GrIdObjectRelease(set);  // the device's reference is the one left
    dev->m_debugMode = mode;
}

uint32_t GrDeviceGetDebugMode(HGrDevice device) {
    return IGrDeviceFromHandle(device)->m_debugMode;
}

bool GrDeviceValidate(HGrDevice device) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    ASSERTMSG(!dev->m_inSubFrame, "!ptr->InSubFrame()");
    // With nothing pending there is nothing to refuse, and the driver is not asked.
    if (!dev->m_pending)
        return true;
    return IGrDeviceSendPendingState(dev);
}

bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material) {
    CGrDevice *devicePtr = IGrDeviceFromHandle(device);
    CIGrMaterial *materialPtr = IGrMaterialFromHandle(material);
    ASSERT(devicePtr);
    ASSERT(materialPtr);
    ASSERTMSG(!devicePtr->InSubFrame(), "!devicePtr->InSubFrame()");
    if (!devicePtr || !materialPtr || devicePtr->InSubFrame() || !GrMaterialIsValid(materialPtr))
        return false;
    GrMaterialDrawInfo info;
    GrMaterialGetDrawInfo(materialPtr, &info);
    Queue<DdiCmdValidateMaterial>(devicePtr, 2, DDI_CMD_VALIDATE_MATERIAL)->shaderId = info.shaderId;
    return IGrDeviceFlushQueues(devicePtr);
}

const DdiCallbackTable *GrDeviceGetCallbacks() {
    return &s_callbacks;
}
