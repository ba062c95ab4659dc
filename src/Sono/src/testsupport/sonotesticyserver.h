#pragma once
// An HTTP and station-stream server on loopback for the network file tests:
// each path answers with its status, headers and body, optionally with
// metadata blocks between the body's bytes, and with faults on request
// (a drop mid-body, a metadata length that lies, delivery a few bytes at a
// time, a stall until the server stops). Connections are served one after
// another; every request's text is kept for the tests to read.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sono/src/testsupport/sonotestwav.h"

struct SonoTestRoute {
    std::string path = "/";
    std::string statusLine = "HTTP/1.1 200 OK";
    std::vector<std::string> headers;  // sent as they are, after the status line
    SonoBytes body;
    bool contentLength = true;  // add a Content-Length header
    bool chunked = false;       // send the body in chunks of 1000 bytes
    uint32_t metaInterval = 0;  // add icy-metaint and a block after every interval bytes
    std::vector<std::string> titles;  // block texts, in turn; "" is an empty block
    std::string requireAuthorization;  // the exact header value, or 401
    int64_t dropAfter = -1;     // close after this many body bytes
    bool badMetaLength = false;  // the first block announces more bytes than follow
    uint32_t piece = 0;          // deliver in pieces of this many bytes
    bool stall = false;          // send the headers, then nothing until the server stops
};

class CSonoTestIcyServer {
public:
    CSonoTestIcyServer();
    ~CSonoTestIcyServer();
    void Route(const SonoTestRoute &route);
    uint16_t Port() const { return m_port; }
    std::string Url(const std::string &path) const;
    std::vector<std::string> Requests();
    void Stop();

private:
    void Serve();
    void Answer(int client, const std::string &request);

    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::vector<SonoTestRoute> m_routes;
    std::vector<std::string> m_requests;
};
