/*
 * Checks the order in which queued pop-ups get their turn, how notifications and queue messages
 * end or keep it, and where the placement container puts a child. The pop-ups are test frames of
 * class 1, whose hook records the three messages a queue sends them, so Shown gives the sequence
 * of activations. Tests move the queue on by raising notifications from a pop-up to its parent, as
 * a real one would. Turns are shared by all queues, so several tests use two queues at once.
 */
#include "ui/uiframequeue.h"

#include <string>
#include <vector>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"

namespace {

constexpr int32_t POPUP_NEVER_QUEUED = 1;  // create parameter of a pop-up that opts out

// One message from a queue to a pop-up; the list keeps them in order of arrival across all
// pop-ups.
struct Received {
    FrameId frame;
    uint32_t msgId;
};

class UiFrameQueueTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        FrameTestGetClass(1).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *out) {
            // Opting out works just during creation, because UiFrameQueueAdd looks at the user
            // data right after it.
            if (hdr->msgId == FRAME_MSG_CREATE && *static_cast<const uintptr_t *>(msg) == POPUP_NEVER_QUEUED)
                FrameSetUserData(hdr->frameId, UI_QUEUED_NOT_WAITING);
            if (hdr->msgId >= UI_QUEUED_MSG_ACTIVATED && hdr->msgId <= UI_QUEUED_MSG_SIBLING_QUEUED) {
                received.push_back({hdr->frameId, hdr->msgId});
                // The queue passes a pointer to its hide flag here; 0 keeps the pop-up visible
                // while its turn still ends.
                if (hdr->msgId == UI_QUEUED_MSG_REMOVING)
                    *static_cast<int32_t *>(out) = keepShownOnRemove ? 0 : 1;
                return 0;
            }
            // Other messages, creation included, go on to the test class's normal handling.
            return FRAME_TEST_PASS;
        };
    }
    void TearDown() override {
        // The hook captures this, so it must not outlive the fixture.
        FrameTestGetClass(1).hook = nullptr;
        CtlTest::TearDown();
    }
    // The priority travels as the create parameter and must not be 0. Queues under the same parent
    // get different codes.
    FrameId Queue(uint32_t priority, uint32_t styles = 0, int32_t code = 0) {
        return FrameCreate(parent, styles, code, UiFrameQueueProc, priority, nullptr);
    }
    static FrameId Popup(FrameId queue, int32_t code, uintptr_t param = 0) {
        return UiFrameQueueAdd(queue, 0, code, g_frameTestProcs[1], param);
    }
    // For the two questions, param carries the address of an int32_t that the queue fills in.
    static void Notify(FrameId popup, int32_t code, intptr_t param = 0) {
        FrameNotifyParent(popup, code, param, 0);
    }
    // The frames that were shown, in order, as message 70 announced them.
    std::vector<FrameId> Shown() const {
        std::vector<FrameId> out;
        for (const Received &r : received)
            if (r.msgId == UI_QUEUED_MSG_ACTIVATED)
                out.push_back(r.frame);
        return out;
    }

    std::vector<Received> received;
    bool keepShownOnRemove = false;
};

TEST_F(UiFrameQueueTest, HigherPriorityIsShownFirstEvenWhenQueuedLater) {
    const FrameId low = Queue(1, 0, 1), high = Queue(2, 0, 2);
    // Activated at once although its priority is the lower one, as nothing else is queued yet; the
    // later frame of higher priority does not displace it.
    const FrameId first = Popup(low, 1);
    const FrameId waitingLow = Popup(low, 2);
    const FrameId waitingHigh = Popup(high, 1);
    EXPECT_EQ(UiFrameQueueGetActive(), first);
    EXPECT_TRUE(FrameIsShown(first));
    EXPECT_FALSE(FrameIsShown(waitingLow));
    EXPECT_FALSE(FrameIsShown(waitingHigh));
    // Ends the first turn: waitingHigh, number 3, goes before waitingLow, number 2, because
    // priority counts before age.
    Notify(first, UI_QUEUED_NOTIFY_DONE);
    Notify(waitingHigh, UI_QUEUED_NOTIFY_DONE);
    EXPECT_EQ(Shown(), (std::vector<FrameId>{first, waitingHigh, waitingLow}));
    EXPECT_FALSE(FrameIsShown(first));
    EXPECT_EQ(FrameGetUserData(first), UI_QUEUED_NOT_WAITING);
    // The frame queued behind the active one in its own queue was announced.
    bool told = false;
    for (const Received &r : received)
        told |= r.frame == first && r.msgId == UI_QUEUED_MSG_SIBLING_QUEUED;
    EXPECT_TRUE(told);
}

TEST_F(UiFrameQueueTest, QueuesOfOnePriorityTakeTurnsByAge) {
    const FrameId a = Queue(3, 0, 1), b = Queue(3, 0, 2);
    // Numbered 1 to 4, so queue a holds 1 and 3 and queue b holds 2 and 4; the turns must
    // alternate between them.
    const FrameId p1 = Popup(a, 1), p2 = Popup(b, 1), p3 = Popup(a, 2), p4 = Popup(b, 2);
    // Each pop-up is the active one when its notification is sent, so each pass starts the next
    // turn.
    for (FrameId p : {p1, p2, p3, p4})
        Notify(p, UI_QUEUED_NOTIFY_DONE);
    EXPECT_EQ(Shown(), (std::vector<FrameId>{p1, p2, p3, p4}));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

TEST_F(UiFrameQueueTest, AFrameThatOptsOutIsPlacedButNeverShown) {
    const FrameId q = Queue(1);
    // Not activated although no turn is running, and it must not be picked later when next is done
    // either.
    const FrameId out = Popup(q, 1, POPUP_NEVER_QUEUED);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    EXPECT_FALSE(FrameIsShown(out));
    const FrameId next = Popup(q, 2);
    Notify(next, UI_QUEUED_NOTIFY_DONE);
    EXPECT_EQ(Shown(), (std::vector<FrameId>{next}));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    EXPECT_EQ(UiPlacementContainerGet(q, 1), out);
}

TEST_F(UiFrameQueueTest, HidingKeepsTheTurnWithdrawingEndsItVisible) {
    // Keeps the payload of each broadcast: four bytes for shown, none for hidden, which is how the
    // sizes at the end tell them apart.
    FrameTestRecorder broadcasts({UI_MSG_FRAME_QUEUE_SHOWN}, sizeof(uint32_t));
    const FrameId q = Queue(1);
    const FrameId a = Popup(q, 1), b = Popup(q, 2);
    Notify(a, UI_QUEUED_NOTIFY_HIDE);
    EXPECT_FALSE(FrameIsShown(a));
    EXPECT_EQ(UiFrameQueueGetActive(), a);
    EXPECT_FALSE(FrameIsShown(b));
    int32_t answer = -1;
    Notify(a, UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<intptr_t>(&answer));
    EXPECT_EQ(answer, 1);
    Notify(a, UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED, reinterpret_cast<intptr_t>(&answer));
    EXPECT_EQ(answer, 1);
    // The turn passes to b, while a stays as visible or hidden as it was.
    Notify(a, UI_QUEUED_NOTIFY_WITHDRAW);
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    EXPECT_TRUE(FrameIsShown(b));
    // a now lies behind b in the child order, but it no longer waits and so does not count.
    Notify(b, UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED, reinterpret_cast<intptr_t>(&answer));
    EXPECT_EQ(answer, 0);
    Notify(a, UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<intptr_t>(&answer));
    EXPECT_EQ(answer, 0);
    // Queued again, a waits behind nothing else but its turn comes after b.
    Notify(a, UI_QUEUED_NOTIFY_REQUEUE);
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    Notify(b, UI_QUEUED_NOTIFY_DONE);
    EXPECT_EQ(Shown(), (std::vector<FrameId>{a, b, a}));
    // a shown, b shown, b hidden, a shown: the hide of a's first turn is no
    // end of turn and the withdrawal hides nothing.
    std::vector<size_t> sizes;
    for (const FrameTestNotice &n : broadcasts.notices)
        sizes.push_back(n.bytes.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 4, 0, 4}));
}

TEST_F(UiFrameQueueTest, RemovingAsksTheShownFrameAndDestroysWaitingOnes) {
    const FrameId q = Queue(1);
    const FrameId a = Popup(q, 1), b = Popup(q, 2), c = Popup(q, 3);
    // b is still hidden, so it is destroyed without being asked.
    FrameSendMsg(q, UI_FRAME_QUEUE_MSG_REMOVE, FrameMsgFromValue(2), nullptr);
    EXPECT_FALSE(FrameIsValid(b));
    keepShownOnRemove = true;
    // a is shown and answers 0: it stays visible, loses its turn, and c follows.
    FrameSendMsg(q, UI_FRAME_QUEUE_MSG_REMOVE, FrameMsgFromValue(1), nullptr);
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_EQ(UiFrameQueueGetActive(), c);
    // Neither waiting nor hidden: left alone.
    FrameSendMsg(q, UI_FRAME_QUEUE_MSG_REMOVE, FrameMsgFromValue(1), nullptr);
    EXPECT_TRUE(FrameIsValid(a));
    FrameId got = 0;
    FrameSendMsg(q, UI_FRAME_QUEUE_MSG_GET, FrameMsgFromValue(3), &got);
    EXPECT_EQ(got, c);
    // Destroys both a, which is visible without a turn, and c, which has it.
    FrameSendMsg(q, UI_FRAME_QUEUE_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(FrameGetRelation(q, FRAME_RELATION_FIRST_CHILD, 0), 0u);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

TEST_F(UiFrameQueueTest, ATransientQueueGoesWithItsLastChild) {
    // The transient queue has the higher priority, so its two pop-ups both come before the one in
    // the other queue.
    const FrameId keep = Queue(1, 0, 1), transient = Queue(2, UI_FRAME_QUEUE_STYLE_TRANSIENT, 2);
    const FrameId a = Popup(transient, 1), b = Popup(transient, 2);
    const FrameId waiting = Popup(keep, 1);
    EXPECT_EQ(UiFrameQueueGetActive(), a);
    // b is still there, so the queue stays and b takes the turn.
    FrameDestroy(a);
    EXPECT_TRUE(FrameIsValid(transient));
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    // The last child takes the queue with it; the turn passes to the other queue's frame during
    // the dequeue, before the transient queue is destroyed.
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(transient));
    EXPECT_EQ(UiFrameQueueGetActive(), waiting);
}

TEST_F(UiFrameQueueTest, OrderNumbersWrapFromMinusTwoToZero) {
    const FrameId q = Queue(1);
    EXPECT_EQ(UiFrameQueueGetOrder(), 0u);
    // Must follow the creation of the queue, which resets the number. The next three are
    // 0xFFFFFFFE, read as -2, then 0 and 1, leaving out -1.
    UiFrameQueueSetOrder(0xFFFFFFFD);
    const FrameId a = Popup(q, 1), b = Popup(q, 2), c = Popup(q, 3);
    EXPECT_EQ(FrameGetUserData(a), -2);
    EXPECT_EQ(FrameGetUserData(b), 0);
    EXPECT_EQ(FrameGetUserData(c), 1);
}

// The container lays its children against the edge it sits nearest to.
TEST_F(UiFrameQueueTest, PlacementFollowsTheNearestEdge) {
    struct Case {
        FramePoint at;
        FramePoint child;  // where a 50 x 20 child lands in the 200 x 100 container
    };
    // Offsets follow from the free space, 200 - 50 = 150 across and 100 - 20 = 80 up: nothing of
    // it at the left or bottom, all of it at the right or top, and half, 75 or 40, when centred.
    const Case cases[] = {
        {{0, 0}, {0, 0}},                // bottom left corner
        {{600, 500}, {150, 80}},         // top right corner
        {{300, 0}, {75, 0}},             // middle of the bottom edge
        {{0, 250}, {0, 40}},             // middle of the left edge
        {{300, 250}, {75, 40}},          // centre
    };
    for (const Case &c : cases) {
        const FrameId container = FrameCreate(parent, 0, 9, UiPlacementContainerProc, 0, nullptr);
        const FrameId child = UiPlacementContainerAdd(container, 0, 1, FrameTestBoxProc, 0);
        FrameTestGetBox(child).preferred = {50, 20};
        FrameSetRect(container, c.at, {200, 100});
        Update();
        Update();
        const FrameRect r = FrameGetFrameRect(child);
        const FrameRect cr = FrameGetFrameRect(container);
        // Compared relative to the container's corner, since the expected points are given inside
        // the container.
        EXPECT_FLOAT_EQ(r.x0 - cr.x0, c.child.x) << c.at.x << ", " << c.at.y;
        EXPECT_FLOAT_EQ(r.y0 - cr.y0, c.child.y) << c.at.x << ", " << c.at.y;
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 50);
        EXPECT_FLOAT_EQ(r.y1 - r.y0, 20);
        EXPECT_EQ(UiPlacementContainerGet(container, 1), child);
        FrameSendMsg(container, UI_PLACEMENT_MSG_REMOVE, FrameMsgFromValue(1), nullptr);
        EXPECT_FALSE(FrameIsValid(child));
        // The next case creates its container under the same code 9.
        FrameDestroy(container);
    }
}

}  // namespace
