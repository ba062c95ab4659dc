/*
 * Drives the frame API through numbered, recording test classes and compares the shared log with
 * the exact message order expected. A typical test sets up the classes, creates frames, clears the
 * log if creation messages would blur the result, then sends, notifies, closes or destroys. A hook
 * on a class lets the test answer a message, veto it, or destroy frames from inside a handler.
 * Class setup has to precede the creation that uses it, because bases are asked for at that
 * moment.
 */
#include "engine/frame/frapi.h"

#include "engine/frame/frcontent.h"

#include "engine/frame/testsupport/frfixture.h"

namespace {

using V = std::vector<std::string>;

// The number is also the first field of a log entry: class 2 handling message 11 on frame 5 is
// logged as "2:5:11", and a notification adds its code, as in "0:5:46:2". FrameTestLogOf yields
// entries without the message field, here "2:5".
FrameProc P(int n) {
    return g_frameTestProcs[n];
}

// Class n derives from class base.
void Derive(int n, int base, uint32_t baseFlags = 0) {
    // The base is asked for while the stack is being built, so this must run before the
    // FrameCreate that uses class n. baseFlags are the flags the base receives, not those of class
    // n.
    FrameTestGetClass(n).base = P(base);
    FrameTestGetClass(n).baseFlags = baseFlags;
}

std::string Id(FrameId id) {
    return std::to_string(id);
}

class FrameApiTest : public FrameTest {};

TEST_F(FrameApiTest, IdsStartAtOneAndAreRecycledOnlyAfterAFlush) {
    EXPECT_EQ(root, 1u);
    EXPECT_FALSE(FrameIsValid(0));
    const FrameId a = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    const FrameId b = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameDestroy(a);
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(a));
    // Same tick: the released ids stay unused.
    const FrameId c = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    FrameIdFlush();
    // The most recently flushed id comes first.
    EXPECT_EQ(FrameCreate(0, 0, 0, nullptr, 0, nullptr), b);
    EXPECT_EQ(FrameCreate(0, 0, 0, nullptr, 0, nullptr), a);
    // a is live here, because the creation just above reused it; only the second call meets a
    // stale id.
    FrameDestroy(a);  // a stale id destroyed again is ignored
    FrameDestroy(a);
}

TEST_F(FrameApiTest, StaleIdNeverReachesTheFrameThatReusesIt) {
    const FrameId old = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    // The registration and the timer both hang on the old id. If destruction kept either, the new
    // frame with the same number would receive its message.
    FrameRegisterMsg(old, 0x10000001);
    FrameSetTimer(old, 1, 0);
    FrameDestroy(old);
    FrameIdFlush();
    const FrameId reused = FrameCreate(0, 0, 0, P(1), 0, nullptr);
    ASSERT_EQ(reused, old);
    FrameTestLog().clear();
    FrameBroadcastMsg(0x10000001, nullptr, nullptr);
    FrameTimersAdvance(1);
    EXPECT_TRUE(FrameTestLog().empty());
    EXPECT_DEATH(FrameSendMsg(old + 100, FRAME_MSG_EX, nullptr, nullptr), "Validate\\(id\\)");
}

TEST_F(FrameApiTest, ClassStackBuildsBaseFirstAndDestroysDerivedFirst) {
    Derive(2, 1);
    Derive(1, 0, 7);
    // The most-derived class keeps FRAME_MSG_CREATED to itself.
    FrameTestGetClass(2).hook = [](const FrameMsgHdr *hdr, const void *, void *) {
        return hdr->msgId == FRAME_MSG_CREATED ? 0 : FRAME_TEST_PASS;
    };
    const FrameId f = FrameCreate(0, 0, 5, P(2), 42, nullptr);
    // The chain is followed from the top down, but creation runs from the bottom up, so a derived
    // class can rely on its base having been created.
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_GET_BASE_CLASS), (V{"2:0", "1:0", "0:0"}));
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_CREATE), (V{"0:" + Id(f), "1:" + Id(f), "2:" + Id(f)}));
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_CREATED), (V{"2:" + Id(f)}));
    EXPECT_EQ(FrameGetChildCode(f), 5);

    // Sends reach the most-derived class; FrameDefProc walks down.
    FrameTestLog().clear();
    EXPECT_EQ(FrameSendMsg(f, FRAME_MSG_EX, nullptr, nullptr), 0);
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_EX), (V{"2:" + Id(f), "1:" + Id(f), "0:" + Id(f)}));

    FrameTestLog().clear();
    FrameDestroy(f);
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_DESTROY), (V{"2:" + Id(f), "1:" + Id(f), "0:" + Id(f)}));
}

TEST_F(FrameApiTest, CreateParamsAndBaseFlagsReachTheirSlots) {
    std::vector<uint32_t> flags;
    std::vector<uintptr_t> params;
    FrameTestGetClass(1).base = P(0);
    FrameTestGetClass(1).baseFlags = 3;
    for (int n : {0, 1}) {
        // The locals are captured by reference, but only the create message touches them, so
        // messages during the later teardown don't reach variables that are gone.
        FrameTestGetClass(n).hook = [&](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == FRAME_MSG_CREATE) {
                flags.push_back(hdr->classFlags);
                params.push_back(*static_cast<const uintptr_t *>(msg));
            }
            return FRAME_TEST_PASS;
        };
    }
    FrameCreate(0, 0, 0, P(1), 99, nullptr);
    // The base got the flags its derived class answered; a base that leaves
    // the base param alone receives the derived class's param.
    EXPECT_EQ(flags, (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(params, (std::vector<uintptr_t>{99, 99}));
}

TEST_F(FrameApiTest, BaseSendingDuringCreateReachesOnlyCreatedClasses) {
    Derive(1, 0);
    FrameTestGetClass(0).hook = [](const FrameMsgHdr *hdr, const void *, void *) {
        if (hdr->msgId == FRAME_MSG_CREATE)
            FrameSendMsg(hdr->frameId, FRAME_MSG_EX + 1, nullptr, nullptr);
        return FRAME_TEST_PASS;
    };
    const FrameId f = FrameCreate(0, 0, 0, P(1), 0, nullptr);
    // Class 1 is missing although it ends up on top: while class 0 handles create, it is the only
    // class on the stack and counts as the most-derived one.
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_EX + 1), (V{"0:" + Id(f)}));
}

TEST_F(FrameApiTest, DefProcStopsAtTheRootMostClassAndIgnoresCreate) {
    const FrameId f = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    uintptr_t param = 0;
    FrameMsgHdr hdr{f, FRAME_MSG_EX, &param, 0, 0, 0};
    EXPECT_EQ(FrameDefProc(&hdr, nullptr, nullptr), 0);
    hdr.msgId = FRAME_MSG_CREATE;
    hdr.reserved = 1;
    // Each class gets create directly while the stack is built, so passing it down as well would
    // run a base's creation twice. The empty log shows that no class was called.
    FrameTestLog().clear();
    EXPECT_EQ(FrameDefProc(&hdr, nullptr, nullptr), 0);
    EXPECT_TRUE(FrameTestLog().empty());
}

TEST_F(FrameApiTest, ClassInitOnceAndShutdownWithTheLastFrame) {
    FrameCreate(0, 0, 0, P(3), 0, nullptr);
    FrameCreate(0, 0, 0, P(3), 0, nullptr);
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_CLASS_INIT), (V{"3:0"}));
    FrameDestroyRoot();
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_CLASS_SHUTDOWN), (V{"3:0"}));
    FrameIdFlush();
    root = FrameCreateRoot();
    FrameCreate(0, 0, 0, P(3), 0, nullptr);
    // The log was not cleared, so the first entry is the old one; the second shows that a class
    // shut down with the last frame is initialized again on its next use.
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_CLASS_INIT), (V{"3:0", "3:0"}));
}

TEST_F(FrameApiTest, FrameWithoutClassesStillNotifiesItsParent) {
    const FrameId parent = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    const FrameId f = FrameCreate(parent, 0, 4, nullptr, 0, nullptr);
    // 46 is the child notification and 2 its code. It arrives although the child has no class that
    // could pass it on.
    EXPECT_EQ(FrameTestLogFor("0:" + Id(parent) + ":46"), (V{"0:" + Id(parent) + ":46:2"}));
    EXPECT_EQ(FrameSendMsg(f, FRAME_MSG_EX, nullptr, nullptr), 0);
    FrameTestGetClass(0).hook = [](const FrameMsgHdr *hdr, const void *msg, void *) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            return static_cast<const FrameMsgNotify *>(msg)->childCode * 10;
        return FRAME_TEST_PASS;
    };
    // Child code 4 from the creation gives 4 * 10, which shows that the parent's record carries
    // the child's code and that the parent's answer returns to the caller.
    EXPECT_EQ(FrameNotifyParent(f, FRAME_NOTIFY_EX, 1, 2), 40);
}

TEST_F(FrameApiTest, NotifyHandlerThatStopsKeepsTheParentOut) {
    const FrameId parent = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    const FrameId child = FrameCreate(parent, 0, 0, P(1), 0, nullptr);
    FrameTestGetClass(1).hook = [](const FrameMsgHdr *hdr, const void *msg, void *out) {
        // The value written to out stops the notification, not the return value. Of the two sent
        // below, 7 ends here and 8 reaches the parent.
        if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify *>(msg)->notifyCode == 7)
            *static_cast<int32_t *>(out) = 1;
        return FRAME_TEST_PASS;
    };
    FrameTestLog().clear();
    FrameNotifyParent(child, 7, 0, 0);
    FrameNotifyParent(child, 8, 0, 0);
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_CHILD_NOTIFY), (V{"0:" + Id(parent)}));
}

TEST_F(FrameApiTest, CloseIsVetoedByTheFrameOrByItsParent) {
    const FrameId parent = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    const FrameId f = FrameCreate(parent, 0, 0, P(1), 0, nullptr);
    bool frameVeto = true;
    FrameTestGetClass(1).hook = [&](const FrameMsgHdr *hdr, const void *, void *out) {
        // The frame is asked first. With frameVeto set, the close ends here before the parent
        // hears of it; once cleared, the decision moves on to the parent.
        if (hdr->msgId == FRAME_MSG_QUERY_CLOSE && frameVeto)
            *static_cast<int32_t *>(out) = 1;
        return FRAME_TEST_PASS;
    };
    FrameTestLog().clear();
    FrameClose(f);
    EXPECT_TRUE(FrameIsValid(f));
    EXPECT_TRUE(FrameTestLogOf(FRAME_MSG_NOTIFY).empty());  // no close notification

    frameVeto = false;
    FrameTestGetClass(0).hook = [](const FrameMsgHdr *hdr, const void *msg, void *) {
        // Only a cast: n is read after msgId has shown that msg points to a notification record.
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyCode == FRAME_NOTIFY_CLOSE)
            *reinterpret_cast<int32_t *>(n->param2) = 1;
        return FRAME_TEST_PASS;
    };
    FrameClose(f);
    EXPECT_TRUE(FrameIsValid(f));
    FrameTestGetClass(0).hook = nullptr;
    FrameClose(f);
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(FrameApiTest, ChildrenAreDestroyedNewestFirstBeforeTheParentsClasses) {
    const FrameId parent = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    const FrameId a = FrameCreate(parent, 0, 0, P(1), 0, nullptr);
    const FrameId b = FrameCreate(parent, 0, 0, P(1), 0, nullptr);
    const FrameId bChild = FrameCreate(b, 0, 0, P(2), 0, nullptr);
    FrameTestLog().clear();
    FrameDestroy(parent);
    // b is newer than a and goes first, but b's own child goes before b, so a class handling
    // destroy still has its parent frames' classes in place.
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_DESTROY),
              (V{"2:" + Id(bChild), "1:" + Id(b), "1:" + Id(a), "0:" + Id(parent)}));
    // Each frame says it is going first, once.
    EXPECT_EQ(FrameTestLogFor("0:" + Id(parent) + ":47"), (V{"0:" + Id(parent) + ":47:3"}));
}

TEST_F(FrameApiTest, FrameDestroyedInsideItsOwnHandlers) {
    // From its destroying notification: the outer destruction ends quietly.
    const FrameId f = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    FrameCreate(f, 0, 0, P(1), 0, nullptr);
    FrameTestGetClass(0).hook = [](const FrameMsgHdr *hdr, const void *msg, void *) {
        if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify *>(msg)->notifyCode == 3)
            FrameDestroy(hdr->frameId);
        return FRAME_TEST_PASS;
    };
    FrameDestroy(f);
    EXPECT_FALSE(FrameIsValid(f));
    // One entry each for f and its child. An outer destruction that carried on after the nested
    // one would add more.
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_DESTROY).size(), 2u);

    // From a class message: the sender gets the answer and nothing more runs.
    FrameTestGetClass(0).hook = [](const FrameMsgHdr *hdr, const void *, void *) {
        if (hdr->msgId == FRAME_MSG_EX) {
            FrameDestroy(hdr->frameId);
            // The frame is already gone when this value is returned, yet it still has to reach the
            // caller of FrameSendMsg.
            return 5;
        }
        return FRAME_TEST_PASS;
    };
    const FrameId g = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    EXPECT_EQ(FrameSendMsg(g, FRAME_MSG_EX, nullptr, nullptr), 5);
    EXPECT_FALSE(FrameIsValid(g));

    // From its query-close answer: close stops quietly.
    FrameTestGetClass(0).hook = [](const FrameMsgHdr *hdr, const void *, void *) {
        if (hdr->msgId == FRAME_MSG_QUERY_CLOSE)
            FrameDestroy(hdr->frameId);
        return FRAME_TEST_PASS;
    };
    const FrameId h = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    FrameTestLog().clear();
    FrameClose(h);
    EXPECT_FALSE(FrameIsValid(h));
    EXPECT_TRUE(FrameTestLogFor("0:" + Id(h) + ":47:1").empty());
}

TEST_F(FrameApiTest, ParentDestroyedWhileAChildHandlesAMessage) {
    const FrameId parent = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    const FrameId child = FrameCreate(parent, 0, 0, P(1), 0, nullptr);
    FrameTestGetClass(1).hook = [parent](const FrameMsgHdr *hdr, const void *msg, void *) {
        // The child handles its own notification first, and here that removes the parent, which
        // takes the child along. FrameNotifyParent must then return without using either frame.
        if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify *>(msg)->notifyCode == 9)
            FrameDestroy(parent);
        return FRAME_TEST_PASS;
    };
    FrameTestLog().clear();
    EXPECT_EQ(FrameNotifyParent(child, 9, 0, 0), 0);
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_FALSE(FrameIsValid(parent));
    // The child went completely, then the parent; the parent never got the
    // notification of a dead child.
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_DESTROY), (V{"1:" + Id(child), "0:" + Id(parent)}));
    EXPECT_TRUE(FrameTestLogFor("0:" + Id(parent) + ":46:9").empty());

    // A child that destroys its parent while the parent is destroying it.
    const FrameId p2 = FrameCreate(0, 0, 0, P(2), 0, nullptr);
    FrameCreate(p2, 0, 0, P(3), 0, nullptr);
    FrameTestGetClass(3).hook = [p2](const FrameMsgHdr *hdr, const void *msg, void *) {
        // The child is in its own destroying notification while p2 is being taken down, so this
        // call asks for a destruction that is already running one level up.
        if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify *>(msg)->notifyCode == 3)
            FrameDestroy(p2);
        return FRAME_TEST_PASS;
    };
    FrameDestroy(p2);
    EXPECT_FALSE(FrameIsValid(p2));
    EXPECT_EQ(FrameTestLogFor("2:" + Id(p2) + ":11").size(), 1u);
}

TEST_F(FrameApiTest, PushSetPopAndClassFlags) {
    const FrameId f = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    // Starts at 1 so that the 0 expected below must have come from the handler: a pushed class is
    // created with param 0.
    uintptr_t createParam = 1;
    FrameTestGetClass(1).hook = [&](const FrameMsgHdr *hdr, const void *msg, void *) {
        if (hdr->msgId == FRAME_MSG_CREATE)
            createParam = *static_cast<const uintptr_t *>(msg);
        return FRAME_TEST_PASS;
    };
    FrameTestLog().clear();
    // The result is the index of the new class: 1, above class 0 at index 0. FrameSetClass and
    // FramePopClass take the same kind of index.
    EXPECT_EQ(FramePushClass(f, P(1), 2), 1u);
    EXPECT_EQ(createParam, 0u);
    EXPECT_EQ(FrameTestLog(), (V{"1:0:5", "1:" + Id(f) + ":9"}));
    EXPECT_TRUE(FrameHasClass(f, P(1)));
    FrameTestLog().clear();
    FrameSendMsg(f, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_EX), (V{"1:" + Id(f), "0:" + Id(f)}));

    uint32_t seen = 0;
    FrameTestGetClass(1).hook = [&](const FrameMsgHdr *hdr, const void *, void *) {
        seen = hdr->classFlags;
        return FRAME_TEST_PASS;
    };
    // Sets 0x10 and clears 0x2, the flag given at the push. CLASS_FLAG_DISPATCHABLE shows up as
    // well, although no caller here passed it.
    FrameSetClassFlags(f, P(1), 0x10, 0x2);
    FrameSendMsg(f, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(seen, 0x10u | CLASS_FLAG_DISPATCHABLE);
    // The root's teardown would still call it, after `seen` has gone.
    FrameTestGetClass(1).hook = nullptr;

    FrameTestLog().clear();
    FrameSetClass(f, 1, P(2), 0);  // the replaced class is destroyed
    EXPECT_EQ(FrameTestLog(), (V{"1:" + Id(f) + ":11", "2:0:5", "2:" + Id(f) + ":9"}));
    FramePopClass(f, 1);
    EXPECT_FALSE(FrameHasClass(f, P(2)));
    // Only the top class can be popped. One class is left after the pop above, so the only valid
    // index is 0.
    EXPECT_DEATH(FramePopClass(f, 5), "index == m_classes.Count\\(\\) - 1");
}

TEST_F(FrameApiTest, MisuseIsAsserted) {
    const FrameId f = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    // EXPECT_DEATH runs its statement in a child process, so the failed assertion leaves f and the
    // class setup intact for the checks that follow.
    EXPECT_DEATH(FrameSendMsg(f, FRAME_MSG_SHOW, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    EXPECT_DEATH(FrameNotifyParent(f, FRAME_NOTIFY_CLOSE, 0, 0), "notifyId >= FRAME_NOTIFY_EX");
    EXPECT_DEATH(FrameSendMsg(0, FRAME_MSG_EX, nullptr, nullptr), "frameId");
    // A class that names itself as its base would make the chain endless.
    Derive(4, 4);
    EXPECT_DEATH(FrameCreate(0, 0, 0, P(4), 0, nullptr), "baseProc != proc");
    Derive(4, 0, CLASS_FLAG_DISPATCHABLE);
    EXPECT_DEATH(FrameCreate(0, 0, 0, P(4), 0, nullptr), "baseFlags & CLASS_FLAG_DISPATCHABLE");
}

TEST_F(FrameApiTest, BasicProcFillsTheRectangleSnappedToPixels) {
    FrameSetUiMetrics(1024, 768, 1);
    // Resets the base flags to 0; the base named here is replaced on the next line, which leaves
    // class 0 derived from FrameBasicProc.
    Derive(0, 0);
    FrameTestGetClass(0).base = FrameBasicProc;
    const FrameId f = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    // Edges go up to the next whole pixel with a small tolerance: 10.2 gives 11 and 20.7 gives 21,
    // but 10.005 stays at 10.
    const FrameRect rect{10.2f, 10.005f, 20.7f, 20};
    FrameTestGetClass(0).hook = [&](const FrameMsgHdr *hdr, const void *, void *) {
        if (hdr->msgId == FRAME_MSG_PAINT)
            FrameDrawRect(f, 0, 0, &rect, 3, nullptr);
        return FRAME_TEST_PASS;
    };
    FrameSetRect(f, {0, 0}, {100, 100});
    FrameLayoutUpdate();
    FrameContentUpdate(0);
    const HGrModel *models = nullptr;
    ASSERT_EQ(FrameContentGetModels(f, 3, &models), 1u);
    const FrameRect got = FrameTestModelBounds(models[0]);
    EXPECT_EQ(got.x0, 11);
    EXPECT_EQ(got.y0, 10);
    EXPECT_EQ(got.x1, 21);
    EXPECT_EQ(got.y1, 20);
    EXPECT_DEATH(FrameDrawRect(f, 0, 0, &rect, 10, nullptr), "add.layer < arrsize\\(s_layerColor\\)");
    // Outside its layer's rebuild nothing may be added.
    EXPECT_DEATH(FrameDrawRect(f, 0, 0, &rect, 3, nullptr), "s_layerInvalid & 1 << layer");
}

TEST_F(FrameApiTest, TextMessagesCarryTheirRecord) {
    const FrameId f = FrameCreate(0, 0, 0, P(0), 0, nullptr);
    FrameTextMsg seen{};
    FrameTestGetClass(0).hook = [&](const FrameMsgHdr *hdr, const void *msg, void *) {
        // The record is copied out because the checks run after the send has returned.
        if (hdr->msgId == FRAME_MSG_EX + 3)
            seen = *static_cast<const FrameTextMsg *>(msg);
        return FRAME_TEST_PASS;
    };
    const FrameRect rect{1, 2, 3, 4};
    FrameSendTextMsg(f, FRAME_MSG_EX + 3, u"hi", 2, &rect, 5, 6, 7, nullptr, nullptr);
    EXPECT_EQ(seen.length, 2u);
    EXPECT_EQ(seen.rect.y1, 4);
    EXPECT_EQ(seen.value, 7u);
}

}  // namespace
