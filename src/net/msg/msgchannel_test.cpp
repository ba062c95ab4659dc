/*
 * Tests the definition checks, the channel registry, the context property and the traffic
 * counters. The registry is shared by the process, so tests that register use protocol ids of
 * their own. Expected assertions run as death tests, whose effects stay in a child process. The
 * counter test passes its own times, which makes the buckets predictable.
 */
#include "net/msg/msgchannel.h"

#include <gtest/gtest.h>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"

namespace {

int Accept(const void *, void *) {
    return 1;
}

TEST(MsgDef, RecordSizesBySlot) {
    const uint32_t idOnly[] = {1};
    EXPECT_EQ(MsgDefValidate(idOnly, 1, 512), 4u);
    // u32, 2-byte integer, 16-byte block, block of up to 8 four-byte elements, 20-char string.
    const uint32_t mixed[] = {2, 0x0, 0x204, 0x1005, 0x82b, 0x6, 0x1417};
    // 0x1417 is type 7 with shift 1 and count 20, so its slot is 40 bytes; 0x82b announces up to 8
    // elements of 4 bytes.
    EXPECT_EQ(MsgDefValidate(mixed, 7, 512), 4u + 4 + 4 + 16 + 4 + 32 + 40);
    // Structure of up to 64 elements of {u32, 1-byte integer}: room for 65.
    const uint32_t structs[] = {3, 0x0, 0x400c, 0x0, 0x104};
    EXPECT_EQ(MsgDefValidate(structs, 5, 512), 4u + 4 + 4 + 65 * 8);
}

TEST(MsgDefDeath, InvalidDefinitionsAssert) {
    const uint32_t countWithoutBlock[] = {1, 0x82b, 0x0};
    EXPECT_DEATH(MsgDefValidate(countWithoutBlock, 3, 512), "lastFieldMaxVarBytes");
    const uint32_t twoStructs[] = {1, 0x200c, 0x0, 0x200c, 0x0};
    EXPECT_DEATH(MsgDefValidate(twoStructs, 5, 512), "structCmdStartBytes");
    // Count 255 is within half of 4096 but odd, so the evenness check fires.
    const uint32_t oddString[] = {1, 0xFF17};
    EXPECT_DEATH(MsgDefValidate(oddString, 2, 4096), "strChars");
    const uint32_t bigStruct[] = {1, 0x400c, 0x10017};  // 65 x 512 bytes > 8192
    const MsgRecvDef bigDef[] = {{bigStruct, 3, Accept}};
    // The owner-0 receive limit of 4096 lets the 512-byte string pass, so it is the total of 8 +
    // 65 * 512 that fails.
    EXPECT_DEATH(MsgChannelRegister(901, 0, nullptr, 0, bigDef, 1), "MSG_MAX_BUFFER_SIZE");
    const uint32_t badType[] = {1, 0xD};
    EXPECT_DEATH(MsgDefValidate(badType, 2, 512), "No valid case");
    // A count of 5 passes the 512 limit and fails the 4-byte one.
    const uint32_t wideInt[] = {1, 0x504};
    EXPECT_DEATH(MsgDefValidate(wideInt, 2, 512), "cmdBytes <= sizeof");
}

TEST(MsgChannel, RegistrationsMergeAndLookupsMiss) {
    // Static because the channel keeps pointers to these words.
    static const uint32_t a1[] = {1, 0x0};
    static const uint32_t a5[] = {5, 0x404};
    static const uint32_t b9[] = {9, 0x1417};
    static const MsgSendDef sendA[] = {{a1, 2}};
    static const MsgRecvDef recvA[] = {{a5, 2, Accept}};
    static const MsgRecvDef recvB[] = {{b9, 2, Accept}};
    MsgChannelRegister(910, 0, sendA, 1, recvA, 1);
    MsgChannelRegister(910, 0, nullptr, 0, recvB, 1);
    uint32_t maxRecv = 0;
    MsgChannel *channel = MsgChannelAcquire(910, 0, &maxRecv);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(maxRecv, 4u + 40);
    // One reference belongs to the registry and one to the acquire above.
    EXPECT_EQ(MsgChannelGetRefCount(channel), 2u);
    EXPECT_NE(MsgChannelGetRecvDef(channel, 5), nullptr);
    EXPECT_NE(MsgChannelGetRecvDef(channel, 9), nullptr);
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 6), nullptr);   // empty slot
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 10), nullptr);  // equal to the count
    EXPECT_EQ(MsgChannelGetSendDef(channel, 1)->count, 2u);
    // Id 1 made a two-slot array, so 0 is an empty slot and 2 lies past the end.
    EXPECT_DEATH(MsgChannelGetSendDef(channel, 0), "sendMsg->count");
    EXPECT_DEATH(MsgChannelGetSendDef(channel, 2), "messageId <");
    MsgChannelUnregister(910, 0);
    EXPECT_EQ(MsgChannelGetRefCount(channel), 1u);  // the holder keeps it alive
    MsgChannelRelease(channel);
    EXPECT_EQ(MsgChannelAcquire(910, 0, &maxRecv), nullptr);
    EXPECT_EQ(maxRecv, 0u);
}

TEST(MsgChannelDeath, IdDefinedTwiceAsserts) {
    static const uint32_t d[] = {3, 0x0};
    static const MsgRecvDef recv[] = {{d, 2, Accept}};
    MsgChannelRegister(920, 0, nullptr, 0, recv, 1);
    EXPECT_DEATH(MsgChannelRegister(920, 0, nullptr, 0, recv, 1), "!dst->count");
    // The second registration failed in the child process, so one registration is left to remove
    // here.
    MsgChannelUnregister(920, 0);
}

TEST(MsgChannel, FieldLimitsByOwnerAndProtocol) {
    EXPECT_EQ(MsgChannelGetSendLimit(0, 0), 512u);
    EXPECT_EQ(MsgChannelGetRecvLimit(0, 0), 4096u);
    EXPECT_EQ(MsgChannelGetSendLimit(3, 1), 4096u);
    EXPECT_EQ(MsgChannelGetRecvLimit(3, 1), 512u);
    EXPECT_EQ(MsgChannelGetRecvLimit(0x83, 1), 4096u);
}

TEST(MsgProp, EveryContextHasAnEmptyConnectionArray) {
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContext *previous = PropContextGet();
    PropContextSet(context);
    EXPECT_NE(PropGetValue(PROP_SLOT_MSG), nullptr);
    EXPECT_EQ(MsgPropGetConnSlot(1), nullptr);
    // The old context is made current again before the new one is destroyed.
    PropContextSet(previous);
    PropContextDestroy(context);
}

// A table of the test's own: other threads' traffic reaches only the
// process's counters.
TEST(MsgPerf, BytesPerSecondOverRecentBuckets) {
    MsgPerfTable table;
    // A large start time keeps the unused slots, whose bucket is 0, outside the 4096 ms window.
    uint32_t now = 0x40000000;
    MsgPerfTableAdd(&table, now, 100);
    EXPECT_EQ(MsgPerfTableGet(&table, now), 0u);  // only the current bucket
    now += 1024;
    MsgPerfTableAdd(&table, now, 1024);
    EXPECT_EQ(MsgPerfTableGet(&table, now), 1000u);  // 1024 bytes over 1024 ms
    now += 5000;
    // The clock is now in the bucket at start + 5632 and the newest slot is at start + 1024: 4608
    // ms is too old.
    EXPECT_EQ(MsgPerfTableGet(&table, now), 0u);  // nothing in the last 4096 ms
}

}  // namespace
