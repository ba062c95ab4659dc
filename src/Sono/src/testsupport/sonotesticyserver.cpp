/*
 * Serves canned HTTP answers from one background thread, which accepts a client, reads its request
 * up to the blank line, records it, answers and closes. Tests add routes and read requests from
 * their own thread, so m_lock guards both lists and the stop flag. Answer first settles the path
 * and authorization, then sends the head, then builds the whole body with its framing in memory
 * before sending it in pieces. Faults come from cutting that byte sequence short or from waiting
 * on m_stopped.
 */
#include "Sono/src/testsupport/sonotesticyserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Loops because send may take only part of the data. MSG_NOSIGNAL makes a client that has hung up
// show as a failed send instead of a SIGPIPE that would end the test process.
bool SendAll(int s, const void *data, size_t n) {
    const auto *p = static_cast<const uint8_t *>(data);
    while (n) {
        const ssize_t k = send(s, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// Builds a metadata block: one byte counting 16-byte units, then the text padded with zeros. A
// 20-byte text gives count 2 and 33 bytes in all; an empty text gives a single zero byte. With lie
// set the count is 255, announcing 4080 bytes whatever follows. The text must fit in 4080 bytes,
// as the count is one byte.
SonoBytes Block(const std::string &text, bool lie) {
    SonoBytes b;
    const size_t units = (text.size() + 15) / 16;
    b.push_back(uint8_t(lie ? 255 : units));
    b.insert(b.end(), text.begin(), text.end());
    b.resize(1 + units * 16, 0);
    return b;
}

}  // namespace

CSonoTestIcyServer::CSonoTestIcyServer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero, so the system picks a free one and getsockname reads it back. If
    // bind or listen fails, m_port stays 0.
    if (bind(m_listener, reinterpret_cast<sockaddr *>(&at), sizeof(at)) == 0 && listen(m_listener, 8) == 0) {
        socklen_t len = sizeof(at);
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&at), &len);
        m_port = ntohs(at.sin_port);
    }
    m_thread = std::thread([this] { Serve(); });
}

CSonoTestIcyServer::~CSonoTestIcyServer() {
    Stop();
}

void CSonoTestIcyServer::Route(const SonoTestRoute &route) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes.push_back(route);
}

std::string CSonoTestIcyServer::Url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> CSonoTestIcyServer::Requests() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

// The flag is set under the lock so that a stalled Answer cannot miss the wake-up. The join comes
// before the close, because Serve still polls the listener until it returns. A second call finds
// no joinable thread and a listener of -1, so it has nothing left to do.
void CSonoTestIcyServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_stopped.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        close(m_listener);
    m_listener = -1;
}

void CSonoTestIcyServer::Serve() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop)
                return;
        }
        pollfd p{m_listener, POLLIN, 0};
        // The 20 ms timeout bounds how long an idle server takes to notice m_stop.
        if (poll(&p, 1, 20) != 1)
            continue;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Without this, small pieces could be held back and merged, which would defeat a route's
        // piece size.
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        // Each recv gives up after two seconds, so a silent client cannot hold the only serving
        // thread for good.
        timeval tv{2, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        std::string request;
        char c = 0;
        // Reads byte by byte to stop exactly at the blank line. A timeout, a close or the
        // 16384-byte cap also ends the loop, and the partial request is still recorded and
        // answered.
        while (request.size() < 16384 && recv(client, &c, 1, 0) == 1) {
            request += c;
            if (request.size() >= 4 && request.compare(request.size() - 4, 4, "\r\n\r\n") == 0)
                break;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
        }
        Answer(client, request);
        close(client);
    }
}

void CSonoTestIcyServer::Answer(int client, const std::string &request) {
    const size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    SonoTestRoute route;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const SonoTestRoute &r : m_routes)
            if (r.path == path) {
                // The route is copied so that the lock is not held while sending. The search goes
                // on after a match, so the last route added for a path wins.
                route = r;
                found = true;
            }
    }
    if (!found) {
        const std::string missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        SendAll(client, missing.data(), missing.size());
        return;
    }
    // The line breaks on both sides make the whole header line match, so a longer value with the
    // same beginning is refused. The header name is compared with its case.
    if (!route.requireAuthorization.empty() &&
        request.find("\r\nAuthorization: " + route.requireAuthorization + "\r\n") == std::string::npos) {
        const std::string refused = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
        SendAll(client, refused.data(), refused.size());
        return;
    }
    std::string head = route.statusLine + "\r\n";
    for (const std::string &h : route.headers)
        head += h + "\r\n";
    if (route.metaInterval)
        head += "icy-metaint:" + std::to_string(route.metaInterval) + "\r\n";
    // Chunked framing replaces Content-Length. The length is added only for a 200 status, so a
    // route with another status puts its own in headers. It gives the full body size even when
    // dropAfter cuts the body short.
    if (route.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (route.contentLength && route.statusLine.find(" 200") != std::string::npos)
        head += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
    head += "\r\n";
    if (!SendAll(client, head.data(), head.size()))
        return;
    if (route.stall) {
        std::unique_lock<std::mutex> guard(m_lock);
        // The wait releases m_lock, which Stop needs to set the flag. Until then no other
        // connection is served.
        m_stopped.wait(guard, [this] { return m_stop; });
        return;
    }
    // The bytes on the wire: body with metadata blocks (or chunk framing).
    SonoBytes wire;
    size_t sentBody = 0, block = 0;
    const size_t limit = route.dropAfter >= 0 ? size_t(route.dropAfter) : route.body.size();
    while (sentBody < route.body.size() && sentBody < limit) {
        // Each turn takes the smallest of the bytes left, the distance to the next metadata block,
        // the chunk size and the drop limit. A 1000-byte body with an interval of 400 goes out as
        // 400, 400 and 200.
        size_t n = route.body.size() - sentBody;
        if (route.metaInterval)
            n = std::min<size_t>(n, route.metaInterval - sentBody % route.metaInterval);
        if (route.chunked)
            n = std::min<size_t>(n, 1000);
        n = std::min(n, limit - sentBody);
        if (route.chunked) {
            char size[16];
            std::snprintf(size, sizeof(size), "%zx\r\n", n);
            wire.insert(wire.end(), size, size + std::strlen(size));
        }
        wire.insert(wire.end(), route.body.begin() + long(sentBody), route.body.begin() + long(sentBody + n));
        if (route.chunked)
            wire.insert(wire.end(), {'\r', '\n'});
        sentBody += n;
        // A block follows a full interval only when more body is due, so none comes after the last
        // byte or at the drop point.
        if (route.metaInterval && sentBody % route.metaInterval == 0 && sentBody < limit) {
            const std::string text = route.titles.empty() ? "" : route.titles[block % route.titles.size()];
            const SonoBytes b = Block(text, route.badMetaLength && block == 0);
            wire.insert(wire.end(), b.begin(), b.end());
            ++block;
            if (route.badMetaLength)
                break;  // the lie is followed by nothing: the connection closes
        }
    }
    // The closing zero chunk is left out after a drop, so the client can tell the transfer is
    // incomplete.
    if (route.chunked && sentBody == route.body.size())
        wire.insert(wire.end(), {'0', '\r', '\n', '\r', '\n'});
    // An empty wire makes the step zero, but then the loop below does not run at all.
    const size_t piece = route.piece ? route.piece : wire.size();
    for (size_t at = 0; at < wire.size(); at += piece)
        if (!SendAll(client, wire.data() + at, std::min(piece, wire.size() - at)))
            return;
}
