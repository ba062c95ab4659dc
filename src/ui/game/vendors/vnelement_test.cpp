/*
 * Runs the crafting element cache against a real item client that is fed encoded messages, so each
 * check compares the table with items the client itself holds. The fixture registers the message
 * handlers, builds an inventory with a carried bag and a storage pane, and puts material stacks
 * into slots. The tests change an item in the client first and then tell the cache, because the
 * return value of that call and the new order and total are what they check. They cover ordering,
 * which items count, and the lifetime of the table.
 */
#include "ui/game/vendors/vnelement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "download/dlapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"

namespace {

constexpr uint32_t INV = 7, PACK = 101, STORE = 102;
constexpr uint32_t IRON = 3, WOOD = 9;

// Packs a modifier word with the id from bit 20 up and the argument from bit 8 up. Mod(592, 3)
// gives 0x25000300. Modifier 592 is the one these tests use to give an item its element.
uint32_t Mod(uint32_t id, uint32_t arg) {
    return (id << 20) | (arg << 8);
}

// The item client with a player inventory of one carried bag and one
// storage pane, its messages handed over as the server would send them.
class VnElementTest : public ::testing::Test {
protected:
    // The order matters: the handlers are registered and the property context is set before the
    // wire exists, and the log queue is there before the first message goes out, so that Send
    // already has all it needs.
    void SetUp() override {
        DownloadTestSetFileClient(nullptr);
        ItemCliMsgRegister();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 0);
        m_wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        m_log = LogQueueCreate(0);
        LogThrottleReset();
        Send(327, {INV, 0});
        Send(322, {INV, 1, 0, PACK, 20, 0});
        Send(322, {INV, 4, 8, STORE, 20, 0});
    }
    // Takes things down in the opposite direction: the cache goes first, while the item client is
    // still up. The previous property context is put back before the fixture's own is destroyed,
    // so no destroyed context stays current.
    void TearDown() override {
        if (VnElementCacheExists())
            VnElementCacheDestroy();
        LogQueueDestroy(m_log);
        m_wire.reset();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
    }
    void Send(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(m_wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    }
    // A material stack of an element put into a bag slot.
    void Material(uint32_t id, uint32_t element, uint32_t quantity, uint32_t bag = PACK, uint32_t type = 11) {
        // The basic record comes first, then the details with quantity and element, and last the
        // slot. The type defaults to 11, the material type; passing another one makes an item that
        // must not count.
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 1000, uint8_t(type), 0, 0, 0, 0, 0, 1}));
        const uint32_t mods[1] = {Mod(592, element)};
        ASSERT_TRUE(ItemCliOnDetail(id, 0, quantity, u"", mods, 1));
        // The slot number grows with each call whichever bag is used, so two stacks of one test do
        // not land in the same slot.
        Send(321, {INV, id, bag, m_slot++});
    }
    // Walks the element from its smallest stack until the cache returns 0, and also checks that
    // the cursor was left at the end value, which an element without stacks must reach on the
    // first call.
    static std::vector<uint32_t> Stacks(uint32_t element) {
        std::vector<uint32_t> ids;
        int32_t cursor = VN_ELEMENT_CURSOR_START;
        while (uint32_t id = VnElementCacheNextItem(element, &cursor))
            ids.push_back(id);
        EXPECT_EQ(cursor, VN_ELEMENT_CURSOR_END);
        return ids;
    }

    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    std::unique_ptr<CharTestWire> m_wire;
    HLogQueue m_log = nullptr;
    uint32_t m_slot = 0;
};

TEST_F(VnElementTest, StacksRunSmallestFirstAndEqualOnesInArrivalOrder) {
    Material(1, IRON, 5);
    Material(2, IRON, 2);
    Material(3, IRON, 5);
    Material(4, WOOD, 8, STORE);  // stored materials are not carried
    VnElementCacheCreate();
    EXPECT_EQ(Stacks(IRON), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(VnElementCacheGetTotal(IRON), 12u);
    EXPECT_EQ(Stacks(WOOD), std::vector<uint32_t>{}) << "an element without items ends at once";
    EXPECT_EQ(VnElementCacheGetTotal(WOOD), 0u);

    // The client's quantity changes first; the update call then moves the stack. The total goes
    // from 5 + 2 + 5 = 12 to 5 + 7 + 5 = 17.
    ASSERT_TRUE(ItemCliOnQuantity(2, 7));
    EXPECT_EQ(VnElementCacheUpdateItem(2), 1u);
    EXPECT_EQ(Stacks(IRON), (std::vector<uint32_t>{1, 3, 2})) << "the grown stack moves behind both 5s";
    EXPECT_EQ(VnElementCacheGetTotal(IRON), 17u);
    EXPECT_EQ(VnElementCacheUpdateItem(2), 0u) << "nothing changed";

    EXPECT_EQ(VnElementCacheRemoveItem(1), 1u);
    EXPECT_EQ(VnElementCacheRemoveItem(1), 0u);
    EXPECT_EQ(Stacks(IRON), (std::vector<uint32_t>{3, 2}));
    EXPECT_EQ(VnElementCacheGetTotal(IRON), 12u);
    EXPECT_EQ(VnElementCacheAddItem(1), 1u) << "a freed node is taken again";
    EXPECT_EQ(VnElementCacheAddItem(1), 0u) << "a stack counts once";
    // Item 1 comes back with 5 units and lands behind item 3, which also has 5. Equal stacks
    // follow the order in which they were added, not their item ids.
    EXPECT_EQ(Stacks(IRON), (std::vector<uint32_t>{3, 1, 2}));
    EXPECT_EQ(VnElementCacheGetTotal(IRON), 17u);
}

TEST_F(VnElementTest, OnlyCarriedMaterialsWithAnElementCount) {
    Material(1, IRON, 4);
    Material(2, IRON, 3, PACK, 2);  // not a material
    Material(3, ITEM_ELEMENTS, 6);  // "no element" on a material
    Material(4, 0x3FF, 6);          // past the table
    Material(5, WOOD, 1);
    VnElementCacheCreate();
    EXPECT_EQ(VnElementCacheGetTotal(IRON), 4u);
    EXPECT_EQ(VnElementCacheGetTotal(WOOD), 1u);
    EXPECT_EQ(VnElementCacheGetTotal(ITEM_ELEMENTS), 0u);
    EXPECT_EQ(VnElementCacheGetTotal(0xFFFFFFFF), 0u);
    std::vector<std::u16string> lines;
    EXPECT_GE(RtlTestLogCount(m_log, &lines, u"material item 4 of element 1023 not counted"), 1u);
    EXPECT_GE(RtlTestLogCount(m_log, &lines, u"material item 3 of element 41 not counted"), 1u);

    // Items 2, 3 and 4 are known to the client but do not count; 999 was never sent. All three
    // calls must refuse each of them and leave the iron total alone.
    for (uint32_t item : {2u, 3u, 4u, 999u}) {
        EXPECT_EQ(VnElementCacheAddItem(item), 0u) << item;
        EXPECT_EQ(VnElementCacheUpdateItem(item), 0u) << item;
        EXPECT_EQ(VnElementCacheRemoveItem(item), 0u) << item;
    }
    EXPECT_EQ(VnElementCacheGetTotal(IRON), 4u);
    int32_t cursor = VN_ELEMENT_CURSOR_END;
    EXPECT_EQ(VnElementCacheNextItem(IRON, &cursor), 0u);
    cursor = 12345;  // a stale cursor past the nodes
    EXPECT_EQ(VnElementCacheNextItem(IRON, &cursor), 0u);

    // Moved into storage: no longer carried.
    Send(334, {INV, 5, STORE, 0});
    // The quantity is still 1, but the item no longer counts, and that alone makes the update
    // report a change.
    EXPECT_EQ(VnElementCacheUpdateItem(5), 1u);
    EXPECT_EQ(VnElementCacheGetTotal(WOOD), 0u);
    // The server turns a counted material into another element.
    const uint32_t mods[1] = {Mod(592, WOOD)};
    ASSERT_TRUE(ItemCliOnDetail(1, 0, 4, u"", mods, 1));
    // The 4 units leave iron and join wood although the quantity stayed the same, so the update
    // has to compare the element as well.
    EXPECT_EQ(VnElementCacheUpdateItem(1), 1u);
    EXPECT_EQ(VnElementCacheGetTotal(IRON), 0u);
    EXPECT_EQ(Stacks(WOOD), std::vector<uint32_t>{1});
    // Its details dropped: it counts nowhere until they come again.
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{1, 1000, 11, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(VnElementCacheUpdateItem(1), 1u);
    EXPECT_EQ(VnElementCacheGetTotal(WOOD), 0u);
    ASSERT_TRUE(ItemCliOnDetail(1, 0, 9, u"", mods, 1));
    EXPECT_EQ(VnElementCacheUpdateItem(1), 1u);
    EXPECT_EQ(VnElementCacheGetTotal(WOOD), 9u);
}

TEST_F(VnElementTest, CreatedOnceAndOnlyWhileItExists) {
    // A death test runs its statement in a child process, so the abort does not end this test and
    // the parent still has no table afterwards.
    EXPECT_DEATH(VnElementCacheGetTotal(IRON), "s_elementTable");
    EXPECT_DEATH(VnElementCacheAddItem(1), "s_elementTable");
    VnElementCacheCreate();
    // The second creation dies in the child process; the parent keeps its first table, which the
    // next line destroys.
    EXPECT_DEATH(VnElementCacheCreate(), "!s_elementTable");
    VnElementCacheDestroy();
    EXPECT_FALSE(VnElementCacheExists());
    // Without a player inventory the table starts empty.
    Send(328, {INV});
    VnElementCacheCreate();
    EXPECT_EQ(VnElementCacheGetTotal(IRON), 0u);
}

}  // namespace
