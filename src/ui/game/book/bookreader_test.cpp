/*
 * Drives the reader through its window with simulated server messages and checks the context, the
 * layout frame, the recorded sounds and the requests sent. The fixture puts items in the bags and
 * opens them; each test then looks at the frames that result. Several tests rely on the reader
 * surviving a refused change and closing on a second open.
 */
#include "ui/game/book/bookreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "engine/controls/ctlview.h"
#include "item/cli/itclibag.h"
#include "pref/prapi.h"
#include "ui/game/book/bookalbum.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookcipher.h"
#include "ui/game/book/bookflip.h"
#include "ui/game/book/testsupport/bktestreader.h"
#include "ui/uidefs.h"

namespace {

// Written out again here so that a wrong order in the reader's own table shows up.
constexpr FrameProc KIND_PROCS[BK_KINDS] = {BkBookProc, BkCipherBookProc, BkAlbumBookProc, BkScrollBookProc};

using BookReaderTest = BkTestReader;

TEST_F(BookReaderTest, EveryBookOfTheTableOpensInItsKind) {
    uint32_t item = 600, slot = 0;
    for (uint32_t book = 0; book < ITEM_BOOKS; ++book) {
        const ConstItemBookDef &row = ConstItemGetBookDef(book);
        // Unused table rows are skipped, as the reader would refuse them.
        if (row.book == ITEM_BOOKS)
            continue;
        SCOPED_TRACE(book);
        // A fresh item id for each book keeps the next open from counting as a second open of the
        // same item. The slot wraps around at PACK_SLOTS.
        Book(++item, book, 1, slot++ % PACK_SLOTS);
        Open(item);
        ASSERT_NE(Reader(), 0u) << testing::PrintToString(Log());
        ASSERT_NE(Layout(), 0u);
        EXPECT_TRUE(FrameHasClass(Layout(), KIND_PROCS[row.bookType]));
        const BkContext *c = BkContextGet();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->itemId, item);
        EXPECT_EQ(c->bookDef.pageCount, uint32_t(row.pageTerm - row.pageStart) + 1);
        // Mask 1 gives page 1 alone.
        EXPECT_EQ(c->bookDef.pageMask, 1u);
        // Page 0 is there as soon as a book is open; page n with its bit.
        BkPageState state{};
        BkPageGetState(PAGE_INDEX_TOC, &state);
        EXPECT_TRUE(state.present);
        BkPageGetState(1, &state);
        EXPECT_TRUE(state.present);
        EXPECT_EQ(state.itemPageDef, row.pageStart);
    }
}

TEST_F(BookReaderTest, ASecondOpenClosesAndAnotherBookReplacesTheKind) {
    Book(BOOK, 4, 0b11, 0);   // album
    Book(OTHER, 1, 0b1, 1);   // scroll
    Open(BOOK, 4321);
    // A recorded sound is agent, file and flags joined by colons.
    EXPECT_EQ(s_bkTestSounds, (std::vector<std::string>{std::to_string(ME) + ":4321:4"}));
    const FrameId album = Layout();
    ASSERT_TRUE(FrameHasClass(album, BkAlbumBookProc));
    // Another album keeps the frame, another kind replaces it.
    Book(BOOK + 10, 6, 0, 2);
    Open(BOOK + 10);
    EXPECT_EQ(Layout(), album);
    Open(OTHER);
    EXPECT_TRUE(FrameHasClass(Layout(), BkScrollBookProc));
    // Same item again, so this open closes the reader.
    Open(OTHER);
    EXPECT_EQ(Reader(), 0u);
}

TEST_F(BookReaderTest, HostileOpensAreRefusedAndLogged) {
    Item(THING, 0, 1);  // no book
    // 32 set bits are more than book 4 has pages, which trips the bit count.
    Book(BOOK, 4, 0xFFFFFFFF, 0);
    Book(OTHER, 0, 0b10011, 1);  // bits past the book's four pages
    struct Case {
        uint32_t item;
        const char *log;
    };
    for (const Case &c : {Case{777, "unknown"}, Case{THING, "no book"}, Case{BOOK, "names"}}) {
        SCOPED_TRACE(c.item);
        Open(c.item, 99);
        EXPECT_EQ(Reader(), 0u);
        EXPECT_TRUE(Logged(c.log));
        // The refusal comes before the sound is played.
        EXPECT_TRUE(s_bkTestSounds.empty());
    }
    // Three bits fit a four-page book: only the book's own bits are kept.
    Open(OTHER);
    ASSERT_NE(BkContextGet(), nullptr);
    EXPECT_EQ(BkContextGet()->bookDef.pageMask, 0b11u);
    // A bad mask arriving for the open book leaves it as it was.
    Mask(OTHER, 0, 0xFFFFFFFF);
    EXPECT_EQ(BkContextGet()->bookDef.pageMask, 0b11u);
    EXPECT_TRUE(Logged("names"));
    // Insertions and removals of pages outside the book are dropped.
    for (const intptr_t page : {intptr_t(0), intptr_t(5), intptr_t(-1)}) {
        // For four pages pageCount is 5, so 5 is the first number too high; 0 is the contents, and
        // -1 turns into the largest unsigned value.
        Notify(Reader(), BK_MAIN_CHILD_BOOK, BK_NOTIFY_REMOVE, page);
        Notify(Reader(), BK_MAIN_CHILD_BOOK, BK_NOTIFY_INSERT, page);
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(BookReaderTest, LayoutRequestsReachTheServerWithTheirWords) {
    Book(BOOK, 4, 0b1, 0);
    Page(PAGE_ITEM, PAGE_KEY, 1);  // page 2 of book 4
    Open(BOOK);
    // Drops whatever opening the book sent, so the exact comparison below sees only the four
    // notifications.
    Sent();
    Notify(Reader(), BK_MAIN_CHILD_BOOK, BK_NOTIFY_ACTION);
    Notify(Reader(), BK_MAIN_CHILD_BOOK, BK_NOTIFY_INSERT, 2);
    Notify(Reader(), BK_MAIN_CHILD_BOOK, BK_NOTIFY_INSERT, 3);  // not carried: nothing
    Notify(Reader(), BK_MAIN_CHILD_BOOK, BK_NOTIFY_REMOVE, 1);
    // Page 2 travels as 1 and page 1 as 0. The insertion of page 3 leaves no entry.
    EXPECT_EQ(Sent(), (std::vector<Words>{{108, BOOK}, {109, BOOK, PAGE_ITEM, 1}, {110, BOOK, 0, 0, 0xFF}}));  // the slot travels as a byte
    EXPECT_EQ(BkItemGetPage(PAGE_ITEM), 2);
    EXPECT_EQ(BkPageFindItem(2), PAGE_ITEM);
    EXPECT_EQ(BkPageFindItem(3), 0u);
}

TEST_F(BookReaderTest, ANewMaskOrPageTextRefreshesTheOpenBook) {
    Book(BOOK, 4, 0b1, 0);
    Open(BOOK);
    const FrameId album = Layout();
    // A present page's slot is opaque, a missing one's half transparent.
    EXPECT_FLOAT_EQ(SlotOpacity(1), 1.0f);
    EXPECT_FLOAT_EQ(SlotOpacity(2), 0.5f);
    Mask(BOOK, 4, 0b11);
    // The kind has not changed, so the same frame is refreshed.
    EXPECT_EQ(Layout(), album);
    EXPECT_FLOAT_EQ(SlotOpacity(2), 1.0f);

    // The scroll shows page 1's body once the server sends it.
    Book(OTHER, 13, 0b1, 1);
    Open(OTHER);
    const FrameId body = FrameGetChild(FrameGetChild(Layout(), 1), 1);
    ASSERT_NE(body, 0u);
    // Page 1 is present, but its body text has not arrived yet.
    EXPECT_FALSE(FrameIsShown(body));  // an empty parchment
    const std::u16string title = TextEncodeId(9101), missing = TextEncodeId(9102), story = TextEncodeId(9103);
    ServerItem(315, {13, 0, title.c_str(), missing.c_str(), story.c_str(), u""});
    EXPECT_TRUE(FrameIsShown(body));
    EXPECT_EQ(MlText(CtlViewGetPage(body)), CodedWords(story.c_str()));
    BkPageState state{};
    BkPageGetState(1, &state);
    EXPECT_EQ(std::u16string(state.body), story);
    EXPECT_EQ(std::u16string(BkPageGetTitle(state)), title);
    // The server sent an empty hint, which BkPageGetState turns into null.
    EXPECT_EQ(state.hint, nullptr);  // absent texts stay absent
}

TEST_F(BookReaderTest, TheBookLeavingTheBagsOrTheServerClosesTheReader) {
    Book(BOOK, 4, 0b1, 0);
    Carry(THING, 0, 1, 1, 2);
    Open(BOOK);
    ASSERT_NE(Reader(), 0u);
    ServerItem(336, {INV, THING});  // another item: the reader stays
    EXPECT_NE(Reader(), 0u);
    ServerItem(336, {INV, BOOK});
    EXPECT_EQ(Reader(), 0u);

    Book(OTHER, 4, 0b1, 3);
    Open(OTHER);
    ASSERT_NE(Reader(), 0u);
    // Forgets the opening so that only the closing sound is compared.
    s_bkTestSounds.clear();
    // The one word of this message is the sound file to play before closing.
    ServerItem(313, {5150});
    EXPECT_EQ(Reader(), 0u);
    EXPECT_EQ(s_bkTestSounds, (std::vector<std::string>{std::to_string(ME) + ":5150:4"}));
}

TEST_F(BookReaderTest, EscapeClosesUnlessThePreferenceTakesTheKey) {
    Book(BOOK, 4, 0b1, 0);
    Open(BOOK);
    // Looks for key code 9 between colons in the listing of the reader's keys.
    const auto registered = [this] {
        for (const std::string &k : Keys(Reader()))
            if (k.find(":9:") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(registered());
    PrefSetFlag(69, 1);
    // The reader uses only the first word, the flag's number, and asks the preferences for the
    // value. That is why the same array serves for both broadcasts although its second word stays
    // 1.
    const uint32_t flag[2] = {69, 1};
    FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, flag, nullptr);
    EXPECT_FALSE(registered());
    PrefSetFlag(69, 0);
    FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, flag, nullptr);
    EXPECT_TRUE(registered());
    // With the key registered again, pressing it must close the reader.
    Key(Reader(), FRAME_MSG_KEY_DOWN, 9);
    EXPECT_EQ(Reader(), 0u);
}

}  // namespace
