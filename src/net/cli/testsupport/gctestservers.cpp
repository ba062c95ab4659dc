/*
 * Plays the far side of the login client's connections for tests on loopback. A server thread
 * polls the peer's growing list of received messages; for each new one it runs the matching
 * listeners, then takes the records of the first matching responder or, without one, of the
 * built-in answer, and sends them in order. Accounts, listeners and responders are shared with the
 * test thread under m_mutex. The relay forwards bytes on a thread of its own, and the pump
 * function drives the client on the caller's thread until a condition holds.
 */
#include "net/cli/testsupport/gctestservers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/rtl/rtlprop.h"
#include "engine/event/testsupport/evtfake.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcauthtables.h"

namespace {

constexpr uint32_t kChallenge = 0x5EED1234;
constexpr uint32_t kLoginForm = 2;

// Builds record 3, which ends an exchange: error 0 reports success, another value the failure. The
// transaction number is echoed from the request.
GcRecord Finish(uint32_t trans, uint32_t error) {
    return MsgRecordBuilder(3).U32(trans).U32(error).Get();
}

}  // namespace

// ---- Record cursor ----

uint32_t GcRecordCursor::U32() {
    // A record that ends early leaves the missing high bytes zero: with just 34 12 left the result
    // is 0x1234, and no error is reported.
    uint32_t v = 0;
    for (int i = 0; i < 4 && m_at < m_record.size(); ++i)
        v |= uint32_t(m_record[m_at++]) << (8 * i);
    return v;
}

// Returns fewer bytes than asked when the record ends first, so the size of the result tells how
// much was there.
GcRecord GcRecordCursor::Bytes(size_t bytes) {
    GcRecord out;
    for (size_t i = 0; i < bytes && m_at < m_record.size(); ++i)
        out.push_back(m_record[m_at++]);
    return out;
}

// Reads a fixed-width text slot and steps over its full width, even past the terminator, so the
// cursor lands on the next field. A 4-character slot holding 'A', 'b', 0, 'x' returns "Ab" and
// advances 8 bytes.
std::u16string GcRecordCursor::Text(uint32_t slotChars) {
    std::u16string out;
    bool ended = false;
    // Needs a complete byte pair, so an odd last byte is left unread.
    for (uint32_t i = 0; i < slotChars && m_at + 1 < m_record.size(); ++i, m_at += 2) {
        char16_t c = char16_t(m_record[m_at] | m_record[m_at + 1] << 8);
        ended = ended || !c;
        if (!ended)
            out += c;
    }
    return out;
}

// ---- Login server ----

GcLoginTestServer::GcLoginTestServer() {
    MsgTestPeerConfig config;
    // The tables are given from the client's side: what the client sends is what this peer
    // receives.
    config.protocolId = 3;
    config.clientSendDefs = g_gcAuthSendDefs;
    config.clientSendCount = GC_AUTH_SEND_COUNT;
    config.clientRecvDefs = g_gcAuthRecvDefs;
    config.clientRecvCount = GC_AUTH_RECV_COUNT;
    config.helloBytes = 16;
    m_peer = std::make_unique<MsgTestPeer>(config);
    // Started in the body because Run uses the peer at once, and reads members declared after
    // m_thread, such as m_stop and m_mutex, which must be constructed first.
    m_thread = std::thread([this] { Run(); });
}

GcLoginTestServer::~GcLoginTestServer() {
    // Run uses m_peer until it returns, so the thread is stopped and joined before the peer is
    // destroyed.
    m_stop = true;
    m_thread.join();
    m_peer.reset();
}

void GcLoginTestServer::AddAccount(const GcTestAccount &account) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts.push_back(account);
}

// An unknown account name is ignored without a report, so the account has to be added first.
void GcLoginTestServer::AddCharacter(const std::u16string &account, const GcTestCharacter &character) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (GcTestAccount &a : m_accounts)
        if (a.name == account)
            a.characters.push_back(character);
}

bool GcLoginTestServer::SetCharacterSummary(const std::u16string &account, const std::u16string &name,
                                            const std::vector<uint8_t> &summary) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (GcTestAccount &a : m_accounts)
        for (GcTestCharacter &c : a.characters)
            if (a.name == account && c.name == name) {
                // Stored at full length; the cut to 64 bytes happens when the login answer is
                // built.
                c.summary = summary;
                return true;
            }
    return false;
}

// Leaves *summary untouched when it returns false.
bool GcLoginTestServer::GetCharacterSummary(const std::u16string &account, const std::u16string &name,
                                            std::vector<uint8_t> *summary) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const GcTestAccount &a : m_accounts)
        for (const GcTestCharacter &c : a.characters)
            if (a.name == account && c.name == name) {
                *summary = c.summary;
                return true;
            }
    return false;
}

// Listeners run on the server thread with m_mutex held, in the order they were added. A listener
// or responder must not call a method that takes m_mutex, such as AddCharacter or OnMessage, since
// the mutex is not recursive.
void GcLoginTestServer::OnHeard(uint32_t id, std::function<void(const Message &)> listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.emplace_back(id, std::move(listener));
}

void GcLoginTestServer::OnMessage(uint32_t id, Responder responder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Goes to the front because Run takes the first match: the latest registration for an id wins
    // over earlier ones.
    m_responders.insert(m_responders.begin(), {id, std::move(responder)});
}

// Works for messages whose second word is the transaction number; the first word is skipped, as in
// Answer.
void GcLoginTestServer::FailMessage(uint32_t id, uint32_t error) {
    OnMessage(id, [error](const Message &m) {
        GcRecordCursor c(m.record);
        c.U32();
        return std::vector<GcRecord>{Finish(c.U32(), error)};
    });
}

// The empty list still counts as a custom answer, so Run sends nothing after the close and does
// not fall back to Answer.
void GcLoginTestServer::DropOn(uint32_t id) {
    OnMessage(id, [this](const Message &) {
        m_peer->Close();
        return std::vector<GcRecord>{};
    });
}

void GcLoginTestServer::MalformedOn(uint32_t id) {
    OnMessage(id, [this](const Message &) {
        m_peer->SendMalformed();
        return std::vector<GcRecord>{};
    });
}

// The first id is the message that triggers the reply, the second the message sent in oversized
// form.
void GcLoginTestServer::OversizedOn(uint32_t id, uint32_t oversizedId) {
    OnMessage(id, [this, oversizedId](const Message &) {
        m_peer->SendOversized(oversizedId);
        return std::vector<GcRecord>{};
    });
}

// The data field is 4096 bytes wide whatever the chunk holds: 100 bytes are followed by 3996
// zeros. `bytes` must not exceed 4096, or the unsigned subtraction wraps.
GcRecord GcLoginTestServer::MotdChunk(const void *data, uint32_t bytes) {
    MsgRecordBuilder b(23);
    b.U32(bytes).Bytes(data, bytes).Zeros(4096 - bytes);
    return b.Get();
}

bool GcLoginTestServer::WaitForMessage(uint32_t id, Message *out, uint32_t timeoutMs) {
    return m_peer->WaitForMessage(id, out, timeoutMs);
}

// Counts over everything received since the server started, not since the last call.
size_t GcLoginTestServer::CountReceived(uint32_t id) {
    size_t n = 0;
    for (const Message &m : m_peer->Received())
        n += m.id == id;
    return n;
}

// Builds the full login reply: one record 7 per character, record 20, optionally the account data,
// the account record 17 and last the finish. It runs inside Run's lock, so it reads m_accounts
// without locking, and the pointer to the found account stays valid.
std::vector<GcRecord> GcLoginTestServer::AnswerLogin(const Message &m) {
    GcRecordCursor c(m.record);
    c.U32();
    uint32_t trans = c.U32();
    GcRecord userId = c.Bytes(16);
    GcRecord token = c.Bytes(16);
    const GcTestAccount *found = nullptr;
    for (const GcTestAccount &a : m_accounts) {
        uint8_t u[16], t[16];
        // The message carries derived values instead of the name and password, so each stored
        // account is put through the same derivation and the results are compared. If several
        // accounts match, the last one is used.
        ClPortalDerive(a.name.c_str(), a.password.c_str(), u, t);
        if (!memcmp(u, userId.data(), 16) && (a.anyPassword || !memcmp(t, token.data(), 16)))
            found = &a;
    }
    // A failed login gets the finish record alone, with no character records before it.
    if (!found)
        return {Finish(trans, 30)};
    std::vector<GcRecord> out;
    for (const GcTestCharacter &ch : found->characters) {
        const std::vector<uint8_t> placeholder = {'s', 'u', 'm', 'm'};
        const std::vector<uint8_t> &summary = ch.summary.empty() ? placeholder : ch.summary;
        // The cap keeps the padding below from wrapping: the four-byte placeholder gets 60 zeros,
        // a 100-byte summary is cut to 64 and gets none.
        const auto bytes = uint32_t(std::min<size_t>(summary.size(), 64));
        out.push_back(MsgRecordBuilder(7)
                          .U32(trans)
                          .Bytes(ch.id, 16)
                          .U32(ch.status)
                          .String(ch.name, 20)
                          .U32(bytes)
                          .Bytes(summary.data(), bytes)
                          .Zeros(64 - bytes)
                          .Get());
    }
    out.push_back(MsgRecordBuilder(20).U32(trans).U32(77).Get());
    // Three data bytes and 2045 zeros fill a 2048-byte field; the word before them gives the
    // length in use.
    if (!found->omitAuthData)
        out.push_back(MsgRecordBuilder(22).U32(trans).U32(3).Bytes("abc", 3).Zeros(2045).Get());
    // The low half of each word is the type, the high half the count: slotItems 2 gives
    // 0x00020001.
    const uint32_t items[2] = {0x00050009, found->slotItems << 16 | 1};  // {type 9, count 5}, {type 1, slots}
    // The items' byte count, 8, precedes them, and 192 zeros bring the field to 200 bytes, the
    // same width as the zeros in the answer to message 10.
    out.push_back(MsgRecordBuilder(17)
                      .U32(trans)
                      .U32(found->territory)
                      .U32(6)
                      .U32(0x11).U32(0)
                      .U32(0x22).U32(0)
                      .Bytes(userId.data(), 16)
                      .Zeros(16)
                      .U32(found->accountType)
                      .U32(8)
                      .Bytes(items, 8)
                      .Zeros(192)
                      .U32(1)
                      .U32(3)
                      .Get());
    out.push_back(Finish(trans, 0));
    return out;
}

std::vector<GcRecord> GcLoginTestServer::Answer(const Message &m) {
    GcRecordCursor c(m.record);
    c.U32();
    uint32_t trans = c.U32();
    switch (m.id) {
    case 2: {
        // The hello reply carries no transaction number; the scripted message-of-the-day chunks
        // follow it directly.
        std::vector<GcRecord> out{MsgRecordBuilder(1).U32(kChallenge).U32(m_serverValue).U32(kLoginForm).U32(0).Get()};
        out.insert(out.end(), m_motd.begin(), m_motd.end());
        return out;
    }
    case 56:
        return AnswerLogin(m);
    case 37:
    case 41:
        // Sends the first 24 bytes of the address as they lie in memory; they are zeros until
        // SetGameAddress is called.
        return {MsgRecordBuilder(9).U32(trans).U32(101).U32(102).Bytes(&m_gameAddr, 24).U32(103).Get()};
    case 10:
        return {MsgRecordBuilder(17)
                    .U32(trans)
                    .U32(0).U32(0).Zeros(16).Zeros(16)
                    .Bytes("selectedcharid!!", 16)
                    .U32(0).U32(0).Zeros(200).U32(0).U32(0)
                    .Get(),
                Finish(trans, 0)};
    case 29:  // the store opens on a linked payment account
    case 45:  // and closes
    case 3:  // account creation: created unless scripted otherwise
    case 32:  // the last chunk of an account-data upload is answered
    case 7:
    case 9:
    case 23:
    case 42:
    case 50:
    case 55:
        return {Finish(trans, 0)};
    // Other ids get no reply, so a test that needs one must script it with OnMessage.
    default:
        return {};
    }
}

void GcLoginTestServer::Run() {
    // Index of the next unhandled message. Received returns the whole history each time, so this
    // count keeps a message from being answered twice.
    size_t handled = 0;
    while (!m_stop) {
        std::vector<Message> got = m_peer->Received();
        for (; handled < got.size(); ++handled) {
            std::vector<GcRecord> replies;
            // Tells a responder that chose to send nothing from the absence of a responder.
            bool custom = false;
            {
                // Held while callbacks and the default answer run, so the account data cannot
                // change halfway through a reply; released before the sending.
                std::lock_guard<std::mutex> lock(m_mutex);
                for (auto &l : m_listeners)
                    if (l.first == got[handled].id)
                        l.second(got[handled]);
                for (auto &r : m_responders) {
                    if (r.first == got[handled].id) {
                        replies = r.second(got[handled]);
                        custom = true;
                        break;
                    }
                }
                if (!custom)
                    replies = Answer(got[handled]);
            }
            for (const GcRecord &rec : replies)
                m_peer->Send(rec);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---- Game server ----

GcGameTestServer::GcGameTestServer() {
    // Has no thread and no built-in answers: the test drives this server through Peer().
    MsgTestPeerConfig config;
    config.protocolId = 0;
    config.clientSendDefs = g_gcGameSendDefs;
    config.clientSendCount = GC_GAME_SEND_COUNT;
    config.clientRecvDefs = g_gcGameRecvDefs;
    config.clientRecvCount = GC_GAME_RECV_COUNT;
    config.helloBytes = 64;
    m_peer = std::make_unique<MsgTestPeer>(config);
}

// ---- Relay ----

GcLoopbackRelay::GcLoopbackRelay(uint32_t bindIp, uint16_t port, uint16_t targetPort) : m_target(targetPort) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // bindIp is already in network order, as GcLoopbackIp returns it, while the port arrives in
    // host order and is swapped below.
    sa.sin_addr.s_addr = bindIp;
    sa.sin_port = htons(port);
    // On failure the thread is not started and m_listen stays -1, which is what Ok() reports.
    if (bind(m_listen, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0 || listen(m_listen, 4) != 0) {
        close(m_listen);
        m_listen = -1;
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

GcLoopbackRelay::~GcLoopbackRelay() {
    m_stop = true;
    // There is no thread to join when the constructor failed. The listening socket is closed after
    // the join because Run polls it.
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        close(m_listen);
}

// Serves one connection at a time: a is the client's side, b the target's, and both are -1 while
// idle. Further clients wait in the listen queue.
void GcLoopbackRelay::Run() {
    int a = -1, b = -1;
    while (!m_stop) {
        if (a < 0) {
            pollfd pfd{m_listen, POLLIN, 0};
            // The short timeout lets the loop notice m_stop while nothing happens.
            if (poll(&pfd, 1, 20) <= 0)
                continue;
            a = accept(m_listen, nullptr, nullptr);
            b = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            sa.sin_port = htons(m_target);
            // When the target refuses, the already accepted client is closed and the relay goes
            // back to listening.
            if (connect(b, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0) {
                close(a);
                close(b);
                a = b = -1;
            }
            continue;
        }
        pollfd pfds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (poll(pfds, 2, 20) <= 0)
            continue;
        bool closed = false;
        char buf[4096];
        for (int i = 0; i < 2 && !closed; ++i) {
            // Hang-up and error are reported even though they were not asked for; passing them to
            // recv turns them into the end of the connection.
            if (!(pfds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = recv(pfds[i].fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                closed = true;
                break;
            }
            int to = i == 0 ? b : a;
            for (ssize_t sent = 0; sent < n;) {
                // send may take part of the data, hence the loop. MSG_NOSIGNAL makes a closed
                // receiver an error return instead of a SIGPIPE that would end the process.
                ssize_t w = send(to, buf + sent, size_t(n - sent), MSG_NOSIGNAL);
                if (w <= 0) {
                    closed = true;
                    break;
                }
                sent += w;
            }
        }
        // The end of either side closes both, so a half-closed connection is not kept alive.
        if (closed) {
            shutdown(a, SHUT_RDWR);
            shutdown(b, SHUT_RDWR);
            close(a);
            close(b);
            a = b = -1;
        }
    }
    if (a >= 0) {
        close(a);
        close(b);
    }
}

uint32_t GcLoopbackIp(uint8_t n) {
    // n = 2 gives 0x7F000002, stored as the bytes 127, 0, 0, 2.
    return htonl(0x7F000000u | n);
}

ExeAddr GcLoopbackAddr(uint8_t n, uint16_t port) {
    ExeAddr a{};
    a.family = EXE_ADDR_FAMILY_INET;
    a.port = htons(port);
    a.addr = GcLoopbackIp(n);
    return a;
}

bool GcTestPumpClient(PropContext *clientProp, const std::function<bool()> &pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        EvtFakeIdle();
        PropContextSet(clientProp);  // the scheduler leaves the thread without one
        GcApiFlushMessages(0);       // the interface flushes on every pass
        // Tested before the deadline, so the predicate gets at least one pass even with ms = 0.
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Polling: the predicate decides, the pause only spares the CPU.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
