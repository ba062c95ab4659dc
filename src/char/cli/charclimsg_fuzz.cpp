// Fuzz target over the character and mission receive paths: the input is
// the plaintext the game server sends. Each record the message layer accepts
// is copied to a buffer of exactly its size and checked and unpacked there,
// so a read past the record is caught; the mission messages go through their
// handlers into a mission context.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "fuzz/fuzzseed.h"
#include "mission/cli/msclimsg.h"
#include "net/msg/msgconn.h"

namespace {

// Register uses this protocol number twice, with peer 0 for the client's receive table and with
// FUZZ_PEER for the server's send table, so one process can hold both ends.
constexpr uint32_t FUZZ_PROTO = 202;
constexpr uint32_t FUZZ_PEER = 79;

// One end of the connection pair. Whatever `conn` writes is appended to `out` by Capture, so the
// harness itself carries bytes from one end to the other.
struct Side {
    MsgConn *conn = nullptr;
    std::string out;
};

// Receive handler for every registered message of both tables. `param` is the Side given to
// MsgConnReceive, and its `conn` must be set because the record's size is asked from it.
int Check(const void *record, void *param) {
    auto *side = static_cast<Side *>(param);
    uint32_t bytes = MsgConnGetRecvRecordBytes(side->conn);
    std::vector<uint8_t> exact(static_cast<const uint8_t *>(record), static_cast<const uint8_t *>(record) + bytes);
    uint32_t id;
    memcpy(&id, exact.data(), 4);
    if (id >= MISSION_MSG_RECV_FIRST)
        return MissionCliMsgDispatch(exact.data(), nullptr);
    CharMsgArgs args;
    CharCliMsgUnpack(exact.data(), &args);
    // `count` says how many entries of the fixed `word` array are in use, so a larger value would
    // send a handler past its end.
    if (args.count > CHAR_MSG_MAX_ARGS)
        abort();
    return 1;
}

// Register takes the data pointers of both vectors only after the last push_back, because growth
// would move the elements.
std::vector<MsgRecvDef> s_clientRecv;
std::vector<MsgSendDef> s_serverSend;

void Register() {
    // Open runs for each input, but the initializer of a function-local static runs once, so the
    // tables are filled and registered a single time per process.
    static bool s_done = [] {
        for (const MsgRecvDef &d : g_charRecvDefs)
            s_clientRecv.push_back({d.cmds, d.count, Check});
        for (const MsgRecvDef &d : g_missionRecvDefs)
            s_clientRecv.push_back({d.cmds, d.count, Check});
        // The server sends with the same field definitions the client receives with, so both ends
        // agree on every layout.
        for (const MsgRecvDef &d : s_clientRecv)
            s_serverSend.push_back({d.cmds, d.count});
        MsgChannelRegister(FUZZ_PROTO, 0, nullptr, 0, s_clientRecv.data(), uint32_t(s_clientRecv.size()));
        MsgChannelRegister(FUZZ_PROTO, FUZZ_PEER, s_serverSend.data(), uint32_t(s_serverSend.size()), nullptr, 0);
        static PropContext *s_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(s_context);
        // Gone before the executive checks at exit that no idle work is left.
        atexit([] { PropContextDestroy(s_context); });
        // The message layer may read the context's clock.
        TimeSetContext(0x01DC000000000000ull, 0);
        return true;
    }();
    (void)s_done;
}

void Capture(void *context, const void *data, uint32_t bytes) {
    static_cast<Side *>(context)->out.append(static_cast<const char *>(data), bytes);
}

int Callback(void *, uint32_t) {
    return 1;
}

// A fixed key (0x21, 0x24, 0x27, ...) keeps runs repeatable and lets FuzzSeeds build the same
// cipher state as the server's connection.
void Key(uint8_t key[MSGCONN_KEY_BYTES]) {
    for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i)
        key[i] = uint8_t(0x21 + 3 * i);
}

// The server end gets the key directly. The client end learns it from a hand-built record, two
// header bytes followed by the key, and the result is true only if the client accepts that record.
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

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Messages of every shape as the server's encoder lays them out,
    // deciphered back to plaintext.
    std::vector<CharTestRecord> records = {
        CharTestRecv(218, {5, 3, 77, 1}),
        CharTestRecv(219, {5, std::vector<uint32_t>{1, 2, 3}, std::vector<uint32_t>{0}, 1}),
        CharTestRecv(120, {7, 2, 5, 1, 100, 200, 0, 6, 2, 300, 400, 9}),
        CharTestRecv(89, {4, 30, 0x1234, 2, 0x40, 1, u"Aldo"}),
        CharTestRecv(146, {3, 4, std::vector<uint32_t>{0xFFFF0001u}}),
        CharTestRecv(59, {9, std::vector<uint32_t>{1, 2, 10, 20, 100, 200}}),
    };
    std::vector<MsgSendDef> missionDefs;
    for (const MsgRecvDef &d : g_missionRecvDefs)
        missionDefs.push_back({d.cmds, d.count});
    records.push_back(CharTestEncode(missionDefs.data(), uint32_t(missionDefs.size()), 415, {7, 120, 1, 4, 2, 0}));
    records.push_back(CharTestEncode(missionDefs.data(), uint32_t(missionDefs.size()), 421, {2, 5, 1, 876, 2}));
    Side client, server;
    Open(&client, &server);
    for (const auto &r : records)
        MsgConnSend(server.conn, uint32_t(r.size()), r.data());
    MsgConnFlush(server.conn);
    uint8_t key[MSGCONN_KEY_BYTES];
    Key(key);
    MsgCipherState state;
    // The state has to start fresh and run over `server.out` from its first byte, because the
    // cipher's position must match the one the server enciphered with.
    MsgCipherInit(&state, MSGCONN_KEY_BYTES, key);
    FuzzInput in(server.out.size());
    MsgCipherApply(&state, uint32_t(server.out.size()), server.out.data(), in.data());
    seeds->push_back(in);
    Close(&client, &server);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Inputs of up to 65536 bytes are run; 65537 and more are skipped.
    if (size > 1 << 16)
        return 0;
    Side client, server;
    // A failed key exchange is a fault of the setup, not a property of the input, so it stops the
    // run.
    if (!Open(&client, &server))
        abort();
    // The server enciphers the raw bytes, so after deciphering the client parses exactly the fuzz
    // input.
    MsgConnSendRawForTest(server.conn, uint32_t(size), data);
    MsgConnFlush(server.conn);
    // An empty input may leave nothing to deliver. The result of the receive is ignored, since
    // refusing a malformed input is a normal outcome.
    if (!server.out.empty())
        MsgConnReceive(client.conn, server.out.data(), uint32_t(server.out.size()), &client);
    Close(&client, &server);
    return 0;
}
