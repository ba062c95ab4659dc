// The sound library's TCP layer on Winsock. Socket handles are kept in the
// library's int-sized socket type (Winsock hands out small handle values);
// Winsock cannot tell a blocking socket from a non-blocking one, so this
// layer remembers which sockets it made non-blocking.
#include "Sono/win32/src/sono_os_socket.h"  // Winsock before anything that may bring windows.h

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "Sono/win32/src/sono_os_net.h"
#include "Sono/win32/src/sono_os_netio.h"

namespace {

std::mutex s_startLock;
bool s_started;
std::once_flag s_winsockOnce;
std::mutex s_nonBlockingLock;
// Winsock reuses handle values, so an entry must go when its socket closes, or a later socket of
// the same value would count as non-blocking.
std::set<SonoSocket> s_nonBlocking;

// Every entry may be the first socket call of the process.
void EnsureWinsock() {
    // Threads that arrive together wait here until the first one has finished WSAStartup.
    // SonoNetCleanup leaves Winsock running, so once per process is enough.
    std::call_once(s_winsockOnce, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SOCKET Native(SonoSocket s) {
    // Going through uint32_t keeps a negative value from being sign-extended when SOCKET is 64
    // bits wide.
    return SOCKET(uintptr_t(uint32_t(s)));
}

// The socket's mode and the set change together, because Outcome later reads the set to tell a
// would-block from a failure.
void MarkNonBlocking(SonoSocket s, bool nonBlocking) {
    u_long mode = nonBlocking ? 1 : 0;
    ioctlsocket(Native(s), FIONBIO, &mode);
    std::lock_guard<std::mutex> guard(s_nonBlockingLock);
    if (nonBlocking)
        s_nonBlocking.insert(s);
    else
        s_nonBlocking.erase(s);
}

bool IsBlocking(SonoSocket s) {
    std::lock_guard<std::mutex> guard(s_nonBlockingLock);
    return s_nonBlocking.count(s) == 0;
}

// A new socket as the library's type; none when Winsock's handle does not fit.
SonoSocket NewSocket() {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return SONO_SOCKET_NONE;
    // A larger handle would lose bits or turn negative as an int, and negative values mean no
    // socket in this layer.
    if (uint64_t(s) > uint64_t(INT32_MAX)) {
        closesocket(s);
        return SONO_SOCKET_NONE;
    }
    // Child processes would otherwise inherit the handle and keep the connection open after it is
    // closed here.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return SonoSocket(s);
}

// One call's bytes, or why it moved none (WSAETIMEDOUT on a blocking socket
// among the failures).
int64_t Outcome(SonoSocket s, int n) {
    // Counts pass through unchanged, including the 0 that recv gives when the peer has closed its
    // side.
    if (n != SOCKET_ERROR)
        return n;
    // The error is read before IsBlocking takes its lock, since a later system call may overwrite
    // it.
    if (WSAGetLastError() == WSAEWOULDBLOCK && !IsBlocking(s))
        return SONO_NET_IO_WOULD_BLOCK;
    return SONO_NET_IO_FAILED;
}

void SetNoDelay(SonoSocket s) {
    // Turns off Nagle's algorithm, so small writes go out without waiting for earlier ones to be
    // acknowledged.
    const BOOL on = TRUE;
    setsockopt(Native(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof(on));
}

// Winsock takes the receive and send time-outs in milliseconds.
void SetTimeouts(SonoSocket s) {
    const DWORD ms = SonoNetGetTimeout();
    setsockopt(Native(s), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&ms), sizeof(ms));
    setsockopt(Native(s), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&ms), sizeof(ms));
}

}  // namespace

SonoResult SonoNetStartup() {
    EnsureWinsock();
    std::lock_guard<std::mutex> guard(s_startLock);
    s_started = true;
    return SONO_RESULT_OK;
}

SonoResult SonoNetCleanup() {
    std::lock_guard<std::mutex> guard(s_startLock);
    s_started = false;
    return SONO_RESULT_OK;
}

SonoResult SonoNetConnect(const char *host, uint16_t port, SonoSocket *outSocket) {
    if (!host || !outSocket)
        return SONO_RESULT_BAD_ARGUMENT;
    EnsureWinsock();
    *outSocket = SONO_SOCKET_NONE;
    uint32_t resolved = 0;
    const SonoResult r = SonoNetAddressOf(host, &resolved);
    if (r != SONO_RESULT_OK)
        return r;
    in_addr address{};
    // The resolved address goes in without htonl, so it must already be in network byte order,
    // unlike the port below.
    address.s_addr = resolved;
    const SonoSocket s = NewSocket();
    if (s == SONO_SOCKET_NONE)
        return SONO_RESULT_OUT_OF_MEMORY;
    // Non-blocking makes connect return at once, so the wait below is bounded by the library's own
    // time-out and not by TCP's.
    MarkNonBlocking(s, true);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = address;
    int rc = connect(Native(s), reinterpret_cast<sockaddr *>(&to), sizeof(to));
    if (rc != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
        WSAPOLLFD p{Native(s), POLLOUT, 0};
        // WSAPoll gives 1 when the socket is ready, 0 on a time-out and SOCKET_ERROR on failure,
        // so anything but 1 without an error or hang-up counts as not connected.
        rc = WSAPoll(&p, 1, int(SonoNetGetTimeout())) == 1 && !(p.revents & (POLLERR | POLLHUP)) ? 0 : -1;
        // A socket can become ready because the connection attempt ended badly; SO_ERROR holds the
        // outcome of the attempt.
        int error = 0;
        int len = sizeof(error);
        if (rc == 0 && (getsockopt(Native(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &len) != 0 ||
                        error != 0))
            rc = -1;
    }
    if (rc != 0) {
        // Closing through SonoNetClose also removes the socket from the non-blocking set.
        SonoNetClose(s);
        return SONO_RESULT_NET_CONNECT;
    }
    // Back to blocking, since the time-outs set next act on blocking calls.
    MarkNonBlocking(s, false);
    SetTimeouts(s);
    SetNoDelay(s);
    *outSocket = s;
    return SONO_RESULT_OK;
}

SonoResult SonoNetListen(uint16_t port, SonoSocket *outSocket) {
    if (!outSocket)
        return SONO_RESULT_BAD_ARGUMENT;
    EnsureWinsock();
    *outSocket = SONO_SOCKET_NONE;
    const SonoSocket s = NewSocket();
    if (s == SONO_SOCKET_NONE)
        return SONO_RESULT_OUT_OF_MEMORY;
    // With a non-blocking listener SonoNetAccept returns a would-block result when nobody is
    // waiting; SonoNetWaitReadable can do the waiting.
    MarkNonBlocking(s, true);
    // Exclusive use: Winsock's address reuse would let a second listener take the port.
    const BOOL on = TRUE;
    // Takes effect at bind, so it must be set before it.
    setsockopt(Native(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&on), sizeof(on));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(Native(s), reinterpret_cast<sockaddr *>(&at), sizeof(at)) != 0 || listen(Native(s), 3) != 0) {
        SonoNetClose(s);
        return SONO_RESULT_NET_SOCKET;
    }
    *outSocket = s;
    return SONO_RESULT_OK;
}

// After a listen on port 0 this tells which port the system chose. A return of 0 means failure.
uint16_t SonoNetLocalPort(SonoSocket socket) {
    sockaddr_in at{};
    int len = sizeof(at);
    if (socket < 0 || getsockname(Native(socket), reinterpret_cast<sockaddr *>(&at), &len) != 0)
        return 0;
    return ntohs(at.sin_port);
}

SonoResult SonoNetAccept(SonoSocket listener, SonoSocket *outSocket) {
    if (!outSocket)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSocket = SONO_SOCKET_NONE;
    if (listener < 0)
        return SONO_RESULT_NET_SOCKET;
    const SOCKET s = accept(Native(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return WSAGetLastError() == WSAEWOULDBLOCK ? SONO_RESULT_NET_WOULD_BLOCK : SONO_RESULT_NET_SOCKET;
    if (uint64_t(s) > uint64_t(INT32_MAX)) {
        closesocket(s);
        return SONO_RESULT_NET_SOCKET;
    }
    // Marking the accepted socket also enters it in the set, without which Outcome would report
    // its would-blocks as failures.
    MarkNonBlocking(SonoSocket(s), true);
    SetNoDelay(SonoSocket(s));
    *outSocket = SonoSocket(s);
    return SONO_RESULT_OK;
}

SonoResult SonoNetClose(SonoSocket socket) {
    if (socket >= 0) {
        {
            // The entry goes before the handle is closed. After closesocket another thread may get
            // the same value and mark it, and a late erase would remove that new mark.
            std::lock_guard<std::mutex> guard(s_nonBlockingLock);
            s_nonBlocking.erase(socket);
        }
        closesocket(Native(socket));
    }
    return SONO_RESULT_OK;
}

bool SonoNetWaitReadable(SonoSocket socket, uint32_t milliseconds) {
    if (socket < 0)
        return false;
    WSAPOLLFD p{Native(socket), POLLRDNORM, 0};
    // WSAPoll also counts a socket with an error or hang-up as ready, so true can mean that the
    // next receive fails or reports the end. A count of 0xFFFFFFFF becomes -1 and waits without
    // limit.
    return WSAPoll(&p, 1, int(milliseconds)) == 1;
}

int64_t SonoNetIoSend(SonoSocket socket, const void *data, uint32_t length) {
    return Outcome(socket, send(Native(socket), static_cast<const char *>(data), int(length), 0));
}

int64_t SonoNetIoReceive(SonoSocket socket, void *buffer, uint32_t size) {
    return Outcome(socket, recv(Native(socket), static_cast<char *>(buffer), int(size), 0));
}
