/*
 * Makes the single socket calls of the TCP layer on POSIX: connecting with a time-out, listening,
 * accepting, and one send or receive at a time. Connected sockets end up blocking with send and
 * receive time-outs, while listeners and the sockets they accept stay non-blocking. Outcome turns
 * errno into the small set of codes that the whole-buffer loops act on, and it uses the socket's
 * mode to tell a time-out from a lack of room or data. A socket passes to the caller only on
 * success; on a failed connect or listen it is closed here.
 */
#include "Sono/win32/src/sono_os_net.h"
#include "Sono/win32/src/sono_os_netio.h"
#include "Sono/win32/src/sono_os_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace {

std::mutex s_startLock;
bool s_started;

// If the flags can't be read the socket counts as not blocking.
bool IsBlocking(SonoSocket socket) {
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && !(flags & O_NONBLOCK);
}

// One call's bytes, or why it moved none (a blocking socket's EAGAIN is its
// time-out).
int64_t Outcome(SonoSocket socket, ssize_t n) {
    if (n >= 0)
        return n;
    // A signal broke into the call before any byte moved, so the loops simply call again.
    if (errno == EINTR)
        return SONO_NET_IO_RETRY;
    // Both kinds of socket report EAGAIN. On a non-blocking one it means try later; on a blocking
    // one the SO_RCVTIMEO or SO_SNDTIMEO limit ran out, which falls through to failure.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && !IsBlocking(socket))
        return SONO_NET_IO_WOULD_BLOCK;
    return SONO_NET_IO_FAILED;
}

// Requests, headers and profiler packets are small and wanted at once.
void SetNoDelay(SonoSocket socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

void SetTimeouts(SonoSocket socket) {
    // Splits milliseconds into whole seconds and microseconds: 1500 becomes 1 s and 500000 us.
    const uint32_t ms = SonoNetGetTimeout();
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

}  // namespace

SonoResult SonoNetStartup() {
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
    *outSocket = SONO_SOCKET_NONE;
    uint32_t resolved = 0;
    const SonoResult r = SonoNetAddressOf(host, &resolved);
    if (r != SONO_RESULT_OK)
        return r;
    in_addr address{};
    address.s_addr = resolved;
    // Non-blocking at first, so that connect returns at once and poll can limit the wait.
    const SonoSocket s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return SONO_RESULT_OUT_OF_MEMORY;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = address;
    int rc = connect(s, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    if (rc != 0 && errno == EINPROGRESS) {
        // poll also reports a socket as ready when the connection was refused, so SO_ERROR has to
        // be read to learn how the attempt ended.
        pollfd p{s, POLLOUT, 0};
        rc = poll(&p, 1, int(SonoNetGetTimeout())) == 1 ? 0 : -1;
        int error = 0;
        socklen_t len = sizeof(error);
        if (rc == 0 && (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0))
            rc = -1;
    }
    if (rc != 0) {
        close(s);
        return SONO_RESULT_NET_CONNECT;
    }
    // The time-outs set next act only on a blocking socket, so the flag is cleared after the
    // connection stands.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) & ~O_NONBLOCK);
    SetTimeouts(s);
    SetNoDelay(s);
    *outSocket = s;
    return SONO_RESULT_OK;
}

SonoResult SonoNetListen(uint16_t port, SonoSocket *outSocket) {
    if (!outSocket)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSocket = SONO_SOCKET_NONE;
    const SonoSocket s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return SONO_RESULT_OUT_OF_MEMORY;
    const int on = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    // Up to about three connections may queue until SonoNetAccept takes them.
    if (bind(s, reinterpret_cast<sockaddr *>(&at), sizeof(at)) != 0 || listen(s, 3) != 0) {
        close(s);
        return SONO_RESULT_NET_SOCKET;
    }
    *outSocket = s;
    return SONO_RESULT_OK;
}

// Tells which port the system chose after listening on port 0. It answers 0 for a bad socket.
uint16_t SonoNetLocalPort(SonoSocket socket) {
    sockaddr_in at{};
    socklen_t len = sizeof(at);
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr *>(&at), &len) != 0)
        return 0;
    return ntohs(at.sin_port);
}

SonoResult SonoNetAccept(SonoSocket listener, SonoSocket *outSocket) {
    if (!outSocket)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSocket = SONO_SOCKET_NONE;
    if (listener < 0)
        return SONO_RESULT_NET_SOCKET;
    // On Linux an accepted socket does not take over its listener's flags, so they are asked for
    // here.
    const SonoSocket s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? SONO_RESULT_NET_WOULD_BLOCK : SONO_RESULT_NET_SOCKET;
    SetNoDelay(s);
    *outSocket = s;
    return SONO_RESULT_OK;
}

SonoResult SonoNetClose(SonoSocket socket) {
    // SONO_SOCKET_NONE is accepted and ignored, so callers may close a socket they never opened.
    if (socket >= 0)
        close(socket);
    return SONO_RESULT_OK;
}

bool SonoNetWaitReadable(SonoSocket socket, uint32_t milliseconds) {
    if (socket < 0)
        return false;
    pollfd p{socket, POLLIN, 0};
    return poll(&p, 1, int(milliseconds)) == 1;
}

int64_t SonoNetIoSend(SonoSocket socket, const void *data, uint32_t length) {
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which ends the
    // process by default.
    return Outcome(socket, send(socket, data, length, MSG_NOSIGNAL));
}

int64_t SonoNetIoReceive(SonoSocket socket, void *buffer, uint32_t size) {
    return Outcome(socket, recv(socket, buffer, size, 0));
}
