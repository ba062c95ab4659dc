/*
 * Hashes byte strings and integers, and keeps nodes in a chained hash table whose links are
 * embedded in the nodes. A node sits in two lists at once: the full list, in insertion order, and
 * the chain of the slot picked by the low bits of its stored hash. The full list is the lasting
 * record; the slot array can be thrown away and rebuilt from it at another size. The table neither
 * compares keys nor rejects duplicates, so a caller walks a chain with HashSlotHead and
 * HashSlotNext and compares for itself.
 */
#include "base/rtl/rtlhash.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

#include <new>

// The byte hash's table; the dictionary coder uses the same words.
extern const uint32_t g_hashTable[256] = {
    0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30, 0xC87EE224, 0x04BA0097, 0x791F0EAF, 0xA162D466,
    0x685B376A, 0xF82133BA, 0x4682D46B, 0xCB25C0C5, 0xAC3F9D22, 0xABF17202, 0xEF987728, 0x3E400B83,
    0x63003108, 0xD83F1C93, 0x5058F507, 0x032E9991, 0x3518BC24, 0x1F90D44B, 0x92508DCE, 0x42DAA15C,
    0x5B4105A3, 0x4D5026AD, 0x07F838B0, 0xE8C4D2A2, 0xF9EF4F54, 0x1FC1A85F, 0xB9041A40, 0x446F6969,
    0xACF1EE39, 0x1828CC65, 0xC2F6C59D, 0x2456C3C0, 0x64F70142, 0x9C8ADB42, 0xC76781BF, 0x6AEA07E3,
    0xE98B14BF, 0x7DBCB35E, 0x6CE78C80, 0x1E3F93DE, 0x0954FEB7, 0xB3103AEF, 0x6DAAC1EE, 0x6535E301,
    0x4A221E68, 0x819CDD81, 0x5378CE3B, 0xE7348236, 0x2C3A7BCC, 0x31C50234, 0x745319DA, 0xF0897A0B,
    0x5C182968, 0x48E018F4, 0x593E3BB6, 0xAB588C8D, 0xF1101F1F, 0x1D36E8BC, 0xABC7C7C9, 0xF58AA6C8,
    0xF75B4B98, 0xC447B576, 0x6E5290F2, 0xD344EDF8, 0x5E1BCAF1, 0xEE892405, 0x798F7609, 0x8905CC29,
    0x8977DEDC, 0x007850BC, 0x0AA3114A, 0x2F61C8F2, 0x376DFAA4, 0x0BABFC12, 0x98E64E82, 0xE6743711,
    0xE26B26B6, 0xCBB10C72, 0x87446F8F, 0x96E26C0D, 0xCF140831, 0x81F69B0B, 0x5C9DF30B, 0xB276F929,
    0x2712C5B6, 0x80EA90D6, 0x8EB30322, 0xCF7A705A, 0x57A17E8C, 0x556A2425, 0x15104549, 0x5F3D549F,
    0x5D98FDEE, 0x9D8FA73E, 0x9206C9EF, 0xEDA0541D, 0xA3164F2D, 0x04C83543, 0x9BB27230, 0xEE97F0BA,
    0xB6AEB38C, 0x41FF4DA7, 0x4023EE54, 0xECBB78BC, 0xC2C54733, 0x8850B63F, 0x93BF56EF, 0xC80177D7,
    0xE68B0C13, 0x3C1E9D4C, 0x5CB3EACC, 0xF16F5795, 0xAC2B8A5C, 0x952E466E, 0x3095B0D5, 0xEC9D3A43,
    0x23D8FCF7, 0x10C7A93F, 0x1B479FB5, 0x3664CF8F, 0xA514A56B, 0xE16C4886, 0x63828188, 0xA47F14C1,
    0x391C237C, 0xFB15911F, 0x29825A01, 0xFC66DA40, 0xB2719F4E, 0x7B0D1611, 0x8F1EE7DE, 0xA6A1E77D,
    0xDFC25D30, 0x76377036, 0x8145DB82, 0x2300A4E9, 0xA2417F88, 0x1B8C6AFC, 0x68EBDC8E, 0x48FC0C41,
    0x040C3DCD, 0x17F02C44, 0xCC40B026, 0x5089EE1E, 0x2A594C28, 0x0CC198EC, 0x3F676F3D, 0xCD0AA239,
    0x274A31A4, 0xC6B4D4FA, 0x9480A62F, 0xAF8862EF, 0x627CA44D, 0x572E89D3, 0x4C05136C, 0x60F36E8C,
    0x7DE31FEF, 0x1B97FED3, 0xED99E2BF, 0xA034D418, 0xBBDB3E04, 0x1F198B71, 0xED45E889, 0xF7F1B0DC,
    0x1592B9A5, 0x96D60F96, 0x03D616EE, 0xA5EF679D, 0x831D791D, 0x579D5FD1, 0x4B44DC48, 0x38F7A2F0,
    0x2BF34A28, 0xAF14318C, 0xBD66D20A, 0x9AC72D2A, 0xC41ADB95, 0x860B2205, 0xE0E580E7, 0x3A06669C,
    0x2D1A40A2, 0x577EDF60, 0x1A37693A, 0x3E576C35, 0xE3857565, 0xE46E75EE, 0x94E3625D, 0x7D1B9280,
    0x2A0CCCE1, 0xBAB36163, 0x66E4E087, 0x940129BB, 0x59C197CD, 0xB0634139, 0xBB2964E1, 0x17207138,
    0xD8BD3728, 0xB324876C, 0x7C72FD04, 0xBB5D9D82, 0xD9B40236, 0xC0045BF6, 0xF85100ED, 0x36493582,
    0x8D0DF92A, 0xC3328368, 0xC202E412, 0x7ADE0064, 0xD01529C6, 0x4445B2AD, 0x0F6FC63B, 0xEF976FC5,
    0x709EC6BE, 0x69D31EA1, 0x794BFEB4, 0xB522DB95, 0x700DE6DF, 0x49098B71, 0x38B7FA82, 0x11EDDC04,
    0x5BB21D9F, 0xB14BC6D4, 0x3009D754, 0x451F5F3D, 0xFAA58575, 0xFB190B0D, 0x999DF79F, 0x6798A7AA,
    0x0BC434FF, 0x429E6C15, 0xA1EA2298, 0x55A57B81, 0xD7D74B8D, 0x8FECB38B, 0x658AD588, 0xF0190227,
    0xBE5D2B36, 0x62C59613, 0xC9FEDD64, 0xADD07A1E, 0x757A7679, 0xD78B6DCC, 0x56F88B2C, 0x4CC020BB,
    0xA88B51FE, 0xF47F7691, 0x48587EDD, 0x3FCEC5DB, 0xA7E127AC, 0x561F6161, 0x37AB9607, 0xFE23282B,
};

namespace {

// List offsets count from the start of the node, so the link's place inside THashLink is added to
// the place of THashLink inside the node.
size_t FullOffset(size_t hashOffset) {
    return hashOffset + LIST_LINK_OFFSET(THashLink, m_fullLink);
}

size_t SlotOffset(size_t hashOffset) {
    return hashOffset + LIST_LINK_OFFSET(THashLink, m_slotLink);
}

// Nodes are passed as untyped pointers to their start; a pointer to the embedded link itself would
// give a wrong address.
THashLink *LinkOf(const THashTableBase *table, const void *node) {
    return reinterpret_cast<THashLink *>(reinterpret_cast<uintptr_t>(node) + table->m_hashOffset);
}

// Ends the chains but leaves the full list whole, which HashResize depends on. The count drops to
// zero with the array, so the next HashResize builds a new one whatever size is asked for.
void DestroySlots(THashTableBase *table) {
    for (uint32_t i = table->m_slotCount; i--;)
        table->m_slots[i].~TListBase();
    MemFree(table->m_slots);
    table->m_slots = nullptr;
    table->m_slotCount = 0;
}

}  // namespace

// The result depends on byte order and on wrapping 32-bit arithmetic. Empty input returns the
// starting value unchanged.
uint32_t HashBytes(const void *data, size_t bytes) {
    auto *p = static_cast<const uint8_t *>(data);
    uint32_t h = 0x325D1EAE;
    // The top byte of h picks one table word and the data byte another; both indexes stay within 0
    // to 255. The first step therefore always uses entry 0x32, from the starting value.
    for (size_t i = 0; i < bytes; ++i)
        h += g_hashTable[h >> 24] ^ g_hashTable[p[i]] ^ (h >> 6);
    return h;
}

// The bytes are taken lowest first whatever the machine's own order: 0x11223344 is hashed as 44 33
// 22 11, so the result is the same on any platform.
uint32_t HashUnsigned(uint32_t key) {
    const uint8_t bytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    return HashBytes(bytes, 4);
}

// A small key still feeds eight bytes, high zeros included, so this hash and HashUnsigned of the
// same number are not interchangeable.
uint32_t HashKey8(uint64_t key) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(key >> (8 * i));
    return HashBytes(bytes, 8);
}

// The full list is built in the initializer list because HashResize already walks it.
THashTableBase::THashTableBase(size_t hashOffset, uint32_t slots)
    : m_fullList(FullOffset(hashOffset)), m_hashOffset(hashOffset) {
    HashResize(this, slots);
}

THashTableBase::~THashTableBase() {
    HashDestroy(this);
}

void HashResize(THashTableBase *table, uint32_t count) {
    // A power of two makes count - 1 a mask of low bits: with 16 slots the mask is 15, and hash
    // 0x123 falls in slot 3.
    ASSERT(!(count & (count - 1)));
    ASSERT(count >= 2);
    if (count == table->m_slotCount)
        return;
    DestroySlots(table);
    table->m_slots = static_cast<TListBase *>(MEMALLOC(sizeof(TListBase) * count));
    for (uint32_t i = 0; i < count; ++i)
        new (&table->m_slots[i]) TListBase(SlotOffset(table->m_hashOffset));
    table->m_slotCount = count;
    table->m_slotMask = count - 1;
    // Rebuilt from the full list, so every chain stays in insertion order.
    for (void *node = ListHead(&table->m_fullList); node; node = ListNextNode(&table->m_fullList, node)) {
        // The stored hash is enough to place a node again, so no key is read or hashed during a
        // resize.
        TListBase *slot = &table->m_slots[LinkOf(table, node)->m_hash & table->m_slotMask];
        ListLink(slot, node, LIST_LINK_BEFORE, nullptr);
    }
}

// Doubles the slots when the target chain already holds four nodes and the doubled count stays
// within m_slotLimit. With 16 slots and a limit of 64, a fifth node in one chain brings 32 slots.
// It doubles at most once per call, so chains can still grow longer than four. The table must have
// its slots at this point.
void HashAdd(THashTableBase *table, void *node, uint32_t hash) {
    THashLink *link = LinkOf(table, node);
    // Takes the node out of the lists it is in, so a node can be added again under a new hash.
    link->Unlink();
    link->m_hash = hash;
    TListBase *slot = &table->m_slots[hash & table->m_slotMask];
    if (2 * table->m_slotCount <= table->m_slotLimit) {
        uint32_t chain = 0;
        for (void *n = ListHead(slot); n; n = ListNextNode(slot, n))
            ++chain;
        if (chain >= 4) {
            HashResize(table, 2 * table->m_slotCount);
            // The resize freed the old array, so the slot pointer has to be found again with the
            // new mask.
            slot = &table->m_slots[hash & table->m_slotMask];
        }
    }
    // Linked only after a possible resize. Were the node already in the full list, the rebuild
    // would put it into its slot and the next line would link it a second time.
    ListLink(&table->m_fullList, node, LIST_LINK_BEFORE, nullptr);
    ListLink(slot, node, LIST_LINK_BEFORE, nullptr);
}

// The chain holds all nodes whose hashes share the masked low bits: with 16 slots, 0x13 and 0x23
// meet in slot 3. Returns null for an empty chain or once the table has been destroyed.
void *HashSlotHead(const THashTableBase *table, uint32_t hash) {
    return table->m_slots ? ListHead(&table->m_slots[hash & table->m_slotMask]) : nullptr;
}

// The chain is found from the node's own stored hash, so the node must still be in this table. To
// remove nodes during a walk, fetch the next one first.
void *HashSlotNext(const THashTableBase *table, const void *node) {
    return ListNextNode(&table->m_slots[LinkOf(table, node)->m_hash & table->m_slotMask], node);
}

// Afterwards lookups find nothing, and HashResize must supply new slots before HashAdd is used
// again. Running it a second time, as the destructor does after an explicit call, finds no slots
// left to destroy.
void HashDestroy(THashTableBase *table) {
    DestroySlots(table);
    ListUnlinkAll(&table->m_fullList);
}
