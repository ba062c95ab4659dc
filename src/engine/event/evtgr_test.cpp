/*
 * Tests how long the event layer's device handle lives, against a fake executive and a recording
 * graphics driver. Devices are bound from a create handler inside a context, and the handle count
 * and the recorded device list then show who still holds the device.
 */
#include "engine/event/evtgr.h"

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtint.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/gr/grddirec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Stands for the interface's own handle. It goes null once closed, which tells TearDown not to
// destroy it again.
HGrDevice s_device;

void BindOnCreate(const EventInfo *, const void *) {
    EventSetGrDevice(s_device);
}

// The interface closes its own handle when the context exits, before the
// context ends.
void CloseOnExit(const EventInfo *, const void *) {
    GrDeviceDestroy(s_device);
    s_device = nullptr;
}

void BindAndCloseOnExit(const EventInfo *info, const void *data) {
    BindOnCreate(info, data);
    EventRegister(EVENT_EXIT, CloseOnExit, 0);
}

class EventGrDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        EvtFakeInstall();
        EventSchedulerReset();
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        s_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(s_device, nullptr);
        m_id = GrDeviceGetId(s_device);
    }
    void TearDown() override {
        EvtFakeQuitAndDrain();
        PropContextSet(nullptr);
        // Drops a binding that is still there, so the next test does not start with s_grDevice set
        // and fail the bind assertion.
        EventReleaseGrDevice();
        EventSchedulerReset();
        EvtFakeRemove();
        if (s_device)
            GrDeviceDestroy(s_device);
        s_device = nullptr;
        DdiRecReset();
    }
    void EndContext() {
        EvtFakeQuitAndDrain();
        // A null idle procedure shows that the scheduler has unregistered itself, so the context
        // has really ended before the reset.
        ASSERT_EQ(g_evtFake.idle.load(), nullptr);
        EventSchedulerReset();
    }
    uint32_t m_id = 0;
};

TEST_F(EventGrDeviceTest, TheContextKeepsTheDeviceUntilItEnds) {
    // The count already includes s_device. Binding adds one, and the end takes away both that one
    // and the interface's own, which leaves handles - 1.
    const uint32_t handles = HandleGetAllocCount();
    EventContextCreate(BindAndCloseOnExit, 0, nullptr, nullptr);
    EvtFakeIdle();
    HGrDevice bound = EventGetGrDevice();
    ASSERT_NE(bound, nullptr);
    EXPECT_NE(bound, s_device);  // a handle of its own on the same device
    EXPECT_EQ(GrDeviceGetId(bound), m_id);
    EXPECT_EQ(HandleGetAllocCount(), handles + 1);
    EXPECT_EQ(GrDeviceGetPendingState(bound), 0u);  // validated: the state was sent

    // The interface's handle goes first; the device lives on until the
    // context's end releases the event layer's handle, once.
    EvtFakeQuitAndDrain();
    ASSERT_EQ(g_evtFake.idle.load(), nullptr);
    EXPECT_EQ(s_device, nullptr);
    EXPECT_EQ(EventGetGrDevice(), nullptr);
    EXPECT_FALSE(DdiRecHasDevice(m_id));
    EXPECT_EQ(HandleGetAllocCount(), handles - 1);
}

TEST_F(EventGrDeviceTest, AReleasedBindingCanBeMadeAgain) {
    // The second round would stop at the !s_grDevice assertion if the first context's end had left
    // the old handle in place.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EventContextCreate(BindOnCreate, 0, nullptr, nullptr);
        EvtFakeIdle();
        ASSERT_NE(EventGetGrDevice(), nullptr);
        EndContext();
        EXPECT_EQ(EventGetGrDevice(), nullptr);
        EXPECT_TRUE(DdiRecHasDevice(m_id));  // the caller's handle still holds it
    }
}

TEST_F(EventGrDeviceTest, MisuseFailsWithItsCheck) {
    struct Case {
        const char *text;
        std::function<void()> misuse;
    };
    const Case cases[] = {
        {"device", [] { EventSetGrDevice(nullptr); }},
        {"!s_grDevice",
         [] {
             EventSetGrDevice(s_device);
             EventSetGrDevice(s_device);
         }},
        {"s_grDevice", [] { EvtGrRelease(); }},
        {"s_grDevice",
         [] {
             EventSetGrDevice(s_device);
             EvtGrRelease();
             EvtGrRelease();
         }},
        {"Failed to validate Gr device",
         [] {
             DdiRecSetFaults(DDI_REC_FAULT_DEVICE_LOST);
             EventSetGrDevice(s_device);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The fixed text before the expression keeps the s_grDevice and !s_grDevice cases apart,
        // as the report is matched by search and one is contained in the other.
        const std::string report = std::string("Assertion failed: ") + c.text + ", file";
        // The misuse runs in a child process, so a device bound there does not carry over to the
        // next case.
        EXPECT_EXIT(c.misuse(), testing::ExitedWithCode(1), report);
    }
}

}  // namespace
