// The page-flip book's fixture: the service-window harness (frames, packed
// forms, the item client with the player's bags) with a book of the table
// open in the book context, the book's sounds recorded, the book frame made
// under the recording parent and driven by ticks. Header-only.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "const/constitembook.h"
#include "engine/frame/frapi.h"
#include "item/cli/itcliapi.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookflip.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/book/booksheet.h"
#include "ui/game/testsupport/gmtestvendor.h"

inline std::vector<uint32_t> &BkTestSounds() {
    static std::vector<uint32_t> sounds;
    return sounds;
}

inline void BkTestRecordSound(uint32_t fileId) {
    BkTestSounds().push_back(fileId);
}

// Opens book `book` of the table in the context as the reader would for an
// item with that page mask.
inline void BkTestOpenBook(uint32_t book, uint32_t mask, uint32_t item = 0) {
    BkContext *c = BkContextGet();
    ASSERT_TRUE(c);
    const ConstItemBookDef &row = ConstItemGetBookDef(book);
    c->itemId = item;
    c->book = book;
    c->bookDef = {row.flags, row.coverFileId, row.descriptionId, row.bookType,
                  uint32_t(row.pageTerm - row.pageStart) + 1, mask};
}

class BkTestFlip : public GmTestVendor {
protected:
    static constexpr uint32_t BOOK_18 = 8;    // 18 pages, no items
    static constexpr uint32_t BOOK_ITEMS = 0; // 4 page items, the action button
    static constexpr uint32_t BOOK_COVER = 20; // 6 pages, cover and description

    void SetUp() override {
        GmTestVendor::SetUp();
        BkContextCreate();
        BkTestSounds().clear();
        BkBookSetSoundProc(BkTestRecordSound);
    }
    void TearDown() override {
        FrameDestroyChildren(parent);
        BkBookSetSoundProc(nullptr);
        BkArtFree();
        BkContextDestroy();
        GmTestVendor::TearDown();
    }
    static constexpr uint32_t BOOK_ITEM = 500;

    // The client learns a book item with its book number and page mask.
    static void BookItem(uint32_t item, uint32_t book, uint32_t mask) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, uint8_t(ITEM_TYPE_BOOK), 0, 0, 0, 0, 0, 0}));
        const uint32_t mods[] = {(647u << 20) | book, (648u << 20) | (mask & 0x3FFFF)};
        ASSERT_TRUE(ItemCliOnDetail(item, 0, 1, TextEncodeId(9500), mods, 2));
    }
    // A carried page item (its definition is the page's item key).
    void CarryPage(uint32_t item, uint32_t key, uint32_t slot) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, 2, 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(ItemCliOnDetail(item, key, 1, TextEncodeId(9501), nullptr, 0));
        ServerItem(321, {INV, item, PACK_BAG, slot});
    }
    // The book frame, opened at its table of contents.
    FrameId MakeBook(uint32_t book, uint32_t mask = 0xFFFFFFFF) {
        const ConstItemBookDef &row = ConstItemGetBookDef(book);
        mask &= (1u << (row.pageTerm - row.pageStart)) - 1;
        BookItem(BOOK_ITEM, book, mask);
        BkTestOpenBook(book, mask, BOOK_ITEM);
        const FrameId frame = Make(BkBookProc, 0x200, {0, 0, BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
        Send(frame, BK_BOOK_MSG_OPEN, nullptr);
        Update();
        return frame;
    }
    // One tick broadcast of the given smoothed seconds, then a render's
    // layout pass.
    void Tick(float seconds) {
        const FrameMsgTick tick{seconds, seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
        Update();
    }
    // Ticks until the turn state is idle; the number of ticks taken.
    int Settle(FrameId book, float seconds = 1.0f / 60, int limit = 10000) {
        const BkBook *b = BkBookGet(book);
        int n = 0;
        while (n < limit && (b->position != b->target || b->m_pageFront != b->m_pageTarget)) {
            Tick(seconds);
            ++n;
        }
        return n;
    }
    static std::vector<uint32_t> TakeSounds() {
        std::vector<uint32_t> s = BkTestSounds();
        BkTestSounds().clear();
        return s;
    }
    // The sheet showing a page, 0 when none.
    static FrameId SheetOf(FrameId book, int32_t page) {
        const BkBook *b = BkBookGet(book);
        for (int32_t code : {BK_BOOK_SHEET0, BK_BOOK_SHEET1})
            if (b->sheet[code].page == page)
                return FrameGetChild(book, code);
        return 0;
    }
};
