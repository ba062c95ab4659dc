/*
 * Runs a scripted file server on one background thread over loopback TCP, so tests can drive a
 * file client against it. The thread polls two listeners and its connections; a connection must
 * first present the preamble, is then sent the server information, and after that gets one queued
 * file per pass. Files live in a store behind shared pointers, so a file being sent stays valid
 * when a test replaces it. Tests steer the thread through atomics, one mutex for the request log
 * and information ids, and another for the write filter. The delay before the server information
 * follows the executive clock, which a test can swap for a counter moved by hand.
 */
#include "net/filecli/testsupport/fctestserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "base/compress/cmpapi.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/rtlcrc.h"
#include "net/filecli/fcproto.h"

namespace {

void PutU32(FcBytes *out, uint32_t v) {
    uint8_t b[4];
    FcPutU32(b, v);
    out->insert(out->end(), b, b + 4);
}

// Returns the listening socket, or -1 with nothing left open. getsockname runs after bind because
// port 0 lets the system choose, and the caller needs the real number back in *port.
int Listen(uint32_t ip, uint16_t *port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(*port);
    sa.sin_addr.s_addr = htonl(ip);
    socklen_t len = sizeof(sa);
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

// send may take only part of the buffer, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into a false return instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, const uint8_t *p, size_t n) {
    while (n) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// One counter serves every FcTestClock, and it is atomic because the server thread reads it
// through ExeTimeGetMs while a test advances it.
std::atomic<uint32_t> s_clockMs;
uint32_t ClockTick() {
    return s_clockMs.load();
}
const ExeClock s_clock = {ClockTick, nullptr, nullptr, nullptr};

}  // namespace

// The table is one leading zero word, then per entry the file id, base id, dependencies and a
// closing zero. An entry {1, 2, {3}} gives the words 0, 1, 2, 3, 0, which is 20 bytes. A
// dependency of 0 would read as the end of its entry.
FcBytes FcTestBuildDepTable(const std::vector<FcTestDepEntry> &entries) {
    FcBytes out;
    PutU32(&out, 0);
    for (const FcTestDepEntry &e : entries) {
        PutU32(&out, e.fileId);
        PutU32(&out, e.baseId);
        for (uint32_t d : e.deps)
            PutU32(&out, d);
        PutU32(&out, 0);
    }
    return out;
}

FcBytes FcTestMakeContent(uint32_t seed, uint32_t bytes) {
    FcBytes out(bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < bytes; ++i) {
        // The generator steps once per 64 bytes and flips only the low three bits of the
        // 19-character phrase, so the text stays repetitive while the seed still decides the
        // bytes. The same seed and length give the same content on each run.
        if (i % 64 == 0)
            x = x * 1103515245u + 12345u;
        out[i] = uint8_t("kestrune file data "[i % 19] ^ ((x >> 16) & 7));
    }
    return out;
}

// Compression and the CRC are done before the lock is taken, so the server thread is not held up
// by them. The stored CRC covers the data alone; SendFile extends it with the file id.
void FcTestStore::Put(uint32_t fileId, FcBytes data) {
    auto file = std::make_shared<FcTestFile>();
    file->packed.resize(data.size());
    uint32_t packedBytes = 0;
    CmpCompress(file->packed.data(), &packedBytes, data.data(), uint32_t(data.size()), nullptr, 0, 0);
    file->packed.resize(packedBytes);
    file->crc = CrcCompute(0, data.data(), data.size());
    file->data = std::move(data);
    std::lock_guard<std::mutex> lock(m_lock);
    m_files[fileId] = std::move(file);
    // Deltas against or to an older version of this id are stale.
    for (auto it = m_deltas.begin(); it != m_deltas.end();) {
        // The key holds the new id in the high half and the old id in the low half, so both halves
        // are tested.
        if (uint32_t(it->first >> 32) == fileId || uint32_t(it->first) == fileId)
            it = m_deltas.erase(it);
        else
            ++it;
    }
}

bool FcTestStore::Get(uint32_t fileId, FcBytes *data) {
    std::shared_ptr<const FcTestFile> file = Find(fileId);
    if (!file)
        return false;
    *data = file->data;
    return true;
}

std::shared_ptr<const FcTestFile> FcTestStore::Find(uint32_t fileId) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_files.find(fileId);
    return it == m_files.end() ? nullptr : it->second;
}

// The key for file 0x40002 against 0x40001 is 0x0004000200040001. The lock is dropped before Find,
// which takes the same non-recursive mutex, and stays off while compressing. Two callers may
// therefore build the same delta; the later one replaces the cached copy, and each keeps a valid
// pointer.
std::shared_ptr<const FcBytes> FcTestStore::Delta(uint32_t fileId, uint32_t oldFileId) {
    const uint64_t key = uint64_t(fileId) << 32 | oldFileId;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_deltas.find(key);
        if (it != m_deltas.end())
            return it->second;
    }
    std::shared_ptr<const FcTestFile> file = Find(fileId), old = Find(oldFileId);
    if (!file || !old)
        return nullptr;
    auto packed = std::make_shared<FcBytes>(file->data.size());
    uint32_t packedBytes = 0;
    CmpCompress(packed->data(), &packedBytes, file->data.data(), uint32_t(file->data.size()), old->data.data(),
                uint32_t(old->data.size()), 0);
    packed->resize(packedBytes);
    std::lock_guard<std::mutex> lock(m_lock);
    m_deltas[key] = packed;
    return packed;
}

struct FcTestServer::Conn {
    int fd;
    FcBytes in;
    bool preamble = false;
    bool infoSent = false;
    uint32_t acceptMs = 0;
    // Sequence number of the client's latest packet; replies and file packets carry it back.
    uint8_t seqSeen = FC_FIRST_SEQUENCE;
    std::vector<FcTestRequest> queue;
    // Last file sent to its end, reported in the cancel reply; 0 until there is one.
    uint32_t lastSent = 0;
};

// Only the front request is looked at, so the excepted file also waits if a held file is queued
// ahead of it.
bool FcTestServer::Sendable(const Conn &c) const {
    if (c.queue.empty())
        return false;
    return !m_hold || (m_holdExcept && c.queue.front().fileId == m_holdExcept);
}

FcTestServer::FcTestServer(uint32_t ip, uint16_t port, uint16_t altPort, std::shared_ptr<FcTestStore> store)
    : m_store(std::move(store)) {
    m_port[0] = port;
    m_port[1] = altPort;
    for (int i = 0; i < 2; ++i)
        m_listen[i] = Listen(ip, &m_port[i]);
    // The thread starts last because Loop reads the listeners at once. A failed listener stays -1
    // and is skipped there; Ok() reports it.
    m_thread = std::thread([this] { Loop(); });
}

// The join comes before the closes, since the thread still polls and accepts on these descriptors.
// Loop closes the client connections itself before it returns.
FcTestServer::~FcTestServer() {
    m_stop = true;
    m_thread.join();
    for (int fd : m_listen) {
        if (fd >= 0)
            close(fd);
    }
}

void FcTestServer::SetInfo(uint32_t programFileId, uint32_t depTableFileId, uint32_t third) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_info[0] = programFileId;
    m_info[1] = depTableFileId;
    m_info[2] = third;
}

std::vector<FcTestRequest> FcTestServer::Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

uint32_t FcTestServer::CountRequests(uint32_t fileId) {
    std::lock_guard<std::mutex> lock(m_lock);
    uint32_t n = 0;
    for (const FcTestRequest &r : m_requests)
        n += r.fileId == fileId;
    return n;
}

// Uses up one count of the fault. A failed exchange reloads the current count into left, so the
// loop retries with a fresh value and stops at zero without going below it.
bool FcTestServer::Take(FcTestFault fault) {
    int left = m_faults[fault].load();
    while (left > 0) {
        if (m_faults[fault].compare_exchange_weak(left, left - 1))
            return true;
    }
    return false;
}

// Callers test this before Take, so a fault meant for one file is not spent on another.
bool FcTestServer::Faulty(const FcTestRequest &req) const {
    uint32_t only = m_faultFile;
    return !only || req.fileId == only;
}

// Builds one packet, lets the filter alter it, then writes it in pieces. seqDelta shifts the
// sequence number away from the one the client last used. The 16-bit length counts the four header
// bytes, so a body can have at most 65531 bytes.
bool FcTestServer::Send(Conn &c, uint8_t type, const uint8_t *body, uint32_t bytes, int seqDelta) {
    FcBytes pkt(4 + bytes);
    FcPacketHeader(pkt.data(), uint8_t(c.seqSeen + seqDelta), type, uint16_t(4 + bytes));
    if (bytes)
        memcpy(pkt.data() + 4, body, bytes);
    {
        std::lock_guard<std::mutex> lock(m_filterLock);
        if (m_filter)
            m_filter(&pkt);
    }
    // Pieces go out as separate segments (no coalescing on these sockets).
    uint32_t pieces = m_pieces;
    size_t at = 0;
    // The size test gives each piece at least one byte. A 10-byte packet in 3 pieces is cut at 3
    // and 6, giving 3, 3 and 4 bytes; the last piece goes out after the loop.
    for (uint32_t i = 1; i < pieces && pkt.size() > pieces; ++i) {
        size_t next = pkt.size() * i / pieces;
        if (!SendAll(c.fd, pkt.data() + at, next - at))
            return false;
        at = next;
    }
    return SendAll(c.fd, pkt.data() + at, pkt.size() - at);
}

// For bytes that already hold whole packets. The filter gets a copy, because it may resize what it
// is given, and sees a whole batch in one call where Send shows it a single packet.
bool FcTestServer::Write(int fd, const uint8_t *p, size_t n) {
    std::lock_guard<std::mutex> lock(m_filterLock);
    if (!m_filter)
        return SendAll(fd, p, n);
    FcBytes bytes(p, p + n);
    m_filter(&bytes);
    return SendAll(fd, bytes.data(), bytes.size());
}

void FcTestServer::SetWriteFilter(WriteFilter filter) {
    std::lock_guard<std::mutex> lock(m_filterLock);
    m_filter = std::move(filter);
}

// Returns false when the connection should be closed, true when it goes on, even if a fault cut
// the file short. An unknown or empty file is skipped without an answer.
bool FcTestServer::SendFile(Conn &c, const FcTestRequest &req) {
    std::shared_ptr<const FcTestFile> file = m_store->Find(req.fileId);
    if (!file || file->data.empty())
        return true;
    const FcBytes &data = file->data;
    // The stray file is stored first because the nested call looks it up by id. With no fault file
    // set, that nested call can spend pending faults too.
    if (Faulty(req) && Take(FC_FAULT_UNREQUESTED)) {
        FcTestRequest stray{0x7FFF0001u, 0};
        m_store->Put(stray.fileId, FcTestMakeContent(99, 100));
        SendFile(c, stray);
    }
    std::shared_ptr<const FcBytes> deltaStream;
    if (req.oldFileId && !m_noDeltas)
        deltaStream = m_store->Delta(req.fileId, req.oldFileId);
    const FcBytes &packed = deltaStream ? *deltaStream : file->packed;
    const uint32_t packedBytes = uint32_t(packed.size());
    if (deltaStream)
        ++m_deltas;
    uint8_t id[4];
    FcPutU32(id, req.fileId);
    // Continues the stored CRC over the four id bytes, so equal contents under different ids carry
    // different checksums.
    uint32_t crc = CrcCompute(file->crc, id, 4);
    if (Faulty(req) && Take(FC_FAULT_BAD_CRC))
        crc ^= 1;
    bool larger = Faulty(req) && Take(FC_FAULT_COMPRESSED_LARGER);
    uint8_t header[16];
    FcPutU32(header, req.fileId);
    FcPutU32(header + 4, uint32_t(data.size()));
    // The fault announces one byte more than the uncompressed size, such as 101 for a 100-byte
    // file, and no data packets follow.
    FcPutU32(header + 8, larger ? uint32_t(data.size()) + 1 : packedBytes);
    FcPutU32(header + 12, crc);
    if (!Send(c, FILECLI_PKT_FILE_HEADER, header, 16, Faulty(req) && Take(FC_FAULT_BAD_SEQUENCE) ? 2 : 0))
        return false;
    if (larger)
        return true;
    if (Faulty(req) && Take(FC_FAULT_BAD_LENGTH)) {
        // A length of 2 is less than the four-byte header it should include. The bytes are built
        // by hand and go through Write, and the file's data is never sent.
        uint8_t bad[4] = {c.seqSeen, FILECLI_PKT_NOTE, 2, 0};
        return Write(c.fd, bad, 4);
    }
    bool headerAgain = Faulty(req) && Take(FC_FAULT_HEADER_WHILE_OPEN);
    bool disconnect = Faulty(req) && Take(FC_FAULT_DISCONNECT);
    bool overrun = Faulty(req) && Take(FC_FAULT_DATA_OVERRUN);
    uint32_t chunk = m_chunk;
    // Both faults strike between two data packets, so a file that fits in one chunk is split: 5
    // packed bytes go out as 2, 2 and 1, and the fault comes after the first 2.
    if ((headerAgain || disconnect) && chunk >= packedBytes)
        chunk = packedBytes > 1 ? packedBytes / 2 : 1;
    if (!headerAgain && !disconnect && !overrun && m_pieces <= 1) {
        // Packets gathered into large writes, as a server streams a file.
        constexpr size_t BATCH_BYTES = 64 * 1024;
        FcBytes batch;
        batch.reserve(BATCH_BYTES + chunk + 4);
        for (uint32_t at = 0; at < packedBytes;) {
            uint32_t n = packedBytes - at < chunk ? packedBytes - at : chunk;
            size_t pos = batch.size();
            batch.resize(pos + 4 + n);
            FcPacketHeader(batch.data() + pos, c.seqSeen, FILECLI_PKT_FILE_DATA, uint16_t(4 + n));
            memcpy(batch.data() + pos + 4, packed.data() + at, n);
            at += n;
            // The size is checked after a packet is added, so a batch may pass the limit by up to
            // one packet, which the reserve allows for. With 4000-byte chunks a packet is 4004
            // bytes, and 17 of them (68068 bytes) trigger the write.
            if (batch.size() >= BATCH_BYTES || at == packedBytes) {
                if (!Write(c.fd, batch.data(), batch.size()))
                    return false;
                batch.clear();
            }
        }
        c.lastSent = req.fileId;
        return true;
    }
    for (uint32_t at = 0; at < packedBytes;) {
        uint32_t n = packedBytes - at < chunk ? packedBytes - at : chunk;
        FcBytes body(packed.begin() + at, packed.begin() + at + n);
        // The ten extra bytes go on the last packet only, pushing the total past the size the
        // header announced.
        if (overrun && at + n == packedBytes)
            body.resize(body.size() + 10, 0xEE);
        if (!Send(c, FILECLI_PKT_FILE_DATA, body.data(), uint32_t(body.size())))
            return false;
        at += n;
        if (at < packedBytes && headerAgain) {
            Send(c, FILECLI_PKT_FILE_HEADER, header, 16);
            return true;
        }
        if (at < packedBytes && disconnect)
            return false;
    }
    c.lastSent = req.fileId;
    return true;
}

// Sends twelve pseudo-random packets in one write; the same seed and sequence number repeat the
// same bytes, before any filter.
bool FcTestServer::Garbage(Conn &c, uint32_t seed) {
    uint32_t x = seed;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return x >> 8;
    };
    static const uint8_t types[] = {1, 2, 5, 6, 9, 15, 0, 3, 16, 200};
    FcBytes out;
    uint32_t open = 0;  // compressed bytes announced by the last header
    for (int i = 0; i < 12; ++i) {
        uint8_t type = types[next() % sizeof(types)];
        uint32_t roll = next() % 8;
        // Five rolls in eight give 4 to 67 bytes, two give 1400 to 4399, and one gives anything up
        // to 65535, including lengths below the header size.
        uint32_t len = roll < 5 ? 4 + next() % 64 : roll < 7 ? 1400 + next() % 3000 : next() % 0x10000;
        // About one packet in ten jumps 2 to 201 ahead in sequence; the others use the current or
        // the next number.
        uint8_t seq = uint8_t(c.seqSeen + (next() % 10 == 0 ? 2 + next() % 200 : next() % 2));
        FcBytes body(len > 4 ? len - 4 : 0);
        for (uint8_t &b : body)
            b = uint8_t(next());
        // Fully random sizes would nearly always be huge, so the two size words are overwritten
        // with small values.
        if (type == FILECLI_PKT_FILE_HEADER && body.size() >= 16) {
            open = 1 + next() % 5000;
            FcPutU32(body.data() + 4, 1 + next() % 6000);
            FcPutU32(body.data() + 8, open);
        }
        uint8_t head[4];
        FcPacketHeader(head, seq, type, uint16_t(len));
        out.insert(out.end(), head, head + 4);
        // A length out of range comes with whatever body the roll gave.
        out.insert(out.end(), body.begin(), body.end());
    }
    (void)open;
    return Write(c.fd, out.data(), out.size());
}

// Handles each complete packet in the input buffer and keeps a partial one for the next call.
// False means a wrong preamble or an impossible length, and Loop then closes the connection.
bool FcTestServer::ParseClient(Conn &c) {
    size_t at = 0;
    if (!c.preamble) {
        if (c.in.size() < FC_PREAMBLE_BYTES)
            return true;
        uint8_t expect[FC_PREAMBLE_BYTES];
        FcBuildPreamble(expect);
        if (memcmp(c.in.data(), expect, FC_PREAMBLE_BYTES) != 0)
            return false;
        c.preamble = true;
        at = FC_PREAMBLE_BYTES;
    }
    while (c.in.size() - at >= 4) {
        const uint8_t *p = c.in.data() + at;
        uint32_t len = uint32_t(p[2]) | uint32_t(p[3]) << 8;
        // The length includes the header; a value of 0 would also keep this loop from advancing.
        if (len < 4)
            return false;
        if (c.in.size() - at < len)
            break;
        c.seqSeen = p[0];
        switch (p[1]) {
        case FILECLI_PKT_REQUEST: {
            // Each request is a pair of words, file id and old file id. A 20-byte packet holds
            // two; leftover bytes are ignored.
            uint32_t n = (len - 4) / 8;
            if (n > m_maxPerPacket)
                m_maxPerPacket = n;
            std::lock_guard<std::mutex> lock(m_lock);
            for (uint32_t i = 0; i < n; ++i) {
                FcTestRequest r{FcGetU32(p + 4 + 8 * i), FcGetU32(p + 8 + 8 * i)};
                m_requests.push_back(r);
                c.queue.push_back(r);
            }
            break;
        }
        case FILECLI_PKT_ACK:
            if (len >= 8)
                m_acked += FcGetU32(p + 4);
            break;
        case FILECLI_PKT_KEEPALIVE:
            ++m_keepAlives;
            Send(c, FILECLI_PKT_KEEPALIVE_REPLY, nullptr, 0);
            break;
        case FILECLI_PKT_CANCEL: {
            ++m_cancels;
            // Drops only requests parsed so far; those later in the same buffer are queued afresh.
            c.queue.clear();
            uint8_t body[4];
            FcPutU32(body, c.lastSent);
            Send(c, FILECLI_PKT_CANCEL, body, 4);
            break;
        }
        case FILECLI_PKT_WINDOW:
            if (len >= 12)
                m_window = FcGetU32(p + 8);
            break;
        default:
            break;
        }
        at += len;
    }
    c.in.erase(c.in.begin(), c.in.begin() + long(at));
    return true;
}

// One pass over a connection. It sends at most one file, so a cancel or new request is read
// between files.
bool FcTestServer::Serve(Conn &c) {
    uint8_t buf[4096];
    for (;;) {
        // The accepted socket is blocking, so the flag is what ends this loop once the input is
        // drained.
        ssize_t n = recv(c.fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            break;
        c.in.insert(c.in.end(), buf, buf + n);
    }
    if (!ParseClient(c))
        return false;
    // The signed difference survives a wrap of the clock: accepted at 0xFFFFFFF0 and read at 0x10,
    // it gives 32 ms.
    if (c.preamble && !c.infoSent && !m_silent && int32_t(ExeTimeGetMs() - c.acceptMs) >= int32_t(m_delayMs.load())) {
        uint8_t body[28] = {};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            FcPutU32(body, m_info[2]);
            FcPutU32(body + 4, m_info[1]);
            FcPutU32(body + 8, m_info[0]);
        }
        if (!Send(c, FILECLI_PKT_SERVER_INFO, body, sizeof(body)))
            return false;
        c.infoSent = true;
        --m_owed;
        // The exchange clears the seed, so one connection gets the garbage once; a seed of 0 means
        // none.
        if (uint32_t seed = m_garbage.exchange(0))
            return Garbage(c, seed);
    }
    if (c.infoSent && Sendable(c)) {
        FcTestRequest req = c.queue.front();
        c.queue.erase(c.queue.begin());
        return SendFile(c, req);
    }
    return true;
}

void FcTestServer::Loop() {
    std::vector<std::unique_ptr<Conn>> conns;
    std::vector<pollfd> fds;
    while (!m_stop) {
        // Files go out back to back: the wait is only for new bytes, new
        // connections, or the clock and flags the tests move.
        bool sending = false;
        fds.clear();
        for (int fd : m_listen) {
            if (fd >= 0)
                fds.push_back({fd, POLLIN, 0});
        }
        size_t listeners = fds.size();
        for (const auto &c : conns) {
            fds.push_back({c->fd, POLLIN, 0});
            sending |= c->infoSent && Sendable(*c);
        }
        // Clock moves and test flags do not wake poll, so an idle wait is kept to 1 ms.
        poll(fds.data(), fds.size(), sending ? 0 : 1);
        for (size_t i = 0; i < listeners; ++i) {
            const pollfd &p = fds[i];
            if (!(p.revents & POLLIN))
                continue;
            int fd = accept(p.fd, nullptr, nullptr);
            if (fd < 0)
                continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            auto c = std::make_unique<Conn>();
            c->fd = fd;
            c->acceptMs = ExeTimeGetMs();
            conns.push_back(std::move(c));
            ++m_owed;
            ++m_connections;
        }
        // Every connection is served whatever poll reported, because delays and holds can end
        // without new input.
        for (size_t i = 0; i < conns.size();) {
            if (Serve(*conns[i])) {
                ++i;
                continue;
            }
            close(conns[i]->fd);
            // Serve lowers the count once the information is sent, so only a connection that
            // closes before that is taken off here.
            if (!conns[i]->infoSent)
                --m_owed;
            conns.erase(conns.begin() + long(i));
            ++m_disconnects;
        }
    }
    for (auto &c : conns)
        close(c->fd);
    m_owed = 0;
}

FcTestClock::FcTestClock(uint32_t startMs) {
    // The start value is set before the clock is installed, so no reader sees the previous test's
    // time.
    s_clockMs = startMs;
    ExeTimeSetClock(&s_clock);
    ExeTimerWake();
}

FcTestClock::~FcTestClock() {
    ExeTimeSetClock(nullptr);
    ExeTimerWake();
}

void FcTestClock::Advance(uint32_t ms) {
    s_clockMs += ms;
    ExeTimerWake();
}

uint32_t FcTestLoopbackIp(uint32_t index) {
    uint32_t pid = uint32_t(getpid());
    // Process 1234 with index 1 gets 127.235.5.1. The middle bytes run from 1 to 250, and the
    // pattern repeats for process ids 62500 apart.
    return 0x7F000000u | ((pid % 250 + 1) << 16) | (((pid / 250) % 250 + 1) << 8) | (index & 0xFF);
}
