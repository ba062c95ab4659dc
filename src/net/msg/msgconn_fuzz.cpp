// Fuzz target over a keyed connection's receive path: the input is the
// plaintext the server sends (after one byte giving the size of the pieces it
// arrives in); it is enciphered as the server would and handed to the client.
// The connection either accepts each message whole or is dropped, and stays
// dropped. With the first byte's top bit set the input is the handshake
// records before encryption instead.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzzseed.h"
#include "net/msg/msgconn.h"
#include "net/msg/testsupport/msgtestpeer.h"

namespace {

constexpr uint32_t FUZZ_PROTO = 201;
constexpr uint32_t FUZZ_PEER = 78;

struct Side {
    MsgConn *conn = nullptr;
    std::string out;
};

// Every kind of field: integers of each width, strings, blocks, nested
// structure arrays; message 5 is refused by its handler, id 6 is undefined.
const uint32_t s_recv1[] = {1, 0x0, 0x204, 0x1417};
const uint32_t s_recv2[] = {2, 0x10017};
const uint32_t s_recv3[] = {3, 0x0, 0x400c, 0x0, 0x104};
const uint32_t s_recv4[] = {4, 0x1000b, 0x6};
const uint32_t s_recv5[] = {5};
const uint32_t s_recv7[] = {7, 0x0};

int Record(const void *record, void *param) {
    auto *side = static_cast<Side *>(param);
    uint32_t id;
    memcpy(&id, record, 4);
    if (MsgConnGetRecvRecordBytes(side->conn) < 4)
        abort();
    return id == 5 ? 0 : 1;
}

const MsgRecvDef s_clientRecv[] = {{s_recv1, 4, Record}, {s_recv2, 2, Record}, {s_recv3, 5, Record},
                                   {s_recv4, 3, Record}, {s_recv5, 1, Record}, {s_recv7, 2, Record}};

void Capture(void *context, const void *data, uint32_t bytes) {
    static_cast<Side *>(context)->out.append(static_cast<const char *>(data), bytes);
}

int Callback(void *, uint32_t) {
    return 1;
}

void Register() {
    static bool s_done = [] {
        MsgChannelRegister(FUZZ_PROTO, 0, nullptr, 0, s_clientRecv, 6);
        MsgSendDef serverSend[6];
        for (int i = 0; i < 6; ++i)
            serverSend[i] = {s_clientRecv[i].cmds, s_clientRecv[i].count};
        MsgChannelRegister(FUZZ_PROTO, FUZZ_PEER, serverSend, 6, nullptr, 0);
        return true;
    }();
    (void)s_done;
}

void Key(uint8_t key[MSGCONN_KEY_BYTES]) {
    for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i)
        key[i] = uint8_t(0x30 + 7 * i);
}

// A connected pair: the client keyed by the server's key record.
bool Open(Side *client, Side *server) {
    Register();
    uint8_t key[MSGCONN_KEY_BYTES];
    Key(key);
    const uint8_t seed[MSGCONN_KEY_BYTES] = {};
    client->conn = MsgConnCreate(nullptr, FUZZ_PROTO, Callback, 0, nullptr, MSGCONN_KEY_BYTES, seed);
    MsgConnSetWriteProc(client->conn, Capture, client);
    server->conn = MsgConnCreateServer(FUZZ_PROTO, FUZZ_PEER, key, Capture, server);
    std::string rec = {1, 22};
    rec.append(reinterpret_cast<const char *>(key), MSGCONN_KEY_BYTES);
    return MsgConnReceive(client->conn, rec.data(), uint32_t(rec.size()), client) == 1;
}

void Close(Side *client, Side *server) {
    MsgConnDestroy(client->conn, false, 0);
    MsgConnDestroy(server->conn, false, 0);
}

void HandshakeSeeds(std::vector<FuzzInput> *seeds);

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Well-formed messages as the server's own sending code writes them,
    // deciphered back to plaintext.
    std::vector<std::vector<uint8_t>> records = {
        MsgRecordBuilder(1).U32(0xDEADBEEF).U32(0x1234).String(u"hi", 20).Get(),
        MsgRecordBuilder(2).String(u"a longer text of the second kind", 256).Get(),
        MsgRecordBuilder(7).U32(99).Get(),
    };
    for (uint8_t step : {0, 1, 3}) {
        Side client, server;
        Open(&client, &server);
        for (const auto &r : records)
            MsgConnSend(server.conn, uint32_t(r.size()), r.data());
        MsgConnFlush(server.conn);
        uint8_t key[MSGCONN_KEY_BYTES];
        Key(key);
        MsgCipherState state;
        MsgCipherInit(&state, MSGCONN_KEY_BYTES, key);
        FuzzInput in(1 + server.out.size());
        in[0] = step;
        MsgCipherApply(&state, uint32_t(server.out.size()), server.out.data(), in.data() + 1);
        seeds->push_back(in);
        Close(&client, &server);
    }
    seeds->push_back({0, 3, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 9});
    seeds->push_back({0, 4, 0, 16, 0});
    seeds->push_back({0, 5, 0, 7, 0, 1, 0, 0, 0});
    HandshakeSeeds(seeds);
}

namespace {

// The handshake before encryption: the input's records {type, length, body}
// go to a client that has not been keyed yet, in pieces of the given size;
// what follows a key record is read enciphered.
void Handshake(size_t step, const uint8_t *data, size_t size) {
    Register();
    const uint8_t seed[MSGCONN_KEY_BYTES] = {};
    Side client;
    client.conn = MsgConnCreate(nullptr, FUZZ_PROTO, Callback, 0, nullptr, MSGCONN_KEY_BYTES, seed);
    MsgConnSetWriteProc(client.conn, Capture, &client);
    if (!step)
        step = size ? size : 1;
    bool dropped = false;
    for (size_t at = 0; at < size; at += step) {
        const size_t n = std::min(step, size - at);
        const int result = MsgConnReceive(client.conn, data + at, uint32_t(n), &client);
        if (dropped && result)
            abort();
        dropped |= !result;
    }
    MsgConnDestroy(client.conn, false, 0);
}

void HandshakeSeeds(std::vector<FuzzInput> *seeds) {
    uint8_t key[MSGCONN_KEY_BYTES];
    Key(key);
    // A server error record (type 2), then a key record followed by a
    // message enciphered with that key, as the server's sending code writes it.
    seeds->push_back({0x80, 2, 6, 17, 0, 0, 0});
    Side client, server;
    Open(&client, &server);
    const std::vector<uint8_t> record = MsgRecordBuilder(1).U32(5).U32(6).String(u"ok", 20).Get();
    MsgConnSend(server.conn, uint32_t(record.size()), record.data());
    MsgConnFlush(server.conn);
    FuzzInput in = {0x80, 1, 2 + MSGCONN_KEY_BYTES};
    in.insert(in.end(), key, key + MSGCONN_KEY_BYTES);
    in.insert(in.end(), server.out.begin(), server.out.end());
    seeds->push_back(in);
    in[0] = 0x80 | 5;
    seeds->push_back(in);
    Close(&client, &server);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 1 << 16)
        return 0;
    if (data[0] & 0x80) {
        Handshake(data[0] & 0x7F, data + 1, size - 1);
        return 0;
    }
    Side client, server;
    if (!Open(&client, &server))
        abort();
    MsgConnSendRawForTest(server.conn, uint32_t(size - 1), data + 1);
    MsgConnFlush(server.conn);
    size_t step = data[0] ? data[0] : server.out.size();
    bool dropped = false;
    for (size_t at = 0; at < server.out.size(); at += step) {
        size_t n = std::min(step, server.out.size() - at);
        int result = MsgConnReceive(client.conn, server.out.data() + at, uint32_t(n), &client);
        if (dropped && result)
            abort();  // a dropped connection never reads again
        dropped |= !result;
    }
    Close(&client, &server);
    return 0;
}
