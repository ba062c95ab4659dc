// The game server on loopback for agent tests: a message-table peer speaking
// the agent protocol from the client's own tables (directions swapped), with
// a manual clock and fault knobs, and a client connection whose received
// bytes are handed to the agent handlers on the test's thread.
#pragma once
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/agent/testsupport/agtestsupport.h"
#include "net/msg/testsupport/msgtestpeer.h"

struct ExeSocket;
struct MsgConn;

class AgentTestServer {
public:
    AgentTestServer();
    ~AgentTestServer();

    MsgTestPeer &Peer() { return *m_peer; }
    // The server clock: each step is sent as a time step message.
    uint32_t Time() const { return m_time; }
    void Step(uint32_t ms);
    void SetTime(uint32_t t);
    void Enter(const AgentTestEnter &enter);
    void Move(uint32_t agent, float x, float y);
    void Leave(uint32_t agent);
    void Send(const AgentTestRecord &record);
    // Fault knobs: a time step that goes backwards, and a message cut off
    // halfway before the connection closes.
    void StepBackwards();
    void DropMidMessage(const AgentTestRecord &record);

private:
    std::unique_ptr<MsgTestPeer> m_peer;
    uint32_t m_time = 0;
};

class AgentTestClient {
public:
    explicit AgentTestClient(const ExeAddr &server);
    ~AgentTestClient();

    // Hands received bytes to the connection on this thread until pred
    // holds or nothing arrives for timeoutMs.
    bool PumpUntil(const std::function<bool()> &pred, uint32_t timeoutMs = 5000);
    bool WaitKeyed() { return PumpUntil([this] { return m_keyed; }); }
    MsgConn *Conn() const { return m_conn; }
    bool Disconnected();

private:
    static int SockProc(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord);
    static int Callback(void *param, uint32_t code);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::vector<uint8_t>> m_pending;
    ExeSocket *m_sock = nullptr;
    MsgConn *m_conn = nullptr;
    bool m_connected = false;
    bool m_disconnected = false;
    bool m_keyed = false;
    bool m_dropped = false;
};

// The frame of loopback tests: a client world, the test server and a client
// connected to it whose connection the agents use.
class AgentTestLoopback : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    uint32_t ServerTime() const;
    // The server steps and the client takes the step in.
    void Step(uint32_t ms);

    std::unique_ptr<AgentTestWorld> world;
    std::unique_ptr<AgentTestServer> server;
    std::unique_ptr<AgentTestClient> client;
};
