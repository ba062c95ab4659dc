/*
 * Checks page turning at two levels. BookTurnTest drives a bare BkBook through press, drag,
 * release, go-to and step calls, with no frame involved, and compares positions, spreads and
 * sounds. BookFlipTest sends messages to a real book frame and looks at its sheets, its
 * notifications and the state BkBookGet returns. Both read sounds from a recorder that is emptied
 * as it is read, so each check covers what was played since the previous one.
 */
#include "ui/game/book/bookflip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbtn.h"
#include "ui/game/book/booksheet.h"
#include "ui/game/book/testsupport/bktestflip.h"

namespace {

// The turn state alone, with its sounds recorded.
class BookTurnTest : public testing::Test {
protected:
    // The recorded list is shared between tests, so it is emptied first; otherwise sounds left by
    // an earlier test would count here.
    void SetUp() override {
        BkTestSounds().clear();
        BkBookSetSoundProc(BkTestRecordSound);
    }
    // The sound procedure is global to the book code, so the default has to be put back for
    // whatever runs next.
    void TearDown() override { BkBookSetSoundProc(nullptr); }
    // An idle book of `count` spreads open at `spread`.
    static BkBook Open(uint32_t count, uint32_t spread) {
        // Position and target keep their default of 0, so with equal spreads the book counts as
        // idle.
        BkBook b;
        b.m_pageCount = count;
        b.m_pageFront = b.m_pageTarget = spread;
        b.smoothingTime = 0.1f;
        b.side = BK_SIDE_NONE;
        return b;
    }
    // Steps until idle; the spreads that became open, in order.
    static std::vector<uint32_t> Run(BkBook *b, int limit = 10000) {
        std::vector<uint32_t> fronts;
        // Idle means both that the page has settled and that no spread is pending. The limit ends
        // the loop if a turn never settles, so a failure shows up as a wrong list and not as a
        // hang.
        for (int i = 0; i < limit && (b->position != b->target || b->m_pageFront != b->m_pageTarget); ++i) {
            const uint32_t before = b->m_pageFront;
            BkBookFlipStep(b, 1.0f / 60);
            if (b->m_pageFront != before)
                fronts.push_back(b->m_pageFront);
        }
        return fronts;
    }
    static std::vector<uint32_t> TakeSounds() {
        // Copied before the shared list is cleared.
        std::vector<uint32_t> s = BkTestSounds();
        BkTestSounds().clear();
        return s;
    }
};

// Pairs sit on either side of the edges: 63.9 is still in the corner while 64 is already the left
// page, and 256 belongs to the right page. x 512 and y 450 lie outside, since upper bounds are
// exclusive.
TEST_F(BookTurnTest, HitRegionsPreferCornersAndExcludeRightAndTopEdges) {
    const struct {
        FramePoint p;
        uint32_t region;
    } cases[] = {
        {{0, 0}, 0},       {{63.9f, 63.9f}, 0}, {{64, 10}, 4},    {{500, 10}, 1},    {{10, 400}, 2},
        {{511, 449}, 3},   {{255.9f, 200}, 4},  {{256, 200}, 5},  {{512, 200}, 6},   {{100, 450}, 6},
        {{-1, 10}, 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BkBookHitTest(c.p), c.region) << c.p.x << "," << c.p.y;
}

// Both limits are strict: exactly 332.8 or 179.2 gives the page up, and a hundredth further
// completes the turn. The presses are on the half pages, not in corners, so the same-corner rule
// can't interfere.
TEST_F(BookTurnTest, ReleaseThresholdsDecideWhetherADragTurns) {
    const struct {
        FramePoint press;
        float releaseX;
        bool completes;
    } cases[] = {
        {{400, 200}, 332.8f, false}, {{400, 200}, 332.79f, true},  // right page, forward
        {{100, 200}, 179.2f, false}, {{100, 200}, 179.21f, true},  // left page, backward
        {{400, 200}, 500, false},    {{100, 200}, 10, false},
    };
    for (const auto &c : cases) {
        // Spread 2 of 5 has a neighbour on both sides, so either direction may turn.
        BkBook b = Open(5, 2);
        BkBookPress(&b, c.press, 1000);
        ASSERT_NE(b.grab, PAGE_ELEMENTS);
        const bool forward = c.press.x >= 256;
        EXPECT_EQ(b.side, forward ? BK_SIDE_FORWARD : BK_SIDE_BACKWARD);
        EXPECT_EQ(b.flippingPage, forward ? 3 : 1);
        EXPECT_FLOAT_EQ(b.position, forward ? 512 : 0);
        BkBookDrag(&b, {c.releaseX, 200});
        // 200 ms after the press, well below the 1000 ms limit, so a completed turn gets the quick
        // sound; a page given up gets the slow one in any case.
        BkBookRelease(&b, {c.releaseX, 200}, 1200);
        EXPECT_EQ(b.grab, PAGE_ELEMENTS);
        const uint32_t to = c.completes ? (forward ? 3 : 1) : 2;
        EXPECT_EQ(b.m_pageTarget, to) << c.press.x << " -> " << c.releaseX;
        // The page ends at 0 when a forward turn completes or a backward one is given up, and at
        // 512 in the other two cases.
        const float rest = forward == c.completes ? 0 : 512;
        EXPECT_FLOAT_EQ(b.target, rest) << c.press.x << " -> " << c.releaseX;
        EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{c.completes ? BK_SOUND_TURN : BK_SOUND_SLOW});
        // A page that is given up still travels back, but no new spread opens, so the list stays
        // empty.
        EXPECT_EQ(Run(&b), c.completes ? std::vector<uint32_t>{to} : std::vector<uint32_t>{});
    }
}

TEST_F(BookTurnTest, CornerClicksTurnAndSlowTurnsSoundDifferently) {
    // Press and release in the same corner turns without a drag.
    BkBook b = Open(5, 2);
    BkBookPress(&b, {500, 20}, 0);
    // x 505 is right of the 332.8 limit, so only the same-corner rule can complete this turn. 999
    // ms is the last value that counts as quick.
    BkBookRelease(&b, {505, 30}, 999);
    EXPECT_EQ(b.m_pageTarget, 3u);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_TURN});
    // The turn has to settle first, because a press is ignored while the target differs from the
    // open spread.
    Run(&b);
    // Top-left corner, released a second later: turns back, slowly.
    BkBookPress(&b, {10, 440}, 5000);
    // Exactly 1000 ms no longer counts as quick, so the page turns with the slow sound.
    BkBookRelease(&b, {20, 440}, 6000);
    EXPECT_EQ(b.m_pageTarget, 2u);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_SLOW});
    Run(&b);
    // The millisecond clock wrapping between press and release still counts as quick.
    BkBookPress(&b, {500, 20}, 0xFFFFFF00u);
    // The unsigned difference is 0x110, or 272 ms.
    BkBookRelease(&b, {500, 20}, 0x10);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_TURN});
}

// Each refused press must leave grab at PAGE_ELEMENTS, the value for no grab.
TEST_F(BookTurnTest, PressesPastTheEndsOrDuringAChainAreIgnored) {
    BkBook last = Open(5, 4);
    BkBookPress(&last, {400, 200}, 0);  // right page of the last spread
    EXPECT_EQ(last.grab, PAGE_ELEMENTS);
    BkBook toc = Open(5, 0);
    BkBookPress(&toc, {100, 200}, 0);  // left page of the contents
    EXPECT_EQ(toc.grab, PAGE_ELEMENTS);
    BkBookPress(&toc, {256, 450}, 0);  // outside every region
    EXPECT_EQ(toc.grab, PAGE_ELEMENTS);
    // Going from 0 to 2 leaves the target ahead of the open spread until both turns are done,
    // which is what blocks the next press. After Run the same press is accepted and reports region
    // 5, the right page.
    ASSERT_TRUE(BkBookGoToPage(&toc, 2, false));
    BkBookPress(&toc, {400, 200}, 0);
    EXPECT_EQ(toc.grab, PAGE_ELEMENTS);
    Run(&toc);
    BkBookPress(&toc, {400, 200}, 0);
    EXPECT_EQ(toc.grab, 5u);
    // Drops the two turn sounds of the chain, so that the final check hears the idle book alone.
    TakeSounds();
    // Without a grab, moves and releases do nothing.
    BkBook idle = Open(5, 1);
    BkBookDrag(&idle, {10, 10});
    BkBookRelease(&idle, {10, 10}, 0);
    EXPECT_FLOAT_EQ(idle.target, 0);
    EXPECT_EQ(idle.m_pageTarget, 1u);
    EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(BookTurnTest, DragTargetsFollowTheMouseClampedToTheBook) {
    BkBook b = Open(5, 1);
    BkBookPress(&b, {300, 200}, 0);
    EXPECT_FLOAT_EQ(b.target, 300);
    EXPECT_FLOAT_EQ(b.smoothingTime, 0.15f);
    for (float x : {-40.0f, 700.0f, 123.5f}) {
        BkBookDrag(&b, {x, 100});
        EXPECT_FLOAT_EQ(b.target, std::fmin(std::fmax(x, 0.0f), 512.0f));
    }
}

// Computes the expected motion independently beside the code. With omega 2 / 0.1 = 20, a first
// step of 1/60 s gives x = 1/3, decay of about 0.717 and a position of about 489.3.
TEST_F(BookTurnTest, FlipStepIsOneCriticallyDampedStepAndSnapsWithinOneUnit) {
    BkBook b = Open(5, 1);
    b.position = 512;
    b.target = 0;
    b.smoothingTime = 0.1f;
    float p = 512, v = 0;
    for (int i = 0; i < 40 && b.position != b.target; ++i) {
        // The step cycles through 1/60, 2/60 and 3/60 s, so code that assumed a fixed frame time
        // would drift from the expected values.
        const float seconds = (i % 3 + 1) / 60.0f;
        const float omega = 2 / 0.1f, x = omega * seconds;
        // A cubic approximation of exp(-x): the inverse of 1 + x + x²/2 + x³/6.
        const float decay = 1 / (x * (x * (x * 0.16666667f + 0.5f) + 1) + 1);
        const float change = p - 0, temp = (v + omega * change) * seconds;
        p = (change + temp) * decay;
        v = (v - omega * temp) * decay;
        // Mirrors the snap in BkBookFlipStep; without it the last comparison would be off by up to
        // one unit.
        if (std::fabs(p) < 1)
            p = 0;
        BkBookFlipStep(&b, seconds);
        EXPECT_NEAR(b.position, p, 1e-3f) << i;
    }
    EXPECT_FLOAT_EQ(b.position, 0);
}

// The skip opens 9 - 3 = 6 at once, so page 7 is already turning when the call returns. The single
// sound comes from that call, because a distance of 3 leaves the sound for each turn switched off.
TEST_F(BookTurnTest, SkippingNineSpreadsJumpsToSixAndAnimatesThreeTurnsWithOneSound) {
    BkBook b = Open(19, 0);
    ASSERT_TRUE(BkBookSkipToPage(&b, 9));
    EXPECT_EQ(b.m_pageFront, 6u);
    EXPECT_EQ(b.m_pageTarget, 9u);
    EXPECT_EQ(b.flippingPage, 7);
    EXPECT_FLOAT_EQ(b.position, 512);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_MANY});
    std::vector<int32_t> turning;
    for (int i = 0; i < 10000 && (b.position != b.target || b.m_pageFront != b.m_pageTarget); ++i) {
        BkBookFlipStep(&b, 1.0f / 60);
        // A page turns over many steps, so only changes are noted, and the -1 that marks the end
        // of the chain is left out.
        if (b.flippingPage >= 0 && (turning.empty() || turning.back() != b.flippingPage))
            turning.push_back(b.flippingPage);
    }
    EXPECT_EQ(turning, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(b.m_pageFront, 9u);
    EXPECT_EQ(b.flippingPage, -1);
    EXPECT_TRUE(TakeSounds().empty());
    // Backwards the same way: from 9 to 1 jumps to 4.
    ASSERT_TRUE(BkBookSkipToPage(&b, 1));
    EXPECT_EQ(b.m_pageFront, 4u);
    EXPECT_EQ(b.side, BK_SIDE_BACKWARD);
    // The jump lands on 1 + 3 = 4, which Run doesn't report because it was open before the first
    // step.
    EXPECT_EQ(Run(&b), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_MANY});
}

// A distance of 2 sounds once in the call and once more when the second turn starts.
TEST_F(BookTurnTest, ShortJumpsSoundEachTurnAndTheOpenSpreadStillSounds) {
    BkBook b = Open(19, 3);
    ASSERT_TRUE(BkBookSkipToPage(&b, 5));
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_TURN});
    EXPECT_EQ(Run(&b), (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_TURN});  // as the second turn begins
    // Three away is the several-pages sound with silent chained turns.
    ASSERT_TRUE(BkBookGoToPage(&b, 8, false));
    EXPECT_EQ(Run(&b), (std::vector<uint32_t>{6, 7, 8}));
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_MANY});
    // Going to the spread already open is a distance of 0: it falls in the short range and sounds,
    // but position and target stay as they are.
    ASSERT_TRUE(BkBookGoToPage(&b, 8, false));
    EXPECT_FLOAT_EQ(b.position, b.target);
    EXPECT_TRUE(Run(&b).empty());
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_TURN});
    // An immediate go-to neither moves nor sounds.
    ASSERT_TRUE(BkBookGoToPage(&b, 2, true));
    EXPECT_EQ(b.m_pageFront, 2u);
    EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(BookTurnTest, ATurnStartedWhileMovingContinuesFromWhereThePositionIs) {
    BkBook b = Open(19, 3);
    BkBookPress(&b, {400, 200}, 0);
    BkBookDrag(&b, {200, 200});
    // One step takes the page off its edge at 512 toward 200. Position and target now differ, so
    // the go-to keeps the position and only moves the target to 0.
    BkBookFlipStep(&b, 1.0f / 60);
    const float at = b.position;
    ASSERT_GT(at, 200);
    ASSERT_TRUE(BkBookGoToPage(&b, 4, false));
    EXPECT_FLOAT_EQ(b.position, at);
    EXPECT_FLOAT_EQ(b.target, 0);
}

// With 5 spreads the valid ones are 0 to 4, so 5 is the first to be refused. The check comes
// before any change, hence the open spread, the target and the sounds are all as before.
TEST_F(BookTurnTest, SpreadsOutsideTheBookAreRefused) {
    BkBook b = Open(5, 1);
    EXPECT_FALSE(BkBookGoToPage(&b, 5, false));
    EXPECT_FALSE(BkBookSkipToPage(&b, 40));
    EXPECT_EQ(b.m_pageFront, 1u);
    EXPECT_EQ(b.m_pageTarget, 1u);
    EXPECT_TRUE(TakeSounds().empty());
}

// ------------------------------------------------------------- the frame

class BookFlipTest : public BkTestFlip {};

TEST_F(BookFlipTest, OpeningShowsTheContentsAtOnceWithoutSound) {
    const FrameId book = MakeBook(BOOK_18);
    const BkBook *b = BkBookGet(book);
    ASSERT_TRUE(b);
    // 18 pages and the contents as spread 0.
    EXPECT_EQ(b->m_pageCount, 19u);
    EXPECT_EQ(b->m_pageFront, 0u);
    EXPECT_EQ(b->m_pageTarget, 0u);
    const FrameId back = SheetOf(book, 0);
    ASSERT_TRUE(back);
    EXPECT_TRUE(FrameGetChild(back, BK_SHEET_TOC_LEFT));
    EXPECT_TRUE(FrameGetChild(back, BK_SHEET_TOC_RIGHT));
    // Spread 0 uses the two contents halves in place of the ordinary page halves.
    EXPECT_FALSE(FrameGetChild(back, BK_SHEET_LEFT));
    Tick(1.0f / 60);
    EXPECT_EQ(Settle(book), 0);
    EXPECT_TRUE(TakeSounds().empty());
    // The back sheet shows both halves whole.
    const FrameRect l = FrameGetFrameRect(FrameGetChild(back, BK_SHEET_TOC_LEFT));
    const FrameRect r = FrameGetFrameRect(FrameGetChild(back, BK_SHEET_TOC_RIGHT));
    // Each half is 256 wide and the right one starts at 256, so together they fill the 512 of the
    // book.
    EXPECT_FLOAT_EQ(l.x1 - l.x0, 256);
    EXPECT_FLOAT_EQ(r.x0 - FrameGetFrameRect(back).x0, 256);
    EXPECT_EQ(FrameGetPreferredSize(book, 0, 0).w, 512);
}

// Follows one drag from message to sheet. The press at 450 grabs the right page, and the release
// at 300 is left of 332.8, so the turn from the contents to spread 1 completes.
TEST_F(BookFlipTest, DraggingThroughTheFrameTurnsAndTheSheetsSwapRoles) {
    const FrameId book = MakeBook(BOOK_18);
    Tick(0);
    Mouse(book, FRAME_MSG_MOUSE_DOWN, 0, {450, 200}, book);
    // The last argument is the button state; the frame drags only while bit 0 is set.
    Mouse(book, FRAME_MSG_MOUSE_MOVE, 0, {300, 200}, book, 1);
    // Only a tick hands page 1 to a sheet, so it has to come before the sheet is looked up.
    Tick(1.0f / 60);
    const BkBook *b = BkBookGet(book);
    EXPECT_EQ(b->flippingPage, 1);
    const FrameId front = SheetOf(book, 1);
    ASSERT_TRUE(front);
    EXPECT_TRUE(FrameGetChild(front, BK_SHEET_LEFT));
    TimeAdvanceContext(400);
    Mouse(book, FRAME_MSG_MOUSE_UP, 0, {300, 200}, book);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_TURN});
    Settle(book);
    EXPECT_EQ(b->m_pageFront, 1u);
    // Spread 1 now lies on the back sheet, both halves shown, although the
    // turn ended at position 0 with the forward side kept.
    const FrameId open = SheetOf(book, 1);
    // The sheet's child code is also its index in the sheet array.
    EXPECT_EQ(b->sheet[FrameGetChildCode(open)].isBack, 1u);
    EXPECT_EQ(b->side, BK_SIDE_FORWARD);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(open, BK_SHEET_LEFT)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(open, BK_SHEET_RIGHT)));
}

// Freezes the turn at five positions and checks the geometry. At 300, w is 106 and xB is 406: half
// A covers 300 to 406 and half B covers 406 to 512.
TEST_F(BookFlipTest, SheetsPlaceTheirHalvesAndStripsAtTheTurnPosition) {
    const FrameId book = MakeBook(BOOK_18);
    Tick(0);
    BkBook *b = BkBookGet(book);
    // Makes page 1 the turning page, which puts it on the front sheet at each held position.
    ASSERT_TRUE(BkBookGoToPage(b, 1, false));
    TakeSounds();
    // Hold the turn at chosen positions: the chain waits for the target.
    for (float p : {400.0f, 300.0f, 256.0f, 100.0f, 30.0f}) {
        // With position equal to target the step moves nothing, so Tick(0) just sends this
        // position to the sheets.
        b->position = b->target = p;
        b->velocity = 0;
        b->m_pageTarget = b->m_pageFront;  // no chaining while held
        Tick(0);
        const FrameId front = SheetOf(book, 1);
        ASSERT_TRUE(front);
        const FrameRect sheet = FrameGetFrameRect(front);
        const float w = (512 - p) / 2, xB = p + w;
        const FrameId a = FrameGetChild(front, BK_SHEET_LEFT), bh = FrameGetChild(front, BK_SHEET_RIGHT);
        EXPECT_EQ(bool(FrameIsShown(a)), w > 8) << p;
        if (w > 8) {
            const FrameRect ra = FrameGetFrameRect(a), rb = FrameGetFrameRect(bh);
            EXPECT_FLOAT_EQ(ra.x0 - sheet.x0, std::round(p) + 0.5f) << p;
            EXPECT_FLOAT_EQ(ra.x1 - ra.x0, std::round(w)) << p;
            EXPECT_FLOAT_EQ(rb.x0 - sheet.x0, std::round(xB)) << p;
            // Half B shows the right w units of its page.
            const FrameRect content = FrameGetFrameRect(FrameGetChild(bh, 0));
            // At 300 the content is shifted by -(256 - 106) = -150, which leaves its right 106
            // units in view.
            EXPECT_FLOAT_EQ(content.x0 - rb.x0, std::round(-(256 - w))) << p;
            // The shade strips are at most 128 wide: at position 100, w is 206 but strip A reaches
            // only 128 left of xB = 306 and starts near 178.5.
            const float s = std::fmin(w, 128);
            const FrameRect left = FrameGetFrameRect(FrameGetChild(front, BK_SHEET_SHADE_A));
            const FrameRect right = FrameGetFrameRect(FrameGetChild(front, BK_SHEET_SHADE_B));
            EXPECT_NEAR(left.x0 - sheet.x0, xB - s + 0.5f, 0.5f) << p;
            EXPECT_NEAR(right.x0 - sheet.x0, xB - 0.5f, 0.5f) << p;
            EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(front, BK_SHEET_SHADE_A)), BkShadeGetAlpha(p)) << p;
        }
        b->m_pageTarget = 1;
    }
}

TEST_F(BookFlipTest, ChildrenNotificationsBecomeTheReadersRequestsAndTurns) {
    const FrameId book = MakeBook(BOOK_ITEMS, 0xF);
    Tick(0);
    TakeNotices();
    Notify(book, BK_BOOK_CLOSE, CTLBTN_NOTIFY_CLICK);
    EXPECT_EQ(TakeNotices(), (Notices{{BK_NOTIFY_CLOSE, 0}}));
    const FrameId sheet = SheetOf(book, 0);
    // Three spreads away is still too near for a jump, which needs four, so all three turns run,
    // with the one sound for several pages.
    Notify(book, FrameGetChildCode(sheet), BK_SHEET_NOTIFY_GO_TO, 3);
    const BkBook *b = BkBookGet(book);
    EXPECT_EQ(b->m_pageTarget, 3u);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_MANY});
    Settle(book);
    EXPECT_EQ(b->m_pageFront, 3u);
    const FrameId open = SheetOf(book, 3);
    // No page is passed here: the 3 in the expected notice is read from the entry of the sheet
    // that sent it, while the two insert notices carry their own parameter.
    Notify(book, FrameGetChildCode(open), BK_SHEET_NOTIFY_REMOVE);
    Notify(book, FrameGetChildCode(open), BK_SHEET_NOTIFY_ADD, 2);
    Notify(book, FrameGetChildCode(open), BK_SHEET_NOTIFY_TOC_ADD, 4);
    Notify(book, FrameGetChildCode(open), BK_SHEET_NOTIFY_ACTION);
    EXPECT_EQ(TakeNotices(), (Notices{{BK_NOTIFY_REMOVE, 3}, {BK_NOTIFY_INSERT, 2}, {BK_NOTIFY_INSERT, 4},
                                      {BK_NOTIFY_ACTION, 0}}));
    // The contents button goes back to spread 0.
    Notify(book, BK_BOOK_CONTENTS, CTLBTN_NOTIFY_CLICK);
    Settle(book);
    EXPECT_EQ(b->m_pageFront, 0u);
    // A go-to outside the book is refused.
    Notify(book, FrameGetChildCode(SheetOf(book, 0)), BK_SHEET_NOTIFY_GO_TO, 30);
    // The refused request leaves the target at 0, where the contents button had put it.
    EXPECT_EQ(b->m_pageTarget, 0u);
}

// A refresh keeps the open spread as long as it is still inside the book; opening starts at the
// contents regardless.
TEST_F(BookFlipTest, RefreshKeepsTheSpreadAndOpenRestartsAtTheContents) {
    const FrameId book = MakeBook(BOOK_18);
    Tick(0);
    BkBook *b = BkBookGet(book);
    // An immediate go-to opens spread 2 without a turn or a sound, which the check for silence at
    // the end depends on.
    ASSERT_TRUE(BkBookGoToPage(b, 2, true));
    Tick(0);
    Send(book, BK_BOOK_MSG_REFRESH, nullptr);
    Send(book, BK_BOOK_MSG_REDRAW, nullptr);
    EXPECT_EQ(b->m_pageFront, 2u);
    // Another book of the same kind with fewer spreads: a refresh that would
    // leave the open spread outside goes back to the contents.
    ASSERT_TRUE(BkBookGoToPage(b, 17, true));
    BookItem(BOOK_ITEM + 1, BOOK_ITEMS, 0);
    BkTestOpenBook(BOOK_ITEMS, 0, BOOK_ITEM + 1);
    Send(book, BK_BOOK_MSG_REFRESH, nullptr);
    // The new count is 5, so spread 17 is out of range and the refresh acts like opening the book.
    EXPECT_EQ(b->m_pageCount, 5u);
    EXPECT_EQ(b->m_pageFront, 0u);
    Send(book, BK_BOOK_MSG_OPEN, nullptr);
    EXPECT_EQ(b->m_pageFront, 0u);
    EXPECT_TRUE(TakeSounds().empty());
}

}  // namespace
