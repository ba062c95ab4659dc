// Device modes, metrics, pending state, fog stack, clip planes, viewport
// and shader constants.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdevint.h"

#include <cstring>

namespace {

// Pending bits each metric raises; metrics the driver reports raise none.
const uint32_t s_metricPending[GR_METRICS] = {
    0x1, 0x4, 0x8, 0x10, 0x20, 0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000, 0x20000, 0x800, 0x82400, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Both the setters and the driver's reports store through here. The asserts catch bad indexes, and
// the test after them drops such a call where asserts are compiled out.
void SetMetricValue(CGrDevice *dev, uint32_t mode, uint32_t metric, uint32_t value, bool mark) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    if (mode >= GR_MODES || metric >= GR_METRICS)
        return;
    dev->m_metrics[mode][metric] = value;
    // One bit per metric tells a stored zero from a value never set: metric 5 sets bit 0x20, and
    // the getters test that bit before they read the table.
    dev->m_metricSet[mode] |= 1u << metric;
    // Only the current mode's metrics affect the device now. A value stored for another mode needs
    // no bit, because switching to that mode raises them all.
    if (mark && mode == dev->m_mode)
        dev->m_pending |= s_metricPending[metric];
}

// A mode change invalidates every piece of state, so all bits go pending. Setting the same mode
// again costs nothing unless markAll asks for a full resend.
void SetMode(CGrDevice *dev, uint32_t mode, bool markAll) {
    if (mode != dev->m_mode) {
        dev->m_mode = mode;
        dev->m_pending = GR_PENDING_ALL;
    } else if (markAll) {
        dev->m_pending = GR_PENDING_ALL;
    }
}

// Outside a frame, pending state is settled before a query answers.
void SettleForQuery(CGrDevice *dev) {
    // Inside a frame nothing is sent, so a query there answers from the values already stored. A
    // failed send is ignored here: the bits stay raised and the next query tries again.
    if (!dev->m_inFrame && dev->m_pending)
        IGrDeviceSendPendingState(dev);
}

// Gives the applyNow value for a record. Inside a frame it is 1 and no bit is raised; outside it
// is 0 and the bit stays pending until the state is next sent.
uint32_t ApplyNow(CGrDevice *dev, uint32_t pendingBit) {
    if (dev->m_inFrame)
        return 1;
    dev->m_pending |= pendingBit;
    return 0;
}

void QueueFog(CGrDevice *dev, const GrFogEntry &fog, uint32_t applyNow) {
    auto *cmd = static_cast<DdiCmdSetFog *>(IGrDeviceQueueAlloc(dev, 2, sizeof(DdiCmdSetFog)));
    cmd->hdr.type = DDI_CMD_SET_FOG;
    cmd->color = fog.color;
    cmd->start = fog.fogStart;
    cmd->end = fog.fogEnd;
    cmd->applyNow = applyNow;
}

void QueueHaze(CGrDevice *dev, const GrFogEntry &fog, uint32_t applyNow) {
    auto *cmd = static_cast<DdiCmdSetHaze *>(IGrDeviceQueueAlloc(dev, 2, sizeof(DdiCmdSetHaze)));
    cmd->hdr.type = DDI_CMD_SET_HAZE;
    cmd->start = fog.hazeStart;
    cmd->end = fog.hazeEnd;
    cmd->applyNow = applyNow;
}

}  // namespace

// The word is copied into the record before the flush, and the bits are cleared only after it, so
// a failed flush loses no state.
bool IGrDeviceSendPendingState(CGrDevice *dev) {
    auto *cmd = static_cast<DdiCmdUpdateState *>(IGrDeviceQueueAlloc(dev, 2, sizeof(DdiCmdUpdateState)));
    cmd->hdr.type = DDI_CMD_UPDATE_STATE;
    cmd->pending = dev->m_pending;
    bool ok = IGrDeviceFlushQueues(dev);
    if (ok)
        dev->m_pending = 0;
    return ok;
}

uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric) {
    ASSERT(metric < GR_METRICS);
    CGrDevice *dev = IGrDeviceFromHandle(device);
    // Settling comes before the mode and the table are read, so anything reported during the flush
    // is already in the answer.
    SettleForQuery(dev);
    // The mode starts as GR_MODES, meaning none, which would index past the table. No mode, a bad
    // metric and an unset metric all answer 0.
    if (dev->m_mode >= GR_MODES || metric >= GR_METRICS || !((dev->m_metricSet[dev->m_mode] >> metric) & 1))
        return 0;
    return dev->m_metrics[dev->m_mode][metric];
}

uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    CGrDevice *dev = IGrDeviceFromHandle(device);
    SettleForQuery(dev);
    if (mode >= GR_MODES || metric >= GR_METRICS || !((dev->m_metricSet[mode] >> metric) & 1))
        return 0;
    return dev->m_metrics[mode][metric];
}

uint32_t GrDeviceGetMode(HGrDevice device) {
    // With a null handle and no device there is nothing to look up, so the answer is the "no mode"
    // value.
    if (!device && !GrDeviceExists())
        return GR_MODES;
    CGrDevice *dev = IGrDeviceFromHandle(device);
    SettleForQuery(dev);
    return dev->m_mode;
}

void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    GrDeviceSetMetricValue(device, mode, metric, value, true);
}

void GrDeviceSetMetricValue(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value, bool mark) {
    SetMetricValue(IGrDeviceFromHandle(device), mode, metric, value, mark);
}

void GrDeviceSetMode(HGrDevice device, uint32_t mode) {
    ASSERT(mode < GR_MODES);
    if (mode < GR_MODES)
        SetMode(IGrDeviceFromHandle(device), mode, false);
}

uint32_t GrDeviceGetPendingState(HGrDevice device) {
    return IGrDeviceFromHandle(device)->m_pending;
}

void GrDeviceReportMetric(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value, uint32_t markPending) {
    SetMetricValue(IGrDeviceFromIndex(device), mode, metric, value, markPending != 0);
}

// Unlike GrDeviceSetMode, a report can force all state pending even when the mode is unchanged.
void GrDeviceReportMode(uint32_t device, uint32_t mode, uint32_t markAll) {
    ASSERT(mode < GR_MODES);
    if (mode < GR_MODES)
        SetMode(IGrDeviceFromIndex(device), mode, markAll != 0);
}

// Reads the stored value without settling, so it never causes a flush. The level is 3 until one is
// stored for the current mode.
uint32_t GrDeviceQueryShaderLevel(uint32_t deviceIndex) {
    CGrDevice *dev = IGrDeviceFromIndex(deviceIndex);
    if (dev->m_mode < GR_MODES && ((dev->m_metricSet[dev->m_mode] >> GR_METRIC_SHADER_LEVEL) & 1))
        return dev->m_metrics[dev->m_mode][GR_METRIC_SHADER_LEVEL];
    return 3;
}

// Overwrites the top stack entry, so a later pop discards the change. A null color means 0.
void GrDeviceSetFog(HGrDevice device, const uint32_t *color, float start, float end) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    GrFogEntry &top = dev->m_fogStack.back();
    top.color = color ? *color : 0;
    top.fogStart = start;
    top.fogEnd = end;
    QueueFog(dev, top, ApplyNow(dev, GR_PENDING_FOG));
}

void GrDeviceSetHaze(HGrDevice device, float start, float end) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    GrFogEntry &top = dev->m_fogStack.back();
    top.hazeStart = start;
    top.hazeEnd = end;
    // Haze shares the fog's pending bit, as both live in the same stack entry.
    QueueHaze(dev, top, ApplyNow(dev, GR_PENDING_FOG));
}

// The new entry equals the old top, so the effective fog is unchanged and nothing is queued.
void GrDevicePushFog(HGrDevice device) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    ASSERTMSG(!dev->m_fogStack.empty(), "m_count");
    GrFogEntry top = dev->m_fogStack.back();
    dev->m_fogStack.push_back(top);
}

void GrDevicePopFog(HGrDevice device) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    // The bottom entry stays: the stack is never empty.
    ASSERTMSG(dev->m_fogStack.size() > 1, "m_count");
    if (dev->m_fogStack.size() <= 1)
        return;
    dev->m_fogStack.pop_back();
    // The uncovered entry may differ in both fog and haze, so both records are queued, with one
    // applyNow value between them.
    uint32_t applyNow = ApplyNow(dev, GR_PENDING_FOG);
    QueueFog(dev, dev->m_fogStack.back(), applyNow);
    QueueHaze(dev, dev->m_fogStack.back(), applyNow);
}

void GrDeviceGetFog(HGrDevice device, uint32_t *color, float fog[2], float haze[2]) {
    const GrFogEntry &top = IGrDeviceFromHandle(device)->m_fogStack.back();
    *color = top.color;
    fog[0] = top.fogStart;
    fog[1] = top.fogEnd;
    haze[0] = top.hazeStart;
    haze[1] = top.hazeEnd;
}

void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    ASSERT(!count || planes);
    // The planes follow the record directly, four floats each: two planes add 32 bytes. Widening
    // count first keeps the product from wrapping at 32 bits.
    size_t bytes = sizeof(DdiCmdClipPlanes) + size_t(count) * 16;
    auto *cmd = static_cast<DdiCmdClipPlanes *>(IGrDeviceQueueAlloc(dev, 2, bytes));
    cmd->hdr.type = DDI_CMD_SET_CLIP_PLANES;
    cmd->applyNow = ApplyNow(dev, GR_PENDING_CLIP_PLANES);
    cmd->count = count;
    // With a count of zero, planes may be null, so the copy is skipped.
    if (count)
        std::memcpy(cmd + 1, planes, size_t(count) * 16);
}

// The rectangle is x0, y0, x1, y1 as fractions from 0 to 1. Equal edges, an empty viewport, pass
// the checks.
void GrDeviceSetViewport(HGrDevice device, const float rect[4]) {
    ASSERTMSG(rect[0] >= 0, "viewport.x0 >= 0");
    ASSERTMSG(rect[1] >= 0, "viewport.y0 >= 0");
    ASSERTMSG(rect[2] >= rect[0], "viewport.x1 >= viewport.x0");
    ASSERTMSG(rect[3] >= rect[1], "viewport.y1 >= viewport.y0");
    ASSERTMSG(rect[2] <= 1, "viewport.x1 <= 1");
    ASSERTMSG(rect[3] <= 1, "viewport.y1 <= 1");
    CGrDevice *dev = IGrDeviceFromHandle(device);
    auto *cmd = static_cast<DdiCmdSetViewport *>(IGrDeviceQueueAlloc(dev, 2, sizeof(DdiCmdSetViewport)));
    cmd->hdr.type = DDI_CMD_SET_VIEWPORT;
    cmd->x0 = rect[0];
    cmd->y0 = rect[1];
    cmd->x1 = rect[2];
    cmd->y1 = rect[3];
    cmd->applyNow = ApplyNow(dev, GR_PENDING_VIEWPORT);
}

void GrDeviceSetShaderConstant(HGrDevice device, uint32_t reg, const float value[4]) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    // The table grows to the highest register used, with zeros in the gaps: register 7 needs 32
    // floats and fills 28 to 31. Growing can move the storage, so pointers into it must not be
    // kept.
    if (dev->m_shaderConstants.size() < (size_t(reg) + 1) * 4)
        dev->m_shaderConstants.resize((size_t(reg) + 1) * 4, 0.0f);
    std::memcpy(&dev->m_shaderConstants[size_t(reg) * 4], value, 16);
}
