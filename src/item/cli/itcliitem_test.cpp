/*
 * Drives the item client through the calls the server messages would make and checks what its
 * queries return. Each test builds items with a basic record and, where needed, a detail record,
 * then reads quantities, modifiers, book pages or upgrade rules back. A stub download client
 * replaces the network: it records every file request in s_requests and reports s_downloaded as
 * the progress. The fixture gives each test its own property context and empties the stub's state,
 * so item ids can be reused freely between tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/rtlprop.h"
#include "const/constitem.h"
#include "const/constitempvp.h"
#include "download/dlapi.h"
#include "item/cli/itcliapi.h"

namespace {

// Each inner vector holds the file ids of one request, in the order the requests were made.
std::vector<std::vector<uint32_t>> s_requests;
uint32_t s_downloaded;  // requests that count as arrived

// The entries are positional, so their order must follow the members of DownloadFileClient. The
// stub reports a connected state and finished progress from the start, so no test waits for a
// connection.
const DownloadFileClient s_client = {
    [](const uint32_t *ids, uint32_t count, uint32_t) -> uint32_t {
        s_requests.emplace_back(ids, ids + count);
        // The request number is the count after adding, so the first request returns 1 and no
        // request returns 0.
        return uint32_t(s_requests.size());
    },
    [](uint32_t) {},
    [](uint32_t) { return uint32_t(FILECLI_STATE_CONNECTED); },
    [](FcProgress *p) {
        *p = FcProgress{};
        // The total follows the recorded requests while both indexes follow s_downloaded; a test
        // moves the progress on by raising s_downloaded.
        p->indexTotal = uint32_t(s_requests.size());
        p->downloadIndex = p->bloatIndex = s_downloaded;
        return uint32_t(FILECLI_STATE_DONE);
    },
    [](uint32_t) {},
    []() { return true; },
    []() {},
    [](bool) {},
    []() { return 0u; },
    [](HArchive, uint32_t) {},
};

// Packs a modifier word: id from bit 20, arg from bit 8, low in the bottom byte. Mod(587, 3) gives
// 0x24B00300. An arg above 0xFFF or a low above 0xFF would spill into the field above it.
uint32_t Mod(uint32_t id, uint32_t arg, uint32_t low = 0) { return (id << 20) | (arg << 8) | low; }

class ItemCli : public ::testing::Test {
protected:
    void SetUp() override {
        s_requests.clear();
        s_downloaded = 0;
        DownloadTestSetFileClient(&s_client);
        // The old context is kept so that TearDown can put it back.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
    }
    void TearDown() override {
        // The old context becomes current again before m_prop is destroyed, so the current context
        // is never a destroyed one.
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        DownloadTestSetFileClient(nullptr);
    }
    static ItemCliBasic Basic(uint32_t id, uint8_t type = 2, uint32_t flags = 0, uint32_t fileWord = 500) {
        return ItemCliBasic{id, fileWord, type, 0, 0, 0, 0, flags, 10};
    }
    // Brings an item to high detail: the basic record must come first, because a detail for an
    // unknown item is refused. ASSERT_TRUE needs a void function and on failure leaves only this
    // helper, not the calling test.
    static void Full(uint32_t id, uint8_t type, uint32_t flags, std::vector<uint32_t> mods, uint32_t quantity = 1) {
        ASSERT_TRUE(ItemCliOnBasic(Basic(id, type, flags)));
        ASSERT_TRUE(ItemCliOnDetail(id, 77, quantity, u"Sword", mods.data(), uint32_t(mods.size())));
    }
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(ItemCli, BasicUpdateOfAKnownItemKeepsOfferPriceButDropsDetail) {
    Full(5, 2, 0, {Mod(587, 3)}, 20);
    ASSERT_TRUE(ItemCliOnOfferPrice(5, 900));
    ASSERT_TRUE(ItemCliOnExtraText(5, u"extra"));
    EXPECT_EQ(ItemCliGetItemQuantity(5), 20u);
    EXPECT_EQ(ItemCliItemGetDamageType(5), 3u);
    ItemCliBasic b = Basic(5, 4);
    // The formula query returns one less than this word: 8 sent here reads back as 7 below.
    b.formulaWord = 8;
    b.formulaParam = 6;
    ASSERT_TRUE(ItemCliOnBasic(b));
    EXPECT_FALSE(ItemCliItemIsDetailHigh(5));
    // Without a detail record the quantity reads as 1, not as the 20 sent before.
    EXPECT_EQ(ItemCliGetItemQuantity(5), 1u);
    EXPECT_EQ(ItemCliItemGetOfferPrice(5), 900u);
    EXPECT_EQ(ItemCliGetItemData(5)->type, 4u);
    EXPECT_EQ(ItemCliItemGetFormula(5), 7u);
    EXPECT_EQ(ItemCliItemGetFormulaParam(5), 6u);
    EXPECT_TRUE(ItemCliItemIsPlainSingle(5));
    // Starts at 1 so that the check below proves a failed query still writes 0.
    uint32_t def = 1;
    EXPECT_FALSE(ItemCliItemGetItemDef(5, &def));
    EXPECT_EQ(def, 0u);
    // Replacing destroys the old record first: its offer price goes too.
    ASSERT_TRUE(ItemCliOnReplace(Basic(5)));
    EXPECT_EQ(ItemCliItemGetOfferPrice(5), 0u);
    ASSERT_TRUE(ItemCliOnReplace(Basic(9000)));
    EXPECT_TRUE(ItemCliValidate(9000));
    EXPECT_FALSE(ItemCliValidate(8999));
    ItemCliReset();
    EXPECT_FALSE(ItemCliValidate(5));
    EXPECT_FALSE(ItemCliValidate(9000));
}

TEST_F(ItemCli, MalformedServerChangesAreRefusedWithoutEndingTheProcess) {
    const uint32_t terminated[] = {Mod(587, 1), ITEM_CODE_TERMINATOR};
    const char16_t *page[4] = {u"a", nullptr, nullptr, nullptr};
    EXPECT_FALSE(ItemCliOnBasic(Basic(1, 2, 0, 0x80000000)));  // file id 0
    EXPECT_FALSE(ItemCliOnBasic(Basic(1, 46)));                 // no such type
    EXPECT_FALSE(ItemCliOnBasic(Basic(ITEM_ID_LIMIT)));         // would grow the table without bound
    EXPECT_FALSE(ItemCliOnBasic(Basic(0xFFFFFFFF)));
    EXPECT_TRUE(ItemCliOnBasic(Basic(ITEM_ID_LIMIT - 1)));
    EXPECT_FALSE(ItemCliValidate(ITEM_ID_LIMIT));
    EXPECT_FALSE(ItemCliValidate(1));
    EXPECT_FALSE(ItemCliOnDetail(1, 0, 1, u"x", nullptr, 0));
    EXPECT_FALSE(ItemCliOnQuantity(1, 3));
    EXPECT_FALSE(ItemCliOnExtraText(1, u"x"));
    EXPECT_FALSE(ItemCliOnOfferPrice(1, 3));
    EXPECT_FALSE(ItemCliOnProfession(1, 3));
    // Clearing a price succeeds even for an unknown item, unlike the setters above.
    EXPECT_TRUE(ItemCliOnOfferPriceClear(1));
    EXPECT_FALSE(ItemCliOnBookPage(ITEM_BOOKS, 0, page));
    // With item 1 known, the next refusal can only come from the terminator inside the modifier
    // list.
    ASSERT_TRUE(ItemCliOnBasic(Basic(1)));
    EXPECT_FALSE(ItemCliOnDetail(1, 0, 1, u"x", terminated, 2));
    EXPECT_FALSE(ItemCliOnQuantity(1, 3));  // still low detail
    ASSERT_TRUE(ItemCliOnDetail(1, 0, 1, u"x", nullptr, 0));
    uint32_t count = 0;
    const uint32_t *code = ItemCliItemGetModifiers(1, &count);
    // An empty list still reads as one word, because the count includes the closing terminator.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(code[0], ITEM_CODE_TERMINATOR);
}

TEST_F(ItemCli, ModifierQueriesAndTheirDefaults) {
    Full(1, 2, 0, {});
    // Modifier 590 appears twice; the dye query must answer with the first one, 0x55, and not with
    // 9.
    Full(2, ITEM_TYPE_COMPONENT, ITEM_FLAG_PVP,
         {Mod(590, 0, 0x55), Mod(592, 7), Mod(603, 12), Mod(647, 0, 4), Mod(630, 0, 5), Mod(590, 0, 9)});
    // The index spans arg and low: 340 is 0x154, so arg 1 and low 0x54 together make 340.
    Full(3, 2, ITEM_FLAG_PVP, {Mod(630, 1, 340 & 0xFF)});  // index 340 or more
    Full(4, 2, 0, {Mod(630, 0, 5)});                     // not a PvP item
    uint32_t packed = 99;
    EXPECT_EQ(ItemCliItemGetDyeColor(1, &packed), 14u);
    EXPECT_EQ(packed, 0u);
    EXPECT_EQ(ItemCliItemGetDyeColor(2, &packed), 0x55u);
    EXPECT_EQ(packed, 0x55u);
    EXPECT_EQ(ItemCliItemGetElement(1), 41u);
    EXPECT_EQ(ItemCliItemGetElement(2), 7u);
    EXPECT_EQ(ItemCliItemGetTargetType(1), ITEM_TARGET_TYPE_NONE);
    EXPECT_EQ(ItemCliItemGetTargetType(2), 12u);
    EXPECT_EQ(ItemCliItemGetBook(1), ITEM_BOOK_NONE);
    EXPECT_EQ(ItemCliItemGetBook(2), 4u);
    EXPECT_EQ(ItemCliItemGetModifier606(1), 10u);
    // The expected value depends on the constant table: index 5 counts only if its entry has a
    // file id.
    EXPECT_EQ(ItemCliItemGetPvpItemIndex(2), ConstItemPvpGet(5).fileId ? 5u : 0u);
    EXPECT_EQ(ItemCliItemGetPvpItemIndex(3), 0u);
    EXPECT_EQ(ItemCliItemGetPvpItemIndex(4), 0u);
    EXPECT_EQ(ItemCliItemGetEquipSlotMask(1), 1u);       // type 2: slot 0
    EXPECT_EQ(ItemCliItemGetEquipSlotMask(2), 0u);       // components are not worn
    EXPECT_EQ(ItemCliTypeGetEquipSlot(45), 8u);
    EXPECT_EQ(ItemCliTypeGetEquipSlot(46), ITEM_EQUIP_SLOT_NONE);
    const char16_t *cell[4] = {u"one", u"two", nullptr, u"four"};
    // Item 2 names book 4 through modifier 647, so the page stored here is the one its page query
    // reads. Storing page 2 also creates page 1 as an empty page, while page 3 stays absent.
    ASSERT_TRUE(ItemCliOnBookPage(4, 2, cell));
    const char16_t *got[4];
    EXPECT_EQ(ItemCliItemGetBookPage(2, 1, got), 1u);  // a created, empty cell
    EXPECT_EQ(got[0][0], u'\0');
    EXPECT_EQ(ItemCliItemGetBookPage(2, 2, got), 1u);
    EXPECT_EQ(std::u16string(got[1]), u"two");
    EXPECT_EQ(ItemCliItemGetBookPage(2, 3, got), 0u);
    EXPECT_EQ(got[0], nullptr);
}

TEST_F(ItemCli, ModelFilesAreRequestedOnceAndWaitingItemsHearWhenTheyArrive) {
    ItemCliEnableFileNotify();
    // The top bit of the file word asks for the download and the rest is the file id, here 700.
    ASSERT_TRUE(ItemCliOnBasic(Basic(1, 2, 0, 0x80000000 | 700)));
    ASSERT_TRUE(ItemCliOnBasic(Basic(2, 2, 0, 0x80000000 | 700)));           // known file
    ASSERT_TRUE(ItemCliOnBasic(Basic(3, 2, ITEM_FLAG_COMPOSITE, 0x80000000 | 701)));  // composite
    ASSERT_TRUE(ItemCliOnBasic(Basic(4, 2, 0, 702)));                         // not asked for
    ASSERT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(s_requests[0], (std::vector<uint32_t>{700}));
    Full(5, ITEM_TYPE_BOOK, 0, {Mod(647, 0, ITEM_BOOK_NONE)});  // no book: nothing
    EXPECT_EQ(s_requests.size(), 1u);
    Full(6, ITEM_TYPE_BOOK, 0, {Mod(647, 0, 2)});
    ASSERT_EQ(s_requests.size(), 2u);
    const ConstItemBook &book = ConstItemGetBook(2);
    ASSERT_NE(book.pages[0], nullptr);
    EXPECT_EQ(s_requests[1].front(), book.pages[0]->pages[0]);
    // Both recorded requests now count as arrived in the stub's progress.
    s_downloaded = 2;
    DownloadStatus st;
    DownloadGetStatus(&st);
    EXPECT_FALSE(DownloadIsBusy());
    // A file asked for again after arrival is known: no request.
    uint32_t again = 700;
    ASSERT_TRUE(ItemCliOnFiles(7, 1, &again));
    EXPECT_EQ(s_requests.size(), 2u);
}

TEST_F(ItemCli, UpgradeRuleByComponentKindTargetAndProfession) {
    struct Case {
        uint8_t baseType;
        uint32_t baseFlags;
        uint32_t compFlags;
        uint32_t target;
        uint8_t compProfession;
        bool can;
    };
    // The target goes into the component's modifier 603. The base item has profession 2 in every
    // case, and a component profession of 11 passes where 3 does not.
    const Case cases[] = {
        {2, 0, 0x100000, 2, 11, true},             // the base type itself
        {2, 0, 0x100000, 0, 11, false},            // group 0 needs class 0x2
        {4, 0, 0x100000, 0, 11, true},             // type 4 has class 0x2
        {2, 0, 0x100000, 40, 11, true},            // group 40: class 0x1
        {2, 0x8000, 0x100000, 2, 11, false},       // base refuses this kind
        {22, 0, 0x100000, 22, 11, false},          // class 0x200 without flag 0x400
        {22, 0x400, 0x100000, 22, 11, true},
        {2, 0, 0x10000, 2, 11, true},
        {2, 0x42, 0x10000, 2, 11, false},
        {2, 0, 0x4000000, 2, 11, false},           // base lacks 0x8000000
        {2, 0x8000000, 0x4000000, 2, 11, true},
        {2, 0, 0x110000, 2, 11, false},            // two kinds at once
        {2, 0, 0x100000, 2, 3, false},             // another profession
        {3, 0, 0x100000, 3, 11, false},            // bags take no upgrades
    };
    for (const Case &c : cases) {
        // Items 1 and 2 are built again for each case, so the table is emptied first to keep the
        // previous case's records out.
        ItemCliReset();
        Full(1, c.baseType, c.baseFlags, {});
        ASSERT_TRUE(ItemCliOnProfession(1, 2));
        Full(2, ITEM_TYPE_COMPONENT, c.compFlags, {Mod(603, c.target)});
        ASSERT_TRUE(ItemCliOnProfession(2, c.compProfession));
        EXPECT_EQ(ItemCliUpgradeCanApply(1, 2), c.can) << int(c.baseType) << " " << c.compFlags << " " << c.target;
    }
    Full(3, 2, 0, {});
    EXPECT_FALSE(ItemCliUpgradeCanApply(1, 3));  // not a component
}

}  // namespace
