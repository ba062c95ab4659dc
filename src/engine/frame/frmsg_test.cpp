/*
 * Exercises message broadcasts to registered frames: delivery order, changes made while a
 * broadcast runs, nesting, the shared out pointer and cleanup after a frame is destroyed. Frames
 * built by Make use test procedure 0, and the log shows their deliveries as "0:" plus the frame
 * id. A hook on that procedure runs test code from inside a delivery. Clearing the log between
 * rounds lets an expectation see just the latest broadcast.
 */
#include "engine/frame/frapi.h"

#include "engine/frame/testsupport/frfixture.h"

namespace {

using V = std::vector<std::string>;
constexpr uint32_t MSG = 0x10000005;

std::string Id(FrameId id) {
    return std::to_string(id);
}

class FrameBroadcastTest : public FrameTest {
protected:
    FrameId Make() { return FrameCreate(0, 0, 0, g_frameTestProcs[0], 0, nullptr); }
    V Receivers() { return FrameTestLogOf(MSG); }
};

TEST_F(FrameBroadcastTest, RegistrationOrderAndChangesDuringTheBroadcast) {
    const FrameId a = Make(), b = Make(), c = Make();
    FrameId d = 0;
    for (FrameId f : {a, b, c})
        FrameRegisterMsg(f, MSG);
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    EXPECT_EQ(Receivers(), (V{"0:" + Id(a), "0:" + Id(b), "0:" + Id(c)}));

    // A unregisters B; then (second round) B destroys C and registers D.
    FrameTestGetClass(0).hook = [&](const FrameMsgHdr *hdr, const void *, void *) {
        // B is still in the pending list at this point, so freeing its registration unlinks it
        // there and the loop goes from A straight to C.
        if (hdr->msgId == MSG && hdr->frameId == a)
            FrameUnregisterMsg(b, MSG);
        return FRAME_TEST_PASS;
    };
    FrameTestLog().clear();
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    EXPECT_EQ(Receivers(), (V{"0:" + Id(a), "0:" + Id(c)}));

    FrameRegisterMsg(b, MSG);  // now last: a, c, b
    FrameTestGetClass(0).hook = [&](const FrameMsgHdr *hdr, const void *, void *) {
        if (hdr->msgId == MSG && hdr->frameId == a) {
            // While A runs, C and B are pending. Destroying C takes it out of that list, whereas D
            // is linked into the node's list behind A, where the running loop doesn't look.
            FrameDestroy(c);
            d = FrameCreate(0, 0, 0, g_frameTestProcs[0], 0, nullptr);
            FrameRegisterMsg(d, MSG);
        }
        return FRAME_TEST_PASS;
    };
    FrameTestLog().clear();
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    EXPECT_EQ(Receivers(), (V{"0:" + Id(a), "0:" + Id(b)}));
    FrameTestGetClass(0).hook = nullptr;
    FrameTestLog().clear();
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    // D joined behind the frames served before it registered.
    EXPECT_EQ(Receivers(), (V{"0:" + Id(a), "0:" + Id(d), "0:" + Id(b)}));
}

TEST_F(FrameBroadcastTest, NestedBroadcastOfTheSameIdResumesTheOuterOne) {
    const FrameId a = Make(), b = Make(), c = Make();
    for (FrameId f : {a, b, c})
        FrameRegisterMsg(f, MSG);
    bool nested = false;
    FrameTestGetClass(0).hook = [&](const FrameMsgHdr *hdr, const void *, void *) {
        if (hdr->msgId == MSG && hdr->frameId == b && !nested) {
            nested = true;
            // A and B are already back in the node's list, so the inner call takes these two,
            // while C sits in the outer call's own pending list. The flag is set first, or B's
            // next delivery would nest again without end.
            FrameBroadcastMsg(MSG, nullptr, nullptr);
        }
        return FRAME_TEST_PASS;
    };
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    // The inner broadcast reaches only a and b; the outer goes on with c.
    EXPECT_EQ(Receivers(), (V{"0:" + Id(a), "0:" + Id(b), "0:" + Id(a), "0:" + Id(b), "0:" + Id(c)}));
}

TEST_F(FrameBroadcastTest, RegisteringTwiceUnregisteringOnceAndSharedOut) {
    const FrameId a = Make(), b = Make();
    FrameRegisterMsg(a, MSG);
    // The second call finds the id in the frame's list and returns, so one unregister is enough to
    // remove it.
    FrameRegisterMsg(a, MSG);
    FrameUnregisterMsg(a, MSG);
    FrameUnregisterMsg(a, MSG);  // none left: nothing happens
    FrameRegisterMsg(b, MSG);
    // A now stands behind B, which makes it the last to write the shared out value.
    FrameRegisterMsg(a, MSG);
    std::vector<void *> outs;
    FrameTestGetClass(0).hook = [&](const FrameMsgHdr *hdr, const void *, void *out) {
        if (hdr->msgId == MSG) {
            outs.push_back(out);
            *static_cast<int32_t *>(out) = int32_t(hdr->frameId);
        }
        return FRAME_TEST_PASS;
    };
    int32_t state = 0;
    FrameBroadcastMsg(MSG, nullptr, &state);
    EXPECT_EQ(outs, (std::vector<void *>{&state, &state}));
    EXPECT_EQ(state, int32_t(a));  // the last receiver wins
    FrameBroadcastMsg(0x10000100, nullptr, nullptr);  // nobody registered
    EXPECT_DEATH(FrameBroadcastMsg(FRAME_MSG_TICK, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
}

TEST_F(FrameBroadcastTest, SystemBroadcastsAndDestroyedFramesLeaveNoRegistration) {
    const FrameId a = Make();
    FrameRegisterMsg(a, FRAME_MSG_TICK);
    FrameRegisterMsg(a, MSG);
    const FrameMsgTick tick{0.016f, 0.016f};
    FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_TICK), (V{"0:" + Id(a)}));
    FrameDestroy(a);
    FrameTestLog().clear();
    FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    EXPECT_TRUE(FrameTestLog().empty());
}

TEST(FrameTestRecorder, KeepsTheNotificationsItRegisteredFor) {
    // Without a frame tree of its own: the recorder builds and removes the root.
    FrameTestResetAll();
    {
        // Ids come back in order of arrival, not in the order given here; 0x10000003 isn't
        // registered and leaves no notice.
        FrameTestRecorder recorder({0x10000001, 0x10000002}, 4);
        const uint32_t value = 0x01020304;
        FrameBroadcastMsg(0x10000002, &value, nullptr);
        FrameBroadcastMsg(0x10000003, &value, nullptr);
        FrameBroadcastMsg(0x10000001, nullptr, nullptr);
        EXPECT_EQ(recorder.Ids(), (std::vector<uint32_t>{0x10000002, 0x10000001}));
        // The bytes are in memory order: on a little-endian machine 0x01020304 is stored as 4, 3,
        // 2, 1.
        EXPECT_EQ(recorder.notices[0].bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
        EXPECT_TRUE(recorder.notices[1].bytes.empty());
    }
    FrameIdFlush();
    FrameTestResetAll();
}

}  // namespace
