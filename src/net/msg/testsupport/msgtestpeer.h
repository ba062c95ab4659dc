// A loopback peer that speaks the server side of a message connection from
// the same message tables as the client, with the directions swapped.
// Tests script it (answer this message with these, send that) and read what
// it received; fault knobs make it refuse the handshake, stop mid-message or
// send malformed and oversized messages.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "net/msg/msgchannel.h"

struct MsgConn;

// Builds packed records field by field, in the slot layout of the tables.
class MsgRecordBuilder {
public:
    explicit MsgRecordBuilder(uint32_t messageId) { U32(messageId); }
    MsgRecordBuilder &U32(uint32_t value);
    MsgRecordBuilder &Bytes(const void *data, size_t bytes);
    MsgRecordBuilder &Zeros(size_t bytes);
    // A string slot of `slotChars` characters, zero-filled after the text.
    MsgRecordBuilder &String(const std::u16string &text, uint32_t slotChars);
    const std::vector<uint8_t> &Get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

struct MsgTestPeerConfig {
    uint32_t protocolId = 0;
    // The client's tables: what the client sends the peer receives, and the
    // other way round.
    const MsgSendDef *clientSendDefs = nullptr;
    uint32_t clientSendCount = 0;
    const MsgRecvDef *clientRecvDefs = nullptr;
    uint32_t clientRecvCount = 0;
    // Raw bytes the client sends before its key-exchange record.
    uint32_t helloBytes = 0;
};

class MsgTestPeer {
public:
    struct Message {
        uint32_t id;
        std::vector<uint8_t> record;  // packed record, id first
        uint32_t connection;          // 1 for the first connection accepted, then 2, ...
    };

    explicit MsgTestPeer(const MsgTestPeerConfig &config);
    ~MsgTestPeer();
    MsgTestPeer(const MsgTestPeer &) = delete;
    MsgTestPeer &operator=(const MsgTestPeer &) = delete;

    uint16_t Port() const { return m_port; }
    ExeAddr Addr() const;

    // Script, set before the client connects.
    // When message `id` arrives, send these packed records.
    void OnMessage(uint32_t id, std::vector<std::vector<uint8_t>> replies);
    // Records sent in the same write as the key record.
    void SendWithKey(std::vector<uint8_t> record);
    // Answer the key exchange with a refusal record carrying `code`, then close.
    void RefuseHandshake(uint32_t code);
    // Never answer the key exchange.
    void WithholdHandshake();
    // Close as soon as the connection is accepted.
    void CloseOnAccept();

    // Actions once the handshake is done.
    bool WaitHandshake(uint32_t timeoutMs = 5000);
    void Send(const std::vector<uint8_t> &record);
    // Bytes put through the stream cipher as they stand (no framing).
    void SendRaw(const void *data, size_t bytes);
    // Bytes sent outside the cipher.
    void SendPlain(const void *data, size_t bytes);
    // A message id the client has no definition for.
    void SendMalformed();
    // Message `id` whose first counted field exceeds its limit; false when
    // its definition has no counted field.
    bool SendOversized(uint32_t id);
    // Hostile servers: every record the peer sends passes through the filter
    // as its plain wire bytes (16-bit id, then the fields as the tables lay
    // them out, before the cipher), which it may change, cut, repeat or
    // empty. An empty filter sends records as they are.
    using WireFilter = std::function<void(std::vector<uint8_t> *wire)>;
    void SetWireFilter(WireFilter filter);
    // The definitions of what the peer sends (the client's receive tables).
    const std::vector<MsgSendDef> &SendDefs() const { return m_sendDefs; }
    // Sends the first half of the message's bytes, then closes.
    void DropMidMessage(const std::vector<uint8_t> &record);
    void Close();

    // Observations.
    bool WaitForMessage(uint32_t id, Message *out = nullptr, uint32_t timeoutMs = 5000);
    std::vector<Message> Received();
    // The messages from index `first` on: a server polling for new messages
    // copies only those.
    std::vector<Message> ReceivedFrom(size_t first);
    std::vector<uint8_t> Hello();
    std::vector<uint8_t> ClientPublic();
    // True once the client's bytes failed to parse (the peer then closes).
    bool ParseFailed() const { return m_parseFailed; }
    bool WaitClientClosed(uint32_t timeoutMs = 5000);
    // Connections accepted so far; after one ends the peer accepts the next
    // with the same script (for reconnecting clients).
    uint32_t Connections();
    bool WaitConnections(uint32_t count, uint32_t timeoutMs = 5000);

private:
    static int Dispatch(const void *record, void *param);
    static void Write(void *context, const void *data, uint32_t bytes);
    void Run();
    bool ReadExactly(void *buf, size_t bytes);
    void SendLocked(const std::vector<uint8_t> &record);
    std::vector<uint8_t> WireBytes(const std::vector<uint8_t> &record);
    void FlushLocked();
    void SendAll(const void *data, size_t bytes);
    void Handshake();
    void Serve();

    MsgTestPeerConfig m_config;
    uint32_t m_owner;
    std::vector<MsgRecvDef> m_recvDefs;
    std::vector<MsgSendDef> m_sendDefs;
    int m_listen = -1;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    std::mutex m_mutex;
    std::condition_variable m_cv;
    MsgConn *m_conn = nullptr;
    std::string m_out;  // encrypted bytes awaiting the socket
    bool m_keyed = false;
    bool m_clientClosed = false;
    uint32_t m_connections = 0;
    std::atomic<bool> m_parseFailed{false};
    std::vector<Message> m_received;
    std::vector<std::pair<uint32_t, std::vector<std::vector<uint8_t>>>> m_rules;
    std::vector<std::vector<uint8_t>> m_withKey;
    std::vector<uint8_t> m_hello;
    std::vector<uint8_t> m_clientPublic;
    enum { HANDSHAKE_ANSWER, HANDSHAKE_REFUSE, HANDSHAKE_WITHHOLD, HANDSHAKE_CLOSE } m_handshake =
        HANDSHAKE_ANSWER;
    uint32_t m_refuseCode = 0;
    WireFilter m_wireFilter;
};
