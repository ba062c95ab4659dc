/*
 * Plays a mail server on the loopback address for a single client connection, with replies and
 * failures chosen by the script. The constructor opens the port and starts a thread in Serve,
 * which records what arrives and answers through Reply. Received and Data join that thread before
 * they read its strings, so no lock is needed, but they block until the conversation has ended.
 */
#include "base/os/exe/errdump/testsupport/edsmtpfake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

CSmtpFake::CSmtpFake(const SmtpFakeScript &script) : m_script(script) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left zero, so the system picks a free one, and getsockname reads it back. The
    // thread starts last, when socket and port are ready.
    bind(m_listen, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
    listen(m_listen, 4);
    socklen_t len = sizeof(sa);
    getsockname(m_listen, reinterpret_cast<sockaddr *>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

CSmtpFake::~CSmtpFake() {
    // Wakes a thread still waiting for a client, so the join need not sit out the five seconds.
    // The descriptor is closed only after the join, as Serve uses it until then.
    shutdown(m_listen, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    close(m_listen);
}

std::string CSmtpFake::Received() {
    if (m_thread.joinable())
        m_thread.join();
    return m_received;
}

std::string CSmtpFake::Data() {
    Received();
    return m_data;
}

bool CSmtpFake::Reply(int fd, const char *text) {
    size_t len = strlen(text);
    if (!m_script.dribble)
        return send(fd, text, len, MSG_NOSIGNAL) == ssize_t(len);
    // One byte per send makes the client assemble replies from partial reads: "250 ok" with its
    // line end takes eight sends. MSG_NOSIGNAL turns a closed peer into an error instead of
    // SIGPIPE.
    for (size_t i = 0; i < len; ++i) {
        if (send(fd, text + i, 1, MSG_NOSIGNAL) != 1)
            return false;
        usleep(200);
    }
    return true;
}

void CSmtpFake::Serve() {
    pollfd p{m_listen, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0)
        return;
    int fd = accept(m_listen, nullptr, nullptr);
    if (fd < 0)
        return;
    int one = 1;
    // Without this the system could merge dribbled bytes into larger segments.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    std::string pending;
    bool inData = false;
    bool greeted = false;
    char buf[4096];
    for (;;) {
        // When a lead byte is expected, the greeting waits until it has arrived, so the first recv
        // comes before any reply.
        if (!greeted && (!m_script.expectLeadByte || m_leadByte)) {
            Reply(fd, m_script.multiLine ? "220-fake.example first line\r\n220-250 trap\r\n220 ready\r\n"
                                         : "220 fake.example ready\r\n");
            greeted = true;
        }
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            break;
        m_received.append(buf, size_t(n));
        size_t from = 0;
        if (m_script.expectLeadByte && !m_leadByte) {
            m_leadByte = buf[0] == '\x08';
            // The lead byte stays in m_received but is kept out of the command text.
            from = 1;
            if (!m_leadByte)
                break;
        }
        // One recv may hold part of a command or several, so the rest waits in pending.
        pending.append(buf + from, size_t(n) - from);
        bool closeNow = false;
        for (;;) {
            if (inData) {
                size_t end = pending.find("\r\n.\r\n");
                if (end == std::string::npos)
                    break;
                // Keeps the line end before the closing dot and erases the dot line. With
                // "hi\r\n.\r\nquit\r\n", end is 2: m_data becomes "hi\r\n", seven bytes go and
                // "quit\r\n" remains.
                m_data = pending.substr(0, end + 2);
                pending.erase(0, end + 5);
                inData = false;
                if (m_script.closeAfterData) {
                    closeNow = true;
                    break;
                }
                if (m_script.rejectData) {
                    Reply(fd, "554 rejected\r\n");
                    closeNow = true;
                    break;
                }
                Reply(fd, m_script.multiLine ? "250-queued\r\n250 ok\r\n" : "250 queued\r\n");
                continue;
            }
            size_t nl = pending.find("\r\n");
            if (nl == std::string::npos)
                break;
            std::string cmd = pending.substr(0, nl);
            pending.erase(0, nl + 2);
            // A prefix test, and case-sensitive: "HELO" would get the 500 reply.
            if (cmd.rfind("helo", 0) == 0) {
                Reply(fd, m_script.multiLine ? "250-fake.example\r\n250-SIZE 100\r\n250 hello\r\n"
                                             : "250 hello\r\n");
            } else if (cmd.rfind("mail from:", 0) == 0 || cmd.rfind("rcpt to:", 0) == 0) {
                Reply(fd, "250 ok\r\n");
            } else if (cmd == "data") {
                if (m_script.closeBefore354) {
                    closeNow = true;
                    break;
                }
                Reply(fd, "354 go ahead\r\n");
                inData = true;
            } else if (cmd == "quit") {
                Reply(fd, "221 bye\r\n");
                closeNow = true;
                break;
            } else {
                Reply(fd, "500 what\r\n");
            }
        }
        // The breaks above leave only the inner loop; this flag ends the connection.
        if (closeNow)
            break;
    }
    close(fd);
}
