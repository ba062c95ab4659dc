/*
 * Checks the hash table through two small element types, one keyed by an id that is its own hash
 * and one by text compared without case. Nodes are linked in place, on the stack or in a deque, so
 * results are compared as node addresses and as ids in list order. The last test expects the
 * process to die.
 */
#include "base/rtl/rtlhash.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

struct IdNode : THashKeyId {
    explicit IdNode(uint32_t id) { m_id = id; }
    THashLink hash;
};

struct NameNode : THashKeyStrI {
    explicit NameNode(const char16_t *name) { m_str = name; }
    THashLink hash;
};

using IdTable = THashTable<IdNode, THashKeyId>;

std::vector<uint32_t> Ids(const IdTable &table) {
    std::vector<uint32_t> out;
    for (IdNode *n = table.Head(); n; n = table.Next(n))
        out.push_back(n->m_id);
    return out;
}

THashKeyId Id(uint32_t id) {
    THashKeyId key;
    key.m_id = id;
    return key;
}

}  // namespace

TEST(Hash, ByteHash) {
    const uint8_t zeros[4] = {};
    EXPECT_EQ(HashUnsigned(0), HashBytes(zeros, 4));  // no shortcut for 0
    EXPECT_NE(HashUnsigned(0), 0x325D1EAEu);
    const uint8_t le[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(HashUnsigned(0x12345678), HashBytes(le, 4));
    EXPECT_EQ(HashBytes(nullptr, 0), 0x325D1EAEu);
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(HashKey8(0x0807060504030201ull), HashBytes(eight, 8));
}

TEST(Hash, GrowsAtAChainOfFourUpToTheLimit) {
    IdTable table(LIST_LINK_OFFSET(IdNode, hash));
    EXPECT_EQ(table.SlotCount(), 8u);
    // A deque builds nodes in place and does not move them as it grows; IdNode cannot be copied,
    // and the table links the nodes themselves.
    std::deque<IdNode> nodes;
    for (uint32_t i = 0; i < 5; ++i)
        nodes.emplace_back(i * 8);  // every id in slot 0
    for (int i = 0; i < 4; ++i)
        table.Add(&nodes[i]);
    EXPECT_EQ(table.SlotCount(), 8u);
    // This add meets a chain of four, so the slots double from 8 to 16.
    table.Add(&nodes[4]);
    EXPECT_EQ(table.SlotCount(), 16u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(table.Find(Id(i * 8)), &nodes[i]);
    // 40 shares its low four bits with 8 and 24, so the miss has to come from comparing hashes,
    // not from an empty slot.
    EXPECT_EQ(table.Find(Id(40)), nullptr);

    IdTable big(LIST_LINK_OFFSET(IdNode, hash), 1024);
    std::deque<IdNode> many;
    for (uint32_t i = 0; i < 10; ++i)
        many.emplace_back(i * 1024);
    for (IdNode &n : many)
        big.Add(&n);
    // All ten ids share their low ten bits, yet the count stays at HASH_SLOT_LIMIT.
    EXPECT_EQ(big.SlotCount(), 1024u);
    EXPECT_EQ(big.Find(Id(9 * 1024)), &many[9]);
}

TEST(Hash, ReAddMovesToTheEndAndRemove) {
    IdTable table(LIST_LINK_OFFSET(IdNode, hash));
    IdNode a(1), b(2), c(3);
    table.Add(&a);
    table.Add(&b);
    table.Add(&c);
    table.Add(&a);
    EXPECT_EQ(Ids(table), (std::vector<uint32_t>{2, 3, 1}));
    table.Remove(&b);
    EXPECT_EQ(table.Find(Id(2)), nullptr);
    {
        IdNode temp(4);
        table.Add(&temp);
    }  // a dying node leaves the table
    EXPECT_EQ(Ids(table), (std::vector<uint32_t>{3, 1}));
    table.Resize(64);
    EXPECT_EQ(table.Find(Id(3)), &c);
    HashDestroy(&table);
    EXPECT_FALSE(a.hash.IsLinked());
}

TEST(Hash, CaseInsensitiveStringKeys) {
    THashTable<NameNode, THashKeyStrI> table(LIST_LINK_OFFSET(NameNode, hash));
    NameNode fire(u"Fire"), ice(u"ICE");
    table.Add(&fire);
    table.Add(&ice);
    THashKeyStrI key;
    key.m_str = u"fIRE";
    EXPECT_EQ(table.Find(key), &fire);
    key.m_str = u"ice";
    EXPECT_EQ(table.Find(key), &ice);
    key.m_str = u"ic";
    EXPECT_EQ(table.Find(key), nullptr);
}

TEST(HashDeath, SlotCountNotAPowerOfTwo) {
    IdTable table(LIST_LINK_OFFSET(IdNode, hash));
    // 12 & 11 is 8, not 0, so 12 is no power of two.
    EXPECT_DEATH(table.Resize(12), "count - 1");
}
