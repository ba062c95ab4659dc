#include "net/diaglib/diaglib.h"

#include "base/os/exe/exelookup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace {

// "peer" is loopback; every other name fails to resolve.
int PeerResolver(const char *host, uint32_t *ips, unsigned max, unsigned *count) {
    // The dotted loopback address is accepted as well as the name. The result is stored in network
    // byte order.
    if (strcmp(host, "peer") != 0 && strcmp(host, "127.0.0.1") != 0)
        return -1;
    if (max < 1)
        return -1;
    ips[0] = htonl(INADDR_LOOPBACK);
    *count = 1;
    return 0;
}

// One HTTP exchange on loopback.
class HttpPeer {
public:
    explicit HttpPeer(std::string reply) : m_reply(std::move(reply)) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
        listen(m_fd, 2);
        socklen_t len = sizeof(sa);
        // The port was left 0 for bind, so the system picked a free one; it is read back here,
        // before the thread starts, for Port() to hand out.
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        m_thread = std::thread([this] {
            // Waits at most 10 s for a client, so a test that never connects can still join the
            // thread.
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0)
                return;
            int c = accept(m_fd, nullptr, nullptr);
            char buf[1024];
            // The request may arrive in pieces; the reply waits for the blank line that ends the
            // header, or for the connection to end.
            while (m_request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof(buf), 0);
                if (n <= 0)
                    break;
                m_request.append(buf, size_t(n));
            }
            send(c, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            // The close matters to the client: HttpNotify looks for the body when the disconnect
            // arrives.
            close(c);
        });
    }
    ~HttpPeer() {
        // Comes before the join, to wake a thread that is still waiting in poll.
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }
    uint16_t Port() const { return m_port; }
    std::string m_request;

private:
    std::string m_reply;
    int m_fd;
    uint16_t m_port;
    std::thread m_thread;
};

class DiagTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ksdiagXXXXXX";
        dir = mkdtemp(tmpl);
        tool = dir + "/tool.sh";
        FILE *f = fopen(tool.c_str(), "w");
        // The script writes to both output streams and ends without a newline, to show that these
        // cases reach the log. "fail" gives exit code 1. "sleep" uses exec, so the sleep takes
        // over the shell's process and ending that process ends the sleep too.
        fputs("#!/bin/sh\necho \"out $*\"\necho \"err line\" >&2\nprintf 'no newline'\n"
              "[ \"$1\" = fail ] && exit 1\n[ \"$1\" = sleep ] && exec sleep 30\nexit 0\n", f);
        fclose(f);
        chmod(tool.c_str(), 0755);
        ExeAddrSetResolver(PeerResolver);
        DiagResetConfig();
    }
    void TearDown() override {
        ExeAddrSetResolver(nullptr);
        DiagResetConfig();
        std::filesystem::remove_all(dir);
    }
    std::string ReadLog() {
        std::string out;
        FILE *f = fopen((dir + "/NetworkDiag.log").c_str(), "rb");
        if (!f)
            return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            out.append(buf, n);
        fclose(f);
        return out;
    }
    std::u16string LogPath() {
        std::string p = dir + "/NetworkDiag.log";
        return std::u16string(p.begin(), p.end());
    }
    std::string dir, tool;
};

TEST_F(DiagTest, FullRunWritesTheLog) {
    // The tags are in mixed case on purpose: the search must ignore case, yet the text between
    // them must come out as sent.
    HttpPeer web("HTTP/1.1 200 OK\r\n\r\n<html><BODY>203.0.113.9</Body></html>");
    std::string webTarget = "peer:" + std::to_string(web.Port());
    const char *none[] = {nullptr};
    const char *empty[] = {"", nullptr};
    const char *webTargets[] = {webTarget.c_str(), nullptr};
    const char *hosts[] = {"peer", "unknown.invalid", nullptr};
    const char *trace[] = {"peer", nullptr};
    DiagSetCommand(0, tool.c_str());
    DiagSetTargets(0, empty);
    DiagSetCommand(1, "no-such-diagnostic-tool");
    DiagSetTargets(2, webTargets);
    DiagSetTargets(3, hosts);
    DiagSetCommand(4, tool.c_str());
    DiagSetTargets(4, trace);
    DiagSetCommand(5, (tool + " fail").c_str());
    (void)none;

    HDiagRun run = DiagRunStart(LogPath().c_str());
    EXPECT_EQ(DiagRunWait(run, true), 1);
    EXPECT_EQ(DiagRunGetState(run), unsigned(DIAG_STATE_DONE));
    EXPECT_STREQ(DiagRunGetStatus(run, 5), "Complete");
    DiagRunDestroy(run);

    std::string log = ReadLog();
    EXPECT_EQ(log.find('\0'), std::string::npos);
    // A line feed with another character than CR before it would mean that WriteLog missed a line
    // end.
    EXPECT_FALSE(std::regex_search(log, std::regex("[^\r]\n")));
    EXPECT_EQ(log.rfind("Morvayne diagnostic utility [", 0), 0u);
    std::string sep(78, '=');
    EXPECT_NE(log.find("\r\n" + sep + "\r\n= Gathering adapter settings\r\n" + sep + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("*--> " + tool + "  <--*\r\n"), std::string::npos);
    EXPECT_NE(log.find("out \r\n"), std::string::npos);
    EXPECT_NE(log.find("err line\r\n"), std::string::npos);
    EXPECT_NE(log.find("no newline"), std::string::npos);
    // Row 1 names a tool that doesn't exist; 2 is ENOENT on Linux.
    EXPECT_NE(log.find("Exec() failed 2\r\n"), std::string::npos);
    EXPECT_NE(log.find("203.0.113.9\r\n\r\n"), std::string::npos);
    EXPECT_NE(web.m_request.find("GET /index.html HTTP/1.1\r\nHost: peer\r\n\r\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, std::regex("peer\r\n      127.0.0.1:6112 - connect (succeeded|failed)\r\n"
                                                  "        127.0.0.1:80 - connect (succeeded|failed)\r\n")))
        << log;
    EXPECT_NE(log.find("unknown.invalid - address lookup failed\r\n"), std::string::npos);
    // The trace command receives the resolved address without a port, not the name "peer".
    EXPECT_NE(log.find("out 127.0.0.1\r\n"), std::string::npos);
    EXPECT_NE(log.find("'" + tool + " fail ' exit code 1"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, std::regex("Completed in [0-9]+\\.[0-9]{2} seconds\r\n")));
    EXPECT_NE(log.find("= Result\r\n" + sep + "\r\nTest complete\r\n<EOF>\r\n"), std::string::npos);
}

TEST_F(DiagTest, BadHttpReplyAndCancelledTrace) {
    HttpPeer web("HTTP/1.1 200 OK\r\n\r\nno body here");
    std::string webTarget = "peer:" + std::to_string(web.Port());
    const char *none[] = {nullptr};
    const char *webTargets[] = {webTarget.c_str(), nullptr};
    const char *trace[] = {"peer", nullptr};
    // Rows without targets pass at once, so the run soon reaches the trace in row 4, which sleeps
    // until it is cancelled.
    DiagSetTargets(0, none);
    DiagSetTargets(1, none);
    DiagSetTargets(2, webTargets);
    DiagSetTargets(3, none);
    DiagSetCommand(4, (tool + " sleep").c_str());
    DiagSetTargets(4, trace);

    auto start = std::chrono::steady_clock::now();
    HDiagRun run = DiagRunStart(LogPath().c_str());
    // The trace's command is under way before the button is pressed.
    for (int i = 0; i < 1000 && DiagCommandsRunning() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(DiagCommandsRunning(), 1u);
    EXPECT_STREQ(DiagRunGetStatus(run, 4), "Testing...");
    DiagRunButton(run);
    EXPECT_EQ(DiagRunGetState(run), unsigned(DIAG_STATE_CANCELING));
    DiagRunButton(run);  // nothing while cancelling
    // Although viewResults is true, a cancelled run must give 0.
    EXPECT_EQ(DiagRunWait(run, true), 0);
    DiagRunDestroy(run);
    // The script would sleep for 30 s, so ending within 10 s shows that the cancel ended the
    // command and didn't wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    std::string log = ReadLog();
    EXPECT_NE(log.find("Invalid http response\r\n"), std::string::npos);
    EXPECT_NE(log.find("Test canceled\r\n<EOF>\r\n"), std::string::npos);
    // Row 5 comes after the cancelled row, so not even its heading may be in the log.
    EXPECT_EQ(log.find("Running DirectX diagnostic"), std::string::npos);
}

// The caller reads the row texts while the worker moves the rows on.
TEST_F(DiagTest, StatusTextsReadWhileTheWorkerWritesThem) {
    const char *none[] = {nullptr};
    for (unsigned row = 0; row < DIAG_TEST_COUNT; ++row)
        DiagSetTargets(row, none);
    HDiagRun run = DiagRunStart(LogPath().c_str());
    int result = 0;
    while (!DiagRunPollEnd(run, &result)) {
        for (unsigned row = 0; row < DIAG_TEST_COUNT; ++row) {
            std::string text = DiagRunGetStatus(run, row);
            EXPECT_TRUE(text.empty() || text == "Testing..." || text == "Complete") << text;
        }
        // Needed to leave the loop: a completed run stays in the done state, and DiagRunPollEnd
        // returns false until the button is pressed.
        if (DiagRunGetState(run) == DIAG_STATE_DONE)
            DiagRunButton(run);
    }
    EXPECT_EQ(result, 1);
    for (unsigned row = 0; row < DIAG_TEST_COUNT; ++row)
        EXPECT_STREQ(DiagRunGetStatus(run, row), "Complete");
    DiagRunDestroy(run);
}

}  // namespace

namespace {

TEST_F(DiagTest, WithoutADisplayTheRunEndsOnItsOwn) {
    const char *none[] = {nullptr};
    for (unsigned row = 0; row < DIAG_TEST_COUNT; ++row)
        DiagSetTargets(row, none);
    // When no window can be created, DiagRun waits for the worker and returns 0, with no press on
    // the button.
    EXPECT_EQ(DiagRun(LogPath().c_str()), 0);
    EXPECT_NE(ReadLog().find("Test complete\r\n<EOF>\r\n"), std::string::npos);
}

}  // namespace
