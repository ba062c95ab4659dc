/*
 * Sends a crash report by SMTP from a job record that lives in the tail of the report's own
 * buffer. ErrMailStart fills the job and runs MailThreadStart on a new thread or in place; that
 * connects, walks the command and reply states, and stores the exit code before it raises the done
 * flag. The caller polls ErrMailGetExitCode and finishes with ErrMailClose, which raises the abort
 * flag that the socket waits check, joins the thread and destroys the job. The addresses are
 * file-wide buffers without a lock, so they are to be set before a send starts.
 */
#include "base/os/exe/errdump/edmail.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exelookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The maker's mail values.
static const char kMailDomain[] = "morvayne.net";
static const char kNoReply[] = "noreply@morvayne.net";

// The reply address is copied into the job at the start, but the sending thread reads s_recipients
// directly while it talks to the server. The list must therefore stay unchanged until the send has
// ended.
static char s_replyAddress[128] = "noreply@morvayne.net";
static char s_recipients[128] = "crashreports@morvayne.net";

struct ErrMailJob {
    const char *report;
    uint32_t port;
    char host[128];
    char reply[128];
    char subject[512];
    char notes[1554];
    // The thread's own record.
    pthread_t thread;
    // Set by the starter only after the thread exists; ErrMailClose joins only then, since a send
    // run in place leaves no thread to join.
    bool threaded;
    // Raised after exitCode is written, so whoever sees it true may read exitCode.
    std::atomic<bool> done;
    std::atomic<bool> abort;
    unsigned exitCode;
};

const char *ErrMailNoReplyAddress() { return kNoReply; }

// Cuts to size - 1 bytes and always terminates, so size must be at least 1. A null source gives an
// empty string.
static void CopyBounded(char *dst, size_t size, const char *src) {
    size_t i = 0;
    for (; src && src[i] && i + 1 < size; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

void ErrSetMailSender(const char16_t *address) {
    // UTF-8, whole characters only.
    char out[128];
    size_t n = 0;
    for (size_t i = 0; address && address[i]; ++i) {
        uint32_t c = address[i];
        char enc[3];
        size_t len = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (len == 1) {
            enc[0] = char(c);
        } else if (len == 2) {
            enc[0] = char(0xC0 | (c >> 6));
            enc[1] = char(0x80 | (c & 0x3F));
        } else {
            enc[0] = char(0xE0 | (c >> 12));
            enc[1] = char(0x80 | ((c >> 6) & 0x3F));
            enc[2] = char(0x80 | (c & 0x3F));
        }
        // One byte stays free for the terminator. With 126 bytes used, a two-byte character would
        // reach 128, so the address ends before it instead of holding half a character.
        if (n + len >= sizeof(out))
            break;
        memcpy(out + n, enc, len);
        n += len;
    }
    out[n] = 0;
    CopyBounded(s_replyAddress, sizeof(s_replyAddress), out);
}

void ErrSetMailRecipients(const char *list) {
    CopyBounded(s_recipients, sizeof(s_recipients), list);
}

// ---- sockets -------------------------------------------------------------------

static bool Aborted(ErrMailJob *job) { return job->abort.load(); }

// Waits for the socket in slices so that a close of the dialog ends the wait.
static bool WaitSocket(ErrMailJob *job, int fd, short events) {
    pollfd p{fd, events, 0};
    for (;;) {
        if (Aborted(job))
            return false;
        int r = poll(&p, 1, 100);
        // An error or hang-up on the socket also makes poll return a positive count. It counts as
        // ready here, and the send, recv or SO_ERROR query that follows brings out the failure.
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

static bool SendAll(ErrMailJob *job, int fd, const char *data, size_t len) {
    while (len) {
        if (!WaitSocket(job, fd, POLLOUT))
            return false;
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; without it
        // SIGPIPE would by default end the process.
        ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A partial send is normal on a non-blocking socket, so the loop moves on by the n bytes
        // taken and waits again.
        if (n <= 0)
            return false;
        data += n;
        len -= size_t(n);
    }
    return true;
}

static bool SendText(ErrMailJob *job, int fd, const char *text) {
    return SendAll(job, fd, text, strlen(text));
}

// Body text with every line that begins with a period doubled, so the text
// cannot end the message early.
static bool SendStuffed(ErrMailJob *job, int fd, const char *text, bool *lineStart) {
    // Text goes out in runs. At a period that opens a line, the run before it and one extra period
    // are sent, and the next run starts at the period itself: "a\n.b" leaves as "a\n", "." and
    // ".b".
    const char *run = text;
    for (const char *p = text; *p; ++p) {
        if (*lineStart && *p == '.') {
            if (!SendAll(job, fd, run, size_t(p - run)) || !SendAll(job, fd, ".", 1))
                return false;
            run = p;
        }
        *lineStart = *p == '\n';
    }
    return SendAll(job, fd, run, strlen(run));
}

// The KS_HOSTS override table stands in front of the resolver.
static bool HostOverride(const char *host, in_addr *addr) {
    uint32_t ip = 0;
    if (!ExeHostOverride(host, &ip))
        return false;
    // The value is stored unchanged in s_addr, so the table has to deliver it in network byte
    // order.
    addr->s_addr = ip;
    return true;
}

// Tries up to 16 IPv4 addresses in order and returns the first connected, non-blocking socket,
// which the caller must close. The result is -1 when the lookup fails, no address answers or the
// job is aborted.
static int Connect(ErrMailJob *job) {
    in_addr addrs[16];
    int count = 0;
    if (HostOverride(job->host, &addrs[0])) {
        count = 1;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *list = nullptr;
        if (getaddrinfo(job->host, nullptr, &hints, &list) != 0)
            return -1;
        for (addrinfo *a = list; a && count < 16; a = a->ai_next)
            if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in))
                addrs[count++] = reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr;
        freeaddrinfo(list);
    }
    for (int i = 0; i < count && !Aborted(job); ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0)
            return -1;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(job->port));
        sa.sin_addr = addrs[i];
        int r = connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
        // A non-blocking connect reports EINPROGRESS and finishes later. Writability only says
        // that the attempt is over; SO_ERROR tells whether it succeeded. When the wait is aborted,
        // r stays -1 and the socket is closed below.
        if (r != 0 && errno == EINPROGRESS && WaitSocket(job, fd, POLLOUT)) {
            int err = 0;
            socklen_t len = sizeof(err);
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err ? -1 : 0;
        }
        if (r == 0)
            return fd;
        close(fd);
    }
    return -1;
}

// ---- conversation ------------------------------------------------------------------

static bool Matches(const char *at, const char *pattern) {
    for (int i = 0; i < 4; ++i)
        if (pattern[i] != '?' && pattern[i] != at[i])
            return false;
    return true;
}

// The headers go out as they are, the body through SendStuffed. The user's reply address appears
// in the body only, while the From line carries the no-reply address.
static bool SendMessage(ErrMailJob *job, int fd) {
    bool ok = SendText(job, fd, "From: ") && SendText(job, fd, kNoReply) && SendText(job, fd, " <") &&
              SendText(job, fd, kNoReply) && SendText(job, fd, ">\r\nTo: ") &&
              SendText(job, fd, s_recipients) && SendText(job, fd, "\r\nSubject: ") &&
              SendText(job, fd, job->subject) &&
              SendText(job, fd, "\r\nContent-Type: text/plain; charset=\"utf-8\"") &&
              SendText(job, fd, "\r\n\r\n");
    // Carried from piece to piece, so a period that opens the notes is doubled because the piece
    // before them ended in a line feed.
    bool lineStart = true;
    ok = ok && SendStuffed(job, fd, job->report, &lineStart) &&
         SendStuffed(job, fd, "\r\n*--> Email from <--*\r\n", &lineStart) &&
         SendStuffed(job, fd, job->reply, &lineStart) && SendStuffed(job, fd, "\r\n\r\n", &lineStart) &&
         SendStuffed(job, fd, job->notes, &lineStart);
    // The closing period must bypass SendStuffed: doubled, it would no longer end the message.
    return ok && SendText(job, fd, "\r\n.\r\n");
}

// The mail counts as sent only once the server answered the message with a
// 2xx reply; a connection closed before that is a failure.
static unsigned Converse(ErrMailJob *job, int fd) {
    // On a port other than 25 the conversation opens with one 0x08 byte, sent before the greeting
    // is read.
    if (job->port != 25 && !SendAll(job, fd, "\x08", 1))
        return 1;
    char buf[1460];
    size_t kept = 0;
    int state = 0;
    bool accepted = false;
    bool midLine = false;  // the buffer starts with the rest of a matched line
    const char *cursor = s_recipients;
    char line[256];
    for (;;) {
        bool acted = true;
        // Works through the replies already buffered, one command for each, before more is read.
        // After a match the rest of that line may still be on its way, so midLine makes the next
        // round skip up to its line feed first.
        while (acted) {
            acted = false;
            size_t pos = 0;
            if (midLine) {
                const char *nl = static_cast<const char *>(memchr(buf, '\n', kept));
                if (!nl) {
                    kept = 0;
                    break;
                }
                pos = size_t(nl - buf) + 1;
                midLine = false;
            }
            // The blank in the pattern picks out the last line of a reply. For "250-a\r\n250
            // ok\r\n" the first line fails at '-', pos becomes 7, "250 " matches there and 11
            // bytes are dropped, leaving "ok\r\n" to be skipped.
            const char *pattern = state == 4 ? "354 " : "2?? ";
            for (;;) {
                if (kept - pos >= 4 && Matches(buf + pos, pattern)) {
                    size_t drop = pos + 4;
                    memmove(buf, buf + drop, kept - drop);
                    kept -= drop;
                    midLine = true;
                    acted = true;
                    break;
                }
                const char *nl = static_cast<const char *>(memchr(buf + pos, '\n', kept - pos));
                if (!nl)
                    break;
                pos = size_t(nl - buf) + 1;
            }
            // Full lines without a match are dropped and an unfinished one moves to the front, so
            // its first four characters can still be compared once the rest arrives.
            if (!acted) {
                memmove(buf, buf + pos, kept - pos);
                kept -= pos;
                break;
            }
            bool ok = true;
            switch (state) {
            case 0:
                snprintf(line, sizeof(line), "helo %s\r\n", kMailDomain);
                ok = SendText(job, fd, line);
                state = 1;
                break;
            case 1:
                snprintf(line, sizeof(line), "mail from:<%s>\r\n", kNoReply);
                ok = SendText(job, fd, line);
                cursor = s_recipients;
                state = 2;
                break;
            case 2: {
                // Each accepted recipient brings the machine back here for the next one. For "a;b;
                // c" the state stays 2 after a and b, and the blank before c is skipped; c has no
                // ';' behind it, so state 3 follows and its reply triggers "data".
                while (*cursor == ' ')
                    ++cursor;
                const char *semi = strchr(cursor, ';');
                int len = semi ? int(semi - cursor) : int(strlen(cursor));
                snprintf(line, sizeof(line), "rcpt to:<%.*s>\r\n", len, cursor);
                ok = SendText(job, fd, line);
                if (semi)
                    cursor = semi + 1;
                else
                    state = 3;
                break;
            }
            case 3:
                ok = SendText(job, fd, "data\r\n");
                state = 4;
                break;
            case 4:
                ok = SendMessage(job, fd);
                state = 5;
                break;
            // State 5 is reached after the message has gone out, so a 2xx reply seen here is the
            // server's answer to it.
            default:
                accepted = true;
                ok = SendText(job, fd, "quit\r\n");
                break;
            }
            if (!ok)
                return 1;
        }
        // With no room left, recv would be asked for zero bytes and return 0, which reads below as
        // a closed connection.
        if (kept == sizeof(buf))
            kept = 0;  // an endless line: drop it rather than stall
        if (!WaitSocket(job, fd, POLLIN))
            return 1;
        ssize_t n = recv(fd, buf + kept, sizeof(buf) - kept, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return accepted ? 0 : 1;
        kept += size_t(n);
    }
}

// The send: exit code 0 when the server accepted the mail, 1 otherwise.
static unsigned ErrMailThread(ErrMailJob *job) {
    int fd = Connect(job);
    if (fd < 0)
        return 1;
    unsigned code = Converse(job, fd);
    close(fd);
    return code;
}

static void *MailThreadStart(void *param) {
    auto *job = static_cast<ErrMailJob *>(param);
    // The exit code must be in place before done is raised, because ErrMailGetExitCode reads it as
    // soon as it sees the flag.
    job->exitCode = ErrMailThread(job);
    job->done = true;
    return nullptr;
}

HErrMail ErrMailStart(const char *programName, const char *relay, const char *title,
                      const char *sourceFile, unsigned line, const char *notes, unsigned capacity,
                      char *text, bool synchronous, bool includeReplyAddress) {
    ASSERT(text);
    ASSERT(relay);
    // The job takes the last bytes of the buffer, rounded down to a multiple of 8 for its pointer
    // members. The buffer must outlive the handle.
    uintptr_t at = (reinterpret_cast<uintptr_t>(text) + capacity - sizeof(ErrMailJob)) & ~uintptr_t(7);
    if (capacity < sizeof(ErrMailJob) + 16 || at <= reinterpret_cast<uintptr_t>(text))
        return nullptr;
    // Ends the report just before the job; a report reaching into that area would otherwise run on
    // into the job's bytes.
    reinterpret_cast<char *>(at)[-1] = 0;
    // The empty parentheses zero the record, so notes is an empty string and threaded is false
    // unless set below.
    auto *job = new (reinterpret_cast<void *>(at)) ErrMailJob();
    job->report = text;
    const char *colon = strchr(relay, ':');
    job->port = colon ? uint32_t(strtoul(colon + 1, nullptr, 0)) : 25;
    // For "host:25" the bound is 4 + 1, which copies "host" and its terminator and leaves out the
    // port. Without a colon the whole field is available and the port is 25.
    CopyBounded(job->host, std::min(sizeof(job->host), colon ? size_t(colon - relay) + 1 : sizeof(job->host)),
                relay);
    CopyBounded(job->reply, sizeof(job->reply), includeReplyAddress ? s_replyAddress : kNoReply);
    // Keeps what follows the last slash of either kind, so "src\base\rtl\rtlarray.cpp" shows as
    // "rtlarray.cpp" in the subject.
    const char *file = sourceFile ? sourceFile : "";
    for (const char *p = file; *p; ++p)
        if (*p == '\\' || *p == '/')
            file = p + 1;
    bool hasNotes = notes && *notes;
    snprintf(job->subject, sizeof(job->subject), "Error:%s %s (%s:%u)%s", title ? title : "",
             programName ? programName : "", file, line, hasNotes ? " (notes)" : "");
    if (hasNotes)
        snprintf(job->notes, sizeof(job->notes), "User notes:\r\n%s\r\n", notes);
    // Every job field the send reads is filled before this point. If no thread can be created, the
    // mail is sent here and the call returns only when that has ended.
    if (synchronous || pthread_create(&job->thread, nullptr, MailThreadStart, job) != 0) {
        MailThreadStart(job);
        return job;
    }
    job->threaded = true;
    return job;
}

// Leaves *exitCode untouched while the send runs. A null handle counts as ended with code 0, so a
// caller must test the result of ErrMailStart to tell a failed start from an accepted mail.
bool ErrMailGetExitCode(HErrMail mail, unsigned *exitCode) {
    if (!mail || mail->done) {
        *exitCode = mail ? mail->exitCode : 0;
        return true;
    }
    return false;
}

// The thread looks at the abort flag at least every 100 ms while it waits
// on its socket.
void ErrMailClose(HErrMail mail) {
    if (!mail)
        return;
    // The thread still writes exitCode and done at its end, so it is joined before the job is
    // destroyed. The memory belongs to the caller's buffer, hence a destructor call and no delete.
    mail->abort = true;
    if (mail->threaded)
        pthread_join(mail->thread, nullptr);
    mail->~ErrMailJob();
}
