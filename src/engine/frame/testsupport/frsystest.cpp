/*
 * Runs the whole frame system on a fake event source, with either the recording driver or OpenGL
 * beneath it. Start creates the device, then an event context whose create handler initializes the
 * frame system; Run and Leap move the fake clock and let the scheduler work; Send hands one event
 * straight to its handler. The driver hook, factory and scheduler are process-wide, so TearDown
 * has to undo them even after a failed Start.
 */
#include "engine/frame/testsupport/frsystest.h"

#include "base/os/osmem.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cstring>

namespace {
// Held outside the fixture because the callbacks below are plain functions that receive no fixture
// pointer.
HGrDevice s_startDevice;
DdiProcType s_innerDriver;
uint32_t s_capsSet, s_capsClear;

uint32_t CapsDriver(uint32_t device, size_t bytes, const void *buffer) {
    // The real driver answers first; its capability flags are then edited in the caller's storage.
    const uint32_t result = s_innerDriver(device, bytes, buffer);
    DdiCommand hdr;
    std::memcpy(&hdr, buffer, sizeof(hdr));
    if (hdr.type == DDI_CMD_ENUM_ADAPTERS && result == DDI_OK) {
        DdiCmdEnumAdapters cmd;
        std::memcpy(&cmd, buffer, sizeof(cmd));
        // Clearing wins over setting: flags 0x5 with 0x2 set and 0x1 cleared become 0x6.
        if (cmd.capsFlags)
            *cmd.capsFlags = (*cmd.capsFlags | s_capsSet) & ~s_capsClear;
    }
    return result;
}
void OnCreate(const EventInfo *, const void *) {
    FrameInitialize(s_startDevice);
}
}  // namespace

void FrameSystemTest::SetUp() {
    FrameTestResetAll();
    EvtFakeInstall();
    EventSchedulerReset();
}

bool FrameSystemTest::Start(uint32_t width, uint32_t height, bool gl) {
    // Stored before anything can fail, so TearDown knows whether to remove the factory.
    m_gl = gl;
    if (gl) {
        IDxSystem *probe = DxGlCreateSystem();
        if (!probe)
            return false;
        probe->Release();
        DxSetSystemFactory(DxGlCreateSystem);
        s_innerDriver = DdiProc;
    } else {
        DdiRecReset();
        s_innerDriver = DdiRecProc;
    }
    // Copied before the device is created, so CapsDriver already has them if adapters are
    // enumerated then.
    s_capsSet = m_capsSet;
    s_capsClear = m_capsClear;
    GrDeviceSetDriverProc(m_capsSet || m_capsClear ? CapsDriver : s_innerDriver);
    GrTransformResetAll();
    m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    if (!m_device)
        return false;
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    // As if the window had reported its size before the interface starts.
    EvtFakeSetWindowSize(width, height);
    // Must be set before the context is created, since OnCreate reads it.
    s_startDevice = m_device;
    EventContextCreate(OnCreate, 0, nullptr, nullptr);
    // Lets the create event be delivered; the next line checks that it started the frame system.
    EvtFakeIdle();
    m_started = FrameIsInitialized();
    return m_started;
}

void FrameSystemTest::Run(uint32_t ms) {
    // A tick renders a frame: on OpenGL (the software rasteriser under a
    // sanitizer) ticks of a 60 Hz frame cost a quarter of 4 ms ones for the
    // same time passed.
    const uint32_t step = m_gl ? 16 : 4;
    for (uint32_t done = 0; done < ms;) {
        // The last step is shortened to end exactly on time: 10 ms in steps of 4 runs as 4, 4 and
        // 2.
        const uint32_t ms1 = std::min(step, ms - done);
        EvtFakeAdvanceMs(ms1);
        EvtFakeIdle();
        done += ms1;
    }
}

// Jumps most of the time without idling, then runs a single tick: 100 ms is a jump of 96 and a
// tick of 4. Less than 4 ms still advances by 4.
void FrameSystemTest::Leap(uint32_t ms) {
    if (ms > 4)
        EvtFakeAdvanceMs(ms - 4);
    Run(4);
}

void FrameSystemTest::Send(uint32_t eventId, const void *data, uint32_t bytes) {
    static uint32_t words[2] = {1, 1};
    uint32_t stop = 0;
    EventInfo info{EVENT_FLAG_LIVE, eventId, bytes, &stop, words};
    // The fake is told of the event before the handler runs, and the scheduler's queue is
    // bypassed.
    EvtFakeApply(eventId, bytes, data);
    FrameSystemHandler(eventId)(&info, data);
}

void FrameSystemTest::TearDown() {
    // The frame system shuts down while its device still exists; the driver is taken out after the
    // device is destroyed, and the tables are reset last, when no frame may live.
    FrameShutdown();
    EvtFakeQuitAndDrain();
    PropContextSet(nullptr);
    EventSchedulerReset();
    EvtFakeRemove();
    GrFrustumRelease();
    if (m_device)
        GrDeviceDestroy(m_device);
    m_device = nullptr;
    GrDeviceSetDriverProc(nullptr);
    if (m_gl)
        DxSetSystemFactory(nullptr);
    FrameTestResetAll();
}
