// A scripted SMTP server on loopback for the crash-mail tests: it serves one
// connection on its own thread and records everything the client sent.
#pragma once
#include <cstdint>
#include <string>
#include <thread>

struct SmtpFakeScript {
    bool expectLeadByte = true;    // the client's 0x08 before anything else
    bool multiLine = false;        // greeting and replies with continuation lines
    bool dribble = false;          // replies sent one byte at a time
    bool closeBefore354 = false;   // hang up on DATA
    bool closeAfterData = false;   // hang up after the message, without a reply
    bool rejectData = false;       // answer the message with 554 and hang up
};

class CSmtpFake {
public:
    explicit CSmtpFake(const SmtpFakeScript &script);
    ~CSmtpFake();
    uint16_t Port() const { return m_port; }
    // Waits for the session to end, then returns the client's bytes.
    std::string Received();
    // The message as it arrived between DATA and the final dot line.
    std::string Data();
    bool LeadByteSeen() const { return m_leadByte; }

private:
    void Serve();
    bool Reply(int fd, const char *text);
    SmtpFakeScript m_script;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::string m_received;
    std::string m_data;
    bool m_leadByte = false;
};
