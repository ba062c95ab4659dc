/*
 * Drives the tournament window with a test peer in place of the server, then checks what was sent,
 * logged and built. SetUp() makes the peer, the preferences and the context before a test creates
 * its window, and TearDown() removes the window before the context it uses. Helpers turn sent
 * records and the frame tree into plain vectors to compare. Time is moved by hand on two clocks:
 * GmTestObserve::Advance() for the request throttles, in milliseconds, and FrameTimersAdvance()
 * for the poll timer, in seconds.
 */
#include "ui/game/autotourn/atnmain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "pref/prapi.h"
#include "ui/game/autotourn/atncontext.h"
#include "ui/game/autotourn/atnviewparties.h"
#include "ui/game/testsupport/gmtestobserve.h"

namespace {

using Tournament = GmTestObserve::Tournament;
using Party = GmTestObserve::Party;

// Reads a 32-bit word stored lowest byte first, going from the highest byte down: 07 00 00 00
// gives 7. The index counts words, not bytes.
uint32_t Word(const std::vector<uint8_t> &record, size_t index) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | record[index * 4 + size_t(i)];
    return v;
}

class AtnMainTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        peer = std::make_unique<GmTestObserve>();
        PrefInitialize();
        AtnContextCreate();
    }
    void TearDown() override {
        // A test can end with its window already closed, so the frame is checked before it is
        // destroyed.
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        AtnContextDestroy();
        // The paired view is the default these tests expect, and one of them switches to the plain
        // view.
        PrefSetValue(ATN_PREF_VIEW_MODE, 0);
        peer.reset();
        CtlTest::TearDown();
    }
    // Requests for a party list as {tournament, instance, version}.
    std::vector<std::vector<uint32_t>> Requests() {
        std::vector<std::vector<uint32_t>> out;
        // Sent() hands out each message once, so a call also starts a fresh count; a later check
        // sees only what came after it.
        for (const CharTestWire::Message &m : peer->Sent())
            if (m.id == 158)
                out.push_back({Word(m.record, 1), Word(m.record, 2), Word(m.record, 3)});
        return out;
    }
    void Show(uint32_t tournament) { FrameSendMsg(window, ATN_MAIN_MSG_SHOW, &tournament, nullptr); }
    // Delivers the timer message directly and moves neither clock, so a test decides separately
    // whether the throttle has run out.
    void Poll() {
        const FrameMsgTimer timer{0, ATN_POLL_SECONDS};
        Send(window, FRAME_MSG_TIMER, &timer);
    }
    FrameId Parties() { return FrameGetChild(window, ATN_MAIN_CHILD_PARTIES); }
    FrameId TournamentList() {
        const FrameId panel = FrameGetChild(window, ATN_MAIN_CHILD_LIST);
        return FrameGetChild(panel, ATN_LIST_CHILD_LIST);
    }
    std::vector<int32_t> ListedIds() {
        // An entry's child code is its tournament id, so the order of the children gives the order
        // on screen.
        const FrameId entries = CtlViewGetPage(FrameGetChild(TournamentList(), ATN_TLIST_CHILD_VIEW));
        std::vector<int32_t> ids;
        for (FrameId e = FrameGetRelation(entries, FRAME_RELATION_FIRST_CHILD, 0); e;
             e = FrameGetRelation(entries, FRAME_RELATION_NEXT_CHILD, e))
            ids.push_back(FrameGetChildCode(e));
        return ids;
    }
    FrameId PartyRows() {
        const FrameId list = FrameGetChild(Parties(), ATN_VIEW_CHILD_PARTIES);
        return CtlViewGetPage(FrameGetChild(list, ATN_PLIST_CHILD_VIEW));
    }
    // The rows of each category shown, as {category, rows}.
    std::vector<std::pair<int32_t, int>> Categories() {
        std::vector<std::pair<int32_t, int>> out;
        for (FrameId c = FrameGetRelation(PartyRows(), FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(PartyRows(), FRAME_RELATION_NEXT_CHILD, c)) {
            const FrameId rows = FrameGetChild(c, ATN_CATEGORY_CHILD_LIST);
            int n = 0;
            for (FrameId r = FrameGetRelation(rows, FRAME_RELATION_FIRST_CHILD, 0); r;
                 r = FrameGetRelation(rows, FRAME_RELATION_NEXT_CHILD, r))
                ++n;
            // The child code of a category frame is the category number.
            out.push_back({FrameGetChildCode(c), n});
        }
        return out;
    }

    std::unique_ptr<GmTestObserve> peer;
    FrameId window = 0;
};

TEST_F(AtnMainTest, TheListRunsByStartThenIdAndViewWaitsForASelection) {
    window = Make(AtnMainProc, 0, {0, 0, 500, 600});
    const FrameId view = FrameGetChild(FrameGetChild(window, ATN_MAIN_CHILD_LIST), ATN_LIST_CHILD_VIEW);
    EXPECT_TRUE(ListedIds().empty());
    EXPECT_FALSE(FrameIsEnabled(view));
    // Only 5 has an earlier start; 3 and 9 start together, so the lower id comes first.
    Tournament a{9}, b{3}, c{5};
    c.age = 100;  // started earlier
    ASSERT_TRUE(peer->Schedule({a, b, c}));
    EXPECT_EQ(ListedIds(), (std::vector<int32_t>{5, 3, 9}));
    EXPECT_TRUE(FrameIsEnabled(view));  // the first entry is selected
    // A tournament that leaves the schedule leaves the list.
    ASSERT_TRUE(peer->Schedule({a, c}));
    EXPECT_EQ(ListedIds(), (std::vector<int32_t>{5, 9}));
    // The window answers that it is shown.
    int32_t shown = 0;
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_WINDOW_ASK, nullptr, &shown);
    EXPECT_EQ(shown, 1);
}

TEST_F(AtnMainTest, PollingAsksForThePartiesWithinTheClientsThrottles) {
    ASSERT_TRUE(peer->Schedule({Tournament{7}}));
    window = Make(AtnMainProc, 0, {0, 0, 500, 600});
    Poll();
    EXPECT_TRUE(Requests().empty());  // the list asks for nothing
    Show(7);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Parties(), ATN_VIEW_CHILD_BACK)));
    // With nothing remembered or registered the instance falls back to 1. Version 0 goes out while
    // no party list is held.
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{7, 1, 0}}));
    EXPECT_EQ(AtnContextGetInstance(7), 1u);
    // The throttle lies at 2000: a poll at 1999 sends nothing, and one millisecond more lets it
    // through.
    GmTestObserve::Advance(1999);
    Poll();
    EXPECT_TRUE(Requests().empty());
    GmTestObserve::Advance(1);
    Poll();
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{7, 1, 0}}));
    // The answer's version is asked for again until the list is stale.
    ASSERT_TRUE(peer->Parties(7, 1, {Party{}}));
    GmTestObserve::Advance(5000);
    Poll();
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{7, 1, 1}}));
    // Carries the held list past its age limit, so the request names version 0 again instead of 1.
    GmTestObserve::Advance(60001);
    Poll();
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{7, 1, 0}}));
}

TEST_F(AtnMainTest, ThePollTimerFiresEveryFiveSeconds) {
    ASSERT_TRUE(peer->Schedule({Tournament{7}}));
    window = Make(AtnMainProc, 0, {0, 0, 500, 600});
    Show(7);
    // Takes away the request that Show() caused, so the first round counts only its own.
    Requests();
    for (int round = 0; round < 3; ++round) {
        // The throttle clock is moved first, so only the frame timer can hold the request back:
        // silent at 4.9 seconds, sent by 5.1.
        GmTestObserve::Advance(5000);
        FrameTimersAdvance(ATN_POLL_SECONDS - 0.1f);
        EXPECT_TRUE(Requests().empty()) << round;
        FrameTimersAdvance(0.2f);
        EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{7, 1, 0}})) << round;
    }
}

TEST_F(AtnMainTest, PartiesShowPairedInARunningTournament) {
    Tournament t{7};
    t.stage = 1;  // running
    ASSERT_TRUE(peer->Schedule({t}));
    ASSERT_TRUE(peer->Register(7, 2));
    window = Make(AtnMainProc, 0, {0, 0, 500, 600});
    Show(7);
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{7, 2, 0}}));  // the registered instance
    Party a, b, lone, out;
    // a and b name each other by index and form a pair. lone names index 1000 in a list of 4,
    // which is logged and leaves it unpaired.
    a.opponent = 1;
    b.opponent = 0;
    lone.opponent = 1000;
    out.groupFlag = 0;  // group 2
    ASSERT_TRUE(peer->Parties(7, 2, {a, b, lone, out}));
    EXPECT_TRUE(peer->Logged("names opponent 1000"));
    // Category 1 leaves out the party of group 2 and has 3 rows; category 2 of a running
    // tournament lists all 4 parties.
    EXPECT_EQ(Categories(), (std::vector<std::pair<int32_t, int>>{{1, 3}, {2, 4}}));
    // The plain view lists them in order.
    const FrameMsgNotify mode{Parties(), ATN_MAIN_CHILD_PARTIES, 9, 1, 0};
    Send(window, FRAME_MSG_CHILD_NOTIFY, &mode);
    EXPECT_EQ(PrefGetValue(ATN_PREF_VIEW_MODE), 1u);
    // The mode changes order and banding, not the number of rows, so the counts equal those of the
    // paired view.
    EXPECT_EQ(Categories(), (std::vector<std::pair<int32_t, int>>{{1, 3}, {2, 4}}));
}

TEST_F(AtnMainTest, HostileTournamentsAreLoggedNotFatal) {
    Tournament odd{4};
    odd.type = 2;
    odd.period = 6;
    odd.ticketType = 40;
    ASSERT_TRUE(peer->Schedule({odd, Tournament{0xFFFFFFFF}}));
    EXPECT_TRUE(peer->Logged("tournament 4294967295 out of range"));
    window = Make(AtnMainProc, 0, {0, 0, 500, 600});
    EXPECT_TRUE(peer->Logged("unknown type 2"));
    // Odd field values are logged but do not keep the tournament from being shown.
    Show(4);
    EXPECT_TRUE(FrameIsShown(Parties()));
    // A tournament the client does not hold closes a view opened directly.
    Show(0xFFFFFFFF);
    // Logged by the party list's refresh, which stops when the tournament cannot be read.
    EXPECT_TRUE(peer->Logged("tournament 4294967295 is gone"));
}

}  // namespace
