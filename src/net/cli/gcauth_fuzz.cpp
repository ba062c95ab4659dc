// Fuzz target over the login server's messages: the input (after one byte
// giving the size of the pieces the bytes arrive in) is the plaintext the
// server sends once the key exchange is done. It is enciphered as the server
// would and handed to the login client's connection procedure, with a
// request of every kind waiting for its replies; the requests then run to
// their completion. Whatever the server sends, the connection is read or
// dropped, stays dropped, and the account keeps within its caps.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/rtl/rtlcrc.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/gcauthtables.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "net/cli/gctrans.h"
#include "net/cli/testsupport/gcfuzz.h"
#include "net/msg/msgconn.h"
#include "net/msg/testsupport/msgtestpeer.h"

namespace {

// The server side's tables are registered under an owner of their own.
constexpr uint32_t FUZZ_SERVER = 79;
constexpr uint32_t FUZZ_CONN = 7;
const uint8_t s_random[MSGCONN_KEY_BYTES] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
// The session key the server's key record gives the client.
const uint8_t s_sessionKey[MSGCONN_KEY_BYTES] = {0x4b, 0x65, 0x73, 0x74, 0x72, 0x75, 0x6e, 0x65, 0x20, 0x6c,
                                                 0x6f, 0x67, 0x69, 0x6e, 0x20, 0x66, 0x75, 0x7a, 0x7a, 0x21};

void Register() {
    static const bool s_done = [] {
        GcAuthRegister();
        static MsgSendDef s_serverSend[GC_AUTH_RECV_COUNT];
        for (uint32_t i = 0; i < GC_AUTH_RECV_COUNT; ++i)
            s_serverSend[i] = {g_gcAuthRecvDefs[i].cmds, g_gcAuthRecvDefs[i].count};
        MsgChannelRegister(GC_AUTH_PROTOCOL, FUZZ_SERVER, s_serverSend, GC_AUTH_RECV_COUNT, nullptr, 0);
        return true;
    }();
    (void)s_done;
}

// A request of every kind the login server answers, waiting on the
// connection as if sent; their ids are 1, 2, ... in this order.
std::vector<uint32_t> StartRequests() {
    GcTransSetCounter(0);
    const uint8_t id[16] = {1, 2, 3};
    const uint32_t values[5] = {1, 2, 3, 4, 5};
    const uint32_t products[2] = {11, 12};
    const uint8_t digest[20] = {};
    std::vector<GcTrans *> list = {
        new GcTransLogin(id, id, false, u"Ayla", u"login"),
        new GcTransPlay(values, id, id),
        new GcTransStoreCatalogue(false),
        new GcTransStorePriceQuote(2, products, products),
        new GcTransStorePhoneQuote(1, 2),
        new GcTransAccountContent(),
        new GcTransDistrictCounts(1, 2, 3),
        new GcTransAccountValue(),
        new GcTransSelectCharacter(u"Ayla"),
        new GcTransCreateAccount(u"a@b.c", digest),
        new GcTransFriend(u"Ayla", u"Bren", nullptr, 1),
    };
    std::vector<uint32_t> ids;
    for (GcTrans *t : list) {
        t->m_state = GC_TRANS_STATE_WAITING;
        t->m_connId = FUZZ_CONN;
        t->Send();
        ids.push_back(t->m_transId);
    }
    return ids;
}

// The plaintext of these records as the server's sending code writes them.
FuzzInput Plaintext(uint8_t step, const std::vector<std::vector<uint8_t>> &records) {
    Register();
    GcTestFuzzServer server(GC_AUTH_PROTOCOL, FUZZ_SERVER, s_sessionKey);
    for (const auto &r : records)
        server.Send(r);
    FuzzInput in = {step};
    const std::vector<uint8_t> plain = server.Plaintext();
    in.insert(in.end(), plain.begin(), plain.end());
    return in;
}

std::vector<uint8_t> Hello() {
    return MsgRecordBuilder(1).U32(0x1234).U32(77).U32(2).U32(0).Get();
}

std::vector<uint8_t> Var(uint32_t id, uint32_t trans, const std::vector<uint8_t> &data, size_t slot) {
    MsgRecordBuilder b(id);
    if (trans)
        b.U32(trans);
    b.U32(uint32_t(data.size())).Bytes(data.data(), data.size()).Zeros(slot - data.size());
    return b.Get();
}

// A message-of-the-day file: size, CRC and the compressed text, in chunks.
std::vector<std::vector<uint8_t>> Motd(const std::string &text) {
    std::vector<uint8_t> packed(text.size() + 1024);
    uint32_t packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, text.data(), uint32_t(text.size()), nullptr, 0, 0);
    std::vector<uint8_t> file = MsgRecordBuilder(uint32_t(text.size())).U32(CrcCompute(0, text.data(), text.size())).Get();
    file.insert(file.end(), packed.begin(), packed.begin() + packedBytes);
    std::vector<std::vector<uint8_t>> chunks;
    for (size_t at = 0; at < file.size(); at += 40)
        chunks.push_back(Var(23, 0, std::vector<uint8_t>(file.begin() + long(at), file.begin() + long(std::min(file.size(), at + 40))), 4096));
    chunks.push_back(Var(23, 0, {}, 4096));
    return chunks;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const std::vector<uint8_t> summary = {9, 8, 7, 6, 5, 4, 3, 2};
    const std::vector<uint8_t> items = {1, 0, 2, 0, 5, 0, 1, 0};
    const std::vector<uint8_t> addr(24, 1);
    // A login: characters, account info and data, state value, finish.
    seeds->push_back(Plaintext(
        0, {Hello(),
            MsgRecordBuilder(7).U32(1).Zeros(16).U32(5).String(u"Ayla", 20).U32(8).Bytes(summary.data(), 8).Zeros(56).Get(),
            MsgRecordBuilder(7).U32(1).Zeros(16).U32(5).String(u"Bren", 20).U32(0).Zeros(64).Get(),
            MsgRecordBuilder(17).U32(1).U32(3).U32(4).Zeros(16).Zeros(32).U32(2).U32(8).Bytes(items.data(), 8)
                .Zeros(192).U32(1).U32(0).Get(),
            Var(22, 1, {1, 2, 3, 4}, 2048), MsgRecordBuilder(20).U32(1).U32(42).Get(),
            MsgRecordBuilder(34).U32(1).U32(1).U32(2).U32(3).Get(),
            MsgRecordBuilder(8).U32(1).U32(3).Bytes(addr.data(), 24).U32(0).Get(),
            MsgRecordBuilder(27).U32(1).U32(7).U32(8).U32(0).Get()}));
    // Play, selection, account values, content, districts, friends and texts.
    seeds->push_back(Plaintext(
        3, {Hello(), MsgRecordBuilder(9).U32(2).U32(1).U32(2).Bytes(addr.data(), 24).U32(9).Get(),
            MsgRecordBuilder(8).U32(9).U32(3).Bytes(addr.data(), 24).U32(0).Get(),
            MsgRecordBuilder(4).U32(10).String(u"check your mail", 2048).Get(),
            MsgRecordBuilder(38).U32(8).U32(99).Get(), MsgRecordBuilder(14).U32(6).U32(1).U32(8).U32(0x20001).U32(0x40003).Zeros(24).Get(),
            MsgRecordBuilder(26).U32(7).U32(2).U32(1).U32(30).U32(4).U32(12).Zeros(72).Get(),
            MsgRecordBuilder(10).U32(11).U32(1).Zeros(16).String(u"Bren", 20).Get(),
            MsgRecordBuilder(3).U32(10).U32(0).Get(), MsgRecordBuilder(3).U32(11).U32(5).Get()}));
    // The store: catalogue, quotes and prices.
    seeds->push_back(Plaintext(
        0, {Hello(),
            MsgRecordBuilder(35).U32(3).U32(11).Zeros(48).String(u"", 16).Get(),
            MsgRecordBuilder(35).U32(3).U32(12).U32(0x3f800000).Zeros(44).String(u"", 16).Get(),
            MsgRecordBuilder(29).U32(3).U32(1).U32(2).Get(),
            MsgRecordBuilder(30).U32(4).U32(1).U32(2).U32(3).U32(0x3f800000).U32(0x40000000).U32(0).U32(0).U32(0).Get(),
            MsgRecordBuilder(31).U32(4).U32(2).U32(5).U32(6).Zeros(56).U32(2).U32(7).U32(8).Zeros(56).Get(),
            MsgRecordBuilder(36).U32(5).U32(1).U32(0x41200000).String(u"EUR", 4).String(u"provider", 20)
                .String(u"0800", 16).Get(),
            MsgRecordBuilder(28).U32(4).U32(1).Get(), MsgRecordBuilder(3).U32(4).U32(0).Get(),
            MsgRecordBuilder(3).U32(5).U32(0).Get()}));
    // Notices, presence, account messages and updates.
    seeds->push_back(Plaintext(
        1, {Hello(), MsgRecordBuilder(11).U32(1).Zeros(16).String(u"Ayla", 20).String(u"Bren", 20).Get(),
            MsgRecordBuilder(12).U32(2).String(u"Ayla", 20).String(u"hello there", 256).Get(),
            MsgRecordBuilder(13).U32(1).U32(2).String(u"maintenance", 256).String(u"soon", 256).Get(),
            MsgRecordBuilder(32).U32(1).U32(2).U32(3).U32(4).String(u"Bren", 20).Get(),
            MsgRecordBuilder(33).U32(1).U32(2).U32(3).U32(4).String(u"Bren", 20).Get(),
            MsgRecordBuilder(18).U32(1).U32(0x12345678).Zeros(16).String(u"Ayla", 20).String(u"Bren", 20)
                .String(u"a gift", 256).Get(),
            MsgRecordBuilder(19).U32(0).Get(), MsgRecordBuilder(19).U32(3).Get(),
            MsgRecordBuilder(24).U32(0).U32(1).U32(0).U32(2).U32(0).U32(4).Bytes(items.data(), 4).Zeros(196).Get()}));
    // The message of the day in chunks.
    std::vector<std::vector<uint8_t>> motd = {Hello()};
    for (auto &c : Motd("[News]\r\nheader=Update\r\ntext=Servers are back.\r\n"))
        motd.push_back(c);
    seeds->push_back(Plaintext(0, motd));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    Register();
    GcTestFuzzContext context;
    GcStoreClear();
    GcApiClearAccount();
    GcAcctClearCharacters();
    GcAuthMotdOpen();
    const std::vector<uint32_t> requests = StartRequests();

    GcConnectedRecord rec{};
    rec.connId = FUZZ_CONN;
    memcpy(rec.random, s_random, sizeof(rec.random));
    void *slot = nullptr;
    if (!GcAuthProc(GC_PROC_OPENED, nullptr, 0, &rec, &slot) || !slot)
        abort();
    static const std::vector<uint8_t> s_keyRecord = GcTestFuzzKeyRecord(s_random, s_sessionKey);
    const std::vector<uint8_t> &key = s_keyRecord;
    if (!GcAuthProc(GC_PROC_DATA, nullptr, uint32_t(key.size()), key.data(), &slot))
        abort();

    GcTestFuzzServer server(GC_AUTH_PROTOCOL, FUZZ_SERVER, s_sessionKey);
    server.SendRaw(data + 1, size - 1);
    const std::string &out = server.Out();
    const size_t step = data[0] ? data[0] : std::max<size_t>(out.size(), 1);
    bool dropped = false;
    for (size_t at = 0; at < out.size() && !dropped; at += step) {
        const size_t n = std::min(step, out.size() - at);
        dropped = !GcAuthProc(GC_PROC_DATA, nullptr, uint32_t(n), out.data() + at, &slot);
    }
    // The requests run on: those answered complete with what they read.
    for (uint32_t id : requests)
        if (GcTrans *t = GcTransFind(id))
            t->Run();

    GcAccount &a = GcAcct();
    if (a.characters.Count() > GC_CHARACTERS_MAX || a.messages.Count() > GC_ACCOUNT_MESSAGES_MAX ||
        a.authData.Count() > GC_AUTH_DATA_MAX || a.items.Count() > 50)
        abort();
    for (uint32_t i = 0; i < a.characters.Count(); ++i)
        if (a.characters[i].summaryBytes > GC_SUMMARY_MAX)
            abort();

    if (!dropped)
        GcAuthProc(GC_PROC_CLOSED, nullptr, 0, nullptr, &slot);
    GcAuthProc(GC_PROC_DESTROY, nullptr, 0, nullptr, &slot);
    GcTransDestroyAll();
    GcApiClearAccount();
    GcAcctClearCharacters();
    return 0;
}
