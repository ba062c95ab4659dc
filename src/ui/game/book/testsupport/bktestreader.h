// The book reader on the game view with the real item client fed by the
// game server's messages: book and page items carried in the pack, books
// opened as the server opens them, the reader's sounds recorded.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "ui/game/book/bookalbum.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/testsupport/gmtestvendor.h"


inline std::vector<std::string> s_bkTestSounds;
inline void BkTestRecordSound(uint32_t agent, const char16_t *file, uint32_t flags) {
    const uint32_t id = (uint32_t(file[0]) - 0x100) + (uint32_t(file[1]) - 0x100) * 0xFF00 + 1;
    s_bkTestSounds.push_back(std::to_string(agent) + ":" + std::to_string(id) + ":" + std::to_string(flags));
}

inline uint32_t BkTestMod(uint32_t id, uint32_t value) { return (id << 20) | value; }

class BkTestReader : public GmTestVendor {
protected:
    static constexpr uint32_t BOOK = 500, OTHER = 501, PAGE_ITEM = 520, PAGE_KEY = 910, THING = 530;

    void SetUp() override {
        GmTestVendor::SetUp();
        Inventory();
        OpenView();
        s_bkTestSounds.clear();
        BkMainSetSoundFunc(BkTestRecordSound);
        Sent();
        Log();
    }
    void TearDown() override {
        BkMainSetSoundFunc(nullptr);
        GmTestVendor::TearDown();
    }
    // A book item of `book` with a page mask, carried at `slot` (detail as
    // the server sends it).
    void Book(uint32_t item, uint32_t book, uint32_t mask, uint32_t slot) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, uint8_t(ITEM_TYPE_BOOK), 0, 0, 0, 0, 0, 1}));
        Mask(item, book, mask);
        ServerItem(321, {INV, item, PACK_BAG, slot});
    }
    void Mask(uint32_t item, uint32_t book, uint32_t mask) {
        ServerItem(356, {item, 0, 1, TextEncodeId(9000 + item % 1000), 2, BkTestMod(647, book), BkTestMod(648, mask & 0x3FFFF)});
    }
    // A page item (its definition is its item key) carried at `slot`.
    void Page(uint32_t item, uint32_t key, uint32_t slot) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, 0, 0, 0, 0, 0, 0, 1}));
        ServerItem(356, {item, key, 1, TextEncodeId(9000 + item % 1000), 0});
        ServerItem(321, {INV, item, PACK_BAG, slot});
    }
    void Open(uint32_t item, uint32_t sound = 0) { ServerItem(314, {item, sound}); }
    FrameId Reader() const { return FrameGetChild(view, BK_MAIN_CHILD_CODE); }
    FrameId Layout() const { return Reader() ? FrameGetChild(Reader(), BK_MAIN_CHILD_BOOK) : 0; }
    bool Logged(const char *part) {
        bool found = false;
        for (const std::string &line : Log())
            found |= line.find(part) != std::string::npos;
        return found;
    }
    // The album's slot of a page.
    FrameId AlbumSlot(uint32_t page) const {
        const FrameId grid = FrameGetChild(Layout(), 1);
        return CtlFrameListGetItemFrameId(FrameGetChild(grid, 0), int32_t(page));
    }
    float SlotOpacity(uint32_t page) const { return FrameGetOpacity(FrameGetChild(AlbumSlot(page), 3)); }
};
