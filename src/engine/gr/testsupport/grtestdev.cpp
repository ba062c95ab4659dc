/*
 * Gives each test a new device over reset global state, with time that moves only when the test
 * assigns it. The clocks go in before the device is created and come out after it is destroyed.
 */
#include "engine/gr/testsupport/grtestdev.h"

#include "engine/gr/grdevint.h"
#include "engine/gr/grmodelqueue.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

uint64_t GrDeviceTest::s_now;
uint32_t GrDeviceTest::s_nowMs;

void GrDeviceTest::SetUp() {
    DdiRecReset();
    GrDeviceSetDriverProc(nullptr);
    s_now = 0;
    s_nowMs = 0;
    // The lambdas capture nothing, so the times they read have to be static members.
    GrDeviceSetClock([] { return s_now; });
    GrPerfSetClock([] { return s_nowMs; });
    GrPerfReset();
    GrDeviceResetFrameTime();
    GrTransformResetAll();
    GrModelQueueReset();
    IGrDeviceRenderReset();
    m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    ASSERT_NE(m_device, nullptr);
    // Drops what creation logged, so a test sees only its own requests.
    DdiRecClearLog();
}

void GrDeviceTest::TearDown() {
    GrFrustumRelease();
    if (m_device)
        GrDeviceDestroy(m_device);
    GrDeviceSetDriverProc(nullptr);
    GrDeviceSetClock(nullptr);
    GrPerfSetClock(nullptr);
    DdiRecReset();
}

std::vector<uint32_t> GrDeviceTest::LoggedTypes() {
    std::vector<uint32_t> types;
    for (const DdiRecRequest &req : DdiRecGetLog())
        types.push_back(req.type);
    return types;
}
