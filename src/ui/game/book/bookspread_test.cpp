/*
 * Exercises both spread halves through a whole book: each test opens a book with a chosen mask of
 * present pages, turns to a spread, lets it settle with a tick, and then inspects the halves'
 * children. The checks cover which children are visible, whether the action button is enabled,
 * where children lie relative to each other, how many corner quads are drawn, and which notices
 * leave the book after a press. The mission context is shared state, so the test that alters the
 * map sets it back.
 */
#include "ui/game/book/bookspread.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/book/testsupport/bktestflip.h"

namespace {

class BookSpreadTest : public BkTestFlip {
protected:
    // The book opened at `spread`, settled.
    FrameId OpenAt(uint32_t book, uint32_t mask, uint32_t spread) {
        // The first tick lets the new book settle before the page turn, the second lets the turn
        // take effect. Sounds gathered on the way are dropped so that a test starts with none
        // pending.
        const FrameId frame = MakeBook(book, mask);
        Tick(0);
        EXPECT_TRUE(BkBookGoToPage(BkBookGet(frame), spread, true));
        Tick(0);
        TakeSounds();
        return frame;
    }
    // Walks from the book's front page to its sheet, then to the holder on the given side, whose
    // child 0 is the half. Yields 0 as soon as a step finds nothing.
    static FrameId Half(FrameId book, int32_t code) {
        const BkBook *b = BkBookGet(book);
        const FrameId sheet = SheetOf(book, int32_t(b->m_pageFront));
        const FrameId holder = sheet ? FrameGetChild(sheet, code) : 0;
        return holder ? FrameGetChild(holder, 0) : 0;
    }
    // A child that does not exist reads the same as a hidden one.
    static bool Shown(FrameId half, int32_t code) {
        const FrameId child = FrameGetChild(half, code);
        return child && FrameIsShown(child);
    }
};

TEST_F(BookSpreadTest, LeftPageButtonsFollowThePageAndBookFlags) {
    // Bit 0 of the mask stands for page 1: 0xF has pages 1 to 4 present, while 0xE lacks page 1,
    // which is why the second case shows neither picture nor remove button.
    const struct {
        uint32_t book, mask, spread;
        bool remove, action, picture;
    } cases[] = {
        {BOOK_ITEMS, 0xF, 1, true, false, true},    // removable page, book without the action
        {BOOK_ITEMS, 0xE, 1, false, false, false},  // missing: neither picture nor remove
        {BOOK_COVER, 0x3F, 2, false, true, true},   // pages that stay; the action book
    };
    for (const auto &c : cases) {
        const FrameId book = OpenAt(c.book, c.mask, c.spread);
        const FrameId left = Half(book, BK_SHEET_LEFT);
        ASSERT_TRUE(left) << c.book;
        EXPECT_EQ(Shown(left, BK_LEFT_REMOVE), c.remove) << c.book << "/" << c.mask;
        EXPECT_EQ(Shown(left, BK_LEFT_ACTION), c.action) << c.book << "/" << c.mask;
        EXPECT_EQ(Shown(left, BK_LEFT_PICTURE), c.picture) << c.book << "/" << c.mask;
        // The background must agree with the picture's visibility, which checks the variant
        // message as well as the child.
        EXPECT_EQ(BkPageBaseGetArt(left), int32_t(c.picture ? BK_ART_LEFT_PICTURE : BK_ART_LEFT_PLAIN));
        // Mirrored corner at the bottom-left.
        EXPECT_EQ(Quads(left, 1).size(), 1u);
        FrameDestroy(book);
    }
}

TEST_F(BookSpreadTest, TheBookActionIsEnabledOnlyInOutposts) {
    MissionCliContextGet()->map = 0;
    FrameId book = OpenAt(BOOK_COVER, 0x3F, 1);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Half(book, BK_SHEET_LEFT), BK_LEFT_ACTION)));
    // Discards earlier notices, so the comparison below sees just the two presses.
    TakeNotices();
    Press(FrameGetChild(Half(book, BK_SHEET_LEFT), BK_LEFT_ACTION));
    Press(FrameGetChild(Half(book, BK_SHEET_LEFT), BK_LEFT_REMOVE));
    // The action notice carries 0, whereas the remove notice leaves the book with page 1, although
    // the left half itself sends no page.
    EXPECT_EQ(TakeNotices(), (Notices{{BK_NOTIFY_ACTION, 0}, {BK_NOTIFY_REMOVE, 1}}));
    FrameDestroy(book);
    // The enabled state is worked out when a page is set, so a new book is opened after the map
    // changes.
    MissionCliContextGet()->map = 1;
    book = OpenAt(BOOK_COVER, 0x3F, 1);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Half(book, BK_SHEET_LEFT), BK_LEFT_ACTION)));
    MissionCliContextGet()->map = 0;
}

TEST_F(BookSpreadTest, AMissingPageOffersItsItemOnlyWhenCarried) {
    Inventory();
    CarryPage(600, 27, 0);  // page 2's item
    const struct {
        uint32_t spread;
        bool add, missing, bar;
    } cases[] = {
        {1, false, false, true},  // present
        {2, true, true, false},   // missing, carried
        {3, false, true, false},  // missing, not carried
    };
    // Mask 0x1 makes page 1 the only one present. The same book serves all three cases, so the
    // children must also switch correctly from one page to the next.
    const FrameId book = MakeBook(BOOK_ITEMS, 0x1);
    for (const auto &c : cases) {
        ASSERT_TRUE(BkBookGoToPage(BkBookGet(book), c.spread, true));
        Tick(0);
        const FrameId right = Half(book, BK_SHEET_RIGHT);
        ASSERT_TRUE(right) << c.spread;
        EXPECT_EQ(Shown(right, BK_RIGHT_ADD), c.add) << c.spread;
        EXPECT_EQ(Shown(right, BK_RIGHT_ADD_LABEL), c.add) << c.spread;
        EXPECT_EQ(Shown(right, BK_RIGHT_MISSING_PICTURE), c.missing) << c.spread;
        EXPECT_EQ(Shown(right, BK_RIGHT_MISSING_LABEL), c.missing) << c.spread;
        EXPECT_EQ(Shown(right, BK_RIGHT_BAR), c.bar) << c.spread;
        if (c.add) {
            // Button and label side by side, 10 apart, centred in the half.
            const FrameRect b = FrameGetFrameRect(FrameGetChild(right, BK_RIGHT_ADD));
            const FrameRect l = FrameGetFrameRect(FrameGetChild(right, BK_RIGHT_ADD_LABEL));
            EXPECT_NEAR(l.x0 - b.x1, 10, 0.5f);
            const FrameRect client = FrameGetClientRect(right);
            // The space left of the button should equal the space right of the label, within one
            // unit.
            EXPECT_NEAR((b.x0 - client.x0) - (client.x1 - l.x1), 0, 1);
            TakeNotices();
            Press(FrameGetChild(right, BK_RIGHT_ADD));
            EXPECT_EQ(TakeNotices(), (Notices{{BK_NOTIFY_INSERT, 2}}));
        }
    }
}

TEST_F(BookSpreadTest, RightPageShowsTitleBodyAndNumberAndTheLastHasNoCorner) {
    // The page index passed below counts from 0, so 2 is page 3.
    const char16_t *texts[4] = {TextEncodeId(9601), TextEncodeId(9602), TextEncodeId(9603), nullptr};
    ASSERT_TRUE(ItemCliOnBookPage(BOOK_ITEMS, 2, texts));  // page 3
    const FrameId book = OpenAt(BOOK_ITEMS, 0xF, 3);
    const FrameId right = Half(book, BK_SHEET_RIGHT);
    EXPECT_TRUE(Shown(right, BK_RIGHT_TITLE));
    EXPECT_TRUE(Shown(right, BK_RIGHT_BODY));
    EXPECT_TRUE(Shown(right, BK_RIGHT_NUMBER));
    EXPECT_FALSE(Shown(right, BK_RIGHT_MISSING_PICTURE));
    EXPECT_EQ(Quads(right, 1).size(), 1u);
    // The body lies between the bar and the number.
    const FrameRect body = FrameGetFrameRect(FrameGetChild(right, BK_RIGHT_BODY));
    const FrameRect bar = FrameGetFrameRect(FrameGetChild(right, BK_RIGHT_BAR));
    const FrameRect number = FrameGetFrameRect(FrameGetChild(right, BK_RIGHT_NUMBER));
    // Y grows upwards: y1 is a frame's top edge and y0 its bottom. The body's top must not pass
    // the bar's bottom, nor its bottom the number's top.
    EXPECT_LE(body.y1, bar.y0);
    EXPECT_GE(body.y0, number.y1);
    // Page 4 without texts: no title or body; it is the last page.
    ASSERT_TRUE(BkBookGoToPage(BkBookGet(book), 4, true));
    Tick(0);
    const FrameId last = Half(book, BK_SHEET_RIGHT);
    EXPECT_FALSE(Shown(last, BK_RIGHT_TITLE));
    EXPECT_FALSE(Shown(last, BK_RIGHT_BODY));
    EXPECT_TRUE(Quads(last, 1).empty());
}

}  // namespace
