/*
 * Drives the match browser and its rotation against a test peer standing in for the server. A test
 * publishes match tables, sends the browser the notifications, timers and broadcasts it would get
 * in use, then checks which observe requests went out and which children are shown or enabled. The
 * rotation state and the auto-observe preference outlive a browser, so the fixture clears both
 * around each test. Reading the peer's sent messages also empties them, which is why some tests
 * read them once just to drop earlier traffic.
 */
#include "ui/game/observe/obgameselect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlrand.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "pref/prapi.h"
#include "ui/game/observe/obgamelist.h"
#include "ui/game/testsupport/gmtestobserve.h"

namespace {

using Game = GmTestObserve::Game;

// The shuffle as the rotation makes it, from the same generator.
std::vector<uint32_t> Shuffled(std::vector<uint32_t> keys) {
    // Slots are filled from the end, each swapped with an index drawn from all n keys, not only
    // the remaining ones. One draw per key, in this order, is what makes the result match the
    // rotation's under an equal seed; no keys means no draw and no modulo by zero.
    const size_t n = keys.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = RandomUnsigned() % n;
        const uint32_t t = keys[n - 1 - i];
        keys[n - 1 - i] = keys[j];
        keys[j] = t;
    }
    return keys;
}

// The peer must exist before a browser is made, because creating one already sends a request.
class ObGameSelectTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        peer = std::make_unique<GmTestObserve>();
        PrefInitialize();
        PrefSetFlag(OB_PREF_AUTO_OBSERVE, 0);
        *ObAutoObserveGet() = {};
    }
    // The browser goes before the peer it talks to, and the base fixture goes last. The validity
    // check covers a test that never made a browser or whose browser is already gone.
    void TearDown() override {
        if (browser && FrameIsValid(browser))
            FrameDestroy(browser);
        PrefSetFlag(OB_PREF_AUTO_OBSERVE, 0);
        *ObAutoObserveGet() = {};
        peer.reset();
        CtlTest::TearDown();
    }
    FrameId Child(int32_t code) { return FrameGetChild(browser, code); }
    bool ObserveEnabled() { return FrameIsEnabled(Child(OB_SELECT_CHILD_OBSERVE)) != 0; }
    // Hands the browser a notification as if the child had raised it; the child itself takes no
    // part, so its enabled state cannot hold the message back.
    void Notify(int32_t child, int32_t code, intptr_t param = 0) {
        const FrameMsgNotify n{Child(child), child, code, param, 0};
        Send(browser, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // Gathers the match keys of the observe requests (id 149) sent since the last read. The key is
    // little-endian in bytes 4 to 7, so 02 00 00 00 there reads as match 2.
    std::vector<uint32_t> Joined() {
        std::vector<uint32_t> keys;
        for (const CharTestWire::Message &m : peer->Sent()) {
            if (m.id == 149 && m.record.size() >= 8)
                keys.push_back(uint32_t(m.record[4]) | uint32_t(m.record[5]) << 8 | uint32_t(m.record[6]) << 16 |
                               uint32_t(m.record[7]) << 24);
        }
        return keys;
    }
    // The list frame writes its keys through the pointer in the collect record, in list order.
    std::vector<uint32_t> ListKeys() {
        std::vector<uint32_t> keys;
        const ObKeyCollect c{OB_COLLECT_ALL, &keys};
        FrameSendMsg(Child(OB_SELECT_CHILD_LIST), OB_LIST_MSG_COLLECT, &c, nullptr);
        return keys;
    }

    std::unique_ptr<GmTestObserve> peer;
    FrameId browser = 0;
};

TEST_F(ObGameSelectTest, RefreshesFollowTheTableAndKeepTheSelection) {
    browser = Make(ObGameSelectProc, 0, {0, 0, 400, 600});
    EXPECT_EQ(peer->SentIds(), (std::vector<uint32_t>{151}));
    EXPECT_FALSE(ObserveEnabled());
    ASSERT_TRUE(peer->Publish({Game{1, 0, 5, 1, 0}, Game{2, 0, 3, 1, 0}}));
    // The list order differs from the order of publishing, so match 2 comes first and is selected
    // by default.
    EXPECT_EQ(ListKeys(), (std::vector<uint32_t>{2, 1}));
    EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_LIST)));
    EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
    EXPECT_TRUE(ObserveEnabled());  // the default selection, match 2

    // Match 1 leaves and match 3 takes the first row. The click below still joins 2, so the
    // selection follows the match key and not the row.
    ASSERT_TRUE(peer->Publish({Game{3, 0, 1, 2, 0}, Game{2, 0, 4, 1, 0}}));
    EXPECT_EQ(ListKeys(), (std::vector<uint32_t>{3, 2}));
    FrameSendMsg(Child(OB_SELECT_CHILD_OBSERVE), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Joined(), (std::vector<uint32_t>{2}));

    // The timer asks again; within 15 s the client answers from its table.
    FrameTimersAdvance(OB_SELECT_REFRESH_SECONDS - 1);
    // Frame time stopped one second short of the timer, so the single request expected below comes
    // from the timer message sent by hand.
    GmTestObserve::Advance(15000);
    const FrameMsgTimer refresh{OB_SELECT_TIMER_REFRESH, 15};
    Send(browser, FRAME_MSG_TIMER, &refresh);
    EXPECT_EQ(peer->SentIds(), (std::vector<uint32_t>{151}));

    // An empty table shows the no-match view.
    ASSERT_TRUE(peer->Publish({}));
    EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_CHILD_LIST)));
    EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
    EXPECT_FALSE(ObserveEnabled());
}

TEST_F(ObGameSelectTest, ObserveIsSentOnceUntilThePendingStateEnds) {
    ASSERT_TRUE(peer->Publish({Game{1, 0, 5, 1, 0}, Game{2, 0, 3, 1, 0}}));
    browser = Make(ObGameSelectProc, 0, {0, 0, 400, 600});
    // The table was published before the browser existed; this broadcast makes it read the table,
    // and the next line drops the requests sent so far.
    FrameBroadcastMsg(UI_MSG_OBSERVE_GAMES_UPDATED, nullptr, nullptr);
    peer->Sent();
    // A double click on a match clicks Observe.
    Notify(OB_SELECT_CHILD_LIST, 7);
    EXPECT_EQ(Joined(), (std::vector<uint32_t>{2}));
    EXPECT_FALSE(ObserveEnabled());
    // Another selection, another click: still waiting.
    Notify(OB_SELECT_CHILD_LIST, 8, 1);
    EXPECT_FALSE(ObserveEnabled());
    // This notification bypasses the disabled button, so the pending state itself has to hold back
    // a second request.
    Notify(OB_SELECT_CHILD_OBSERVE, CTLBTN_NOTIFY_CLICK);
    EXPECT_TRUE(Joined().empty());

    // The server's refusal ends it ...
    FrameBroadcastMsg(UI_MSG_OBSERVE_JOIN_FAILED, nullptr, nullptr);
    EXPECT_TRUE(ObserveEnabled());
    // Match 1, chosen while the first request was pending, is the one joined now.
    Notify(OB_SELECT_CHILD_OBSERVE, CTLBTN_NOTIFY_CLICK);
    EXPECT_EQ(Joined(), (std::vector<uint32_t>{1}));
    // ... and so does silence for 15 s, with a log line.
    peer->TakeLog();
    const FrameMsgTimer pending{OB_SELECT_TIMER_PENDING, 15};
    Send(browser, FRAME_MSG_TIMER, &pending);
    EXPECT_TRUE(ObserveEnabled());
    EXPECT_TRUE(peer->Logged("no answer to observing game 1"));
}

TEST_F(ObGameSelectTest, TheRotationTakesShuffledCandidatesThenCyclesTheHistory) {
    ObAutoObserveState s;
    // The same seed is set again before the local shuffle, so both shuffles draw the same numbers.
    RandomSeed(7, 11);
    ObAutoObserveUpdate(&s, {10, 20, 30, 40});
    RandomSeed(7, 11);
    const std::vector<uint32_t> order = Shuffled({10, 20, 30, 40});
    EXPECT_EQ(s.candidates, order);
    // Excluded keys are passed over but stay candidates.
    ObAutoObserveSetExcluded(&s, {order[0]});
    // The skipped order[0] stays a candidate: the three picks below use it up with the two others
    // left, which gives a history of four.
    EXPECT_EQ(ObAutoObservePickNext(&s), order[1]);
    ObAutoObserveSetExcluded(&s, {});
    std::vector<uint32_t> picked;
    for (int i = 0; i < 3; ++i)
        picked.push_back(ObAutoObservePickNext(&s));
    EXPECT_TRUE(s.candidates.empty());
    EXPECT_EQ(s.history.size(), 4u);
    // Then the history, never the last key twice in a row.
    uint32_t last = picked.back();
    // Six picks from four keys force the history cursor to wrap around.
    for (int i = 0; i < 6; ++i) {
        const uint32_t key = ObAutoObservePickNext(&s);
        EXPECT_NE(key, 0u);
        EXPECT_NE(key, last);
        last = key;
    }
    // Keys that left the table leave the rotation.
    ObAutoObserveUpdate(&s, {20, 50});
    // Key 50 is new and becomes a candidate; 20 was already picked, so it stays in the history and
    // is not queued again.
    EXPECT_EQ(s.candidates, (std::vector<uint32_t>{50}));
    EXPECT_EQ(s.history, (std::vector<uint32_t>{20}));
}

// After the first pick the history holds just the key picked last, and repeating it is refused, so
// the answer is 0, meaning no match.
TEST_F(ObGameSelectTest, OneKeyInTheHistoryIsPickedOnceThenNothing) {
    ObAutoObserveState s;
    ObAutoObserveUpdate(&s, {5});
    EXPECT_EQ(ObAutoObservePickNext(&s), 5u);
    EXPECT_EQ(ObAutoObservePickNext(&s), 0u);
    EXPECT_EQ(ObAutoObservePickNext(&s), 0u);
}

TEST_F(ObGameSelectTest, TheCountdownPicksAMatchAndObservesIt) {
    ASSERT_TRUE(peer->Publish({Game{1, 0, 5, 1, 0}, Game{2, 0, 3, 6, 0}}));
    PrefSetFlag(OB_PREF_AUTO_OBSERVE, 1);
    RandomSeed(3, 4);
    browser = Make(ObGameSelectProc, 0, {0, 0, 400, 600});
    const FrameId autoObserve = Child(OB_SELECT_CHILD_AUTO);
    EXPECT_TRUE(FrameGetChild(autoObserve, OB_AUTO_CHILD_TEXT));  // counting down at once
    FrameBroadcastMsg(UI_MSG_OBSERVE_GAMES_UPDATED, nullptr, nullptr);
    peer->Sent();
    // Copied before the ticks, because a pick takes its key out of the candidates.
    const std::vector<uint32_t> first = ObAutoObserveGet()->candidates;
    ASSERT_EQ(first.size(), 2u);
    // One tick of 14.5 s stays under the 15 s countdown; the second brings it to 29 s and triggers
    // the pick.
    const FrameMsgTick tick{14.5f, 14.5f};
    Send(autoObserve, FRAME_MSG_TICK, &tick);
    EXPECT_TRUE(Joined().empty());
    Send(autoObserve, FRAME_MSG_TICK, &tick);
    EXPECT_EQ(Joined(), (std::vector<uint32_t>{first[0]}));

    // Unchecking stops the countdown and stores the choice.
    const FrameMsgNotify off{FrameGetChild(autoObserve, OB_AUTO_CHILD_CHECK), OB_AUTO_CHILD_CHECK,
                             CTLBTN_NOTIFY_UNCHECKED, 0, 0};
    Send(autoObserve, FRAME_MSG_CHILD_NOTIFY, &off);
    EXPECT_FALSE(FrameGetChild(autoObserve, OB_AUTO_CHILD_TEXT));
    EXPECT_EQ(PrefGetFlag(OB_PREF_AUTO_OBSERVE), 0u);
}

}  // namespace
