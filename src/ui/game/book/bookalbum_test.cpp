/*
 * Drives the album through the reader fixture: grid layout, dragging pages out, dropping page
 * items in and closing. Layout is checked on frame rectangles, while drags go through the real
 * mouse handlers and are judged by the messages sent to the server. Drops are sent straight to the
 * album as frame messages.
 */
#include "ui/game/book/bookalbum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/book/testsupport/bktestreader.h"
#include "ui/game/inventory/invbag.h"

namespace {

class BookAlbumTest : public BkTestReader {
protected:
    // Cancels a drag left over from a failed test while the frames it refers to still exist.
    void TearDown() override {
        FrameDragCancel();
        BkTestReader::TearDown();
    }
    // The reader placed on the screen, the album filling it.
    void Place() {
        ASSERT_NE(Reader(), 0u) << testing::PrintToString(Log());
        FrameSetRect(Reader(), {40, 300}, {256, 256});
        Update();
    }
    // Follows the child codes down from the album: 1 is the grid, 0 the list inside it.
    FrameId List() const { return FrameGetChild(FrameGetChild(Layout(), 1), 0); }
    static FramePoint Centre(FrameId frame) {
        const FrameRect r = FrameGetFrameRect(frame);
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    // A mouse event at a point of the root, as the event layer gives it.
    static void Event(uint32_t eventId, FramePoint at, uint32_t held) {
        // Mouse events carry positions as fractions of the root size, so the point is divided by
        // it.
        const FrameSize root = FrameGetRootSize();
        const FrameMouseEvent e{0, 0, at.x / root.w, at.y / root.h, held, 0};
        uint32_t stop = 0;
        EventInfo info{EVENT_FLAG_LIVE, eventId, sizeof(e), &stop, nullptr};
        FrameMouseHandler(eventId)(&info, &e);
    }
    // Presses on `from`, moves `far` units away, then on to `to` and lets go.
    static void DragTo(FramePoint from, float far, FramePoint to) {
        // The first move puts the pointer over the frame before the press, and the last one takes
        // it away, so that the next drag starts clean.
        Event(EVENT_MOUSE_MOVE, from, 0);
        Event(EVENT_BUTTON_DOWN, from, 1);
        Event(EVENT_MOUSE_MOVE, {from.x + far, from.y}, 1);
        Event(EVENT_MOUSE_MOVE, to, 1);
        Event(EVENT_BUTTON_UP, to, 0);
        Event(EVENT_MOUSE_MOVE, {1000, 10}, 0);
    }
};

TEST_F(BookAlbumTest, SevenPagesMakeRowsOfThreeThreeAndOne) {
    Book(BOOK, 4, 0b1, 0);
    Open(BOOK);
    Place();
    ASSERT_NE(List(), 0u);
    const FrameSize size = FrameGetPreferredSize(List(), 1000, 1000);
    EXPECT_FLOAT_EQ(size.w, 3 * BK_ALBUM_SLOT_SIZE);
    EXPECT_FLOAT_EQ(size.h, 3 * BK_ALBUM_SLOT_SIZE);
    std::vector<FrameRect> r;
    for (uint32_t page = 1; page <= 7; ++page)
        r.push_back(FrameGetFrameRect(AlbumSlot(page)));
    EXPECT_EQ(AlbumSlot(8), 0u);
    // y grows upward, so lower rows have smaller y0 and the difference is taken from the top row.
    const float top = r[0].y0;
    const FramePoint expect[7] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}};
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_FLOAT_EQ(r[i].x0 - r[0].x0, expect[i].x * BK_ALBUM_SLOT_SIZE);
        EXPECT_FLOAT_EQ(top - r[i].y0, expect[i].y * BK_ALBUM_SLOT_SIZE);  // rows from the top down
        EXPECT_FLOAT_EQ(r[i].x1 - r[i].x0, BK_ALBUM_SLOT_SIZE);
        EXPECT_FLOAT_EQ(r[i].y1 - r[i].y0, BK_ALBUM_SLOT_SIZE);
    }
}

// Book 4's pages may be taken out (flag bit 2), book 2's may not.
TEST_F(BookAlbumTest, OnlyPresentRemovablePagesAreDraggedIntoABagSlot) {
    // Bit page - 1 of the mask marks a page as present, so 0b10 means page 2 alone.
    struct Case {
        uint32_t book, mask, page;
        float far;
        bool taken;
    };
    // A distance of 3 gives 3 * 3 = 9, exactly the drag threshold, so the taken case also checks
    // that the limit itself counts.
    const Case cases[] = {
        {4, 0b10, 2, 3, true},    // present, removable, moved 3 units
        {4, 0b10, 1, 3, false},   // missing
        {2, 0b1, 1, 3, false},    // present but fixed in the book
    };
    const FrameId bag = Make(InvBagProc, INV_BAG_STYLE_NO_FRAME, {600, 100, 811, 400}, 0, 3);
    uint32_t item = BOOK;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "book " << c.book << " page " << c.page << " far " << c.far);
        // Each case gets its own item id, so a message can be traced to its book.
        Book(++item, c.book, c.mask, 0);
        Open(item);
        Place();
        const FrameId target = FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 5);
        ASSERT_NE(target, 0u);
        // Empties the record of sent messages, so that what follows comes from the drag alone.
        Sent();
        DragTo(Centre(AlbumSlot(c.page)), c.far, Centre(target));
        // Page 2 is sent as index 1, with bag slot 5 as the target.
        const std::vector<Words> sent = Sent();
        if (c.taken)
            EXPECT_EQ(sent, (std::vector<Words>{{110, item, c.page - 1, PACK_BAG, 5}}));
        else
            EXPECT_TRUE(sent.empty());
        // Cleans up for the next case: no drag in progress and the book's item removed.
        FrameDragCancel();
        ServerItem(336, {INV, item});
    }
    FrameDestroy(bag);
}

TEST_F(BookAlbumTest, APageItemDroppedOnTheAlbumIsInsertedWhenMissing) {
    Book(BOOK, 4, 0b1, 0);
    Page(PAGE_ITEM, PAGE_KEY, 1);  // page 2
    Page(PAGE_ITEM + 1, 5585, 2);  // page 1, present
    Carry(THING, 0, 1, 1, 3);      // no page of this book
    Open(BOOK);
    Place();
    Sent();
    const auto over = [&](uint32_t item) {
        // Starts at -1 so that an answer that was never written differs from a refusal, which is
        // 0.
        int32_t accept = -1;
        FrameMsgDrag drag{};
        drag.kind = 5;
        drag.data = reinterpret_cast<const void *>(uintptr_t(item));
        drag.acceptOut = &accept;
        Send(Layout(), FRAME_MSG_DRAG_OVER, &drag);
        return accept;
    };
    EXPECT_EQ(over(PAGE_ITEM), 3);
    EXPECT_EQ(over(PAGE_ITEM + 1), 0);
    EXPECT_EQ(over(THING), 0);
    // Page 2 was announced with index 1, and that index is what the insert message carries last.
    FrameMsgDrag drop{};
    drop.kind = 5;
    drop.data = reinterpret_cast<const void *>(uintptr_t(PAGE_ITEM));
    Send(Layout(), FRAME_MSG_DROP, &drop);
    EXPECT_EQ(Sent(), (std::vector<Words>{{109, BOOK, PAGE_ITEM, 1}}));
}

TEST_F(BookAlbumTest, TheAlbumsCloseButtonClosesTheWholeReader) {
    Book(BOOK, 2, 0b1, 0);
    Open(BOOK);
    ASSERT_NE(Layout(), 0u);
    // Closes the album frame, not the reader, so the request has to travel up through the close
    // notice.
    FrameClose(Layout());
    EXPECT_EQ(Reader(), 0u);
}

}  // namespace
