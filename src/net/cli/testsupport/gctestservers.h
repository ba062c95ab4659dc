// Test peers of the login client on loopback: the login server and a game
// server (message-table peers of the message layer, scripted per test), a
// relay that lets a peer answer on another loopback address and port, and
// the recording fakes of the neighbouring services.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "net/msg/testsupport/msgtestpeer.h"

struct PropContext;

// Runs the client's context under the fake executive (its property context
// made current again after each pass) and flushes the interface's messages
// until `pred` holds; real time bounds it only when something is broken.
bool GcTestPumpClient(PropContext *clientProp, const std::function<bool()> &pred, int ms = 5000);

using GcRecord = std::vector<uint8_t>;

struct GcTestCharacter {
    std::u16string name;
    uint8_t id[16];
    // The stored summary (at most 64 bytes); empty: four placeholder bytes.
    std::vector<uint8_t> summary = {};
    // The play-status word the listing carries.
    uint32_t status = 5;
};

struct GcTestAccount {
    std::u16string name;
    std::u16string password;
    std::vector<GcTestCharacter> characters;
    uint32_t territory = 3;
    uint32_t accountType = 2;
    // Account items of kind 1: character slots beyond the first two.
    uint32_t slotItems = 2;
    // The account name alone logs in: the password is not checked.
    bool anyPassword = false;
    // The login's answer leaves out the account data record.
    bool omitAuthData = false;
};

// Reads little-endian fields out of a record the peer received.
class GcRecordCursor {
public:
    explicit GcRecordCursor(const GcRecord &record) : m_record(record) {}
    uint32_t U32();
    GcRecord Bytes(size_t bytes);
    std::u16string Text(uint32_t slotChars);

private:
    const GcRecord &m_record;
    size_t m_at = 0;
};

class GcLoginTestServer {
public:
    using Message = MsgTestPeer::Message;
    // Replies to one received message; empty for none.
    using Responder = std::function<std::vector<GcRecord>(const Message &)>;

    GcLoginTestServer();
    ~GcLoginTestServer();

    uint16_t Port() const { return m_peer->Port(); }
    MsgTestPeer &Peer() { return *m_peer; }

    void AddAccount(const GcTestAccount &account);
    // Appends a character to the named account's list (listed from the next login).
    void AddCharacter(const std::u16string &account, const GcTestCharacter &character);
    // Replaces the stored summary of a character of the named account
    // (listed from the next login); false when there is no such character.
    bool SetCharacterSummary(const std::u16string &account, const std::u16string &name,
                             const std::vector<uint8_t> &summary);
    // The stored summary of that character; false when there is none.
    bool GetCharacterSummary(const std::u16string &account, const std::u16string &name,
                             std::vector<uint8_t> *summary);
    // Replaces the default answer to a message id.
    void OnMessage(uint32_t id, Responder responder);
    // Hears a message before it is answered, without changing the answer.
    void OnHeard(uint32_t id, std::function<void(const Message &)> listener);
    // The address named by play replies (the game server's).
    void SetGameAddress(const ExeAddr &addr) { m_gameAddr = addr; }
    void SetServerValue(uint32_t value) { m_serverValue = value; }

    // Fault knobs.
    void RefuseHandshake(uint32_t code) { m_peer->RefuseHandshake(code); }
    // Answer a message with a server error code (reply 3).
    void FailMessage(uint32_t id, uint32_t error);
    // Close the connection when the message arrives, without an answer.
    void DropOn(uint32_t id);
    // Answer the message with bytes the client cannot read.
    void MalformedOn(uint32_t id);
    // Answer the message with a message whose counted field is too long.
    void OversizedOn(uint32_t id, uint32_t oversizedId);
    // Message-of-the-day chunks sent after the hello reply (an empty chunk ends the file).
    void SendMotdAfterHello(std::vector<GcRecord> chunks) { m_motd = std::move(chunks); }

    bool WaitForMessage(uint32_t id, Message *out = nullptr, uint32_t timeoutMs = 5000);
    size_t CountReceived(uint32_t id);
    std::vector<Message> Received() { return m_peer->Received(); }

    static GcRecord MotdChunk(const void *data, uint32_t bytes);

private:
    void Run();
    std::vector<GcRecord> Answer(const Message &m);
    std::vector<GcRecord> AnswerLogin(const Message &m);
    std::vector<std::pair<uint32_t, std::function<void(const Message &)>>> m_listeners;

    std::unique_ptr<MsgTestPeer> m_peer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<GcTestAccount> m_accounts;
    std::vector<std::pair<uint32_t, Responder>> m_responders;
    ExeAddr m_gameAddr{};
    uint32_t m_serverValue = 1234;
    std::vector<GcRecord> m_motd;
};

class GcGameTestServer {
public:
    GcGameTestServer();
    uint16_t Port() const { return m_peer->Port(); }
    MsgTestPeer &Peer() { return *m_peer; }

private:
    std::unique_ptr<MsgTestPeer> m_peer;
};

// Accepts on bindIp:port (network order) and forwards each connection to
// 127.0.0.1:targetPort.
class GcLoopbackRelay {
public:
    GcLoopbackRelay(uint32_t bindIp, uint16_t port, uint16_t targetPort);
    ~GcLoopbackRelay();
    bool Ok() const { return m_listen >= 0; }

private:
    void Run();
    int m_listen = -1;
    uint16_t m_target;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// Network-order address of 127.0.0.n.
uint32_t GcLoopbackIp(uint8_t n);
ExeAddr GcLoopbackAddr(uint8_t n, uint16_t port);

