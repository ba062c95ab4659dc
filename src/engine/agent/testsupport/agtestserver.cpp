/*
 * Runs a message peer as the game server and a socket client against it in one process. The socket
 * callback only queues received bytes under a mutex; pumping hands them to the message connection
 * on the calling thread, so the agent handlers run there. The server keeps its own clock beside
 * the time messages it sends, and the fixture pumps until the client's sync world shows the same
 * time.
 */
#include "engine/agent/testsupport/agtestserver.h"

#include <chrono>

#include "base/os/exe/exesock.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agctx.h"
#include "net/msg/msgconn.h"

namespace {
constexpr uint32_t HELLO_BYTES = 16;
// The extra byte holds the terminator; only the 16 characters before it are sent.
const char s_hello[HELLO_BYTES + 1] = "agent-test-hello";
}  // namespace

AgentTestServer::AgentTestServer() {
    AgentMsgRegister();
    MsgTestPeerConfig config;
    config.protocolId = AGENT_MSG_PROTOCOL;
    config.clientSendDefs = g_agentSendDefs;
    config.clientSendCount = AGENT_MSG_SEND_COUNT;
    config.clientRecvDefs = g_agentRecvDefs;
    config.clientRecvCount = AGENT_MSG_RECV_COUNT;
    config.helloBytes = HELLO_BYTES;
    m_peer = std::make_unique<MsgTestPeer>(config);
}

AgentTestServer::~AgentTestServer() = default;

void AgentTestServer::Step(uint32_t ms) {
    // The clock moves before the message goes out, so Time() already gives the value the client
    // has to reach.
    m_time += ms;
    m_peer->Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {ms}));
}

void AgentTestServer::SetTime(uint32_t t) {
    m_time = t;
    m_peer->Send(AgentTestMessage(AGENT_MSG_TIME_SET, {t}));
}

void AgentTestServer::Enter(const AgentTestEnter &enter) {
    m_peer->Send(AgentTestEnterRecord(enter));
}

void AgentTestServer::Move(uint32_t agent, float x, float y) {
    m_peer->Send(AgentTestMessage(AGENT_MSG_MOVE, {agent, AgentTestBits(x), AgentTestBits(y), 0, 0}));
}

void AgentTestServer::Leave(uint32_t agent) {
    m_peer->Send(AgentTestMessage(AGENT_MSG_LEAVE, {agent}));
}

void AgentTestServer::Send(const AgentTestRecord &record) {
    m_peer->Send(record);
}

void AgentTestServer::StepBackwards() {
    // The step travels as the unsigned word 4294967196. m_time is left alone, so Time() does not
    // follow this step.
    m_peer->Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {uint32_t(-100)}));
}

void AgentTestServer::DropMidMessage(const AgentTestRecord &record) {
    m_peer->DropMidMessage(record);
}

AgentTestClient::AgentTestClient(const ExeAddr &server) {
    AgentMsgRegister();
    uint32_t id = 0;
    // The object's address travels as the connect parameter, and SockProc gets it back from the
    // connect record.
    ExeSocketConnect(&id, &server, SockProc, reinterpret_cast<uintptr_t>(this), s_hello, HELLO_BYTES, 65535, 65535);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_connected || m_disconnected; });
}

AgentTestClient::~AgentTestClient() {
    ExeSocket *sock;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The callback writes m_sock under the mutex, so it is copied under the same mutex.
        sock = m_sock;
    }
    if (sock) {
        ExeSocketDisconnect(sock, true);
        std::unique_lock<std::mutex> lock(m_mutex);
        // The callback still uses this object until the disconnect is reported, so the socket may
        // only be destroyed after this wait, which gives up after ten seconds.
        m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_disconnected; });
        lock.unlock();
        ExeSocketDestroy(sock);
    }
    if (m_conn)
        MsgConnDestroy(m_conn, false, 0);
}

int AgentTestClient::SockProc(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord) {
    if (code == EXE_SOCK_NOTIFY_CONNECTED) {
        auto *self = reinterpret_cast<AgentTestClient *>(static_cast<ExeSocketConnectRecord *>(record)->param);
        *userWord = reinterpret_cast<uintptr_t>(self);
        uint32_t bytes = 0;
        const void *params = MsgGetKeyParams(&bytes);
        MsgConn *conn = MsgConnCreate(sock, AGENT_MSG_PROTOCOL, Callback, bytes, params, 0, nullptr);
        // Socket, connection and flag change under one lock, so the constructor sees all three
        // together when it wakes.
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_sock = sock;
        self->m_conn = conn;
        self->m_connected = true;
        self->m_cv.notify_all();
        return 1;
    }
    // The user word is set only on a successful connect, so this code must return before the cast
    // below.
    if (code == EXE_SOCK_NOTIFY_CONNECT_FAILED)
        return 0;
    auto *self = reinterpret_cast<AgentTestClient *>(*userWord);
    if (code == EXE_SOCK_NOTIFY_READ) {
        auto *data = static_cast<ExeSocketDataRecord *>(record);
        const uint8_t *bytes = static_cast<const uint8_t *>(data->data);
        // Everything counts as consumed because the bytes are copied into m_pending, whose chunks
        // outlive this call.
        data->consumed = data->bytes;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_pending.emplace_back(bytes, bytes + data->bytes);
        self->m_cv.notify_all();
        return 1;
    }
    if (code == EXE_SOCK_NOTIFY_DISCONNECTED) {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_disconnected = true;
        self->m_cv.notify_all();
    }
    return 1;
}

int AgentTestClient::Callback(void *param, uint32_t code) {
    // Code 0 marks the connection as keyed; any other code takes the mark away again.
    static_cast<AgentTestClient *>(param)->m_keyed = code == 0;
    return 1;
}

bool AgentTestClient::PumpUntil(const std::function<bool()> &pred, uint32_t timeoutMs) {
    // pred runs outside the lock: it may ask whether the socket closed.
    while (!pred()) {
        std::vector<std::vector<uint8_t>> chunks;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The timeout starts afresh on each wait, so the whole call can last longer than
            // timeoutMs while bytes keep coming.
            m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return !m_pending.empty() || m_disconnected; });
            if (m_pending.empty()) {
                // pred gets a last look here, and the lock must go first because Disconnected()
                // takes the same mutex. Bytes queued before a disconnect are still delivered, as
                // this branch needs an empty queue.
                lock.unlock();
                return pred();
            }
            chunks.swap(m_pending);
        }
        for (const auto &chunk : chunks) {
            // After the first refused chunk the rest are discarded, and Disconnected() reports
            // true even if the socket is still open.
            if (!m_dropped && !MsgConnReceive(m_conn, chunk.data(), uint32_t(chunk.size()), this))
                m_dropped = true;
        }
    }
    return true;
}

bool AgentTestClient::Disconnected() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_disconnected || m_dropped;
}

void AgentTestLoopback::SetUp() {
    world = std::make_unique<AgentTestWorld>();
    server = std::make_unique<AgentTestServer>();
    client = std::make_unique<AgentTestClient>(server->Peer().Addr());
    // The agents are given the connection only once it is keyed.
    ASSERT_TRUE(client->WaitKeyed());
    AgentSetConnection(client->Conn());
}

void AgentTestLoopback::TearDown() {
    // The agents must let go of the connection before the client destroys it; the rest goes in the
    // reverse order of SetUp.
    AgentSetConnection(nullptr);
    client.reset();
    server.reset();
    world.reset();
}

uint32_t AgentTestLoopback::ServerTime() const {
    return world->Context()->world[WORLD_SYNC].timerQueue.m_time;
}

void AgentTestLoopback::Step(uint32_t ms) {
    server->Step(ms);
    // The clocks must match exactly, so a client that overshoots the server's time fails here once
    // the data stops.
    ASSERT_TRUE(client->PumpUntil([&] { return ServerTime() == server->Time(); }));
}
