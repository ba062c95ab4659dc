/*
 * Walks a buffer of command records for one device and passes each to its handler. DdiProc checks
 * a record's header, looks up the device's context and calls Dispatch, which chooses by type and
 * may change how far the walk steps. Creating a device puts a context into s_contexts and copies
 * the caller's callbacks, which are shared by the devices; destroying it removes the context.
 * Hooks in s_hooks run after the layer's own work for frees and texture requests, but take its
 * place for draw batches. Requests must come from one thread for as long as a context exists.
 */
#include "engine/gr/dx9/dx9ddi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ossysinfo.h"
#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/dx9/dx9perfhud.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/grint.h"

#include <atomic>
#include <cstring>

namespace {

// Indexed by device index; null where no device was created. The pointers are owned here.
std::vector<DxContext *> s_contexts;
// The thread that requests must come from. 0 means none yet: the first DdiProc claims it, and
// TrimContexts gives it up when no context is left.
uint32_t s_threadId;
// One table for the devices together: a later creation replaces it for those that already exist.
DdiCallbackTable s_callbacks;
DxLayerHooks s_hooks;

// Starts at 1 because 0 stands for "no id yet" in t_threadId and "no owner" in s_threadId.
std::atomic<uint32_t> s_nextThreadId{1};
thread_local uint32_t t_threadId;

uint32_t CurrentThreadId() {
    if (!t_threadId)
        t_threadId = s_nextThreadId.fetch_add(1);
    return t_threadId;
}

// Copies the bytes, since a record need not be aligned. Bytes 0 and 4 of a record are its size and
// type.
uint32_t Word(const uint8_t *record, size_t offset) {
    uint32_t value;
    std::memcpy(&value, record + offset, sizeof(value));
    return value;
}

// Removes null slots from the end only, so the other devices keep their index: {A, null, null}
// becomes {A}, while {null, B} stays as it is.
void TrimContexts() {
    while (!s_contexts.empty() && !s_contexts.back())
        s_contexts.pop_back();
    if (s_contexts.empty())
        s_threadId = 0;
}

// The slot must exist already; DdiProc grows s_contexts before it dispatches.
DxContext *NewContext(uint32_t deviceIndex) {
    auto *context = new DxContext;
    context->clipPlaneArray.reserve(16 * 4);
    delete s_contexts[deviceIndex];
    s_contexts[deviceIndex] = context;
    context->deviceId = deviceIndex;
    return context;
}

// Frees the context itself only, so the device has to be torn down first. Trimming may shorten
// s_contexts, so a slot must not be indexed afterwards without a bounds check.
void DeleteContext(uint32_t deviceIndex) {
    delete s_contexts[deviceIndex];
    s_contexts[deviceIndex] = nullptr;
    TrimContexts();
}

uint32_t CreateDevice(uint32_t deviceIndex, const uint8_t *record) {
    DdiCmdCreateDevice cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    ASSERT(cmd.callbacks);
    // Copied by value, so the caller's table need not outlive the request.
    s_callbacks = *cmd.callbacks;
    // The core fills the slots it has no object for with DdiDoNothing, of
    // another type than the slot's: called through the slot's type it would
    // be undefined, so such a slot reads as empty here.
    for (size_t i = 0; i < sizeof(s_callbacks) / sizeof(DdiCallback); ++i) {
        // The slots have different function types, so they are compared and cleared as raw bytes.
        // Clearing lets callers test a slot for null before they use it.
        DdiCallback slot;
        std::memcpy(&slot, reinterpret_cast<const char *>(&s_callbacks) + i * sizeof(slot), sizeof(slot));
        if (slot == DdiDoNothing)
            std::memset(reinterpret_cast<char *>(&s_callbacks) + i * sizeof(slot), 0, sizeof(slot));
    }
    DxContext *context = NewContext(deviceIndex);
    return IDxDeviceCreate(context, cmd.adapter);
}

// The kind is at byte 8 and the id at byte 12. The layer lets go of its own data first, then the
// hook is told.
uint32_t Free(DxContext *context, const uint8_t *record) {
    uint32_t kind = Word(record, 8);
    switch (kind) {
    case DDI_ID_GEOSET:
        DxBufferFreeGeoset(context, Word(record, 12));
        if (s_hooks.freeObject)
            s_hooks.freeObject(context, kind, Word(record, 12));
        return DDI_OK;
    case DDI_ID_TEXTURE:
        DxTextureFree(context, Word(record, 12));
        if (s_hooks.freeObject)
            s_hooks.freeObject(context, kind, Word(record, 12));
        return DDI_OK;
    case DDI_ID_PERF_GRAPH:
        DxPerfHudFreeGraph(context->perfHud, Word(record, 12));
        if (s_hooks.freeObject)
            s_hooks.freeObject(context, kind, Word(record, 12));
        return DDI_OK;
    case DDI_ID_SHADER:
        // The core gives the id out again: the next request must build anew
        // from the new shader, not read the freed one's data.
        DxShaderFree(context, Word(record, 12));
        if (s_hooks.freeObject)
            s_hooks.freeObject(context, kind, Word(record, 12));
        return DDI_OK;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'cmd.type'");
        return DDI_OK;
    }
}

// A device whose every creation attempt failed counts as lost: its
// requests answer as for a lost device instead of ending the process.
#define NEED_DEVICE() ASSERTMSG(context && (context->device || context->devLost), "context->device")

// *advance comes in as the record's own size, and only a draw batch changes it. The result
// describes this record; an error here does not stop the walk in DdiProc.
uint32_t Dispatch(uint32_t deviceIndex, DxContext *context, const uint8_t *record, size_t remaining,
                  size_t *advance) {
    uint32_t type = Word(record, 4);
    // Every request but creation and enumeration follows a created device.
    if (type != DDI_CMD_CREATE_DEVICE && type != DDI_CMD_ENUM_ADAPTERS && type != DDI_CMD_ENUM_MODES &&
        type < DDI_CMDS && !context) {
        ASSERTMSG(false, "context");
        return DDI_ERR_NO_DEVICE;
    }
    // A fixed-size request shorter than its layout is refused rather than
    // read past its end.
    size_t need = DdiCmdSize(type);
    // A need of 0 marks a type without a fixed layout, which is not checked here. Both the
    // record's stated size and the bytes really left must cover the layout, because either can be
    // the smaller one.
    if (need && (Word(record, 0) < need || remaining < need))
        return DDI_ERR_UNKNOWN;
    switch (type) {
    case DDI_CMD_CLEAR:
        NEED_DEVICE();
        return DxCmdClear(context, record);
    case DDI_CMD_SET_CLIP_PLANES:
        return DxCmdClipPlanes(context, record);
    case DDI_CMD_DESTROY_WINDOW:
        return DxCmdDestroyWindow(context);
    case DDI_CMD_COPY_TARGET:
        NEED_DEVICE();
        return DxCmdCopyTarget(context, record);
    case DDI_CMD_SET_CURSOR:
        return DxCmdCursor(context, record);
    case DDI_CMD_DESTROY_DEVICE:
        // Shaders go while the device (and its GL context) still exists.
        DxShaderReleaseAll(context);
        // The context has to survive this call and is deleted right after it; DdiProc therefore
        // looks the context up again for the next record.
        IDxDeviceDestroy(context);
        DeleteContext(deviceIndex);
        return DDI_OK;
    case DDI_CMD_DISABLE_CAPS:
        return DxCmdDisableCaps(context, record);
    case DDI_CMD_GET_INFO:
        return DxCmdGetInfo(context, record);
    case DDI_CMD_GET_WINDOW:
        return DxCmdGetWindow(context, record);
    case DDI_CMD_SET_FOG:
        return DxCmdFog(context, record);
    case DDI_CMD_SET_HAZE:
        return DxCmdHaze(context, record);
    case DDI_CMD_WINDOW:
        return DxCmdWindow(context, record);
    case DDI_CMD_CREATE_DEVICE:
        return CreateDevice(deviceIndex, record);
    case DDI_CMD_PRESENT:
        return DxCmdReset(context);
    case DDI_CMD_PERF_HUD:
        return DxCmdPerfHud(context, record);
    case DDI_CMD_PERF_GRAPH:
        return DxCmdPerfGraph(context, record);
    case DDI_CMD_END_FRAME:
        NEED_DEVICE();
        return DxCmdEndFrame(context, record);
    case DDI_CMD_READ_BACK:
        NEED_DEVICE();
        return DxCmdReadBack(context, record);
    case DDI_CMD_UPDATE_STATE:
        return DxCmdUpdate(context, record);
    case DDI_CMD_SET_RENDER_TARGET:
        NEED_DEVICE();
        return DxCmdRenderTarget(context, record);
    case DDI_CMD_SET_VIEWPORT:
        return DxCmdViewport(context, record);
    case DDI_CMD_DRAW_BATCH: {
        uint32_t total = Word(record, 12);
        // The walk steps over the batch's records; a count below the header
        // or past the stream ends the walk at the stream's end.
        *advance = total >= sizeof(DdiCmdDrawBatch) && total <= remaining ? total : remaining;
        // Skipping the draws is possible here because *advance is already set: the walk still
        // passes over the batch's records instead of meeting them as stray draw commands.
        if (context->devLost || (context->resetPending && context->sceneBegun))
            return DDI_OK;
        // A hook replaces DxDrawBatch altogether. It gets the clipped length, not the one written
        // in the record.
        if (s_hooks.drawBatch)
            return s_hooks.drawBatch(context, record, *advance);
        // A batch whose length runs past the stream is not walked.
        if (total != *advance || !context->device)
            return DDI_OK;
        return DxDrawBatch(context, reinterpret_cast<const DdiCmdDrawBatch *>(record));
    }
    case DDI_CMD_SET_TEXTURE_SET:
    case DDI_CMD_DRAW_DYNASET:
    case DDI_CMD_DRAW_GEOSET:
        // These records are valid inside a batch, where the walk never sees them one by one.
        ASSERTMSG(false, "Encountered draw command outside of draw batch");
        return DDI_ERR_UNKNOWN;
    case DDI_CMD_ENUM_ADAPTERS: {
        uint32_t result = DxCmdEnumAdapters(record);
        // Enumerating needs no device, yet DdiProc has grown s_contexts and claimed the thread for
        // it. Trimming undoes both if no context exists, so a later creation may come from another
        // thread.
        TrimContexts();
        return result;
    }
    case DDI_CMD_ENUM_MODES:
        return DxCmdEnumModes(record);
    case DDI_CMD_FREE:
        return Free(context, record);
    case DDI_CMD_SET_LIGHT:
        return DxCmdLight(context, record);
    case DDI_CMD_VALIDATE_MATERIAL:
        if (!context->device)
            return DDI_ERR_NO_DEVICE;
        // DdiProc turns this result into DDI_OK, whereas the missing device above is reported to
        // the caller.
        if (context->devLost)
            return DDI_ERR_DEVICE_LOST;
        return s_hooks.validateMaterial ? s_hooks.validateMaterial(context, Word(record, 8)) : DDI_OK;
    case DDI_CMD_TEXTURE_CREATE:
        if (context->device && !context->devLost) {
            DxTexturePreload(context, record);
            if (s_hooks.texturesUsed)
                s_hooks.texturesUsed(context, record);
        }
        return DDI_OK;
    case DDI_CMD_TEXTURE_UPDATE:
        if (context->devLost) {
            // A lost device cannot take the new contents, so the texture is dropped instead of
            // being kept with outdated ones.
            DxTextureFree(context, Word(record, 8));
            if (s_hooks.freeObject)
                s_hooks.freeObject(context, DDI_ID_TEXTURE, Word(record, 8));
        } else if (context->device) {
            DxTextureUpdate(context, record);
            if (s_hooks.textureUpdate)
                s_hooks.textureUpdate(context, record);
        }
        return DDI_OK;
    default:
        return DDI_ERR_UNKNOWN;
    }
}

}  // namespace

// Returns the result of the last record, or DDI_ERR_UNKNOWN as soon as a header is malformed;
// errors of earlier records are overwritten by later ones. An empty buffer gives DDI_OK.
uint32_t DdiProc(uint32_t deviceIndex, size_t bytes, const void *buffer) {
    uint32_t threadId = CurrentThreadId();
    if (!s_threadId)
        s_threadId = threadId;
    else
        ASSERTMSG(s_threadId == threadId, "s_threadId == threadId");
    if (s_contexts.size() < size_t(deviceIndex) + 1)
        s_contexts.resize(size_t(deviceIndex) + 1, nullptr);
    // The layer's arithmetic runs at single precision; the caller's comes back.
    struct Precision {
        // Restored by the destructor, so the early returns inside the loop give the caller's
        // precision back as well.
        uint32_t previous = OsSetFpuPrecision(OS_FPU_SINGLE);
        ~Precision() { OsSetFpuPrecision(previous); }
    } precision;
    const auto *pos = static_cast<const uint8_t *>(buffer);
    uint32_t result = DDI_OK;
    while (bytes) {
        if (bytes < sizeof(DdiCommand))
            return DDI_ERR_UNKNOWN;
        uint32_t size = Word(pos, 0);
        // A record below the header size would never advance.
        if (size < sizeof(DdiCommand))
            return DDI_ERR_UNKNOWN;
        // The default step is the size the record states; Dispatch widens it for a batch, whose
        // draws follow within its total length.
        size_t advance = size;
        // Destruction may delete the context: look it up per record.
        DxContext *context = deviceIndex < s_contexts.size() ? s_contexts[deviceIndex] : nullptr;
        result = Dispatch(deviceIndex, context, pos, bytes, &advance);
        // A lost device or a target error is a passing state to the caller, not a failure, so it
        // is not reported.
        if (result == DDI_ERR_DEVICE_LOST || result == DDI_ERR_TARGET)
            result = DDI_OK;
        // Clipped to what is left: a record that states 40 bytes with 24 remaining ends the walk,
        // where subtracting 40 would wrap the unsigned count.
        size_t step = advance < bytes ? advance : bytes;
        pos += step;
        bytes -= step;
    }
    return result;
}

const DdiCallbackTable &DxCallbacks() {
    return s_callbacks;
}

// False when the callback is absent or declines; *value may then be unset, so the result must be
// checked first, as DxMetricOr does.
bool DxQueryMetric(const DxContext *context, uint32_t metric, uint32_t *value) {
    return s_callbacks.queryMetric && s_callbacks.queryMetric(context->deviceId, metric, value);
}

uint32_t DxMetricOr(const DxContext *context, uint32_t metric, uint32_t fallback) {
    uint32_t value;
    return DxQueryMetric(context, metric, &value) ? value : fallback;
}

void DxStoreMetric(const DxContext *context, uint32_t metric, uint32_t value, bool notify) {
    uint32_t mode = 0;
    // A queryMode that answers false suppresses the report, while an absent one lets it through
    // with mode 0.
    if (s_callbacks.queryMode && !s_callbacks.queryMode(context->deviceId, &mode))
        return;
    if (s_callbacks.reportMetric)
        s_callbacks.reportMetric(context->deviceId, mode, metric, value, notify ? 1 : 0);
}

void DxSetLayerHooks(const DxLayerHooks &hooks) {
    s_hooks = hooks;
}

const DxLayerHooks &DxGetLayerHooks() {
    return s_hooks;
}

// Null for an index out of range as well as for an empty slot. The pointer is good until the
// device is destroyed or created again.
DxContext *DxGetContext(uint32_t deviceIndex) {
    return deviceIndex < s_contexts.size() ? s_contexts[deviceIndex] : nullptr;
}

void DxResetForTests() {
    for (size_t i = 0; i < s_contexts.size(); ++i) {
        if (s_contexts[i]) {
            // The device goes before its context, as in the destroy request.
            IDxDeviceDestroy(s_contexts[i]);
            delete s_contexts[i];
        }
    }
    s_contexts.clear();
    s_threadId = 0;
    IDxDeviceResetVisibleCount();
    // Comes last because it keeps the system for as long as references are counted.
    DxUnloadIfUnused();
}
