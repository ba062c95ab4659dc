// The file client's server side: finds file servers through numbered host
// names in three data centres, connects to several, keeps the fastest as the
// current one, and speaks the file-server packets on it.
#include <cstring>
#include <ctime>
#include <vector>

#include "base/os/exe/exesock.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "net/filecli/fcint.h"
#include "net/filecli/fcproto.h"

namespace {

constexpr uint32_t NUM_DC = 3;
constexpr uint32_t NUM_DNS = 12;
// Equals NUM_DC, so a slot marked resolved can never pass for a data centre index; OnLookup's
// range check relies on this.
constexpr uint8_t DNS_RESOLVED = 3;
constexpr uint32_t FLAG_READY = 1;
constexpr uint32_t FLAG_SWITCH_PORT = 4;
constexpr uint32_t MAX_CONNECTING = 5;
constexpr uint32_t MAX_PER_DC = 2;
constexpr uint32_t RETRY_MS = 10000;
// A connected server that sends no server information within this time of
// its connect attempt is dropped like a failed connect, freeing its slot.
constexpr uint32_t SERVER_INFO_TIMEOUT_MS = 10000;
// SAVE_TICKS counts in these ticks, so 17 ticks of 300 ms put the port save about 5.1 seconds
// after the change.
constexpr uint32_t KEEPALIVE_TICK_MS = 300;
constexpr uint32_t SAVE_TICKS = 17;
constexpr uint32_t IN_PLACE_MAX = 1460;
constexpr uint32_t WINDOW_MIN = 512;
constexpr uint32_t WINDOW_MAX = 32768;
// Both tables are indexed by s_mode. The first gives the starting window in bytes, the second the
// round-trip time in milliseconds at or under which a trip counts as fast.
const uint32_t s_modeWindow[2] = {16384, 512};
const uint32_t s_modeThreshold[2] = {10000, 500};

// One record per distinct address. Records come zeroed from MEMALLOCZ without a constructor run,
// so every member must be valid as zero bytes. The pointer travels through the socket layer as the
// connect parameter and user word, so a record may be freed only when connectHandle and sock are
// both clear and no CallOut is running.
struct FcServer {
    ExeAddr addr;
    uint32_t dc;
    uint32_t flags;
    // Nonzero from a started attempt until its connected or failed notification; it blocks a
    // second attempt and keeps FcSrvStop from freeing the record.
    uint32_t connectHandle;
    // Milliseconds from the start of the connect attempt to the server information, so it covers
    // connecting as well as the server's answer.
    uint32_t latency;
    // Set when an attempt starts and again when the connection is lost, so the retry delay runs
    // from the later of the two.
    uint32_t lastAttempt;
    ExeSocket *sock;
    // File payload bytes received since the last acknowledgement; packet headers are not counted.
    uint32_t unacked;
    uint32_t lastReceive;
    // Also moved forward when a keepalive is sent, unlike lastReceive, so one idle period does not
    // send a keepalive on every tick.
    uint32_t lastActivity;
    uint32_t programFileId, depTableFileId, third;
    // Our sequence and the last one seen from the server. They are equal when nothing is being
    // timed, and seq is at most one step ahead of peerSeq until the server catches up.
    uint8_t seq, peerSeq;
    uint32_t fast, slow;
    uint32_t seqTime;
    // The window the server is taken to be using; comparing against it avoids sending the same
    // value twice.
    uint32_t windowSent;
    // One adapted window per mode, so switching modes and back keeps what was learned on this
    // connection.
    uint32_t window[2];
    uint8_t *msgAlloc;
    // Bytes gathered so far and the full packet length. Gathering is under way while msgPos <
    // msgEnd; equal values mean the next byte starts a header.
    uint32_t msgPos, msgEnd;
    bool refused;  // a protocol error: later bytes of this connection are not read
};

// The one file being received. A nonzero fileId means it is open, and received never exceeds
// compressedBytes, which is also the size of data.
struct FcTransfer {
    uint32_t fileId;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t crc;
    uint32_t received;
    uint8_t *data;
};

CRITICAL_SECTION s_srvLock;
bool s_srvLockInit = [] {
    CritSectInit(&s_srvLock);
    return true;
}();

// The starting map from DNS slot to data centre, for example slot 7 to data centre 2. FcSrvStart
// copies it into s_dns2dc, whose entries are overwritten as names resolve.
const uint8_t s_dns2dcInit[NUM_DNS] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
uint8_t s_dns2dc[NUM_DNS];
std::vector<FcServer *> s_servers;       // every record
std::vector<FcServer *> s_dcList[NUM_DC];  // round-robin order
FcServer *s_currSrv;
// True until FcSrvStart, so Connect and Select do nothing before then.
bool s_shuttingDown = true;
uint32_t s_mode;
bool s_busy;
HExeTimer s_keepAlive;
uint32_t s_nameFlags;
uint32_t s_lookupsInProgress;  // bit per DNS slot
uint32_t s_lastLookup;
bool s_lookedUp;
// Attempts not yet answered, across all data centres. It drops on either outcome, while s_dcCount
// keeps counting a server until its connection has closed.
uint32_t s_connecting;
uint32_t s_dcCount[NUM_DC];
uint32_t s_totalBytes;
volatile uint32_t s_clientPort = FC_DEFAULT_PORT;
uint32_t s_saveCountdown;
FcTransfer s_transfer;
uint32_t s_portPrimary = FC_DEFAULT_PORT;
uint32_t s_portAlternate = FC_ALTERNATE_PORT;

// Where completed files go instead of the request bookkeeping (fuzz targets).
FcSrvFileProc s_fileProcForTest;

// Calls into the request bookkeeping run with the server lock released;
// records are not freed while one is under way.
uint32_t s_callsOut;

// The lock must be held once on entry and is held again on return. Other threads can change the
// current server or close sockets while f runs, so code that carries on afterwards has to look at
// that state again.
template <class F>
void CallOut(F f) {
    ++s_callsOut;
    CritSectLeave(&s_srvLock);
    f();
    CritSectEnter(&s_srvLock);
    --s_callsOut;
}

uint32_t Now() {
    return ExeTimeGetMs();
}

// The signed difference survives the wrap of the millisecond clock: with t = 0xFFFFFFF0 and now =
// 0x10 it gives 32. It holds for spans under 2^31 ms, about 24 days.
int32_t Since(uint32_t t) {
    return int32_t(Now() - t);
}

void ArchiveIdPath(uint32_t fileId, char16_t path[3]) {
    BuildArchiveFilePath(fileId, path);
}

// The default is stored first, so a settings file that cannot be added leaves 6112 in place.
void ReadClientPort() {
    s_clientPort = FC_DEFAULT_PORT;
    char16_t path[3];
    ArchiveIdPath(FC_SETTINGS_FILE_ID, path);
    HProfile profile = ProfileCreate();
    if (ProfileAddFile(profile, path))
        s_clientPort = ProfileGetUnsigned(profile, u"File", u"ClientPort", FC_DEFAULT_PORT, 0);
    ProfileClose(profile);
}

void SaveClientPort() {
    char16_t path[3];
    ArchiveIdPath(FC_SETTINGS_FILE_ID, path);
    HProfile profile = ProfileCreate();
    ProfileSetInt(profile, u"File", u"ClientPort", s_clientPort, 0);
    if (!ProfileSave(profile, path))
        LogMsgA(1, "FcSrv: ClientPort not saved");
    ProfileClose(profile);
}

void FreeTransfer() {
    MemFree(s_transfer.data);
    s_transfer = FcTransfer{};
}

// ---- sending

void Write(FcServer *srv, const uint8_t *bytes, uint32_t count) {
    if (srv->sock)
        ExeSocketWrite(srv->sock, bytes, count);
}

// Records the value as sent before writing, so later comparisons with windowSent stay quiet until
// the window or the mode changes.
void SendWindow(FcServer *srv) {
    uint8_t pkt[12];
    FcPacketHeader(pkt, srv->seq, FILECLI_PKT_WINDOW, 12);
    FcPutU32(pkt + 4, 4);
    FcPutU32(pkt + 8, srv->window[s_mode]);
    srv->windowSent = srv->window[s_mode];
    Write(srv, pkt, sizeof(pkt));
}

// Steps the sequence only once the server has caught up, which leaves one round trip being timed
// at a time. For example 0xF1 becomes 0xF2 here, and the first packet Parse sees with 0xF2 ends
// the measurement begun at seqTime.
void BumpSequence(FcServer *srv) {
    if (srv->seq == srv->peerSeq) {
        srv->seq = uint8_t(srv->seq + 1);
        srv->seqTime = Now();
    }
}

void SendAck(FcServer *srv) {
    uint8_t pkt[8];
    FcPacketHeader(pkt, srv->seq, FILECLI_PKT_ACK, 8);
    FcPutU32(pkt + 4, srv->unacked);
    srv->unacked = 0;
    Write(srv, pkt, sizeof(pkt));
}

// ---- connection bookkeeping

void Select();

// May run twice for one connection, first when it is given up and again when the socket reports
// its close. The second run finds s_currSrv already cleared and does not report the loss again.
void Disconnected(FcServer *srv) {
    srv->flags &= ~FLAG_READY;
    srv->lastAttempt = Now();
    if (s_currSrv != srv)
        return;
    // Cleared before the call out, because the lock is released there and other threads must not
    // find the lost server still current.
    s_currSrv = nullptr;
    FreeTransfer();
    CallOut([] { FcOnServerChange(0, 0, 0); });
}

int OnNotify(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord);

// Starts at most one attempt per data centre; which is a data centre index, or 3 for all of them.
// It does nothing while there is a current server, so new attempts stop once one is chosen.
void Connect(uint32_t which) {
    if (s_currSrv || s_shuttingDown)
        return;
    uint32_t first = which == 3 ? 0 : which;
    uint32_t last = which == 3 ? NUM_DC - 1 : which;
    for (uint32_t dc = first; dc <= last && s_connecting < MAX_CONNECTING; ++dc) {
        if (s_dcCount[dc] >= MAX_PER_DC)
            continue;
        std::vector<FcServer *> &list = s_dcList[dc];
        // Spaces attempts within a data centre at least 5 seconds apart. A server lost in that
        // time also holds the others back, since Disconnected refreshes lastAttempt.
        bool recent = false;
        for (FcServer *srv : list)
            recent |= Since(srv->lastAttempt) < 5000;
        if (recent)
            continue;
        for (size_t i = 0; i < list.size(); ++i) {
            FcServer *srv = list[i];
            if (srv->connectHandle || srv->sock || Since(srv->lastAttempt) < int32_t(RETRY_MS))
                continue;
            // Moving the server to the back gives the others their turn first next time. The index
            // no longer names this server afterwards, so the loop must end after this attempt, as
            // the break below does.
            list.erase(list.begin() + long(i));
            list.push_back(srv);
            // Also the starting point for the latency measured when the server information
            // arrives.
            srv->lastAttempt = Now();
            if (srv->flags & FLAG_SWITCH_PORT) {
                srv->flags &= ~FLAG_SWITCH_PORT;
                ExeAddrSetPort(FcNextPort(ExeAddrGetPort(srv->addr), s_portPrimary, s_portAlternate), &srv->addr);
            }
            ++s_connecting;
            ++s_dcCount[dc];
            uint8_t preamble[FC_PREAMBLE_BYTES];
            FcBuildPreamble(preamble);
            uint32_t id = 0;
            // Buffers the kernel sizes: a fixed size stops its receive window
            // from growing and holds a bulk transfer far below the link's rate.
            int err = ExeSocketConnect(&id, &srv->addr, OnNotify, uintptr_t(srv), preamble, sizeof(preamble), 0, 0);
            if (err && err != EXE_SOCK_EWOULDBLOCK) {
                // No socket and no notification: count it as a failed attempt now.
                --s_connecting;
                --s_dcCount[dc];
                srv->flags |= FLAG_SWITCH_PORT;
            } else {
                // An id of 0 is stored as 1, because zero in this field means that no attempt is
                // pending.
                srv->connectHandle = id ? id : 1;
            }
            break;
        }
    }
}

FcServer *FindByAddr(const ExeAddr &addr) {
    for (FcServer *srv : s_servers) {
        if (ExeAddrEqual(srv->addr, addr))
            return srv;
    }
    return nullptr;
}

// Takes the lowest-latency ready server as current if FcSelectTakes agrees. It loops because
// giving up the old server releases the lock, after which the choice may no longer hold.
void Select() {
    for (;;) {
        if (s_shuttingDown)
            return;
        FcServer *best = nullptr;
        bool allSettled = true;
        for (uint32_t dc = 0; dc < NUM_DC; ++dc) {
            uint32_t total = 0, ready = 0, heard = 0;
            FcServer *cand = nullptr;
            for (FcServer *srv : s_dcList[dc]) {
                ++total;
                if (srv->flags & FLAG_READY) {
                    ++ready;
                    ++heard;
                    if (!cand || srv->latency < cand->latency)
                        cand = srv;
                } else {
                    // A server tried between 3 and 10 seconds ago without becoming ready counts as
                    // heard, so slow or dead ones do not hold up the choice.
                    int32_t since = Since(srv->lastAttempt);
                    if (since > 3000 && since < 10000)
                        ++heard;
                }
            }
            // One ready server settles a data centre, or two heard ones, or fewer if it has fewer
            // records. With two servers both tried 4 seconds ago and neither ready, heard is 2 and
            // it is settled; an empty list is settled at once.
            bool settled = ready >= (total < 1 ? total : 1) || heard >= (total < 2 ? total : 2);
            allSettled &= settled;
            if (cand && (!best || cand->latency < best->latency))
                best = cand;
        }
        if (!best || best == s_currSrv)
            return;
        if (!FcSelectTakes(best->latency, allSettled, s_currSrv ? &s_currSrv->latency : nullptr))
            return;
        if (s_currSrv) {
            // Disconnected releases the lock, so the winner is looked up again by address and must
            // still be ready with an open socket; otherwise the whole selection is repeated.
            ExeAddr addr = best->addr;
            Disconnected(s_currSrv);
            best = FindByAddr(addr);
            if (!best || !(best->flags & FLAG_READY) || !best->sock)
                continue;
        }
        // Only the chosen connection is kept. The counts for the others are corrected later, when
        // their disconnect notifications arrive.
        for (FcServer *srv : s_servers) {
            if (srv != best && srv->sock)
                ExeSocketDisconnect(srv->sock, true);
        }
        s_currSrv = best;
        best->lastReceive = best->lastActivity = Now();
        // A new connection starts from the mode 0 window, so in mode 1 this is where the server
        // learns of the smaller one.
        if (best->window[s_mode] != best->windowSent)
            SendWindow(best);
        uint32_t port = ExeAddrGetPort(best->addr);
        if (port != s_clientPort) {
            s_clientPort = port;
            // A countdown already running is left alone; SaveClientPort writes the port held when
            // it expires, so several changes can share one save.
            if (!s_saveCountdown)
                s_saveCountdown = SAVE_TICKS;
        }
        uint32_t prog = best->programFileId, dep = best->depTableFileId, third = best->third;
        CallOut([=] { FcOnServerChange(prog, dep, third); });
        return;
    }
}

// FcFlowAdapt also returns true when the counters run out at a window limit, so the value is
// compared with windowSent before sending.
void AdaptWindow(FcServer *srv, uint32_t rtt) {
    if (FcFlowAdapt(&srv->window[s_mode], &srv->fast, &srv->slow, s_modeThreshold[s_mode], rtt) &&
        srv->window[s_mode] != srv->windowSent)
        SendWindow(srv);
}

// ---- packet handlers; each returns false for a protocol error

bool OnFileHeader(FcServer *, const uint8_t *p, uint32_t len) {
    if (len < 20)
        return false;
    // Files do not interleave: a header that arrives before the previous file is complete is a
    // protocol error, and the partial file is discarded.
    if (s_transfer.fileId) {
        LogMsgA(2, "FcSrv: header for %#x while %#x is open", FcGetU32(p + 4), s_transfer.fileId);
        FreeTransfer();
        return false;
    }
    uint32_t fileId = FcGetU32(p + 4);
    uint32_t output = FcGetU32(p + 8);
    uint32_t compressed = FcGetU32(p + 12);
    if (!fileId || !output || output > FC_MAX_FILE_BYTES || !compressed || compressed > FC_MAX_FILE_BYTES) {
        LogMsgA(2, "FcSrv: file %#x sizes out of range (%u, %u)", fileId, output, compressed);
        return false;
    }
    // A compressed stream is never longer than its output: refuse the file
    // rather than trust the decoder with it.
    if (compressed > output) {
        LogMsgA(2, "FcSrv: file %#x compressed size %u exceeds output %u", fileId, compressed, output);
        return false;
    }
    s_transfer.data = static_cast<uint8_t *>(MEMALLOC(compressed));
    s_transfer.fileId = fileId;
    s_transfer.outputBytes = output;
    s_transfer.compressedBytes = compressed;
    s_transfer.crc = FcGetU32(p + 16);
    s_transfer.received = 0;
    return true;
}

bool OnFileData(FcServer *srv, const uint8_t *p, uint32_t len) {
    // Parse has already checked that len is at least 4, so this cannot wrap.
    uint32_t bytes = len - 4;
    // received never passes compressedBytes, so the subtraction cannot wrap, and the test keeps
    // the copy below inside the buffer. With 900 of 1000 bytes received, a packet of 101 is
    // refused.
    if (!s_transfer.fileId || !bytes || bytes > s_transfer.compressedBytes - s_transfer.received) {
        LogMsgA(2, "FcSrv: data packet of %u bytes out of place", bytes);
        FreeTransfer();
        return false;
    }
    memcpy(s_transfer.data + s_transfer.received, p + 4, bytes);
    s_transfer.received += bytes;
    srv->unacked += bytes;
    s_totalBytes += bytes;
    if (s_transfer.received == s_transfer.compressedBytes) {
        // The transfer is moved out and cleared before the lock is released, so a disconnect
        // during the call cannot free data the callee is using. The buffer goes with the call and
        // is not freed here.
        FcTransfer done = s_transfer;
        s_transfer = FcTransfer{};
        bool wanted = false;
        CallOut([&] {
            wanted = (s_fileProcForTest ? s_fileProcForTest : FcOnFileReceived)(
                done.fileId, done.crc, done.outputBytes, done.compressedBytes, done.data);
        });
        if (!wanted) {
            LogMsgA(2, "FcSrv: file %#x was not requested", done.fileId);
            return false;
        }
        // The call ran without the lock and the server may have been replaced; an acknowledgement
        // on it is then pointless, but the packet itself was valid.
        if (s_currSrv != srv)
            return true;
    }
    // When not busy, the end of a file is acknowledged at once. Otherwise bytes collect until they
    // fill the window, for example 16384, and the sequence step then times the server's response
    // to that acknowledgement.
    if (!s_busy && !s_transfer.fileId) {
        SendAck(srv);
    } else if (srv->unacked >= srv->window[s_mode]) {
        BumpSequence(srv);
        SendAck(srv);
    }
    return true;
}

// The caller has checked only the general length range, so each case tests the length it needs
// before reading fields. File, keepalive and cancel packets are accepted from the current server
// alone, while server information may come from any connection.
bool Dispatch(FcServer *srv, const uint8_t *p, uint32_t len) {
    uint8_t type = p[1];
    bool current = srv == s_currSrv;
    switch (type) {
    case FILECLI_PKT_NOTE:
        return len >= 8;
    case FILECLI_PKT_SERVER_INFO: {
        if (len < 32)
            return false;
        // A nonzero value at offset 28 replaces the program id at offset 12.
        uint32_t override = FcGetU32(p + 28);
        uint32_t program = override ? override : FcGetU32(p + 12);
        uint32_t table = FcGetU32(p + 8);
        // Both ids become archive ids and requests; a zero program id
        // would read as the loss of the server.
        if (int32_t(program) <= 0 || int32_t(table) <= 0) {
            LogMsgA(2, "FcSrv: server information refused (%#x, %#x)", program, table);
            return false;
        }
        srv->programFileId = program;
        srv->depTableFileId = table;
        srv->third = FcGetU32(p + 4);
        srv->flags |= FLAG_READY;
        srv->latency = uint32_t(Since(srv->lastAttempt));
        // READY and latency must be set first, since Select judges servers by them. It may release
        // the lock and may make this server current.
        Select();
        return true;
    }
    case FILECLI_PKT_FILE_HEADER:
        return current && OnFileHeader(srv, p, len);
    case FILECLI_PKT_FILE_DATA:
        return current && OnFileData(srv, p, len);
    case FILECLI_PKT_KEEPALIVE_REPLY:
        return current;
    case FILECLI_PKT_CANCEL: {
        if (!current || len < 8)
            return false;
        uint32_t fileId = FcGetU32(p + 4);
        CallOut([=] { FcOnCancelAck(fileId); });
        return true;
    }
    default:
        LogMsgA(2, "FcSrv: packet type %u refused", type);
        return false;
    }
}

// Returns false on a protocol error; *consumed bytes were used.
bool Parse(FcServer *srv, const uint8_t *data, uint32_t bytes, uint32_t *consumed) {
    srv->lastReceive = srv->lastActivity = Now();
    uint32_t at = 0;
    while (at < bytes) {
        if (srv->msgAlloc && srv->msgPos < srv->msgEnd) {
            uint32_t take = srv->msgEnd - srv->msgPos;
            if (take > bytes - at)
                take = bytes - at;
            memcpy(srv->msgAlloc + srv->msgPos, data + at, take);
            srv->msgPos += take;
            at += take;
            if (srv->msgPos < srv->msgEnd)
                break;
            if (!Dispatch(srv, srv->msgAlloc, srv->msgEnd))
                return false;
            // Dispatch may have released the lock, and the connection may have closed meanwhile,
            // freeing msgAlloc; without a socket the rest of the data is left.
            if (!srv->sock)
                break;
            continue;
        }
        // A partial header is not consumed, so it can be parsed again once more bytes have joined
        // it.
        if (bytes - at < 4)
            break;
        const uint8_t *p = data + at;
        uint8_t seq = p[0];
        if (!FcSequenceFollows(srv->peerSeq, seq)) {
            LogMsgA(2, "FcSrv: sequence %u after %u", seq, srv->peerSeq);
            return false;
        }
        if (seq != srv->peerSeq) {
            srv->peerSeq = seq;
            // The server has reached our sequence, so the time since BumpSequence is the round
            // trip.
            AdaptWindow(srv, uint32_t(Since(srv->seqTime)));
        }
        uint32_t len = uint32_t(p[2]) | uint32_t(p[3]) << 8;
        if (len < FC_PACKET_MIN || len > FC_PACKET_MAX) {
            LogMsgA(2, "FcSrv: packet length %u out of range", len);
            return false;
        }
        // Refused from the header, before a body is gathered or waited for.
        if (p[1] >= 16) {
            LogMsgA(2, "FcSrv: packet type %u refused", p[1]);
            return false;
        }
        // A large packet is gathered in its own buffer only when the read
        // holds part of it; a whole one is handled where it lies.
        if (len > IN_PLACE_MAX && bytes - at < len) {
            if (!srv->msgAlloc)
                srv->msgAlloc = static_cast<uint8_t *>(MEMALLOC(FC_PACKET_MAX));
            // Nothing is consumed here; the next pass copies from the header on. For a 32772-byte
            // packet with 5000 bytes at hand, it takes those 5000 and the following reads supply
            // the other 27772. The buffer holds the largest length allowed and is reused until the
            // connection closes.
            srv->msgPos = 0;
            srv->msgEnd = len;
            continue;
        }
        if (bytes - at < len)
            break;
        at += len;
        if (!Dispatch(srv, p, len))
            return false;
        if (!srv->sock)
            break;
    }
    *consumed = at;
    return true;
}

int OnNotify(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord) {
    CCritSectLock lock(&s_srvLock);
    switch (code) {
    case EXE_SOCK_NOTIFY_CONNECT_FAILED: {
        FcServer *srv = reinterpret_cast<FcServer *>(static_cast<ExeSocketConnectRecord *>(record)->param);
        --s_connecting;
        // The next attempt on this record uses the other port.
        srv->flags |= FLAG_SWITCH_PORT;
        srv->connectHandle = 0;
        --s_dcCount[srv->dc];
        Connect(srv->dc);
        Select();
        return 1;
    }
    case EXE_SOCK_NOTIFY_CONNECTED: {
        FcServer *srv = reinterpret_cast<FcServer *>(static_cast<ExeSocketConnectRecord *>(record)->param);
        *userWord = uintptr_t(srv);
        --s_connecting;
        srv->sock = sock;
        // Files stream in: each read takes many packets at once.
        ExeSocketSetReadBytes(sock, EXE_SOCK_RECV_BUFFER_MAX);
        srv->unacked = srv->fast = srv->slow = srv->connectHandle = 0;
        srv->refused = false;
        srv->msgPos = srv->msgEnd = 0;
        srv->lastReceive = srv->lastActivity = Now();
        srv->seq = srv->peerSeq = FC_FIRST_SEQUENCE;
        // Assigned without sending anything: the server is taken to start with the mode 0 window.
        srv->windowSent = s_modeWindow[0];
        srv->window[0] = s_modeWindow[0];
        srv->window[1] = s_modeWindow[1];
        return !s_shuttingDown;
    }
    case EXE_SOCK_NOTIFY_DISCONNECTED: {
        FcServer *srv = reinterpret_cast<FcServer *>(*userWord);
        if (!srv)
            return 1;
        *userWord = 0;
        ExeSocketDestroy(sock);
        srv->sock = nullptr;
        // Must come before Disconnected, which clears FLAG_READY; after it, every closed
        // connection would look as if it had failed before answering.
        if (!(srv->flags & FLAG_READY))
            srv->flags |= FLAG_SWITCH_PORT;
        --s_dcCount[srv->dc];
        MemFree(srv->msgAlloc);
        srv->msgAlloc = nullptr;
        Disconnected(srv);
        Connect(srv->dc);
        Select();
        return 1;
    }
    case EXE_SOCK_NOTIFY_READ: {
        FcServer *srv = reinterpret_cast<FcServer *>(*userWord);
        auto *rec = static_cast<ExeSocketDataRecord *>(record);
        // Bytes for a detached record, another socket or a refused connection are reported as
        // consumed and dropped.
        if (!srv || srv->sock != sock || srv->refused) {
            rec->consumed = rec->bytes;
            return 0;
        }
        uint32_t consumed = 0;
        if (Parse(srv, rec->data, rec->bytes, &consumed)) {
            rec->consumed = consumed;
            return 1;
        }
        rec->consumed = rec->bytes;
        // Set before Disconnected, which can release the lock, so that further reads on this
        // socket are already ignored.
        srv->refused = true;
        Disconnected(srv);
        Select();
        return 0;
    }
    default:
        return 1;
    }
}

void Lookup(bool force);

void OnLookup(void *userValue, const char16_t *, unsigned count, const ExeAddr *addrs) {
    uint32_t slot = uint32_t(uintptr_t(userValue));
    ASSERTMSG(slot < NUM_DNS, "dnsIndex < arrsize(s_dns2dc)");
    CCritSectLock lock(&s_srvLock);
    uint32_t dc = s_dns2dc[slot];
    // Cleared before the early return, because FcSrvStop waits for all these bits to go.
    s_lookupsInProgress &= ~(1u << slot);
    if (s_shuttingDown || dc >= NUM_DC)
        return;
    for (unsigned i = 0; i < count; ++i) {
        if (FindByAddr(addrs[i]))
            continue;
        auto *srv = static_cast<FcServer *>(MEMALLOCZ(sizeof(FcServer)));
        srv->addr = addrs[i];
        srv->dc = dc;
        // Dated just past the retry delay, so the new server can be tried immediately and does not
        // count as a recent attempt in its data centre.
        srv->lastAttempt = Now() - (RETRY_MS + 1);
        s_servers.push_back(srv);
        s_dcList[dc].push_back(srv);
    }
    // A name that gave no address keeps its data centre and is asked again by a later Lookup; one
    // that gave addresses is not, even if all of them were known.
    if (count) {
        s_dns2dc[slot] = DNS_RESOLVED;
        Connect(dc);
    }
}

// Without force it runs at most once in 30 seconds. s_lookedUp covers the time before the first
// lookup, when s_lastLookup means nothing.
void Lookup(bool force) {
    if (!force && s_lookedUp && Since(s_lastLookup) < 30000)
        return;
    s_lastLookup = Now();
    s_lookedUp = true;
    uint32_t slots[NUM_DNS];
    uint32_t n = 0;
    for (uint32_t i = 0; i < NUM_DNS; ++i) {
        if (s_dns2dc[i] != DNS_RESOLVED)
            slots[n++] = i;
    }
    if (n > 1) {
        CRandom random(ExeTimeGetMs());
        // Random swaps change the order of the names from run to run, so clients do not all ask
        // for the same one first.
        for (uint32_t i = 0; i < 2 * n; ++i) {
            uint32_t a = random.Next() % n, b = random.Next() % n;
            if (a != b) {
                uint32_t t = slots[a];
                slots[a] = slots[b];
                slots[b] = t;
            }
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t slot = slots[i];
        if (s_lookupsInProgress & (1u << slot))
            continue;
        // Marked before the lookup starts, so the bit is there for OnLookup to clear however early
        // the answer comes.
        s_lookupsInProgress |= 1u << slot;
        char16_t name[128];
        DnsNameBuild(0, u"File", slot + 1, 1, 128, name, s_nameFlags);
        uint32_t cancelId = 0;
        ExeAddrLookup(&cancelId, OnLookup, name, s_clientPort, reinterpret_cast<void *>(uintptr_t(slot)));
    }
}

// Drives everything that no packet triggers: the delayed port save, dropping servers that never
// answered, retrying lookups and connects while there is no current server, and watching the
// current one for silence.
int32_t KeepAlive(void *) {
    CCritSectLock lock(&s_srvLock);
    if (s_saveCountdown && !--s_saveCountdown)
        SaveClientPort();
    if (s_shuttingDown)
        return KEEPALIVE_TICK_MS;
    for (FcServer *srv : s_servers) {
        if (srv->sock && !(srv->flags & FLAG_READY) && !srv->refused &&
            Since(srv->lastAttempt) >= int32_t(SERVER_INFO_TIMEOUT_MS)) {
            LogMsgA(1, "FcSrv: no server information within %u ms, dropping the connection", SERVER_INFO_TIMEOUT_MS);
            srv->refused = true;
            ExeSocketDisconnect(srv->sock, true);
        }
    }
    if (!s_currSrv) {
        Lookup(false);
        Connect(3);
        Select();
        return KEEPALIVE_TICK_MS;
    }
    FcServer *srv = s_currSrv;
    // After 5 minutes without activity a keepalive is sent. An idle server is dropped at 6 minutes
    // of silence, which leaves it about a minute to reply; while busy the limit is 30 seconds.
    if (Since(srv->lastActivity) >= 300000) {
        uint8_t pkt[4];
        FcPacketHeader(pkt, srv->seq, FILECLI_PKT_KEEPALIVE, 4);
        Write(srv, pkt, sizeof(pkt));
        srv->lastActivity = Now();
    }
    if (Since(srv->lastReceive) >= (s_busy ? 30000 : 360000)) {
        LogMsgA(1, "FcSrv: server silent, dropping it");
        if (srv->sock)
            ExeSocketDisconnect(srv->sock, true);
        Disconnected(srv);
        Select();
    }
    return KEEPALIVE_TICK_MS;
}

}  // namespace

// Four slow trips in a row halve the window and four fast ones double it, between 512 and 32768.
// With a threshold of 10000 ms, trips of 20000 or more are slow, 10000 or less fast, and those
// between reset both counters. A trip against the current run resets the counters without being
// counted itself. Returns true when a run of four has completed, even if the window was already at
// its limit.
bool FcFlowAdapt(uint32_t *window, uint32_t *fast, uint32_t *slow, uint32_t thresholdMs, uint32_t rttMs) {
    uint32_t before = *window;
    if (rttMs >= 2 * thresholdMs) {
        if (*fast) {
            *fast = *slow = 0;
        } else if (++*slow >= 4) {
            *window = *window / 2 < WINDOW_MIN ? WINDOW_MIN : *window / 2;
        }
    } else if (rttMs <= thresholdMs) {
        if (*slow) {
            *fast = *slow = 0;
        } else if (++*fast >= 4) {
            *window = *window * 2 > WINDOW_MAX ? WINDOW_MAX : *window * 2;
        }
    } else {
        *fast = *slow = 0;
    }
    if (*window == before && *fast < 4 && *slow < 4)
        return false;
    *fast = *slow = 0;
    return true;
}

// The cast makes 0 the successor of 255; without it, peer + 1 would be the int 256 and never
// match.
bool FcSequenceFollows(uint8_t peer, uint8_t seq) {
    return seq == peer || seq == uint8_t(peer + 1);
}

// From the alternate port back to the primary, from any other port to the alternate: 6112 gives
// 80, and 80 gives 6112.
uint32_t FcNextPort(uint32_t port, uint32_t primary, uint32_t alternate) {
    return port == alternate ? primary : alternate;
}

// A server under 200 ms is taken without waiting for the rest. A current server gives way only to
// one at least 50 ms faster, which prevents switching over small differences: 120 yields to 70 but
// not to 71.
bool FcSelectTakes(uint32_t bestLatency, bool allSettled, const uint32_t *currentLatency) {
    if (bestLatency >= 200 && !allSettled)
        return false;
    return !currentLatency || *currentLatency >= bestLatency + 50;
}

void FcSrvStart(uint32_t nameFlags) {
    CCritSectLock lock(&s_srvLock);
    s_shuttingDown = false;
    s_nameFlags = nameFlags;
    memcpy(s_dns2dc, s_dns2dcInit, sizeof(s_dns2dc));
    s_mode = 0;
    s_busy = false;
    s_lookedUp = false;
    s_totalBytes = 0;
    s_saveCountdown = 0;
    // The port must be read before the lookup, which passes it on for the resolved addresses.
    ReadClientPort();
    Lookup(true);
    ExeTimerCreate(&s_keepAlive, KeepAlive, KEEPALIVE_TICK_MS, nullptr, FcGetTimerContext());
}

void FcSrvStop() {
    HExeTimer timer;
    {
        CCritSectLock lock(&s_srvLock);
        timer = s_keepAlive;
        s_keepAlive = nullptr;
    }
    // Done without the lock: KeepAlive takes it, so waiting for the timer while holding it could
    // deadlock.
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    {
        CCritSectLock lock(&s_srvLock);
        s_shuttingDown = true;
        for (FcServer *srv : s_servers) {
            if (srv->sock)
                ExeSocketDisconnect(srv->sock, true);
        }
    }
    ExeSocketAbortConnect(OnNotify, 0);
    ExeAddrCancel(OnLookup, 0);
    // Closing finishes through notifications that need the lock, so this polls every 10 ms and
    // releases it in between, freeing records as they become idle.
    for (uint32_t waited = 0;; waited += 10) {
        {
            CCritSectLock lock(&s_srvLock);
            for (size_t i = 0; i < s_servers.size();) {
                FcServer *srv = s_servers[i];
                if (srv->connectHandle || srv->sock || s_callsOut) {
                    ++i;
                    continue;
                }
                ASSERTMSG(s_currSrv != srv, "s_currSrv != this");
                ASSERTMSG(!srv->msgAlloc, "!msgAlloc");
                for (auto &list : s_dcList) {
                    for (size_t j = 0; j < list.size(); ++j) {
                        if (list[j] == srv) {
                            list.erase(list.begin() + long(j));
                            break;
                        }
                    }
                }
                s_servers.erase(s_servers.begin() + long(i));
                MemFree(srv);
            }
            if (s_servers.empty() && !s_lookupsInProgress && !s_callsOut) {
                s_currSrv = nullptr;
                s_connecting = 0;
                memset(s_dcCount, 0, sizeof(s_dcCount));
                FreeTransfer();
                return;
            }
            // After about 10 seconds it gives up and leaves the remaining records allocated and
            // listed, because late notifications still carry pointers to them.
            if (waited >= 10000) {
                LogMsgA(2, "FcSrv: %u servers did not close", unsigned(s_servers.size()));
                return;
            }
        }
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

uint32_t FcSrvGetState() {
    CCritSectLock lock(&s_srvLock);
    if (s_currSrv)
        return FILECLI_STATE_CONNECTED;
    if (!s_servers.empty())
        return FILECLI_STATE_CONNECTING;
    return s_lookupsInProgress ? FILECLI_STATE_LOOKUP : FILECLI_STATE_NO_SERVER;
}

bool FcSrvIsConnecting() {
    CCritSectLock lock(&s_srvLock);
    return s_connecting || s_lookupsInProgress;
}

void FcSrvSetBusy(bool busy) {
    CCritSectLock lock(&s_srvLock);
    bool was = s_busy;
    s_busy = busy;
    // Idle time may already exceed the 30-second busy limit, so the clocks restart here; otherwise
    // the next tick could drop a healthy server.
    if (busy && !was && s_currSrv)
        s_currSrv->lastReceive = s_currSrv->lastActivity = Now();
}

void FcSrvSetMode(uint32_t index) {
    CCritSectLock lock(&s_srvLock);
    s_mode = index ? 1 : 0;
    if (s_currSrv && s_currSrv->window[s_mode] != s_currSrv->windowSent)
        SendWindow(s_currSrv);
}

void FcSrvSendRequests(uint32_t count, const FcRequestEntry *entries) {
    ASSERT(count >= 1 && count <= FC_REQUESTS_PER_PACKET);
    CCritSectLock lock(&s_srvLock);
    FcServer *srv = s_currSrv;
    if (!srv)
        return;
    // Stepped before the headers are built, so the acknowledgement and the request carry the same
    // sequence and the reply to them is timed.
    BumpSequence(srv);
    uint8_t buf[8 + 4 + 8 * FC_REQUESTS_PER_PACKET];
    uint32_t at = 0;
    // Pending bytes are acknowledged in the same write. With two entries, the 8-byte
    // acknowledgement and the 20-byte request make 28 bytes.
    if (srv->unacked) {
        FcPacketHeader(buf, srv->seq, FILECLI_PKT_ACK, 8);
        FcPutU32(buf + 4, srv->unacked);
        srv->unacked = 0;
        at = 8;
    }
    FcPacketHeader(buf + at, srv->seq, FILECLI_PKT_REQUEST, uint16_t(4 + 8 * count));
    for (uint32_t i = 0; i < count; ++i) {
        FcPutU32(buf + at + 4 + 8 * i, entries[i].fileId);
        FcPutU32(buf + at + 8 + 8 * i, entries[i].oldFileId);
    }
    Write(srv, buf, at + 4 + 8 * count);
}

void FcSrvSendCancel() {
    CCritSectLock lock(&s_srvLock);
    if (!s_currSrv)
        return;
    uint8_t pkt[4];
    FcPacketHeader(pkt, s_currSrv->seq, FILECLI_PKT_CANCEL, 4);
    Write(s_currSrv, pkt, sizeof(pkt));
}

void FcSrvDropCurrent() {
    CCritSectLock lock(&s_srvLock);
    FcServer *srv = s_currSrv;
    if (!srv)
        return;
    LogMsgA(1, "FcSrv: dropping the current server");
    if (srv->sock)
        ExeSocketDisconnect(srv->sock, true);
    // The close notification comes separately, so the server is given up here for Select to choose
    // another at once.
    Disconnected(srv);
    Select();
}

void FcSrvGetProgress(FcProgress *progress) {
    CCritSectLock lock(&s_srvLock);
    // Counts compressed bytes of the open file, while totalBytes covers all files since
    // FcSrvStart, including any that were later discarded.
    progress->currentBytes = s_transfer.fileId ? s_transfer.received : 0;
    progress->currentTotal = s_transfer.fileId ? s_transfer.compressedBytes : 0;
    progress->totalBytes = s_totalBytes;
}

// Known addresses keep their port until a failed attempt makes Connect switch it.
void FcSrvSetPortPair(uint32_t primary, uint32_t alternate) {
    CCritSectLock lock(&s_srvLock);
    s_portPrimary = primary;
    s_portAlternate = alternate;
}

uint32_t FcSrvGetPort() {
    return s_clientPort;
}

bool FcSrvParseForTest(const void *data, uint32_t bytes, FcSrvFileProc fileProc) {
    CCritSectLock lock(&s_srvLock);
    // A connected current server without a socket: nothing is sent, and the
    // parser returns after each packet, so it is run until it stops.
    FcServer srv{};
    srv.seq = srv.peerSeq = FC_FIRST_SEQUENCE;
    srv.windowSent = srv.window[0] = s_modeWindow[0];
    srv.window[1] = s_modeWindow[1];
    FcServer *prev = s_currSrv;
    s_currSrv = &srv;
    s_fileProcForTest = fileProc;
    const auto *p = static_cast<const uint8_t *>(data);
    bool ok = true;
    for (uint32_t at = 0; at < bytes;) {
        uint32_t consumed = 0;
        if (!Parse(&srv, p + at, bytes - at, &consumed)) {
            ok = false;
            break;
        }
        // An incomplete small packet at the end consumes nothing; it ends the run but is not an
        // error.
        if (!consumed)
            break;
        at += consumed;
    }
    FreeTransfer();
    MemFree(srv.msgAlloc);
    s_fileProcForTest = nullptr;
    s_currSrv = prev;
    return ok;
}
