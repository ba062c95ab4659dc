/*
 * Drives the cipher book through a real book reader, with frame messages standing in for the
 * player and item messages for the server. A dropped page item becomes pending, and picking a page
 * sends a request and folds the panel; the book then settles when its page mask agrees or the wait
 * runs out. The tests follow that path through the book's reported state, the visibility of its
 * children and the recorded requests. A server confirmation takes three steps in order: new item
 * detail, the item-changed broadcast, then a tick.
 */
#include "ui/game/book/bookcipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "item/cli/itcliapi.h"
#include "ui/game/book/bookflip.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

constexpr uint32_t BOOK_ITEM = 500, PAGE_ITEM = 501, OTHER_ITEM = 502;
constexpr uint32_t CIPHER_BOOK = 3, PAGE_KEY = 477;  // book 3: one page, item key 477
// The changed broadcast carries one word, the item id; the removed one carries four: inventory,
// item, bag and slot.
constexpr uint32_t MSG_ITEM_CHANGED = 0x10000104, MSG_BAG_REMOVED = 0x100000EF;

// Packs one item code word: the id from bit 20 up, the argument below it. Mod(647, 3) gives
// 0x28700003. An argument of 20 bits or more would run into the id.
uint32_t Mod(uint32_t id, uint32_t low) {
    return (id << 20) | low;
}

class BkCipherTest : public GmTestVendor {
protected:
    // The items must exist before the reader opens the book, and the book child is fetched only
    // after the open message, because the reader creates that child to suit the kind of book.
    void SetUp() override {
        GmTestVendor::SetUp();
        Inventory();
        BookItem(0);
        Carried(PAGE_ITEM, PAGE_KEY, 2);
        Carried(OTHER_ITEM, 9, 3);
        ServerItem(321, {INV, BOOK_ITEM, PACK_BAG, 1});
        reader = FrameCreate(parent, 0x20, BK_MAIN_CHILD_CODE, BkMainProc, 0, u"Book");
        FrameSetRect(reader, {0, 0}, {512, 490});
        const BkMainOpenMsg open{BOOK_ITEM, 0};
        FrameSendMsg(reader, BK_MAIN_MSG_OPEN, &open, nullptr);
        book = FrameGetChild(reader, BK_MAIN_CHILD_BOOK);
        Update();
    }
    // The book item with its page mask, as the server describes it.
    static void BookItem(uint32_t mask) {
        // Calling this again with another mask replaces the book's detail, which is how a test
        // plays the server's answer. Bit 0 of the mask stands for page 1.
        const uint32_t code[] = {Mod(647, CIPHER_BOOK), Mod(648, mask)};
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{BOOK_ITEM, 1000, 0, 0, 0, 0, 0, 0, 1}));
        ASSERT_TRUE(ItemCliOnDetail(BOOK_ITEM, 99, 1, TextEncodeId(9500), code, 2));
    }
    void Carried(uint32_t item, uint32_t key, uint32_t slot) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, 0, 0, 0, 0, 0, 0, 1}));
        ASSERT_TRUE(ItemCliOnDetail(item, key, 1, TextEncodeId(9000 + item % 1000), nullptr, 0));
        ServerItem(321, {INV, item, PACK_BAG, slot});
    }
    BkCipherState State() {
        BkCipherState s{};
        FrameSendMsg(book, BK_CIPHER_MSG_GET_STATE, nullptr, &s);
        return s;
    }
    // Returns the book's answer to a drag: 0 refuses, 3 accepts. Starting from -1 keeps a book
    // that never answers from passing as a refusal.
    int32_t DragOver(uint32_t item) {
        int32_t accept = -1;
        FrameMsgDrag drag{};
        drag.kind = 5;
        // The item id itself travels in the data pointer; it is a number and must not be
        // dereferenced.
        drag.data = reinterpret_cast<const void *>(uintptr_t(item));
        drag.acceptOut = &accept;
        Send(book, FRAME_MSG_DRAG_OVER, &drag);
        return accept;
    }
    void Drop(uint32_t item) {
        FrameMsgDrag drag{};
        drag.kind = 5;
        drag.data = reinterpret_cast<const void *>(uintptr_t(item));
        Send(book, FRAME_MSG_DROP, &drag);
    }
    // The list's child codes are the page numbers on offer, so walking the siblings gives the
    // candidates in list order.
    std::vector<int32_t> Candidates() {
        const FrameId panel = FrameGetChild(book, BK_CIPHER_CHILD_SLOT_PANEL);
        const FrameId list = CtlViewGetPage(FrameGetChild(panel, BK_CIPHER_PAGE_CHILD_LIST));
        std::vector<int32_t> codes;
        for (FrameId c = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, c))
            codes.push_back(FrameGetChildCode(c));
        return codes;
    }
    void Tick(float seconds) {
        const FrameMsgTick tick{seconds, seconds};
        Send(book, FRAME_MSG_TICK, &tick);
    }
    // Requests 109 (insert) and 110 (remove) sent, with their words.
    std::vector<Words> PageRequests() {
        // Reading Sent() also empties the record, so each call sees only the requests made since
        // the previous one.
        std::vector<Words> out;
        for (const Words &w : Sent())
            if (!w.empty() && (w[0] == 109 || w[0] == 110))
                out.push_back(w);
        return out;
    }
    bool Shown(int32_t child) { return FrameIsShown(FrameGetChild(book, child)) != 0; }

    FrameId reader = 0, book = 0;
};

TEST_F(BkCipherTest, OnlyAPageOfThisBookThatIsMissingIsTakenAndItListsItsPage) {
    ASSERT_TRUE(FrameHasClass(book, BkCipherBookProc));
    EXPECT_TRUE(Shown(BK_CIPHER_CHILD_SLOT_PANEL));
    EXPECT_FALSE(Shown(BK_CIPHER_CHILD_TEXT_PANEL));
    EXPECT_TRUE(Candidates().empty());  // no page item dropped yet
    EXPECT_EQ(DragOver(OTHER_ITEM), 0);  // not a page
    EXPECT_EQ(DragOver(BOOK_ITEM), 0);
    EXPECT_EQ(DragOver(PAGE_ITEM), 3);
    Drop(OTHER_ITEM);
    EXPECT_EQ(State().pendingItem, -1);
    Drop(PAGE_ITEM);
    EXPECT_EQ(State().pendingItem, int32_t(PAGE_ITEM));
    EXPECT_EQ(Candidates(), (std::vector<int32_t>{1}));
    EXPECT_EQ(DragOver(PAGE_ITEM), 0);  // already pending
    // The pending item leaving the bags clears it and the list.
    const uint32_t removed[4] = {INV, PAGE_ITEM, PACK_BAG, 2};
    FrameBroadcastMsg(MSG_BAG_REMOVED, removed, nullptr);
    EXPECT_EQ(State().pendingItem, -1);
    EXPECT_TRUE(Candidates().empty());
}

TEST_F(BkCipherTest, InsertingSendsTheRequestFoldsAndOpensOnTheTextPanelOnceTheMaskAgrees) {
    Drop(PAGE_ITEM);
    // Drops whatever was sent so far, so that the next read holds only what the pick causes.
    Sent();
    // Notify 6 from the slot panel picks a page, counted from 1. The request counts from 0, so
    // page 1 goes out as 0.
    const FrameMsgNotify pick{FrameGetChild(book, BK_CIPHER_CHILD_SLOT_PANEL), BK_CIPHER_CHILD_SLOT_PANEL, 6, 1, 0};
    Send(book, FRAME_MSG_CHILD_NOTIFY, &pick);
    EXPECT_EQ(PageRequests(), (std::vector<Words>{{109, BOOK_ITEM, PAGE_ITEM, 0}}));
    BkCipherState s = State();
    EXPECT_EQ(s.settled, 0u);
    // The picked page is shown at once, before the server has answered; only settled tells that
    // the mask agrees.
    EXPECT_EQ(s.shownPage, 1u);
    EXPECT_EQ(s.target, 0.0f);
    // Folding: the panel closes but the book waits for the server.
    for (int i = 0; i < 20; ++i)
        Tick(0.1f);
    // Twenty ticks make 2 s, short of the 5 s wait, so the book is still unsettled for lack of an
    // answer and not yet timed out.
    EXPECT_LT(State().open, 0.1f);
    EXPECT_EQ(State().settled, 0u);
    // The server confirms: the page mask has the page.
    BookItem(1);
    const uint32_t changed[1] = {BOOK_ITEM};
    FrameBroadcastMsg(MSG_ITEM_CHANGED, changed, nullptr);
    Tick(0.1f);
    s = State();
    EXPECT_EQ(s.settled, 1u);
    EXPECT_EQ(s.target, 1.0f);
    EXPECT_TRUE(Shown(BK_CIPHER_CHILD_TEXT_PANEL));
    EXPECT_FALSE(Shown(BK_CIPHER_CHILD_SLOT_PANEL));
    // While a page is inserted nothing is taken.
    EXPECT_EQ(DragOver(PAGE_ITEM), 0);
    // Taking it out asks for request 110 with the page.
    const FrameMsgNotify remove{FrameGetChild(book, BK_CIPHER_CHILD_TEXT_PANEL), BK_CIPHER_CHILD_TEXT_PANEL, 9, 0, 0};
    Send(book, FRAME_MSG_CHILD_NOTIFY, &remove);
    const std::vector<Words> requests = PageRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], 110u);
    EXPECT_EQ(requests[0][2], 0u);  // page 1, from 0
    EXPECT_EQ(State().shownPage, 0u);
}

// A change the server refuses would leave the book folded; after five
// seconds without agreement it takes the page mask and opens again.
TEST_F(BkCipherTest, ARefusedChangeOpensAgainFromTheMaskAfterFiveSeconds) {
    Drop(PAGE_ITEM);
    const FrameMsgNotify pick{FrameGetChild(book, BK_CIPHER_CHILD_SLOT_PANEL), BK_CIPHER_CHILD_SLOT_PANEL, 6, 1, 0};
    Send(book, FRAME_MSG_CHILD_NOTIFY, &pick);
    float folded = 0;
    // Ticks until the panel counts as folded, below 0.1. The 10 s limit ends the loop if the fold
    // stalls, and the assertion after it then fails.
    while (State().open >= 0.1f && folded < 10) {
        Tick(0.05f);
        folded += 0.05f;
    }
    ASSERT_LT(State().open, 0.1f);
    for (int i = 0; i < 98; ++i)  // 4.9 s folded
        Tick(0.05f);
    EXPECT_EQ(State().settled, 0u);
    // These two ticks bring the 4.9 s up to the 5 s of BK_CIPHER_CONFIRM_SECONDS.
    Tick(0.05f);
    Tick(0.05f);
    const BkCipherState s = State();
    EXPECT_EQ(s.settled, 1u);
    EXPECT_EQ(s.shownPage, 0u);  // the mask holds no page
    EXPECT_TRUE(Shown(BK_CIPHER_CHILD_SLOT_PANEL));
    // It opens again toward 1.
    for (int i = 0; i < 100; ++i)
        Tick(0.1f);
    EXPECT_GT(State().open, 0.9f);
}

}  // namespace

namespace {

// The panel, spine and close button placed for how far the panel is open,
// computed from the open amount the book reports (book 512 x 490).
TEST_F(BkCipherTest, TheFoldPlacesPanelSpineAndCloseButtonByTheOpenAmount) {
    Drop(PAGE_ITEM);
    const FrameMsgNotify pick{FrameGetChild(book, BK_CIPHER_CHILD_SLOT_PANEL), BK_CIPHER_CHILD_SLOT_PANEL, 6, 1, 0};
    const FrameRect origin = FrameGetFrameRect(book);
    const float W = origin.x1 - origin.x0, H = origin.y1 - origin.y0;
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        Update();
        const float open = State().open;
        // Opening has two stages: up to 0.75 the panel widens, and beyond that the spine pushes it
        // along. At 0.6, k is 0, u is 0.8 and the panel is 307.2 wide from 127.5. At 0.9, k is
        // 0.6, the spine is 76.8 and the full 384 wide panel starts at 204.3.
        const float k = std::max(0.0f, (open - 0.75f) * 4), spine = 0.25f * W * k;
        const float u = open > 0.75f ? 1 : open * 1.3333334f;
        const FrameId panel = FrameGetChild(book, Shown(BK_CIPHER_CHILD_TEXT_PANEL) ? BK_CIPHER_CHILD_TEXT_PANEL
                                                                                      : BK_CIPHER_CHILD_SLOT_PANEL);
        const FrameRect p = FrameGetFrameRect(panel);
        EXPECT_NEAR(p.x0 - origin.x0, 0.25f * W + spine - 0.5f, 0.01f);
        EXPECT_NEAR(p.x1 - p.x0, u * 0.75f * W, 0.01f);
        EXPECT_NEAR(p.y1 - p.y0, H - 40, 0.01f);
        // k reaches 0.1 at an open amount of 0.775, so the spine is hidden before the panel starts
        // to narrow.
        EXPECT_EQ(Shown(BK_CIPHER_CHILD_SPINE), k >= 0.1f);
        const FrameRect close = FrameGetFrameRect(FrameGetChild(book, BK_CIPHER_CHILD_CLOSE));
        // The close button keeps 139 left of the panel's right edge and so travels with the fold:
        // at 0.6 that edge is at 434.7 and the button at 295.7.
        EXPECT_NEAR(close.x0 - origin.x0, p.x1 - origin.x0 - 139, 0.01f);
        EXPECT_NEAR(close.y0 - origin.y0, 400, 0.01f);
        const FrameRect model = FrameGetFrameRect(FrameGetChild(book, BK_CIPHER_CHILD_MODEL));
        EXPECT_NEAR(model.x1 - model.x0, W / 2, 0.01f);
    };
    check("open");
    Send(book, FRAME_MSG_CHILD_NOTIFY, &pick);
    Tick(0.3f);
    check("folding, the spine still shown");
    Tick(0.3f);
    check("folding, the spine gone");
}

}  // namespace
