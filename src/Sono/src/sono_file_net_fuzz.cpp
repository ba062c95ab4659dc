// Fuzz target over what a station or web server sends: the input is the
// whole response (status line, headers, body with metadata blocks or
// chunks), served on loopback to a network file that opens, reads and
// seeks it and reports its tags. Redirects are answered by the address
// parser alone: the file never connects anywhere but the loopback server.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Sono/src/sono_file_net.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_metadata.h"
#include "Sono/src/sono_nettext.h"
#include "Sono/src/testsupport/sonotesticyserver.h"
#include "fuzz/fuzzseed.h"

namespace {

volatile uint32_t s_sink;

void Timeouts(int fd) {
    const timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

int Connect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0)
        abort();
    Timeouts(fd);
    return fd;
}

// Reads a request up to its blank line.
void ReadRequest(int fd) {
    std::string text;
    char c;
    while (text.size() < 65536 && recv(fd, &c, 1, 0) == 1) {
        text.push_back(c);
        if (text.size() >= 4 && !text.compare(text.size() - 4, 4, "\r\n\r\n"))
            return;
    }
}

// Answers every connection with the current reply, then waits for the
// client to close.
class Server {
public:
    Server() {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(a);
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
            listen(m_listener, 8) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            abort();
        port = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();  // lives as long as the process
    }
    void SetReply(const uint8_t *data, size_t size) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_reply.assign(data, data + size);
    }
    uint16_t port = 0;

private:
    void Serve() {
        for (;;) {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Timeouts(fd);
            ReadRequest(fd);
            std::vector<uint8_t> reply;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                reply = m_reply;
            }
            for (size_t at = 0; at < reply.size();) {
                const ssize_t n = send(fd, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += size_t(n);
            }
            shutdown(fd, SHUT_WR);
            char sink[512];
            while (recv(fd, sink, sizeof(sink), 0) > 0) {
            }
            close(fd);
        }
    }
    int m_listener = -1;
    std::mutex m_lock;
    std::vector<uint8_t> m_reply;
};

Server &TheServer() {
    static Server *s_server = new Server;
    return *s_server;
}

bool IsRedirect(const uint8_t *data, size_t size) {
    const size_t end = std::find(data, data + size, uint8_t('\n')) - data;
    std::string line(reinterpret_cast<const char *>(data), end < 512 ? end : 512);
    line.push_back(0);
    int32_t protocol = -1, status = 0;
    if (NetParseStatusLine(line.data(), int32_t(std::strlen(line.data())) + 1, &protocol, &status) != SONO_RESULT_OK)
        return false;
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307;
}

}  // namespace

// What the project's own test server sends for a few routes, captured as a
// client receives it.
void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    CSonoTestIcyServer server;
    std::vector<SonoTestRoute> routes(4);
    routes[0].path = "/station";
    routes[0].statusLine = "ICY 200 OK";
    routes[0].contentLength = false;
    routes[0].headers = {"icy-name: Kestrune Radio", "icy-br:128", "icy-genre:talk"};
    routes[0].body.assign(300, 0x5A);
    routes[0].metaInterval = 100;
    routes[0].titles = {"StreamTitle='Band - Song';StreamUrl='http://band.example';", "", "StreamTitle='Solo';"};
    routes[1].path = "/chunked.ogg";
    routes[1].chunked = true;
    routes[1].body.assign(2500, 0x33);
    routes[1].headers = {"ice-name: Other Radio", "ice-audio-info: bitrate=64"};
    routes[2].path = "/plain.mp3";
    routes[2].body.assign(64, 0x11);
    routes[3].path = "/moved";
    routes[3].statusLine = "HTTP/1.1 302 Found";
    routes[3].headers = {"Location: 127.0.0.1:1/plain.mp3"};
    for (const SonoTestRoute &route : routes) {
        server.Route(route);
        const int fd = Connect(server.Port());
        const std::string request = "GET " + route.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nIcy-MetaData:1\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            abort();
        FuzzInput reply;
        uint8_t buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0)
            reply.insert(reply.end(), buffer, buffer + n);
        close(fd);
        seeds->push_back(reply);
    }
    server.Stop();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    // Every line as a redirect target: the address parser alone.
    for (size_t at = 0; at < size;) {
        size_t end = at;
        while (end < size && data[end] != '\n')
            ++end;
        const std::string line = "http://" + std::string(reinterpret_cast<const char *>(data + at), end - at);
        SonoNetAddress address;
        char authorisation[64];
        SonoNetParseAddress(line.c_str(), &address, authorisation, sizeof(authorisation));
        SonoNetParseAddress(line.c_str() + 7, &address, nullptr, 0);
        at = end + 1;
    }
    if (IsRedirect(data, size))
        return 0;
    Server &server = TheServer();
    server.SetReply(data, size);
    SonoNetSetTimeout(2000);
    static const char *const s_paths[] = {"/s", "/s.mp3", "/s.ogg"};
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + s_paths[size % 3];
    auto *file = new (SONO_CALLOC(sizeof(SonoNetFile))) SonoNetFile();
    if (file->Open(url.c_str(), 0, false, nullptr) == SONO_RESULT_OK) {
        uint8_t buffer[1500];
        for (int i = 0; i < 200; ++i) {
            uint32_t got = 0;
            if (i == 2)
                file->Seek(int32_t(size % 700), 1);
            if (file->Read(buffer, 1, sizeof(buffer) - i, &got) != SONO_RESULT_OK)
                break;
        }
        SonoTagList *tags = nullptr;
        file->GetTags(&tags);
        SonoTagRecord record;
        for (int32_t i = 0; tags && SonoTagListGet(tags, nullptr, i, &record) == SONO_RESULT_OK; ++i) {
            const auto *text = static_cast<const uint8_t *>(record.data);
                for (uint32_t b = 0; b < record.dataLength; ++b)
                s_sink = s_sink + text[b];
        }
    }
    file->Close();
    file->~SonoNetFile();
    SONO_FREE(file);
    return 0;
}
