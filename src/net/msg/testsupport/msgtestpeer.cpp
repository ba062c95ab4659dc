/*
 * Plays the server end of the protocol on a loopback port, so that tests can script replies,
 * refusals and broken streams. One thread accepts a client at a time, answers its handshake, then
 * feeds received bytes to a MsgConn whose handler stores messages and queues the scripted replies.
 * Outgoing data gathers in m_out through the connection's write proc until FlushLocked puts it on
 * the socket. m_mutex guards the connection and the results shared with the test's thread, and
 * m_cv announces changes. Handshake behaviour has to be chosen before the client connects.
 */
#include "net/msg/testsupport/msgtestpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "base/services/bignum.h"
#include "net/msg/msgconn.h"

namespace {

// The server's private exponent matching the public value in the client's
// parameter block.
constexpr uint8_t kServerPrivate[64] = {
    0xb8, 0x8c, 0x5f, 0x76, 0xe7, 0x8b, 0xff, 0x8d, 0x95, 0x49, 0x36, 0x0e, 0x37, 0xae, 0x00, 0x86,
    0x2b, 0x95, 0x43, 0x6e, 0xc3, 0xa1, 0x69, 0xc2, 0xb0, 0x31, 0x95, 0x43, 0xc2, 0x79, 0xe4, 0x49,
    0x2d, 0x3c, 0x9b, 0x27, 0x0d, 0xf0, 0x6e, 0x2b, 0x60, 0xb8, 0x57, 0x93, 0x17, 0x0c, 0xae, 0xf0,
    0xbd, 0xe6, 0xd3, 0xcd, 0x08, 0xad, 0x0f, 0x97, 0xa8, 0xe5, 0xa8, 0x3d, 0x2e, 0x89, 0xf4, 0x2c
};

std::atomic<uint32_t> s_nextOwner{1};

}  // namespace

// Little-endian on any host: 0x1234 gives 34 12 00 00.
MsgRecordBuilder &MsgRecordBuilder::U32(uint32_t value) {
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(uint8_t(value >> (8 * i)));
    return *this;
}

MsgRecordBuilder &MsgRecordBuilder::Bytes(const void *data, size_t bytes) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    m_bytes.insert(m_bytes.end(), p, p + bytes);
    return *this;
}

MsgRecordBuilder &MsgRecordBuilder::Zeros(size_t bytes) {
    m_bytes.insert(m_bytes.end(), bytes, 0);
    return *this;
}

// Writes exactly slotChars 2-byte characters: "hi" in a slot of 20 gives 4 bytes of text and 36
// zeros. Longer text is cut, and text that fills the slot has no terminator.
MsgRecordBuilder &MsgRecordBuilder::String(const std::u16string &text, uint32_t slotChars) {
    for (uint32_t i = 0; i < slotChars; ++i) {
        char16_t c = i < text.size() ? text[i] : 0;
        m_bytes.push_back(uint8_t(c));
        m_bytes.push_back(uint8_t(c >> 8));
    }
    return *this;
}

// The peer mirrors the client: the client's send definitions become its receive table with
// Dispatch as handler, and the other way round. Only the cmds pointers are kept, so the arrays
// behind them must outlive the peer.
MsgTestPeer::MsgTestPeer(const MsgTestPeerConfig &config) : m_config(config) {
    m_owner = s_nextOwner++;
    for (uint32_t i = 0; i < config.clientSendCount; ++i)
        m_recvDefs.push_back({config.clientSendDefs[i].cmds, config.clientSendDefs[i].count, Dispatch});
    for (uint32_t i = 0; i < config.clientRecvCount; ++i)
        m_sendDefs.push_back({config.clientRecvDefs[i].cmds, config.clientRecvDefs[i].count});
    MsgChannelRegister(config.protocolId, m_owner, m_sendDefs.data(), uint32_t(m_sendDefs.size()),
                       m_recvDefs.data(), uint32_t(m_recvDefs.size()));

    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left 0, so the system picks a free one and getsockname reads it back for Addr.
    bind(m_listen, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
    socklen_t len = sizeof(sa);
    getsockname(m_listen, reinterpret_cast<sockaddr *>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    listen(m_listen, 4);
    m_thread = std::thread([this] { Run(); });
}

MsgTestPeer::~MsgTestPeer() {
    // Run and its inner loops poll for at most 20 ms at a time, so they soon see the flag. The
    // join comes first because the thread uses the listening socket and the registered tables.
    m_stop = true;
    m_thread.join();
    close(m_listen);
    MsgChannelUnregister(m_config.protocolId, m_owner);
}

ExeAddr MsgTestPeer::Addr() const {
    ExeAddr a{};
    a.family = EXE_ADDR_FAMILY_INET;
    a.port = htons(m_port);
    a.addr = htonl(INADDR_LOOPBACK);
    return a;
}

void MsgTestPeer::OnMessage(uint32_t id, std::vector<std::vector<uint8_t>> replies) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.emplace_back(id, std::move(replies));
}

// Call before the client connects. The list is not emptied, so each later connection that gets a
// key also gets these records.
void MsgTestPeer::SendWithKey(std::vector<uint8_t> record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_withKey.push_back(std::move(record));
}

void MsgTestPeer::RefuseHandshake(uint32_t code) {
    m_handshake = HANDSHAKE_REFUSE;
    m_refuseCode = code;
}

// The client's handshake record is still read and stored, but nothing is sent back and later bytes
// are discarded.
void MsgTestPeer::WithholdHandshake() {
    m_handshake = HANDSHAKE_WITHHOLD;
}

void MsgTestPeer::CloseOnAccept() {
    m_handshake = HANDSHAKE_CLOSE;
}

// True once the key record has been sent, which does not show that the client has taken it. Times
// out if the handshake is refused, withheld or closed.
bool MsgTestPeer::WaitHandshake(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_keyed; });
}

void MsgTestPeer::Write(void *context, const void *data, uint32_t bytes) {
    auto *peer = static_cast<MsgTestPeer *>(context);
    peer->m_out.append(static_cast<const char *>(data), bytes);
}

void MsgTestPeer::SendAll(const void *data, size_t bytes) {
    const char *p = static_cast<const char *>(data);
    while (bytes && m_fd >= 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE that would end the process.
        ssize_t n = send(m_fd, p, bytes, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        p += n;
        bytes -= size_t(n);
    }
}

// The caller holds m_mutex and has checked m_conn. MsgConnFlush fills m_out through Write, and
// only then is there anything to send.
void MsgTestPeer::FlushLocked() {
    MsgConnFlush(m_conn);
    SendAll(m_out.data(), m_out.size());
    m_out.clear();
}

// Only queues the record; the caller holds m_mutex and flushes. With a filter set, the record is
// turned into plain wire bytes, edited, and sent raw through the live cipher. A filter that
// empties the bytes drops the message.
void MsgTestPeer::SendLocked(const std::vector<uint8_t> &record) {
    if (!m_wireFilter) {
        MsgConnSend(m_conn, uint32_t(record.size()), record.data());
        return;
    }
    std::vector<uint8_t> wire = WireBytes(record);
    m_wireFilter(&wire);
    if (!wire.empty())
        MsgConnSendRawForTest(m_conn, uint32_t(wire.size()), wire.data());
}

// A connection of its own with a fixed key encodes the record; its output
// is deciphered again with the same key.
std::vector<uint8_t> MsgTestPeer::WireBytes(const std::vector<uint8_t> &record) {
    static const uint8_t s_key[MSGCONN_KEY_BYTES] = {};
    std::string ciphered;
    auto collect = [](void *context, const void *data, uint32_t bytes) {
        static_cast<std::string *>(context)->append(static_cast<const char *>(data), bytes);
    };
    // Encoding on m_conn would put the unfiltered record into the live stream, so a throwaway
    // connection does it.
    MsgConn *encoder = MsgConnCreateServer(m_config.protocolId, m_owner, s_key, collect, &ciphered);
    if (!encoder)
        return record;
    MsgConnSend(encoder, uint32_t(record.size()), record.data());
    MsgConnFlush(encoder);
    MsgConnDestroy(encoder, false, 0);
    std::vector<uint8_t> wire(ciphered.size());
    MsgCipherState cipher;
    MsgCipherInit(&cipher, MSGCONN_KEY_BYTES, s_key);
    MsgCipherApply(&cipher, uint32_t(wire.size()), ciphered.data(), wire.data());
    return wire;
}

// Applies to whole records, including scripted replies and those sent with the key, but not to
// SendRaw or SendPlain. The filter runs with m_mutex held, so it must not call methods that lock
// it.
void MsgTestPeer::SetWireFilter(WireFilter filter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wireFilter = std::move(filter);
}

void MsgTestPeer::Send(const std::vector<uint8_t> &record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_conn)
        return;
    SendLocked(record);
    FlushLocked();
}

void MsgTestPeer::SendRaw(const void *data, size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_conn)
        return;
    FlushLocked();
    // Through the send buffer, which the cipher covers, without a message frame.
    MsgConnSendRawForTest(m_conn, uint32_t(bytes), data);
    FlushLocked();
}

// Bypasses the cipher, so the keystream does not advance, and it works before a key exists.
void MsgTestPeer::SendPlain(const void *data, size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SendAll(data, bytes);
}

void MsgTestPeer::SendMalformed() {
    const uint8_t id[2] = {0xFF, 0x7F};
    SendRaw(id, 2);
}

// Builds a message with zeros in its fixed fields up to the first field that carries a count, then
// gives that count a value over the limit. Returns false if the id is unknown or no such field is
// reached. SendRaw takes m_mutex, so it must not be held here.
bool MsgTestPeer::SendOversized(uint32_t id) {
    const MsgSendDef *def = nullptr;
    for (const MsgSendDef &d : m_sendDefs) {
        if (d.cmds[0] == id)
            def = &d;
    }
    if (!def)
        return false;
    std::vector<uint8_t> wire = {uint8_t(id), uint8_t(id >> 8)};
    for (uint32_t i = 1; i < def->count; ++i) {
        uint32_t w = def->cmds[i];
        uint32_t count = MSG_FIELD_COUNT_GET(w);
        switch (MSG_FIELD_TYPE_GET(w)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_ALT:
            wire.insert(wire.end(), 4, 0);
            break;
        case MSG_FIELD_DWORD2:
            wire.insert(wire.end(), 8, 0);
            break;
        case MSG_FIELD_DWORD3:
            wire.insert(wire.end(), 12, 0);
            break;
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT:
        case MSG_FIELD_DATA:
        case MSG_FIELD_DATA_ALT:
            wire.insert(wire.end(), count, 0);
            break;
        case MSG_FIELD_VAR_COUNT:
            // For a limit of 256 this sends 257, as bytes 01 01.
            wire.push_back(uint8_t(count + 1));
            wire.push_back(uint8_t((count + 1) >> 8));
            SendRaw(wire.data(), wire.size());
            return true;
        case MSG_FIELD_STRING:
            // No + 1 here: a slot of 256 characters includes the terminator, so a count of 256 is
            // already one too many.
            wire.push_back(uint8_t(count));
            wire.push_back(uint8_t(count >> 8));
            SendRaw(wire.data(), wire.size());
            return true;
        case MSG_FIELD_STRUCT:
            wire.push_back(uint8_t(count + 1));
            SendRaw(wire.data(), wire.size());
            return true;
        default:
            return false;
        }
    }
    return false;
}

void MsgTestPeer::DropMidMessage(const std::vector<uint8_t> &record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_conn)
        return;
    // Earlier output has to leave whole, so that m_out then holds this record alone and half of it
    // ends inside the message. The shutdown makes the peer thread's recv return, and Run closes
    // the descriptor.
    FlushLocked();
    SendLocked(record);
    MsgConnFlush(m_conn);
    SendAll(m_out.data(), m_out.size() / 2);
    m_out.clear();
    shutdown(m_fd, SHUT_RDWR);
}

void MsgTestPeer::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0)
        shutdown(m_fd, SHUT_RDWR);
}

// Searches everything received so far, so a message that came before the call counts, as does one
// from an earlier connection. The first match wins.
bool MsgTestPeer::WaitForMessage(uint32_t id, Message *out, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const Message *found = nullptr;
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Message &m : m_received) {
            if (m.id == id) {
                found = &m;
                return true;
            }
        }
        return false;
    });
    if (found && out)
        *out = *found;
    return found != nullptr;
}

std::vector<MsgTestPeer::Message> MsgTestPeer::Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<MsgTestPeer::Message> MsgTestPeer::ReceivedFrom(size_t first) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (first >= m_received.size())
        return {};
    return std::vector<Message>(m_received.begin() + long(first), m_received.end());
}

std::vector<uint8_t> MsgTestPeer::Hello() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hello;
}

std::vector<uint8_t> MsgTestPeer::ClientPublic() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clientPublic;
}

// The flag is cleared when a connection is accepted, so wait for the new one, for example with
// WaitHandshake, or an earlier close may answer.
bool MsgTestPeer::WaitClientClosed(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_clientClosed; });
}

int MsgTestPeer::Dispatch(const void *record, void *param) {
    // Runs on the peer's thread inside MsgConnReceive, with m_mutex held.
    auto *peer = static_cast<MsgTestPeer *>(param);
    Message m;
    const uint8_t *p = static_cast<const uint8_t *>(record);
    m.record.assign(p, p + MsgConnGetRecvRecordBytes(peer->m_conn));
    memcpy(&m.id, p, 4);
    m.connection = peer->m_connections;
    for (auto &rule : peer->m_rules) {
        if (rule.first == m.id) {
            // Replies are only queued here. Serve flushes them after MsgConnReceive returns and
            // before it releases m_mutex, so a test that sees the message knows its replies have
            // been written out. If parsing fails later in the same buffer, they are not flushed.
            for (auto &reply : rule.second)
                peer->SendLocked(reply);
        }
    }
    peer->m_received.push_back(std::move(m));
    peer->m_cv.notify_all();
    return 1;
}

// Called without m_mutex, so waiting here does not block the test's calls. There is no time limit;
// only data, a closed connection or m_stop ends it.
bool MsgTestPeer::ReadExactly(void *buf, size_t bytes) {
    uint8_t *p = static_cast<uint8_t *>(buf);
    while (bytes) {
        if (m_stop)
            return false;
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, 20) <= 0)
            continue;
        ssize_t n = recv(m_fd, p, bytes, 0);
        if (n <= 0)
            return false;
        p += n;
        bytes -= size_t(n);
    }
    return true;
}

// Reads the hello bytes, then the client's record: type 0, a length that includes the 2-byte
// header, and the public value. An early return leaves m_conn null, and Serve then discards what
// arrives.
void MsgTestPeer::Handshake() {
    std::vector<uint8_t> hello(m_config.helloBytes);
    if (!hello.empty() && !ReadExactly(hello.data(), hello.size()))
        return;
    uint8_t header[2];
    if (!ReadExactly(header, 2) || header[0] != 0 || header[1] < 2)
        return;
    std::vector<uint8_t> y(header[1] - 2u);
    if (!y.empty() && !ReadExactly(y.data(), y.size()))
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hello = hello;
        m_clientPublic = y;
    }
    if (m_handshake == HANDSHAKE_WITHHOLD)
        return;
    if (m_handshake == HANDSHAKE_REFUSE) {
        uint8_t refuse[6] = {2, 6, uint8_t(m_refuseCode), uint8_t(m_refuseCode >> 8),
                             uint8_t(m_refuseCode >> 16), uint8_t(m_refuseCode >> 24)};
        SendAll(refuse, sizeof(refuse));
        shutdown(m_fd, SHUT_RDWR);
        return;
    }

    // Shared value X = Y^x mod p; the connection key is the key record's body
    // XORed with X's low 20 bytes.
    uint32_t paramBytes = 0;
    const uint8_t *params = static_cast<const uint8_t *>(MsgGetKeyParams(&paramBytes));
    CBigNum yNum, xNum, prime, shared;
    BigNumInitBytes(&yNum, y.size(), y.data());
    BigNumInitBytes(&xNum, sizeof(kServerPrivate), kServerPrivate);
    BigNumInitBytes(&prime, 64, params + 8);
    BigNumInit(&shared);
    BigNumPowMod(&shared, yNum, xNum, prime);
    size_t sharedBytes = 0;
    const uint8_t *sharedData = static_cast<const uint8_t *>(BigNumGetBytes(&shared, &sharedBytes));
    uint8_t keyRecord[22] = {1, 22};
    uint8_t key[MSGCONN_KEY_BYTES];
    for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i) {
        keyRecord[2 + i] = uint8_t(0x5A + 31 * i + m_port);
        // The shared value may be shorter than the key, and its missing bytes count as zero. With
        // i = 1 and port 40000 the record byte is 0x5A + 31 + 0x40 = 0xB9 after truncation.
        key[i] = keyRecord[2 + i] ^ (i < sharedBytes ? sharedData[i] : 0);
    }
    BigNumDestroy(&yNum);
    BigNumDestroy(&xNum);
    BigNumDestroy(&prime);
    BigNumDestroy(&shared);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_conn = MsgConnCreateServer(m_config.protocolId, m_owner, key, Write, this);
    // The key record goes in unciphered and has to be first: SendLocked may already cause a Write,
    // which appends to m_out. One flush then sends the key and the records together.
    m_out.assign(reinterpret_cast<const char *>(keyRecord), sizeof(keyRecord));
    for (auto &record : m_withKey)
        SendLocked(record);
    FlushLocked();
    m_keyed = true;
    m_cv.notify_all();
}

// Only one client is served at a time; the next waits in the listen queue until Serve returns.
void MsgTestPeer::Run() {
    while (!m_stop) {
        pollfd pfd{m_listen, POLLIN, 0};
        if (poll(&pfd, 1, 20) <= 0)
            continue;
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_fd = fd;
            m_keyed = false;
            m_clientClosed = false;
            ++m_connections;
            m_cv.notify_all();
        }
        Serve();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clearing the descriptor and the connection under the lock lets senders on the test's
        // thread see either a live connection or none. m_clientClosed is set after the cleanup.
        close(m_fd);
        m_fd = -1;
        if (m_conn) {
            MsgConnDestroy(m_conn, false, 0);
            m_conn = nullptr;
        }
        m_out.clear();
        m_clientClosed = true;
        m_cv.notify_all();
    }
}

void MsgTestPeer::Serve() {
    if (m_handshake == HANDSHAKE_CLOSE) {
        shutdown(m_fd, SHUT_RDWR);
    } else {
        Handshake();
    }
    uint8_t buf[4096];
    while (!m_stop) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, 20) <= 0)
            continue;
        ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
        if (n <= 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_conn)
            continue;
        if (!MsgConnReceive(m_conn, buf, uint32_t(n), this)) {
            // Set before the shutdown and not cleared by later connections.
            m_parseFailed = true;
            shutdown(m_fd, SHUT_RDWR);
            return;
        }
        FlushLocked();
    }
}

uint32_t MsgTestPeer::Connections() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

bool MsgTestPeer::WaitConnections(uint32_t count, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_connections >= count; });
}
