/*
 * Drives the mail client against a scripted SMTP server on the loopback address and checks both
 * the commands and the message that arrive. Most cases go through Send, which runs the whole mail
 * in place and collects the results; the last two start a threaded send to check where the job
 * lies, how a failed lookup ends and how a close stops a wait. SetUp gives each test a fresh
 * report buffer, and TearDown puts the file-wide addresses back.
 */
#include "base/os/exe/errdump/edmail.h"

#include "base/os/exe/errdump/testsupport/edsmtpfake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct MailRun {
    // A value the client does not return, so a code that was left unwritten fails the comparison
    // with 0 as well as with 1.
    unsigned code = 99;
    std::string received;
    std::string data;
};

class ErrMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The blank after the second ';' checks that blanks are skipped in the commands, while the
        // To line keeps the list as given.
        ErrSetMailRecipients("a@x.example;b@x.example; c@x.example");
        ErrSetMailSender(u"player@home.example");
        buffer.assign(65536, 0);
        strcpy(buffer.data(), report.c_str());
    }
    void TearDown() override {
        ErrSetMailRecipients("crashreports@morvayne.net");
        ErrSetMailSender(u"noreply@morvayne.net");
    }
    // The send is synchronous, so its exit code is ready on return. The server object comes first
    // because the relay string needs its port.
    MailRun Send(const SmtpFakeScript &script, const char *notes = "", bool includeReply = true) {
        CSmtpFake server(script);
        std::string relay = "127.0.0.1:" + std::to_string(server.Port());
        HErrMail mail = ErrMailStart("Ks", relay.c_str(), "Assertion", "src\\base\\rtl\\rtlarray.cpp", 42,
                                     notes, unsigned(buffer.size()), buffer.data(), true, includeReply);
        MailRun run;
        EXPECT_TRUE(ErrMailGetExitCode(mail, &run.code));
        ErrMailClose(mail);
        run.received = server.Received();
        run.data = server.Data();
        EXPECT_TRUE(server.LeadByteSeen());
        return run;
    }
    std::string report = "Crash report\r\n.hidden line\r\n..two\r\nend";
    std::vector<char> buffer;
};

// Periods are doubled only at the start of a line: ".hidden" arrives as "..hidden", "..two" as
// "...two", and the ".dot" inside the notes as "..dot".
TEST_F(ErrMailTest, FullConversationWithDotStuffedBody) {
    MailRun run = Send({}, "it froze\r\n.dot");
    EXPECT_EQ(run.code, 0u);
    const std::string &r = run.received;
    EXPECT_EQ(r.find("\x08helo morvayne.net\r\nmail from:<noreply@morvayne.net>\r\n"
                     "rcpt to:<a@x.example>\r\nrcpt to:<b@x.example>\r\nrcpt to:<c@x.example>\r\n"
                     "data\r\n"),
              0u);
    EXPECT_NE(r.find("quit\r\n"), std::string::npos);
    EXPECT_EQ(run.data,
              "From: noreply@morvayne.net <noreply@morvayne.net>\r\n"
              "To: a@x.example;b@x.example; c@x.example\r\n"
              "Subject: Error:Assertion Ks (rtlarray.cpp:42) (notes)\r\n"
              "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n"
              "Crash report\r\n..hidden line\r\n...two\r\nend"
              "\r\n*--> Email from <--*\r\nplayer@home.example\r\n\r\n"
              "User notes:\r\nit froze\r\n..dot\r\n\r\n");
}

TEST_F(ErrMailTest, PrivateAddressAndNoNotes) {
    MailRun run = Send({}, "", false);
    EXPECT_EQ(run.code, 0u);
    // The line end right after the bracket proves that the "(notes)" suffix is missing.
    EXPECT_NE(run.data.find("Subject: Error:Assertion Ks (rtlarray.cpp:42)\r\n"), std::string::npos);
    EXPECT_NE(run.data.find("<--*\r\nnoreply@morvayne.net\r\n\r\n"), std::string::npos);
    EXPECT_EQ(run.data.find("User notes"), std::string::npos);
}

TEST_F(ErrMailTest, ContinuationLinesAndSplitRepliesAreWaitedOut) {
    SmtpFakeScript script;
    script.multiLine = true;
    script.dribble = true;
    MailRun run = Send(script);
    EXPECT_EQ(run.code, 0u);
    // One command per final reply line: nothing was sent twice.
    size_t helo = run.received.find("helo ");
    EXPECT_EQ(run.received.find("helo ", helo + 1), std::string::npos);
    EXPECT_EQ(run.received.find("mail from:"), run.received.rfind("mail from:"));
}

TEST_F(ErrMailTest, OnlyAnAcceptedMessageCountsAsSent) {
    // Each case keeps the message from getting its 2xx answer, by a close before or after the data
    // or by a refusal, and so must give code 1.
    static const struct { bool before354, afterData, reject; } kCases[] = {
        {true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto &c : kCases) {
        SmtpFakeScript script;
        script.closeBefore354 = c.before354;
        script.closeAfterData = c.afterData;
        script.rejectData = c.reject;
        EXPECT_EQ(Send(script).code, 1u);
        strcpy(buffer.data(), report.c_str());
    }
}

TEST_F(ErrMailTest, JobSitsAtTheBufferEndAndUnreachableRelaysFail) {
    std::vector<char> big(100000, 'r');
    big.back() = 0;
    // The .invalid top-level domain is reserved and does not resolve, so the send fails in the
    // name lookup.
    HErrMail mail = ErrMailStart("Ks", "no-such-host.invalid:6112", "Exception", "f.cpp", 1, "", 100000,
                                 big.data(), false, true);
    ASSERT_NE(mail, nullptr);
    // The report is cut where the job starts, within the last few kilobytes.
    size_t len = strlen(big.data());
    EXPECT_LT(len, 100000u - 2332u + 8u);
    EXPECT_GT(len, 100000u - 4096u);
    unsigned code = 0;
    // Polls for up to 5 seconds, 500 rounds of 10 ms, since the lookup runs on the thread.
    for (int i = 0; i < 500 && !ErrMailGetExitCode(mail, &code); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(code, 1u);
    ErrMailClose(mail);

    // 64 bytes cannot hold the job, so the start returns null.
    char small[64] = "x";
    EXPECT_EQ(ErrMailStart("Ks", "h:1", "T", "f", 1, "", sizeof(small), small, true, true), nullptr);
}

TEST_F(ErrMailTest, ClosingStopsAWaitingSend) {
    // A server that accepts but never speaks: closing the handle ends the wait.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one at bind and getsockname reads it back for
    // the relay string.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
    listen(fd, 1);
    socklen_t len = sizeof(sa);
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    std::string relay = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    HErrMail mail = ErrMailStart("Ks", relay.c_str(), "T", "f", 1, "", unsigned(buffer.size()),
                                 buffer.data(), false, true);
    // Once connected, the sender waits for a greeting that never comes.
    pollfd listening{fd, POLLIN, 0};
    // Waits until the client has connected, so that the accept below does not block.
    ASSERT_EQ(poll(&listening, 1, 30000), 1);
    int peer = accept(fd, nullptr, nullptr);
    EXPECT_GE(peer, 0);
    // Needs no start value: the code is not written while the send runs.
    unsigned code;
    EXPECT_FALSE(ErrMailGetExitCode(mail, &code));
    // Returns only once the thread has been joined. The peer socket stays open until then, so it
    // is the abort and not a closed connection that ends the wait.
    ErrMailClose(mail);
    close(peer);
    close(fd);
}

}  // namespace
