// Fuzz target over the network events the login library handles (connect
// failures, connections, closes, data) and the game server's own messages:
// the input is a sequence of events, live or played back from an event
// record, on connections of either kind. Data is the server's bytes as they
// stand, the key record that keys the connection, or plaintext the harness
// enciphers as the server would. Nothing the events say may end the process,
// and every connection is gone once the bindings are destroyed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "fuzz/fuzzreader.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/gcauthtables.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcint.h"
#include "net/cli/gctrans.h"
#include "net/cli/testsupport/gcfuzz.h"
#include "net/msg/testsupport/msgtestpeer.h"

namespace {

constexpr uint32_t FUZZ_SERVER = 79;
const uint8_t s_random[MSGCONN_KEY_BYTES] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3};
const uint8_t s_sessionKey[MSGCONN_KEY_BYTES] = {0x67, 0x61, 0x6d, 0x65, 0x20, 0x73, 0x65, 0x72, 0x76, 0x65,
                                                 0x72, 0x20, 0x66, 0x75, 0x7a, 0x7a, 0x20, 0x6b, 0x65, 0x79};

enum Op : uint8_t {
    OP_CONNECT_FAILED,  // type
    OP_CONNECTED,       // type, connection
    OP_CLOSED,          // connection
    OP_DESTROY,         // connection
    OP_DATA,            // connection, bytes, data
    OP_KEY,             // connection: the key record that keys it
    OP_SERVER,          // connection, 16-bit bytes, plaintext the server enciphers
    OP_EVENT,           // code, origin, bytes, data: any event as recorded
    OP_COUNT
};

void Register() {
    static const bool s_done = [] {
        GcAuthRegister();
        // The login library's own game messages; the other clients' have
        // targets of their own.
        MsgChannelRegister(GC_GAME_PROTOCOL, 0, g_gcGameSendDefs, GC_GAME_SEND_COUNT, g_gcGameRecvDefs,
                           GC_GAME_RECV_COUNT);
        static MsgSendDef s_auth[GC_AUTH_RECV_COUNT], s_game[GC_GAME_RECV_COUNT];
        for (uint32_t i = 0; i < GC_AUTH_RECV_COUNT; ++i)
            s_auth[i] = {g_gcAuthRecvDefs[i].cmds, g_gcAuthRecvDefs[i].count};
        for (uint32_t i = 0; i < GC_GAME_RECV_COUNT; ++i)
            s_game[i] = {g_gcGameRecvDefs[i].cmds, g_gcGameRecvDefs[i].count};
        MsgChannelRegister(GC_AUTH_PROTOCOL, FUZZ_SERVER, s_auth, GC_AUTH_RECV_COUNT, nullptr, 0);
        MsgChannelRegister(GC_GAME_PROTOCOL, FUZZ_SERVER, s_game, GC_GAME_RECV_COUNT, nullptr, 0);
        return true;
    }();
    (void)s_done;
}


uint32_t TypeOf(uint8_t b) {
    return b % 3 == 0 ? uint32_t(GC_CONN_TYPE_GAME) : b % 3 == 1 ? uint32_t(GC_CONN_TYPE_AUTH) : uint32_t(b);
}

uint32_t ConnOf(uint8_t b) {
    return 1 + b % 4;
}

// Seed building: the input bytes of events.
struct SeedWriter {
    FuzzInput in;
    std::map<uint32_t, std::unique_ptr<GcTestFuzzServer>> servers;
    explicit SeedWriter(uint8_t mode) : in{mode} {}
    void Connected(uint8_t type, uint8_t conn) {
        in.insert(in.end(), {OP_CONNECTED, type, conn});
        const uint32_t t = TypeOf(type);
        servers[ConnOf(conn)] = std::make_unique<GcTestFuzzServer>(t == GC_CONN_TYPE_AUTH ? GC_AUTH_PROTOCOL
                                                                                           : GC_GAME_PROTOCOL,
                                                                   FUZZ_SERVER, s_sessionKey);
    }
    void Key(uint8_t conn) { in.insert(in.end(), {OP_KEY, conn}); }
    void Server(uint8_t conn, const std::vector<uint8_t> &record) {
        GcTestFuzzServer &s = *servers[ConnOf(conn)];
        const size_t before = s.Out().size();
        s.Send(record);
        const std::vector<uint8_t> plain = s.Plaintext();
        const size_t n = plain.size() - before;
        in.insert(in.end(), {OP_SERVER, conn, uint8_t(n), uint8_t(n >> 8)});
        in.insert(in.end(), plain.begin() + long(before), plain.end());
    }
    void Op(std::initializer_list<uint8_t> bytes) { in.insert(in.end(), bytes); }
};

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    Register();
    for (uint8_t mode : {0, 1}) {
        // A game connection keyed and reading the game server's messages,
        // then closed and destroyed; a connect failure of each kind.
        SeedWriter w(mode);
        w.Connected(0, 0);
        w.Key(0);
        w.Server(0, MsgRecordBuilder(13).U32(40).Get());
        w.Server(0, MsgRecordBuilder(12).Get());
        w.Server(0, MsgRecordBuilder(14).U32(1).U32(2).String(u"restart", 256).String(u"in five minutes", 256).Get());
        w.Server(0, MsgRecordBuilder(11).U32(3).Get());
        w.Server(0, MsgRecordBuilder(10).U32(1).U32(0).Get());
        w.Op({OP_CLOSED, 0, OP_DESTROY, 0, OP_CONNECT_FAILED, 0, OP_CONNECT_FAILED, 1, OP_CONNECT_FAILED, 2});
        seeds->push_back(w.in);
    }
    // A login connection beside a game connection; data for no connection
    // and events of every code as recorded.
    SeedWriter w(1);
    w.Connected(1, 1);
    w.Key(1);
    w.Server(1, MsgRecordBuilder(1).U32(5).U32(6).U32(1).U32(0).Get());
    w.Connected(0, 2);
    w.Op({OP_DATA, 2, 6, 2, 6, 9, 0, 0, 0});
    w.Op({OP_DATA, 3, 2, 1, 2});
    w.Op({OP_EVENT, GC_NET_LOOKUP_DONE, 0, 0, OP_EVENT, GC_NET_CONNECT_FAILED, 0, 2, 1, 0, OP_EVENT, 99, 1, 0});
    w.Op({OP_CLOSED, 1, OP_CLOSED, 2, OP_DESTROY, 1});
    seeds->push_back(w.in);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    Register();
    const bool playback = data[0] & 1;
    GcTestFuzzContext context(playback);
    GcEventSetContext(context.Event());
    static const std::vector<uint8_t> s_keyRecord = GcTestFuzzKeyRecord(s_random, s_sessionKey);
    GcAuthMotdOpen();

    // A request waiting for the game connection, as the play request starts
    // it; a played-back start opens no connection of its own.
    GcTrans *request = new GcTransAccountValue();
    request->m_state = GC_TRANS_STATE_WAITING;
    if (playback) {
        ExeAddr addr{};
        GcGameStart(request->m_transId, addr, nullptr, 0);
    }

    std::map<uint32_t, std::unique_ptr<GcTestFuzzServer>> servers;
    CFuzzReader in(data + 1, size - 1);
    while (in.More()) {
        const uint8_t op = in.U8() % OP_COUNT;
        switch (op) {
        case OP_CONNECT_FAILED: {
            const uint32_t type = TypeOf(in.U8());
            GcSrvHandle(GC_NET_CONNECT_FAILED, 0, &type, sizeof(type));
            break;
        }
        case OP_CONNECTED: {
            GcConnectedRecord rec{};
            rec.type = TypeOf(in.U8());
            rec.connId = ConnOf(in.U8());
            memcpy(rec.random, s_random, sizeof(rec.random));
            servers[rec.connId] = std::make_unique<GcTestFuzzServer>(
                rec.type == GC_CONN_TYPE_AUTH ? GC_AUTH_PROTOCOL : GC_GAME_PROTOCOL, FUZZ_SERVER, s_sessionKey);
            GcSrvHandle(GC_NET_CONNECTED, 0, &rec, sizeof(rec));
            break;
        }
        case OP_CLOSED:
            GcSrvHandle(GC_NET_CLOSED, ConnOf(in.U8()), nullptr, 0);
            break;
        case OP_DESTROY:
            GcSrvHandle(GC_NET_DESTROY, ConnOf(in.U8()), nullptr, 0);
            break;
        case OP_DATA: {
            const uint32_t conn = ConnOf(in.U8());
            size_t bytes = in.U8();
            const uint8_t *p = in.Take(&bytes);
            GcSrvHandle(GC_NET_DATA, conn, p, uint32_t(bytes));
            break;
        }
        case OP_KEY:
            GcSrvHandle(GC_NET_DATA, ConnOf(in.U8()), s_keyRecord.data(), uint32_t(s_keyRecord.size()));
            break;
        case OP_SERVER: {
            const uint32_t conn = ConnOf(in.U8());
            size_t bytes = in.U8();
            bytes |= size_t(in.U8()) << 8;
            const uint8_t *p = in.Take(&bytes);
            auto it = servers.find(conn);
            if (it == servers.end())
                break;
            const size_t before = it->second->Out().size();
            it->second->SendRaw(p, bytes);
            const std::string &out = it->second->Out();
            GcSrvHandle(GC_NET_DATA, conn, out.data() + before, uint32_t(out.size() - before));
            break;
        }
        default: {
            const uint32_t code = in.U8();
            const uint32_t origin = in.U8();
            size_t bytes = in.U8();
            const uint8_t *p = in.Take(&bytes);
            // A connected record as recorded: its socket and connection are
            // the recording run's, which playback never touches.
            if (code == GC_NET_CONNECTED && !playback)
                break;
            GcSrvHandle(code, origin, p, uint32_t(bytes));
            break;
        }
        }
    }

    GcGameDestroyBindings();
    if (GcGetGameConn())
        abort();
    // The game start ends as a failed connection would end it.
    void *slot = nullptr;
    GcGameProc(GC_PROC_CONNECT_FAILED, nullptr, 0, nullptr, &slot);
    GcTransDestroyAll();
    GcEventSetContext(nullptr);
    GcApiClearAccount();
    GcAcctClearCharacters();
    return 0;
}
