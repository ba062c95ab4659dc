/*
 * Opens and tracks the client's connections to the login and game servers and turns socket
 * notifications into queued network events. Selecting a group looks up the login server's
 * addresses, the lookup starts a connection, and SockProc posts its connect, data and close
 * events; failed attempts are retried from the stored address and hello bytes. The shared state is
 * guarded by s_lock, which must be recursive because functions here call each other while holding
 * it. GcConnInit comes first, and at exit GcConnShutdown must precede GcConnWait, which waits for
 * connections and lookups to drain.
 */
#include "net/cli/gcconn.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exesock.h"
#include "base/os/oslock.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtlstr.h"
#include "base/services/dnsname.h"
#include "engine/event/evtapi.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcstore.h"
#include "net/gamelib/gmrandom.h"

// One connection, possibly over several connect attempts. It starts with one reference for the
// socket side, given up on disconnect or on the last failed attempt; a posted connected event adds
// a second. Whoever drops the last one destroys it.
struct GcConn {
    std::atomic<int32_t> refs;
    uint32_t id;
    uint32_t type;
    uint32_t group;
    // Nonzero only while a connect is under way; GcConnClose uses it to abort an attempt that has
    // no socket yet.
    uint32_t pendingSocketId;
    ExeSocket *sock;
    // Attempts left after the current one. Login connections start with 1 and game connections
    // with 2, so they try at most twice and three times.
    uint32_t retries;
    bool closing;  // closed on purpose: a failed connect is not retried
    bool announced;  // a connected event holds a reference
    // Set once the event's reference has been taken over, so that GcConnReleaseUnbound leaves it
    // alone.
    bool bound;
    bool readPaused;
    uint32_t undelivered;  // bytes posted as data events and not yet handled
    ExeAddr addr;
    // The connection's own copy of the hello bytes, kept because each retry sends them again.
    TArray<uint8_t> initial{256};
};

namespace {

constexpr uint32_t GROUP_NONE = 1;
constexpr uint32_t BUFFER_BYTES = 65535;

CRITICAL_SECTION s_lock;
// Runs the lock's initialisation during static initialisation, before GcConnInit can need it.
bool s_lockReady = [] {
    CritSectInit(&s_lock);
    return true;
}();
// True between GcConnInit and GcConnShutdown. While it is false, late socket and lookup callbacks
// still clean up but post no events and retry nothing.
bool s_context;
uint32_t s_port = GC_DEFAULT_PORT;
CRandom s_random;
uint32_t s_group = GROUP_NONE;
// One bit per group with a lookup in progress, which prevents a second lookup for the same group.
uint32_t s_lookupMask;
TArray<ExeAddr> s_addrs;
bool s_fixed;
// The name the login-server lookup asked for last, for messages.
char16_t s_lookupName[EXE_ADDR_MAX_NAME_CHARS];
bool s_fqdn = true;
// The login connection being tried or in use. It holds no reference, so each path that ends the
// connection has to clear it.
GcConn *s_authInUse;
// The address GcConnAuthStart prefers; all zeros means no preference. It is separate from
// s_loadedAddr, which mirrors what the store holds.
ExeAddr s_lastAddr;
bool s_authReached;
ExeAddr s_loadedAddr;
bool s_loaded;
uint32_t s_nextId = 1;
std::map<uint32_t, GcConn *> s_records;
// Counts connection records and running lookups together; GcConnWait waits for it to reach 0.
std::atomic<uint32_t> s_live;

int SockProc(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord);

bool AddrIsZero(const ExeAddr &a) {
    static const ExeAddr zero{};
    return !memcmp(&a, &zero, sizeof(a));
}

// Skips 0, which the events not tied to a connection use as their id, and ids still in s_records.
// After 0xFFFFFFFF the counter wraps to 0 and is set to 1. The caller holds the lock, or two
// connections could get the same id.
uint32_t TakeId() {
    for (;;) {
        uint32_t id = s_nextId++;
        if (s_nextId == 0)
            s_nextId = 1;
        if (id && !s_records.count(id))
            return id;
    }
}

void Destroy(GcConn *conn) {
    ASSERTMSG(!conn->refs.load(), "!m_refCount");
    if (conn->sock)
        ExeSocketDestroy(conn->sock);
    {
        CCritSectLock lock(&s_lock);
        s_records.erase(conn->id);
        if (s_authInUse == conn)
            s_authInUse = nullptr;
    }
    delete conn;
    s_live.fetch_sub(1);
}

// The caller must not touch the connection afterwards, as this may have deleted it.
void Release(GcConn *conn) {
    if (conn->refs.fetch_sub(1) == 1)
        Destroy(conn);
}

void Connect(GcConn *conn);

// Either starts the next attempt on the same record or reports the failure and gives up the socket
// side's reference. A retry that fails at once comes back here through Connect; the falling retry
// count ends that recursion.
void ConnectFailed(GcConn *conn) {
    // Under the lock.
    if (s_authInUse == conn)
        s_authInUse = nullptr;
    conn->pendingSocketId = 0;
    if (s_context && conn->retries && !conn->closing) {
        --conn->retries;
        LogMsg(2, u"Retrying %s server connection", conn->type == GC_CONN_TYPE_AUTH ? u"auth" : u"game");
        if (conn->type == GC_CONN_TYPE_AUTH)
            s_authInUse = conn;
        Connect(conn);
        return;
    }
    // The last attempt decides what a later status means.
    if (conn->type == GC_CONN_TYPE_AUTH)
        s_authReached = false;
    if (s_context) {
        uint32_t type = conn->type;
        GcEventPost(0, GC_NET_CONNECT_FAILED, &type, sizeof(type));
    }
    // Without this the next GcConnAuthStart would choose the same failed address again instead of
    // drawing one at random.
    memset(&s_lastAddr, 0, sizeof(s_lastAddr));
    Release(conn);
}

// The connection may already be gone when this returns, since an immediate failure with no retries
// left releases it.
void Connect(GcConn *conn) {
    // Under the lock; a connect that fails at once reports no notification,
    // so it takes the failure path here.
    int err = ExeSocketConnect(&conn->pendingSocketId, &conn->addr, SockProc, reinterpret_cast<uintptr_t>(conn),
                             conn->initial.Ptr(), conn->initial.Count(), BUFFER_BYTES, BUFFER_BYTES);
    if (err && err != EXE_SOCK_EWOULDBLOCK)
        ConnectFailed(conn);
}

// Registers the record and returns it with one reference. Needs the lock, for the id and for
// s_records.
GcConn *NewConn(uint32_t type, uint32_t group, uint32_t retries, const ExeAddr &addr, const void *hello,
                uint32_t bytes) {
    GcConn *conn = new GcConn;
    conn->refs = 1;
    conn->id = TakeId();
    conn->type = type;
    conn->group = group;
    conn->pendingSocketId = 0;
    conn->sock = nullptr;
    conn->retries = retries;
    conn->closing = false;
    conn->announced = false;
    conn->bound = false;
    conn->readPaused = false;
    conn->undelivered = 0;
    conn->addr = addr;
    conn->initial.AddRange(static_cast<const uint8_t *>(hello), bytes);
    s_records[conn->id] = conn;
    s_live.fetch_add(1);
    return conn;
}

}  // namespace

// Handles a connection that was made but failed its key exchange. The old record stays until its
// socket disconnects, so the retry gets a new record and id with one retry fewer. Returns true if
// a retry was started; with none left it reports the failure and returns false.
bool GcConnKeyFailed(GcConn *conn) {
    if (!conn)
        return false;  // played back: the record belongs to the recording run
    CCritSectLock lock(&s_lock);
    if (s_context && conn->retries && !conn->closing) {
        GcConn *next = NewConn(conn->type, conn->group, conn->retries - 1, conn->addr, conn->initial.Ptr(),
                               conn->initial.Count());
        // The remaining retries now belong to the new record; leaving them here would let a second
        // call start another connection.
        conn->retries = 0;
        LogMsg(2, u"Retrying %s server connection", conn->type == GC_CONN_TYPE_AUTH ? u"auth" : u"game");
        if (s_authInUse == conn)
            s_authInUse = next;
        Connect(next);
        return true;
    }
    conn->retries = 0;
    if (s_authInUse == conn)
        s_authInUse = nullptr;
    if (s_context) {
        uint32_t type = conn->type;
        GcEventPost(0, GC_NET_CONNECT_FAILED, &type, sizeof(type));
    }
    memset(&s_lastAddr, 0, sizeof(s_lastAddr));
    return false;
}

namespace {

// Writes the low byte first whatever the machine's byte order: 0x000C0400 becomes 00 04 0C 00.
void PutU32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Receives the group through the user value, so an answer for a group that is no longer selected
// only clears its bit and is otherwise dropped.
void LookupProc(void *userValue, const char16_t *, unsigned count, const ExeAddr *addrs) {
    uint32_t group = uint32_t(reinterpret_cast<uintptr_t>(userValue));
    {
        CCritSectLock lock(&s_lock);
        s_lookupMask &= ~(1u << group);
        if (group == s_group && s_context) {
            s_addrs.SetCount(0);
            s_addrs.AddRange(addrs, count);
            // Starting before the event is posted means that a handler asking GcConnGetStatus
            // finds the new attempt pending rather than an idle list of addresses.
            GcConnAuthStart();
            GcEventPost(0, GC_NET_LOOKUP_DONE, nullptr, 0);
        }
    }
    s_live.fetch_sub(1);
}

int SockProc(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord) {
    CCritSectLock lock(&s_lock);
    switch (code) {
    case EXE_SOCK_NOTIFY_CONNECT_FAILED: {
        auto *conn = reinterpret_cast<GcConn *>(static_cast<ExeSocketConnectRecord *>(record)->param);
        ConnectFailed(conn);
        return 1;
    }
    case EXE_SOCK_NOTIFY_CONNECTED: {
        auto *conn = reinterpret_cast<GcConn *>(static_cast<ExeSocketConnectRecord *>(record)->param);
        conn->sock = sock;
        conn->pendingSocketId = 0;
        if (conn->type == GC_CONN_TYPE_AUTH)
            s_authReached = true;
        *userWord = reinterpret_cast<uintptr_t>(conn);
        GcConnectedRecord rec{};
        rec.sock = sock;
        rec.conn = conn;
        rec.addr = conn->addr;
        rec.type = conn->type;
        rec.connId = conn->id;
        GmRandomGet(sizeof(rec.random), rec.random);
        // A connection closed while it was still connecting is turned down here, with no event and
        // so no second reference.
        if (conn->closing || !s_context || !GcEventPost(0, GC_NET_CONNECTED, &rec, sizeof(rec)))
            return 0;
        // Taken after the post, but the lock is still held, so a handler calling GcConnRelease
        // waits until the reference exists.
        conn->refs.fetch_add(1);
        conn->announced = true;
        return 1;
    }
    case EXE_SOCK_NOTIFY_DISCONNECTED: {
        auto *conn = reinterpret_cast<GcConn *>(*userWord);
        if (!conn)
            return 1;
        *userWord = 0;
        // Clearing this lets GcConnAuthStart open a new login connection, even while an event
        // reference keeps the old record alive.
        if (s_authInUse == conn)
            s_authInUse = nullptr;
        if (s_context)
            GcEventPost(conn->id, GC_NET_CLOSED, nullptr, 0);
        Release(conn);
        return 1;
    }
    case EXE_SOCK_NOTIFY_READ: {
        auto *conn = reinterpret_cast<GcConn *>(*userWord);
        auto *data = static_cast<ExeSocketDataRecord *>(record);
        // Bytes nobody can take any more are dropped as well.
        if (conn && s_context && GcEventPost(conn->id, GC_NET_DATA, data->data, data->bytes)) {
            conn->undelivered += data->bytes;
            // A peer that sends faster than the client handles its events
            // is held back by TCP instead of growing the event queue.
            if (conn->undelivered > GC_CONN_UNDELIVERED_MAX && !conn->readPaused) {
                conn->readPaused = true;
                ExeSocketPauseRead(sock, true);
            }
        }
        data->consumed = data->bytes;
        return 1;
    }
    default:
        return 1;
    }
}

}  // namespace

void GcConnInit(uint32_t port) {
    CCritSectLock lock(&s_lock);
    s_context = true;
    s_port = port ? port : GC_DEFAULT_PORT;
    uint32_t seed = 0;
    GmRandomGet(sizeof(seed), &seed);
    s_random.Seed(seed);
    s_group = GROUP_NONE;
    s_lookupMask = 0;
    s_authInUse = nullptr;
    s_authReached = false;
    if (!s_fixed)
        s_addrs.SetCount(0);
    memset(&s_lastAddr, 0, sizeof(s_lastAddr));
}

// Switches to a group and makes sure a connection or lookup is under way for it; returns whether
// the group changed. A null lastAddr keeps the present preference. With a fixed address set, the
// list survives the switch and no lookup is needed.
bool GcConnSelectGroup(uint32_t group, const ExeAddr *lastAddr) {
    CCritSectLock lock(&s_lock);
    bool changed = false;
    if (group != s_group && group != GROUP_NONE) {
        s_group = group;
        // Cleared before the close because the old socket may disconnect later, and until then
        // GcConnAuthStart would refuse to start a new connection.
        s_authInUse = nullptr;
        GcConnClose(GC_CONN_TYPE_AUTH);
        if (!s_fixed)
            s_addrs.SetCount(0);
        changed = true;
    }
    if (!s_fixed && lastAddr)
        s_lastAddr = *lastAddr;
    if (s_addrs.Count()) {
        GcConnAuthStart();
    } else if (s_group != GROUP_NONE && !(s_lookupMask & (1u << s_group))) {
        s_lookupMask |= 1u << s_group;
        if (s_group != 0)
            ErrAssert("No valid case for switch variable 'dns'", __FILE__, __LINE__);
        char16_t name[EXE_ADDR_MAX_NAME_CHARS];
        DnsNameBuild(0, u"Auth", 1, GC_PROGRAM_ID, EXE_ADDR_MAX_NAME_CHARS, name, s_fqdn ? DNS_NAME_FLAG_FQDN : 0);
        StrCopy(s_lookupName, name, EXE_ADDR_MAX_NAME_CHARS);
        // Counted before the lookup starts, because LookupProc subtracts it again and may run
        // before ExeAddrLookup returns.
        s_live.fetch_add(1);
        uint32_t cancelId = 0;
        ExeAddrLookup(&cancelId, LookupProc, name, s_port, reinterpret_cast<void *>(uintptr_t(s_group)));
    }
    return changed;
}

// Does nothing if a login connection is already in use, no address is known or the context is
// closed, so callers need not check.
void GcConnAuthStart() {
    CCritSectLock lock(&s_lock);
    if (s_authInUse || !s_addrs.Count() || !s_context)
        return;
    uint8_t hello[GC_LOGIN_HELLO_BYTES];
    PutU32(hello, 0x000C0400);
    PutU32(hello + 4, GC_BUILD);
    PutU32(hello + 8, GC_PROGRAM_ID);
    PutU32(hello + 12, 4);
    const ExeAddr *addr = nullptr;
    for (uint32_t i = 0; i < s_addrs.Count() && !AddrIsZero(s_lastAddr); ++i) {
        if (ExeAddrEqual(s_addrs[i], s_lastAddr))
            addr = &s_addrs[i];
    }
    // Falls back to a random pick when the preferred address is not in the list: with 3 addresses,
    // a draw of 7 gives index 1.
    if (!addr)
        addr = &s_addrs[s_random.Next() % s_addrs.Count()];
    GcConn *conn = NewConn(GC_CONN_TYPE_AUTH, s_group, 1, *addr, hello, sizeof(hello));
    // Set before Connect, which may fail at once and delete the connection; setting it afterwards
    // would leave a dangling pointer.
    s_authInUse = conn;
    Connect(conn);
}

void GcConnGameStart(uint32_t type, const ExeAddr &addr, const void *hello, uint32_t bytes) {
    // A played-back record already holds the connection's events.
    if (EventContextIsPlayback())
        return;
    CCritSectLock lock(&s_lock);
    ExeAddr target = addr;
    // The port passed in is replaced by the one given to GcConnInit.
    ExeAddrSetPort(s_port, &target);
    GcConn *conn = NewConn(type, 1, 2, target, hello, bytes);
    Connect(conn);
}

// Stays pending for as long as a login connection is in use, also after it has connected. The
// error codes tell a known but unused address list from an empty one.
int GcConnGetStatus() {
    CCritSectLock lock(&s_lock);
    if (s_lookupMask || s_authInUse)
        return GC_STATUS_PENDING;
    return s_addrs.Count() ? GC_ERROR_UNREACHABLE : GC_ERROR_NO_ADDRESS;
}

bool GcConnAuthWasReached() {
    CCritSectLock lock(&s_lock);
    return s_authReached;
}

void GcConnClose(uint32_t type) {
    CCritSectLock lock(&s_lock);
    for (auto &entry : s_records) {
        GcConn *conn = entry.second;
        if (conn->type != type)
            continue;
        // Set before the abort, so that the failure it causes is not taken for one worth retrying.
        conn->closing = true;
        if (conn->sock)
            ExeSocketDisconnect(conn->sock, true);
        else if (conn->pendingSocketId)
            ExeSocketAbortConnect(SockProc, conn->pendingSocketId);
    }
}

void GcConnRelease(GcConn *conn) {
    if (!conn)
        return;
    CCritSectLock lock(&s_lock);
    Release(conn);
}

void GcConnSetBound(GcConn *conn) {
    if (!conn)
        return;
    CCritSectLock lock(&s_lock);
    conn->bound = true;
}

// Gives up the references of connected events that nobody took over. Marking each record bound
// keeps a second call from releasing it again.
void GcConnReleaseUnbound() {
    CCritSectLock lock(&s_lock);
    // Collected first because Release may erase the record from s_records, which would break the
    // loop over that map.
    std::vector<GcConn *> unbound;
    for (auto &entry : s_records) {
        if (entry.second->announced && !entry.second->bound) {
            entry.second->bound = true;
            unbound.push_back(entry.second);
        }
    }
    for (GcConn *conn : unbound)
        Release(conn);
}

void GcConnShutdown() {
    CCritSectLock lock(&s_lock);
    ExeSocketAbortConnect(SockProc, 0);
    ExeAddrCancel(LookupProc, 0);
    s_context = false;
    for (auto &entry : s_records) {
        GcConn *conn = entry.second;
        conn->closing = true;
        if (conn->sock)
            ExeSocketDisconnect(conn->sock, true);
    }
    s_authInUse = nullptr;
    s_group = GROUP_NONE;
}

// Call it without holding the lock: the callbacks that bring s_live down need it. The wait lasts
// at most 3000 steps of 10 ms, about 30 seconds.
void GcConnWait() {
    ASSERTMSG(!s_context, "!s_context");
    // Bounded so that a socket layer that never answers cannot hang the exit.
    for (int i = 0; i < 3000 && s_live.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (s_live.load())
        LogMsg(2, u"Connections still alive at exit (%u)", s_live.load());
}

// Called with the number of bytes handled from a data event. The connection may be gone by then,
// in which case there is nothing to update.
void GcConnDelivered(uint32_t connId, uint32_t bytes) {
    CCritSectLock lock(&s_lock);
    auto it = s_records.find(connId);
    if (it == s_records.end())
        return;
    GcConn *conn = it->second;
    // Stops at 0, as the count is unsigned: 150 bytes reported against 100 outstanding would
    // otherwise wrap to a huge value and keep reading paused.
    conn->undelivered = bytes < conn->undelivered ? conn->undelivered - bytes : 0;
    // Reading resumes only at half the limit that paused it, so it does not switch on and off with
    // each event around the limit.
    if (conn->readPaused && conn->undelivered <= GC_CONN_UNDELIVERED_MAX / 2) {
        conn->readPaused = false;
        if (conn->sock)
            ExeSocketPauseRead(conn->sock, false);
    }
}

uint32_t GcConnGetId(const GcConn *conn) {
    return conn->id;
}

uint32_t GcConnGetPort() {
    return s_port;
}

void GcConnDescribeServer(char16_t *out, uint32_t chars) {
    CCritSectLock lock(&s_lock);
    if (s_fixed && s_addrs.Count()) {
        ExeAddrToString(s_addrs[0], out, chars, 1);
        return;
    }
    StrPrintf(out, chars, u"%s:%u", s_lookupName[0] ? s_lookupName : u"(no name looked up)", s_port);
}

// Pins the login server to one address, which GcConnInit and group changes then keep. Null or
// unreadable text ends the pinning and returns false, but the list keeps its contents until one of
// those empties it.
bool GcApiSetServerAddress(const char16_t *text) {
    CCritSectLock lock(&s_lock);
    ExeAddr addr{};
    if (!text || !ExeAddrFromString(&addr, text, GC_DEFAULT_PORT)) {
        s_fixed = false;
        return false;
    }
    LogMsg(1, u"AuthSrv (%s)", text);
    s_addrs.SetCount(0);
    s_addrs.Add(addr);
    s_fixed = true;
    return true;
}

void GcConnSetFqdn(bool on) {
    s_fqdn = on;
}

// Reads the store once and then answers from memory. A missing, short or too old record gives an
// all-zero address, which GcConnAuthStart treats as no preference.
ExeAddr GcConnLoadLastAddress() {
    CCritSectLock lock(&s_lock);
    if (!s_loaded) {
        s_loaded = true;
        memset(&s_loadedAddr, 0, sizeof(s_loadedAddr));
        TArray<uint8_t> bytes;
        if (GcStoreRead(GC_STORE_FILE_NET, GC_STORE_STREAM_LAST_ADDRESS, &bytes) && bytes.Count() >= 28) {
            const uint8_t *p = bytes.Ptr();
            uint32_t stored = uint32_t(p[24]) | uint32_t(p[25]) << 8 | uint32_t(p[26]) << 16 | uint32_t(p[27]) << 24;
            if (GcStoreGetSeconds() - stored < GC_LAST_ADDRESS_MAX_AGE) {
                s_loadedAddr.family = uint16_t(p[0] | p[1] << 8);
                memcpy(&s_loadedAddr.port, p + 2, 2);  // network order as it stands
                memcpy(&s_loadedAddr.addr, p + 4, 4);
            }
        }
    }
    return s_loadedAddr;
}

void GcConnStoreLastAddress(const ExeAddr &addr) {
    CCritSectLock lock(&s_lock);
    // Loads first so that the comparison is against the stored address, and so that a later load
    // does not overwrite the one set here.
    GcConnLoadLastAddress();
    if (ExeAddrEqual(addr, s_loadedAddr) && addr.family == s_loadedAddr.family)
        return;
    // Layout shared with GcConnLoadLastAddress: family in bytes 0 and 1, port in 2 and 3, address
    // in 4 to 7, time in 24 to 27 with the low byte first; the bytes between stay zero.
    uint8_t rec[28] = {};
    rec[0] = uint8_t(addr.family);
    rec[1] = uint8_t(addr.family >> 8);
    memcpy(rec + 2, &addr.port, 2);
    memcpy(rec + 4, &addr.addr, 4);
    PutU32(rec + 24, GcStoreGetSeconds());
    GcStoreWrite(GC_STORE_FILE_NET, GC_STORE_STREAM_LAST_ADDRESS, rec, sizeof(rec));
    s_loadedAddr = addr;
}

// Drops only the preference for the next connection; the stored address remains.
void GcConnForgetLastAddress() {
    CCritSectLock lock(&s_lock);
    memset(&s_lastAddr, 0, sizeof(s_lastAddr));
}

uint32_t GcConnGetLiveCount() {
    return s_live.load();
}

// Sets where the search for ids begins; TakeId still skips 0 and ids in use.
void GcConnSetNextId(uint32_t id) {
    CCritSectLock lock(&s_lock);
    s_nextId = id;
}

void GcConnReloadLastAddressForTest() {
    CCritSectLock lock(&s_lock);
    s_loaded = false;
}

uint32_t GcConnTakeIdForTest() {
    CCritSectLock lock(&s_lock);
    return TakeId();
}
