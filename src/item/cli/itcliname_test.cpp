/*
 * Compares the item client's composed names and descriptions with expected coded strings that each
 * test assembles from text ids through the text encoder. The first tests hand modifier words
 * straight to the builder through the fixture's Build. The later ones fill the item cache with a
 * basic record, then a detail and an extra line, and query the same item id. The gold, element and
 * PvP tests call their functions directly with indexes inside and outside the tables.
 */
#include "item/cli/itcliname.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "const/constitem.h"
#include "const/tool/constitemcolor.h"
#include "download/dlapi.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"

namespace {

// C2 and N2 are the parameter slots directly after C1 and N1, so one encoded text can take two
// coded strings or two numbers.
constexpr uint32_t C1 = TEXT_PARAM_CODED1, C2 = TEXT_PARAM_CODED1 + 1, C3 = TEXT_PARAM_CODED3;
constexpr uint32_t N1 = TEXT_PARAM_NUM1, N2 = TEXT_PARAM_NUM1 + 1;

// Packs a modifier word: id from bit 20 up, arg from bit 8, low in the bottom byte. Mod(528, 0, 4)
// is 0x21000004. Tests OR bits 18 and 19 in by hand, so arg has to stay below 1024 to keep clear
// of them.
uint32_t Mod(uint32_t id, uint32_t arg, uint32_t low = 0) { return (id << 20) | (arg << 8) | low; }
// A name part: attribute in bits 1-16, bit 0 for a suffix.
uint32_t NamePart(uint32_t attribute, bool suffix) { return (7u << 20) | (attribute << 1) | (suffix ? 1 : 0); }

// Null becomes an empty string, since constructing a std::u16string from a null pointer is
// undefined. The result is a copy, so an expected text does not depend on the encoder's pointer.
std::u16string S(const char16_t *coded) { return coded ? std::u16string(coded) : std::u16string(); }
std::u16string T(uint32_t id) { return S(TextEncodeId(id)); }

// Segments joined as the builder joins lines and details.
std::u16string Join(std::initializer_list<std::u16string> parts) {
    // The array is released by hand, which is why the text is copied into r before Free.
    TArray<char16_t> out;
    for (const std::u16string &p : parts)
        TextAppendCodedTo(&out, p.c_str());
    std::u16string r(out.Ptr());
    out.Free();
    return r;
}
// Text 2 is what the expected descriptions carry between two fragments; lines within one fragment
// are joined without it.
std::u16string Break() { return T(2); }

// Gives each test its own interactive property context and a valid coded base name, and puts the
// earlier context back afterwards.
class ItemNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadTestSetFileClient(nullptr);
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        // The base name has to be a coded string: a plain text is refused, as the end of the cache
        // test shows.
        base = T(40000);
    }
    void TearDown() override {
        // The buffers are flushed while the fixture's context is still current. The previous
        // context is then restored before this one is destroyed, so the current context is not a
        // destroyed one.
        TextFlushBuffers();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
    }
    // The name follows quantity and options, single is the form for one item, and desc holds the
    // description lines.
    struct Out {
        std::u16string name, single, desc;
    };
    // The defaults describe one item of type 2 without options, so a case names just what it
    // varies.
    Out Build(std::vector<uint32_t> mods, uint32_t quantity = 1, uint32_t options = 0, uint32_t type = 2,
              uint32_t flags = 0, uint32_t value = 0) {
        Out o;
        // The record holds raw pointers into base and mods; both outlive the ItemNameBuild call,
        // which writes its results into o.
        ItemNameArgs a{base.c_str(), quantity, type, value, options, flags, 0, 0, uint32_t(mods.size()), mods.data()};
        ItemNameBuild(a, &o.name, &o.single, &o.desc);
        return o;
    }
    std::u16string base;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

// The expected text id shows which form was chosen. Three plain items use 2357 with the number,
// while single stays the bare base. With ITEM_NAME_COUNTED even one item is numbered, in both
// forms. A prefix alone gives 2352; a prefix and a suffix give 2354 for one item and 2360 for two.
TEST_F(ItemNameTest, NameFormsFollowQuantityAndNameParts) {
    const std::u16string pre = T(ConstItemGetAttributeNameId(20));
    // The colour suffix is itself a coded text: the colour's name wrapped in text 8, then passed
    // on as the third coded parameter.
    const std::u16string colour = S(TextEncode(8, C1, TextEncodeId(ConstItemGetColorNameId(3)), 0u));
    const struct {
        const char *name;
        std::vector<uint32_t> mods;
        uint32_t quantity, options;
        std::u16string name_, single;
    } cases[] = {
        {"plain", {}, 1, 0, base, base},
        {"three", {}, 3, 0, S(TextEncode(2357, N1, 3u, C1, base.c_str(), 0u)), base},
        {"counted", {}, 1, ITEM_NAME_COUNTED, S(TextEncode(2357, N1, 1u, C1, base.c_str(), 0u)),
         S(TextEncode(2357, N1, 1u, C1, base.c_str(), 0u))},
        {"first prefix wins",
         {NamePart(20, false), NamePart(21, false)},
         1,
         0,
         S(TextEncode(2352, C1, base.c_str(), C2, pre.c_str(), 0u)),
         S(TextEncode(2352, C1, base.c_str(), C2, pre.c_str(), 0u))},
        {"prefix and colour suffix",
         {NamePart(20, false), Mod(589, 3)},
         2,
         0,
         S(TextEncode(2360, N1, 2u, C1, base.c_str(), C2, pre.c_str(), C3, colour.c_str(), 0u)),
         S(TextEncode(2354, C1, base.c_str(), C2, pre.c_str(), C3, colour.c_str(), 0u))},
        {"name parts skipped", {NamePart(20, false), Mod(528, 0, 4)}, 1, ITEM_NAME_SKIP_NAME_PARTS, base, base},
    };
    for (const auto &c : cases) {
        // The texts are compared as plain booleans, so this trace is what names the failing case.
        SCOPED_TRACE(c.name);
        Out o = Build(c.mods, c.quantity, c.options);
        EXPECT_TRUE(o.name == c.name_);
        EXPECT_TRUE(o.single == c.single);
    }
    // Without modifier words the description is empty, not a lone break.
    EXPECT_TRUE(Build({}).desc.empty());
}

// Each expected line takes its number from the modifier word: Mod(528, 0, 4) ends in N1 = 4. Two
// 556 words carrying 1 and 2 leave a single line with 2. A 528 word with bit 18 set, and the word
// 0xC0000000, leave nothing. Type 17 with options 0x60 shows two fixed lines and ignores its
// modifier.
TEST_F(ItemNameTest, DescriptionLinesFromModifierGroups) {
    const std::u16string r4 = S(TextEncode(2436, C1, TextEncodeId(2372), N1, 4u, 0u));
    const std::u16string m557 = S(TextEncode(2436, C1, TextEncodeId(2383), N1, 6u, 0u));
    const std::u16string q7 = S(TextEncode(2437, C1, TextEncodeId(2380), N1, 7u, 0u));
    const std::u16string m556 = S(TextEncode(2436, C1, TextEncodeId(2071), N1, 2u, 0u));
    // One 573 word makes two lines in the same fragment. The word carries 15 and 5, and with an
    // item value of 10 the first line shows 10.
    const std::u16string m573 =
        Join({S(TextEncode(2438, C1, TextEncodeId(2372), N1, 10u, 0u)), S(TextEncode(2472, C1, TextEncodeId(51163), 0u))});
    const struct {
        const char *name;
        std::vector<uint32_t> mods;
        uint32_t options, type, value;
        std::u16string desc;
    } cases[] = {
        // A group ends with the word that has bit 19; the next starts a new fragment.
        {"groups", {Mod(528, 0, 4), Mod(557, 0, 6) | 0x80000, Mod(547, 0, 7)}, 0, 2, 0, Join({r4, m557, Break(), q7})},
        {"556 once, at its last", {Mod(556, 1) | 0x80000, Mod(556, 2)}, 0, 2, 0, m556},
        {"573 scales by the value", {Mod(573, 15, 5)}, 0, 2, 10, m573},
        {"type 17: head and tail lines only", {Mod(528, 0, 4)}, 0x60, 17, 0, Join({T(2461), Break(), T(2462)})},
        {"passed over", {Mod(528, 0, 4) | 0x40000, 0xC0000000u}, 0, 2, 0, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Build(c.mods, 1, c.options, c.type, 0, c.value).desc == c.desc);
    }
}

TEST_F(ItemNameTest, OutOfRangeTableIndexesLeaveTheWordOut) {
    const std::u16string r4 = S(TextEncode(2436, C1, TextEncodeId(2372), N1, 4u, 0u));
    // Attribute 60, kind 13, colour 20, damage type 30, skill 9999, condition 12.
    const std::vector<uint32_t> bad = {Mod(1, 60, 3) | 0x80000, Mod(8, 13) | 0x80000, Mod(589, 20) | 0x80000,
                                       Mod(529, 30, 2) | 0x80000, (600u << 20) | 0x3FFF | 0x80000,
                                       Mod(645, 12) | 0x80000, Mod(611, 300) | 0x80000, Mod(528, 0, 4)};
    // The seven bad words each end their own group with bit 19, yet the expected text has no break
    // before the last line: a group without lines must not leave an empty fragment. The rejected
    // colour must not add a suffix to the name either.
    Out o = Build(bad);
    EXPECT_TRUE(o.name == base);
    // Only the last word, which is sound, is described.
    EXPECT_TRUE(o.desc == r4);
}

// Amounts split at 1000: 999 stays one number, 3000 becomes a lone 3, and 3005 becomes 3 and 5.
// The flag chooses between texts 2500 and 2501 when both parts are present.
TEST_F(ItemNameTest, GoldAmountsAndElementNames) {
    const struct {
        uint32_t amount;
        bool flag;
        std::u16string text;
    } cases[] = {
        {0, true, S(TextEncode(2498, N1, 0u, 0u))},
        {999, true, S(TextEncode(2498, N1, 999u, 0u))},
        {3000, true, S(TextEncode(2499, N1, 3u, 0u))},
        {3005, true, S(TextEncode(2500, N1, 3u, N2, 5u, 0u))},
        {3005, false, S(TextEncode(2501, N1, 3u, N2, 5u, 0u))},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(S(ItemCliFormatGold(c.amount, c.flag)) == c.text) << c.amount;
    EXPECT_TRUE(S(ItemCliGetElementName(3)) == T(ConstItemGetElement(3).nameId));
    // ITEM_ELEMENTS as an index is refused with null instead of reading the table.
    EXPECT_EQ(ItemCliGetElementName(ITEM_ELEMENTS), nullptr);
}

TEST_F(ItemNameTest, ItemQueriesUseTheCacheAndAddExtraLines) {
    // The basic record comes first; the detail and the extra line that follow carry the same item
    // id, 5.
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{5, 500, 2, 0, 0, 0, 0, 0x40000000, 10}));
    const uint32_t mods[] = {Mod(528, 0, 4)};
    ASSERT_TRUE(ItemCliOnDetail(5, 77, 4, base.c_str(), mods, 1));
    ASSERT_TRUE(ItemCliOnExtraText(5, u"made by [Ilsa]"));
    // The 4 is the quantity from the detail record, used when a query passes quantity 0.
    std::u16string counted = S(TextEncode(2357, N1, 4u, C1, base.c_str(), 0u));
    // Uncoloured: options without 0x1.
    EXPECT_TRUE(ItemCliItemGetName(5, ITEM_NAME_QUANTITY, 0) == counted);
    EXPECT_TRUE(ItemCliItemGetName(5, 0, 0) == base);
    // A quantity other than 0 in the query takes the place of the cached 4.
    EXPECT_TRUE(ItemCliItemGetName(5, ITEM_NAME_QUANTITY, 2) == S(TextEncode(2357, N1, 2u, C1, base.c_str(), 0u)));
    const std::u16string r4 = S(TextEncode(2436, C1, TextEncodeId(2372), N1, 4u, 0u));
    const std::u16string extra = S(TextEncode(2503, TEXT_PARAM_STR1, u"made by [Ilsa]", 0u));
    // With options 0 the extra line stays out even though the cache holds one.
    EXPECT_TRUE(ItemCliItemGetDescription(5, 0, 0) == r4);
    // The order is fixed: modifier lines, the extra line, then the flag line, with a break between
    // neighbours.
    EXPECT_TRUE(ItemCliItemGetDescription(5, ITEM_NAME_EXTRA_TEXT | ITEM_NAME_FLAG_LINE, 0) ==
                Join({r4, Break(), extra, Break(), T(77462)}));
    // The cached texts (built coloured) come back for the full options.
    std::u16string name, desc;
    ItemCliItemGetNameAndDesc(5, 0xff, 0, 0, &name, &desc);
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(name != counted);  // wrapped in its colour
    EXPECT_TRUE(desc == ItemCliItemGetDescription(5, 0xff, 0));
    // A base name that is not a valid coded string gives no name.
    ASSERT_TRUE(ItemCliOnDetail(5, 77, 1, u"plain", nullptr, 0));
    // The second detail record replaced the valid base name, so the earlier name must not be
    // served from the cache.
    EXPECT_TRUE(ItemCliItemGetName(5, 0, 0).empty());
}

// The server's extra line is shown as a literal: words that would end or
// break a literal (a coded text sent as the line) are cleaned when it
// arrives, so composing the description does not stop the client.
TEST_F(ItemNameTest, AnExtraLineWithTheCodedFormsWordsIsCleaned) {
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{5, 500, 2, 0, 0, 0, 0, 0, 10}));
    ASSERT_TRUE(ItemCliOnDetail(5, 77, 1, base.c_str(), nullptr, 0));
    // Holds two control words and a tab among three letters. The word between a and b vanishes,
    // and the two characters between b and c leave one space, giving "ab c".
    const char16_t line[] = {u'a', TERM_INTERMEDIATE, u'b', CONCAT_LITERAL, u'\t', u'c', 0};
    ASSERT_TRUE(ItemCliOnExtraText(5, line));
    EXPECT_TRUE(ItemCliItemHasExtraLine(5));
    const std::u16string extra = S(TextEncode(2503, TEXT_PARAM_STR1, u"ab c", 0u));
    EXPECT_TRUE(ItemCliItemGetDescription(5, ITEM_NAME_EXTRA_TEXT, 0) == extra);
}

// Index 0 is accepted by both lookups, while 340 is refused for items and 390 for unlocks. The
// unlock also describes the modifier words it is given.
TEST_F(ItemNameTest, PvpNamesCheckTheirIndexes) {
    std::u16string name, desc;
    EXPECT_TRUE(ItemCliPvpItemGetName(0, 0, &name, &desc));
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(ItemCliPvpItemGetName(340, 0, &name, &desc));
    const uint32_t mods[] = {Mod(528, 0, 4)};
    EXPECT_TRUE(ItemCliPvpUnlockGetName(0, 0, 1, mods, &name, &desc));
    EXPECT_TRUE(desc == S(TextEncode(2436, C1, TextEncodeId(2372), N1, 4u, 0u)));
    EXPECT_FALSE(ItemCliPvpUnlockGetName(390, 0, 1, mods, &name, &desc));
}

}  // namespace
