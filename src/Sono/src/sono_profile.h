#pragma once
// The profiler: a small TCP server (port 9264 unless told otherwise) that an
// outside tool connects to. Each system update steps it: new clients are
// accepted, their subscriptions read, the modules (CPU figures, a snapshot
// of the DSP graph) produce packets, and each client gets the packet kinds
// it subscribed to, no more often than it asked. One profiler serves the
// whole process; the last system to close releases it.

#include <cstdint>
#include <mutex>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"
#include "Sono/win32/src/sono_os_net.h"

class SonoSystem;
struct DspUnit;

constexpr uint16_t SONO_PROFILER_PORT = 9264;
constexpr uint32_t SONO_PROFILER_HEADER_BYTES = 12;
constexpr uint32_t SONO_PROFILER_PACKET_LIMIT = 16384;
constexpr int32_t SONO_PROFILER_SUBSCRIPTIONS = 32;
constexpr uint32_t SONO_PROFILER_STEP_MS = 50;
constexpr uint32_t SONO_PROFILER_DSP_NODE_BYTES = 45;

enum : uint8_t {
    SONO_PROFILE_PACKET_REQUEST = 0,
    SONO_PROFILE_PACKET_DSP = 1,
    SONO_PROFILE_PACKET_CPU = 3,
};

class ProfilerModule {
public:
    virtual ~ProfilerModule() = default;
    virtual SonoResult Init() { return SONO_RESULT_OK; }
    virtual SonoResult Release() { return SONO_RESULT_OK; }
    virtual SonoResult Update(SonoSystem *, uint32_t) { return SONO_RESULT_OK; }

    SonoLink link;
    uint32_t interval = 0;  // ms; 0: every step
    uint32_t accumulated = 0;
};

struct ProfilerSubscription {
    uint8_t type;  // 255: free
    uint8_t subtype;
    uint32_t interval;
    uint32_t lastSent;
};

struct ProfilerClient {
    SonoLink link;
    uint32_t dead;  // 0x1: dropped at the end of the step
    SonoSocket socket;
    uint8_t *buffer;  // the outgoing queue
    uint32_t readPos;
    uint32_t writePos;
    uint32_t capacity;  // a multiple of 16384
    ProfilerSubscription subscriptions[SONO_PROFILER_SUBSCRIPTIONS];
};

struct Profiler {
    SonoSocket listenSocket;
    SonoLink clients;
    SonoLink modules;
    std::recursive_mutex lock;  // the clients, against sends from other threads
    uint32_t accumulated;
    uint32_t startTime;
};

// The port system init gives the profiler (0: 9264).
void SonoProfilerSetInitPort(uint16_t port);
uint16_t SonoProfilerGetInitPort();
// Makes the profiler when there is none (port 0: 9264). 42, or the socket
// layer's error.
SonoResult SonoProfilerInit(uint16_t port);
// Only when at most one system is left: everything goes.
SonoResult SonoProfilerRelease();
// 77 without a profiler.
SonoResult SonoProfilerUpdate(SonoSystem *system, uint32_t elapsedMs);
Profiler *SonoProfilerGet();
SonoResult SonoProfilerAddModule(ProfilerModule *module);
SonoResult SonoProfilerRemoveModule(ProfilerModule *module);
// Stamps the packet's time and queues it for every client that wants it.
SonoResult SonoProfilerSend(uint8_t *packet);
SonoResult SonoProfileCpuInit();
SonoResult SonoProfileCpuRelease();
SonoResult SonoProfileDspInit();
SonoResult SonoProfileDspRelease();
// The DSP graph packet from a root unit: a node of 45 bytes for each unit
// met walking the inputs depth first (a unit fed to several outputs is
// listed each time, its inputs only the first). Free with SONO_FREE.
SonoResult SonoProfileDspBuildPacket(DspUnit *root, uint8_t **outPacket, uint32_t *outSize);
