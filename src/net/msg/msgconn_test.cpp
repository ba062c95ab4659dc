/*
 * Tests the message connection from both ends: framing, the cipher, the handshake and how bad
 * input ends a connection. In the in-memory tests a client and a server MsgConn use one key; the
 * server's output is captured in a string, then fed to the client's MsgConnReceive in pieces of a
 * chosen size. The live tests run the client over a loopback socket against MsgTestPeer, where
 * socket callbacks fill a Client that the test waits on. Tables have to be registered before a
 * connection is created, and a client needs a key record before its sends produce bytes.
 */
#include "net/msg/msgconn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/crypt/cptapi.h"
#include "base/os/exe/exesock.h"
#include "net/msg/testsupport/msgtestpeer.h"

namespace {

constexpr uint32_t kProto = 200;
// The client tables are registered under owner 0 and the server's under this one, which lets both
// ends of one protocol live in a single process.
constexpr uint32_t kPeerOwner = 77;

struct Msg {
    uint32_t id;
    std::vector<uint8_t> record;
};

// One end of an in-memory connection.
struct Side {
    MsgConn *conn = nullptr;
    std::vector<Msg> got;
    std::string out;  // encrypted bytes written
    uint32_t refusal = 0;
};

// Handler for both ends. A record starts with its 4-byte id, but its length comes from the
// connection, so side->conn must be set before messages arrive. The message is stored before the
// return value is chosen, so a refused message 5 still appears in got.
int Record(const void *record, void *param) {
    auto *side = static_cast<Side *>(param);
    const uint8_t *p = static_cast<const uint8_t *>(record);
    Msg m;
    memcpy(&m.id, p, 4);
    m.record.assign(p, p + MsgConnGetRecvRecordBytes(side->conn));
    side->got.push_back(m);
    return m.id == 5 ? 0 : 1;  // message 5 is refused by its handler
}

void Capture(void *context, const void *data, uint32_t bytes) {
    static_cast<Side *>(context)->out.append(static_cast<const char *>(data), bytes);
}

// The param is the last argument of the MsgConnReceive call in progress. A nonzero code is the
// peer's refusal; code 0 reports that the key was taken.
int Callback(void *param, uint32_t code) {
    if (code)
        static_cast<Side *>(param)->refusal = code;
    return 1;
}

// Client sends: 11 {2-byte... 4-byte integer}, 12 {20-char string},
// 13 {u32, 16-byte block, up to 8 four-byte elements, up to 32 x {u32, 20-char string}}.
const uint32_t kSend11[] = {11, 0x404};
// The bits from 8 up hold a count or size: 0x1417 >> 8 is 20 characters, and 0x404 >> 8 is 4
// bytes.
const uint32_t kSend12[] = {12, 0x1417};
// 0x82b gives 8 elements and 0x200c gives 32 structures; the words after a structure word, here
// 0x0 and 0x1417, describe one element.
const uint32_t kSend13[] = {13, 0x0, 0x1005, 0x82b, 0x6, 0x200c, 0x0, 0x1417};
const MsgSendDef kClientSend[] = {{kSend11, 2}, {kSend12, 2}, {kSend13, 8}};
// Client receives: 1 {u32, 2-byte integer, 20-char string}, 2 {256-char string},
// 3 {u32, up to 64 x {u32, 1-byte integer}}, 4 {block of up to 256 bytes},
// 5 {} (refused), 7 {u32}; id 6 has no definition.
const uint32_t kRecv1[] = {1, 0x0, 0x204, 0x1417};
const uint32_t kRecv2[] = {2, 0x10017};
const uint32_t kRecv3[] = {3, 0x0, 0x400c, 0x0, 0x104};
const uint32_t kRecv4[] = {4, 0x1000b, 0x6};
const uint32_t kRecv5[] = {5};
const uint32_t kRecv7[] = {7, 0x0};
const MsgRecvDef kClientRecv[] = {{kRecv1, 4, Record}, {kRecv2, 2, Record}, {kRecv3, 5, Record},
                                  {kRecv4, 3, Record}, {kRecv5, 1, Record}, {kRecv7, 2, Record}};

// The server's tables are the client's swapped, as what one side sends the other receives. Only
// receive definitions carry a handler, so the client's handlers are dropped in one table and
// Record is added in the other.
void RegisterOnce() {
    static bool done = false;
    if (done)
        return;
    done = true;
    MsgChannelRegister(kProto, 0, kClientSend, 3, kClientRecv, 6);
    MsgSendDef serverSend[6];
    MsgRecvDef serverRecv[3];
    for (int i = 0; i < 6; ++i)
        serverSend[i] = {kClientRecv[i].cmds, kClientRecv[i].count};
    for (int i = 0; i < 3; ++i)
        serverRecv[i] = {kClientSend[i].cmds, kClientSend[i].count, Record};
    MsgChannelRegister(kProto, kPeerOwner, serverSend, 6, serverRecv, 3);
}

// Deciphers captured output with a fresh cipher state. Its keystream starts at the first byte, so
// the input has to be everything the connection wrote since it was keyed.
std::vector<uint8_t> Plain(const std::string &cipher, const uint8_t key[20]) {
    MsgCipherState state;
    MsgCipherInit(&state, 20, key);
    std::vector<uint8_t> out(cipher.size());
    MsgCipherApply(&state, uint32_t(cipher.size()), cipher.data(), out.data());
    return out;
}

class MsgConnPair : public testing::Test {
protected:
    // Some tests call this again after TearDown to get a new pair, so it resets both sides and not
    // just the connections.
    void SetUp() override {
        RegisterOnce();
        client = Side();
        server = Side();
        for (int i = 0; i < 20; ++i)
            key[i] = uint8_t(0x30 + 7 * i);
        // No parameter block: the key material stays zero, so the connection
        // key is the key record's body.
        const uint8_t seed[20] = {};
        client.conn = MsgConnCreate(nullptr, kProto, Callback, 0, nullptr, 20, seed);
        ASSERT_NE(client.conn, nullptr);
        MsgConnSetWriteProc(client.conn, Capture, &client);
        // The server end gets its key directly and skips the handshake, so it can encipher
        // messages before the client is keyed.
        server.conn = MsgConnCreateServer(kProto, kPeerOwner, key, Capture, &server);
        ASSERT_NE(server.conn, nullptr);
    }
    void TearDown() override {
        MsgConnDestroy(client.conn, false, 0);
        MsgConnDestroy(server.conn, false, 0);
    }
    // A key record is type 1, a length byte that counts the 2-byte header too (2 + 20 = 22), and
    // the body. The bytes in after follow it in the same receive call.
    int KeyClient(const std::string &after = "") {
        std::string rec = {1, 22};
        rec.append(reinterpret_cast<const char *>(key), 20);
        rec += after;
        return MsgConnReceive(client.conn, rec.data(), uint32_t(rec.size()), &client);
    }
    void ServerSend(const std::vector<uint8_t> &record) {
        MsgConnSend(server.conn, uint32_t(record.size()), record.data());
        MsgConnFlush(server.conn);
    }
    // Hands the server's bytes to the client in pieces of `step` bytes.
    int Deliver(size_t step = 0) {
        // Leaves server.out empty for the next batch. The cipher states at both ends run on, so
        // batches have to be delivered in the order they were written.
        std::string bytes;
        bytes.swap(server.out);
        // Step 0 means one piece. With nothing to deliver the loop does not run and the result
        // stays 1.
        if (!step)
            step = bytes.size();
        int result = 1;
        for (size_t at = 0; at < bytes.size(); at += step) {
            size_t n = std::min(step, bytes.size() - at);
            result = MsgConnReceive(client.conn, bytes.data() + at, uint32_t(n), &client);
            if (!result)
                break;
        }
        return result;
    }
    // The 2-byte integer still takes a U32 in the record; 0x1234 fits in the two bytes that
    // travel, so the value comes back whole.
    std::vector<uint8_t> Msg1() {
        return MsgRecordBuilder(1).U32(0xDEADBEEF).U32(0x1234).String(u"hi", 20).Get();
    }

    uint8_t key[20];
    Side client, server;
};

TEST_F(MsgConnPair, SendInHandshakeModeWritesNothing) {
    uintptr_t msg[] = {11, 5};
    MsgConnSendDwords(client.conn, msg, 2);
    MsgConnFlush(client.conn);
    EXPECT_TRUE(client.out.empty());
    EXPECT_EQ(MsgConnGetMode(client.conn), MSGCONN_MODE_HANDSHAKE);
}

TEST_F(MsgConnPair, PlaintextOfIntegerAndStringFields) {
    ASSERT_EQ(KeyClient(), 1);
    EXPECT_EQ(MsgConnGetMode(client.conn), MSGCONN_MODE_ENCRYPTED);
    uintptr_t msg11[] = {11, 5};
    MsgConnSendDwords(client.conn, msg11, 2);
    auto rec12 = MsgRecordBuilder(12).String(u"ab", 20).Get();
    MsgConnSend(client.conn, uint32_t(rec12.size()), rec12.data());
    MsgConnFlush(client.conn);
    // On the wire an id is two bytes, with 0x8000 added by the client, so 11 becomes 0B 80. The
    // integer follows in 4 bytes, and the string as a 2-byte character count and its characters,
    // without the padding of its slot.
    EXPECT_EQ(Plain(client.out, key),
              (std::vector<uint8_t>{0x0B, 0x80, 5, 0, 0, 0, 0x0C, 0x80, 2, 0, 0x61, 0, 0x62, 0}));

    ASSERT_EQ(MsgConnReceive(server.conn, client.out.data(), uint32_t(client.out.size()), &server), 1);
    ASSERT_EQ(server.got.size(), 2u);
    EXPECT_EQ(server.got[0].record, MsgRecordBuilder(11).U32(5).Get());
    EXPECT_EQ(server.got[1].record.size(), 44u);  // id and a 20-character slot
    EXPECT_EQ(server.got[1].record, MsgRecordBuilder(12).String(u"ab", 20).Get());
}

TEST_F(MsgConnPair, MessageSplitIntoSingleBytesParsesOnce) {
    ASSERT_EQ(KeyClient(), 1);
    // A sender reserves room for all 64 elements; the receiver packs the two it got.
    auto rec3 = MsgRecordBuilder(3).U32(9).U32(2).U32(100).U32(0x41).U32(200).U32(0x42).Get();
    auto rec3Sent = rec3;
    // An element takes 8 bytes in the record, so the 64 - 2 = 62 unused ones need 62 * 8 = 496
    // bytes.
    rec3Sent.resize(rec3.size() + 62 * 8);
    std::vector<uint8_t> block(37);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 3);
    auto rec4 = MsgRecordBuilder(4).U32(37).Bytes(block.data(), 37).Zeros(256 - 37).Get();
    ServerSend(Msg1());
    ServerSend(rec3Sent);
    ServerSend(rec4);
    // One byte per call cuts inside ids, counts and values, so the parser has to keep its place
    // between calls.
    ASSERT_EQ(Deliver(1), 1);
    ASSERT_EQ(client.got.size(), 3u);
    EXPECT_EQ(client.got[0].record, Msg1());
    EXPECT_EQ(client.got[1].record, rec3);
    // The block slot is the field's whole maximum; only 37 bytes were carried.
    ASSERT_EQ(client.got[2].record.size(), 4u + 4 + 256);
    EXPECT_EQ(0, memcmp(client.got[2].record.data() + 8, block.data(), 37));
}

TEST_F(MsgConnPair, ValueCutAfterTwoBytesResumes) {
    ASSERT_EQ(KeyClient(), 1);
    ServerSend(MsgRecordBuilder(7).U32(0x04030201).Get());
    std::string bytes = server.out;
    // The message is 6 bytes on the wire, 2 of id and 4 of value, so the cut falls inside the
    // value.
    server.out = bytes.substr(0, 4);  // id and half of the value
    ASSERT_EQ(Deliver(), 1);
    EXPECT_TRUE(client.got.empty());
    server.out = bytes.substr(4);
    ASSERT_EQ(Deliver(), 1);
    ASSERT_EQ(client.got.size(), 1u);
    EXPECT_EQ(client.got[0].record, MsgRecordBuilder(7).U32(0x04030201).Get());
}

TEST_F(MsgConnPair, KeyRecordFollowedByMessagesInOneCall) {
    ServerSend(Msg1());
    ServerSend(MsgRecordBuilder(7).U32(1).Get());
    // The server was keyed in SetUp, so its messages can be written first. The client has to
    // switch from the plain record to deciphering at byte 22 of one buffer.
    ASSERT_EQ(KeyClient(server.out), 1);
    ASSERT_EQ(client.got.size(), 2u);
    EXPECT_EQ(client.got[0].id, 1u);
    EXPECT_EQ(client.got[1].id, 7u);
}

TEST_F(MsgConnPair, StructCountZeroEndsMessage) {
    ASSERT_EQ(KeyClient(), 1);
    // With a count of 0 the next two wire bytes are already a new id; message 7 arriving whole
    // shows that no element was expected.
    ServerSend(MsgRecordBuilder(3).U32(4).U32(0).Get());
    ServerSend(MsgRecordBuilder(7).U32(8).Get());
    ASSERT_EQ(Deliver(), 1);
    ASSERT_EQ(client.got.size(), 2u);
    EXPECT_EQ(client.got[0].record, MsgRecordBuilder(3).U32(4).U32(0).Get());
    EXPECT_EQ(client.got[1].id, 7u);
}

// Record stores message 5 before refusing it, so got holds 7 and 5, and the third message is not
// dispatched. The refusal is lasting: a valid message in a later call fails as well.
TEST_F(MsgConnPair, HandlerRefusalStopsTheRest) {
    ASSERT_EQ(KeyClient(), 1);
    ServerSend(MsgRecordBuilder(7).U32(1).Get());
    ServerSend(MsgRecordBuilder(5).Get());
    ServerSend(MsgRecordBuilder(7).U32(2).Get());
    EXPECT_EQ(Deliver(), 0);
    ASSERT_EQ(client.got.size(), 2u);
    ServerSend(MsgRecordBuilder(7).U32(3).Get());
    EXPECT_EQ(Deliver(), 0);
    EXPECT_EQ(client.got.size(), 2u);
}

// Raw plaintext after the id, through the server's cipher.
struct WireCase {
    const char *what;
    std::vector<uint8_t> plain;
    int result;
};

// The count cases sit on either side of a limit. Message 2 has a 256-character slot that includes
// the terminator, so 255 passes and 256 does not, while a block may fill all its 256 bytes. Counts
// are little-endian: 0, 1 reads as 256 and 1, 1 as 257. Id 8 is one past the highest defined id,
// and 0x80 in the second id byte marks messages sent by a client.
TEST_F(MsgConnPair, UntrustedCountsAndIdsAreCheckedNotAsserted) {
    std::vector<WireCase> cases = {
        {"string of 255 characters", {2, 0, 255, 0}, 1},
        {"string of 256 characters", {2, 0, 0, 1}, 0},
        {"block count equal to its limit", {4, 0, 0, 1}, 1},
        {"block count above its limit", {4, 0, 1, 1}, 0},
        {"structure count above its limit", {3, 0, 0, 0, 0, 0, 65}, 0},
        {"id equal to the table's count", {8, 0}, 0},
        {"id of an empty slot", {6, 0}, 0},
        {"id with the client flag", {7, 0x80, 0, 0, 0, 0}, 0},
    };
    for (const WireCase &c : cases) {
        TearDown();
        SetUp();
        ASSERT_EQ(KeyClient(), 1);
        std::vector<uint8_t> plain = c.plain;
        if (c.result && plain[0] == 2)
            plain.resize(plain.size() + 2 * 255, 'x');
        if (c.result && plain[0] == 4)
            plain.resize(plain.size() + 256, 7);
        MsgConnSendRawForTest(server.conn, uint32_t(plain.size()), plain.data());
        MsgConnFlush(server.conn);
        EXPECT_EQ(Deliver(), c.result) << c.what;
        if (!c.result) {
            // Once failed, every later call fails.
            EXPECT_EQ(MsgConnReceive(client.conn, "x", 1, &client), 0) << c.what;
        } else {
            EXPECT_EQ(client.got.size(), 1u) << c.what;
        }
    }
}

// Random server bytes either drop the connection for good or give whole
// messages: each message taken is a defined one whose record, sent again,
// arrives unchanged.
TEST_F(MsgConnPair, FuzzedServerBytesDropTheConnectionOrGiveWholeMessages) {
    uint32_t x = 12345;
    uint32_t dropped = 0, taken = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TearDown();
        SetUp();
        ASSERT_EQ(KeyClient(), 1);
        std::vector<uint8_t> junk(2 + round % 300);
        for (auto &b : junk) {
            x = x * 1103515245 + 12345;
            b = uint8_t(x >> 16);
        }
        // The values run from 1 to 8. Ids 6 and 8 have no definition, so 50 of the 200 rounds must
        // fail at the first id.
        junk[0] = uint8_t(1 + round % 8);  // mostly valid ids
        junk[1] = 0;
        MsgConnSendRawForTest(server.conn, uint32_t(junk.size()), junk.data());
        MsgConnFlush(server.conn);
        int result = Deliver(1 + round % 5);
        std::vector<Msg> got = client.got;
        if (!result) {
            ++dropped;
            EXPECT_EQ(MsgConnReceive(client.conn, "x", 1, &client), 0);  // for good
        }
        for (const Msg &m : got) {
            ASSERT_TRUE(m.id >= 1 && m.id <= 7 && m.id != 6) << m.id;
            if (m.id == 5)
                continue;  // refused by its handler
            ++taken;
            if (m.id == 3) {
                // The structure record's slot differs between the two
                // directions: its count is checked instead.
                ASSERT_GE(m.record.size(), 12u);
                uint32_t count;
                memcpy(&count, m.record.data() + 8, 4);
                EXPECT_LE(count, 64u);
                continue;
            }
            TearDown();
            SetUp();
            ASSERT_EQ(KeyClient(), 1);
            ServerSend(m.record);
            EXPECT_EQ(Deliver(), 1);
            ASSERT_EQ(client.got.size(), 1u);
            EXPECT_EQ(client.got[0].record, m.record) << m.id;
        }
    }
    // Keeps the test from passing without having reached both outcomes often enough.
    EXPECT_GT(dropped, 20u);
    EXPECT_GT(taken, 20u);
}

TEST_F(MsgConnPair, FullSendBufferIsWrittenAtOnce) {
    ASSERT_EQ(KeyClient(), 1);
    // 1460 bytes = 243 messages of 6 bytes + 2 bytes of a 244th.
    for (int i = 0; i < 243; ++i) {
        uintptr_t msg[] = {11, uintptr_t(i)};
        MsgConnSendDwords(client.conn, msg, 2);
    }
    // 243 * 6 = 1458 bytes stay buffered; the two raw bytes make it exactly 1460, which has to be
    // written without waiting for a flush.
    EXPECT_TRUE(client.out.empty());
    MsgConnSendRawForTest(client.conn, 2, "zz");
    EXPECT_EQ(client.out.size(), 1460u);
    client.out.clear();
    MsgConnFlush(client.conn);
    EXPECT_TRUE(client.out.empty());
}

TEST_F(MsgConnPair, StructuresAndBlocksFromRecordsAndDwords) {
    ASSERT_EQ(KeyClient(), 1);
    uint8_t block16[16];
    for (int i = 0; i < 16; ++i)
        block16[i] = uint8_t(i);
    const uint32_t elems[2] = {0x11111111, 0x22222222};
    // Record form: reserved room for 8 block elements and 32 structure elements.
    MsgRecordBuilder rec(13);
    // Zeros(24) pads the 6 unused 4-byte elements, and 30 * 44 the unused structures, each a u32
    // and a 40-byte string slot.
    rec.U32(1).Bytes(block16, 16).U32(2).Bytes(elems, 8).Zeros(24).U32(2);
    rec.U32(10).String(u"x", 20).U32(20).String(u"yz", 20).Zeros(30 * 44);
    MsgConnSend(client.conn, uint32_t(rec.Get().size()), rec.Get().data());
    // Dword form of the same message.
    uintptr_t dw[] = {13, 1, uintptr_t(block16), 2, uintptr_t(elems), 2, 10, uintptr_t(u"x"), 20, uintptr_t(u"yz")};
    // In this form blocks and strings are pointers, and structure elements follow their count
    // directly, so only the two used elements are listed: 10 words in all.
    MsgConnSendDwords(client.conn, dw, 10);
    MsgConnFlush(client.conn);
    ASSERT_EQ(MsgConnReceive(server.conn, client.out.data(), uint32_t(client.out.size()), &server), 1);
    ASSERT_EQ(server.got.size(), 2u);
    EXPECT_EQ(server.got[0].record, server.got[1].record);
    // The receiver's record packs only the two elements received.
    MsgRecordBuilder want(13);
    // The block field keeps its full 32 bytes inside the record; only the trailing structure array
    // is shortened.
    want.U32(1).Bytes(block16, 16).U32(2).Bytes(elems, 8).Zeros(24).U32(2);
    want.U32(10).String(u"x", 20).U32(20).String(u"yz", 20);
    EXPECT_EQ(server.got[0].record, want.Get());
}

TEST_F(MsgConnPair, HandshakeRecordsMustBeWholeAndWellFormed) {
    std::string half = {1, 22, 1, 2, 3};
    // The length byte says 22 but 5 bytes are there. Handshake records are not collected across
    // calls as enciphered messages are, so a short one ends the connection.
    EXPECT_EQ(MsgConnReceive(client.conn, half.data(), uint32_t(half.size()), &client), 0);
    EXPECT_EQ(MsgConnReceive(client.conn, half.data(), uint32_t(half.size()), &client), 0);

    // In order: an unknown type, the type that the client itself sends, a key record of the wrong
    // length, a length smaller than the 2-byte header, and a header cut in half.
    for (std::string bad : {std::string{3, 2}, std::string{0, 2}, std::string{1, 4, 0, 0}, std::string{1, 0},
                            std::string{1}}) {
        TearDown();
        SetUp();
        EXPECT_EQ(MsgConnReceive(client.conn, bad.data(), uint32_t(bad.size()), &client), 0);
    }
    TearDown();
    SetUp();
    std::string refuse = {2, 6, 42, 0, 0, 0};
    EXPECT_EQ(MsgConnReceive(client.conn, refuse.data(), uint32_t(refuse.size()), &client), 0);
    EXPECT_EQ(client.refusal, 42u);
}

TEST(MsgCipher, KeystreamIsRc4OverMixedKey) {
    uint8_t key[20];
    for (int i = 0; i < 20; ++i)
        key[i] = uint8_t(i * 13 + 1);
    MsgCipherState state;
    MsgCipherInit(&state, 20, key);
    // Enciphering zeros yields the bare keystream, as RC4 output is the input XORed with it.
    std::vector<uint8_t> zeros(300), ours(300);
    MsgCipherApply(&state, 300, zeros.data(), ours.data());
    TArray<uint8_t> mixed, theirs;
    CptMakeKey(CPT_ALGORITHM_RC4, &mixed, 20, key);
    HCryptKey rc4 = CptKeyCreate(CPT_ALGORITHM_RC4, 20, mixed.Ptr());
    CptKeyTransform(rc4, &theirs, 300, zeros.data());
    CptKeyDestroy(rc4);
    EXPECT_EQ(ours, std::vector<uint8_t>(theirs.Ptr(), theirs.Term()));
}

TEST(MsgConnDeath, RecordNotMatchingItsDefinitionAsserts) {
    RegisterOnce();
    const uint8_t seed[20] = {};
    MsgConn *mc = MsgConnCreate(nullptr, kProto, Callback, 0, nullptr, 20, seed);
    std::string key = {1, 22};
    key.append(20, '\0');
    Side side;
    MsgConnReceive(mc, key.data(), 22, &side);
    auto shortRec = MsgRecordBuilder(11).Get();
    // The death checks run their statement in a child process, so mc is intact for the next one.
    // The first record lacks its integer, the second has 4 bytes too many, and the string fills
    // all 20 characters, leaving none for the terminator.
    EXPECT_DEATH(MsgConnSend(mc, uint32_t(shortRec.size()), shortRec.data()), "MsgDefErr: 11");
    auto longRec = MsgRecordBuilder(11).U32(1).U32(2).Get();
    EXPECT_DEATH(MsgConnSend(mc, uint32_t(longRec.size()), longRec.data()), "MsgDefErr: 11");
    auto longStr = MsgRecordBuilder(12).String(u"01234567890123456789", 20).Get();
    EXPECT_DEATH(MsgConnSend(mc, uint32_t(longStr.size()), longStr.data()), "strLen");
    MsgConnDestroy(mc, false, 0);
    EXPECT_EQ(MsgConnCreate(nullptr, 4242, Callback, 0, nullptr, 20, seed), nullptr);
}

TEST(MsgQueue, FlushWritesQueuedConnectionsInOrder) {
    RegisterOnce();
    const uint8_t seed[20] = {};
    Side a, b;
    std::string key = {1, 22};
    key.append(20, '\x05');
    MsgConn *ca = MsgConnCreate(nullptr, kProto, Callback, 0, nullptr, 20, seed);
    MsgConn *cb = MsgConnCreate(nullptr, kProto, Callback, 0, nullptr, 20, seed);
    MsgConnReceive(ca, key.data(), 22, &a);
    MsgConnReceive(cb, key.data(), 22, &b);
    MsgConnSetWriteProc(ca, Capture, &a);
    MsgConnSetWriteProc(cb, Capture, &b);
    MsgQueue *q = MsgQueueCreate(16);
    EXPECT_EQ(MsgQueueGetDelay(q), __builtin_huge_valf());
    MsgConnSetQueue(ca, q);
    MsgConnSetQueue(cb, q);
    uintptr_t msg[] = {11, 1};
    MsgConnSendDwords(cb, msg, 2);
    MsgConnSendDwords(ca, msg, 2);
    EXPECT_LE(MsgQueueGetDelay(q), 0.0f);
    MsgQueueFlush(q);
    EXPECT_EQ(a.out.size(), 6u);
    EXPECT_EQ(b.out.size(), 6u);
    EXPECT_EQ(MsgQueueGetDelay(q), __builtin_huge_valf());
    // One connection goes before the queue and one after it, so both orders of destruction are
    // run.
    MsgConnDestroy(ca, false, 0);
    MsgQueueDestroy(q);
    MsgConnDestroy(cb, false, 0);
}

// ---- Over loopback against the test peer ----

struct Client {
    std::mutex mutex;
    std::condition_variable cv;
    MsgConn *conn = nullptr;
    ExeSocket *sock = nullptr;
    bool keyed = false, dropped = false, disconnected = false;
    uint32_t refusal = 0;
    Side side;

    // The predicate runs with the mutex held, so it reads the fields directly and must not lock. A
    // false result means that ten seconds passed without it turning true.
    template <class Pred>
    bool Wait(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), pred);
    }
};

// Runs inside MsgConnReceive, which ClientSock calls without the mutex; otherwise the lock here
// and in ClientDispatch would deadlock.
int ClientCallback(void *param, uint32_t code) {
    auto *c = static_cast<Client *>(param);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (code)
        c->refusal = code;
    else
        c->keyed = true;
    c->cv.notify_all();
    return 1;
}

int ClientDispatch(const void *record, void *param) {
    auto *c = static_cast<Client *>(param);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->side.conn = c->conn;
    Record(record, &c->side);
    c->cv.notify_all();
    return 1;
}

// The connect notice carries the pointer given to ExeSocketConnect, which is stored in the
// socket's user word for later notices. A failed connect has not set that word, so its case
// returns before the word is read.
int ClientSock(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord) {
    if (code == EXE_SOCK_NOTIFY_CONNECTED) {
        auto *c = reinterpret_cast<Client *>(static_cast<ExeSocketConnectRecord *>(record)->param);
        *userWord = reinterpret_cast<uintptr_t>(c);
        uint32_t bytes = 0;
        const void *params = MsgGetKeyParams(&bytes);
        c->sock = sock;
        c->conn = MsgConnCreate(sock, kProto + 1, ClientCallback, bytes, params, 0, nullptr);
        return 1;
    }
    if (code == EXE_SOCK_NOTIFY_CONNECT_FAILED)
        return 0;
    auto *c = reinterpret_cast<Client *>(*userWord);
    if (code == EXE_SOCK_NOTIFY_READ) {
        auto *data = static_cast<ExeSocketDataRecord *>(record);
        // Takes all the bytes, since MsgConnReceive holds on to an incomplete message by itself.
        data->consumed = data->bytes;
        if (!MsgConnReceive(c->conn, data->data, data->bytes, c)) {
            std::lock_guard<std::mutex> lock(c->mutex);
            c->dropped = true;
            c->cv.notify_all();
            return 0;
        }
        return 1;
    }
    if (code == EXE_SOCK_NOTIFY_DISCONNECTED) {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->disconnected = true;
        c->cv.notify_all();
    }
    return 1;
}

const MsgRecvDef kLiveRecv[] = {{kRecv1, 4, ClientDispatch}, {kRecv2, 2, ClientDispatch},
                                {kRecv3, 5, ClientDispatch}, {kRecv4, 3, ClientDispatch},
                                {kRecv7, 2, ClientDispatch}};

class MsgConnLive : public testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            registered = true;
            MsgChannelRegister(kProto + 1, 0, kClientSend, 3, kLiveRecv, 5);
        }
        MsgTestPeerConfig config;
        config.protocolId = kProto + 1;
        config.clientSendDefs = kClientSend;
        config.clientSendCount = 3;
        config.clientRecvDefs = kLiveRecv;
        config.clientRecvCount = 5;
        // Must equal the number of hello bytes given to ExeSocketConnect, as the peer reads
        // exactly that many before it looks for the handshake record.
        config.helloBytes = 16;
        peer = std::make_unique<MsgTestPeer>(config);
    }
    void Connect() {
        ExeAddr addr = peer->Addr();
        uint32_t id = 0;
        const char hello[17] = "0123456789abcdef";
        ExeSocketConnect(&id, &addr, ClientSock, reinterpret_cast<uintptr_t>(&client), hello, 16, 65535, 65535);
    }
    void TearDown() override {
        if (client.sock) {
            // The disconnect notice has to arrive before the socket is destroyed, because
            // callbacks use client until then. The connection goes last, once nothing can feed it.
            // If the test has disconnected already, the wait returns at once.
            ExeSocketDisconnect(client.sock, true);
            client.Wait([&] { return client.disconnected; });
            ExeSocketDestroy(client.sock);
        }
        peer.reset();
        if (client.conn)
            MsgConnDestroy(client.conn, false, 0);
    }

    std::unique_ptr<MsgTestPeer> peer;
    Client client;
};

TEST_F(MsgConnLive, KeyExchangeAndScriptedReplies) {
    // The script has to be in place before Connect, as the peer's thread sends the key and the
    // extra record without waiting for the test.
    peer->OnMessage(11, {MsgRecordBuilder(7).U32(99).Get(), MsgRecordBuilder(1).U32(1).U32(2).String(u"ok", 20).Get()});
    peer->SendWithKey(MsgRecordBuilder(7).U32(1).Get());
    Connect();
    ASSERT_TRUE(client.Wait([&] { return client.keyed; }));
    EXPECT_EQ(peer->Hello(), std::vector<uint8_t>(reinterpret_cast<const uint8_t *>("0123456789abcdef"),
                                                  reinterpret_cast<const uint8_t *>("0123456789abcdef") + 16));
    EXPECT_GE(peer->ClientPublic().size(), 60u);
    EXPECT_LE(peer->ClientPublic().size(), 64u);

    uintptr_t msg[] = {11, 5};
    MsgConnSendDwords(client.conn, msg, 2);
    MsgConnFlush(client.conn);
    MsgTestPeer::Message got;
    ASSERT_TRUE(peer->WaitForMessage(11, &got));
    EXPECT_EQ(got.record, MsgRecordBuilder(11).U32(5).Get());
    ASSERT_TRUE(client.Wait([&] { return client.side.got.size() >= 3; }));
    EXPECT_EQ(client.side.got[0].record, MsgRecordBuilder(7).U32(1).Get());
    EXPECT_EQ(client.side.got[1].record, MsgRecordBuilder(7).U32(99).Get());
    EXPECT_EQ(client.side.got[2].record, MsgRecordBuilder(1).U32(1).U32(2).String(u"ok", 20).Get());
}

TEST_F(MsgConnLive, RefusedHandshakeDropsWithCode) {
    peer->RefuseHandshake(42);
    Connect();
    ASSERT_TRUE(client.Wait([&] { return client.dropped || client.disconnected; }));
    EXPECT_EQ(client.refusal, 42u);
    EXPECT_FALSE(client.keyed);
}

TEST_F(MsgConnLive, OversizedAndMalformedMessagesDropTheConnection) {
    Connect();
    ASSERT_TRUE(peer->WaitHandshake());
    ASSERT_TRUE(peer->SendOversized(2));
    ASSERT_TRUE(client.Wait([&] { return client.dropped; }));
    EXPECT_TRUE(client.side.got.empty());
}

TEST_F(MsgConnLive, MalformedIdDropsTheConnection) {
    Connect();
    ASSERT_TRUE(peer->WaitHandshake());
    peer->Send(MsgRecordBuilder(7).U32(3).Get());
    peer->SendMalformed();
    ASSERT_TRUE(client.Wait([&] { return client.dropped; }));
    EXPECT_EQ(client.side.got.size(), 1u);
}

TEST_F(MsgConnLive, PeerDroppingMidMessageEndsInDisconnect) {
    Connect();
    ASSERT_TRUE(peer->WaitHandshake());
    // 200 characters make 2 + 2 + 400 = 404 wire bytes, of which 202 are sent. An incomplete
    // message is no error, so the client sees a disconnect and not a failed receive.
    peer->DropMidMessage(MsgRecordBuilder(2).String(std::u16string(200, u'q'), 256).Get());
    ASSERT_TRUE(client.Wait([&] { return client.disconnected; }));
    EXPECT_TRUE(client.side.got.empty());
    EXPECT_FALSE(client.dropped);
}

TEST_F(MsgConnLive, PeerServesReconnectingClients) {
    Connect();
    ASSERT_TRUE(client.Wait([&] { return client.keyed; }));
    uintptr_t msg[] = {11, 1};
    MsgConnSendDwords(client.conn, msg, 2);
    MsgConnFlush(client.conn);
    ASSERT_TRUE(peer->WaitForMessage(11));
    ExeSocketDisconnect(client.sock, true);
    ASSERT_TRUE(client.Wait([&] { return client.disconnected; }));
    ASSERT_TRUE(peer->WaitClientClosed());

    Client second;
    ExeAddr addr = peer->Addr();
    uint32_t id = 0;
    ExeSocketConnect(&id, &addr, ClientSock, reinterpret_cast<uintptr_t>(&second), "0123456789abcdef", 16, 0, 0);
    ASSERT_TRUE(second.Wait([&] { return second.keyed; }));
    msg[1] = 2;
    MsgConnSendDwords(second.conn, msg, 2);
    MsgConnFlush(second.conn);
    ASSERT_TRUE(peer->WaitConnections(2));
    // Id 0xFFFF is not sent here, so each call is just a 10 ms wait, about 2 seconds at most.
    // Waiting for id 11 would return at once with the first client's message.
    for (int i = 0; i < 200 && peer->Received().size() < 2; ++i)
        peer->WaitForMessage(0xFFFF, nullptr, 10);
    auto got = peer->Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].connection, 1u);
    EXPECT_EQ(got[1].connection, 2u);
    EXPECT_EQ(got[1].record, MsgRecordBuilder(11).U32(2).Get());
    ExeSocketDisconnect(second.sock, true);
    ASSERT_TRUE(second.Wait([&] { return second.disconnected; }));
    ExeSocketDestroy(second.sock);
    MsgConnDestroy(second.conn, false, 0);
}

TEST_F(MsgConnLive, ClientGarbageIsSeenByThePeer) {
    Connect();
    ASSERT_TRUE(peer->WaitHandshake());
    // The peer counts as keyed once it has sent the key; the client must have taken it too before
    // it can encipher anything.
    ASSERT_TRUE(client.Wait([&] { return client.keyed; }));
    MsgConnSendRawForTest(client.conn, 2, "\x01\x00");  // id 1 without the client flag
    MsgConnFlush(client.conn);
    // The peer sets its parse flag before it reports the client closed, so this wait has to come
    // before the check.
    ASSERT_TRUE(peer->WaitClientClosed());
    EXPECT_TRUE(peer->ParseFailed());
}

}  // namespace
