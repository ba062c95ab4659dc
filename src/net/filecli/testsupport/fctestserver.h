// Test peers of the file client: file servers on loopback addresses serving a
// content store the test builds, with a per-server answer delay on the
// executive clock and fault knobs, plus a hand-driven executive clock.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using FcBytes = std::vector<uint8_t>;

// Builds dependency-table bytes.
struct FcTestDepEntry {
    uint32_t fileId;
    uint32_t baseId;
    std::vector<uint32_t> deps;
};
FcBytes FcTestBuildDepTable(const std::vector<FcTestDepEntry> &entries);
// Distinct, compressible file contents.
FcBytes FcTestMakeContent(uint32_t seed, uint32_t bytes);

// A stored file as a server keeps it: the data, its compressed stream (made
// once, when the file is stored) and the CRC-32 of the data.
struct FcTestFile {
    FcBytes data;
    FcBytes packed;
    uint32_t crc;
};

// Every version of every file the servers can send, by file id.
class FcTestStore {
public:
    void Put(uint32_t fileId, FcBytes data);
    bool Get(uint32_t fileId, FcBytes *data);
    std::shared_ptr<const FcTestFile> Find(uint32_t fileId);
    // The stream of fileId as a delta against oldFileId, made on first use
    // and kept; null when either file is missing.
    std::shared_ptr<const FcBytes> Delta(uint32_t fileId, uint32_t oldFileId);

private:
    std::mutex m_lock;
    std::map<uint32_t, std::shared_ptr<const FcTestFile>> m_files;
    std::map<uint64_t, std::shared_ptr<const FcBytes>> m_deltas;
};

struct FcTestRequest {
    uint32_t fileId;
    uint32_t oldFileId;
};

// Faults, each spent on the next file the server sends.
enum FcTestFault : uint32_t {
    FC_FAULT_BAD_SEQUENCE,
    FC_FAULT_BAD_LENGTH,
    FC_FAULT_HEADER_WHILE_OPEN,
    FC_FAULT_COMPRESSED_LARGER,
    FC_FAULT_DATA_OVERRUN,
    FC_FAULT_UNREQUESTED,
    FC_FAULT_BAD_CRC,
    FC_FAULT_DISCONNECT,
    FC_FAULT_COUNT,
};

class FcTestServer {
public:
    // Listens on ip (host order) at both ports; port 0 picks free ones.
    FcTestServer(uint32_t ip, uint16_t port, uint16_t altPort, std::shared_ptr<FcTestStore> store);
    ~FcTestServer();

    bool Ok() const { return m_listen[0] >= 0 && m_listen[1] >= 0; }
    uint16_t Port() const { return m_port[0]; }
    uint16_t AltPort() const { return m_port[1]; }

    void SetInfo(uint32_t programFileId, uint32_t depTableFileId, uint32_t third);
    // Server information is sent this long (executive clock) after a connect.
    void SetDelayMs(uint32_t ms) { m_delayMs = ms; }
    // Never send the server information.
    void SetSilent(bool silent) { m_silent = silent; }
    void SetChunkBytes(uint32_t bytes) { m_chunk = bytes; }
    // Each packet is sent in this many writes.
    void SetPieces(uint32_t pieces) { m_pieces = pieces; }
    void AddFault(FcTestFault fault, int times = 1) { m_faults[fault] += times; }
    // Faults are spent only on this file (0: on any).
    void SetFaultFile(uint32_t fileId) { m_faultFile = fileId; }
    // Holds every file back (requests are still taken) while set.
    // except: a file that is still sent (0: none), such as the table.
    void SetHold(bool hold, uint32_t except = 0) {
        m_holdExcept = except;
        m_hold = hold;
    }
    // Sends random packets once, right after the next server information.
    void SendGarbage(uint32_t seed) { m_garbage = seed; }
    // Only whole files, never a delta.
    void SetNoDeltas(bool noDeltas) { m_noDeltas = noDeltas; }

    // Hostile servers: every write of whole packets passes through the
    // filter, which may change, cut, repeat or empty its bytes.
    using WriteFilter = std::function<void(FcBytes *bytes)>;
    void SetWriteFilter(WriteFilter filter);

    std::vector<FcTestRequest> Requests();
    uint32_t CountRequests(uint32_t fileId);
    uint32_t Connections() const { return m_connections; }
    // A connection waits for the server information this server is about to
    // send (neither silent nor told to delay it).
    bool OwesInfo() const { return m_owed && !m_silent && !m_delayMs; }
    uint32_t Disconnects() const { return m_disconnects; }
    uint32_t Cancels() const { return m_cancels; }
    uint32_t DeltasSent() const { return m_deltas; }
    uint32_t MaxRequestsPerPacket() const { return m_maxPerPacket; }
    uint32_t AckedBytes() const { return m_acked; }
    uint32_t KeepAlives() const { return m_keepAlives; }
    uint32_t LastWindow() const { return m_window; }

private:
    struct Conn;
    void Loop();
    bool Serve(Conn &c);
    bool ParseClient(Conn &c);
    bool SendFile(Conn &c, const FcTestRequest &req);
    bool Sendable(const Conn &c) const;
    bool Send(Conn &c, uint8_t type, const uint8_t *body, uint32_t bytes, int seqDelta = 0);
    bool Take(FcTestFault fault);
    bool Faulty(const FcTestRequest &req) const;
    bool Garbage(Conn &c, uint32_t seed);
    bool Write(int fd, const uint8_t *p, size_t n);

    std::shared_ptr<FcTestStore> m_store;
    int m_listen[2] = {-1, -1};
    uint16_t m_port[2] = {0, 0};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<FcTestRequest> m_requests;
    uint32_t m_info[3] = {};
    std::atomic<uint32_t> m_delayMs{0};
    std::atomic<bool> m_silent{false};
    std::atomic<uint32_t> m_chunk{4000};
    std::atomic<uint32_t> m_pieces{1};
    std::atomic<bool> m_noDeltas{false};
    std::atomic<int> m_faults[FC_FAULT_COUNT] = {};
    std::atomic<uint32_t> m_faultFile{0};
    std::atomic<uint32_t> m_connections{0};
    std::atomic<uint32_t> m_owed{0};  // connections not yet sent the information
    std::atomic<uint32_t> m_disconnects{0};
    std::atomic<uint32_t> m_cancels{0};
    std::atomic<uint32_t> m_deltas{0};
    std::atomic<uint32_t> m_maxPerPacket{0};
    std::atomic<uint32_t> m_acked{0};
    std::atomic<uint32_t> m_keepAlives{0};
    std::atomic<uint32_t> m_window{0};
    std::atomic<bool> m_hold{false};
    std::atomic<uint32_t> m_holdExcept{0};
    std::atomic<uint32_t> m_garbage{0};
    std::mutex m_filterLock;
    WriteFilter m_filter;
};

// While one exists, the executive's millisecond clock moves only when told.
class FcTestClock {
public:
    explicit FcTestClock(uint32_t startMs);
    ~FcTestClock();
    void Advance(uint32_t ms);
};

// A loopback address of this process's own block, so parallel test
// processes never share one: 127.a.b.index.
uint32_t FcTestLoopbackIp(uint32_t index);
