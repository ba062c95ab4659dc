// The device record, shared by the device's source files.
#pragma once
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmodel.h"

#include <string>
#include <vector>

class CGrPerfGraph;

struct GrFogEntry {
    uint32_t color;
    float fogStart;
    float fogEnd;
    float hazeEnd;
    float hazeStart;
};

struct GrDeviceQueue {
    std::vector<uint64_t> words;  // 8-byte aligned records
    size_t bytes = 0;
};

class CGrDevice : public GrIdObject {
public:
    CGrDevice();
    ~CGrDevice() override;
    bool InFrame() const { return m_inFrame != 0; }
    bool InSubFrame() const { return m_inSubFrame != 0; }

    GrIdObject *m_debugObject = nullptr;
    uint32_t m_debugMode = 0;
    uint32_t m_resetFlag = 0;
    std::vector<GrFogEntry> m_fogStack;
    uint32_t m_inFrame = 0;
    uint32_t m_inSubFrame = 0;
    uint32_t m_interfaceId = 0xFFFFFFFF;
    std::vector<float> m_shaderConstants;  // four per register
    uint32_t m_metrics[GR_MODES][GR_METRICS] = {};
    uint32_t m_metricSet[GR_MODES] = {};
    uint32_t m_mode = GR_MODES;
    void *m_ownerWindow = nullptr;
    GrDeviceQueue m_queues[GR_QUEUES];
    uint32_t m_queueFlushing = GR_QUEUES;
    GrIdObject *m_cursorTexture = nullptr;
    GrIdObject *m_renderTarget = nullptr;
    uint32_t m_resetCount = 0;
    std::string m_title;
    bool m_hasTitle = false;
    uint32_t m_pending = GR_PENDING_ALL;
    uint64_t m_lastFrameTime = 0;
    CGrPerfGraph *m_frameGraph = nullptr;
    float m_categoryTriangles[GR_MODEL_CATEGORIES] = {};  // filled by the render queue
};

CGrDevice *IGrDeviceFromHandle(HGrDevice device);
// A draw, clear or render-target change asked of any device.
void IGrDeviceNoteDraw();
CGrDevice *IGrDeviceFromIndex(uint32_t deviceIndex);
void *IGrDeviceQueueAlloc(CGrDevice *dev, uint32_t queue, size_t bytes);
bool IGrDeviceFlushQueues(CGrDevice *dev);
// Marks the frame begun; the first call of a sub-frame settles the pending
// state.
void IGrDeviceOpenFrame(CGrDevice *dev);
// Forgets the render pass's sort groups and nearest depths (test fixtures).
void IGrDeviceRenderReset();
// Queues the pending word and flushes; clears it when the flush succeeded.
bool IGrDeviceSendPendingState(CGrDevice *dev);
void GrDeviceReportMetric(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value, uint32_t markPending);
void GrDeviceReportMode(uint32_t device, uint32_t mode, uint32_t markAll);
uint32_t IGrDeviceGetCount();
