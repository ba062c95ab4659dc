/*
 * Feeds encoded item messages through a test wire into the item client's handlers, then checks the
 * resulting items, notices, file requests and market lists through the public getters. The fixture
 * sets the test files, registers the message tables, installs its own prop context and clock and
 * opens the wire; teardown undoes this. Two tests hang a frame on the root to record notices,
 * since what a handler has done by the time of a notice shows only while the notice is delivered.
 * The last test runs the other way and sends client messages to the server end.
 */
#include "item/cli/itclimsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestdata.h"
#include "download/dlapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "item/cli/itcliapi.h"
#include "item/cli/testsupport/itclitestfiles.h"

namespace {

// The values stand for the message's fields in wire order, without the id; lists are preceded by
// their count, as in the 357 records below.
CharTestRecord Msg(uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(g_itemRecvDefs, id, values);
}

// Packs a modifier word as the name builder unpacks it: the id from bit 20, a ten-bit argument
// from bit 8 and a low byte. Mod(587, 4) gives 0x24B00400.
uint32_t Mod(uint32_t id, uint32_t arg, uint32_t low = 0) { return (id << 20) | (arg << 8) | low; }

class ItemMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ItemCliTestSetFiles();
        ItemCliMsgClearHandlers();
        ItemCliMsgRegister();
        // The context that was current is kept so that TearDown can put it back after the test's
        // own one is gone.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 0);
        m_wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
    }
    // The wire goes first, while the context it was made under still exists. The earlier context
    // is made current before m_prop is destroyed, so a destroyed context is not left as the
    // current one.
    void TearDown() override {
        m_wire.reset();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        ItemCliMsgClearHandlers();
        DownloadTestSetFileClient(nullptr);
    }
    bool Send(uint32_t id, std::initializer_list<CharTestValue> values) { return m_wire->Send(Msg(id, values)); }
    // Describes an item in full with quantity 3 and the name Axe. It sends at most two modifiers;
    // a longer list loses the rest. The assertion at the end is fatal to this helper alone: after
    // a failure the calling test still goes on.
    void Full(uint32_t item, uint32_t fileWord, std::vector<uint32_t> mods) {
        // 357: basic fields, definition, quantity, name, modifiers.
        CharTestRecord r;
        switch (mods.size()) {
        case 0:
            r = Msg(357, {item, fileWord, 2, 0, 0, 0, 0, 0, 25, 9, 3, u"Axe", 0});
            break;
        case 1:
            r = Msg(357, {item, fileWord, 2, 0, 0, 0, 0, 0, 25, 9, 3, u"Axe", 1, mods[0]});
            break;
        default:
            r = Msg(357, {item, fileWord, 2, 0, 0, 0, 0, 0, 25, 9, 3, u"Axe", 2, mods[0], mods[1]});
            break;
        }
        ASSERT_TRUE(m_wire->Send(r));
    }
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    std::unique_ptr<CharTestWire> m_wire;
};

TEST_F(ItemMsgTest, ItemMessagesCreateChangeReplaceAndDeleteItems) {
    Full(40, 0x80000000 | 900, {Mod(587, 4), Mod(592, 9)});
    ASSERT_TRUE(ItemCliValidate(40));
    EXPECT_TRUE(ItemCliItemIsDetailHigh(40));
    EXPECT_EQ(ItemCliGetItemQuantity(40), 3u);
    EXPECT_EQ(ItemCliItemGetDamageType(40), 4u);
    EXPECT_EQ(ItemCliItemGetElement(40), 9u);
    EXPECT_EQ(std::u16string(ItemCliItemGetBaseName(40)), u"Axe");
    // The high bit of the file word is not part of the file id: 0x80000000 | 900 is stored as 900,
    // and the bit shows up as the item's high detail.
    EXPECT_EQ(ItemCliGetItemData(40)->fileId, 900u);
    EXPECT_EQ(ItemCliTestRequested(), (std::vector<uint32_t>{900}));
    ASSERT_TRUE(Send(316, {40, 12}));
    EXPECT_EQ(ItemCliGetItemQuantity(40), 12u);
    ASSERT_TRUE(Send(345, {40, 77}));
    ASSERT_TRUE(Send(350, {40, 4}));
    EXPECT_EQ(ItemCliItemGetProfession(40), 4u);
    ASSERT_TRUE(Send(317, {40, u"bound"}));
    EXPECT_TRUE(ItemCliItemHasExtraLine(40));
    // The same item described without the high bit loses its high detail, while the offer price
    // set by message 345 has to survive the update.
    ASSERT_TRUE(Send(354, {40, 900, 4, 0, 0, 0, 0, 0, 25}));
    EXPECT_FALSE(ItemCliItemIsDetailHigh(40));
    EXPECT_EQ(ItemCliItemGetOfferPrice(40), 77u);
    ASSERT_TRUE(Send(356, {40, 5, 2, u"Bow", 0}));
    uint32_t count = 0;
    ItemCliItemGetModifiers(40, &count);
    // The message carried no modifiers, yet the list counts one word: the stored list keeps a
    // closing word, which the name builder's ArgsOf takes off again.
    EXPECT_EQ(count, 1u);
    // Unknown items, a zero file id: dropped, the connection goes on.
    ASSERT_TRUE(Send(356, {41, 5, 2, u"Bow", 0}));
    ASSERT_TRUE(Send(354, {42, 0, 4, 0, 0, 0, 0, 0, 25}));
    EXPECT_FALSE(ItemCliValidate(41));
    EXPECT_FALSE(ItemCliValidate(42));
    ASSERT_TRUE(Send(318, {40, 901}));
    EXPECT_EQ(ItemCliTestRequested().back(), 901u);
    // 353: equal ids change nothing; a new id only announces; an old id is deleted.
    ASSERT_TRUE(Send(353, {40, 40}));
    EXPECT_TRUE(ItemCliValidate(40));
    ASSERT_TRUE(Send(353, {43, 0}));
    ASSERT_TRUE(Send(353, {0, 40}));
    EXPECT_FALSE(ItemCliValidate(40));
    ASSERT_TRUE(Send(315, {3, 1, u"a", u"b", u"c", u"d"}));
}

std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_notices;

// Reads two words of each notice, as the game view does of a shared id.
int32_t KeepTwoWords(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= UI_MSG_ITEM_REPLACED_NEW && hdr->msgId <= UI_MSG_ITEM_REPLACED_SAME && msg) {
        const auto *words = static_cast<const uint32_t *>(msg);
        s_notices.push_back({hdr->msgId, {words[0], words[1]}});
    }
    return FrameDefProc(hdr, msg, out);
}

// The replacement's notices carry their item and a zero word after it: a
// reader of two words of the same id stays inside the payload.
TEST_F(ItemMsgTest, ReplacementNoticesCarryAZeroWordAfterTheItem) {
    // The root may already belong to someone else in the process, so it is created, and later
    // destroyed, only when none was there.
    const bool ownsRoot = !FrameRootGet();
    if (ownsRoot)
        FrameCreateRoot();
    const FrameId listener = FrameCreate(0, 0, 0, KeepTwoWords, 0, nullptr);
    for (uint32_t id : {UI_MSG_ITEM_REPLACED_NEW, UI_MSG_ITEM_DELETED, UI_MSG_ITEM_REPLACED_SAME})
        FrameRegisterMsg(listener, id);
    s_notices.clear();
    Full(40, 0x80000000 | 900, {});
    ASSERT_TRUE(Send(353, {40, 40}));
    // Item 43 replaces item 40. The deletion is expected before the arrival of the new item, and
    // no item 43 has to exist for its notice to be sent.
    ASSERT_TRUE(Send(353, {43, 40}));
    using Notice = std::pair<uint32_t, std::vector<uint32_t>>;
    EXPECT_EQ(s_notices, (std::vector<Notice>{{UI_MSG_ITEM_REPLACED_SAME, {40, 0}},
                                              {UI_MSG_ITEM_DELETED, {40, 0}},
                                              {UI_MSG_ITEM_REPLACED_NEW, {43, 0}}}));
    FrameDestroy(listener);
    if (ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    // The list outlives the test, so it is emptied before and after use.
    s_notices.clear();
}

std::vector<std::u16string> s_namesHeard;

// Reads the changed item's name, as a vendor row does on the notice.
int32_t ReadChangedName(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The name is looked up inside the callback on purpose: this records what a window would read
    // at the moment of the notice, not what the item holds once the message is finished.
    if (hdr->msgId == UI_MSG_ITEM_CHANGED && msg)
        s_namesHeard.emplace_back(ItemCliItemGetBaseName(*static_cast<const uint32_t *>(msg)));
    return FrameDefProc(hdr, msg, out);
}

// A known item described again is announced once its new details are in; a
// basic update alone announces an item without details, which its windows
// read as empty rather than ending the process.
TEST_F(ItemMsgTest, ChangedItemsAreAnnouncedWithTheirNewDetails) {
    const bool ownsRoot = !FrameRootGet();
    if (ownsRoot)
        FrameCreateRoot();
    const FrameId listener = FrameCreate(0, 0, 0, ReadChangedName, 0, nullptr);
    FrameRegisterMsg(listener, UI_MSG_ITEM_CHANGED);
    s_namesHeard.clear();
    Full(40, 0x80000000 | 900, {});
    EXPECT_TRUE(s_namesHeard.empty());  // a new item is not a change
    ASSERT_TRUE(Send(357, {40, 900, 2, 0, 0, 0, 0, 0, 25, 9, 3, u"Sword", 0}));
    ASSERT_TRUE(Send(354, {40, 900, 2, 0, 0, 0, 0, 0, 25}));
    // Message 357 brings one notice, not two, and by then the new name is in. Message 354 drops
    // the details, so the second name heard is empty.
    EXPECT_EQ(s_namesHeard, (std::vector<std::u16string>{u"Sword", u""}));
    FrameDestroy(listener);
    if (ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    s_namesHeard.clear();
}

TEST_F(ItemMsgTest, CompositeItemsPutIntoABagAskForTheirPartFiles) {
    // Flag 0x4: the file id names a composite, whose entry names the part files.
    CCpsDataWriter data(1);
    // The entry's index in the composite data is what the item message below sends as its file id.
    const uint32_t composite = data.AddEntry(20u << COMPOSITE_WORD_CLASS_SHIFT, {{0, 0x5000}, {6, 0x5060}});
    const CpsBytes bytes = data.Bytes();
    ASSERT_TRUE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(Send(354, {50, 0x80000000u | composite, 2, 0, 0, 0, 0, 4, 1}));
    ASSERT_TRUE(Send(354, {51, 0x80000000u | 8, 2, 0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(Send(327, {3, 0}));
    ASSERT_TRUE(Send(322, {3, 1, 0, 60, 5, 0}));
    // Requests made while the items were described are discarded, so the check sees just those
    // caused by putting them into the bag.
    ItemCliTestRequested().clear();
    ASSERT_TRUE(Send(321, {3, 50, 60, 0}));
    ASSERT_TRUE(Send(321, {3, 51, 60, 1}));
    // Item 50 asks for both part files in the order of its entry. Item 51 lacks the flag and adds
    // no request here.
    EXPECT_EQ(ItemCliTestRequested(), (std::vector<uint32_t>{0x5000, 0x5060}));
    CompositeDataFree();
}

TEST_F(ItemMsgTest, MarketListsTakeOverPendingEntriesAndBadListIndexesAreDropped) {
    ASSERT_TRUE(Send(347, {10, 1, 2, 30}));
    ASSERT_TRUE(Send(347, {11, 1, 2, 0}));
    ASSERT_TRUE(Send(348, {2, 7}));
    uint32_t count = 0, tag = 0;
    const ItemMarketEntry *e = ItemCliMarketGetList(2, &count, &tag);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(tag, 7u);
    EXPECT_EQ(e[0].a, 10u);
    // The last field of message 347 is an age: 30 is stored as a time 30 earlier than that of the
    // entry sent with 0.
    EXPECT_EQ(e[1].time - e[0].time, 30u);
    // Taking over again with nothing pending empties the list.
    ASSERT_TRUE(Send(348, {2, 8}));
    ItemCliMarketGetList(2, &count, &tag);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(tag, 8u);
    // This entry stays pending across the two dropped messages. Valid lists are 0 to 5, so 6 is
    // the first index refused, and list 5 must still receive the entry afterwards.
    ASSERT_TRUE(Send(347, {12, 0, 0, 0}));
    ASSERT_TRUE(Send(348, {6, 1}));  // no such list
    ASSERT_TRUE(Send(348, {255, 1}));
    ASSERT_TRUE(Send(348, {5, 1}));
    ItemCliMarketGetList(5, &count, &tag);
    EXPECT_EQ(count, 1u);
    // Replacing a known item takes it out of the market lists.
    Full(12, 500, {});
    ASSERT_TRUE(Send(355, {12, 500, 2, 0, 0, 0, 0, 0, 1}));
    ItemCliMarketGetList(5, &count, &tag);
    EXPECT_EQ(count, 0u);
    ItemCliReset();
    // After a reset the slot is empty and gives null, unlike a list that exists with no entries.
    EXPECT_EQ(ItemCliMarketGetList(5, &count, &tag), nullptr);
}

TEST_F(ItemMsgTest, EveryTableEntryIsWellFormedAndClientMessagesReachTheServer) {
    for (const MsgRecvDef &d : g_itemRecvDefs) {
        EXPECT_GE(d.cmds[0], ITEM_MSG_RECV_FIRST);
        EXPECT_LE(d.cmds[0], ITEM_MSG_RECV_LAST);
        // The range 312 to 369 spans 58 ids while the table has 56 entries; 333 and 342 are the
        // two that are left out.
        EXPECT_NE(d.cmds[0], 333u);
        EXPECT_NE(d.cmds[0], 342u);
    }
    uint32_t dyes[] = {1, 2};
    uintptr_t move[] = {121, 40, 3, 7};
    // A list field takes two values, its count and then a pointer to the words. The count given to
    // ItemCliMsgSend covers the id as well, hence 4 for both messages.
    uintptr_t dye[] = {113, 40, 2, reinterpret_cast<uintptr_t>(dyes)};
    ASSERT_TRUE(ItemCliMsgSend(move, 4));
    ASSERT_TRUE(ItemCliMsgSend(dye, 4));
    std::vector<CharTestWire::Message> got = m_wire->Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 121u);
    EXPECT_EQ(got[1].id, 113u);
}

}  // namespace
