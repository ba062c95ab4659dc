#include "ui/game/book/booktoc.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextbtn.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/testsupport/bktestflip.h"

namespace {

class BookTocTest : public BkTestFlip {
protected:
    // The contents half of the open book's back sheet.
    static FrameId Half(FrameId book, int32_t code) {
        const FrameId holder = FrameGetChild(SheetOf(book, 0), code);
        return holder ? FrameGetChild(holder, 0) : 0;
    }
    // The pages a contents half lists, in order.
    static std::vector<int32_t> Listed(FrameId half) {
        std::vector<int32_t> pages;
        const FrameId list = BkTocPageGetList(half);
        FrameId item = 0;
        int32_t code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            pages.push_back(code);
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return pages;
    }
    static std::vector<int32_t> Range(int32_t first, int32_t last) {
        std::vector<int32_t> r;
        for (int32_t p = first; p <= last; ++p)
            r.push_back(p);
        return r;
    }
    static FrameId Entry(FrameId half, int32_t page) {
        return CtlFrameListGetItemFrameId(BkTocPageGetList(half), page);
    }
    static bool Shown(FrameId frame) { return frame && FrameIsShown(frame); }
};

TEST_F(BookTocTest, EighteenPagesListOneToNineLeftAndTenToEighteenRight) {
    const FrameId book = MakeBook(BOOK_18);
    const FrameId left = Half(book, BK_SHEET_TOC_LEFT), right = Half(book, BK_SHEET_TOC_RIGHT);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(Listed(left), Range(1, 9));
    EXPECT_EQ(Listed(right), Range(10, 18));
    for (FrameId half : {left, right}) {
        EXPECT_TRUE(Shown(FrameGetChild(half, BK_TOC_LIST)));
        EXPECT_FALSE(Shown(FrameGetChild(half, BK_TOC_COVER)));
        EXPECT_FALSE(Shown(FrameGetChild(half, BK_TOC_DESCRIPTION)));
    }
    // Laid out: heading, bar, then the list from the top.
    const FrameRect heading = FrameGetFrameRect(FrameGetChild(left, BK_TOC_HEADING));
    const FrameRect list = FrameGetFrameRect(FrameGetChild(left, BK_TOC_LIST));
    EXPECT_LE(list.y1, heading.y0);
    EXPECT_GT(list.y1 - list.y0, 100);
    // The right contents half carries the corner ornament, the left does not.
    EXPECT_EQ(Quads(right, 1).size(), 1u);
    EXPECT_TRUE(Quads(left, 1).empty());
}

TEST_F(BookTocTest, AShortBookShowsItsCoverAndDescriptionOnTheEmptyHalf) {
    const FrameId book = MakeBook(BOOK_COVER);
    const FrameId left = Half(book, BK_SHEET_TOC_LEFT), right = Half(book, BK_SHEET_TOC_RIGHT);
    EXPECT_EQ(Listed(left), Range(1, 6));
    EXPECT_TRUE(Listed(right).empty());
    EXPECT_FALSE(Shown(FrameGetChild(right, BK_TOC_LIST)));
    EXPECT_TRUE(Shown(FrameGetChild(right, BK_TOC_COVER)));
    EXPECT_TRUE(Shown(FrameGetChild(right, BK_TOC_DESCRIPTION)));
    EXPECT_FALSE(Shown(FrameGetChild(left, BK_TOC_COVER)));
    // A book without cover or description leaves its empty half bare.
    const FrameId bare = MakeBook(BOOK_ITEMS);
    const FrameId empty = Half(bare, BK_SHEET_TOC_RIGHT);
    EXPECT_FALSE(Shown(FrameGetChild(empty, BK_TOC_COVER)));
    EXPECT_FALSE(Shown(FrameGetChild(empty, BK_TOC_DESCRIPTION)));
    EXPECT_FALSE(Shown(FrameGetChild(empty, BK_TOC_LIST)));
}

TEST_F(BookTocTest, AddButtonsShowWhetherAPageIsInTheBookOrCarried) {
    Inventory();
    CarryPage(600, 27, 0);  // the item of page 2
    const FrameId book = MakeBook(BOOK_ITEMS, 0x1);  // page 1 present
    const FrameId left = Half(book, BK_SHEET_TOC_LEFT);
    const struct {
        int32_t page;
        int32_t image;  // row * 3 + state; -1 draws nothing
        bool enabled;
    } cases[] = {
        {1, 3 * 3 + 0, false},  // present: row 3, fixed state 0
        {2, 4 * 3 + 0, true},   // missing and carried: row 4, follows the mouse
        {3, -1, false},         // missing, not carried: row 5 has no image
    };
    for (const auto &c : cases) {
        const FrameId add = FrameGetChild(Entry(left, c.page), BK_TOC_ENTRY_ADD);
        ASSERT_TRUE(add) << c.page;
        EXPECT_EQ(BkSmallButtonGetImage(add), c.image) << c.page;
        EXPECT_EQ(bool(FrameIsEnabled(add)), c.enabled) << c.page;
        // Every entry of the page-flip book numbers its page.
        EXPECT_TRUE(Shown(FrameGetChild(Entry(left, c.page), BK_TOC_ENTRY_NUMBER))) << c.page;
    }
    // Pressing the add button asks the reader to insert that page; a title
    // click turns the book to its page.
    TakeNotices();
    Press(FrameGetChild(Entry(left, 2), BK_TOC_ENTRY_ADD));
    EXPECT_EQ(TakeNotices(), (Notices{{BK_NOTIFY_INSERT, 2}}));
    FrameNotifyParent(FrameGetChild(Entry(left, 3), BK_TOC_ENTRY_TITLE), CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(BkBookGet(book)->m_pageTarget, 3u);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{BK_SOUND_MANY});
}

TEST_F(BookTocTest, CipherBookEntriesShowNoLeaderOrNumber) {
    BookItem(BOOK_ITEM, 12, 0);
    BkTestOpenBook(12, 0, BOOK_ITEM);
    Inventory();
    CarryPage(600, 27976, 0);
    const FrameId entry = Make(BkTocEntryProc, 0, {0, 0, 240, 30});
    const int32_t page = 1;
    Send(entry, BK_TOC_ENTRY_MSG_PAGE, &page);
    Update();
    EXPECT_FALSE(Shown(FrameGetChild(entry, BK_TOC_ENTRY_NUMBER)));
    EXPECT_FALSE(Shown(FrameGetChild(entry, BK_TOC_ENTRY_LEADER)));
    // The carried page's button uses the cipher book's add row.
    EXPECT_EQ(BkSmallButtonGetImage(FrameGetChild(entry, BK_TOC_ENTRY_ADD)), 2 * 3);
}

}  // namespace
